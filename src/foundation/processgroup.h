#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

// Children that may start programs of their own (workflows, script handlers) lead a process group,
// so that stopping one stops everything it started.

// Makes the process, when started, the leader of a new session and process group.
void leadOwnProcessGroup(QProcess &process);

// Stops the group the child with this pid leads: SIGTERM, then after graceMs SIGKILL (also when the
// leader has gone, since its own children may ignore SIGTERM), waiting up to graceMs after each.
void stopProcessGroup(QProcess &process, qint64 pid, int graceMs);

// The last line of the text that is not empty once trimmed, decoded as UTF-8; empty when none.
QString lastNonEmptyLine(const QByteArray &text);
