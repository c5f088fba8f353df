#pragma once

#include "app/mainappdelegatebase.h"
#include "intake/printdriver.h"
#include "scripting/scriptcommands.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class CollectedDelivery;
class Collections;
class CopyFileProcessor;
class DeliveryHistory;
struct DeliveryReport;
class FailedJobs;
class FilterEditor;
class HTTPServer;
class JobLoop;
class LogReader;
class ManagedObject;
class ManualJobSources;
class QMimeData;
class ScreenCapture;
class PageFeed;
class PluginCatalogue;
class PluginEditor;
class PluginInstaller;
struct RefusedDocument;
class PrinterSharing;
class SpoolScanner;
class UpdateChecker;
class WatchedFolder;

// The application controller: job intake and dispatch, start-up and configuration. Its operations
// are entry points for the desktop, the bus, the command line and the windows; the work is done by
// the intake classes it owns. It answers the script commands.
class MainAppDelegate : public MainAppDelegateBase, public ScriptingHost
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QVariantMap currentFileInfo READ currentFileInfo WRITE setCurrentFileInfo NOTIFY currentFileInfoChanged)
    Q_PROPERTY(QString processedFile READ processedFile WRITE setProcessedFile NOTIFY processedFileChanged)
    Q_PROPERTY(bool inAgentMode READ inAgentMode WRITE setInAgentMode NOTIFY inAgentModeChanged)
    Q_PROPERTY(bool inFailedState READ inFailedState WRITE setInFailedState NOTIFY inFailedStateChanged)
    Q_PROPERTY(QString logContent READ logContent WRITE setLogContent NOTIFY logContentChanged)
    Q_PROPERTY(QString debugLogContent READ debugLogContent WRITE setDebugLogContent NOTIFY debugLogContentChanged)
    Q_PROPERTY(QString defaultDestination READ defaultDestination WRITE setDefaultDestination)
    Q_PROPERTY(QStringList allPluginFiles READ allPluginFiles WRITE setAllPluginFiles NOTIFY allPluginFilesChanged)
    Q_PROPERTY(QStringList allFilterFiles READ allFilterFiles WRITE setAllFilterFiles NOTIFY allFilterFilesChanged)

