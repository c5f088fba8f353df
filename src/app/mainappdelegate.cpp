#include "app/mainappdelegate.h"

#include "delivery/copyfileprocessor.h"
#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/messages.h"
#include "foundation/predicate.h"
#include "foundation/settings.h"
#include "intake/collecteddelivery.h"
#include "intake/collection.h"
#include "intake/failedjobs.h"
#include "intake/handeddocuments.h"
#include "intake/jobloop.h"
#include "intake/logreader.h"
#include "intake/manualjobsources.h"
#include "intake/processorfactory.h"
#include "intake/settingsregistry.h"
#include "intake/sharedpaths.h"
#include "intake/spoolscanner.h"
#include "intake/startupchecks.h"
#include "intake/updatechecker.h"
#include "intake/watchedfolder.h"
#include "net/httpserver.h"
#include "net/pagefeed.h"
#include "net/printersharing.h"
#include "platform/desktopnotifications.h"
#include "platform/desktopservices.h"
#include "platform/poweractivity.h"
#include "scripting/asglue.h"
#include "scripting/screencapture.h"
#include "store/deliveryhistory.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/systemdestinations.h"
#include "ui/introcontroller.h"
#include "workflows/plugincatalogue.h"
#include "workflows/plugininstaller.h"
#include "workflows/workfloweditors.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// Stands for "no default destination chosen". setDefaultDestination expresses it by removing the
// setting, so this text is not written there.
const QString askDestination = QStringLiteral("Ask");

} // namespace

MainAppDelegate::MainAppDelegate(Settings &settings, const QString &storeFolder, QObject *parent)
    : MainAppDelegateBase(settings, storeFolder, parent),
      m_failedJobs(std::make_unique<FailedJobs>()),
      m_jobLoop(std::make_unique<JobLoop>([this] { return managedObjectContext(); }, *m_failedJobs)),
      m_spoolScanner(std::make_unique<SpoolScanner>(*m_jobLoop, *m_failedJobs, settings)),
      m_logReader(std::make_unique<LogReader>(backendLogFile())),
      m_updateChecker(std::make_unique<UpdateChecker>()),
      m_pluginCatalogue(std::make_unique<PluginCatalogue>()),
      m_pluginEditor(std::make_unique<PluginEditor>()),
      m_filterEditor(std::make_unique<FilterEditor>()),
      m_pluginInstaller(std::make_unique<PluginInstaller>()),
      m_printerSharing(std::make_unique<PrinterSharing>(settings)),
      m_pageFeed(std::make_unique<PageFeed>()),
      m_httpServer(std::make_unique<HTTPServer>()),
      m_manualJobSources(std::make_unique<ManualJobSources>(
          [this](const QStringList &paths, const QString &destination) { return processPDFFiles(paths, destination); }, settings)),
      m_screenCapture(std::make_unique<ScreenCapture>(
          settings, [this](const QStringList &paths, const QString &destination) { processPDFFiles(paths, destination); })),
      m_collections(std::make_unique<Collections>()),
      m_collectedDelivery(std::make_unique<CollectedDelivery>(*m_collections, [this] { return managedObjectContext(); })),
      m_deliveryHistory(std::make_unique<DeliveryHistory>(store().applicationDocumentsDirectory().toLocalFile()
                                                          + QStringLiteral("/History.sqlite"))),
      m_watchedFolder(std::make_unique<WatchedFolder>([this](const QString &copy, const QString &destination) {
          // From the loop's next turn, never inside the watch's own handling.
          QTimer::singleShot(0, this, [this, copy, destination] { processPDFFiles({copy}, destination); });
      }))
{
    m_jobLoop->setJobCollector([this](const JobLoop::CollectRequest &request) {
        const bool held = m_collections->add(request.destinationId, request.path, request.context, request.copyTo);
        if (held)
            log_line(QStringLiteral("collected %1 for %2").arg(request.path, request.destinationId));
        return held;
    });
    connect(m_jobLoop.get(), &JobLoop::jobFinished, this, &MainAppDelegate::recordDelivery);
    connect(m_jobLoop.get(), &JobLoop::jobFinished, m_watchedFolder.get(), &WatchedFolder::jobFinished);
    connect(m_manualJobSources.get(), &ManualJobSources::activateRequested, this, &MainAppDelegate::activationRequested);
    m_httpServer->setDelegate(m_pageFeed.get());
    m_spoolScanner->setFilesArrived([this] { filesArrived(); });
    m_pluginCatalogue->setPluginEditor(m_pluginEditor.get());
    m_pluginCatalogue->setFilterEditor(m_filterEditor.get());
    m_pluginInstaller->setRefreshCallback([this] { refreshPluginList(); });
    m_jobLoop->setRefreshPluginList([this] { refreshPluginList(); });
    m_spoolScanner->setInstallPluginFile([this](const QString &path) { m_pluginInstaller->installPluginFile(path); });
    connect(m_pluginCatalogue.get(), &PluginCatalogue::allPluginFilesChanged, this, &MainAppDelegate::allPluginFilesChanged);
    connect(m_pluginCatalogue.get(), &PluginCatalogue::allFilterFilesChanged, this, &MainAppDelegate::allFilterFilesChanged);
    connect(m_pluginCatalogue.get(), &PluginCatalogue::selectRecordRequested, this, &MainAppDelegate::selectRecordRequested);
    connect(m_jobLoop.get(), &JobLoop::runningChanged, this, &MainAppDelegate::runningChanged);
    connect(m_jobLoop.get(), &JobLoop::currentFileInfoChanged, this, &MainAppDelegate::currentFileInfoChanged);
    connect(m_logReader.get(), &LogReader::logContentChanged, this, &MainAppDelegate::logContentChanged);
    connect(m_logReader.get(), &LogReader::debugLogContentChanged, this, &MainAppDelegate::debugLogContentChanged);
}

