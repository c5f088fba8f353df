/*
 * Runs scripts as child processes and turns their standard output into values. A script file is
 * checked once when loaded; each subroutine call then encodes its arguments, starts the file with
 * the handler name and those arguments, and decodes what it prints. Inline source takes the same
 * path through the shell. The caller is blocked until the child ends or its time runs out, and
 * failures come back as an Error together with an invalid QVariant.
 */
#include "scripting/applescript.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/processgroup.h"
#include "scripting/aeconversion.h"
#include "scripting/descriptorwire.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <optional>

namespace {

// The domain set here is what executeSubroutine tests to tell a failure from a handler that
// returned nothing.
Error makeError(qint64 code, const QString &description, const QString &reason = {})
{
    Error error;
    error.domain = applescript_errors::domain;
    error.code = code;
    error.description = description;
    error.failureReason = reason;
    return error;
}

// Runs the program to its end and reads its answer; `label` names it in errors.
std::optional<AEDescriptor> runHandler(const QString &program, const QStringList &arguments, const QString &label,
                                       Error &error)
{
    const QString resources = f(QStringLiteral("${APP_RESOURCES}"));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(resources);
    // A handler that reads its input meets the end at once instead of waiting for the time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    // Setting an environment replaces the inherited one entirely, so the variable is added to a
    // copy of the current one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVARAN_RESOURCES"), resources);
    process.setProcessEnvironment(environment);
    leadOwnProcessGroup(process);

    // Drained as it arrives (QProcess signals from inside its waits), so that a flooding child
    // costs no more than the limits: one byte past the result limit already makes it unreadable.
    QByteArray output;
    // Kept apart from the buffer, because after an overflow the buffer is empty and would look
    // like a handler that printed nothing.
    bool outputOverflowed = false;
    QByteArray errorOutput;
    const auto drainOutput = [&] {
        // Reading goes on after an overflow, so that further output is discarded here rather than
        // piling up inside QProcess.
        const QByteArray chunk = process.readAllStandardOutput();
        if (outputOverflowed)
            return;
        output.append(chunk);
        if (output.size() > descriptor_wire::maxResultBytes) {
            outputOverflowed = true;
            output.clear();
        }
    };
    // The tail is what explains a failure; trimming past twice the limit keeps copying in proportion.
    const auto drainErrorOutput = [&] {
        errorOutput.append(process.readAllStandardError());
        // Cuts back to the last errorOutputLimit bytes once twice that is exceeded, so between
        // calls up to double the limit may be held.
        if (errorOutput.size() > 2 * AppleScript::errorOutputLimit)
            errorOutput.remove(0, errorOutput.size() - AppleScript::errorOutputLimit);
    };
    // Connected before the start, so that output from the first moment on is drained.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, drainOutput);
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, drainErrorOutput);

    process.start();
    if (!process.waitForStarted(-1)) {
        error = makeError(applescript_errors::failed, QStringLiteral("unable to start handler %1: %2").arg(label, process.errorString()));
        return std::nullopt;
    }
    // Taken while the child is known to have started; QProcess reports 0 once it has ended.
    const qint64 pid = process.processId();
    // waitForFinished also returns false for a process that has already ended, so the state
    // decides whether this really is a timeout.
    if (!process.waitForFinished(AppleScript::handlerTimeoutSeconds * 1000) && process.state() != QProcess::NotRunning) {
        stopProcessGroup(process, pid, AppleScript::terminateGraceMs);
        error = makeError(applescript_errors::failed, QStringLiteral("handler %1 ran longer than %2 seconds and was stopped")
                                                          .arg(label).arg(AppleScript::handlerTimeoutSeconds));
        return std::nullopt;
    }
    // Whatever arrived after the last signal.
    drainOutput();
    drainErrorOutput();

