#include "foundation/fileops.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool statPath(const QString &path, struct stat &info)
{
    return !path.isEmpty() && ::stat(native(path).constData(), &info) == 0;
}

bool lstatPath(const QString &path, struct stat &info)
{
    return !path.isEmpty() && ::lstat(native(path).constData(), &info) == 0;
}

// Removes a file, a symbolic link (not its target) or a whole tree; false when nothing was there.
bool removeTree(const QString &path)
{
    if (path.isEmpty())
        return false;
    std::error_code error;
    const auto removed = std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

// A hidden name beside the given path that nothing uses yet, for staging a copy or a replacement.
// The path's own name is shortened as needed, so that a name at the length limit can be staged.
QString siblingName(const QString &path)
{
    // ".", ".tolvaran-" and up to 13 base-36 digits within the 255 bytes a name may have.
    constexpr qsizetype room = 255 - 1 - 10 - 13;
    QString name = path_basename(path);
    while (QFile::encodeName(name).size() > room) {
        const bool pair = name.size() > 1 && name.back().isLowSurrogate() && name.at(name.size() - 2).isHighSurrogate();
        name.chop(pair ? 2 : 1);
    }
    const QString dir = path_dirname(path);
    const QString prefix = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QLatin1Char('.') + name
        + QStringLiteral(".tolvaran-");
    for (;;) {
        const QString candidate = prefix + QString::number(QRandomGenerator::global()->generate64(), 36);
        struct stat info;
        if (!lstatPath(candidate, info))
            return candidate;
    }
}

// Copies one regular file to a path where nothing may exist yet; nothing is left behind on failure.
bool copyRegularFile(const QString &source, const QString &destination, const struct stat &sourceInfo, bool durable)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(native(destination).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    static constexpr size_t chunk = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[chunk]);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(out, buffer.get(), size_t(got))) {
            ok = false;
            break;
        }
    }
    if (ok) {
        const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        ok = ::fchmod(out, sourceInfo.st_mode & 07777) == 0;
        ::futimens(out, times);
        if (ok && durable)
            ok = ::fsync(out) == 0;
    }
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(native(destination).constData());
    return ok;
}

// Copies source to a destination where nothing exists; `created` tells whether the top of the
// copy was made, so a failure can take away exactly what this copy made and nothing else.
bool copyTreeInto(const QString &source, const QString &destination, bool durable, bool &created)
{
    struct stat info;
    if (!lstatPath(source, info))
        return false;
    if (S_ISLNK(info.st_mode)) {
        QByteArray raw(info.st_size > 0 ? info.st_size + 1 : PATH_MAX, '\0');
        const ssize_t length = ::readlink(native(source).constData(), raw.data(), size_t(raw.size()));
        if (length < 0 || length >= raw.size())
            return false;
        raw.truncate(length);
        created = ::symlink(raw.constData(), native(destination).constData()) == 0;
        return created;
    }
    if (S_ISREG(info.st_mode))
        return copyRegularFile(source, destination, info, durable);
    if (!S_ISDIR(info.st_mode))
        return false;
    if (::mkdir(native(destination).constData(), 0700) != 0)
        return false;
    created = true;
    QDir dir(source);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        bool entryCreated = false;
        if (!copyTreeInto(source + QLatin1Char('/') + entry, destination + QLatin1Char('/') + entry, durable,
                          entryCreated))
            return false;
    }
    return ::chmod(native(destination).constData(), info.st_mode & 07777) == 0;
}

// Copies a file or tree to a path where nothing exists; on failure nothing of the copy remains.
bool copyTree(const QString &source, const QString &destination, bool durable)
{
    bool created = false;
    if (copyTreeInto(source, destination, durable, created))
        return true;
    if (created)
        removeTree(destination);
    return false;
}

