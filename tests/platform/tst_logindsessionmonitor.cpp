/*
 * Tests how the session monitor decides whether the user's session is in front, by running it
 * against a fake logind on a private bus. Each row gets a new bus; startLogind puts the fake on
 * it, the setters describe the sessions, and the monitor then asks over a connection of its own.
 * The fake answers in another thread, so a mutex guards the state that it shares with the test.
 * The expected order is the process's session, then XDG_SESSION_ID's, then the display session; if
 * none can be found or logind does not answer, the session counts as active.
 */
#include "platform/logindsessionmonitor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "support/privatebus.h"
#include "support/threadedservice.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// logind's "Display" property: a session id and its object path.
struct DisplaySession
{
    QString id;
    QDBusObjectPath path;
};

// Writes the pair as one D-Bus structure, a string followed by an object path. The reading
// operator must take the fields in the same order, and registering the type with QtDBus needs both
// operators.
QDBusArgument &operator<<(QDBusArgument &argument, const DisplaySession &session)
{
    argument.beginStructure();
    argument << session.id << session.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DisplaySession &session)
{
    argument.beginStructure();
    argument >> session.id >> session.path;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro has to stand at global scope, which is why the unnamed namespace is closed before it
// and opened again after it.
Q_DECLARE_METATYPE(DisplaySession)

namespace {

const QString managerPath = u"/org/freedesktop/login1"_s;

// An empty id gives the bare prefix, which answer() uses to recognise session paths and to cut the
// id out of them: ".../session/c1" leaves "c1".
QString sessionPath(const QString &id)
{
    return u"/org/freedesktop/login1/session/"_s + id;
}

// As much of systemd-logind as the monitor talks to. It lives in a thread of its own, because
// the monitor waits for its answers without turning the main loop.
class FakeLogind : public QDBusVirtualObject
{
public:
    struct Session
    {
        bool active = false;
        QString state;
    };

    // The setters run in the test's thread while the fake may be answering in its own, so each
    // change is made under the lock.
    void setProcessSession(const QString &id) { locked([&] { m_processSession = id; }); }
    void setDisplaySession(const QString &id) { locked([&] { m_displaySession = id; }); }
    void setSession(const QString &id, bool active, const QString &state) { locked([&] { m_sessions[id] = {active, state}; }); }
    void removeSession(const QString &id) { locked([&] { m_sessions.remove(id); }); }
    // Takes calls and never answers them.
    void setSilent(bool silent) { locked([&] { m_silent = silent; }); }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QMutexLocker lock(&m_mutex);
        // Returning true tells QtDBus that the call is dealt with, so it sends no error of its
        // own. The caller gets no reply at all and has to wait until its time limit.
        if (m_silent)
            return true;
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

    // Expects the mutex to be held by handleMessage. Locking it here again would block for good,
    // since QMutex is not recursive.
    QDBusMessage answer(const QDBusMessage &message) const
    {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if (message.interface() == u"org.freedesktop.login1.Manager" && message.path() == managerPath) {
            if (member == u"GetSessionByPID") {
                // Only this test process has a session, and only while one is set. Any other
                // process id gets the error too.
                if (arguments.value(0).toUInt() == uint(::getpid()) && !m_processSession.isEmpty())
                    return message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(m_processSession))));
                return message.createErrorReply(u"org.freedesktop.login1.NoSessionForPID"_s, u"no session"_s);
            }
            if (member == u"GetSession") {
                const QString id = arguments.value(0).toString();
                if (m_sessions.contains(id))
                    return message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath(id))));
                return message.createErrorReply(u"org.freedesktop.login1.NoSuchSession"_s, u"no such session"_s);
            }
            if (member == u"GetUser")
                return message.createReply(QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/login1/user/_%1"_s.arg(arguments.value(0).toUInt()))));
        }
        if (message.interface() == u"org.freedesktop.DBus.Properties") {
            if (member == u"Get" && message.path().startsWith(u"/org/freedesktop/login1/user/_"_s)
                && arguments.value(0) == u"org.freedesktop.login1.User"_s && arguments.value(1) == u"Display"_s) {
                // An object path may not be empty on D-Bus, so having no display session is
                // expressed as an empty id with the path "/".
                const DisplaySession display {m_displaySession,
                                              QDBusObjectPath(m_displaySession.isEmpty() ? u"/"_s : sessionPath(m_displaySession))};
                // Properties.Get returns a variant, so the structure is wrapped in a QDBusVariant;
                // without that the reply would carry the bare structure and have the wrong
                // signature.
                return message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(display))));
            }
            const QString id = message.path().mid(sessionPath(QString()).size());
            // A session that was removed falls through to the unknown object error below, just
            // like a path that never existed.
            if (member == u"GetAll" && message.path().startsWith(sessionPath(QString())) && m_sessions.contains(id)
                && arguments.value(0) == u"org.freedesktop.login1.Session"_s) {
                const Session session = m_sessions.value(id);
                return message.createReply(QVariant::fromValue(QVariantMap {
                    {u"Id"_s, id}, {u"Active"_s, session.active}, {u"State"_s, session.state}, {u"Remote"_s, false}}));
            }
        }
        return message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownObject"_s, u"unknown object"_s);
    }

    // Guards all the fields below, which the test's thread writes and the fake's thread reads.
    mutable QMutex m_mutex;
    QString m_processSession;
    QString m_displaySession;
    QMap<QString, Session> m_sessions;
    bool m_silent = false;
};

} // namespace

