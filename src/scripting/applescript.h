#pragma once

#include "foundation/error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace applescript_errors {
constexpr QLatin1StringView domain("applescript");
// Not startable, killed by a signal, stopped after the time limit, or an unreadable result;
// a handler's own failure carries its exit status instead.
constexpr qint64 failed = -1;
// The file is missing or is no executable file.
constexpr qint64 notLoadable = -43;
} // namespace applescript_errors

// A script with handlers, hosted as a program: an executable file whose first argument names the
// handler (in lower case) and whose further arguments are the handler's arguments. It runs as a
// child in ${APP_RESOURCES}, with standard input closed and TOLVARAN_RESOURCES in its
// environment, and answers with one descriptor on standard output (see descriptorwire.h): no
// output is the null result, a non-zero exit is the handler's error (its code the status, its
// description the last line of standard error). A call blocks until the child ends; one running
// longer than handlerTimeoutSeconds is stopped with its process group (SIGTERM, then SIGKILL).
class AppleScript
{
public:
    static constexpr int handlerTimeoutSeconds = 300;
    static constexpr int terminateGraceMs = 3000;
    // The tail of standard error kept for the error's description.
    static constexpr qsizetype errorOutputLimit = 64 * 1024;

    // The script in the file at path when it is a regular executable file, else null and, when
    // error is given, the reason.
    static std::unique_ptr<AppleScript> initWithContentsOfFile(const QString &path, Error *error);

    // The absolute path of the script's file.
    QString path() const;

    // The handler's converted result for the arguments up to the first invalid one (arguments with
    // no descriptor, such as URLs, are left out); on failure nothing and the log line
    // "applescript error:…". The null result converts to nothing and is no failure.
    QVariant executeSubroutine(const QString &name, const QVariantList &args) const;
    // The same without the log line: a failure is written to error (when given), which is left
    // untouched on success.
    QVariant executeSubroutine(const QString &name, Error *error, const QVariantList &args) const;

    // The converted result of `/bin/sh -c source`, answering as a handler does; nothing when the
    // text fails to run or its answer is unreadable, without a report.
    static QVariant executeScript(const QString &source);

private:
    explicit AppleScript(QString path);

    QString m_path;
};