public:
    // How long after a reopen request the main window comes forward.
    static constexpr int reopenDelayMs = 300;
    // How long after the launch the printer is offered on the local network.
    static constexpr int advertiseDelayMs = 2000;

    explicit MainAppDelegate(Settings &settings, const QString &storeFolder = {}, QObject *parent = nullptr);
    ~MainAppDelegate() override;

    // Requests to open files: the backend's trigger, documents, plug-in packages. Every arrival
    // switches to agent mode and notes where the mouse pointer is. True when answered.
    bool openFiles(const QStringList &paths);
    // One scan of the spool, then the re-scan step.
    void processAllFiles();
    // The job loop over the paths with the destination (a recid or name; empty for none): true
    // when the whole list was handed over, false when it was empty or stopped.
    bool processPDFFiles(const QStringList &paths, const QString &destination = QString()) override;
    // A configured processor for the destination the text names; null when it names none.
    std::unique_ptr<CopyFileProcessor> copyProcessorForName(const QString &name);
    // Retry: the Failed Jobs again, then one spool scan without re-scans.
    void retryAgrain();
    // Deletes everything in the spool without asking.
    void clearQueue();
    // Stops the batch before its next job.
    void stopProcessing();
    // Links or files handed over as the Services entry does: a link's path, or the files
    // themselves, go through the job loop in place on the loop's next turn. The texts are made
    // into a pasteboard first (files, links, else plain text).
    void handleFromService(const QStringList &items);
    void handleFromService(const QMimeData &pasteboard);

    // The manual sources of jobs: PDF files chosen in the open panel (copies, one batch), the
    // front document of the frontmost application, documents printed by their applications.
    void choosePDFFiles();
    void printForemostDocument() override;
    void printDocuments(const QVariantList &files) override;
    QStringList temporaryCopies(const QStringList &paths) override;
    // The main window forward, at the tab of the index when it is above 0.
    void showPreferences(int tab) override;
    // The screenshot job: the user picks an area; the capture is delivered to the screenshot
    // destination of the settings, or the chooser asks.
    void takeScreenShot() override;

    // The print-driver check: unless forced, nothing when the installed driver is current; else
    // the question whether to install it, and on "Yes" the installer runs (the application is
    // started again after it) and the application quits.
    void installCUPSSupport(bool force);
    // The check, forced.
    void installDriver();
    // A quit was asked for (a quit signal, the Quit command): an installer whose alert is open
    // then never starts, since the program is going and nothing would stand behind the relaunch.
    void quitWasRequested() { ++m_quitRequests; }
    // Runs the removal script and quits.
    void uninstallDriver();
    // Offers to become the default application for PDF files.
    void makeItDefaultApp();
    // Opens the system's printer settings.
    void showPrinterPreferences();
    // The plug-in and filter workflows on offer: the lists rebuilt, the samples installed, a
    // destination for a plug-in, the folders shown, the help page on workflows of one's own.
    QStringList allPluginFiles() const;
    void setAllPluginFiles(const QStringList &files);
    QStringList allFilterFiles() const;
    void setAllFilterFiles(const QStringList &files);
    void refreshPluginList();
    void installWorkflows();
    ManagedObject *addWorkflow(const QString &pluginName);
    void goToPlugins();
    void goToFilters();
    void goToActionIntegration();

    // The program became the active application: the workflow lists are brought up to date.
    void applicationDidBecomeActive();

    // Where the print driver is installed and what ships with this build (tests move them).
    void setPrintDriverPaths(const PrintDriverPaths &paths) { m_printDriverPaths = paths; }
    const PrintDriverPaths &printDriverPaths() const { return m_printDriverPaths; }

    // The page feed's server as the settings now say: (re)started with them while HTTPServer_enabled
    // is on (absent counts as on), stopped otherwise. Without a port setting the system picks one.
    void updatePageFeed();
    // The port the page feed listens on; 0 while it does not listen.
    qint64 pageFeedPort() const;

    bool running() const;
    void setRunning(bool running);
    QVariantMap currentFileInfo() const;
    void setCurrentFileInfo(const QVariantMap &info);
    QString processedFile() const { return m_processedFile; }
    void setProcessedFile(const QString &file);

    // destination_name, or "Ask" without it.
    QString defaultDestination() const override;
    // Empty: nothing; "Ask": removes destination_name; anything else is stored.
    void setDefaultDestination(const QString &destination) override;

    // The settings step of creation: this controller's defaults, the shell's file over them, then
    // the two system destinations (opening the store: an unusable store is reported here).
    void registerDefaults() override;
    // The load step: sort and sample values in the application context, the plug-in folders, the
    // update checker.
    void awakeFromNib();
    // Makes the installation stamp once and points the update checker at the feed setting.
    void setupUpdateChecker();
    // The launch steps: the shell's, the duplicate-installation, shared-directory and trigger-file
    // checks (each only informs), the welcome window when it is due, then the start banner; neither
    // in agent mode.
    void applicationDidFinishLaunching() override;

    bool inAgentMode() const { return m_inAgentMode; }
    void setInAgentMode(bool agent);
    bool inFailedState() const { return m_inFailedState; }
    void setInFailedState(bool failed);

    // The log window: the backend log while it is visible, and the diagnostic log.
    QString logContent() const;
    void setLogContent(const QString &text);
    QString debugLogContent() const;
    void setDebugLogContent(const QString &text);
    void debugLog(const QString &text);
    // One read of the backend log while the log window is visible.
    void readLogFile();
    // The log window came forward (reading starts) or went away (reading ends).
    void setLogWindowVisible(bool visible);

    // Whether a banner is presented now (the presentation setting).
    bool shouldPresentNotification() const;
    // A click on a banner: the start banner brings the main window, a delivery banner reveals its file.
    void didActivateNotification(const QString &title, const QString &path);

    // The program stopped being the active application: agent mode ends.
    void applicationWillResignActive();
    // The user started the running program again: the main window comes forward shortly, unless
    // files brought the program up. Always true.
    bool applicationShouldHandleReopen();

    // Jobs held by destinations that collect (config "collect", or Collect in the chooser), kept
    // until they are delivered as one PDF, reordered or discarded. destination is a recid or name.
    Collections &collections() const { return *m_collections; }
    // Joins the destination's collection in its order into one PDF, titled by its first job or
    // the title given, and delivers it through the destination; what became of it.
    DeliveryReport deliverCollected(const QString &destination, const QString &title = QString());
    // Puts the collection in the order of the document ids (each once); false when refused.
    bool reorderCollected(const QString &destination, const QStringList &documentIds);
    void discardCollected(const QString &destination);
    // The last deliveries (and failures), newest first; keep_history false keeps none.
    DeliveryHistory &deliveryHistory() const { return *m_deliveryHistory; }
    // The keep_history setting; keeping none forgets what was kept at once.
    bool keepsHistory() const;
    void setKeepHistory(bool keep);
    // A copy of what a history entry delivered goes through the job loop again, to the destination
    // (empty: the chooser asks); false when the entry or its file is gone.
    bool deliverAgain(qint64 historyEntry, const QString &destination);
    // The watched folder: PDF files saved into the folder of the watched_folder setting become jobs
    // for watched_folder_destination. updateWatchedFolder() applies the settings as they now are
    // (at the launch, and whenever they change).
    WatchedFolder &watchedFolder() const { return *m_watchedFolder; }
    void updateWatchedFolder();

    JobLoop &jobLoop() const { return *m_jobLoop; }
    SpoolScanner &spoolScanner() const { return *m_spoolScanner; }
    FailedJobs &failedJobs() const { return *m_failedJobs; }
    LogReader &logReader() const { return *m_logReader; }
    UpdateChecker &updateChecker() const { return *m_updateChecker; }
    PluginCatalogue &pluginCatalogue() const { return *m_pluginCatalogue; }
    PluginEditor &pluginEditor() const { return *m_pluginEditor; }
    FilterEditor &filterEditor() const { return *m_filterEditor; }
    PluginInstaller &pluginInstaller() const { return *m_pluginInstaller; }
    PrinterSharing &printerSharing() const { return *m_printerSharing; }
    // The page feed's server, listening from the launch on, and what it serves.
    HTTPServer &httpServer() const { return *m_httpServer; }
    PageFeed &pageFeed() const { return *m_pageFeed; }

