#include <QtTest>

#include "support/privatebus.h"

#include "foundation/settings.h"
#include "platform/dbusdesktopnotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QWindow>

#include <memory>

namespace {

// A notification server: records Notify calls and emits the signals the test asks for.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The fields stand in the order of the Notify arguments, and Notify fills them by position.
    // Moving one here without moving it there would store a value under the wrong name, or not
    // compile.
    struct Call
    {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Call> calls;
    // Has no "body-markup" by default, so banner bodies are expected as plain text. A test that
    // wants a markup server appends it before it creates the notification object.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
    QList<uint> closed;

public slots:
    // New banners get an id that follows from their place in the call list, which is what click()
    // relies on. A replacement is recorded as a call too but returns the id it was given, so the
    // ids of later new banners skip: after calls that returned 101, 102 and a replaced 102, the
    // next new banner gets 104.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        // Recorded before the id is worked out, so calls.size() already counts this call and the
        // first banner gets 1 + 100 = 101.
        calls << Call{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout};
        // As servers do: a replaced banner keeps its id.
        return replacesId != 0 ? replacesId : uint(calls.size()) + 100;
    }
    void CloseNotification(uint id) { closed << id; }
    QStringList GetCapabilities() { return capabilities; }
    // Qt D-Bus sends the return value as the first output and each non-const reference parameter
    // as a further one, so the reply carries four strings in the order name, vendor, version,
    // specification version.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-server");
    }

signals:
    // Emitting this on the object is enough to send it over the bus, because startServer()
    // registers the object with ExportAllSignals.
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// A file manager: records what it was asked to show.
class FileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QPair<QStringList, QString>> shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId) { shown << qMakePair(uris, startupId); }
};

// Keeps every log line while passing it on, so the test can wait for one and QTest still sees it.
class LogCapture
{
public:
    // The previous handler is kept in a static, so one instance may live at a time. A second one
    // would store handle() as its own predecessor, and the first message would then call itself
    // without end.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }

    static QStringList lines() { return s_lines; }
    static bool contains(const QString &part)
    {
        return std::any_of(s_lines.cbegin(), s_lines.cend(), [&part](const QString &l) { return l.contains(part); });
    }
    // The lines are static and outlive the instance, so init() clears them. Otherwise a test
    // waiting for a message could be satisfied by one left over from the test before.
    static void clear() { s_lines.clear(); }

private:
    // Messages are passed on to the handler that was installed before. Under QTest that handler
    // matches them against ignoreMessage(), so a line swallowed here would make those expectations
    // fail.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// QTest runs the slots in the order they are declared, and this matters here: once a test has
// called setInFront(true) the application stays active, so a test that needs the background has to
// be declared before it.
class Test_dbusdesktopnotifications : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bannerCarriesTitleTextAndDefaultAction();
    void bodyIsEscapedOnlyForMarkupServers_data();
    void bodyIsEscapedOnlyForMarkupServers();
    void presentationSetting_data();
    void presentationSetting();
    void clickOnDeliveryBannerRevealsTheFile();
    void aBatchsBannersReplaceOneAnother();
    void aLongBatchCountsAFewTimesASecond();
    void aSingleJobsBannerStaysAsItIs();
    void clickOnReadyBannerBringsTheMainWindow();
    void clicksThatAreNotOursDoNothing();
    void clickOnBannerOfAGoneFileDoesNothing();
    void revealWithoutFileManagerOpensTheFolder();
    void noServerOnTheBusIsLogged();
    void noBusIsLogged();

private:
    void startServer();
    std::unique_ptr<DBusDesktopNotifications> makeNotifications();
    // Clicks banner number index of the server's calls.
    void click(int index, const QString &actionKey = QStringLiteral("default"));
    void setInFront(bool inFront);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<NotificationServer> m_server;
    std::unique_ptr<FileManager> m_fileManager;
    std::unique_ptr<QWindow> m_window;
    // QDBusConnection has no default constructor, so both members are built from a name here and
    // init() assigns the real connections.
    QDBusConnection m_serverBus{QString()};
    QDBusConnection m_clientBus{QString()};
    std::unique_ptr<LogCapture> m_log;
};

