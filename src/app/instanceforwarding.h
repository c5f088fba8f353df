#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// What one start of the program asks for, whether it becomes the running instance or hands the
// request to the one that runs already.
struct InstanceRequest
{
    enum class Kind {
        None,     // nothing to hand over (a second start with --agent)
        Activate, // bring the program forward, as reopening it does
        Open,     // open files and locations
        Action,   // run a named action
    };

    Kind kind = Kind::None;
    QStringList uris;       // Open: file URIs and other locations
    QString action;         // Action: its name
    QStringList parameters; // Action: its parameters

    // File paths as file URIs (relative ones against the working folder); texts with a URL scheme
    // stay what they are.
    static QStringList urisFor(const QStringList &items);
    // The items that are neither a URL nor an existing file (relative paths against the working
    // folder): most likely a mistyped command.
    static QStringList missingFiles(const QStringList &items);
};

// True when some program owns the well-known name on the bus.
bool instanceIsRunning(const QDBusConnection &bus);

// Hands the request to the running instance over the bus and waits for its answer; false (and one
// log line) when it did not arrive or was an error. A None request needs no call and succeeds.
bool forwardToRunningInstance(const QDBusConnection &bus, const InstanceRequest &request);
