#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// Job-information files: the "KEY=value" lines the print backend writes beside every job.

// The most of an information file that is read; the rest of a larger file is ignored.
inline constexpr qint64 maxInfoFileBytes = 64 * 1024;

// The keys of information-file text: UTF-8 lines split at line feeds; each line is a key, "=" and a
// value, both trimmed of spaces, tabs, carriage returns and line feeds. Lines without "=", with an
// empty key or an empty value are skipped; a later line wins over an earlier one with the same key
// (keys are case-sensitive). Other characters, NUL included, belong to the key or value.
QVariantMap parse_info(const QByteArray &text);

// The keys of the information file at the path (at most maxInfoFileBytes of it, a line cut at that
// limit dropped). A missing file, or anything that is not a readable regular file, gives none; a
// FIFO or device is never waited on.
QVariantMap read_info(const QString &path);

// The title of a job: the information's TITLE, else "Current Screenshot" for a job file whose name
// ends with "D3F2UG-ScreenShot.pdf", else the job file's name without folder and extension.
QString job_title(const QString &jobPath, const QVariantMap &info);

// The job context handed to a processor: every key of the information, TITLE always filled in.
QVariantMap job_context(const QString &jobPath, const QVariantMap &info);

// The information text read from an open file: at most maxInfoFileBytes, without a line the limit
// cut. Never waits on a descriptor opened non-blocking.
QByteArray read_info_text(int fd);