// Runs before each test function and before each data row, so every row starts with an empty log,
// default settings and a bus without services. The folder has to exist before Settings, which gets
// a file path inside it.
void Test_dbusdesktopnotifications::init()
{
    m_log = std::make_unique<LogCapture>();
    LogCapture::clear();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_settings = std::make_unique<Settings>(m_folder->filePath(QStringLiteral("settings.conf")));
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    // Server and client are separate connections to one bus, so calls, replies and signals travel
    // through the daemon as they would between two programs.
    m_serverBus = m_bus->connect(QStringLiteral("server"));
    m_clientBus = m_bus->connect(QStringLiteral("client"));
    QVERIFY(m_serverBus.isConnected());
    QVERIFY(m_clientBus.isConnected());
}

// Takes things down in the order of their dependence: the exported objects go before the
// connections they are registered on, the connections before the bus, and the settings before the
// folder that holds their file. The log capture goes last so that messages from the teardown still
// pass through it.
void Test_dbusdesktopnotifications::cleanup()
{
    m_window.reset();
    m_server.reset();
    m_fileManager.reset();
    m_serverBus = QDBusConnection(QString());
    m_clientBus = QDBusConnection(QString());
    m_bus.reset();
    m_settings.reset();
    m_folder.reset();
    m_log.reset();
}

