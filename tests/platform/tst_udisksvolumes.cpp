/*
 * Checks how volumes are listed and ejected by running UDisksVolumes against a private message bus
 * instead of the system's. Each test gets a new bus; those that need the service call
 * startUDisks(), script the fake through its setters, then build UDisksVolumes on a connection of
 * its own. An eject is judged by its return value, the warning it logs and the ordered calls the
 * fake recorded. The fake's settings and call list are shared by the test's thread and the
 * service's, so a mutex guards them. The listing tests use no fake: one mounts real memory
 * filesystems, the other reads whatever the machine has mounted.
 */
#include "platform/udisksvolumes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "support/privatebus.h"
#include "support/threadedservice.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

// GetManagedObjects' answer, a{oa{sa{sv}}}.
using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;
// The macro specialises a Qt template in the global namespace, so these two lines have to stay
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(InterfaceProperties)
Q_DECLARE_METATYPE(ManagedObjects)

namespace {

const QString managerPath = u"/org/freedesktop/UDisks2"_s;
// The whole disk and its partition sdb1 name the same drive, so the drive alone does not tell
// which of them is mounted.
const QString kindleDisk = u"/org/freedesktop/UDisks2/block_devices/sdb"_s;
const QString kindleFilesystem = u"/org/freedesktop/UDisks2/block_devices/sdb1"_s;
const QString kindleDrive = u"/org/freedesktop/UDisks2/drives/Amazon_Kindle_G000K1"_s;
const QString backupFilesystem = u"/org/freedesktop/UDisks2/block_devices/sdc1"_s;
const QString backupDrive = u"/org/freedesktop/UDisks2/drives/WD_Passport_X7"_s;
// The spaces, double quotes and apostrophe are deliberate: the name has to survive bus replies,
// the mount table and log lines unchanged. Its first word also serves as a near miss in the rows
// of paths that must not match.
const QString kindleMount = u"/run/media/ann/Kindle \"Paperwhite\" 3's"_s;
const QString backupMount = u"/media/ann/Backup"_s;

// MountPoints holds byte strings that end in a zero byte, not D-Bus strings. "/media/ann/Backup"
// is 17 characters and goes out as 18 bytes, so a reader has to drop the last one before
// comparing.
QByteArray mountPoint(const QString &path)
{
    return path.toUtf8() + '\0';
}

// As much of UDisks2 as ejecting talks to: a reading device with one mounted partition on its
// own drive, and an unrelated disk mounted elsewhere. It lives in a thread of its own, because
// ejecting waits for its answers without turning the main loop.
class FakeUDisks : public QDBusVirtualObject
{
public:
    // Silent swallows every message, while OddListing changes only the answer to
    // GetManagedObjects, which becomes a plain string.
    enum class Mode { Answering, Silent, OddListing };

    void setMode(Mode mode) { locked([&] { m_mode = mode; }); }
    // Touches the reading device's drive only; the backup drive's flags are fixed in objects().
    // The values are read when a listing is built, so set them before calling eject().
    void setKindleDrive(bool canPowerOff, bool ejectable)
    {
        locked([&] {
            m_canPowerOff = canPowerOff;
            m_ejectable = ejectable;
        });
    }
    // Makes every call of the method (Unmount, PowerOff, Eject) fail with the error.
    void setFailure(const QString &method, const QString &errorName) { locked([&] { m_failures[method] = errorName; }); }
    // The calls made so far, as "Method object-path".
    QStringList calls() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QString introspect(const QString &) const override { return {}; }

    // Runs in the service's thread. Returning true tells QtDBus that the message is dealt with;
    // false would make it send an error reply of its own.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QMutexLocker lock(&m_mutex);
        // Claiming the message without replying leaves the caller waiting until its own time limit
        // runs out.
        if (m_mode == Mode::Silent)
            return true;
        // The reply is sent after answer() has recorded the call, so a test that has seen the
        // reply also finds the call in calls().
        connection.send(answer(message));
        return true;
    }

private:
    template<typename Change>
    void locked(Change change)
    {
        const QMutexLocker lock(&m_mutex);
        change();
    }

