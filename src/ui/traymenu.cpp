/*
 * Builds one lasting menu whose actions forward to the supplied commands, and keeps its texts and
 * states in step with the job loop. Updates all go through refresh(): the start or end of a batch
 * and the opening of the menu call it directly, while job changes reach it through a short timer.
 * Collected jobs and recent deliveries are added by later calls, placed relative to a separator
 * and the destinations submenu created in the constructor.
 */
#include "ui/traymenu.h"

#include "intake/failedjobs.h"
#include "intake/jobloop.h"
#include "ui/docmenudestinationcontroller.h"
#include "ui/recentmenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

TrayMenu::TrayMenu(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, ContextProvider contexts,
                   Commands commands, QObject *parent)
    : QObject(parent), m_jobLoop(jobLoop), m_failedJobs(failedJobs), m_commands(std::move(commands)),
      m_menu(std::make_unique<QMenu>()),
      m_destinations(std::make_unique<DocMenuDestinationController>(settings, contexts)), m_contexts(contexts)
{
    m_currentJob = m_menu->addAction(QString());
    m_currentJob->setEnabled(false);
    m_menu->addSeparator();
    m_stop = addCommand(tr("Stop"), m_commands.stopProcessing);
    m_stop->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
    m_retry = addCommand(QString(), m_commands.retryAgrain);
    m_retry->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    m_clear = addCommand(tr("Clear"), m_commands.clearQueue);
    m_clear->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    // Kept because showCollections() passes it on as the place in the menu that the collected jobs
    // relate to.
    m_collectedEnd = m_menu->addSeparator();
    m_deliver = addCommand(tr("Deliver PDF Files…"), m_commands.choosePDFFiles);
    m_deliver->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    m_screenshot = addCommand(tr("Take Screenshot"), m_commands.takeScreenShot);
    m_screenshot->setIcon(QIcon::fromTheme(QStringLiteral("camera-photo")));
    m_menu->addSeparator();
    m_menu->addMenu(m_destinations->menu());
    m_menu->addSeparator();
    m_preferences = addCommand(tr("Preferences…"), m_commands.showPreferences);
    m_preferences->setMenuRole(QAction::PreferencesRole);
    m_quit = addCommand(tr("Quit"), m_commands.quit);
    m_quit->setMenuRole(QAction::QuitRole);
    m_quit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));

    m_jobRefresh.setSingleShot(true);
    m_jobRefresh.setInterval(jobRefreshMs);
    connect(&m_jobRefresh, &QTimer::timeout, this, &TrayMenu::refresh);
    // Gathers a burst of changes into one refresh. Changes at 0, 30 and 60 ms lead to a single
    // refresh at about 100 ms. A running timer is not restarted, since a steady stream of changes
    // would otherwise put the refresh off for as long as it lasted.
    const auto refreshSoon = [this] {
        if (!m_jobRefresh.isActive())
            m_jobRefresh.start();
    };
    connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayMenu::refresh);
    connect(&m_jobLoop, &JobLoop::runningChanged, this, &TrayMenu::refresh);
    connect(&m_jobLoop, &JobLoop::currentFileInfoChanged, this, refreshSoon);
    connect(&m_jobLoop, &JobLoop::jobDone, this, refreshSoon);
    refresh();
}

TrayMenu::~TrayMenu()
{
    // The submenus go first, while the menu that shows them still exists.
    m_collected.reset();
    if (m_recent)
        m_menu->removeAction(m_recent->menu()->menuAction());
    m_menu->removeAction(m_destinations->menu()->menuAction());
}

void TrayMenu::showCollections(Collections &collections, CollectedMenu::Commands commands)
{
    m_collected = std::make_unique<CollectedMenu>(collections, *m_menu, m_collectedEnd, m_contexts, std::move(commands));
}

void TrayMenu::showHistory(DeliveryHistory &history, HistoryCommands commands)
{
    // On a second call the old submenu's entry is taken out before the submenu itself is replaced.
    if (m_recent)
        m_menu->removeAction(m_recent->menu()->menuAction());
    m_recent = std::make_unique<RecentMenu>(history, m_contexts, std::move(commands));
    m_menu->insertMenu(m_destinations->menu()->menuAction(), m_recent->menu());
}

// The action holds its own copy of the command. An empty command still gives an action, which then
// does nothing when triggered.
QAction *TrayMenu::addCommand(const QString &text, const std::function<void()> &command)
{
    QAction *action = m_menu->addAction(text);
    // Queued: the menu has closed (and a bus call from the tray host has its answer) before a
    // command that may run a whole batch starts; a batch's pass through the loop still runs Stop.
    connect(action, &QAction::triggered, this, [command] {
        if (command)
            command();
    }, Qt::QueuedConnection);
    return action;
}

// A running batch takes precedence over failed jobs, and those over the ready text. The title
// counts only while the loop runs, so one left from an earlier job is not reported.
QString TrayMenu::statusText() const
{
    const QString title = m_jobLoop.currentFileInfo().value(QStringLiteral("title")).toString();
    if (m_jobLoop.running())
        return title.isEmpty() ? tr("Delivering…") : tr("Delivering “%1”").arg(title);
    const qsizetype failed = m_failedJobs.jobs().size();
    if (failed > 0)
        // Both forms spelt out: English has no catalogue to choose between them.
        return failed == 1 ? tr("1 failed job waiting for a retry")
                           : tr("%n failed jobs waiting for a retry", nullptr, int(failed));
    return tr("Ready for print jobs");
}

void TrayMenu::refresh()
{
    // This call covers whatever a pending timer was waiting to show.
    m_jobRefresh.stop();
    // The sender is the menu only when it is about to open. Timer and job loop updates skip the
    // rebuild, which would replace every recent submenu up to ten times a second.
    if (m_recent && sender() == m_menu.get())
        m_recent->rebuild();
    const bool running = m_jobLoop.running();
    const QString title = m_jobLoop.currentFileInfo().value(QStringLiteral("title")).toString();
    m_currentJob->setText(title.isEmpty() ? QString() : tr("Delivering “%1”").arg(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    m_currentJob->setVisible(running && !title.isEmpty());
    m_stop->setEnabled(running);
    const int failed = int(m_failedJobs.jobs().size());
    m_retry->setText(tr("Retry Failed Jobs (%1)").arg(failed));
    const QString status = statusText();
    if (status != m_lastStatus) {
        // Stored before the signal goes out, so a listener that calls refresh() again does not set
        // off the same announcement. The first one is emitted from the constructor, before anyone
        // can connect, so a listener should fetch its initial text from statusText().
        m_lastStatus = status;
        emit statusChanged(status);
    }
}
