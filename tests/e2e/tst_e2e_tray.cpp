/*
 * Runs the program on a private message bus and X display and checks it from outside. Each test
 * sets up an E2EWorld, has the program started directly or by the bus, and watches what follows:
 * menu state, settings file, delivered files or visible windows. The tray test also plays the
 * panel, with a fake watcher that serves calls on a second thread and shares its list of icons
 * under a mutex. Display and driver folder are set before the program starts, and finishInstances
 * ends each test and returns problems as text.
 */
#include "e2efixture.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include "driverinstall.h"
#include "support/currentuser.h"
#include "support/privatebus.h"
#include "support/privatexserver.h"

namespace {

// Upper limit for a single wait, in milliseconds. The QTRY macros go on as soon as their condition
// holds, so passing tests don't sit it out.
constexpr int kWaitMs = 30000;

// The panel's side of tray icons, as small as will do: it says a host is there and takes the
// icons' registrations.
class FakeStatusNotifierWatcher : public QDBusVirtualObject
{
public:
    QString introspect(const QString &path) const override
    {
        if (path != QLatin1String("/StatusNotifierWatcher"))
            return {};
        return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>)");
    }

    // Runs on the thread that WatcherService moves the object to, not on the test's. True means
    // that a reply was sent; false tells Qt D-Bus that nothing here answered.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QString property = message.arguments().value(1).toString();
            if (member == QLatin1String("GetAll")) {
                connection.send(message.createReply(QVariant::fromValue(properties())));
                return true;
            }
            if (member == QLatin1String("Get") && properties().contains(property)) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties().value(property)))));
                return true;
            }
            return false;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            // The entry is kept as sent or as sender plus path: a call from :1.7 with
            // /StatusNotifierItem is stored as :1.7/StatusNotifierItem. The tray test cuts the
            // path off again.
            QString item = message.arguments().value(0).toString();
            // An item may register by its object path alone; its service is then the caller.
            if (item.startsWith(QLatin1Char('/')))
                item = message.service() + item;
            {
                QMutexLocker lock(&m_mutex);
                m_items << item;
            }
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

private:
    // Calls items(), which takes m_mutex. The mutex is not recursive, so a caller that already
    // holds it would deadlock here.
    QVariantMap properties() const
    {
        return {{QStringLiteral("RegisteredStatusNotifierItems"), items()},
                {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    mutable QMutex m_mutex;
    QStringList m_items;
};

// Serves the watcher on the world's bus from a thread of its own.
class WatcherService
{
public:
    // The order matters. Once the object is unregistered, no new call is directed to the watcher;
    // then its thread is stopped and waited for, since destroying a running QThread aborts the
    // program. The members go afterwards, the watcher last because it is declared first, so it
    // outlives its thread.
    ~WatcherService()
    {
        m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_name);
    }
    // Registers the object first and the service name last, so a client that sees the name finds
    // an object behind it. Calls are delivered in the object's thread, which keeps the watcher
    // answering while the test's own thread blocks in bus calls. False means that one of the two
    // registrations failed.
    bool start(const QString &address)
    {
        m_name = QStringLiteral("tray-watcher-") + address;
        m_connection = QDBusConnection::connectToBus(address, m_name);
        if (!m_connection.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher))
            return false;
        m_watcher.moveToThread(&m_thread);
        m_thread.start();
        return m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    QStringList items() const { return m_watcher.items(); }

private:
    FakeStatusNotifierWatcher m_watcher;
    QThread m_thread;
    QString m_name;
    QDBusConnection m_connection {QString()};
};

// The titles of the windows a person sees on the display (mapped top-level windows).
QStringList viewableWindows(const QString &display)
{
    const auto run = [&display](const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xwininfo"), QStringList {QStringLiteral("-display"), display} + arguments);
        return tool.waitForFinished(kWaitMs) ? QString::fromUtf8(tool.readAllStandardOutput()) : QString();
    };
    // Fits a line that starts with an id and a quoted title, such as 0x1c00007 "Tolvaran", and
    // captures both. Windows listed as having no name lack the quotes and are skipped.
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) \"([^\"]*)\""), QRegularExpression::MultilineOption);
    QStringList titles;
    auto children = child.globalMatch(run({QStringLiteral("-root"), QStringLiteral("-children")}));
    while (children.hasNext()) {
        const QRegularExpressionMatch match = children.next();
        // The list of children includes windows that exist but aren't shown, so a second call asks
        // for the map state by id.
        if (run({QStringLiteral("-id"), match.captured(1)}).contains(QLatin1String("Map State: IsViewable")))
            titles << match.captured(2);
    }
    return titles;
}