    // The caller must hold m_mutex, as handleMessage() does. The mutex is not recursive, so
    // calling locked() or calls() from here or from answer() would deadlock.
    ManagedObjects objects() const
    {
        ManagedObjects objects;
        // The whole disk has no Filesystem interface and thus no MountPoints, and it sorts before
        // sdb1 in the map. A search has to pass over it and go on to the partition.
        objects[QDBusObjectPath(kindleDisk)] = {
            {u"org.freedesktop.UDisks2.Block"_s, {{u"Drive"_s, QVariant::fromValue(QDBusObjectPath(kindleDrive))}}},
            {u"org.freedesktop.UDisks2.PartitionTable"_s, {{u"Type"_s, u"dos"_s}}}};
        objects[QDBusObjectPath(kindleFilesystem)] = {
            {u"org.freedesktop.UDisks2.Block"_s,
             {{u"Drive"_s, QVariant::fromValue(QDBusObjectPath(kindleDrive))}, {u"IdLabel"_s, u"Kindle"_s}}},
            {u"org.freedesktop.UDisks2.Filesystem"_s,
             {{u"MountPoints"_s, QVariant::fromValue(QByteArrayList {mountPoint(kindleMount)})}}}};
        objects[QDBusObjectPath(kindleDrive)] = {
            {u"org.freedesktop.UDisks2.Drive"_s,
             {{u"CanPowerOff"_s, m_canPowerOff}, {u"Ejectable"_s, m_ejectable}, {u"Vendor"_s, u"Kindle"_s}}}};
        // One filesystem mounted in two places, where the first path is the beginning of the
        // second. Looking only at the first mount point, or comparing beginnings, would go wrong
        // here.
        objects[QDBusObjectPath(backupFilesystem)] = {
            {u"org.freedesktop.UDisks2.Block"_s, {{u"Drive"_s, QVariant::fromValue(QDBusObjectPath(backupDrive))}}},
            {u"org.freedesktop.UDisks2.Filesystem"_s,
             {{u"MountPoints"_s,
               QVariant::fromValue(QByteArrayList {mountPoint(backupMount), mountPoint(u"/media/ann/Backup two"_s)})}}}};
        objects[QDBusObjectPath(backupDrive)] = {
            {u"org.freedesktop.UDisks2.Drive"_s, {{u"CanPowerOff"_s, true}, {u"Ejectable"_s, false}}}};
        return objects;
    }

    // Requires m_mutex to be held. Listings are answered before anything is recorded, so calls()
    // holds only accepted Unmount, PowerOff and Eject requests.
    QDBusMessage answer(const QDBusMessage &message)
    {
        const QString member = message.member();
        if (message.path() == managerPath && message.interface() == u"org.freedesktop.DBus.ObjectManager"
            && member == u"GetManagedObjects") {
            if (m_mode == Mode::OddListing)
                return message.createReply(QVariant(u"not a listing"_s));
            return message.createReply(QVariant::fromValue(objects()));
        }
        // Method, interface and object must fit together: Unmount on the whole disk sdb, or
        // PowerOff on a partition, gets UnknownMethod and leaves no trace in calls().
        const bool known = (message.interface() == u"org.freedesktop.UDisks2.Filesystem" && member == u"Unmount"
                            && (message.path() == kindleFilesystem || message.path() == backupFilesystem))
                           || (message.interface() == u"org.freedesktop.UDisks2.Drive"
                               && (member == u"PowerOff" || member == u"Eject")
                               && (message.path() == kindleDrive || message.path() == backupDrive));
        if (!known)
            return message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"no such method"_s);
        // These methods take exactly one map of options, even an empty one. A call without it is
        // refused and not recorded.
        if (message.signature() != u"a{sv}")
            return message.createErrorReply(u"org.freedesktop.DBus.Error.InvalidArgs"_s, u"options expected"_s);
        // Recorded before the failure is looked up, so a refused call shows up as well; the busy
        // volume test relies on seeing its Unmount.
        m_calls << member + u' ' + message.path();
        if (m_failures.contains(member))
            return message.createErrorReply(m_failures.value(member), u"Error %1: target is busy"_s.arg(member));
        return message.createReply();
    }

    // Mutable because calls() is const and still has to lock.
    mutable QMutex m_mutex;
    Mode m_mode = Mode::Answering;
    bool m_canPowerOff = true;
    bool m_ejectable = true;
    // Method name to D-Bus error name; a method without an entry succeeds.
    QMap<QString, QString> m_failures;
    QStringList m_calls;
};

