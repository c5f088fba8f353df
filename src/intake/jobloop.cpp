#include "intake/jobloop.h"

#include "delivery/copyfileprocessor.h"
#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/mainloop.h"
#include "foundation/messagesport.h"
#include "intake/failedjobs.h"
#include "intake/handedcopies.h"
#include "intake/jobinfo.h"
#include "intake/processorfactory.h"
#include "intake/sharedpaths.h"
#include "intake/spoolfile.h"
#include "store/managedobject.h"

#include <QTimer>
#include <QUrl>

#include <optional>

namespace {

const QString infoSuffix = QStringLiteral(".info");

enum class Outcome { Delivered, Collected, Failed, Cancelled, Dismissed, NoDestination, NotChosen };

// Hands the job to the collector when its destination collects: the outcome then, none when the
// job is to be delivered.
std::optional<Outcome> collectInstead(const JobLoop::JobCollector &collector, bool chosenToCollect, const QString &path,
                                      const QVariantMap &context, const CopyFileProcessor &processor,
                                      const std::optional<SpoolJob> &spoolJob)
{
    if (!collector || !(chosenToCollect || processor.config().value(QStringLiteral("collect")).toBool()))
        return std::nullopt;
    // Only PDFs can be joined; anything else is delivered as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return std::nullopt;
    JobLoop::CollectRequest request {path, context, processor.destinationId(), {}};
    if (spoolJob)
        request.copyTo = [&spoolJob](const QString &target) { return spoolJob->copyTo(target, true); };
    else
        request.copyTo = [path](const QString &target) { return !path_exists(target) && cp_file(path, QUrl::fromLocalFile(target)); };
    return collector(request) ? Outcome::Collected : Outcome::Failed;
}

DeliveryReport reportOf(Outcome outcome, const QString &path, const QString &title, const CopyFileProcessor *processor,
                        ManagedObjectContext *context)
{
    DeliveryReport report;
    report.time = QDateTime::currentDateTime();
    report.jobPath = path;
    report.title = title;
    if (processor) {
        report.destinationId = processor->destinationId();
        if (ManagedObject *record = destinationForName(context, report.destinationId))
            report.destinationName = record->valueForKey(QStringLiteral("name")).toString();
        report.resultPath = processor->resultFile();
    }
    switch (outcome) {
    case Outcome::Delivered:
        report.result = DeliveryReport::Result::Delivered;
        break;
    case Outcome::Collected:
        report.result = DeliveryReport::Result::Collected;
        break;
    case Outcome::Failed:
        report.result = DeliveryReport::Result::Failed;
        report.failure = FailedJobs::deliveryFailedReason();
        break;
    case Outcome::Cancelled:
        report.result = DeliveryReport::Result::Failed;
        report.failure = FailedJobs::cancelledReason();
        break;
    case Outcome::Dismissed:
        report.failure = QStringLiteral("the chooser was dismissed");
        break;
    case Outcome::NoDestination:
        report.failure = FailedJobs::noDestinationReason();
        break;
    case Outcome::NotChosen:
        report.failure = FailedJobs::noDestinationChosenReason();
        break;
    }
    return report;
}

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
    // Waiting batches start from the loop itself, never inside the call that ended a job or a batch.
    const auto startWaiting = [this] {
        if (!m_waitingBatches.isEmpty())
            QTimer::singleShot(0, this, &JobLoop::runWaitingBatches);
    };
    connect(this, &JobLoop::jobDone, this, startWaiting);
    connect(this, &JobLoop::runningChanged, this, [startWaiting](bool running) {
        if (!running)
            startWaiting();
    });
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
    if (!running && !m_endingBatch)
        ++m_stops;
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
    // The job in hand waits on its chooser or a question: a batch from the bus or the tray waits
    // for the answer, so that no second chooser opens inside the first.
    if (hasJobInHand()) {
        log_line(QStringLiteral("a batch of %1 waits for the job in hand").arg(paths.size()));
        m_waitingBatches.append({paths, destination});
        return false;
    }
    if (m_refreshPluginList)
        m_refreshPluginList();
    setRunning(true);
    const quint64 stopsBefore = m_stops;
    bool choicePostponed = false;
    bool collectChosen = false;
    // One look up the spool's path for the batch, not one per job.
    std::optional<SpoolFolder> spoolFolder;
    for (qsizetype next = 0; next < paths.size(); ++next) {
        const QString &path = paths.at(next);
        // A batch that ran during the pass has taken what was left, and ended by clearing running.
        if (!is_running()) {
            if (m_stops != stopsBefore)
                releaseUntaken(paths.mid(next));
            else
                waitForTurn(paths.mid(next), destination);
            return false;
        }
        if (!spoolFolder && isSpoolPath(path))
            spoolFolder.emplace();
        processJob(path, destination, choicePostponed, collectChosen, spoolFolder ? &*spoolFolder : nullptr);
    }
    m_endingBatch = true;
    setRunning(false);
    m_endingBatch = false;
    return true;
}

void JobLoop::waitForTurn(const QStringList &paths, const QString &destination)
{
    // The spool's jobs are the other batch's now; what came from elsewhere is still to go, first.
    QStringList rest;
    for (const QString &path : paths) {
        if (!isSpoolPath(path))
            rest << path;
    }
    if (rest.isEmpty())
        return;
    log_line(QStringLiteral("%1 jobs of a batch that another one took over wait for their turn").arg(rest.size()));
    m_waitingBatches.prepend({rest, destination});
    QTimer::singleShot(0, this, &JobLoop::runWaitingBatches);
}

