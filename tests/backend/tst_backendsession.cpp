/*
 * Checks how the backend finds the user at the seat, where it looks for that user's session bus
 * and how it asks the application to open a path. The bus tests talk to a private bus whose
 * address goes to the backend as a string; fakes register their object first and their service
 * name second. The backend calls block while the fakes answer from this thread's event loop, so
 * whileServing puts the call on another thread and keeps the loop turning.
 */
#include "sessionbus.h"

#include "support/privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <future>

using namespace tolvaran::backend;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 30000;

// logind as far as the backend asks it: seat0's active session, that session's class and user.
class FakeLogind : public QDBusVirtualObject
{
public:
    QString sessionId;
    QString sessionClass = u"user"_s;
    uint uid = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false tells Qt D-Bus the message was not handled, and Qt then answers the
        // caller with an error.
        if (message.interface() != u"org.freedesktop.DBus.Properties"_s || message.member() != u"Get"_s)
            return false;
        const QString property = message.arguments().value(1).toString();
        const QString path = message.path();
        // An empty id stands for a seat without an active session, which logind reports with the
        // object path "/". With "c2" the path ends in /session/c2, and only that object answers
        // for Class and User.
        const QString sessionPath = sessionId.isEmpty() ? u"/"_s : u"/org/freedesktop/login1/session/"_s + sessionId;
        QDBusArgument value;
        QVariant plain;
        if (path == u"/org/freedesktop/login1/seat/seat0"_s && property == u"ActiveSession"_s) {
            value.beginStructure();
            value << sessionId << QDBusObjectPath(sessionPath);
            value.endStructure();
            plain = QVariant::fromValue(value);
        } else if (path == sessionPath && property == u"Class"_s) {
            plain = sessionClass;
        } else if (path == sessionPath && property == u"User"_s) {
            value.beginStructure();
            value << uid << QDBusObjectPath(u"/org/freedesktop/login1/user/_%1"_s.arg(uid));
            value.endStructure();
            plain = QVariant::fromValue(value);
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, property));
            return true;
        }
        // Properties.Get returns a variant by its D-Bus signature, so the value is wrapped once
        // more; a bare string or structure would be a different reply type.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(plain))));
        return true;
    }
};

// The application's freedesktop interface, recording the calls it gets.
class FakeApplication : public QDBusVirtualObject
{
public:
    QList<QDBusMessage> calls;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // The call is stored before the reply goes out, so it is already in the list when the
        // waiting caller continues.
        calls << message;
        connection.send(message.createReply());
        return true;
    }
};

// Runs the blocking call beside the event loop that serves the fakes.
template<typename Call>
auto whileServing(Call call)
{
    // The async policy forces a new thread. A deferred call would first run inside get(), on this
    // thread, where no fake could answer it.
    auto result = std::async(std::launch::async, call);
    QDeadlineTimer deadline(kWaitMs);
    // The zero wait only asks whether the call is done; qWait handles the bus events. Passing the
    // deadline ends the serving, not the call: get() still waits for its return.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !deadline.hasExpired())
        QTest::qWait(10);
    return result.get();
}

} // namespace

class Test_backendsession : public QObject
{
    Q_OBJECT

private slots:
    void activeSeatUser_data();
    void activeSeatUser();
    void noLogindIsNobody();
    void openReachesTheApplication();
    void openWithoutABusFails();
    void sessionBusAddress();
};

void Test_backendsession::activeSeatUser_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("sessionClass");
    // A missing uid is written as -1, since uid_t has no value for nobody.
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("why");

    QTest::newRow("a user at the seat") << u"c2"_s << u"user"_s << 1000 << QString();
    QTest::newRow("nobody at the seat") << QString() << u"user"_s << -1 << u"nobody is logged in at seat0"_s;
    QTest::newRow("the login screen") << u"c1"_s << u"greeter"_s << -1
                                      << u"the active session at seat0 is a greeter session, nobody is logged in"_s;
}