class Test_logindsessionmonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sessionState_data();
    void sessionState();
    void changesOfOurSessionAreSeen();
    void aSessionThatEndsGivesWayToTheDisplaySession();
    void noLogindCountsAsActive();
    void noBusCountsAsActive();
    void aLogindThatNeverAnswersCountsAsActive();

private:
    // Puts the fake logind on the bus under its well-known name.
    void startLogind();

    std::unique_ptr<PrivateBus> m_bus;
    ThreadedService<FakeLogind> m_logind;
};

void Test_logindsessionmonitor::initTestCase()
{
    // Must be done before the fake first sends a Display property, because QtDBus can only marshal
    // a type of ours that it knows.
    qDBusRegisterMetaType<DisplaySession>();
}

void Test_logindsessionmonitor::init()
{
    // A new bus for every row means that no name or connection is left from the row before, so a
    // test that does not call startLogind really has no logind.
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    // The tests may themselves run inside a login session, whose id would otherwise take part in
    // the decision.
    qunsetenv("XDG_SESSION_ID");
}

void Test_logindsessionmonitor::cleanup()
{
    // The fake leaves first, while the bus it is connected to still exists.
    m_logind.stop();
    m_bus.reset();
    qunsetenv("XDG_SESSION_ID");
}

void Test_logindsessionmonitor::startLogind()
{
    QVERIFY(m_logind.start(*m_bus, u"logind"_s, managerPath, u"org.freedesktop.login1"_s));
}

void Test_logindsessionmonitor::sessionState_data()
{
    QTest::addColumn<QString>("processSession");
    QTest::addColumn<QString>("xdgSessionId");
    QTest::addColumn<QString>("displaySession");
    QTest::addColumn<bool>("expected");

    // Sessions on the fake: c1 active in front, c2 switched out, c3 active but still logging in.
    QTest::newRow("our process's session, in front") << u"c1"_s << QString() << QString() << true;
    QTest::newRow("our process's session, switched out") << u"c2"_s << QString() << QString() << false;
    QTest::newRow("our process's session, login not done") << u"c3"_s << QString() << QString() << false;
    QTest::newRow("Active without the active state") << u"c4"_s << QString() << QString() << false;
    // c1 is in front and c2 is not, so true can only come from the process's own session. The next
    // two rows set XDG_SESSION_ID's session against the display session in the same way.
    QTest::newRow("the process's session before XDG_SESSION_ID's") << u"c1"_s << u"c2"_s << u"c2"_s << true;
    QTest::newRow("outside a session: XDG_SESSION_ID's") << QString() << u"c2"_s << u"c1"_s << false;
    QTest::newRow("outside a session: XDG_SESSION_ID's, in front") << QString() << u"c1"_s << u"c2"_s << true;
    // The fake knows no session called "gone" and answers with an error, so the search has to go
    // on to c2.
    QTest::newRow("XDG_SESSION_ID naming no session: the display session") << QString() << u"gone"_s << u"c2"_s << false;
    QTest::newRow("started by activation: the display session, switched out") << QString() << QString() << u"c2"_s << false;
    QTest::newRow("started by activation: the display session, in front") << QString() << QString() << u"c1"_s << true;
    QTest::newRow("no session of ours anywhere") << QString() << QString() << QString() << true;
}