signals:
    void runningChanged(bool running);
    void currentFileInfoChanged(const QVariantMap &info);
    void processedFileChanged();
    void inAgentModeChanged(bool agent);
    void inFailedStateChanged(bool failed);
    void logContentChanged();
    void debugLogContentChanged();
    // The main window is to come forward and take the keyboard.
    void mainWindowRequested();
    // The preferences are to show the tab of that index.
    void preferencesTabRequested(int tab);
    // The program is to come to the front, ahead of the active application.
    void activationRequested();
    // The welcome window is to be shown (the user's first normal start, or the driver installer asked).
    void introWindowRequested();
    // A delivered file is to be shown in the file manager.
    void revealRequested(const QString &path);
    // The application should quit the normal way (after starting the driver's installer).
    void quitRequested();
    void allPluginFilesChanged();
    void allFilterFilesChanged();
    // A destination made here is to be shown in the destination list.
    void selectRecordRequested(ManagedObject *record);
    // destination_name was changed through setDefaultDestination (the bus, scripts).
    void defaultDestinationChanged();
    // A job was delivered, failed, or was collected, or a collection was delivered.
    void deliveryReported(const DeliveryReport &report);

private:
    void handleReOpen();
    void filesArrived();
    void recordDelivery(const DeliveryReport &report);
    // One log line per refused file (how: "opened", "sent") and one banner for them all.
    void reportRefused(const QList<RefusedDocument> &refused, const QString &how);
    // The recid of the destination a recid or name names; empty when none.
    QString recidOf(const QString &destination);

    std::unique_ptr<FailedJobs> m_failedJobs;
    std::unique_ptr<JobLoop> m_jobLoop;
    std::unique_ptr<SpoolScanner> m_spoolScanner;
    std::unique_ptr<LogReader> m_logReader;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<PluginCatalogue> m_pluginCatalogue;
    std::unique_ptr<PluginEditor> m_pluginEditor;
    std::unique_ptr<FilterEditor> m_filterEditor;
    std::unique_ptr<PluginInstaller> m_pluginInstaller;
    std::unique_ptr<PrinterSharing> m_printerSharing;
    std::unique_ptr<PageFeed> m_pageFeed;
    std::unique_ptr<HTTPServer> m_httpServer;
    std::unique_ptr<ManualJobSources> m_manualJobSources;
    std::unique_ptr<ScreenCapture> m_screenCapture;
    std::unique_ptr<Collections> m_collections;
    std::unique_ptr<CollectedDelivery> m_collectedDelivery;
    std::unique_ptr<DeliveryHistory> m_deliveryHistory;
    std::unique_ptr<WatchedFolder> m_watchedFolder;
    QString m_processedFile;
    PrintDriverPaths m_printDriverPaths = PrintDriverPaths::standard();
    bool m_inAgentMode = false;
    bool m_inFailedState = false;
    // How many quits were asked for; an installation compares it before and after its dialogs.
    quint64 m_quitRequests = 0;
};
