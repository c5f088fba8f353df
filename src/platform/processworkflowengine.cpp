/*
 * Runs a workflow program as a child process and turns its outcome into a WorkflowResult. The path
 * is checked first, then a working folder is made, the child is started, and its two output
 * streams are collected into capped buffers while the call blocks until exit or timeout. Standard
 * output becomes the result list on success, while the end of standard error explains a failure.
 * Each exit after the folder is made also decides whether that folder is removed.
 */
#include "platform/processworkflowengine.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/processgroup.h"
#include "foundation/settings.h"
#include "foundation/tempdir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <limits>

namespace {

// Longest timeout QProcess can wait for in one call (its milliseconds are an int).
constexpr qint64 maxTimeoutSeconds = std::numeric_limits<int>::max() / 1000;

WorkflowResult failure(qint64 code, const QString &description, const QString &reason = {})
{
    Error error;
    error.domain = workflow_errors::domain;
    error.code = code;
    error.description = description;
    error.failureReason = reason;
    return WorkflowResult::failure(error);
}

// One output stream, kept within a limit: its first bytes (the results come first) or its last
// ones (the message that explains a failure comes last).
class CappedOutput
{
public:
    enum class Keep { Head, Tail };

    CappedOutput(qsizetype limit, Keep keep) : m_limit(limit), m_keep(keep) { }

    void append(const QByteArray &chunk)
    {
        if (m_keep == Keep::Head) {
            // With a limit of 10 and 8 bytes held, a 5-byte chunk finds room for 2, so 2 are kept
            // and 3 are counted as dropped. Once the buffer is full, room is 0 and whole chunks
            // are only counted.
            const qsizetype room = qMax<qsizetype>(0, m_limit - m_data.size());
            m_data.append(chunk.left(room));
            m_dropped += chunk.size() - qMin(room, chunk.size());
            return;
        }
        m_data.append(chunk);
        // Trimming only past twice the limit keeps the copying proportional to the output.
        if (m_data.size() > 2 * m_limit)
            trimTail();
    }

    // What was kept: for a head cut short, only up to its last complete line.
    QByteArray data()
    {
        // Between appends a tail may hold up to twice the limit, so it is trimmed to its final
        // size before being returned.
        if (m_keep == Keep::Tail) {
            trimTail();
            return m_data;
        }
        if (m_dropped == 0)
            return m_data;
        // The cut may fall inside a path, and half a path must not pass as a result: "a\nb\nc"
        // yields "a\nb\n". If there is no newline at all, lastIndexOf() gives -1 and the data
        // comes back empty.
        return m_data.left(m_data.lastIndexOf('\n') + 1);
    }

    qint64 dropped() const { return m_dropped; }

private:
    void trimTail()
    {
        if (m_data.size() <= m_limit)
            return;
        // The count has to be taken before remove() changes the size.
        m_dropped += m_data.size() - m_limit;
        m_data.remove(0, m_data.size() - m_limit);
    }

    qsizetype m_limit;
    Keep m_keep;
    QByteArray m_data;
    qint64 m_dropped = 0;
};

qint64 timeoutSeconds()
{
    // Zero, negative and unset values give the default. The cap of 2147483 seconds makes
    // 2147483000 milliseconds, which still fits the int that run() casts to.
    const qint64 seconds = Settings::standard().integerForKey(QStringLiteral("workflow_timeout"));
    if (seconds <= 0)
        return ProcessWorkflowEngine::defaultTimeoutSeconds;
    return qMin(seconds, maxTimeoutSeconds);
}

QVariantList resultItems(const QByteArray &output, const QString &workingDirectory)
{
    QVariantList items;
    const QDir base(workingDirectory);
    const QList<QByteArray> lines = output.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Trimming served only to detect blank lines, so spaces at either end of a file name
        // survive. The bytes are decoded as a file name, not as general text. In a working folder
        // /tmp/x, "out.png" becomes "/tmp/x/out.png", while an absolute path keeps its place.
        const QString text = QFile::decodeName(line);
        if (text.startsWith(QLatin1String("file://")))
            items << QUrl(text);
        else
            items << QDir::cleanPath(base.absoluteFilePath(text));
    }
    return items;
}

} // namespace