void Test_logindsessionmonitor::sessionState()
{
    QFETCH(QString, processSession);
    QFETCH(QString, xdgSessionId);
    QFETCH(QString, displaySession);
    QFETCH(bool, expected);

    startLogind();
    m_logind->setSession(u"c1"_s, true, u"active"_s);
    m_logind->setSession(u"c2"_s, false, u"online"_s);
    // c3 has the Active flag without the state "active", and c4 has the state without the flag.
    // Both are expected to count as not active, so the monitor must require the two together.
    m_logind->setSession(u"c3"_s, true, u"opening"_s);
    m_logind->setSession(u"c4"_s, false, u"active"_s);
    m_logind->setProcessSession(processSession);
    m_logind->setDisplaySession(displaySession);
    // Set before the monitor is created, so it makes no difference whether the monitor reads the
    // variable then or later.
    if (!xdgSessionId.isEmpty())
        qputenv("XDG_SESSION_ID", xdgSessionId.toUtf8());

    LogindSessionMonitor monitor(m_bus->connect(u"monitor"_s), 2000);
    QCOMPARE(monitor.isActiveSession(), expected);
}

void Test_logindsessionmonitor::changesOfOurSessionAreSeen()
{
    startLogind();
    m_logind->setSession(u"c1"_s, true, u"active"_s);
    m_logind->setProcessSession(u"c1"_s);
    LogindSessionMonitor monitor(m_bus->connect(u"monitor"_s), 2000);
    QVERIFY(monitor.isActiveSession());
    // Another user switches in.
    m_logind->setSession(u"c1"_s, false, u"online"_s);
    QVERIFY(!monitor.isActiveSession());
    m_logind->setSession(u"c1"_s, true, u"active"_s);
    QVERIFY(monitor.isActiveSession());
}

void Test_logindsessionmonitor::aSessionThatEndsGivesWayToTheDisplaySession()
{
    startLogind();
    m_logind->setSession(u"c1"_s, true, u"active"_s);
    m_logind->setSession(u"c2"_s, false, u"online"_s);
    m_logind->setProcessSession(u"c1"_s);
    m_logind->setDisplaySession(u"c2"_s);
    LogindSessionMonitor monitor(m_bus->connect(u"monitor"_s), 2000);
    QVERIFY(monitor.isActiveSession());
    // Our session is closed while we keep running (lingering): the user's display session decides.
    m_logind->removeSession(u"c1"_s);
    m_logind->setProcessSession(QString());
    QVERIFY(!monitor.isActiveSession());
}

void Test_logindsessionmonitor::noLogindCountsAsActive()
{
    // The bus works, but nobody owns logind's name on it.
    LogindSessionMonitor monitor(m_bus->connect(u"monitor"_s), 2000);
    QVERIFY(monitor.isActiveSession());
}

void Test_logindsessionmonitor::noBusCountsAsActive()
{
    // No connection of this name was ever opened, so the monitor gets a handle that is not
    // connected.
    LogindSessionMonitor monitor(QDBusConnection(u"never-connected"_s), 2000);
    QVERIFY(monitor.isActiveSession());
}

void Test_logindsessionmonitor::aLogindThatNeverAnswersCountsAsActive()
{
    startLogind();
    m_logind->setSession(u"c2"_s, false, u"online"_s);
    // The process's session is switched out, so a reply would make the monitor say false. Getting
    // true therefore proves that the missing answer decided.
    m_logind->setProcessSession(u"c2"_s);
    m_logind->setSilent(true);
    // A smaller limit than the 2000 used elsewhere, since this test has to sit through the wait.
    LogindSessionMonitor monitor(m_bus->connect(u"monitor"_s), 300);
    // Returning at all is the point: the wait is bounded.
    QVERIFY(monitor.isActiveSession());
}

QTEST_GUILESS_MAIN(Test_logindsessionmonitor)
#include "tst_logindsessionmonitor.moc"
