/*
 * Takes a job out of the spool in stages: look at the entry without opening it, open it, compare
 * the open file with what was seen, and only then copy or remove. The SpoolJob constructor runs
 * the first three for the job and then for its information file, and keeps the device and inode
 * numbers of both. Copies read from the descriptor opened there, while removal looks the name up
 * again and compares it with those numbers. A refusal drops what was accepted before it, so the
 * later methods do nothing. clear_spool() stands apart and deletes by file type alone.
 */
#include "intake/spoolfile.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/tempdir.h"
#include "intake/jobinfo.h"
#include "intake/sharedpaths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString infoSuffix = QStringLiteral(".info");

QByteArray native(const QString &text)
{
    return QFile::encodeName(text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a directory entry is, when it is not a regular file.
QString kindOf(const struct stat &status)
{
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("a device");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a directory");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Why a file may not be taken from the spool; empty when it may.
QString objection(const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return kindOf(status);
    // A file linked into the spool from elsewhere may well have an accepted owner, so the owner
    // test below would let it pass. Its link count gives it away: with one name outside and one in
    // the spool it is 2, and the job is refused as "hard-linked (2 links)".
    if (status.st_nlink != 1)
        return QStringLiteral("hard-linked (%1 links)").arg(status.st_nlink);
    if (!SpoolJob::isTrustedOwner(status.st_uid))
        return QStringLiteral("owned by another user (uid %1)").arg(status.st_uid);
    return {};
}

int openSpoolDirectory()
{
    // The shared folder is writable by everybody: a spool replaced by a link is not ours to read.
    return ::open(native(spoolDirectory()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Loops because write() may take less than it is given: of 10 bytes it may take 4, and the next
// round starts 4 further on with 6 left. A result of 0 counts as failure, else the loop could spin
// forever. A size of 0 succeeds without writing.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Copies everything from the start of in to out: in the kernel where it can, else through a buffer.
bool copyFrom(int in, int out)
{
    // Both ways of copying read at this offset and leave the descriptor's own position alone, so
    // one open job can be copied several times, each time from its first byte.
    off_t offset = 0;
    for (;;) {
        const ssize_t moved = ::copy_file_range(in, &offset, out, nullptr, 1 << 30, 0);
        if (moved == 0)
            return true;
        if (moved < 0) {
            if (errno == EINTR)
                continue;
            // Not between these file systems, or not on this kernel: the buffer does it.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
                break;
            return false;
        }
    }
    // The buffer carries on at the offset the kernel copy reached, and out already stands behind
    // those bytes, so nothing is written twice. A job of 300 KiB read from the start takes reads
    // of at most 128, 128 and 44 KiB, then one of 0 that ends the loop.
    char buffer[128 * 1024];
    for (;;) {
        const ssize_t got = ::pread(in, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return true;
        if (got < 0 || !writeAll(out, buffer, got))
            return false;
        offset += got;
    }
}

// Entries already reported as unsafe: every re-scan meets them again, and one line says it all.
// The change time tells a new entry on a recycled inode from the one reported.
bool firstRefusalOf(const struct stat &entry)
{
    // Lives as long as the program, across all SpoolJob objects. The insertion succeeds only for a
    // key not yet in the set, which makes its result the answer.
    static std::set<std::tuple<quint64, quint64, qint64, qint64>> reported;
    const auto key = std::make_tuple(quint64(entry.st_dev), quint64(entry.st_ino), qint64(entry.st_ctim.tv_sec),
                                     qint64(entry.st_ctim.tv_nsec));
    return reported.insert(key).second;
}

SpoolJob::LookOpenSeam &lookOpenSeam()
{
    static SpoolJob::LookOpenSeam seam;
    return seam;
}

} // namespace

void SpoolJob::setBetweenLookAndOpen(LookOpenSeam seam)
{
    lookOpenSeam() = std::move(seam);
}

// The effective user and root are compared first, so the account database is asked only for other
// owners. Where it has no "lp" entry the lookup gives null and the owner is not accepted.
bool SpoolJob::isTrustedOwner(uid_t owner)
{
    if (owner == ::geteuid() || owner == 0)
        return true;
    // The backend runs as "lp" where CUPS does not give it root.
    const struct passwd *backend = ::getpwnam("lp");
    return backend && owner == backend->pw_uid;
}

SpoolFolder::SpoolFolder() : m_descriptor(openSpoolDirectory())
{
    // Kept at once because any later call may overwrite errno, and jobs built from this folder
    // report the reason much later.
    if (m_descriptor < 0)
        m_error = errno;
}

SpoolFolder::~SpoolFolder()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// The status starts as Refused, so an early return leaves the job refused. It becomes Ready or
// Missing only once the job's own entry has been settled, and a bad information file can still
// turn it back to Refused.
SpoolJob::SpoolJob(const QString &path, const SpoolFolder *folder) : m_path(path)
{
    // Cuts off the folder and the slash after it: with a spool of "/s", the path "/s/a.pdf" loses
    // 2 + 1 characters and leaves "a.pdf". A path outside the spool gives an empty name, and
    // "/s/a/b" keeps its slash; both are refused below.
    QString name = isSpoolPath(path) ? path.mid(spoolDirectory().size() + 1) : QString();
    // Listings mark folders with a trailing "/"; the entry is the name before it.
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    m_name = name;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        refuse(QStringLiteral("not a file of the spool folder"));
        return;
    }
    if (folder) {
        m_directory = folder->descriptor();
        m_ownsDirectory = false;
        // Puts the batch folder's stored error back into errno, so that the message below is right
        // for a borrowed folder as well as for one opened here.
        errno = folder->openError();
    } else {
        m_directory = openSpoolDirectory();
    }
    if (m_directory < 0) {
        refuse(QStringLiteral("the spool folder cannot be opened (%1)").arg(systemError(errno)));
        return;
    }

    // Looked at before opening, so that nothing but a regular file is ever opened.
    struct stat seen;
    if (::fstatat(m_directory, native(name).constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            refuse(QStringLiteral("it cannot be examined (%1)").arg(systemError(errno)));
            return;
        }
        // No return here: an information file can outlast its job, and it is still looked for
        // below so that remove() can take it away.
        m_status = Status::Missing;
    } else if (const QString why = objection(seen); !why.isEmpty()) {
        refuse(QStringLiteral("it is %1").arg(why), &seen);
        return;
    } else {
        if (lookOpenSeam())
            lookOpenSeam()(name);
        // O_NONBLOCK keeps a FIFO swapped in since the look from holding the program up, O_NOCTTY
        // keeps a terminal from becoming its controlling one, and O_NOFOLLOW makes a link fail
        // with ELOOP.
        m_job = ::openat(m_directory, native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_job < 0) {
            if (errno == ENOENT) {
                m_status = Status::Missing;
            } else {
                refuse(errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                      : QStringLiteral("it cannot be opened (%1)").arg(systemError(errno)));
                return;
            }
        } else if (!checkOpened(m_job, QString(), seen)) {
            return;
        } else {
            // checkOpened() has just shown that the open file has these same numbers, so they
            // identify the file that copies will read and remove() may delete.
            m_jobDevice = seen.st_dev;
            m_jobInode = seen.st_ino;
            m_status = Status::Ready;
        }
    }

    // The suffix is added to the full name, so "a.pdf" goes with "a.pdf.info". Having no such file
    // is normal and leaves the status as it is; one that fails the checks refuses the whole job,
    // even if the job file itself passed.
    const QByteArray infoName = native(name + infoSuffix);
    struct stat infoSeen;
    if (::fstatat(m_directory, infoName.constData(), &infoSeen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            refuse(QStringLiteral("its information file cannot be examined (%1)").arg(systemError(errno)));
        return;
    }
    if (const QString why = objection(infoSeen); !why.isEmpty()) {
        refuse(QStringLiteral("its information file is %1").arg(why), &infoSeen);
        return;
    }
    const int info = ::openat(m_directory, infoName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (info < 0) {
        if (errno == ELOOP)
            refuse(QStringLiteral("its information file is a symbolic link"));
        else if (errno != ENOENT) {
            // An unreadable information file reads as none; it is still ours to remove.
            m_hasInfo = true;
            m_infoDevice = infoSeen.st_dev;
            m_infoInode = infoSeen.st_ino;
        }
        return;
    }
    // On failure checkOpened() has already refused the job and closed its descriptor; this one is
    // local and is closed below in either case.
    if (checkOpened(info, QStringLiteral("its information file"), infoSeen)) {
        m_hasInfo = true;
        m_infoDevice = infoSeen.st_dev;
        m_infoInode = infoSeen.st_ino;
        m_infoText = read_info_text(info);
        m_info = parse_info(m_infoText);
    }
    ::close(info);
}

SpoolJob::~SpoolJob()
{
    if (m_job >= 0)
        ::close(m_job);
    if (m_directory >= 0 && m_ownsDirectory)
        ::close(m_directory);
    if (!m_copyFolder.isEmpty())
        rm_file(m_copyFolder);
}

bool SpoolJob::refuse(const QString &what, const struct stat *entry)
{
    if (!entry || firstRefusalOf(*entry))
        log_line(QStringLiteral("spool job %1 left alone: %2").arg(m_path, what));
    // Everything accepted so far is undone, because the information file is checked after the job
    // is open. With the descriptor at -1 and the status Refused, copying and removing both fail
    // from here on.
    m_status = Status::Refused;
    m_info.clear();
    m_infoText.clear();
    m_hasInfo = false;
    if (m_job >= 0) {
        ::close(m_job);
        m_job = -1;
    }
    return false;
}

// Settles whether the descriptor belongs to the entry that was looked at. The look and the open
// each go by name, so the name may have passed to another file in between; only equal device and
// inode numbers prove it did not.
bool SpoolJob::checkOpened(int fd, const QString &name, const struct stat &seen)
{
    const QString subject = name.isEmpty() ? QStringLiteral("it") : name;
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        return refuse(QStringLiteral("%1 cannot be examined (%2)").arg(subject, systemError(errno)));
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return refuse(QStringLiteral("%1 was replaced while it was opened").arg(subject));
    // The entry may have been linked elsewhere, or given away, between the look and the open.
    if (const QString why = objection(opened); !why.isEmpty())
        return refuse(QStringLiteral("%1 is %2").arg(subject, why), &opened);
    return true;
}

QString SpoolJob::privateCopy()
{
    if (m_status != Status::Ready)
        return {};
    // A second call gives the same copy again instead of making another.
    if (!m_copyPath.isEmpty())
        return m_copyPath;
    const QString folder = mk_temp();
    // mkdir() fails if anything exists at that name, so success means a new folder that only this
    // user can enter.
    if (folder.isEmpty() || ::mkdir(native(folder).constData(), 0700) != 0) {
        log_line(QStringLiteral("unable to make a private copy of %1: no private temporary folder").arg(m_path));
        return {};
    }
    // Recorded before the copy is tried, so the destructor also removes the folder when copying
    // fails.
    m_copyFolder = folder;
    const QString copy = folder + QLatin1Char('/') + m_name;
    if (!copyTo(copy, false)) {
        log_line(QStringLiteral("unable to make a private copy of %1 (%2)").arg(m_path, systemError(errno)));
        return {};
    }
    m_copyPath = copy;
    return m_copyPath;
}

bool SpoolJob::copyTo(const QString &target, bool durable) const
{
    if (m_job < 0)
        return false;
    const QByteArray nativeTarget = native(target);
    // O_EXCL makes the open fail on an existing name, even a link, so the unlink below can only
    // hit a file created here. Mode 0600 keeps the copy from other users.
    const int out = ::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    bool copied = copyFrom(m_job, out);
    if (copied && durable)
        copied = ::fsync(out) == 0;
    const int savedError = errno;
    // close() stands first so that it runs even after a failed copy. Its result counts because
    // some file systems report a failed write only then.
    copied = (::close(out) == 0) && copied;
    if (!copied) {
        ::unlink(nativeTarget.constData());
        errno = savedError;
    }
    return copied;
}

bool SpoolJob::copyInto(int out) const
{
    return m_job >= 0 && copyFrom(m_job, out);
}

// A name that is already gone counts as removed, both at the look and at the unlink, since the aim
// is that nothing is left under it.
bool SpoolJob::removeEntry(const QString &name, dev_t device, ino_t inode)
{
    const QByteArray entry = native(name);
    struct stat now;
    if (::fstatat(m_directory, entry.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Only the file that was checked goes; whatever took its name since stays.
    if (now.st_dev != device || now.st_ino != inode) {
        log_line(QStringLiteral("spool file %1 changed after it was checked, not removed").arg(spoolDirectory() + QLatin1Char('/') + name));
        return false;
    }
    if (::unlinkat(m_directory, entry.constData(), 0) == 0 || errno == ENOENT)
        return true;
    log_line(QStringLiteral("unable to remove spool file %1 (%2)").arg(spoolDirectory() + QLatin1Char('/') + name, systemError(errno)));
    return false;
}

bool SpoolJob::remove()
{
    if (m_status == Status::Refused || m_directory < 0)
        return false;
    bool removed = true;
    if (m_status == Status::Ready)
        removed = removeEntry(m_name, m_jobDevice, m_jobInode);
    // removeEntry() stands before "&& removed" so that the information file is tried even when the
    // job file could not be removed. For a Missing job this is the only removal.
    if (m_hasInfo)
        removed = removeEntry(m_name + infoSuffix, m_infoDevice, m_infoInode) && removed;
    return removed;
}

int clear_spool()
{
    const int directory = openSpoolDirectory();
    if (directory < 0)
        return 0;
    // fdopendir() takes over the descriptor it is given and closedir() closes it. The duplicate
    // goes there, and the original stays usable for the calls relative to the folder.
    const int listing = ::dup(directory);
    DIR *entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        ::close(directory);
        return 0;
    }
    int removed = 0;
    while (const struct dirent *entry = ::readdir(entries)) {
        // What "*" matches: hidden entries are not jobs.
        if (entry->d_name[0] == '.')
            continue;
        struct stat status;
        // Entries that vanished since the listing are skipped along with links and folders,
        // without a log line.
        if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::unlinkat(directory, entry->d_name, 0) == 0)
            ++removed;
        else
            log_line(QStringLiteral("unable to remove spool file %1/%2 (%3)")
                         .arg(spoolDirectory(), QFile::decodeName(entry->d_name), systemError(errno)));
    }
    ::closedir(entries);
    ::close(directory);
    return removed;
}