MainAppDelegate::~MainAppDelegate() = default;

bool MainAppDelegate::openFiles(const QStringList &paths)
{
    const QString first = paths.value(0);
    if (paths.isEmpty() || first == endTriggerFile() || first.endsWith(QLatin1String(".tolplugin"))
        || first.endsWith(QLatin1String(".tolfilter")))
        return m_spoolScanner->openFiles(paths);
    // Documents opened with the program go out from copies, as dropped or chosen ones do: the
    // user's files are never rewritten or removed, and only PDF documents are taken. The job loop
    // lets each copy go once its job is over.
    const HandedDocuments sorted = sortHandedDocuments(paths);
    reportRefused(sorted.refused, QStringLiteral("opened"));
    // Refused files were answered too: the user was told why.
    const bool handedOver = m_spoolScanner->openFiles(make_temp_fl(sorted.pdfs));
    return handedOver || !sorted.refused.isEmpty();
}

// Called by the spool scanner through the callback set in the constructor. Agent mode goes on for
// the batch, so a reopen that finds it still on does not ask for the main window; the pointer's
// position is kept as it was at the moment the files arrived.
void MainAppDelegate::filesArrived()
{
    setInAgentMode(true);
    setContextValue(QStringLiteral("do_follow_mouse"), QCursor::pos());
    // Keeps the machine from sleeping while the batch is delivered.
    disable_app_nap(10);
}

void MainAppDelegate::processAllFiles()
{
    m_spoolScanner->processAllFiles();
}

bool MainAppDelegate::processPDFFiles(const QStringList &paths, const QString &destination)
{
    return m_jobLoop->processPDFFiles(paths, destination);
}

std::unique_ptr<CopyFileProcessor> MainAppDelegate::copyProcessorForName(const QString &name)
{
    // The leading :: selects the free function. Without it the name would find this one-argument
    // member, and the call would not compile.
    return ::copyProcessorForName(managedObjectContext(), name);
}

void MainAppDelegate::retryAgrain()
{
    m_spoolScanner->retryAgrain();
}

void MainAppDelegate::clearQueue()
{
    m_spoolScanner->clearQueue();
}

void MainAppDelegate::stopProcessing()
{
    m_spoolScanner->stopProcessing();
}

void MainAppDelegate::handleFromService(const QStringList &items)
{
    // The pasteboard made from the items lives only until this call returns, so whatever handles
    // it must take what it needs before then.
    const std::unique_ptr<QMimeData> pasteboard = pasteboardFromArguments(items);
    handleFromService(*pasteboard);
}

void MainAppDelegate::handleFromService(const QMimeData &pasteboard)
{
    m_manualJobSources->handleFromService(pasteboard);
}

void MainAppDelegate::choosePDFFiles()
{
    m_manualJobSources->choosePDFFiles();
}

