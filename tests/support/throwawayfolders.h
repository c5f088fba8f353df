#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Points HOME, the XDG folders and the shared folder into root, so a test touches nothing of the
// machine's; call it before anything reads them (the path-variable table is built once).
inline void useThrowawayFolders(const QTemporaryDir &root)
{
    const auto folder = [&root](const char *name) {
        const QString path = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return QFile::encodeName(path);
    };
    qputenv("HOME", folder("home"));
    qputenv("XDG_CONFIG_HOME", folder("config"));
    qputenv("XDG_DATA_HOME", folder("data"));
    qputenv("XDG_CACHE_HOME", folder("cache"));
    qputenv("XDG_RUNTIME_DIR", folder("runtime"));
    qputenv("TOLVARAN_SHARED_DIR", folder("shared"));
    qunsetenv("XDG_SESSION_ID");
}