// Not part of init(), because some tests need a bus with nobody on it and one starts the server
// halfway. It also brings up the file manager, so a test that skips this call has neither service.
void Test_dbusdesktopnotifications::startServer()
{
    m_server = std::make_unique<NotificationServer>();
    QVERIFY(m_serverBus.registerObject(path, m_server.get(),
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The name is claimed after the object is registered. Anyone who sees the service on the bus
    // can then already reach its object.
    QVERIFY(m_serverBus.registerService(service));

    m_fileManager = std::make_unique<FileManager>();
    QVERIFY(m_serverBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_fileManager.get(),
                                       QDBusConnection::ExportAllSlots));
    QVERIFY(m_serverBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
}

// The object is owned by the test function and so is destroyed before cleanup() drops the client
// connection and the settings it was built from.
std::unique_ptr<DBusDesktopNotifications> Test_dbusdesktopnotifications::makeNotifications()
{
    return std::make_unique<DBusDesktopNotifications>(m_clientBus, *m_settings);
}

// Works out the id from the place in the call list: Notify gives call 0 the id 101, so click(2)
// emits 103. This holds only for a call that opened a new banner. A replacement keeps an older id,
// so its index would lead to the wrong banner.
void Test_dbusdesktopnotifications::click(int index, const QString &actionKey)
{
    emit m_server->ActionInvoked(uint(index) + 101, actionKey);
}

// Asking for the front makes the application active and waits for it. Asking for the background
// changes nothing and only checks that the application has not been activated yet, skipping
// otherwise.
void Test_dbusdesktopnotifications::setInFront(bool inFront)
{
    // The offscreen platform has no way back once the application is active: cases that need the
    // background run first.
    if (!inFront) {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            QSKIP("the application is already in front");
        return;
    }
    // The window is kept in a member so that it outlives this call. As a local it would be closed
    // on return, before the test has posted its banner.
    if (!m_window)
        m_window = std::make_unique<QWindow>();
    m_window->show();
    m_window->requestActivate();
    // Activation is reported through the event loop, so the state is polled. Posting earlier could
    // still find the application in the background.
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
}

void Test_dbusdesktopnotifications::bannerCarriesTitleTextAndDefaultAction()
{
    startServer();
    auto notifications = makeNotifications();
    notifications->post(QStringLiteral("processing files"), QStringLiteral("2 jobs, 100% local"));
    // The third argument is the path of a delivered file. It is what separates this banner from
    // the plain one above, and the category hint checked below belongs to it.
    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Report.pdf"));
    QTRY_COMPARE(m_server->calls.size(), 2);

    // A reference into the list stays good here because both calls have arrived and nothing is
    // posted afterwards. A further Notify could move the elements.
    const NotificationServer::Call &plain = m_server->calls[0];
    QCOMPARE(plain.appName, QStringLiteral("Tolvaran"));
    QCOMPARE(plain.replacesId, 0u);
    QCOMPARE(plain.summary, QStringLiteral("processing files"));
    QCOMPARE(plain.body, QStringLiteral("2 jobs, 100% local"));
    // Actions travel as a flat list of key and label pairs, so two strings mean one action, the
    // "default" one that a click on the banner itself invokes.
    QCOMPARE(plain.actions.size(), 2);
    QCOMPARE(plain.actions.constFirst(), QStringLiteral("default"));
    // In the notification protocol -1 leaves the time on screen to the server, while 0 would mean
    // that the banner never expires.
    QCOMPARE(plain.expireTimeout, -1);
    QVERIFY(plain.hints.contains(QStringLiteral("sound-name")));
    QCOMPARE(plain.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.mendrel.Tolvaran"));

    const NotificationServer::Call &delivery = m_server->calls[1];
    QCOMPARE(delivery.summary, QStringLiteral("Tolvaran"));
    QCOMPARE(delivery.body, QStringLiteral("File Copied"));
    QCOMPARE(delivery.actions.constFirst(), QStringLiteral("default"));
    QCOMPARE(delivery.hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.complete"));
}

void Test_dbusdesktopnotifications::bodyIsEscapedOnlyForMarkupServers_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");

    // Each of the three special characters turns into an entity: "&" into "&amp;", "<" into "&lt;"
    // and ">" into "&gt;". The plain row expects the same text back untouched, since such a server
    // would show the entities literally.
    QTest::newRow("markup server") << true << QStringLiteral("Tom &amp; Jerry &lt;1&gt;.pdf");
    QTest::newRow("plain server") << false << QStringLiteral("Tom & Jerry <1>.pdf");
}

void Test_dbusdesktopnotifications::bodyIsEscapedOnlyForMarkupServers()
{
    QFETCH(bool, markup);
    QFETCH(QString, body);

    startServer();
    // Done before the notification object exists, so the test holds whether the capabilities are
    // asked for on construction or with the first banner.
    if (markup)
        m_server->capabilities << QStringLiteral("body-markup");
    auto notifications = makeNotifications();
    notifications->post(QStringLiteral("A & B"), QStringLiteral("Tom & Jerry <1>.pdf"));
    QTRY_COMPARE(m_server->calls.size(), 1);
    QCOMPARE(m_server->calls[0].body, body);
    QCOMPARE(m_server->calls[0].summary, QStringLiteral("A & B")); // the summary is never markup
}

void Test_dbusdesktopnotifications::presentationSetting_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<bool>("presented");

    // The background row has to stay first. The two rows after it activate the application, and it
    // does not return to the background for a later row.
    QTest::newRow("disabled, in the background") << true << false << true;
    QTest::newRow("enabled, in front") << false << true << true;
    QTest::newRow("disabled, in front: not presented") << true << true << false;
}

void Test_dbusdesktopnotifications::presentationSetting()
{
    QFETCH(bool, disabled);
    QFETCH(bool, inFront);
    QFETCH(bool, presented);

    startServer();
    m_settings->setValue(QStringLiteral("disable_all_displaynotifications"), disabled);
    setInFront(inFront);
    auto notifications = makeNotifications();
    QSignalSpy activated(notifications.get(), &DesktopNotifications::activated);
    // The expected warning has to be announced before post(), and it must match to the letter,
    // including the title and text posted below. The test also fails if the warning never comes.
    if (!presented)
        QTest::ignoreMessage(QtWarningMsg, "notification: title=\"processing files\" text=\"first\" "
                                           "not presented: the application is in front");
    notifications->post(QStringLiteral("processing files"), QStringLiteral("first"));

    // Presented or not, the banner reaches the server, which keeps it in its list.
    QTRY_COMPARE(m_server->calls.size(), 1);
    const QVariantMap &hints = m_server->calls[0].hints;
    // A transient banner would not be kept in the server's list, and the click at the end of this
    // test would have nothing to stand for.
    QVERIFY(!hints.contains(QStringLiteral("transient")));
    if (presented) {
        QVERIFY(hints.contains(QStringLiteral("sound-name")));
        QVERIFY(!hints.contains(QStringLiteral("urgency")));
    } else {
        // Low urgency is a byte on the bus; servers list such banners without a popup.
        QCOMPARE(hints.value(QStringLiteral("urgency")).typeId(), int(QMetaType::UChar));
        QCOMPARE(hints.value(QStringLiteral("urgency")).toInt(), 0);
        QCOMPARE(hints.value(QStringLiteral("suppress-sound")), QVariant(true));
        QVERIFY(!hints.contains(QStringLiteral("sound-name")));
    }
    // Clicked in the list, it answers as any banner does.
    click(0);
    QTRY_COMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().toString(), QStringLiteral("processing files"));
}

// Follows one click through the whole chain: server signal, activated signal,
// NotificationActivation, DBusFileRevealer, and a ShowItems call that arrives at the file manager
// on the same bus.
void Test_dbusdesktopnotifications::clickOnDeliveryBannerRevealsTheFile()
{
    startServer();
    const QString delivered = m_folder->filePath(QStringLiteral("Report one.pdf"));
    // The file has to exist on disk, because NotificationActivation drops a click whose file is
    // gone. Without it the reveal checked below would never happen.
    QFile file(delivered);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    auto notifications = makeNotifications();
    // The function passed here is the fallback for opening a folder. It is not expected to matter,
    // since startServer() has put a file manager on the bus.
    DBusFileRevealer revealer(m_clientBus, [](const QUrl &) { return false; });
    int mainWindowShown = 0;
    NotificationActivation activation([&mainWindowShown] { ++mainWindowShown; },
                                      [&revealer](const QString &p) { revealer.reveal(p); });
    activation.watch(*notifications);
    QSignalSpy activated(notifications.get(), &DesktopNotifications::activated);

    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), delivered);
    QTRY_COMPARE(m_server->calls.size(), 1);
    // The server answered Notify before it emits anything else, so the id is known by the click.
    click(0);
    QTRY_COMPARE(activated.size(), 1);

    QCOMPARE(activated.constFirst().at(0).toString(), QStringLiteral("Tolvaran"));
    QCOMPARE(activated.constFirst().at(1).toString(), delivered);
    QTRY_COMPARE(m_fileManager->shown.size(), 1);
    // The file manager receives a fully encoded URI and not a path, so the space in "Report
    // one.pdf" has to arrive as "%20". The next check spells this out without relying on QUrl for
    // the expected text.
    QCOMPARE(m_fileManager->shown[0].first, QStringList{QUrl::fromLocalFile(delivered).toString(QUrl::FullyEncoded)});
    QVERIFY(m_fileManager->shown[0].first.constFirst().endsWith(QStringLiteral("/Report%20one.pdf")));
    QCOMPARE(m_fileManager->shown[0].second, QString());
    QCOMPARE(mainWindowShown, 0);
}

