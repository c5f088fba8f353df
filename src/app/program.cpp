/*
 * Builds the running program from its parts and takes it down again. start() installs the platform
 * adapters process-wide, creates the controller on top of them, adds the tray, chooser and main
 * window when there is a display, and then tries to take the name on the session bus. Windows and
 * menus reach the controller through small callables, and it reaches them through signals
 * connected here. Quit requests from the tray, the window, a signal or the controller meet in
 * requestQuit(), which ends in finishQuit(). The lambdas hold plain pointers, so the order of
 * creation and destruction matters throughout.
 */
#include "app/program.h"

#include "app/applicationadaptor.h"
#include "app/browserviewloader.h"
#include "app/mainappdelegate.h"
#include "app/quitsignals.h"
#include "app/triggerwatcher.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "intake/jobloop.h"
#include "intake/sharedpaths.h"
#include "platform/avahidnssd.h"
#include "platform/dbusdesktopnotifications.h"
#include "platform/desktopservices.h"
#include "platform/dnssd.h"
#include "platform/logindsessionmonitor.h"
#include "platform/processworkflowengine.h"
#include "platform/sessionmonitor.h"
#include "platform/udisksvolumes.h"
#include "platform/volumes.h"
#include "platform/workflowengine.h"
#include "store/deliveryhistory.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "intake/updatechecker.h"
#include "net/printersharing.h"
#include "ui/destinationpanel.h"
#include "ui/destinationspage.h"
#include "ui/docmenudestinationcontroller.h"
#include "ui/generalpage.h"
#include "ui/historypage.h"
#include "ui/introcontroller.h"
#include "ui/mainwindow.h"
#include "ui/mainwindowdrops.h"
#include "ui/mytableview.h"
#include "ui/printerpage.h"
#include "ui/sharingpage.h"
#include "ui/trayicon.h"
#include "ui/trayshell.h"
#include "ui/watchedfolderbox.h"
#include "ui/widgetmessagesport.h"
#include "ui/workflowspage.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

// Only keeps the options and the connection. The controller and the rest are made in start(), so
// delegate() must not be called before that.
Program::Program(const ProgramOptions &options, const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), m_options(options), m_bus(sessionBus)
{
}

// Takes things down from the outside in: first the bus, so that no new request comes in, then
// whatever calls the controller, then the controller, and last the process-wide adapters. The
// members left over are destroyed after this body, in reverse order of declaration.
Program::~Program()
{
    // After a hand-over the name belongs to the other instance, and the flag is still false.
    if (m_ownsName)
        m_bus.unregisterService(QString(kServiceName));
    // Depends on the connection and not on the name, because offerOnBus() registers the object
    // before it asks for the name.
    if (m_bus.isConnected())
        m_bus.unregisterObject(QString(kObjectPath));
    m_triggerWatcher.reset();
    m_busObject.reset();
    m_intro.reset();
    m_mainWindow.reset();
    // A chooser exists only when there is a display, and then the port is the widget one, so the
    // cast holds. The port's callable uses m_chooser and has to go before the panel does.
    if (m_chooser)
        static_cast<WidgetMessagesPort &>(*m_messagesPort).setDestinationChooser({});
    m_chooser.reset();
    // The main window borrows the tray menu's actions and the tray refers to the controller's job
    // loop, hence window, tray, controller in this order.
    m_tray.reset();
    m_delegate.reset();
    // The adapters are still alive here, as their owning members go after this body. They are
    // withdrawn only once the controller is gone, so its destructor still finds them installed.
    setMessagesPort(nullptr);
    setSessionMonitor(nullptr);
    setWorkflowEngine(nullptr);
    setVolumeSource(nullptr);
    setDnsSd(nullptr);
}

