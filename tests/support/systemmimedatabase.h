#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/scopedenvironment.h"

// The system's MIME database and nothing else of the machine's data and configuration folders, so
// the applications a test sees are only those it writes under root itself; no desktop is named.
// False when the folder could not be made.
inline bool useOnlyTheSystemMimeDatabase(const QTemporaryDir &root, ScopedEnvironment &environment)
{
    const QString system = root.filePath(QStringLiteral("system"));
    if (!QDir().mkpath(system) || !QFile::link(QStringLiteral("/usr/share/mime"), system + QStringLiteral("/mime")))
        return false;
    environment.set("XDG_DATA_DIRS", QFile::encodeName(system));
    environment.set("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("none"))));
    environment.unset("XDG_CURRENT_DESKTOP");
    return true;
}