void JobLoop::releaseUntaken(const QStringList &paths)
{
    // Nothing takes a copy up later, as a later scan does a spool job: it is let go, and the
    // user's own document stays where it is.
    int released = 0;
    for (const QString &path : paths)
        released += release_handed_copy(path) ? 1 : 0;
    if (released > 0)
        log_line(QStringLiteral("the batch stopped: %1 copies of handed documents were not delivered and are removed").arg(released));
}

void JobLoop::runWaitingBatches()
{
    // One at a time, each after the batch before it has ended.
    if (m_waitingBatches.isEmpty() || hasJobInHand() || m_running)
        return;
    const auto [paths, destination] = m_waitingBatches.takeFirst();
    processPDFFiles(paths, destination);
}

void JobLoop::processJob(const QString &path, QString &destination, bool &choicePostponed, bool &collectChosen,
                         const SpoolFolder *spoolFolder)
{
    std::optional<SpoolJob> spoolJob;
    QVariantMap info;
    if (isSpoolPath(path)) {
        spoolJob.emplace(path, spoolFolder);
        if (spoolJob->status() == SpoolJob::Status::Refused)
            return;
        if (spoolJob->status() == SpoolJob::Status::Missing) {
            // Whatever takes the shared name later was never checked: nothing goes to a processor.
            log_line(QStringLiteral("spool job %1 is gone, nothing to deliver").arg(path));
            spoolJob->remove();
            return;
        }
        info = spoolJob->info();
    } else {
        info = read_info(path + infoSuffix);
    }

    const JobInHand inHand(*this);
    const QVariantMap context = job_context(path, info);
    const QString title = context.value(QStringLiteral("TITLE")).toString();
    setCurrentFileInfo({{QStringLiteral("path"), path}, {QStringLiteral("title"), title}});

    std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(m_contexts(), info.value(QStringLiteral("NAME")).toString());
    Outcome outcome = Outcome::NoDestination;
    bool byBatchDestination = false;
    if (!processor) {
        // Once the user went to set destinations up, the batch's other jobs wait with this one
        // instead of asking again over the preferences.
        if (destination.isEmpty() && choicePostponed) {
            outcome = Outcome::NotChosen;
        } else if (destination.isEmpty()) {
            MessagesPort &port = messagesPort();
            if (port.canChooseDestination()) {
                const DestinationChoice choice = port.chooseDestination();
                switch (choice.answer) {
                case DestinationChoice::Answer::Chosen:
                    destination = choice.destination;
                    collectChosen = choice.collect;
                    break;
                case DestinationChoice::Answer::Dismissed:
                    outcome = Outcome::Dismissed;
                    break;
                case DestinationChoice::Answer::Postponed:
                    choicePostponed = true;
                    outcome = Outcome::NotChosen;
                    break;
                }
            }
        }
        processor = copyProcessorForName(m_contexts(), destination);
        byBatchDestination = true;
    }

    std::optional<Outcome> held;
    if (processor)
        held = collectInstead(m_jobCollector, byBatchDestination && collectChosen, path, context, *processor, spoolJob);
    if (held)
        outcome = *held;
    if (processor && !held) {
        processor->setContext(context);
        processor->setRunningCheck([this] { return is_running(); });
        bool delivered = false;
        if (spoolJob) {
            // The processor reads the checked file, never the shared name: straight from it, or
            // from our own copy where a step needs a file.
            bool noPrivateCopy = false;
            const CopyFileProcessor::CheckedJob job {
                path,
                [&spoolJob](int out) { return spoolJob->copyInto(out); },
                [&spoolJob, &noPrivateCopy] {
                    const QString copy = spoolJob->privateCopy();
                    noPrivateCopy = copy.isEmpty();
                    return copy;
                },
            };
            delivered = processor->processCheckedJob(job);
            if (noPrivateCopy) {
                // Left in the spool for a later scan, as a job that could not be taken yet.
                setCurrentFileInfo({});
                return;
            }
        } else {
            delivered = processor->processFile(path);
        }
        outcome = delivered ? Outcome::Delivered : processor->cancelled() ? Outcome::Cancelled : Outcome::Failed;
    }

    switch (outcome) {
    case Outcome::Delivered:
    case Outcome::Collected:
        if (spoolJob)
            spoolJob->remove();
        else if (m_failedJobs.contains(path))
            m_failedJobs.remove(path);
        else
            release_handed_copy(path);
        break;
    case Outcome::Dismissed:
        // The user said where it goes: nowhere. A kept job stays kept.
        if (spoolJob)
            spoolJob->remove();
        else
            release_handed_copy(path);
        break;
    case Outcome::Failed:
    case Outcome::Cancelled:
    case Outcome::NoDestination:
    case Outcome::NotChosen: {
        const QString reason = outcome == Outcome::Failed  ? FailedJobs::deliveryFailedReason()
            : outcome == Outcome::Cancelled                ? FailedJobs::cancelledReason()
            : outcome == Outcome::NotChosen                ? FailedJobs::noDestinationChosenReason()
                                                           : FailedJobs::noDestinationReason();
        if (spoolJob) {
            const QString kept = m_failedJobs.keep(*spoolJob, title, reason);
            FailedJobs::announce(title, reason, !kept.isEmpty());
        } else if (is_handed_copy(path)) {
            // The user's document stays where it was; the copy waits in Failed Jobs for Retry.
            const bool kept = !m_failedJobs.keepCopy(path, title, reason).isEmpty();
            release_handed_copy(path);
            FailedJobs::announce(title, reason, kept);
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
    emit jobFinished(reportOf(outcome, path, title, processor.get(), m_contexts()));
    setCurrentFileInfo({});
}