// A source that reports itself, to tell the installed one from the fallback.
class OneVolume : public VolumeSource
{
public:
    QStringList mountedVolumes() override { return {u"/media/one"_s}; }
    bool eject(const QString &) override { return true; }
};

// Mounts an empty memory filesystem on an existing folder for as long as it lives.
class ScratchMount
{
public:
    // The folder must already exist. Without root, or when the mount command fails, m_mounted
    // stays false and the destructor does nothing; callers ask isMounted() before relying on the
    // mount.
    explicit ScratchMount(const QString &folder) : m_folder(folder)
    {
        if (::geteuid() != 0)
            return;
        // The arguments go to the program as a list with no shell between, so quotes and spaces in
        // the folder need no escaping. A command that cannot start returns a negative value and
        // counts as not mounted.
        m_mounted = QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=1m"_s, u"tolvaran-test"_s, folder}) == 0;
    }
    // If the plain unmount fails, for instance because the folder is in use, the lazy one detaches
    // it at once, so the mount does not stay behind in the tree.
    ~ScratchMount()
    {
        if (m_mounted && QProcess::execute(u"umount"_s, {m_folder}) != 0)
            QProcess::execute(u"umount"_s, {u"-l"_s, m_folder});
    }
    // A copy would unmount the same folder a second time.
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

// A slot ending in _data supplies rows to the slot of the same name. init() and cleanup() run
// around each row, so no row sees the bus or the recorded calls of another.
class Test_udisksvolumes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theFallbackHasNoVolumesAndEjectsNothing();

    void ejectUnmountsTheVolumeAndRemovesItsDrive_data();
    void ejectUnmountsTheVolumeAndRemovesItsDrive();
    void aDriveThatStaysOnStillCountsAsEjected_data();
    void aDriveThatStaysOnStillCountsAsEjected();
    void aPathThatIsNotAMountPointIsNotEjected_data();
    void aPathThatIsNotAMountPointIsNotEjected();
    void aBusyVolumeIsNotEjectedNorPoweredOff();
    void nothingIsEjectedWhenUDisksCannotBeAsked_data();
    void nothingIsEjectedWhenUDisksCannotBeAsked();

    void mountedVolumesAreTheMountsAtOrBelowTheRoots_data();
    void mountedVolumesAreTheMountsAtOrBelowTheRoots();
    void theDefaultRootsLetOnlyUserMountsThrough();

private:
    void startUDisks();

    // Declared before the service so that it is destroyed after it, the same order cleanup()
    // keeps.
    std::unique_ptr<PrivateBus> m_bus;
    ThreadedService<FakeUDisks> m_udisks;
};

// QtDBus can marshal the nested listing only once its map types are registered, so this has to
// happen before the fake answers GetManagedObjects.
void Test_udisksvolumes::initTestCase()
{
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<InterfaceProperties>();
    qDBusRegisterMetaType<ManagedObjects>();
}

void Test_udisksvolumes::init()
{
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
}

void Test_udisksvolumes::cleanup()
{
    // The service goes before the bus it is connected to. Resetting the source matters when a
    // check fails halfway: the fallback test would return with its local OneVolume still
    // installed, leaving a dangling pointer for later tests.
    m_udisks.stop();
    m_bus.reset();
    setVolumeSource(nullptr);
}

