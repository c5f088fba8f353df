/*
 * Opens files in a folder where other users can create and replace entries. openSharedFile
 * examines the name, opens it with flags that neither follow a link nor wait, and then examines
 * the descriptor it got; touchSharedFile builds on it to write a trigger file. Refusals go through
 * refuse, which remembers what it has already logged.
 */
#include "intake/sharedfiles.h"

#include "foundation/log.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These cover a swap between the look and the open: O_NOFOLLOW makes a link fail with ELOOP, and
// O_NONBLOCK keeps a FIFO from holding up the open.
constexpr int commonFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

void refuse(const QString &path, const QString &why)
{
    // The log reader looks again every few seconds; one line says it.
    static QSet<QString> reported;
    // Path and reason together form the key, so the same file refused for a different reason is
    // logged again.
    const QString line = QStringLiteral("shared file %1 left alone: %2").arg(path, why);
    if (!reported.contains(line)) {
        reported.insert(line);
        log_line(line);
    }
}

QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link, not followed");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO");
    return QStringLiteral("it is not a regular file");
}

} // namespace

int openSharedFile(const QString &path, int access, std::optional<mode_t> createMode)
{
    const QByteArray name = QFile::encodeName(path);
    // Twice: a file made between our look and our create is then opened as the one that is there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat seen;
        int fd = -1;
        if (::lstat(name.constData(), &seen) == 0) {
            if (!S_ISREG(seen.st_mode)) {
                refuse(path, kindOf(seen.st_mode));
                return -1;
            }
            fd = ::open(name.constData(), access | commonFlags);
        } else if (errno == ENOENT) {
            if (!createMode)
                return -1;
            fd = ::open(name.constData(), access | O_CREAT | O_EXCL | commonFlags, *createMode);
            // Somebody created the name after lstat missed it. The second pass examines it like
            // any existing file.
            if (fd < 0 && errno == EEXIST)
                continue;
        } else {
            refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
            return -1;
        }
        if (fd < 0) {
            refuse(path, errno == ELOOP ? kindOf(S_IFLNK) : QString::fromLocal8Bit(std::strerror(errno)));
            return -1;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            refuse(path, kindOf(opened.st_mode));
            return -1;
        }
        return fd;
    }
    refuse(path, QStringLiteral("it keeps changing"));
    return -1;
}

bool touchSharedFile(const QString &path, mode_t mode)
{
    // O_TRUNC is not asked for, so nothing is emptied until openSharedFile has accepted the
    // descriptor.
    const int fd = openSharedFile(path, O_WRONLY, mode);
    if (fd < 0) {
        log_line(QStringLiteral("error writing to file %1").arg(path));
        return false;
    }
    struct stat status;
    bool written = ::ftruncate(fd, 0) == 0 && ::write(fd, "x", 1) == 1 && ::fstat(fd, &status) == 0;
    // The umask may have trimmed the mode at creation, for example 0666 to 0644 under 022. The
    // comparison also spares a chmod that would fail on another user's file whose mode is already
    // right.
    if (written && (status.st_mode & 07777) != mode)
        written = ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (!written)
        log_line(QStringLiteral("error writing to file %1").arg(path));
    return written;
}