// The order is adapters, controller, windows, bus, own request, launch steps; each stage uses the
// ones before it. On HandedOver the parts already made stay until the destructor runs.
Program::Start Program::start()
{
    // Watching first: whoever sees this instance (its lock, its bus name) may write the trigger at
    // once, and the watch must already be there to see it.
    m_triggerWatcher = std::make_unique<TriggerWatcher>(endTriggerFile());
    Settings &settings = Settings::standard();
    // Made ahead of the messages port, which sends its banners through it in both branches below.
    // It is also declared first, so it outlives the port.
    m_notifications = std::make_unique<DBusDesktopNotifications>(m_bus, settings);
    m_revealer = std::make_unique<DBusFileRevealer>(m_bus);
    if (m_options.headless) {
        auto headless = std::make_unique<HeadlessMessagesPort>();
        headless->setBannerSender([this](const QString &title, const QString &text, const QString &path) {
            m_notifications->post(title, text, path);
        });
        m_messagesPort = std::move(headless);
    } else {
        m_messagesPort = std::make_unique<WidgetMessagesPort>(m_notifications.get());
    }
    // Each adapter is installed before the controller is created, so code that runs during its
    // creation already finds them.
    setMessagesPort(m_messagesPort.get());
    // logind and UDisks live on the system bus, so neither uses the session connection in m_bus.
    m_sessionMonitor = std::make_unique<LogindSessionMonitor>(QDBusConnection::systemBus());
    setSessionMonitor(m_sessionMonitor.get());
    m_workflowEngine = std::make_unique<ProcessWorkflowEngine>();
    setWorkflowEngine(m_workflowEngine.get());
    m_volumes = std::make_unique<UDisksVolumes>(QDBusConnection::systemBus());
    setVolumeSource(m_volumes.get());
    m_dnsSd = std::make_unique<AvahiDnsSd>();
    setDnsSd(m_dnsSd.get());
    // The web engine is loaded by the first page capture, not before.
    installBrowserViewLoader();

    m_delegate = MYApplicationDelegate::create<MainAppDelegate>(settings);
    m_delegate->awakeFromNib();
    // The trigger file itself is handed to openFiles(), like a document to open. With the
    // controller as context, the connection ends when the controller is destroyed.
    connect(m_triggerWatcher.get(), &TriggerWatcher::triggered, m_delegate.get(),
            [this] { m_delegate->openFiles({endTriggerFile()}); });
    connect(m_notifications.get(), &DesktopNotifications::activated, m_delegate.get(),
            &MainAppDelegate::didActivateNotification);
    // A burst of jobs is one banner that counts them, not one banner per file.
    connect(&m_delegate->jobLoop(), &JobLoop::runningChanged, m_notifications.get(), [this](bool running) {
        if (running)
            m_notifications->beginBatch();
        else
            m_notifications->endBatch();
    });
    connect(m_delegate.get(), &MainAppDelegate::revealRequested, m_revealer.get(), &DBusFileRevealer::reveal);
    // Queued, so the quit starts from the event loop after the emitting method has returned;
    // requestQuit() calls back into the controller and may end the program.
    connect(m_delegate.get(), &MainAppDelegate::quitRequested, this, &Program::requestQuit, Qt::QueuedConnection);
    // Only windows already visible are raised; hidden ones stay hidden. Raising changes the
    // stacking and requestActivate() asks for the focus, so both are needed.
    connect(m_delegate.get(), &MainAppDelegate::activationRequested, this, [] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible()) {
                window->raise();
                window->requestActivate();
            }
        }
    });
    // Every state but active counts as resigning. A change from inactive to hidden therefore calls
    // applicationWillResignActive() a second time in a row.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_delegate.get(), [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_delegate->applicationDidBecomeActive();
        else
            m_delegate->applicationWillResignActive();
    });

    // However the event loop ends, the quit step runs.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // finishQuit() sets the same flag, so after a normal quit this finds it true and does
        // nothing. When the loop ends without requestQuit(), the controller gets its last call
        // here, and the store is not asked.
        if (!m_terminated) {
            m_terminated = true;
            m_delegate->applicationWillTerminate();
        }
    });

    if (!m_options.headless) {
        // The callables below copy this plain pointer. That holds because the destructor removes
        // the tray, the chooser and the windows before the controller.
        MainAppDelegate *delegate = m_delegate.get();
        TrayMenu::Commands commands;
        commands.stopProcessing = [delegate] { delegate->stopProcessing(); };
        commands.retryAgrain = [delegate] { delegate->retryAgrain(); };
        commands.clearQueue = [delegate] { delegate->clearQueue(); };
        commands.choosePDFFiles = [delegate] { delegate->choosePDFFiles(); };
        commands.takeScreenShot = [delegate] { delegate->takeScreenShot(); };
        commands.showPreferences = [delegate] { delegate->showPreferences(0); };
        commands.quit = [this] { requestQuit(); };
        // Whether a tray is available is read once, for this constructor; the General page asks
        // again through its own callable.
        m_tray = std::make_unique<TrayShell>(
            delegate->jobLoop(), delegate->failedJobs(), settings,
            [delegate] { return delegate->store().managedObjectContext(); }, std::move(commands),
            QSystemTrayIcon::isSystemTrayAvailable());
        CollectedMenu::Commands collected;
        collected.deliverCollected = [delegate](const QString &destination, const QString &title) {
            delegate->deliverCollected(destination, title);
        };
        collected.reorderCollected = [delegate](const QString &destination, const QStringList &ids) {
            return delegate->reorderCollected(destination, ids);
        };
        collected.discardCollected = [delegate](const QString &destination) { delegate->discardCollected(destination); };
        m_tray->trayMenu().showCollections(delegate->collections(), std::move(collected));
        m_tray->trayMenu().showHistory(delegate->deliveryHistory(), historyCommands());
        m_chooser = std::make_unique<DestinationPanel>([delegate] { return delegate->store().managedObjectContext(); }, *delegate);
        m_chooser->setShowPreferences([delegate] { delegate->showPreferences(0); });
        // With a display the port made above is the widget one.
        static_cast<WidgetMessagesPort &>(*m_messagesPort).setDestinationChooser([this] { return m_chooser->chooseDestination(); });
        // Needs the tray made above: the window shares its menu's actions and status text.
        makeMainWindow(settings);
        // The welcome window is made the first time it is due.
        connect(delegate, &MainAppDelegate::introWindowRequested, this, [this, delegate, &settings] {
            // Later requests show the same window again. Until the first one m_intro is null,
            // which the destructor's reset() accepts.
            if (!m_intro) {
                IntroController::Driver driver;
                driver.installed = [delegate] { return isPrintDriverCurrent(delegate->printDriverPaths()); };
                driver.install = [delegate] { delegate->installDriver(); };
                m_intro = std::make_unique<IntroController>(settings, std::move(driver));
            }
            m_intro->show();
        });
    }

    // Made even when there is no bus, because runOwnRequest() calls its interface directly.
    m_busObject = std::make_unique<ApplicationObject>(m_delegate.get());
    // Set before the object can be reached from the bus, so the very first request already finds
    // the right state.
    m_busObject->applicationInterface()->setStartedByBus(m_options.startedByBus);
    if (!offerOnBus())
        return Start::HandedOver;

    // Installed only when this process is to stay. Until here SIGTERM and SIGINT keep the action
    // they had, and a start that hands its request over never changes them.
    m_quitSignals = std::make_unique<QuitSignals>();
    connect(m_quitSignals.get(), &QuitSignals::quitRequested, this, [this](int signo) {
        log_line(QStringLiteral("quitting on signal %1").arg(signo));
        requestQuit();
    });

    // Started by the bus, the program stays in the background until the request that started it
    // says whether a user (Activate) or the print backend (Open) wants it.
    if (m_options.agent || m_options.startedByBus)
        m_delegate->setInAgentMode(true);
    runOwnRequest();
    // The icon comes first, as the shell's launch step: the checks after it may ask questions.
    if (m_tray)
        m_tray->applicationDidFinishLaunching(m_delegate->inAgentMode());
    m_delegate->applicationDidFinishLaunching();
    // Also returned when a quit ran to its end during the launch steps; the caller tells the two
    // apart with hasQuit().
    return Start::Running;
}