void Test_udisksvolumes::startUDisks()
{
    QVERIFY(m_udisks.start(*m_bus, u"udisks"_s, managerPath, u"org.freedesktop.UDisks2"_s));
}

void Test_udisksvolumes::theFallbackHasNoVolumesAndEjectsNothing()
{
    QVERIFY(volumeSource().mountedVolumes().isEmpty());
    QVERIFY(!volumeSource().eject(u"/media/one"_s));

    // Installed by address, so it has to be uninstalled before it goes out of scope.
    OneVolume installed;
    setVolumeSource(&installed);
    QCOMPARE(volumeSource().mountedVolumes(), QStringList {u"/media/one"_s});
    setVolumeSource(nullptr);
    QVERIFY(volumeSource().mountedVolumes().isEmpty());
}

void Test_udisksvolumes::ejectUnmountsTheVolumeAndRemovesItsDrive_data()
{
    QTest::addColumn<QString>("volumePath");
    QTest::addColumn<bool>("canPowerOff");
    QTest::addColumn<bool>("ejectable");
    QTest::addColumn<QStringList>("expectedCalls");

    // Expected calls are in order: unmount first, then at most one request to the drive. With both
    // flags true the list ends at PowerOff, so an additional Eject would fail the row.
    const QString unmount = u"Unmount "_s + kindleFilesystem;
    QTest::newRow("a drive that can be powered off") << kindleMount << true << false << QStringList {unmount, u"PowerOff "_s + kindleDrive};
    QTest::newRow("powering off comes before ejecting") << kindleMount << true << true << QStringList {unmount, u"PowerOff "_s + kindleDrive};
    QTest::newRow("a drive whose medium can only be ejected") << kindleMount << false << true << QStringList {unmount, u"Eject "_s + kindleDrive};
    QTest::newRow("a drive that can do neither") << kindleMount << false << false << QStringList {unmount};
    QTest::newRow("the path with a trailing slash") << kindleMount + u'/' << true << false << QStringList {unmount, u"PowerOff "_s + kindleDrive};
    // The flags in this row describe the other drive and have no effect; PowerOff is expected
    // because the backup drive always reports that it can power off and cannot eject.
    QTest::newRow("the second mount point of a filesystem")
        << u"/media/ann/Backup two"_s << true << false
        << QStringList {u"Unmount "_s + backupFilesystem, u"PowerOff "_s + backupDrive};
}

void Test_udisksvolumes::ejectUnmountsTheVolumeAndRemovesItsDrive()
{
    QFETCH(QString, volumePath);
    QFETCH(bool, canPowerOff);
    QFETCH(bool, ejectable);
    QFETCH(QStringList, expectedCalls);

    startUDisks();
    m_udisks->setKindleDrive(canPowerOff, ejectable);
    UDisksVolumes volumes(m_bus->connect(u"app"_s), 2000);
    QVERIFY(volumes.eject(volumePath));
    QCOMPARE(m_udisks->calls(), expectedCalls);
}

void Test_udisksvolumes::aDriveThatStaysOnStillCountsAsEjected_data()
{
    QTest::addColumn<bool>("canPowerOff");
    QTest::addColumn<QString>("failingMethod");

    QTest::newRow("power off refused") << true << u"PowerOff"_s;
    // Power off is preferred, so the drive must report that it cannot do it for Eject to be tried
    // at all.
    QTest::newRow("eject refused") << false << u"Eject"_s;
}

void Test_udisksvolumes::aDriveThatStaysOnStillCountsAsEjected()
{
    QFETCH(bool, canPowerOff);
    QFETCH(QString, failingMethod);

    startUDisks();
    // Ejectable in both rows, which also shows that a refused PowerOff is not followed by an
    // attempt to eject.
    m_udisks->setKindleDrive(canPowerOff, true);
    m_udisks->setFailure(failingMethod, u"org.freedesktop.UDisks2.Error.Failed"_s);
    UDisksVolumes volumes(m_bus->connect(u"app"_s), 2000);
    // Has to be set up before eject() logs. It also acts as a check, since QtTest fails the test
    // if the announced message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^unmounted .*Kindle \"Paperwhite\" 3's but could not .*UDisks2\\.Error\\.Failed"_s));
    QVERIFY(volumes.eject(kindleMount));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(m_udisks->calls(), (QStringList {u"Unmount "_s + kindleFilesystem, failingMethod + u' ' + kindleDrive}));
}