// One banner without a file and twelve deliveries are posted in a row. The first takes id 101 and
// the first delivery 102, so every later count has to name 102 as the banner it replaces.
void Test_dbusdesktopnotifications::aBatchsBannersReplaceOneAnother()
{
    startServer();
    auto notifications = makeNotifications();
    QSignalSpy activated(notifications.get(), &DesktopNotifications::activated);
    notifications->beginBatch();
    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("processing files"));
    for (int file = 1; file <= 12; ++file)
        notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Job%1.pdf").arg(file));
    notifications->endBatch();
    QTRY_VERIFY(!m_server->calls.isEmpty() && m_server->calls.constLast().body == QStringLiteral("12 files delivered"));
    // The last count has arrived, and this pause gives any surplus call time to arrive as well, so
    // that the checks below see the final list.
    QTest::qWait(200);

    // The banner without a file stands apart; the first delivery is shown as it is, and every
    // later one takes its place, however many the server was asked for in between.
    QCOMPARE(m_server->calls.constFirst().body, QStringLiteral("processing files"));
    QCOMPARE(m_server->calls.constFirst().replacesId, 0u);
    QCOMPARE(m_server->calls.at(1).body, QStringLiteral("File Copied"));
    QCOMPARE(m_server->calls.at(1).replacesId, 0u);
    // Thirteen is one plain banner plus one call for each of the twelve files. Fewer is fine, as
    // counts may be merged while a reply is awaited.
    QVERIFY(m_server->calls.size() <= 13);
    for (int i = 2; i < m_server->calls.size(); ++i) {
        QCOMPARE(m_server->calls.at(i).replacesId, 102u);
        QVERIFY(m_server->calls.at(i).body.endsWith(QStringLiteral(" files delivered")));
    }
    QCOMPARE(m_server->calls.constLast().body, QStringLiteral("12 files delivered"));

    // Its click reveals the last file.
    emit m_server->ActionInvoked(102, QStringLiteral("default"));
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(activated.constFirst().at(1).toString(), QStringLiteral("/tmp/Job12.pdf"));

    // The next batch has a banner of its own.
    const qsizetype before = m_server->calls.size();
    notifications->beginBatch();
    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Next.pdf"));
    notifications->endBatch();
    // Exactly one more call is expected, and its zero replacesId shows that the earlier batch's id
    // 102 has been forgotten.
    QTRY_COMPARE(m_server->calls.size(), before + 1);
    QCOMPARE(m_server->calls.constLast().replacesId, 0u);
    QCOMPARE(m_server->calls.constLast().body, QStringLiteral("File Copied"));
}

