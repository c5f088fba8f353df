#pragma once

#include "intake/deliveryreport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <utility>

class FailedJobs;
class SpoolFolder;
class ManagedObjectContext;

// The job loop: hands every job of a list to the processor of its destination, one after the
// other on the main thread. The destination is the one the job's information names, else the
// batch's destination, else the one the user picks in the chooser (whose answer then serves the
// rest of the batch). Spool jobs are taken through SpoolJob's checks and removed once handed
// over; one gone before its turn goes to no processor at all (whatever takes its name later was
// never checked). A job whose delivery failed or was cancelled in the save panel, or that needed
// the chooser where nobody can be asked, is kept in Failed Jobs instead. Documents from elsewhere
// are never removed; the program's own copies of handed documents (intake/handedcopies.h) go once
// delivered, collected, dismissed or left behind by a stopped batch, and one that failed is kept
// in Failed Jobs as a spool job is.
class JobLoop : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QVariantMap currentFileInfo READ currentFileInfo WRITE setCurrentFileInfo NOTIFY currentFileInfoChanged)

public:
    // The editing context of the destination store, asked for anew for every job (null while the
    // store cannot be opened: then no job finds its destination).
    using ContextProvider = std::function<ManagedObjectContext *()>;

    JobLoop(ContextProvider contexts, FailedJobs &failedJobs, QObject *parent = nullptr);
    ~JobLoop() override;

    // Called at the start of every batch to bring the plug-in and filter lists up to date.
    void setRefreshPluginList(std::function<void()> refresh);

    // A PDF job whose destination collects (its config's "collect", or Collect in the chooser that
    // chose it) goes to the collector instead of the processor.
    struct CollectRequest
    {
        QString path;          // the job as handed to the loop
        QVariantMap context;   // its job context
        QString destinationId; // the collecting destination's recid
        // Writes the job's (checked) bytes into a new file at target, durably; false when it cannot.
        std::function<bool(const QString &target)> copyTo;
    };
    // True when the job is held: it then leaves the spool (or Failed Jobs) as a delivered job does.
    // False keeps it as a failed delivery. Without a collector every job is delivered.
    using JobCollector = std::function<bool(const CollectRequest &)>;
    void setJobCollector(JobCollector collector) { m_jobCollector = std::move(collector); }

    // Runs the batch: false when the list is empty or the batch was stopped (Stop, or another
    // batch that ran in between and ended, whose scan took the spool's jobs; the batch's jobs from
    // elsewhere then wait for their turn), true when every job was handed over. destination is a
    // recid or name; empty for none. Asked for while a job is in hand (its chooser open), the
    // batch waits and runs once the batches before it have ended; false then too.
    bool processPDFFiles(QStringList paths, QString destination = QString());

    // Gives the main loop one pass (due timers and events run, Stop among them), then tells
    // whether the batch is still to go on.
    bool is_running();

    bool running() const { return m_running; }
    void setRunning(bool running);
    // path and title of the job in a processor's hands; empty between jobs.
    QVariantMap currentFileInfo() const { return m_currentFileInfo; }
    void setCurrentFileInfo(const QVariantMap &info);

    // True when the store is open and no destination's recid or name is the text.
    bool namesNoDestination(const QString &name) const;

    // True while a job is between its check and its removal, where nothing may start another batch.
    bool hasJobInHand() const { return m_jobsInHand > 0; }

signals:
    void runningChanged(bool running);
    void currentFileInfoChanged(const QVariantMap &info);
    // A job has left the processor's hands and none is in hand any more.
    void jobDone();
    // What became of a job that reached a processor, the collector or the chooser.
    void jobFinished(const DeliveryReport &report);

private:
    friend class JobInHand;
    // choicePostponed: the user put the chooser off earlier in the batch; collectChosen: the
    // chooser's answer was to collect.
    void processJob(const QString &path, QString &destination, bool &choicePostponed, bool &collectChosen,
                    const SpoolFolder *spoolFolder);
    void runWaitingBatches();
    // The handed copies among the jobs a stopped batch did not reach are let go.
    void releaseUntaken(const QStringList &paths);
    // The jobs a batch did not reach when another, run in its pass between jobs, took the spool
    // over: those from outside the spool go as a batch of their own once the loop is free.
    void waitForTurn(const QStringList &paths, const QString &destination);

    ContextProvider m_contexts;
    FailedJobs &m_failedJobs;
    std::function<void()> m_refreshPluginList;
    JobCollector m_jobCollector;
    bool m_running = false;
    QVariantMap m_currentFileInfo;
    int m_jobsInHand = 0;
    // Batches that came while a job was in hand, in order, with their destinations.
    QList<std::pair<QStringList, QString>> m_waitingBatches;
    // Stops asked for (Stop, a quit), as against a batch's own end.
    quint64 m_stops = 0;
    bool m_endingBatch = false;
};