// Builds a fresh set for each caller, the tray menu and the History tab, so both act alike. The
// set keeps a plain pointer to the controller and must not outlive it.
HistoryCommands Program::historyCommands() const
{
    MainAppDelegate *delegate = m_delegate.get();
    HistoryCommands commands;
    commands.reveal = [](const QString &path) { reveal_url(path); };
    commands.open = [](const QString &path) { open_url(path); };
    commands.deliverAgain = [delegate](qint64 entry, const QString &destination) {
        return delegate->deliverAgain(entry, destination);
    };
    return commands;
}

// Called once, from start(), when there is a display and both the controller and the tray exist.
// Pages get callables for what they ask or command, and connections for what they must follow.
// Those connections have the window or a page as receiver, so they end with it.
void Program::makeMainWindow(Settings &settings)
{
    MainAppDelegate *delegate = m_delegate.get();
    MainWindow::Commands commands;
    commands.saveAction = [delegate] { delegate->saveAction(); };
    commands.saveAs = [delegate] { delegate->saveAs(); };
    commands.saveItem = [delegate](ManagedObject *record) { delegate->saveItem(record); };
    commands.mergeFrom = [delegate] { delegate->mergeFrom(); };
    commands.undoStack = [delegate] { return delegate->store().windowWillReturnUndoManager(); };
    commands.goToHomePage = [delegate] { delegate->goToHomePage(); };
    commands.sendBugReport = [delegate] { delegate->sendBugReport(); };
    commands.quit = [this] { requestQuit(); };
    // Reads m_tray at the time of the call; the window is destroyed before the tray, so the
    // pointer is valid while the window can ask.
    commands.trayIconShown = [this] { return m_tray->trayIcon().isShown(); };
    commands.togglePreviewPanel = [delegate] { delegate->togglePreviewPanel(); };
    // Emits the controller's own signal, so a welcome asked for here takes the same path as one
    // the controller asks for, ending in the handler in start() that makes the window on first
    // use.
    commands.showWelcome = [delegate] { emit delegate->introWindowRequested(); };
    m_mainWindow = std::make_unique<MainWindow>(settings, std::move(commands));
    MainWindow *window = m_mainWindow.get();
    auto *drops = new MainWindowDrops(
        window, [delegate](const QStringList &paths, const QString &destination) {
            return delegate->processPDFFiles(paths, destination);
        },
        window);

    GeneralPage::Tray tray;
    // Asked anew at each call, so a tray that appears or goes away after the start is noticed.
    tray.available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    tray.shown = [this] { return m_tray->trayIcon().isShown(); };
    tray.toggle = [this] { m_tray->toggleStatusMenu(); };
    auto *general = new GeneralPage(settings, *delegate, delegate->managedObjectContext(), std::move(tray),
                                    [delegate] { delegate->setupUpdateChecker(); });
    connect(&delegate->updateChecker(), &UpdateChecker::checked, general, &GeneralPage::showUpdateCheck);
    general->watchedFolderBox()->setCommands([delegate] { delegate->updateWatchedFolder(); });
    window->setPage(MainWindow::GeneralTab, general);

    PrinterPage::Commands printer;
    printer.installDriver = [delegate] { delegate->installDriver(); };
    printer.uninstallDriver = [delegate] { delegate->uninstallDriver(); };
    printer.showPrinterPreferences = [delegate] { delegate->showPrinterPreferences(); };
    printer.makeItDefaultApp = [delegate] { delegate->makeItDefaultApp(); };
    printer.retryAgrain = [delegate] { delegate->retryAgrain(); };
    auto *printerPage = new PrinterPage(delegate->printDriverPaths(), delegate->failedJobs(), delegate->logReader(),
                                        std::move(printer));
    // A batch that ended may have kept jobs or delivered kept ones.
    connect(&delegate->jobLoop(), &JobLoop::runningChanged, printerPage, [printerPage](bool running) {
        if (!running)
            printerPage->refreshFailedJobs();
    });
    window->setPage(MainWindow::PrinterTab, printerPage);

    window->setPage(MainWindow::WorkflowsTab,
                    new WorkflowsPage(settings, delegate->pluginCatalogue(), delegate->pluginEditor(),
                                      delegate->filterEditor(), delegate->pluginInstaller()));

    auto *destinations = new DestinationsPage([delegate] { return delegate->managedObjectContext(); });
    destinations->setAddWorkflow([delegate](const QString &title) { return delegate->addWorkflow(title); });
    destinations->setSaveItem([delegate](ManagedObject *record) { delegate->saveItem(record); });
    // The signals connected below report only later changes, so the present lists are set by hand
    // first.
    destinations->setPluginFiles(delegate->allPluginFiles());
    destinations->setFilterFiles(delegate->allFilterFiles());
    connect(delegate, &MainAppDelegate::allPluginFilesChanged, destinations,
            [destinations, delegate] { destinations->setPluginFiles(delegate->allPluginFiles()); });
    connect(delegate, &MainAppDelegate::allFilterFilesChanged, destinations,
            [destinations, delegate] { destinations->setFilterFiles(delegate->allFilterFiles()); });
    connect(delegate, &MainAppDelegate::selectRecordRequested, destinations, &DestinationsPage::selectRecord);
    window->setDestinationsPage(destinations);
    drops->keepOwnDrops(destinations->listView());
    // The QPointer turns null when the page is deleted, so a late question gets null and not a
    // dangling pointer.
    window->setSelectedDestinationProvider([page = QPointer<DestinationsPage>(destinations)]() -> ManagedObject * {
        return page ? page->selectedDestination() : nullptr;
    });

    SharingPage::Commands sharing;
    sharing.applyPageFeedSettings = [delegate] { delegate->updatePageFeed(); };
    sharing.pageFeedPort = [delegate] { return delegate->pageFeedPort(); };
    sharing.publishAirPrinter = [delegate] { delegate->printerSharing().publishAirPrinter(); };
    sharing.airPrinterRunning = [delegate] { return delegate->printerSharing().airprinterRunning(); };
    window->setPage(MainWindow::SharingTab, new SharingPage(settings, std::move(sharing)));

    HistoryPage::Commands history;
    history.entry = historyCommands();
    history.keepsHistory = [delegate] { return delegate->keepsHistory(); };
    history.setKeepHistory = [delegate](bool keep) { delegate->setKeepHistory(keep); };
    window->setPage(MainWindow::HistoryTab,
                    new HistoryPage(delegate->deliveryHistory(), [delegate] { return delegate->managedObjectContext(); },
                                    std::move(history)));

    // Where no tray shows them, the window is the only place for the jobs' actions. The tray's
    // Clear (the spool, without asking) stays in the tray; Failed Jobs has its own on the Printer tab.
    TrayMenu &jobs = m_tray->trayMenu();
    window->setJobActions({jobs.stopAction(), jobs.retryAction(), nullptr, jobs.deliverAction(), jobs.screenshotAction(),
                           nullptr, jobs.destinations().menu()->menuAction()},
                          [&jobs] { jobs.refresh(); });
    // Sets the present text once; the connection brings each later one.
    window->setStatusText(jobs.statusText());
    connect(&jobs, &TrayMenu::statusChanged, window, &MainWindow::setStatusText);
    // The default destination changed elsewhere: the General tab follows.
    connect(jobs.destinations().menu(), &QMenu::triggered, window, &MainWindow::refreshPages);
    connect(delegate, &MainAppDelegate::defaultDestinationChanged, window, &MainWindow::refreshPages);

    window->setShowsInTaskbar(delegate->showsInTaskbar());
    connect(delegate, &MYApplicationDelegate::displayDockIconChanged, window,
            [window, delegate] { window->setShowsInTaskbar(delegate->showsInTaskbar()); });
    // A plain request opens the window at index 0, while preferencesTabRequested passes its own
    // index on.
    connect(delegate, &MainAppDelegate::mainWindowRequested, window, [window] { window->showPreferences(0); });
    connect(delegate, &MainAppDelegate::preferencesTabRequested, window, &MainWindow::showPreferences);
    connect(m_tray.get(), &TrayShell::mainWindowRequested, window, [window] { window->showPreferences(0); });
}