void Test_udisksvolumes::aPathThatIsNotAMountPointIsNotEjected_data()
{
    QTest::addColumn<QString>("volumePath");

    // Near misses in both directions: paths that are the beginning of a real mount point, and
    // paths that begin with one. Only the mount point itself may match, so a folder inside the
    // volume is refused too.
    QTest::newRow("mounted nowhere") << u"/media/ann/Other"_s;
    QTest::newRow("the folder holding a mount point") << u"/run/media/ann"_s;
    QTest::newRow("the start of a mount point's name") << u"/run/media/ann/Kindle"_s;
    QTest::newRow("a mount point's name with more after it") << kindleMount + u" (2)"_s;
    QTest::newRow("a folder inside a mounted volume") << kindleMount + u"/documents"_s;
}

void Test_udisksvolumes::aPathThatIsNotAMountPointIsNotEjected()
{
    QFETCH(QString, volumePath);

    startUDisks();
    UDisksVolumes volumes(m_bus->connect(u"app"_s), 2000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^cannot eject .*: UDisks2 knows no filesystem mounted there$"_s));
    QVERIFY(!volumes.eject(volumePath));
    QCOMPARE(m_udisks->calls(), QStringList());
}

// The drive can power off by default, so the single expected call shows that a failed unmount ends
// the attempt before the drive is touched.
void Test_udisksvolumes::aBusyVolumeIsNotEjectedNorPoweredOff()
{
    startUDisks();
    m_udisks->setFailure(u"Unmount"_s, u"org.freedesktop.UDisks2.Error.DeviceBusy"_s);
    UDisksVolumes volumes(m_bus->connect(u"app"_s), 2000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^cannot unmount .*Kindle \"Paperwhite\" 3's: .*DeviceBusy"_s));
    QVERIFY(!volumes.eject(kindleMount));
    QCOMPARE(m_udisks->calls(), QStringList {u"Unmount "_s + kindleFilesystem});
}

void Test_udisksvolumes::nothingIsEjectedWhenUDisksCannotBeAsked_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expectedLine");

    QTest::newRow("no UDisks2 on the bus") << u"absent"_s << u"UDisks2 does not answer"_s;
    QTest::newRow("no bus at all") << u"no bus"_s << u"UDisks2 does not answer"_s;
    QTest::newRow("UDisks2 never answers") << u"silent"_s << u"UDisks2 does not answer"_s;
    QTest::newRow("UDisks2 answers something else") << u"odd"_s << u"UDisks2 lists its objects in a form we do not read"_s;
}

void Test_udisksvolumes::nothingIsEjectedWhenUDisksCannotBeAsked()
{
    QFETCH(QString, situation);
    QFETCH(QString, expectedLine);

    // The other two situations start no service: "absent" leaves the bus without UDisks2, and "no
    // bus" uses a connection name that was never opened, which Qt treats as disconnected.
    if (situation == u"silent" || situation == u"odd") {
        startUDisks();
        m_udisks->setMode(situation == u"silent" ? FakeUDisks::Mode::Silent : FakeUDisks::Mode::OddListing);
    }
    // Returning at all is part of the point for the silent one: the wait is bounded.
    UDisksVolumes volumes(situation == u"no bus" ? QDBusConnection(u"never-connected"_s) : m_bus->connect(u"app"_s), 300);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^cannot eject /media/ann/Backup: "_s + QRegularExpression::escape(expectedLine)));
    QVERIFY(!volumes.eject(backupMount));
    // Only the silent and odd rows have a fake to question. Its list is empty in both: Silent
    // returns before recording, and an unreadable listing must stop the eject before any Unmount.
    if (m_udisks)
        QCOMPARE(m_udisks->calls(), QStringList());
}

