#pragma once

#include "ui/collectedmenu.h"
#include "ui/historyactions.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class Collections;
class DeliveryHistory;
class DocMenuDestinationController;
class FailedJobs;
class JobLoop;
class ManagedObjectContext;
class QAction;
class QMenu;
class RecentMenu;
class Settings;

// The actions the program offers from its tray icon (and from the main window's Jobs menu, which
// serves where there is no tray): the job in hand while a batch runs, Stop, Retry with the number
// of failed jobs, Clear, the collected jobs, choosing PDF files, a screenshot, the default destination, the
// preferences and Quit. It also says in one line what is happening.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    // What the actions do; each is the controller's entry point of the same name.
    struct Commands
    {
        std::function<void()> stopProcessing;
        std::function<void()> retryAgrain;
        std::function<void()> clearQueue;
        std::function<void()> choosePDFFiles;
        std::function<void()> takeScreenShot;
        std::function<void()> showPreferences;
        std::function<void()> quit;
    };
    using ContextProvider = std::function<ManagedObjectContext *()>;

    // The job loop, the failed jobs, the settings and the store must outlive the menu.
    TrayMenu(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, ContextProvider contexts, Commands commands,
             QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    DocMenuDestinationController &destinations() const { return *m_destinations; }

    QAction *currentJobAction() const { return m_currentJob; }
    QAction *stopAction() const { return m_stop; }
    QAction *retryAction() const { return m_retry; }
    QAction *clearAction() const { return m_clear; }
    QAction *deliverAction() const { return m_deliver; }
    QAction *screenshotAction() const { return m_screenshot; }
    QAction *preferencesAction() const { return m_preferences; }
    QAction *quitAction() const { return m_quit; }

    // The jobs held in collections, as entries after Clear (the collections must outlive the menu).
    void showCollections(Collections &collections, CollectedMenu::Commands commands);
    CollectedMenu *collected() const { return m_collected.get(); }
    // The last deliveries, as a Recent submenu before the destinations (the history must outlive the menu).
    void showHistory(DeliveryHistory &history, HistoryCommands commands);
    RecentMenu *recent() const { return m_recent.get(); }

    // One line on what is happening: the job being delivered, failed jobs waiting, or ready.
    QString statusText() const;

    // A batch changes its current job many times a second: the menu and the status line follow
    // the jobs at most this often, the start and end of a batch at once.
    static constexpr int jobRefreshMs = 100;

    // Brings texts and states up to date (also done when a batch starts or ends, a moment after
    // its job changes, and before the menu opens).
    void refresh();

signals:
    void statusChanged(const QString &text);

private:
    QAction *addCommand(const QString &text, const std::function<void()> &command);

    JobLoop &m_jobLoop;
    FailedJobs &m_failedJobs;
    Commands m_commands;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<DocMenuDestinationController> m_destinations;
    ContextProvider m_contexts;
    std::unique_ptr<CollectedMenu> m_collected;
    std::unique_ptr<RecentMenu> m_recent;
    QAction *m_collectedEnd = nullptr;
    QAction *m_currentJob = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_retry = nullptr;
    QAction *m_clear = nullptr;
    QAction *m_deliver = nullptr;
    QAction *m_screenshot = nullptr;
    QAction *m_preferences = nullptr;
    QAction *m_quit = nullptr;
    QString m_lastStatus;
    QTimer m_jobRefresh;
};