void MainAppDelegate::printForemostDocument()
{
    m_manualJobSources->printForemostDocument();
}

void MainAppDelegate::printDocuments(const QVariantList &files)
{
    m_manualJobSources->printDocuments(files);
}

QStringList MainAppDelegate::temporaryCopies(const QStringList &paths)
{
    // Sent files are delivered like print jobs: only PDF documents are (a text file would land
    // named as a PDF), and the user hears why the others were not.
    const HandedDocuments sorted = sortHandedDocuments(paths);
    reportRefused(sorted.refused, QStringLiteral("sent"));
    return make_temp_fl(sorted.pdfs);
}

void MainAppDelegate::reportRefused(const QList<RefusedDocument> &refused, const QString &how)
{
    for (const RefusedDocument &document : refused)
        log_line(QStringLiteral("%1 file %2 not delivered: %3").arg(how, document.path, document.reason));
    if (!refused.isEmpty())
        messagesPort().displayNotification(QCoreApplication::translate("MainAppDelegate", "Not delivered"), refusalText(refused));
}

// Agent mode is left before the window is asked for, and the tab comes last, once the window has
// been requested. Tab 2 sends activation, window and tab requests; tab 0 or a negative one sends
// only the first two and leaves the tab as it is.
void MainAppDelegate::showPreferences(int tab)
{
    setInAgentMode(false);
    emit activationRequested();
    emit mainWindowRequested();
    if (tab > 0)
        emit preferencesTabRequested(tab);
}

void MainAppDelegate::takeScreenShot()
{
    m_screenCapture->takeScreenShot();
}

QString MainAppDelegate::recidOf(const QString &destination)
{
    ManagedObject *record = destinationForName(managedObjectContext(), destination);
    return record ? record->valueForKey(QStringLiteral("recid")).toString() : QString();
}

DeliveryReport MainAppDelegate::deliverCollected(const QString &destination, const QString &title)
{
    // A collection outlives its destination's record: its recid still names it.
    const QString recid = recidOf(destination);
    const DeliveryReport report = m_collectedDelivery->deliver(recid.isEmpty() ? destination : recid, title);
    // Nothing collected is no delivery to remember.
    if (report.result != DeliveryReport::Result::NotDelivered)
        recordDelivery(report);
    return report;
}

bool MainAppDelegate::reorderCollected(const QString &destination, const QStringList &documentIds)
{
    const QString recid = recidOf(destination);
    return m_collections->reorder(recid.isEmpty() ? destination : recid, documentIds);
}

void MainAppDelegate::discardCollected(const QString &destination)
{
    const QString recid = recidOf(destination);
    m_collections->discard(recid.isEmpty() ? destination : recid);
}

void MainAppDelegate::recordDelivery(const DeliveryReport &report)
{
    emit deliveryReported(report);
    // A collected job is not delivered yet: its collection's delivery is what the history keeps.
    if (report.result == DeliveryReport::Result::Collected)
        return;
    if (!keepsHistory()) {
        if (!m_deliveryHistory->isEmpty())
            m_deliveryHistory->clear();
        return;
    }
    HistoryEntry entry;
    entry.time = report.time;
    entry.title = report.title;
    entry.destinationId = report.destinationId;
    entry.destinationName = report.destinationName;
    entry.resultPath = report.resultPath;
    entry.failure = report.succeeded() ? QString() : report.failure;
    if (!report.succeeded() && entry.failure.isEmpty())
        entry.failure = QStringLiteral("not delivered");
    m_deliveryHistory->add(entry);
}

bool MainAppDelegate::keepsHistory() const
{
    const QString key(setting_keys::keep_history);
    return !settings().value(key).isValid() || settings().boolForKey(key);
}

void MainAppDelegate::setKeepHistory(bool keep)
{
    settings().setValue(QString(setting_keys::keep_history), keep);
    if (!keep)
        m_deliveryHistory->clear();
}

bool MainAppDelegate::deliverAgain(qint64 historyEntry, const QString &destination)
{
    const std::optional<HistoryEntry> entry = m_deliveryHistory->entry(historyEntry);
    if (!entry || entry->resultPath.isEmpty() || !file_exists(entry->resultPath)) {
        log_line(QStringLiteral("history entry %1 has no delivered file to deliver again").arg(historyEntry));
        return false;
    }
    // A copy goes, so that nothing the next destination does touches the delivered file.
    const QStringList copies = make_temp_fl({entry->resultPath});
    if (copies.isEmpty())
        return false;
    QTimer::singleShot(0, this, [this, copies, destination] { processPDFFiles(copies, destination); });
    return true;
}