void Test_dbusdesktopnotifications::aLongBatchCountsAFewTimesASecond()
{
    startServer();
    auto notifications = makeNotifications();
    notifications->beginBatch();
    // The job loop's pass between jobs lets every reply in: without a pace, a call per file.
    QElapsedTimer clock;
    // The time is measured and not assumed, because qWait(10) may take longer on a busy machine
    // and the number of allowed updates grows with it.
    clock.start();
    const int files = 60;
    for (int file = 1; file <= files; ++file) {
        notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Job%1.pdf").arg(file));
        // Runs the event loop, so the server's reply is handled between two files. In a tight loop
        // updates could be held back merely because a reply was missing, and the pace itself would
        // go untested.
        QTest::qWait(10);
    }
    const qint64 elapsed = clock.elapsed();
    notifications->endBatch();
    QTRY_COMPARE(m_server->calls.constLast().body, QStringLiteral("%1 files delivered").arg(files));
    // Waits for two whole paces after the final count, so an update that was wrongly still
    // scheduled would show up in the number of calls.
    QTest::qWait(2 * DBusDesktopNotifications::batchUpdateMs);
    // The first file, an update per pace while the batch ran, and the last count.
    QVERIFY2(m_server->calls.size() <= 2 + elapsed / DBusDesktopNotifications::batchUpdateMs + 1,
             qPrintable(QStringLiteral("%1 calls in %2 ms").arg(m_server->calls.size()).arg(elapsed)));
    // The first call of this test was already a delivery, so the batch's banner has id 101 here
    // and not 102 as in the test above.
    QCOMPARE(m_server->calls.constLast().replacesId, 101u);

    // A batch that begins while the last count waits for its pace sends that count first.
    notifications->beginBatch();
    for (int file = 1; file <= 3; ++file) {
        notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Next%1.pdf").arg(file));
        QTest::qWait(20);
    }
    // Starts a new batch without ending the previous one. The new batch stays empty, so the count
    // of three has to remain the last call.
    notifications->beginBatch();
    notifications->endBatch();
    QTRY_COMPARE(m_server->calls.constLast().body, QStringLiteral("3 files delivered"));
}

void Test_dbusdesktopnotifications::aSingleJobsBannerStaysAsItIs()
{
    startServer();
    auto notifications = makeNotifications();
    notifications->beginBatch();
    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Report.pdf"));
    notifications->endBatch();
    // Outside a batch nothing is replaced either.
    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Other.pdf"));
    QTRY_COMPARE(m_server->calls.size(), 2);
    // Leaves time for a late update such as a count of one file. The number of calls is then
    // checked again, since the wait above would already be satisfied by the first two.
    QTest::qWait(200);
    QCOMPARE(m_server->calls.size(), 2);
    // as_const keeps the loop from detaching the shared list, which a range-for over a non-const
    // Qt container may do.
    for (const NotificationServer::Call &call : std::as_const(m_server->calls)) {
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, QStringLiteral("Tolvaran"));
        QCOMPARE(call.body, QStringLiteral("File Copied"));
    }
}

// A banner without a path leads to the main window here, while the "processing files" one in the
// gone-file test leads nowhere. The title posted below is therefore part of what is tested and not
// just sample text.
void Test_dbusdesktopnotifications::clickOnReadyBannerBringsTheMainWindow()
{
    startServer();
    auto notifications = makeNotifications();
    int mainWindowShown = 0;
    QStringList revealed;
    NotificationActivation activation([&mainWindowShown] { ++mainWindowShown; },
                                      [&revealed](const QString &p) { revealed << p; });
    activation.watch(*notifications);

    notifications->post(QStringLiteral("Tolvaran ready"),
                        QStringLiteral("The application is running in the background, relaunch by double clicking "
                                       "the app to show its preferences"));
    QTRY_COMPARE(m_server->calls.size(), 1);

    // Banners are not presented any more, but the old one still answers its click.
    m_settings->setValue(QStringLiteral("disable_all_displaynotifications"), true);
    setInFront(true);
    click(0);
    QTRY_COMPARE(mainWindowShown, 1);
    QVERIFY(revealed.isEmpty());
}

