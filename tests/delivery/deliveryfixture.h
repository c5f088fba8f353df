#pragma once

// What the processor tests share: a throwaway home with its XDG folders, the shipped resources
// (the macros script among them), a folder of stand-in tools put first on PATH, and small file
// helpers.

#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace delivery_test {

using test_support::readFile;
using test_support::writeFile;

// The files directly in a folder, by name.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class DeliveryWorld
{
public:
    // Call from initTestCase, before anything reads the path variables. The root is a new folder
    // made from the template, the system's temporary folder by default.
    explicit DeliveryWorld(const QString &rootTemplate = QString())
        : m_root(rootTemplate.isEmpty() ? QDir::tempPath() + QStringLiteral("/tst-delivery-XXXXXX") : rootTemplate)
    {
        useThrowawayFolders(m_root);
        qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(QStringLiteral(TOLVARAN_SOURCE_RESOURCES)));
        qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(path(QStringLiteral("home/Documents"))));
        qputenv("XDG_MUSIC_DIR", QFile::encodeName(path(QStringLiteral("home/Music"))));
        qputenv("XDG_DESKTOP_DIR", QFile::encodeName(path(QStringLiteral("home/Desktop"))));
        qunsetenv("WAYLAND_DISPLAY");
        QDir().mkpath(tools());
        qputenv("PATH", QFile::encodeName(tools()) + ":/usr/bin:/bin");
    }

    bool isValid() const { return m_root.isValid(); }
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString home() const { return path(QStringLiteral("home")); }
    QString tools() const { return path(QStringLiteral("tools")); }

    // A stand-in program on PATH that writes each of its arguments on a line of <name>.args in the
    // tools folder, then runs the body.
    void addTool(const QString &name, const QByteArray &body = QByteArray()) const
    {
        const QString script = QDir(tools()).filePath(name);
        const QByteArray record = QFile::encodeName(recordOf(name));
        writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record + "'\n" + body);
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void removeTool(const QString &name) const
    {
        QFile::remove(QDir(tools()).filePath(name));
        QFile::remove(recordOf(name));
    }
    // The arguments the tool got, over all its runs; empty when it never ran.
    QStringList argumentsOf(const QString &name) const
    {
        const QString text = QString::fromUtf8(readFile(recordOf(name)));
        return text.isEmpty() ? QStringList() : text.chopped(1).split(QLatin1Char('\n'));
    }
    void forget(const QString &name) const { QFile::remove(recordOf(name)); }

    // A job file with PDF-looking content in the folder.
    QString job(const QString &folder, const QString &name, const QByteArray &tag = "job") const
    {
        const QString file = QDir(path(folder)).filePath(name);
        writeFile(file, "%PDF-1.4\n% " + tag + "\n%%EOF\n");
        return file;
    }

private:
    QString recordOf(const QString &name) const { return QDir(tools()).filePath(name + QStringLiteral(".args")); }

    QTemporaryDir m_root;
};

} // namespace delivery_test