void MainAppDelegate::updateWatchedFolder()
{
    const QString folder = settings().stringForKey(QString(setting_keys::watched_folder));
    const QString destination = settings().stringForKey(QString(setting_keys::watched_folder_destination));
    if (folder.isEmpty()) {
        if (m_watchedFolder->isWatching())
            log_line(QStringLiteral("no folder is watched any more"));
        m_watchedFolder->stop();
        return;
    }
    if (m_watchedFolder->isWatching() && m_watchedFolder->folder() == QDir::cleanPath(folder)
        && m_watchedFolder->destination() == destination)
        return;
    m_watchedFolder->watch(folder, destination);
}

bool MainAppDelegate::running() const
{
    return m_jobLoop->running();
}

void MainAppDelegate::setRunning(bool running)
{
    m_jobLoop->setRunning(running);
}

QVariantMap MainAppDelegate::currentFileInfo() const
{
    return m_jobLoop->currentFileInfo();
}

void MainAppDelegate::setCurrentFileInfo(const QVariantMap &info)
{
    m_jobLoop->setCurrentFileInfo(info);
}

void MainAppDelegate::setProcessedFile(const QString &file)
{
    if (file == m_processedFile)
        return;
    m_processedFile = file;
    emit processedFileChanged();
}

QString MainAppDelegate::defaultDestination() const
{
    const QString key(setting_keys::destination_name);
    // Validity is tested rather than emptiness: a key without a value reads as "Ask", while a
    // stored text is returned as it stands.
    return settings().value(key).isValid() ? settings().stringForKey(key) : askDestination;
}

void MainAppDelegate::setDefaultDestination(const QString &destination)
{
    const QString key(setting_keys::destination_name);
    if (destination.isEmpty())
        return;
    if (destination == askDestination)
        settings().removeValue(key);
    else
        settings().setValue(key, destination);
    emit defaultDestinationChanged();
}

void MainAppDelegate::registerDefaults()
{
    // The settings' defaults go in before the inherited registration and before the system
    // destinations are created, so both of these already find them.
    settings().registerDefaults(startupDefaults());
    MYApplicationDelegate::registerDefaults();
    ManagedObjectContext *context = managedObjectContext();
    createSystemDestinations(context);
    // Written at once, so that the records are there for other tools and survive a crash.
    if (context && context->hasChanges())
        saveAction();
}

void MainAppDelegate::awakeFromNib()
{
    setContextValue(QStringLiteral("SORT_DESCRIPTORS"),
                    QVariant::fromValue(QList<SortDescriptor> {SortDescriptor {QStringLiteral("order"), true}}));
    setContextValue(QStringLiteral("SAMPLE_PDF_FILE"), QUrl::fromLocalFile(f(QStringLiteral("${APP_RESOURCES}/test.pdf"))));
    const QString plugins = f(QStringLiteral("${APP_SUPPORT_PLUGINS}"));
    const QString filters = f(QStringLiteral("${APP_SUPPORT_PLUGINS}/Filters"));
    // The folders are made before their paths are published in the context, so whoever looks a
    // path up there comes after the attempt to create it.
    mk_dirs(plugins);
    mk_dirs(filters);
    setContextValue(QStringLiteral("APP_SUPPORT_PLUGINS_FILTERS"), filters);
    setContextValue(QStringLiteral("APP_SUPPORT_PLUGINS"), plugins);
    setupUpdateChecker();
}

void MainAppDelegate::setupUpdateChecker()
{
    // The stamp is derived from the settings and the current time in seconds, and becomes part of
    // the address the update checker asks.
    const QString stamp = installationStamp(settings(), QDateTime::currentSecsSinceEpoch());
    m_updateChecker->setFeedURL(updateFeedAddress(settings().stringForKey(QString(setting_keys::update_feed_url)), stamp));
}