// True means this process goes on, even without a bus or without the name. False is returned only
// when another instance is running and has accepted the request; if forwarding fails, this one
// runs on without the name.
bool Program::offerOnBus()
{
    if (!m_bus.isConnected()) {
        log_line(QStringLiteral("no session bus (%1): running without it, watching the trigger file")
                     .arg(m_bus.lastError().message()));
        return true;
    }
    // The object first: a request queued for the name while the bus started us arrives as soon as
    // the name is ours, and must find it.
    if (!m_bus.registerObject(QString(kObjectPath), m_busObject.get(), QDBusConnection::ExportAdaptors))
        log_line(QStringLiteral("unable to offer %1 on the session bus").arg(kObjectPath));
    // Without queueing, the bus answers at once when the name is taken, and no later start can
    // replace this one as owner. A valid reply that says "not registered" falls through just like
    // a failed call.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        QString(kServiceName), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        return true;
    }
    // Another start won the name meanwhile: it is the running instance.
    if (instanceIsRunning(m_bus) && forwardToRunningInstance(m_bus, m_options.request))
        return false;
    log_line(QStringLiteral("unable to own %1 on the session bus: %2").arg(kServiceName, reply.error().message()));
    return true;
}

// Calls the interface object directly, so a request given at the start is handled by the same
// methods as one from the bus, and works without a connection.
void Program::runOwnRequest()
{
    const InstanceRequest &request = m_options.request;
    switch (request.kind) {
    case InstanceRequest::Kind::None:
    case InstanceRequest::Kind::Activate:
        // The first start shows what a start shows; there is nothing to bring forward yet.
        break;
    case InstanceRequest::Kind::Open:
        m_busObject->applicationInterface()->Open(request.uris, {});
        break;
    case InstanceRequest::Kind::Action: {
        // The interface takes variants, so each text is wrapped in order: the parameters "a" and
        // "b" become a list of two string variants.
        QVariantList parameters;
        for (const QString &parameter : request.parameters)
            parameters << parameter;
        m_busObject->applicationInterface()->ActivateAction(request.action, parameters, {});
        break;
    }
    }
}