WorkflowResult ProcessWorkflowEngine::run(const QString &workflowPath, const QStringList &inputPaths)
{
    const QFileInfo workflow(workflowPath);
    if (!workflow.exists())
        return failure(workflow_errors::notFound, QStringLiteral("no workflow at %1").arg(workflowPath));
    const QString program = workflow.isDir() ? workflowPath + QStringLiteral("/run") : workflowPath;
    const QFileInfo programInfo(program);
    if (!programInfo.exists())
        return failure(workflow_errors::notFound, QStringLiteral("%1 holds no program named run").arg(workflowPath));
    // The folder test is needed because access() with X_OK also succeeds on a folder that may be
    // searched. This refusal has its own domain and code, so callers can tell it from a missing
    // workflow.
    if (programInfo.isDir() || ::access(QFile::encodeName(program).constData(), X_OK) != 0) {
        Error refusal;
        refusal.domain = workflow_errors::refusalDomain;
        refusal.code = workflow_errors::refusalCode;
        refusal.description = QStringLiteral("%1 is not executable").arg(program);
        return WorkflowResult::failure(refusal);
    }

    QString workingDirectory;
    try {
        workingDirectory = ensure_directory_exists(mk_temp());
    } catch (const InternalError &error) {
        return failure(workflow_errors::internal, error.reason());
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(inputPaths);
    process.setWorkingDirectory(workingDirectory);
    // A workflow that reads standard input gets end of file at once instead of waiting until the
    // timeout for data that nobody writes.
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVARAN_RESOURCES"), f(QStringLiteral("${APP_RESOURCES}")));
    process.setProcessEnvironment(environment);
    // This has to be set up before start(). The separate group lets a timeout stop the children of
    // the workflow along with it.
    leadOwnProcessGroup(process);

    // Drained as it arrives (QProcess signals from inside its waits), so neither stream can grow
    // beyond its limit in memory.
    CappedOutput standardOutput(outputLimit, CappedOutput::Keep::Head);
    CappedOutput standardError(outputLimit, CappedOutput::Keep::Tail);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { standardOutput.append(process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&] { standardError.append(process.readAllStandardError()); });

    process.start();
    // The start itself is waited for without limit; the workflow timeout begins only afterwards.
    // The folder is removed here because this return bypasses the cleanup below.
    if (!process.waitForStarted(-1)) {
        rm_file(workingDirectory);
        return failure(workflow_errors::failedToStart,
                       QStringLiteral("unable to start %1: %2").arg(program, process.errorString()));
    }
    // Read while the child runs, because processId() returns 0 after it has finished, and stopping
    // the group needs the number.
    const qint64 pid = process.processId();

    const qint64 timeout = timeoutSeconds();
    bool timedOut = false;
    // waitForFinished() also returns false when the process has already ended, so the state check
    // keeps such a run from being reported as timed out.
    if (!process.waitForFinished(static_cast<int>(timeout * 1000)) && process.state() != QProcess::NotRunning) {
        timedOut = true;
        stopProcessGroup(process, pid, ProcessWorkflowEngine::terminateGraceMs);
    }
    // Collects what is still buffered after the last signal was handled; an empty read adds
    // nothing.
    standardOutput.append(process.readAllStandardOutput());
    standardError.append(process.readAllStandardError());

    // A failed run's folder holds nothing anybody will read; an empty one is no use either.
    const QString name = workflow.fileName();
    // rmdir() removes nothing but an empty folder, so a successful run that left files keeps them
    // for the caller.
    if (timedOut || process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0)
        rm_file(workingDirectory);
    else
        QDir().rmdir(workingDirectory);
    // Tested before the exit status, since a child stopped by a signal also reports CrashExit and
    // would otherwise be described as a crash.
    if (timedOut) {
        log_line(QStringLiteral("workflow %1 ran longer than %2 seconds and was stopped").arg(workflowPath).arg(timeout));
        return failure(workflow_errors::timedOut,
                       QStringLiteral("%1 timed out after %2 seconds and was stopped").arg(name).arg(timeout));
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return failure(workflow_errors::crashed, QStringLiteral("%1 was ended by signal %2").arg(name).arg(process.exitCode()),
                       lastNonEmptyLine(standardError.data()));
    if (process.exitCode() != 0) {
        // If the program exits with 3 and its last error line is "no input", the error has code 3,
        // description "no input" and the exit status as its reason. With nothing on standard
        // error, the status itself becomes the description.
        const QString message = lastNonEmptyLine(standardError.data());
        const QString status = QStringLiteral("exited with status %1").arg(process.exitCode());
        if (message.isEmpty())
            return failure(process.exitCode(), status);
        return failure(process.exitCode(), message, QStringLiteral("%1 %2").arg(name, status));
    }

    // Output beyond the limit shortens the list to the complete lines kept, but the run still
    // counts as a success.
    const QByteArray output = standardOutput.data();
    if (standardOutput.dropped() > 0)
        log_line(QStringLiteral("workflow %1 printed more than %2 bytes; the rest was ignored").arg(workflowPath).arg(outputLimit));
    return WorkflowResult::list(resultItems(output, workingDirectory));
}
