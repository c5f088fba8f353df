#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTextStream>

// The command line's commands for people and shell scripts ("tolvaran print-web URL", "tolvaran
// send FILE…", …). Each is handed to the running instance over the session bus, which is started
// first when it is not running; results go to standard output, errors to standard error.
namespace commandline {

// Exit statuses of a command.
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;   // the instance could not be reached, or the command failed
inline constexpr int kUsage = 2;    // the command line itself is wrong

// True when the first argument after the program's name names one of the commands (or "help").
bool isCommand(const QStringList &arguments);
// Runs the command of the arguments (the program's name first) against the instance on bus; the
// exit status.
int run(const QStringList &arguments, const QDBusConnection &bus, QTextStream &out, QTextStream &err);
// The overview of the commands, for the program's --help.
QString commandsOverview();

} // namespace commandline
