/*
 * Tests both ways a PDF reaches a reading device: a copy into the documents folder of a mounted
 * volume, and a configured command that sends the file. Volumes are ordinary folders offered
 * through a replaced volume source, which also records what was ejected; the sending command is a
 * script that records its arguments. Alerts and notifications are read from the messages port. The
 * port and the volume source are created before each test and dropped after it, and the setting
 * for the command is removed as well.
 */
#include "delivery/kindlefileprocessor.h"

#include "deliveryfixture.h"
#include "foundation/settings.h"
#include "platform/volumes.h"
#include "support/scriptedmessagesport.h"

#include <QRegularExpression>
#include <QStringEncoder>

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

namespace {

// The tests compare alerts with this text letter by letter, so it has to change together with the
// processor's wording.
const QString notFound = u"Kindle not found. Please connected it to your Mac using USB cable and try again."_s;
const QString noSender = u"The 'Send to Kindle' app may not be installed properly."_s;

// The mounted volumes of a machine with devices plugged in: folders of the test.
class PluggedVolumes : public VolumeSource
{
public:
    // Registers itself as the source the processor asks for volumes. The destructor clears the
    // registration whichever object is registered at that moment.
    PluggedVolumes() { setVolumeSource(this); }
    ~PluggedVolumes() override { setVolumeSource(nullptr); }

    QStringList mountedVolumes() override { return volumes; }
    // Only notes the path and reports success. The volume stays in the list, so a later delivery
    // in the same test still finds it.
    bool eject(const QString &volumePath) override
    {
        ejected << volumePath;
        return true;
    }

    QStringList volumes;
    QStringList ejected;
};

} // namespace

class Test_kindlefileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findsTheDeviceAmongTheVolumes();
    void whatCountsAsADevice_data();
    void whatCountsAsADevice();
    void noDeviceIsAnAlertAndNoDelivery();
    void stopEndsTheSearchSilently();
    void aCopyThatFailsOnTheDeviceIsNotDelivered();
    void sendingServiceGetsTheFile_data();
    void sendingServiceGetsTheFile();

private:
    // A volume folder; with a version text it is a device with a documents folder.
    QString volume(const QString &name, const QByteArray &version = QByteArray(), bool documents = true) const
    {
        // The name of the running test is part of the path, so equally named volumes of different
        // tests do not share a folder.
        const QString path = m_world->path(u"media/"_s + QString::fromLatin1(QTest::currentTestFunction()) + u'/' + name);
        QDir().mkpath(path);
        // A null version means that no version file is written; an empty one that is not null
        // would still create the file.
        if (!version.isNull())
            writeFile(path + u"/system/version.txt"_s, version);
        if (documents)
            QDir().mkpath(path + u"/documents"_s);
        return path;
    }

    std::unique_ptr<DeliveryWorld> m_world;
    std::unique_ptr<ScriptedMessagesPort> m_port;
    std::unique_ptr<PluggedVolumes> m_volumes;
};

void Test_kindlefileprocessor::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
}

void Test_kindlefileprocessor::init()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    // The new object is built before the old one is destroyed. Without the reset in cleanup(), the
    // old destructor would clear the registration just made by the new object.
    m_volumes = std::make_unique<PluggedVolumes>();
}

void Test_kindlefileprocessor::cleanup()
{
    m_volumes.reset();
    m_port.reset();
    // The standard settings are shared by the whole process, so a command left there would carry
    // over into the next test.
    Settings::standard().removeValue(u"kindle_send_command"_s);
    m_world->removeTool(u"send-to-device"_s);
}