// Posts three banners, which get the ids 101 to 103, and sends clicks that must be ignored before
// one that must count. The last gives the test something to wait for, since the absence of a
// signal cannot be awaited.
void Test_dbusdesktopnotifications::clicksThatAreNotOursDoNothing()
{
    startServer();
    auto notifications = makeNotifications();
    QSignalSpy activated(notifications.get(), &DesktopNotifications::activated);
    notifications->post(QStringLiteral("first"), QStringLiteral("clicked with another action"));
    notifications->post(QStringLiteral("second"), QStringLiteral("clicked after closing"));
    notifications->post(QStringLiteral("marker"), QStringLiteral("clicked last"));
    QTRY_COMPARE(m_server->calls.size(), 3);

    emit m_server->ActionInvoked(7, QStringLiteral("default")); // another program's banner
    click(0, QStringLiteral("other-action"));
    // Tells the client that the second banner is gone. The click that follows uses the same id 102
    // and has to find nothing.
    emit m_server->NotificationClosed(102, 2);
    click(1);
    click(2); // the marker: signals arrive in order, so once its click is here the others were handled
    QTRY_COMPARE(activated.size(), 1);
    QCOMPARE(activated.constFirst().at(0).toString(), QStringLiteral("marker"));
}

// Calls handle() directly, without posting a banner, so neither a server nor a wait is needed and
// the results can be read at once.
void Test_dbusdesktopnotifications::clickOnBannerOfAGoneFileDoesNothing()
{
    int mainWindowShown = 0;
    QStringList revealed;
    const NotificationActivation activation([&mainWindowShown] { ++mainWindowShown; },
                                            [&revealed](const QString &p) { revealed << p; });
    const QString gone = m_folder->filePath(QStringLiteral("moved away.pdf"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("clicked banner's file is gone: .*moved away\\.pdf")));
    activation.handle(QStringLiteral("Tolvaran"), gone);
    // No path and not the ready title: this click has neither a file to reveal nor a reason to
    // raise the window, so both counters must stay as they were.
    activation.handle(QStringLiteral("processing files"), QString());
    QVERIFY(revealed.isEmpty());
    QCOMPARE(mainWindowShown, 0);
}

// The file is never created, so the fallback depends only on the path. The function gets the
// containing folder and not the file itself.
void Test_dbusdesktopnotifications::revealWithoutFileManagerOpensTheFolder()
{
    // No file manager on this bus.
    QList<QUrl> opened;
    DBusFileRevealer revealer(m_clientBus, [&opened](const QUrl &folder) {
        opened << folder;
        return true;
    });
    const QString file = m_folder->filePath(QStringLiteral("Report.pdf"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^reveal: file manager unavailable")));
    revealer.reveal(file);
    // The missing file manager becomes known only when the bus replies with an error, so the
    // fallback is awaited.
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.constFirst(), QUrl::fromLocalFile(m_folder->path()));
}

void Test_dbusdesktopnotifications::noServerOnTheBusIsLogged()
{
    auto notifications = makeNotifications();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^notification: title=\"Tolvaran\" text=\"File Copied\" "
                                                           "path=\"/tmp/Report.pdf\" not shown: "
                                                           "org\\.freedesktop\\.DBus\\.Error\\.ServiceUnknown")));
    notifications->post(QStringLiteral("Tolvaran"), QStringLiteral("File Copied"), QStringLiteral("/tmp/Report.pdf"));
    // The failure arrives as an error reply some time after post() returns, and the log is the
    // only place where this test can see it. Waiting here also ensures that the first banner has
    // failed before a server appears.
    QTRY_VERIFY(LogCapture::contains(QStringLiteral("not shown")));

    // A server that starts later gets the next banner.
    startServer();
    notifications->post(QStringLiteral("processing files"), QStringLiteral("1 job"));
    // One call and not two: the banner that failed earlier is not sent again once a server is
    // there.
    QTRY_COMPARE(m_server->calls.size(), 1);
}

void Test_dbusdesktopnotifications::noBusIsLogged()
{
    // The socket path lies in the test's own folder, where nothing listens, so the connection
    // fails regardless of the session the test runs in.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1").arg(m_folder->filePath(QStringLiteral("no-bus"))), QStringLiteral("nowhere"));
    QVERIFY(!nowhere.isConnected());
    DBusDesktopNotifications notifications(nowhere, *m_settings);
    QTest::ignoreMessage(QtWarningMsg, "notification: title=\"processing files\" text=\"1 job\" not shown: no session bus");
    notifications.post(QStringLiteral("processing files"), QStringLiteral("1 job"));
    // Qt keeps connections in a table by name, even a failed one. Removing the entry frees the
    // name for a later connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

// The tests read the application state and create a QWindow, so they need the main function that
// sets up a GUI application.
QTEST_MAIN(Test_dbusdesktopnotifications)
#include "tst_dbusdesktopnotifications.moc"