// Runs in one go when the store can end now, otherwise in two steps around its reply. A request
// before start() has made the controller, or while a quit is under way, is ignored.
void Program::requestQuit()
{
    if (m_quitting || !m_delegate)
        return;
    // Set before the calls below, so a second request arriving while they run returns at once.
    m_quitting = true;
    m_delegate->quitWasRequested();
    // The batch is stopped before the store is asked; if the store then refuses the quit, nothing
    // here starts the batch again.
    m_delegate->stopProcessing();
    DestinationStore &store = m_delegate->store();
    if (store.applicationShouldTerminate() == DestinationStore::TerminateNow) {
        finishQuit();
        return;
    }
    // The reply must come after applicationShouldTerminate() has returned, as nothing listens
    // earlier. The connection removes itself after one reply, so a refused quit leaves no old
    // listener behind, and clearing m_quitting lets the next request ask again.
    connect(&store, &DestinationStore::replyToApplicationShouldTerminate, this, [this](bool shouldTerminate) {
        if (shouldTerminate)
            finishQuit();
        else
            m_quitting = false;
    }, Qt::SingleShotConnection);
}

// Gives the controller its last call, at most once, while everything is still alive, and then ends
// the loop. m_quitting stays true, so later requests do nothing.
void Program::finishQuit()
{
    if (!m_terminated) {
        m_terminated = true;
        m_delegate->applicationWillTerminate();
    }
    // exit() affects only loops already running. The flag lets the caller see that the quit is
    // complete before it enters a loop of its own.
    m_exited = true;
    QCoreApplication::exit(0);
}