void Test_kindlefileprocessor::findsTheDeviceAmongTheVolumes()
{
    // The stick has a documents folder but no version file and comes first in the list, so the
    // search has to pass over it.
    const QString stick = volume(u"USB STICK"_s, QByteArray(), true);
    // Spaces and both kinds of quotes in the volume name must survive in the path used for the
    // copy and the eject.
    const QString device = volume(u"Kindle \"Paperwhite\" 'Ann'"_s, "Kindle 5.16.2.1.1 (4242)\n");
    m_volumes->volumes = {stick, device};
    const QString job = m_world->job(u"jobs"_s, u"alice-D3F2UG-Chapter 1.pdf"_s);

    KindleFileProcessor processor;
    processor.setConfig({{u"eject_kindle"_s, true}});
    QVERIFY(processor.processFile(job));
    QCOMPARE(processor.kindleVolume(), device);
    QCOMPARE(processor.resultFile(), device + u"/documents/Chapter 1.pdf"_s);
    QCOMPARE(readFile(processor.resultFile()), readFile(job));
    QCOMPARE(m_volumes->ejected, QStringList {device});
    QVERIFY(filesIn(stick + u"/documents"_s).isEmpty());
    QCOMPARE(m_port->notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, u"PDF sent to the Kindle"_s}}));

    // Without the setting the device stays mounted.
    KindleFileProcessor keeping;
    // This processor gets no configuration at all. It delivers to the same device, and the count
    // of ejected volumes stays at the one from before.
    QVERIFY(keeping.processFile(job));
    QCOMPARE(m_volumes->ejected.size(), 1);
}

void Test_kindlefileprocessor::whatCountsAsADevice_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("documents");
    QTest::addColumn<bool>("device");
    // The rows pin the rule down: the text starts with "Kindle" in this exact case, a space
    // follows directly, and the volume has a documents folder. A tab or the end of the text does
    // not replace the space.
    QTest::newRow("a device") << QByteArray("Kindle 3.4") << true << true;
    QTest::newRow("no space after the name") << QByteArray("Kindle3.4") << true << false;
    QTest::newRow("a tab after the name") << QByteArray("Kindle\t3.4") << true << false;
    QTest::newRow("the name alone") << QByteArray("Kindle") << true << false;
    QTest::newRow("lower case") << QByteArray("kindle 3.4") << true << false;
    QTest::newRow("no documents folder") << QByteArray("Kindle 3.4") << false << false;
    QTest::newRow("no version file") << QByteArray() << true << false;
    // With the mark, the ten characters of "Kindle 5.1" take 22 bytes, two for the mark and two
    // for each character. Comparing raw bytes with "Kindle " would fail, so the text must be
    // decoded first.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 with a byte-order mark") << QByteArray(utf16.encode(u"Kindle 5.1"_s)) << true << true;
    // These bytes are not valid UTF-8, yet the volume must still be recognised.
    QTest::newRow("Latin-1") << QByteArray("Kindle \xe9t\xe9") << true << true;
}

void Test_kindlefileprocessor::whatCountsAsADevice()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, documents);
    QFETCH(bool, device);
    // The row's tag names the volume folder, so no row sees the files of another.
    QCOMPARE(KindleFileProcessor::isKindleVolume(volume(QString::fromLatin1(QTest::currentDataTag()), version, documents)), device);
}

void Test_kindlefileprocessor::noDeviceIsAnAlertAndNoDelivery()
{
    // This volume has a documents folder and a version file, but the text in it starts with
    // another name.
    m_volumes->volumes = {volume(u"Camera"_s, "Canon 1.0")};
    const QString job = m_world->job(u"jobs"_s, u"waiting.pdf"_s);
    KindleFileProcessor processor;
    QVERIFY(!processor.processFile(job));
    QCOMPARE(m_port->alerts, QStringList {notFound});
    QVERIFY(processor.kindleVolume().isEmpty());
    QVERIFY(m_port->notifications.isEmpty());
}

void Test_kindlefileprocessor::stopEndsTheSearchSilently()
{
    const QString first = volume(u"first"_s);
    const QString device = volume(u"device"_s, "Kindle 1");
    m_volumes->volumes = {first, device};
    int passes = 0;
    KindleFileProcessor processor;
    // Stop is pressed while the first volume is looked at.
    processor.setRunningCheck([&passes] { return ++passes < 2; });
    QVERIFY(!processor.processFile(m_world->job(u"jobs"_s, u"stopped.pdf"_s)));
    QCOMPARE(passes, 2);
    // A stopped search and a search without result both return false; only the second raises the
    // alert.
    QVERIFY(m_port->alerts.isEmpty());
    QVERIFY(filesIn(device + u"/documents"_s).isEmpty());
}

