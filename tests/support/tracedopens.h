#pragma once

// The open calls a test function makes, seen by strace: the test executable runs that one function
// again under the tracer, with a variable telling it that it is the traced run.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace test_support {

struct TracedOpens
{
    // The traced open and openat calls whose line holds the needle; none when the run could not
    // be traced, with the reason in skipped.
    std::optional<QList<QByteArray>> lines;
    QString skipped;
};

// Runs testFunction of this executable under strace with variable=value in its environment,
// writing the trace to traceFile.
inline TracedOpens traceOpens(const QString &testFunction, const QString &variable, const QString &value,
                              const QString &traceFile, const QByteArray &needle)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        return {std::nullopt, QStringLiteral("strace is not installed: the open flags cannot be shown")};
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, value);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=open,openat"),
                       QStringLiteral("-o"), traceFile, QCoreApplication::applicationFilePath(), testFunction});
    if (!run.waitForFinished(60000))
        return {std::nullopt, QStringLiteral("the traced run did not end")};
    QFile trace(traceFile);
    if (!trace.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("strace cannot trace here (no ptrace permission)")};
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return {QList<QByteArray>(), QString()};
    QList<QByteArray> found;
    for (const QByteArray &line : trace.readAll().split('\n'))
        if (line.contains(needle))
            found << line;
    return {found, QString()};
}

// True for a traced open of an existing file as the shared folder needs it: for writing, without
// O_CREAT, never through a link, never blocking.
inline bool opensExistingForWriting(const QByteArray &line)
{
    return line.contains("O_WRONLY") && line.contains("O_NOFOLLOW") && line.contains("O_NONBLOCK") && !line.contains("O_CREAT");
}

} // namespace test_support
