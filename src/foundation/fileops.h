#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <cstddef>
#include <stdexcept>

#include "foundation/globalenv.h"

// A path argument that may be given as a path text or as a file URL (which stands for its path).
class PathRef
{
public:
    PathRef(const QString &path) : m_path(path) { }
    PathRef(const char *path) : m_path(QString::fromUtf8(path)) { }
    PathRef(const QUrl &url) : m_path(url.isEmpty() ? QString() : url.isLocalFile() ? url.toLocalFile() : url.path()) { }

    const QString &path() const { return m_path; }
    bool isNull() const { return m_path.isEmpty(); }

private:
    QString m_path;
};

// Raised by ensure_directory_exists and ensure_dirname_exists: name "Internal Error",
// reason "unable to create dir <path>". The operation that needed the folder ends there.
class InternalError : public std::runtime_error
{
public:
    explicit InternalError(const QString &reason);
    QString name() const { return QStringLiteral("Internal Error"); }
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

// Queries. A null path makes each of them false (or 0, null, empty).
bool path_exists(const PathRef &p);       // anything there; a symbolic link counts by its target
bool file_exists(const PathRef &p);       // something there that is not a directory
bool directory_exists(const PathRef &p);
quint64 file_size(const QString &path);   // 0 when the attributes cannot be read
QString file_md5(const QString &path);    // 32 lower-case hex digits; null when unreadable
// Paths matching a glob pattern, sorted, directories with a trailing "/". A pattern with "{"
// after its first character is first expanded with the settings lookup (then the variable table).
QStringList ls_files(const QString &pattern, const VariableLookup &settings = {});

// Changes. Failures are reported by the result only.
bool mk_dirs(const PathRef &p);           // true when the path is a directory afterwards
QString ensure_directory_exists(const PathRef &p);  // throws InternalError
QString ensure_dirname_exists(const PathRef &p);    // throws InternalError
QString mk_unique_filename(const QString &path);    // "name N.ext" for N = 1, 2 … when taken
bool rm_file(const PathRef &p);           // a file, or a directory with everything in it
bool rm_dir(const QString &path);
// Copies a file or a directory tree; never overwrites. The destination goes through f(), and an
// existing directory there receives the source under its own name.
bool cp_file(const QString &source, const QVariant &destination);
// Moves the source over the destination, replacing what is there atomically: when the move
// fails, whatever was at the destination is still there. A destination ending in "/" receives the
// source under its own name. Works across file systems (copy beside the destination, then rename).
bool mv_file(const QString &source, const QString &destination);
bool mk_symlink(const QString &target, const QString &link);
// Writes "x" into the file and makes it writable for everybody (0777).
bool touch_file(const QString &path);
// Asks the desktop to open the file or folder with its default application.
void open_file(const QString &path);

// Writes all of the bytes to the descriptor, going on after interrupted writes; false on the
// first error (errno tells which).
bool writeAll(int fd, const char *data, size_t size);
