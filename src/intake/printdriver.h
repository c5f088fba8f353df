#pragma once

#include <QString>
#include <QStringList>

// The print driver: the backend program in the print server's backend folder and the printer
// description beside the other descriptions, installed and removed by the scripts shipped with the
// application (they need root, so they run through pkexec, or sudo in a terminal).
struct PrintDriverPaths
{
    QString installedBackend;
    QString installedDescription;
    // The print server's copy of the printer description of the queue, there while the queue is;
    // empty where no queue belongs to the installation (a driver installed under a folder).
    QString installedQueueDescription;
    // What this version ships: the backend program and the printer description, and the scripts.
    QString shippedBackend;
    QString shippedDescription;
    QString installScript;
    QString uninstallScript;
    // The program that runs a script with root's rights and then, when asked, starts a program.
    QString privilegedRunner;

    // The system's paths, and what ships in the resources folder (from a build: the build's own).
    static PrintDriverPaths standard();
};

// True when the installed backend exists with exactly the shipped backend's size, the printer
// description is installed, and so is the queue (a package installed while the print server was
// not running has no queue yet; the driver installer adds it).
bool isPrintDriverCurrent(const PrintDriverPaths &paths);

// The arguments of the privileged runner that run the script with the driver's files and then
// start relaunch (none when empty).
QStringList privilegedRunArguments(const PrintDriverPaths &paths, const QString &script, const QString &relaunch);

// Starts the runner on its own, outliving this process; false (and one log line) when it could
// not be started.
bool startPrivilegedRun(const PrintDriverPaths &paths, const QString &script, const QString &relaunch);