void Test_kindlefileprocessor::aCopyThatFailsOnTheDeviceIsNotDelivered()
{
    // The documents folder is left out here because the link made below needs that name.
    const QString device = volume(u"full"_s, "Kindle 2", false);
    m_volumes->volumes = {device};
    // A documents folder that takes no files, whoever we are, as on a device that is full.
    QVERIFY(QFile::link(u"/proc/self"_s, device + u"/documents"_s));
    KindleFileProcessor processor;
    processor.setConfig({{u"eject_kindle"_s, true}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"unable to copy"_s));
    QVERIFY(!processor.processFile(m_world->job(u"jobs"_s, u"refused.pdf"_s)));
    // Ejecting is switched on, but it must not happen after a failed copy.
    QVERIFY(m_volumes->ejected.isEmpty());
    QVERIFY(m_port->notifications.isEmpty());
}

void Test_kindlefileprocessor::sendingServiceGetsTheFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QStringList>("alerts");
    // The quotes group "Ann Smith" into one argument, so the script sees "--to", "Ann Smith" and
    // then the file.
    QTest::newRow("sent") << u"send-to-device --to 'Ann Smith'"_s << QByteArray() << true << QStringList();
    QTest::newRow("the service fails") << u"send-to-device --to 'Ann Smith'"_s << QByteArray("exit 3\n") << false << QStringList();
    // An empty command and one that cannot be found give the same alert.
    QTest::newRow("not set up") << QString() << QByteArray() << false << QStringList {noSender};
    QTest::newRow("not installed") << u"no-such-sender"_s << QByteArray() << false << QStringList {noSender};
}

void Test_kindlefileprocessor::sendingServiceGetsTheFile()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, body);
    QFETCH(bool, delivered);
    QFETCH(QStringList, alerts);
    // The script is installed in every row, so "not installed" has to name a different command.
    m_world->addTool(u"send-to-device"_s, body);
    Settings::standard().setValue(u"kindle_send_command"_s, command);
    // No device is needed for the service.
    m_volumes->volumes.clear();

    KindleFileProcessor processor;
    // This value selects the sending command instead of a volume. The volume list is empty, so a
    // search for a device would end in the other alert.
    processor.setConfig({{u"transfer_type"_s, 1}});
    processor.setName_pattern(u"%t.pdf"_s);
    // The title starts with a dash and holds a command substitution. It must arrive as a plain
    // file name, neither read as an option nor run by a shell.
    processor.setContext({{u"TITLE"_s, u"-rf $(touch pwned)"_s}});
    // Only the row with the failing service warns. Expecting the message in the other rows would
    // fail them.
    if (!delivered && alerts.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"did not send"_s));
    QCOMPARE(processor.processFile(m_world->job(u"jobs"_s, u"sent.pdf"_s)), delivered);
    QCOMPARE(m_port->alerts, alerts);
    QCOMPARE(m_port->notifications.isEmpty(), !delivered);
    // This covers the failing service too: its script has recorded its arguments before it exits
    // with 3.
    if (alerts.isEmpty()) {
        QCOMPARE(m_world->argumentsOf(u"send-to-device"_s),
                 (QStringList {u"--to"_s, u"Ann Smith"_s, processor.resultFile()}));
        QCOMPARE(QFileInfo(processor.resultFile()).fileName(), u"-rf $(touch pwned).pdf"_s);
        // The path is relative, so this looks in the current directory, where a shell started from
        // here would have created the file.
        QVERIFY(!QFileInfo::exists(u"pwned"_s));
    }
}

QTEST_GUILESS_MAIN(Test_kindlefileprocessor)
#include "tst_kindlefileprocessor.moc"
