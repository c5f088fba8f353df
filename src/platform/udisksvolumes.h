#pragma once

#include "platform/volumes.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// Volumes as the system mounts them for the user, ejected through UDisks2 (org.freedesktop.UDisks2
// on the system bus): the filesystem is unmounted, then its drive powered off, or its medium
// ejected when the drive cannot be powered off. Every call to UDisks2 waits at most the timeout.
class UDisksVolumes final : public VolumeSource
{
public:
    static constexpr int defaultTimeoutMs = 5000;

    explicit UDisksVolumes(const QDBusConnection &bus = QDBusConnection::systemBus(), int timeoutMs = defaultTimeoutMs);

    // The folders where user mounts live: /media, /run/media and /mnt.
    static QStringList defaultMountRoots();
    // Counts as the user's the mounts at or below these folders from now on.
    void setMountRoots(const QStringList &roots);
    QStringList mountRoots() const { return m_roots; }

    // The ready mounts at or below the mount roots, in the order the system lists them.
    QStringList mountedVolumes() override;
    // False, with a log line, when UDisks2 cannot be asked, knows no filesystem mounted at the path or
    // fails to unmount it; a drive that is not powered off or ejected afterwards is only logged.
    bool eject(const QString &volumePath) override;

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
    QStringList m_roots;
};
