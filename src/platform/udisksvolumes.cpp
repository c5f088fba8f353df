/*
 * Lists the mounted volumes under a set of root folders and ejects a volume through UDisks2.
 * Listing asks the system through QStorageInfo, so it needs no D-Bus service, and ejecting does
 * not consult the roots. An eject fetches all UDisks2 objects once, finds the filesystem by its
 * mount point, unmounts it, and then follows its block device to the drive to power it off or
 * eject its medium. The calls block one after another, so an eject can wait for up to three
 * timeouts.
 */
#include "platform/udisksvolumes.h"

#include "foundation/log.h"

#include <QByteArrayList>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString managerPath = QStringLiteral("/org/freedesktop/UDisks2");
const QString objectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");

// What GetManagedObjects tells: the properties of each interface of each object, by object path.
using Interfaces = QMap<QString, QVariantMap>;
using Objects = QMap<QString, Interfaces>;

std::optional<Objects> managedObjects(const QVariant &value)
{
    // A QVariant holding anything but an unread D-Bus argument gives no result, and so does a
    // different signature. The loops below read exactly this nesting, object path to interface
    // name to properties, and cannot cope with another.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    // It must be const: on a non-const QDBusArgument, calls such as beginMapEntry() and endMap()
    // pick the overloads that write instead of read.
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{oa{sa{sv}}}"))
        return std::nullopt;
    Objects objects;
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        Interfaces interfaces;
        argument.beginMapEntry();
        argument >> path;
        argument.beginMap();
        while (!argument.atEnd()) {
            QString name;
            QVariantMap properties;
            argument.beginMapEntry();
            argument >> name >> properties;
            argument.endMapEntry();
            interfaces.insert(name, properties);
        }
        argument.endMap();
        argument.endMapEntry();
        objects.insert(path.path(), interfaces);
    }
    argument.endMap();
    return objects;
}

// A filesystem's mount points come as NUL-terminated byte strings.
QByteArrayList mountPoints(const QVariant &value)
{
    // An object without the property yields an invalid QVariant, which ends here as an empty list
    // and so matches no path.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("aay"))
        return {};
    QByteArrayList points;
    argument >> points;
    for (QByteArray &point : points) {
        // The terminator is part of the received bytes, and left in place it would make
        // "/media/usb" differ from the path being looked for.
        while (point.endsWith('\0'))
            point.chop(1);
    }
    return points;
}

QString errorText(const QDBusMessage &reply)
{
    if (reply.errorMessage().isEmpty())
        return reply.errorName();
    return QStringLiteral("%1 (%2)").arg(reply.errorMessage(), reply.errorName());
}