void Test_udisksvolumes::mountedVolumesAreTheMountsAtOrBelowTheRoots_data()
{
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QStringList>("expected");

    // Folders in a throwaway root; "media/ann/Kindle …" is mounted before "elsewhere/stick".
    const QString kindle = u"media/ann/Kindle \"Paperwhite\" 3's"_s;
    const QString stick = u"elsewhere/stick"_s;
    QTest::newRow("the mounts below a root") << QStringList {u"media"_s} << QStringList {kindle};
    QTest::newRow("a root given with a trailing slash") << QStringList {u"media/"_s} << QStringList {kindle};
    QTest::newRow("a root that is mounted itself") << QStringList {stick} << QStringList {stick};
    // Not created on disk; it is the beginning of "media/ann/Kindle …" as text only, so roots have
    // to match whole path components.
    QTest::newRow("a folder whose name only begins like a mount's") << QStringList {u"media/ann/Kin"_s} << QStringList();
    QTest::newRow("a root with nothing mounted below") << QStringList {u"empty"_s} << QStringList();
    // The roots name the stick first, yet the result follows the order of mounting, in which the
    // reading device comes first.
    QTest::newRow("several roots: in the system's order") << QStringList {stick, u"media"_s} << QStringList {kindle, stick};
}

void Test_udisksvolumes::mountedVolumesAreTheMountsAtOrBelowTheRoots()
{
    QFETCH(QStringList, roots);
    QFETCH(QStringList, expected);

    // Declared before the mounts so that it is destroyed last: both are unmounted before the tree
    // is deleted.
    QTemporaryDir world;
    QVERIFY(world.isValid());
    const QDir root(world.path());
    QVERIFY(root.mkpath(u"media/ann/Kindle \"Paperwhite\" 3's"_s));
    QVERIFY(root.mkpath(u"elsewhere/stick"_s));
    QVERIFY(root.mkpath(u"empty"_s));
    const ScratchMount kindle(root.filePath(u"media/ann/Kindle \"Paperwhite\" 3's"_s));
    if (!kindle.isMounted())
        QSKIP("mounting needs root and the right to mount");
    // Once the first mount has worked the right to mount is proven, so a failure here is an error
    // and not a reason to skip.
    const ScratchMount stick(root.filePath(u"elsewhere/stick"_s));
    QVERIFY(stick.isMounted());

    // filePath() only joins text, so the slash in "media/" is still there when it reaches
    // setMountRoots().
    QStringList rootPaths;
    for (const QString &folder : std::as_const(roots))
        rootPaths << root.filePath(folder);
    QStringList expectedPaths;
    for (const QString &folder : std::as_const(expected))
        expectedPaths << root.filePath(folder);

    // No fake is started, so the mounts have to be found without an answer from UDisks2.
    UDisksVolumes volumes(m_bus->connect(u"app"_s));
    volumes.setMountRoots(rootPaths);
    QCOMPARE(volumes.mountedVolumes(), expectedPaths);
}

// Depends on what the machine has mounted. With nothing under the default roots the list is empty
// and the loop checks nothing, which passes.
void Test_udisksvolumes::theDefaultRootsLetOnlyUserMountsThrough()
{
    UDisksVolumes volumes(m_bus->connect(u"app"_s));
    const QStringList found = volumes.mountedVolumes();
    for (const QString &path : found) {
        // Comparing with "/mnt/" including its slash keeps a sibling such as "/mnt2" from counting
        // as below the root.
        const bool below = path == u"/mnt" || path.startsWith(u"/mnt/") || path == u"/media" || path.startsWith(u"/media/")
                           || path == u"/run/media" || path.startsWith(u"/run/media/");
        QVERIFY2(below, qPrintable(path));
    }
    QVERIFY(!found.contains(u"/"_s));
}

// Provides an application object without a GUI, so the tests run with no display.
QTEST_GUILESS_MAIN(Test_udisksvolumes)
#include "tst_udisksvolumes.moc"
