/*
 * Finds a folder that belongs to this user alone and hands out unused file names inside it.
 * Candidates are tried in a fixed order, each created if needed and then checked for type, owner
 * and mode, with a randomly named folder as the last resort. The choice is remembered but claimed
 * again on every request. The remembered folder and the last stamp are plain statics without a
 * lock.
 */
#include "foundation/tempdir.h"

#include "foundation/log.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateOffsetMs = 978307200000LL;

// Foreign covers more than another owner: a link, a non-directory, or a folder whose mode can't be
// tightened.
enum class Ownership { Ours, Missing, Foreign };

Ownership checkOurs(const QByteArray &path)
{
    // lstat looks at the entry itself, so a symbolic link is refused even if it leads to a folder
    // of ours.
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return Ownership::Missing;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Ownership::Foreign;
    // Tests for any group or other permission. Mode 0755 leaves 055 and is narrowed to 0700; mode
    // 0700 leaves 0 and needs no change.
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return Ownership::Foreign;
    return Ownership::Ours;
}

// Creates the folder (mode 0700) unless it is there; true when it is ours afterwards.
bool claim(const QByteArray &path)
{
    // An existing entry is no failure yet; the check below decides whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return checkOurs(path) == Ownership::Ours;
}

} // namespace

QString choose_private_temp_dir()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // An unset variable reads as empty and fails this test, as does a relative path, which would
    // depend on the working directory.
    if (runtime.startsWith('/')) {
        const QByteArray candidate = runtime + "/tolvaran";
        if (claim(candidate))
            return QFile::decodeName(candidate);
    }
    QByteArray base = qgetenv("TMPDIR");
    if (!base.startsWith('/'))
        base = "/tmp";
    // "/var/tmp//" becomes "/var/tmp", while the root folder keeps its single slash.
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    const QByteArray candidate = base + "/tolvaran-" + QByteArray::number(::geteuid());
    if (claim(candidate))
        return QFile::decodeName(candidate);

    // Somebody else holds the usual name: take a fresh, unpredictable one instead.
    QByteArray pattern = candidate + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes the final name over the X's in pattern,
    // so pattern is the real path from here on.
    if (::mkdtemp(pattern.data())) {
        log_line(QStringLiteral("%1 is not ours, using %2 as temporary folder")
                     .arg(QFile::decodeName(candidate), QFile::decodeName(pattern)));
        return QFile::decodeName(pattern);
    }
    log_line(QStringLiteral("unable to create a private temporary folder in %1").arg(QFile::decodeName(base)));
    return {};
}

QString private_temp_dir()
{
    static QString chosen;
    // A cleaner may take the folder away while we run; claim it again, or choose anew.
    if (chosen.isEmpty() || !claim(QFile::encodeName(chosen)))
        chosen = choose_private_temp_dir();
    return chosen;
}

QString mk_temp()
{
    static qint64 last = 0;
    const QString dir = private_temp_dir();
    if (dir.isEmpty())
        return {};
    // Keeps stamps rising even if the clock stands still or steps back: with last at 1000 and a
    // reading of 998, the next stamp is 1001.
    qint64 stamp = qMax(QDateTime::currentMSecsSinceEpoch() - referenceDateOffsetMs, last + 1);
    for (;; ++stamp) {
        const QString path = dir + QLatin1Char('/') + QString::number(stamp) + QStringLiteral(".tmp");
        struct stat info;
        // A failing lstat is taken as a free name. An occupied one, dangling links included, moves
        // on to the next millisecond.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            last = stamp;
            return path;
        }
    }
}