bool isBelow(const QString &path, const QString &root)
{
    if (path == root)
        return true;
    // The added slash keeps "/mediacenter" from counting as below "/media". A root of "/" already
    // ends in one, and a second would match nothing.
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

UDisksVolumes::UDisksVolumes(const QDBusConnection &bus, int timeoutMs) : m_bus(bus), m_timeoutMs(timeoutMs)
{
    setMountRoots(defaultMountRoots());
}

QStringList UDisksVolumes::defaultMountRoots()
{
    return {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
}

void UDisksVolumes::setMountRoots(const QStringList &roots)
{
    // The new roots replace the old ones. They are made absolute and cleaned, so "/media/" is
    // stored as "/media", because isBelow() compares plain text. Symbolic links are not resolved.
    m_roots.clear();
    for (const QString &root : roots) {
        if (!root.isEmpty())
            m_roots << QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    }
}

QStringList UDisksVolumes::mountedVolumes()
{
    QStringList volumes;
    const QList<QStorageInfo> mounts = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &mount : mounts) {
        if (!mount.isValid() || !mount.isReady())
            continue;
        const QString path = mount.rootPath();
        // A folder mounted over twice is still one volume.
        if (volumes.contains(path))
            continue;
        // A volume mounted directly on a root counts too, since isBelow() accepts equal paths.
        if (std::any_of(m_roots.cbegin(), m_roots.cend(), [&](const QString &root) { return isBelow(path, root); }))
            volumes << path;
    }
    return volumes;
}

bool UDisksVolumes::eject(const QString &volumePath)
{
    if (volumePath.isEmpty()) {
        log_line(QStringLiteral("no volume to eject"));
        return false;
    }
    // The comparison is made on bytes in the file name encoding, the form in which UDisks2 reports
    // mount points. Cleaning drops a trailing slash, so "/media/usb/" finds "/media/usb".
    const QByteArray wanted = QFile::encodeName(QDir::cleanPath(volumePath));

    const QDBusMessage listing = m_bus.call(
        QDBusMessage::createMethodCall(service, managerPath, objectManagerInterface, QStringLiteral("GetManagedObjects")),
        QDBus::Block, m_timeoutMs);
    if (listing.type() != QDBusMessage::ReplyMessage) {
        log_line(QStringLiteral("cannot eject %1: UDisks2 does not answer: %2").arg(volumePath, errorText(listing)));
        return false;
    }
    // constFirst() must not be called on an empty list, so a reply without arguments is treated
    // like an unreadable one.
    const std::optional<Objects> objects = listing.arguments().isEmpty()
                                               ? std::nullopt
                                               : managedObjects(listing.arguments().constFirst());
    if (!objects) {
        log_line(QStringLiteral("cannot eject %1: UDisks2 lists its objects in a form we do not read").arg(volumePath));
        return false;
    }

    QString filesystem;
    // The search stops at the first filesystem mounted at the path; the empty string doubles as
    // the "not found yet" mark.
    for (auto object = objects->cbegin(); object != objects->cend() && filesystem.isEmpty(); ++object) {
        const auto properties = object->constFind(filesystemInterface);
        if (properties != object->cend() && mountPoints(properties->value(QStringLiteral("MountPoints"))).contains(wanted))
            filesystem = object.key();
    }
    if (filesystem.isEmpty()) {
        log_line(QStringLiteral("cannot eject %1: UDisks2 knows no filesystem mounted there").arg(volumePath));
        return false;
    }

    // Unmount, PowerOff and Eject each take a dictionary of options as their one argument; an
    // empty map asks for the default behaviour.
    const auto call = [this](const QString &path, const QString &interface, const QString &method) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message << QVariantMap();
        return m_bus.call(message, QDBus::Block, m_timeoutMs);
    };

    // The unmount comes first, and its failure ends the eject before the drive is touched, so a
    // volume still in use keeps its drive running.
    const QDBusMessage unmounted = call(filesystem, filesystemInterface, QStringLiteral("Unmount"));
    if (unmounted.type() != QDBusMessage::ReplyMessage) {
        log_line(QStringLiteral("cannot unmount %1: %2").arg(volumePath, errorText(unmounted)));
        return false;
    }

    // Filesystems without a drive of their own (loop devices, for one) have nothing more to remove.
    const QString drive =
        qvariant_cast<QDBusObjectPath>(objects->value(filesystem).value(blockInterface).value(QStringLiteral("Drive"))).path();
    // Missing map entries fall through value() as empty defaults, so an absent block interface or
    // property gives an empty path. UDisks2 itself writes "/" for a block device without a drive.
    if (drive.isEmpty() || drive == QLatin1String("/"))
        return true;
    const QVariantMap driveProperties = objects->value(drive).value(driveInterface);
    // Powering off takes precedence, so a drive that supports both is not sent Eject as well. The
    // properties come from the listing made before the unmount.
    if (driveProperties.value(QStringLiteral("CanPowerOff")).toBool()) {
        const QDBusMessage poweredOff = call(drive, driveInterface, QStringLiteral("PowerOff"));
        if (poweredOff.type() != QDBusMessage::ReplyMessage)
            log_line(QStringLiteral("unmounted %1 but could not power off its drive: %2").arg(volumePath, errorText(poweredOff)));
    } else if (driveProperties.value(QStringLiteral("Ejectable")).toBool()) {
        const QDBusMessage ejected = call(drive, driveInterface, QStringLiteral("Eject"));
        if (ejected.type() != QDBusMessage::ReplyMessage)
            log_line(QStringLiteral("unmounted %1 but could not eject its medium: %2").arg(volumePath, errorText(ejected)));
    }
    // Reached even if the drive step failed: the volume is unmounted by then, so that failure is
    // logged but does not change the result.
    return true;
}
