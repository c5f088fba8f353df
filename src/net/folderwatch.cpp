#include "net/folderwatch.h"

#include "foundation/log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems shared with other machines or served by another process: what their other
// clients change is never announced to a watch here.
bool announcesEveryChange(const struct statfs &fs)
{
    static constexpr unsigned long unannounced[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x5346414F, // AFS
        0x73757245, // Coda
        0x7461636F, // OCFS2
        0x01161970, // GFS2
    };
    for (const unsigned long type : unannounced) {
        if (static_cast<unsigned long>(fs.f_type) == type)
            return false;
    }
    return true;
}

} // namespace

FolderWatch::FolderWatch(const QString &folder) : m_path(QFile::encodeName(folder))
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        log_line(QStringLiteral("the folder %1 cannot be watched (%2): it is read afresh at every look")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
}

FolderWatch::~FolderWatch()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

FolderWatch::Identity FolderWatch::look() const
{
    Identity identity;
    struct stat status {};
    if (::stat(m_path.constData(), &status) != 0)
        return identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    identity.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

void FolderWatch::arm()
{
    disarm();
    if (m_inotify < 0)
        return;
    m_watch = ::inotify_add_watch(m_inotify, m_path.constData(), watchedEvents);
    if (m_watch < 0) {
        if (errno != ENOENT && errno != ENOTDIR && !std::exchange(m_warned, true))
            log_line(QStringLiteral("the folder %1 cannot be watched (%2): it is read afresh at every look")
                         .arg(QFile::decodeName(m_path), QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    struct statfs fs {};
    m_announced = ::statfs(m_path.constData(), &fs) == 0 && announcesEveryChange(fs);
}

void FolderWatch::disarm()
{
    if (m_watch >= 0)
        ::inotify_rm_watch(m_inotify, m_watch);
    m_watch = -1;
    m_announced = false;
}

bool FolderWatch::drain()
{
    if (m_inotify < 0)
        return true;
    bool any = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return any;
        any = true;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // The folder itself went (deleted, moved, unmounted): its watch is gone with it.
            if ((event->mask & IN_IGNORED) && event->wd == m_watch)
                m_watch = -1;
        }
    }
}

bool FolderWatch::changed()
{
    // Events first, then the look: a change after the look is in the queue for the next call.
    bool changed = drain();
    const Identity now = look();
    const bool sameFolder = now.exists == m_seen.exists && now.device == m_seen.device && now.inode == m_seen.inode;
    if (!now.exists)
        disarm();
    else if (!sameFolder || m_watch < 0)
        arm();
    if (m_first || now != m_seen || !isWatching())
        changed = true;
    m_first = false;
    m_seen = now;
    return changed;
}
