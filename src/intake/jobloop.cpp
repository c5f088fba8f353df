#include "intake/jobloop.h"

#include "delivery/copyfileprocessor.h"
#include "foundation/log.h"
#include "foundation/mainloop.h"
#include "foundation/messagesport.h"
#include "intake/failedjobs.h"
#include "intake/jobinfo.h"
#include "intake/processorfactory.h"
#include "intake/sharedpaths.h"
#include "intake/spoolfile.h"

#include <optional>

namespace {

const QString infoSuffix = QStringLiteral(".info");

enum class Outcome { Delivered, Failed, Cancelled, Dismissed, NoDestination };

} // namespace

// Counts a job as in hand for as long as the scope lasts.
class JobInHand
{
public:
    explicit JobInHand(JobLoop &loop) : m_loop(loop) { ++m_loop.m_jobsInHand; }
    ~JobInHand()
    {
        if (--m_loop.m_jobsInHand == 0)
            emit m_loop.jobDone();
    }
    JobInHand(const JobInHand &) = delete;
    JobInHand &operator=(const JobInHand &) = delete;

private:
    JobLoop &m_loop;
};

JobLoop::JobLoop(ContextProvider contexts, FailedJobs &failedJobs, QObject *parent)
    : QObject(parent), m_contexts(std::move(contexts)), m_failedJobs(failedJobs)
{
}

JobLoop::~JobLoop() = default;

void JobLoop::setRefreshPluginList(std::function<void()> refresh)
{
    m_refreshPluginList = std::move(refresh);
}

void JobLoop::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void JobLoop::setCurrentFileInfo(const QVariantMap &info)
{
    if (m_currentFileInfo == info)
        return;
    m_currentFileInfo = info;
    emit currentFileInfoChanged(info);
}

bool JobLoop::namesNoDestination(const QString &name) const
{
    ManagedObjectContext *context = m_contexts();
    return context && !destinationForName(context, name);
}

bool JobLoop::is_running()
{
    sleep_main_loop(0);
    return m_running;
}

bool JobLoop::processPDFFiles(QStringList paths, QString destination)
{
    if (paths.isEmpty())
        return false;
    if (m_refreshPluginList)
        m_refreshPluginList();
    setRunning(true);
    for (const QString &path : std::as_const(paths)) {
        // A batch that ran during the pass has taken what was left, and ended by clearing running.
        if (!is_running())
            return false;
        processJob(path, destination);
    }
    setRunning(false);
    return true;
}

void JobLoop::processJob(const QString &path, QString &destination)
{
    std::optional<SpoolJob> spoolJob;
    QVariantMap info;
    QString deliveredFrom = path;
    if (isSpoolPath(path)) {
        spoolJob.emplace(path);
        if (spoolJob->status() == SpoolJob::Status::Refused)
            return;
        if (spoolJob->status() == SpoolJob::Status::Missing) {
            // Whatever takes the shared name later was never checked: nothing goes to a processor.
            log_line(QStringLiteral("spool job %1 is gone, nothing to deliver").arg(path));
            spoolJob->remove();
            return;
        }
        info = spoolJob->info();
        // The processor reads our own copy of the checked file, never the shared name.
        deliveredFrom = spoolJob->privateCopy();
        if (deliveredFrom.isEmpty())
            return;
    } else {
        info = read_info(path + infoSuffix);
    }

    const JobInHand inHand(*this);
    const QVariantMap context = job_context(path, info);
    const QString title = context.value(QStringLiteral("TITLE")).toString();
    setCurrentFileInfo({{QStringLiteral("path"), path}, {QStringLiteral("title"), title}});

    std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(m_contexts(), info.value(QStringLiteral("NAME")).toString());
    bool dismissed = false;
    if (!processor) {
        if (destination.isEmpty()) {
            MessagesPort &port = messagesPort();
            if (port.canChooseDestination()) {
                const std::optional<QString> chosen = port.chooseDestination();
                if (chosen && !chosen->isEmpty())
                    destination = *chosen;
                else
                    dismissed = true;
            }
        }
        processor = copyProcessorForName(m_contexts(), destination);
    }

    Outcome outcome = dismissed ? Outcome::Dismissed : Outcome::NoDestination;
    if (processor) {
        processor->setContext(context);
        processor->setRunningCheck([this] { return is_running(); });
        outcome = processor->processFile(deliveredFrom) ? Outcome::Delivered
            : processor->cancelled()                     ? Outcome::Cancelled
                                                         : Outcome::Failed;
    }

    switch (outcome) {
    case Outcome::Delivered:
        if (spoolJob)
            spoolJob->remove();
        else if (m_failedJobs.contains(path))
            m_failedJobs.remove(path);
        break;
    case Outcome::Dismissed:
        // The user said where it goes: nowhere. A kept job stays kept.
        if (spoolJob)
            spoolJob->remove();
        break;
    case Outcome::Failed:
    case Outcome::Cancelled:
    case Outcome::NoDestination: {
        const QString reason = outcome == Outcome::Failed  ? FailedJobs::deliveryFailedReason()
            : outcome == Outcome::Cancelled                ? FailedJobs::cancelledReason()
                                                           : FailedJobs::noDestinationReason();
        if (spoolJob) {
            const QString kept = m_failedJobs.keep(*spoolJob, title, reason);
            FailedJobs::announce(title, reason, !kept.isEmpty());
        } else {
            const bool kept = m_failedJobs.contains(path);
            log_line((kept ? QStringLiteral("kept job %1 not delivered (%2), it stays in Failed Jobs")
                           : QStringLiteral("document %1 not delivered (%2)"))
                         .arg(path, reason));
            FailedJobs::announce(title, reason, kept);
        }
        break;
    }
    }
    setCurrentFileInfo({});
}