    // Tested before the exit code, which does not carry a status chosen by the handler in this
    // case.
    if (process.exitStatus() == QProcess::CrashExit) {
        error = makeError(applescript_errors::failed, QStringLiteral("handler %1 was ended by signal %2").arg(label).arg(process.exitCode()),
                          lastNonEmptyLine(errorOutput));
        return std::nullopt;
    }
    if (process.exitCode() != 0) {
        const QString status = QStringLiteral("handler %1 failed with status %2").arg(label).arg(process.exitCode());
        const QString message = lastNonEmptyLine(errorOutput);
        // The handler's own last message is preferred as description: exit status 3 with "no
        // window" gives code 3, "no window" as description and the status sentence as reason. A
        // silent handler gets the status sentence alone.
        error = message.isEmpty() ? makeError(process.exitCode(), status) : makeError(process.exitCode(), message, status);
        return std::nullopt;
    }
    // Success without output is a valid answer, the null descriptor, which converts to an invalid
    // QVariant without an error.
    if (!outputOverflowed && output.isEmpty())
        return AEDescriptor::nullDescriptor();
    std::optional<AEDescriptor> result = outputOverflowed ? std::nullopt : parseResultLines(output);
    if (!result)
        error = makeError(applescript_errors::failed, QStringLiteral("unreadable result from handler %1").arg(label));
    return result;
}

} // namespace

AppleScript::AppleScript(QString path) : m_path(std::move(path)) { }

std::unique_ptr<AppleScript> AppleScript::initWithContentsOfFile(const QString &path, Error *error)
{
    const QFileInfo file(path);
    QString problem;
    if (!file.exists())
        problem = QStringLiteral("no script at %1").arg(path);
    else if (!file.isFile() || ::access(QFile::encodeName(file.absoluteFilePath()).constData(), X_OK) != 0)
        problem = QStringLiteral("%1 is not an executable file").arg(path);
    // The absolute path is kept because the child runs in the resources directory, where a
    // relative path could point elsewhere.
    if (problem.isEmpty())
        return std::unique_ptr<AppleScript>(new AppleScript(file.absoluteFilePath()));
    if (error)
        *error = makeError(applescript_errors::notLoadable, problem);
    return nullptr;
}

QString AppleScript::path() const
{
    return m_path;
}

QVariant AppleScript::executeSubroutine(const QString &name, const QVariantList &args) const
{
    Error error;
    const QVariant result = executeSubroutine(name, &error, args);
    // An invalid result alone proves nothing, since a handler may return nothing; a filled domain
    // marks the failure to log.
    if (!error.domain.isEmpty())
        log_line(QStringLiteral("applescript error:%1").arg(error.summary()));
    return result;
}

QVariant AppleScript::executeSubroutine(const QString &name, Error *error, const QVariantList &args) const
{
    AEDescriptor argumentList = AEDescriptor::listDescriptor();
    // The first invalid value ends the arguments, so [1, invalid, 2] passes just 1.
    for (const QVariant &argument : args) {
        if (!argument.isValid())
            break;
        // A value without a descriptor (a URL, raw bytes) is left out; the next one takes its place.
        if (const std::optional<AEDescriptor> descriptor = Object2AppleEvent(argument))
            argumentList.insertDescriptorAtIndex(*descriptor, argumentList.numberOfItems() + 1);
    }
    // Handlers see their name in lower case whatever the caller wrote, so a script has to compare
    // against that form.
    const QString handler = name.toLower();
    Error failure;
    const std::optional<AEDescriptor> result =
        runHandler(m_path, QStringList {handler} + argumentsForDescriptor(argumentList), handler, failure);
    // Every path on which runHandler returns nullopt fills failure. On success the caller's error
    // is left untouched, so it should be fresh for each call.
    if (!result) {
        if (error)
            *error = failure;
        return {};
    }
    return AppleEvent2Object(*result);
}

// The source is one argument to the shell, and its output must be in the same result format as a
// handler's. Errors are dropped without a log line, so a failed script and one without a result
// look alike to the caller.
QVariant AppleScript::executeScript(const QString &source)
{
    Error ignored;
    const std::optional<AEDescriptor> result =
        runHandler(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), source}, QStringLiteral("script"), ignored);
    return result ? AppleEvent2Object(*result) : QVariant();
}
