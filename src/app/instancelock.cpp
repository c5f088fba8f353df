/*
 * Holds one lock file in the private temporary folder for as long as the object lives and, while
 * it is held, clears everything else out of that folder. Acquiring stores the folder's path and
 * the open descriptor; the descriptor is both the lock and the proof of it, so clearing does
 * nothing until acquiring has succeeded. Entries are removed relative to open folder descriptors,
 * the contents of a subfolder before the subfolder itself.
 */
#include "app/instancelock.h"

#include "foundation/log.h"
#include "foundation/tempdir.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char lockName[] = "instance.lock";

// Removes the entry of the open folder and, for a folder, what it holds; links are removed, not followed.
bool removeEntry(int folder, const char *name)
{
    if (::unlinkat(folder, name, 0) == 0)
        return true;
    // Unlinking a folder gives EISDIR on Linux and EPERM under POSIX; after any other error there
    // is nothing to descend into.
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0)
        return false;
    DIR *entries = ::fdopendir(inner);
    if (!entries) {
        ::close(inner);
        return false;
    }
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removeEntry(::dirfd(entries), entry->d_name);
    }
    ::closedir(entries);
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

} // namespace

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::acquire()
{
    if (m_fd >= 0)
        return true;
    m_folder = private_temp_dir();
    if (m_folder.isEmpty()) {
        log_line(QStringLiteral("no private temporary folder for the instance lock"));
        return false;
    }
    const QByteArray path = QFile::encodeName(m_folder + QLatin1Char('/') + QLatin1String(lockName));
    // O_CLOEXEC keeps the descriptor out of programs this one starts: a flock lasts until every
    // copy of its descriptor is closed, so a child holding one would keep the lock beyond our end.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_line(QStringLiteral("unable to open the instance lock %1 (%2)").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

int InstanceLock::removeLeftovers() const
{
    if (m_fd < 0)
        return 0;
    const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return 0;
    // fdopendir takes over the descriptor and closedir closes it, so the listing runs on a
    // duplicate while folder stays usable for the removals.
    const int listing = ::dup(folder);
    DIR *entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        ::close(folder);
        return 0;
    }
    int removed = 0;
    while (const struct dirent *entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0
            || std::strcmp(entry->d_name, lockName) == 0)
            continue;
        if (removeEntry(folder, entry->d_name))
            ++removed;
        else
            log_line(QStringLiteral("unable to remove %1/%2 left by an earlier run").arg(m_folder, QFile::decodeName(entry->d_name)));
    }
    ::closedir(entries);
    ::close(folder);
    return removed;
}
