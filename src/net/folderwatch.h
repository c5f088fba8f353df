#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Tells whether one folder's entries may have changed since the last look. An inotify watch on
// the folder is read at each look, not when the event loop gets round to it, so a change made
// before a request came is always seen by that request; the folder's own identity and change
// times are compared as well, which also catches the folder being replaced or made. Where the
// watch cannot see every change (no watch could be set, its queue overflowed, or the folder lies
// on a file system whose other clients' changes are never announced), every look says "changed".
// It sees the folder's entries, not the targets of symbolic links among them.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // True when something may have changed since the last call (always at the first). Whatever
    // changes after it returns is told by the next call.
    bool changed();
    // Whether changes are announced at all; when not, changed() is always true.
    bool isWatching() const { return m_watch >= 0 && m_announced; }

private:
    struct Identity
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Identity &) const = default;
    };

    Identity look() const;
    void arm();
    void disarm();
    // Reads every queued event; true when there was one (or the queue overflowed).
    bool drain();

    QByteArray m_path;
    int m_inotify = -1;
    int m_watch = -1;
    bool m_announced = false; // the file system announces every change to a watch
    bool m_first = true;
    bool m_warned = false;    // a failed watch is reported once
    Identity m_seen;
};