// One node of a dbusmenu layout.
struct MenuNode
{
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_')); }
    // Searches depth first, this node before its children. The pointer leads into this tree and is
    // valid only while the tree is alive and unchanged; null means no match.
    const MenuNode *find(const QString &text) const
    {
        if (label() == text)
            return this;
        for (const MenuNode &child : children) {
            if (const MenuNode *found = child.find(text))
                return found;
        }
        return nullptr;
    }
};

// Reads one structure of id, properties and children by moving the argument's read position
// forward, so the reads must keep this order. Each child comes wrapped in a variant that holds
// another QDBusArgument, and the recursion follows it to whatever depth the menu has.
MenuNode readNode(const QDBusArgument &argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

} // namespace

class TestE2ETray : public QObject
{
    Q_OBJECT

private slots:
    void trayMenuChoosesTheDefaultDestination();
    void busStartIsAUsersLaunchByItsFirstRequest_data();
    void busStartIsAUsersLaunchByItsFirstRequest();
    void quitSignalEndsTheProgramWhileALaunchQuestionIsOpen();
};

void TestE2ETray::trayMenuChoosesTheDefaultDestination()
{
    E2EWorld world;
    QVERIFY2(world.startBus(), qPrintable(world.error()));
    // A user who installed the driver: its check at launch asks nothing.
    QTemporaryDir driver;
    QVERIFY(installDriverUnder(driver.path(), kWaitMs));
    world.setDriverRoot(driver.path());
    PrivateXServer x;
    QVERIFY(x.start());
    world.setDisplay(x.display());
    // The watcher must be on the bus before the program starts, so that the program finds a host
    // for its icon at launch.
    WatcherService watcher;
    QVERIFY(watcher.start(world.busAddress()));
    QVERIFY(world.startInstance());

    // The icon registers with the panel under a name of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.items().isEmpty(), kWaitMs);
    // An entry can be a bare service or service plus path. :1.7/StatusNotifierItem becomes :1.7; a
    // name without a slash gives index -1 and stays whole.
    QString service = watcher.items().constFirst();
    if (const qsizetype slash = service.indexOf(QLatin1Char('/')); slash > 0)
        service.truncate(slash);
    QDBusConnection bus = world.bus();
    const QDBusMessage title = bus.call(QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get")) << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip"));
    QCOMPARE(title.type(), QDBusMessage::ReplyMessage);

    const auto layout = [&bus, &service] {
        // Parent 0 with depth -1 asks for the whole tree, and the empty list for all properties.
        // The reply starts with a revision number, so the layout is argument 1. A failed call
        // gives an empty node, in which the searches for entries find nothing.
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"))
            << 0 << -1 << QStringList());
        return reply.type() == QDBusMessage::ReplyMessage ? readNode(reply.arguments().value(1).value<QDBusArgument>())
                                                          : MenuNode();
    };
    // The pointers ask and desktop lead into this copy, so it must stay untouched. Later states
    // are read from fresh layouts.
    MenuNode root = layout();
    for (const char *text : {"Stop", "Clear", "Deliver PDF Files…", "Take Screenshot", "Default Destination",
                             "Preferences…", "Quit"})
        QVERIFY2(root.find(QString::fromUtf8(text)), text);
    QVERIFY(root.find(QStringLiteral("Retry Failed Jobs (0)")));
    const MenuNode *ask = root.find(QStringLiteral("Ask every time"));
    QVERIFY(ask);
    QCOMPARE(ask->properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    const MenuNode *desktop = root.find(QStringLiteral("Copy to Desktop"));
    QVERIFY(desktop);
    QCOMPARE(desktop->properties.value(QStringLiteral("toggle-state")).toInt(), 0);

    // The click is addressed by the id from the layout, followed by event type, data and
    // timestamp. The reply confirms just the call; its effects are polled for below.
    const QDBusMessage clicked = bus.call(QDBusMessage::createMethodCall(
        service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"))
        << desktop->id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << uint(0));
    QCOMPARE(clicked.type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(!world.settingsFile().isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT([&world] {
        QFile file(world.settingsFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("destination_name=Copy to Desktop");
    }(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(layout().find(QStringLiteral("Copy to Desktop"))->properties.value(QStringLiteral("toggle-state")).toInt(),
                              1, kWaitMs);

    // The next job without a destination of its own goes there, without a chooser.
    QVERIFY(world.writeJob(currentUserName() + QStringLiteral("-D3F2UG-Next.pdf"), "TITLE=Next\n"));
    // Open takes a list of URIs and a map of platform data. The URI names the end trigger, not the
    // job file, and the job's text has only a TITLE line, so the destination must come from the
    // menu choice.
    const QDBusMessage opened = world.callApplication(
        QStringLiteral("Open"), {QStringList {QUrl::fromLocalFile(world.endTrigger()).toString()}, QVariantMap()});
    QCOMPARE(opened.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Next.pdf")}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);

    const QString problems = world.finishInstances();
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestE2ETray::busStartIsAUsersLaunchByItsFirstRequest_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("windowShown");
    // The desktop's launch of a DBusActivatable program: the user wants to see it.
    QTest::newRow("Activate") << QStringLiteral("Activate") << true;
    // The print backend's: the job is delivered in the background.
    QTest::newRow("Open of the trigger") << QStringLiteral("Open") << false;
}

// Nothing calls startInstance here: the first callApplication makes the bus start the program from
// its service file, and that request decides whether a window is shown.
void TestE2ETray::busStartIsAUsersLaunchByItsFirstRequest()
{
    QFETCH(QString, request);
    QFETCH(bool, windowShown);
    E2EWorld world;
    QTemporaryDir driver;
    QVERIFY(installDriverUnder(driver.path(), kWaitMs));
    world.setDriverRoot(driver.path());
    // No panel hosts tray icons here: a program the user started shows its window instead.
    PrivateXServer x;
    QVERIFY(x.start());
    world.setDisplay(x.display());
    // Set before the bus starts: what it starts lives in its environment.
    QVERIFY2(world.startBus(), qPrintable(world.error()));
    QVERIFY(world.installServiceFile());

    if (request == QLatin1String("Activate")) {
        QCOMPARE(world.callApplication(request, {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    } else {
        QVERIFY(world.writeJob(currentUserName() + QStringLiteral("-D3F2UG-Report.pdf"),
                               QStringLiteral("TITLE=Report\nNAME=copy_to_desktop\nUSER=%1\n").arg(currentUserName()).toUtf8()));
        const QString trigger = QUrl::fromLocalFile(world.endTrigger()).toString();
        QCOMPARE(world.callApplication(request, {QStringList {trigger}, QVariantMap()}).type(), QDBusMessage::ReplyMessage);
        // Delivered: the launch steps, and with them the choice of a window, are behind it.
        QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    }
    // An empty window list would also fit a program that has ended, so this first makes sure that
    // the bus name still has an owner.
    QVERIFY(world.nameOwnerPid() > 0);
    // A window may take time to appear, so its presence is polled for. Its absence is looked at
    // once, which works because the delivery has already been waited for.
    if (windowShown)
        QTRY_VERIFY_WITH_TIMEOUT(viewableWindows(x.display()).contains(QStringLiteral("Tolvaran")), kWaitMs);
    else
        QCOMPARE(viewableWindows(x.display()), QStringList());

    const QString problems = world.finishInstances();
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestE2ETray::quitSignalEndsTheProgramWhileALaunchQuestionIsOpen()
{
    E2EWorld world;
    // No driver under this folder: the launch asks whether to install it.
    QTemporaryDir noDriver;
    world.setDriverRoot(noDriver.path());
    PrivateXServer x;
    QVERIFY(x.start());
    world.setDisplay(x.display());
    QVERIFY2(world.startBus(), qPrintable(world.error()));
    QVERIFY(world.startInstance());
    // The quit must meet an open question, so the test waits until the window is on the display.
    QTRY_VERIFY_WITH_TIMEOUT(viewableWindows(x.display()).contains(QStringLiteral("Tolvaran")), kWaitMs);

    // As the session does at logout: the question closes and the program quits with 0.
    const QString problems = world.finishInstances();
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestE2ETray)
#include "tst_e2e_tray.moc"
