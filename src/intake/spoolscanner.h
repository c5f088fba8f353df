#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class FailedJobs;
class JobLoop;
class Settings;

// True when the user session running us is the one in front of the user (the installed
// SessionMonitor; without one, true).
bool is_active_session();

// The spool side of intake: answers open-files requests (the backend's trigger, documents,
// plug-in packages), scans the spool for the user's jobs and the network's, and runs the re-scan
// chain after a trigger. Scans start from main-loop timers; one that comes due while a modal
// dialog is open, or while a job is in a processor's hands, waits until that is over, so that a
// scan only ever runs inside a batch during the job loop's pass between jobs.
class SpoolScanner : public QObject
{
    Q_OBJECT

public:
    // Delay of the first scan after a trigger.
    static constexpr int triggerDelayMs = 100;
    // How often a held-back scan looks again whether it may run.
    static constexpr int holdBackPollMs = 50;
    // The re-scan delays double from 1 second while they stay below this many seconds.
    static constexpr qint64 rerunLimitSeconds = 10;

    // settings holds destination_name and remote_destination_name.
    SpoolScanner(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, QObject *parent = nullptr);
    ~SpoolScanner() override;

    // Called first for every open-files request (agent mode, the mouse position, holding off
    // throttling are the application's).
    void setFilesArrived(std::function<void()> filesArrived);
    // Receives an opened ".tolplugin" or ".tolfilter" package.
    void setInstallPluginFile(std::function<void(const QString &path)> install);

    // The open-files handler: the end trigger starts a scan 0.1 seconds later and the re-scan
    // chain, replacing the chain's pending re-scan; a scan already due within 0.1 seconds stays
    // (in an active session only; otherwise one log line and false). A package goes to the
    // installer, anything else through the job loop on the loop's next turn. True when answered.
    bool openFiles(const QStringList &paths);

    // One scan: the network's jobs first (in an active session), else the user's own, each batch
    // announced by a banner; then the next re-scan of the chain, if one is due.
    void processAllFiles();
    // Retry: the kept failed jobs go through the job loop again, then one scan; the chain ends.
    void retryAgrain();
    // Deletes every job and information file in the spool, of every user, without asking.
    void clearQueue();
    // Stops the batch before its next job; the rest stays in the spool for a later scan.
    void stopProcessing();

    // The delay in seconds of the next re-scan; 0 for none.
    qint64 rerunTimer() const { return m_rerunTimer; }
    // Milliseconds until the chain's next scan; -1 while none is pending.
    int nextScanInMs() const { return m_chainTimer.isActive() ? m_chainTimer.remainingTime() : -1; }

private:
    // The setting's destination; none (and one log line per name) when it names no record any more.
    QString defaultDestination(const QString &key);
    void schedule(int delayMs, std::function<void()> work);
    void runWhenFree(const std::function<void()> &work);
    void releaseHeldWork();

    JobLoop &m_jobLoop;
    FailedJobs &m_failedJobs;
    Settings &m_settings;
    std::function<void()> m_filesArrived;
    std::function<void(const QString &)> m_installPluginFile;
    qint64 m_rerunTimer = 0;
    // The chain's next scan: one at a time, so a trigger during a chain starts it again whole.
    QTimer m_chainTimer;
    QSet<QString> m_goneDefaults;
    // Work that came due while a job was in hand, for the next pass after it.
    QList<std::function<void()>> m_heldWork;
};