void MainAppDelegate::applicationDidFinishLaunching()
{
    MYApplicationDelegate::applicationDidFinishLaunching();
    installCUPSSupport(false);
    installWorkflows();
    checkDuplicateInstallations(findInstalledCopies(executableSearchFolders()));
    checkSharedDirectory(sharedDirectory());
    writeStartTriggerFile(startTriggerFile());
    if (!m_inAgentMode && IntroController::isDue(settings()))
        emit introWindowRequested();
    refreshPluginList();
    if (!m_inAgentMode)
        notify_start(startBannerTitle(), QCoreApplication::translate("MainAppDelegate", "The application is running in the background, relaunch by "
                                                        "double clicking the app to show its preferences"));
    updatePageFeed();
    updateWatchedFolder();
    QTimer::singleShot(advertiseDelayMs, m_printerSharing.get(), &PrinterSharing::advertiseItself);
}

void MainAppDelegate::updatePageFeed()
{
    const QString enabledKey(setting_keys::HTTPServer_enabled);
    if (settings().value(enabledKey).isValid() && !settings().boolForKey(enabledKey)) {
        m_httpServer->close();
        return;
    }
    // The server keeps a port it once read; without the setting it is the system's choice again.
    if (!settings().contains(QString(setting_keys::HTTPServer_serverPort)))
        m_httpServer->setServerPort(0);
    m_httpServer->listen();
}

qint64 MainAppDelegate::pageFeedPort() const
{
    return m_httpServer->isRunning() ? m_httpServer->activePort() : 0;
}

QStringList MainAppDelegate::allPluginFiles() const
{
    return m_pluginCatalogue->allPluginFiles();
}

void MainAppDelegate::setAllPluginFiles(const QStringList &files)
{
    m_pluginCatalogue->setAllPluginFiles(files);
}

QStringList MainAppDelegate::allFilterFiles() const
{
    return m_pluginCatalogue->allFilterFiles();
}

void MainAppDelegate::setAllFilterFiles(const QStringList &files)
{
    m_pluginCatalogue->setAllFilterFiles(files);
}

void MainAppDelegate::refreshPluginList()
{
    m_pluginCatalogue->refreshPluginList();
}

void MainAppDelegate::installWorkflows()
{
    m_pluginCatalogue->installWorkflows();
}

ManagedObject *MainAppDelegate::addWorkflow(const QString &pluginName)
{
    return m_pluginCatalogue->addWorkflow(pluginName, managedObjectContext());
}

void MainAppDelegate::goToPlugins()
{
    m_pluginCatalogue->goToPlugins();
}

void MainAppDelegate::goToFilters()
{
    m_pluginCatalogue->goToFilters();
}

void MainAppDelegate::goToActionIntegration()
{
    m_pluginCatalogue->goToActionIntegration();
}

void MainAppDelegate::applicationDidBecomeActive()
{
    refreshPluginList();
}

void MainAppDelegate::installCUPSSupport(bool force)
{
    const PrintDriverPaths &paths = m_printDriverPaths;
    if (!force && isPrintDriverCurrent(paths))
        return;
    // The dialogs' loops let the quit signals and the Quit command in; a quit asked meanwhile wins.
    const quint64 quitsBefore = m_quitRequests;
    if (!messagesPort().displayQuestion(QCoreApplication::translate("MainAppDelegate", "The print driver is out of date,\n would you like to install it?"),
                                        QCoreApplication::translate("MainAppDelegate", "Yes"), QCoreApplication::translate("MainAppDelegate", "No"))
        || m_quitRequests != quitsBefore)
        return;
    settings().setValue(QStringLiteral("force_intro_window"), true);
    settings().synchronize();
    messagesPort().displayAlert(QCoreApplication::translate("MainAppDelegate", "The driver installer will terminate Tolvaran application\n\n"
                                               "The app will be relaunched once the driver has been installed to "
                                               "complete the process"));
    if (m_quitRequests != quitsBefore) {
        log_line(QStringLiteral("a quit was asked for while the driver installation was announced: the installer is not started"));
        settings().setValue(QString(setting_keys::force_intro_window), false);
        settings().synchronize();
        return;
    }
    if (startPrivilegedRun(paths, paths.installScript, QCoreApplication::applicationFilePath())) {
        emit quitRequested();
        return;
    }
    // Nothing quits and nothing starts the program again: no welcome is owed to an installation.
    settings().setValue(QString(setting_keys::force_intro_window), false);
    settings().synchronize();
    messagesPort().displayAlert(QCoreApplication::translate("MainAppDelegate", "The driver installer could not be started.\n"
                                               "The print driver stays as it is; the log says why."));
}

