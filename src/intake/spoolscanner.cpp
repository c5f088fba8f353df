/*
 * Decides when spooled jobs go to the job loop and with which default destination. A trigger
 * reported to openFiles() arms the one chain timer, and other job files are scheduled directly;
 * both reach runWhenFree(), which starts nothing while a modal dialog is open or a job is in hand.
 * After a trigger, each scan arms the timer again with a doubled wait, up to a limit, so files
 * that appear late are still found. Work held back by a running job waits in m_heldWork until the
 * job loop's jobDone signal.
 */
#include "intake/spoolscanner.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/modalsession.h"
#include "foundation/pathnames.h"
#include "foundation/settings.h"
#include "intake/failedjobs.h"
#include "intake/jobloop.h"
#include "intake/sharedpaths.h"
#include "intake/spoolfile.h"
#include "platform/sessionmonitor.h"

#include <QTimer>

#include <optional>
#include <utility>

namespace {

const QString appTitle = QStringLiteral("Tolvaran");
const QString localDestinationKey = QStringLiteral("destination_name");
const QString remoteDestinationKey = QStringLiteral("remote_destination_name");
const QString remoteMarker = QStringLiteral("remote:");

// The folder as a glob pattern that matches only itself.
QString globEscaped(const QString &path)
{
    // A folder named "/tmp/a[1]" becomes "/tmp/a\[1]"; unescaped, the brackets would match
    // "/tmp/a1" instead and the scan would miss the spool.
    QString escaped;
    for (const QChar c : path) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u'\\')
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

bool isRemoteJob(const QString &path)
{
    return path_basename(path).startsWith(remoteMarker);
}

} // namespace

bool is_active_session()
{
    return sessionMonitor().isActiveSession();
}

SpoolScanner::SpoolScanner(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, QObject *parent)
    : QObject(parent), m_jobLoop(jobLoop), m_failedJobs(failedJobs), m_settings(settings)
{
    connect(&m_jobLoop, &JobLoop::jobDone, this, &SpoolScanner::releaseHeldWork);
    // Starting a running QTimer again replaces its due time, so at most one chained scan is
    // pending.
    m_chainTimer.setSingleShot(true);
    m_chainTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_chainTimer, &QTimer::timeout, this, [this] { runWhenFree([this] { processAllFiles(); }); });
}

SpoolScanner::~SpoolScanner() = default;

void SpoolScanner::setFilesArrived(std::function<void()> filesArrived)
{
    m_filesArrived = std::move(filesArrived);
}

void SpoolScanner::setInstallPluginFile(std::function<void(const QString &)> install)
{
    m_installPluginFile = std::move(install);
}

// The first path alone decides what kind of request this is. True means the request was taken up,
// not that any job has been processed.
bool SpoolScanner::openFiles(const QStringList &paths)
{
    if (m_filesArrived)
        m_filesArrived();
    if (paths.isEmpty())
        return false;
    const QString &first = paths.constFirst();
    if (first == endTriggerFile()) {
        if (!is_active_session()) {
            log_line(QStringLiteral("the user session is not active (using fast user switching?), do not process changes"));
            return false;
        }
        // Restarts the series of re-scans at one second, even when an earlier series had already
        // grown to long waits.
        m_rerunTimer = 1;
        // One job triggers twice (the backend's call, then the trigger file's watch): the scan
        // already due takes every job in the spool when it runs, so it is not pushed back.
        if (nextScanInMs() < 0 || nextScanInMs() > triggerDelayMs)
            m_chainTimer.start(triggerDelayMs);
        return true;
    }
    if (first.endsWith(QLatin1String(".tolplugin")) || first.endsWith(QLatin1String(".tolfilter"))) {
        if (m_installPluginFile)
            m_installPluginFile(first);
        else
            log_line(QStringLiteral("no plug-in installer for %1").arg(first));
        return true;
    }
    // The paths are copied into the closure because the work runs from the event loop, after this
    // call has returned, and may be held back longer still.
    schedule(0, [this, paths] { m_jobLoop.processPDFFiles(paths); });
    return true;
}

