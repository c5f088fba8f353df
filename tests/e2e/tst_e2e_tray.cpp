#include "e2efixture.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include "driverinstall.h"
#include "traypanel.h"
#include "support/currentuser.h"
#include "support/privatebus.h"
#include "support/privatexserver.h"

namespace {

// Upper limit for a single wait, in milliseconds. The QTRY macros go on as soon as their condition
// holds, so passing tests don't sit it out.
constexpr int kWaitMs = 30000;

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
    TrayPanel panel;
    QVERIFY(panel.start(world.busAddress()));
    QVERIFY(world.startInstance());

    // The icon registers with the panel under a name of its own.
    QString service;
    QTRY_VERIFY_WITH_TIMEOUT(!(service = panel.newestItemService()).isEmpty(), kWaitMs);
    QDBusConnection bus = world.bus();
    const QDBusMessage title = bus.call(QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get")) << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip"));
    QCOMPARE(title.type(), QDBusMessage::ReplyMessage);

    const auto layout = [&bus, &service] { return trayMenu(bus, service); };
    TrayMenuNode root = layout();
    for (const char *text : {"Stop", "Clear", "Deliver PDF Files…", "Take Screenshot", "Default Destination",
                             "Preferences…", "Quit"})
        QVERIFY2(root.find(QString::fromUtf8(text)), text);
    QVERIFY(root.find(QStringLiteral("Retry Failed Jobs (0)")));
    // Destinations are named in other submenus too (the collections', the recent deliveries').
    const TrayMenuNode *defaults = root.find(QStringLiteral("Default Destination"));
    QVERIFY(defaults);
    const TrayMenuNode *ask = defaults->find(QStringLiteral("Ask every time"));
    QVERIFY(ask);
    QCOMPARE(ask->properties.value(QStringLiteral("toggle-state")).toInt(), 1);
    const TrayMenuNode *desktop = defaults->find(QStringLiteral("Copy to Desktop"));
    QVERIFY(desktop);
    QCOMPARE(desktop->properties.value(QStringLiteral("toggle-state")).toInt(), 0);

    QVERIFY(clickTrayMenuEntry(bus, service, desktop->id));
    QTRY_VERIFY_WITH_TIMEOUT(!world.settingsFile().isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT([&world] {
        QFile file(world.settingsFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("destination_name=Copy to Desktop");
    }(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(layout().find(QStringLiteral("Default Destination"))->find(QStringLiteral("Copy to Desktop"))->properties.value(QStringLiteral("toggle-state")).toInt(),
                              1, kWaitMs);

    // The next job without a destination of its own goes there, without a chooser.
    QVERIFY(world.writeJob(currentUserName() + QStringLiteral("-D3F2UG-Next.pdf"), "TITLE=Next\n"));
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