void MainAppDelegate::installDriver()
{
    installCUPSSupport(true);
}

void MainAppDelegate::uninstallDriver()
{
    const PrintDriverPaths &paths = m_printDriverPaths;
    if (startPrivilegedRun(paths, paths.uninstallScript, QString()))
        emit quitRequested();
}

void MainAppDelegate::makeItDefaultApp()
{
    if (!messagesPort().displayQuestion(
            QCoreApplication::translate("MainAppDelegate", "Do you want to make Tolvaran the default handler for PDF files?\nThis will give you an option to "
                           "associate different actions with a PDF file (e.g. open in Acrobat, Preview or Rotate the PDF file)"),
            QCoreApplication::translate("MainAppDelegate", "Make it Default"), QCoreApplication::translate("MainAppDelegate", "Cancel")))
        return;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) {
        log_line(QStringLiteral("xdg-mime is not installed, Tolvaran stays as it is for PDF files"));
        return;
    }
    const int status = exec_command(tool, {QStringLiteral("default"), QStringLiteral("com.mendrel.Tolvaran.desktop"),
                                           QStringLiteral("application/pdf")});
    if (status != 0)
        log_line(QStringLiteral("xdg-mime could not make Tolvaran the default for PDF files (status %1)").arg(status));
}

void MainAppDelegate::showPrinterPreferences()
{
    ASGlue::run(QStringLiteral("showPrinterSettings"));
}

// The new value is stored before the signal goes out, so a slot that reads the mode sees it
// already changed. Setting the same value again is silent, which lets filesArrived,
// showPreferences and the focus and reopen handlers call this without checking first.
void MainAppDelegate::setInAgentMode(bool agent)
{
    if (agent == m_inAgentMode)
        return;
    m_inAgentMode = agent;
    emit inAgentModeChanged(agent);
}

void MainAppDelegate::setInFailedState(bool failed)
{
    if (failed == m_inFailedState)
        return;
    m_inFailedState = failed;
    emit inFailedStateChanged(failed);
}

QString MainAppDelegate::logContent() const
{
    return m_logReader->logContent();
}

void MainAppDelegate::setLogContent(const QString &text)
{
    m_logReader->setLogContent(text);
}

QString MainAppDelegate::debugLogContent() const
{
    return m_logReader->debugLogContent();
}

void MainAppDelegate::setDebugLogContent(const QString &text)
{
    m_logReader->setDebugLogContent(text);
}

void MainAppDelegate::debugLog(const QString &text)
{
    m_logReader->debugLog(text);
}

void MainAppDelegate::readLogFile()
{
    m_logReader->readLogFile();
}

void MainAppDelegate::setLogWindowVisible(bool visible)
{
    m_logReader->setLogWindowVisible(visible);
}

bool MainAppDelegate::shouldPresentNotification() const
{
    // The settings are consulted for each notification, so a changed preference counts from the
    // next one on without a restart.
    return !bannersSuppressed(settings());
}

void MainAppDelegate::didActivateNotification(const QString &title, const QString &path)
{
    // The program comes to the front first, so that the main window, brought last, is the active one.
    const NotificationActivation activation(
        [this] {
            emit activationRequested();
            emit mainWindowRequested();
        },
        [this](const QString &file) { emit revealRequested(file); });
    activation.handle(title, path);
}

void MainAppDelegate::applicationWillResignActive()
{
    // Losing the focus ends the agent mode that arriving files switched on, so the next reopen
    // asks for the main window.
    setInAgentMode(false);
}

bool MainAppDelegate::applicationShouldHandleReopen()
{
    // The answer is given at once and the work follows after the delay. handleReOpen thus judges
    // the agent mode as it is when the timer fires, not as it was when the reopen came in.
    QTimer::singleShot(reopenDelayMs, this, &MainAppDelegate::handleReOpen);
    return true;
}

void MainAppDelegate::handleReOpen()
{
    // The mode is tested before it is cleared; the other way round, every reopen would ask for the
    // window. In agent mode the first reopen only leaves the mode, announced by
    // inAgentModeChanged(false), and a second one, with the mode still off, sends
    // mainWindowRequested.
    if (!m_inAgentMode)
        emit mainWindowRequested();
    setInAgentMode(false);
}