void Test_backendsession::activeSeatUser()
{
    QFETCH(QString, sessionId);
    QFETCH(QString, sessionClass);
    QFETCH(int, expected);
    QFETCH(QString, why);
    PrivateBus bus;
    QVERIFY(bus.isValid());
    QDBusConnection logind = bus.connect(u"logind"_s);
    FakeLogind fake;
    fake.sessionId = sessionId;
    fake.sessionClass = sessionClass;
    // The login screen row offers uid 1000 as well, so its -1 can only come from the session
    // class.
    fake.uid = 1000;
    // SubPath lets the one fake answer for the seat and session objects below this path.
    QVERIFY(logind.registerVirtualObject(u"/org/freedesktop/login1"_s, &fake, QDBusConnection::SubPath));
    QVERIFY(logind.registerService(u"org.freedesktop.login1"_s));
    std::string error;
    const std::string where = bus.address().toStdString();
    // The qualified name is needed: inside this class the plain name means the test slot.
    const std::optional<uid_t> uid = whileServing([&] { return tolvaran::backend::activeSeatUser(where, error); });
    QCOMPARE(uid ? int(*uid) : -1, expected);
    QCOMPARE(QString::fromStdString(error), why);
}

void Test_backendsession::noLogindIsNobody()
{
    PrivateBus bus;
    QVERIFY(bus.isValid());
    std::string error;
    const std::string where = bus.address().toStdString();
    const std::optional<uid_t> uid = whileServing([&] { return tolvaran::backend::activeSeatUser(where, error); });
    QVERIFY(!uid);
    QVERIFY2(QByteArray::fromStdString(error).contains("org.freedesktop.login1"), error.c_str());
}

void Test_backendsession::openReachesTheApplication()
{
    PrivateBus bus;
    QVERIFY(bus.isValid());
    QDBusConnection application = bus.connect(u"application"_s);
    FakeApplication fake;
    // Without SubPath only this exact path is answered, so a call sent to another object fails the
    // test.
    QVERIFY(application.registerVirtualObject(u"/com/mendrel/Tolvaran"_s, &fake));
    QVERIFY(application.registerService(u"com.mendrel.Tolvaran"_s));

    std::string error;
    const std::string where = bus.address().toStdString();
    const bool opened = whileServing([&] {
        return openWithApplication(where, "/var/spool/tolvaran/.tolvaran_trigger_file_end", kWaitMs, error);
    });
    QVERIFY2(opened, error.c_str());
    QCOMPARE(fake.calls.size(), 1);
    const QDBusMessage call = fake.calls.constFirst();
    QCOMPARE(call.interface(), u"org.freedesktop.Application"_s);
    QCOMPARE(call.member(), u"Open"_s);
    QCOMPARE(call.signature(), u"asa{sv}"_s);
    QCOMPARE(qdbus_cast<QStringList>(call.arguments().value(0)), QStringList{u"/var/spool/tolvaran/.tolvaran_trigger_file_end"_s});
    QCOMPARE(qdbus_cast<QVariantMap>(call.arguments().value(1)), QVariantMap());
}

void Test_backendsession::openWithoutABusFails()
{
    const QTemporaryDir folder;
    std::string error;
    const std::string where = "unix:path=" + folder.filePath(u"no-bus"_s).toStdString();
    QVERIFY(!openWithApplication(where, "/x", kWaitMs, error));
    QVERIFY(!error.empty());
    // The byte 0xff never occurs in UTF-8. The bus is still absent here, so the expected text
    // shows that the path's fault is reported rather than the connection's.
    QVERIFY(!openWithApplication(where, "/not\xffUTF-8", kWaitMs, error));
    QCOMPARE(QString::fromStdString(error), u"the path is not UTF-8"_s);
}

void Test_backendsession::sessionBusAddress()
{
    qunsetenv("TOLVARAN_SESSION_BUS_ADDRESS");
    QCOMPARE(tolvaran::backend::sessionBusAddress(1000), std::string("unix:path=/run/user/1000/bus"));
    // The variable wins over the path built from the uid, which is why it is cleared before the
    // first check and again at the end.
    qputenv("TOLVARAN_SESSION_BUS_ADDRESS", "unix:path=/tmp/test-bus");
    QCOMPARE(tolvaran::backend::sessionBusAddress(1000), std::string("unix:path=/tmp/test-bus"));
    qunsetenv("TOLVARAN_SESSION_BUS_ADDRESS");
}

QTEST_GUILESS_MAIN(Test_backendsession)
#include "tst_backendsession.moc"
