#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

// A stand-in for a program the code under test starts (the desktop's opener, mostly), put on PATH
// by the test: each run writes its arguments, NUL-separated, into a file of its own in the calls
// folder, complete before it appears there.
namespace test_support {

// Writes the program; true when it is there and executable.
inline bool writeRecordingProgram(const QString &program, const QString &callsFolder)
{
    QDir().mkpath(QFileInfo(program).absolutePath());
    QDir().mkpath(callsFolder);
    QFile file(program);
    const QByteArray script = "#!/bin/sh\nout='" + QFile::encodeName(callsFolder)
        + "'/$$\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\nmv \"$out.part\" \"$out.call\"\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The argument lists of the runs, in the order of their process ids' names, once at least count
// have been made (waiting up to 10 s); empty when fewer came.
inline QList<QStringList> recordedCalls(const QString &callsFolder, int count)
{
    const QDir calls(callsFolder);
    const auto recorded = [&] { return calls.entryList({QStringLiteral("*.call")}, QDir::Files, QDir::Name); };
    if (!QTest::qWaitFor([&] { return recorded().size() >= count; }, 10000))
        return {};
    QList<QStringList> result;
    for (const QString &name : recorded()) {
        QFile file(calls.filePath(name));
        QStringList arguments;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &argument : file.readAll().split('\0'))
                arguments << QString::fromUtf8(argument);
            arguments.removeLast();
        }
        result << arguments;
    }
    return result;
}

} // namespace test_support