void SpoolScanner::processAllFiles()
{
    const QString spool = spoolDirectory() + QLatin1Char('/');
    // The text after the user name also ends it: for user "ann" the prefix "ann-D3F2UG-" does not
    // match a job of "anna".
    const QString localPrefix = spool + user_name() + QStringLiteral("-D3F2UG-");
    const QString remotePrefix = spool + remoteMarker;
    const QString pattern = globEscaped(spoolDirectory());
    QStringList local;
    QStringList remote;
    // Filled at the first remote job, so the session is asked about at most once per scan and not
    // at all when there are only local jobs. In an inactive session remote jobs stay in the spool.
    std::optional<bool> activeSession;
    for (const char *extension : {"/*.pdf", "/*.ps"}) {
        const QStringList found = ls_files(pattern + QLatin1String(extension));
        for (const QString &path : found) {
            if (path.startsWith(localPrefix)) {
                local << path;
            } else if (path.startsWith(remotePrefix)) {
                if (!activeSession)
                    activeSession = is_active_session();
                if (*activeSession)
                    remote << path;
            }
        }
    }

    // One pass hands over one kind, as each has its own default destination. Remote jobs go first;
    // local ones found beside them stay in the spool for a later pass.
    if (!remote.isEmpty()) {
        messagesPort().displayNotification(appTitle, QStringLiteral("processing files printed remotely"));
        m_jobLoop.processPDFFiles(remote, defaultDestination(remoteDestinationKey));
    } else if (!local.isEmpty()) {
        messagesPort().displayNotification(appTitle, QStringLiteral("processing files"));
        m_jobLoop.processPDFFiles(local, defaultDestination(localDestinationKey));
    }

    // From 1 the waits are 1, 2, 4 seconds and so on, as long as the value is below the limit.
    // Zero means no series is running, so a scan called by hand does not start one.
    if (m_rerunTimer > 0 && m_rerunTimer < rerunLimitSeconds) {
        log_line(QStringLiteral("try rerun in %1").arg(m_rerunTimer));
        m_chainTimer.start(int(m_rerunTimer * 1000));
        m_rerunTimer *= 2;
    }
}

void SpoolScanner::retryAgrain()
{
    // Ends the series of re-scans, so the scan at the end of the retry does not arm the timer for
    // another.
    m_rerunTimer = 0;
    QStringList remote;
    QStringList local;
    // Works on its own list, since processing may change the set of kept jobs.
    const QStringList kept = m_failedJobs.jobs();
    for (const QString &path : kept)
        (isRemoteJob(path) ? remote : local) << path;
    bool goOn = true;
    if (!remote.isEmpty())
        goOn = m_jobLoop.processPDFFiles(remote, defaultDestination(remoteDestinationKey));
    if (goOn && !local.isEmpty())
        goOn = m_jobLoop.processPDFFiles(local, defaultDestination(localDestinationKey));
    // Stop during the kept jobs stops the retry as a whole.
    if (goOn)
        processAllFiles();
}

void SpoolScanner::clearQueue()
{
    clear_spool();
}

void SpoolScanner::stopProcessing()
{
    m_jobLoop.setRunning(false);
}

// Gives the configured name, or an empty one when none is set or the job loop knows no such
// destination. The setting itself is left as it is, so the name counts again once the destination
// is back. Each missing name is logged once per scanner.
QString SpoolScanner::defaultDestination(const QString &key)
{
    const QString name = m_settings.stringForKey(key);
    if (name.isEmpty() || !m_jobLoop.namesNoDestination(name))
        return name;
    if (!m_goneDefaults.contains(name)) {
        m_goneDefaults.insert(name);
        log_line(QStringLiteral("the default destination %1 (%2) is gone, jobs are delivered as without a default").arg(name, key));
    }
    return {};
}

void SpoolScanner::schedule(int delayMs, std::function<void()> work)
{
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, work = std::move(work)] { runWhenFree(work); });
}

void SpoolScanner::runWhenFree(const std::function<void()> &work)
{
    // A modal dialog's nested loop, or a processor waiting on the loop, must not see a new batch
    // start under it. The end of a job is announced; the end of a modal dialog is looked for.
    if (ModalSession::active()) {
        // Each poll comes back through this method, so both conditions are tested afresh; a job
        // may have started by the time the dialog closes.
        QTimer::singleShot(holdBackPollMs, this, [this, work] { runWhenFree(work); });
        return;
    }
    if (m_jobLoop.hasJobInHand()) {
        m_heldWork.append(work);
        return;
    }
    work();
}

void SpoolScanner::releaseHeldWork()
{
    // Due in the job loop's next pass, where a scan may take over the batch.
    const QList<std::function<void()>> held = std::exchange(m_heldWork, {});
    // The list was emptied first, so work that finds the loop busy again goes into the new list,
    // not the one being walked. Each piece gets its own timer and check: if the first starts a
    // job, the next can be held again.
    for (const std::function<void()> &work : held)
        QTimer::singleShot(0, this, [this, work] { runWhenFree(work); });
}