// Puts the staged copy at the destination unless something is there; errno is EEXIST when the
// name was taken. Where the file system cannot rename without replacing, a hard link claims
// the name just as atomically; a directory, which cannot be linked, is renamed after a look.
bool claimName(const QString &staged, const QString &destination)
{
    const QByteArray from = native(staged);
    const QByteArray to = native(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat info;
    if (!lstatPath(staged, info))
        return false;
    if (S_ISDIR(info.st_mode)) {
        if (lstatPath(destination, info)) {
            errno = EEXIST;
            return false;
        }
        return ::rename(from.constData(), to.constData()) == 0;
    }
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// Copies beside the destination under a hidden name and only then gives the copy its name, so a
// copy cut short (a crash, a full disk) never stands under the name; nothing is overwritten.
bool copyIntoPlace(const QString &source, const QString &destination)
{
    const QString staged = siblingName(destination);
    if (!copyTree(source, staged, false))
        return false;
    if (claimName(staged, destination))
        return true;
    const int error = errno;
    removeTree(staged);
    errno = error;
    return false;
}

bool replaceable(int error)
{
    return error == EISDIR || error == ENOTEMPTY || error == EEXIST || error == ENOTDIR;
}

// Puts source (on the destination's file system) at the destination. A plain rename replaces
// files atomically; a directory in the way is first set aside and only removed once the source is
// in place, so a failure puts it back.
bool placeOver(const QString &source, const QString &destination)
{
    if (::rename(native(source).constData(), native(destination).constData()) == 0)
        return true;
    if (!replaceable(errno))
        return false;
    const QString aside = siblingName(destination);
    if (::rename(native(destination).constData(), native(aside).constData()) != 0)
        return false;
    if (::rename(native(source).constData(), native(destination).constData()) != 0) {
        ::rename(native(aside).constData(), native(destination).constData());
        return false;
    }
    removeTree(aside);
    return true;
}

} // namespace

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

InternalError::InternalError(const QString &reason)
    : std::runtime_error(reason.toStdString())
    , m_reason(reason)
{
}

bool path_exists(const PathRef &p)
{
    struct stat info;
    return statPath(p.path(), info);
}

bool file_exists(const PathRef &p)
{
    struct stat info;
    return statPath(p.path(), info) && !S_ISDIR(info.st_mode);
}

bool directory_exists(const PathRef &p)
{
    struct stat info;
    return statPath(p.path(), info) && S_ISDIR(info.st_mode);
}

quint64 file_size(const QString &path)
{
    struct stat info;
    return statPath(path, info) ? quint64(info.st_size) : 0;
}

QString file_md5(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QStringList ls_files(const QString &pattern, const VariableLookup &settings)
{
    QString expanded = pattern;
    if (pattern.indexOf(QLatin1Char('{'), 1) > 0)
        expanded = expandStr(pattern, settings);
    QStringList result;
    if (expanded.isEmpty())
        return result;
    glob_t matches {};
    if (::glob(native(expanded).constData(), GLOB_TILDE | GLOB_MARK, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            result << QFile::decodeName(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
    return result;
}

bool mk_dirs(const PathRef &p)
{
    if (p.isNull())
        return false;
    if (directory_exists(p))
        return true;
    const QString path = expand_tilde(p.path());
    return QDir().mkpath(path) && directory_exists(path);
}

QString ensure_directory_exists(const PathRef &p)
{
    if (!mk_dirs(p))
        throw InternalError(QStringLiteral("unable to create dir %1").arg(p.path()));
    return p.path();
}

QString ensure_dirname_exists(const PathRef &p)
{
    const QString parent = path_dirname(p.path());
    if (!mk_dirs(parent))
        throw InternalError(QStringLiteral("unable to create dir %1").arg(parent));
    return p.path();
}

QString mk_unique_filename(const QString &path)
{
    struct stat info;
    if (!lstatPath(path, info))
        return path;
    const QString dir = path_dirname(path);
    const QString name = path_basename_noext(path);
    const QString extension = path_extension(path);
    for (qint64 n = 1;; ++n) {
        // The dot stays even without an extension: callers and existing files use that form.
        const QString candidate = QStringLiteral("%1/%2 %3.%4").arg(dir, name, QString::number(n), extension);
        if (!lstatPath(candidate, info))
            return candidate;
    }
}

bool rm_file(const PathRef &p)
{
    return removeTree(p.path());
}

bool rm_dir(const QString &path)
{
    return removeTree(path);
}

bool cp_file(const QString &source, const QVariant &destination)
{
    QString target = f(destination);
    if (target.isEmpty() || source.isEmpty())
        return false;
    const QString from = normalized_path(source);
    if (directory_exists(target))
        target = target + QLatin1Char('/') + path_basename(from);
    return copyIntoPlace(from, target);
}

bool mv_file(const QString &source, const QString &destination)
{
    if (source.isEmpty() || destination.isEmpty())
        return false;
    const QString from = normalized_path(source);
    QString target = destination;
    if (target.endsWith(QLatin1Char('/')))
        target = f(target + path_basename(from));
    if (target.isEmpty())
        return false;

    if (::rename(native(from).constData(), native(target).constData()) == 0)
        return true;
    const int error = errno;
    if (replaceable(error))
        return placeOver(from, target);
    if (error != EXDEV)
        return false;

    // Another file system: stage a durable copy beside the destination, then rename it over.
    const QString staged = siblingName(target);
    if (!copyTree(from, staged, true))
        return false;
    if (!placeOver(staged, target)) {
        removeTree(staged);
        return false;
    }
    if (!removeTree(from))
        log_line(QStringLiteral("moved %1 to %2 but could not remove the original").arg(from, target));
    return true;
}

bool mk_symlink(const QString &target, const QString &link)
{
    if (target.isEmpty() || link.isEmpty())
        return false;
    return ::symlink(native(target).constData(), native(link).constData()) == 0;
}

bool touch_file(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("x", 1) != 1) {
        log_line(QStringLiteral("error writing to file %1").arg(path));
        return false;
    }
    file.close();
    struct stat info;
    if (statPath(path, info) && (info.st_mode & 07777) == 0777)
        return true;
    if (::chmod(native(path).constData(), 0777) == 0)
        return true;
    log_line(QStringLiteral("error writing to file %1").arg(path));
    return false;
}

void open_file(const QString &path)
{
    if (path.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
