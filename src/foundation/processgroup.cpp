/*
 * Makes a child the head of its own session when it starts, and later signals that whole group
 * through the child's pid, SIGTERM first and SIGKILL after the grace time.
 */
#include "foundation/processgroup.h"

#include <QList>
#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Signals the whole group, falling back to the child alone should the group be gone.
void signalGroup(QProcess &process, qint64 pid, int signal)
{
    // A negative pid addresses the process group of that number, which setsid made equal to the
    // child's pid.
    if (::kill(-static_cast<pid_t>(pid), signal) == 0)
        return;
    if (process.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(pid), signal);
}

} // namespace

void leadOwnProcessGroup(QProcess &process)
{
    process.setChildProcessModifier([] { ::setsid(); });
}

void stopProcessGroup(QProcess &process, qint64 pid, int graceMs)
{
    signalGroup(process, pid, SIGTERM);
    process.waitForFinished(graceMs);
    signalGroup(process, pid, SIGKILL);
    process.waitForFinished(graceMs);
}

QString lastNonEmptyLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}
