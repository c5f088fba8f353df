/*
 * Checks how PowerActivity takes, holds and gives up sleep locks, using a fake logind on a private
 * D-Bus bus. init() starts a new bus before each test, startLogind() puts the fake on it where a
 * test needs one, and cleanup() takes both down again. A lock is the write end of a pipe: the fake
 * stores the matching read end in its calls, and released() polls that end to learn whether the
 * last writer has gone. The tests therefore time a lock from the side that granted it.
 */
#include "platform/poweractivity.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include "support/privatebus.h"

#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString logindName = u"org.freedesktop.login1"_s;
const QString logindPath = u"/org/freedesktop/login1"_s;

// logind's Inhibit: the lock handed out is the write end of a pipe whose read end the fake keeps,
// so the test sees the lock end as end of file once every copy of the write end is closed.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Call
    {
        // In the order what, who, why, mode, which is the order aLockLastsItsTime() compares them
        // in.
        QStringList arguments;
        int lockEnd = -1; // our end of the lock's pipe
    };

    ~FakeLogind() override
    {
        for (const Call &call : std::as_const(calls))
            ::close(call.lockEnd);
    }

    QList<Call> calls;
    // Holds answers back until answerHeldCalls().
    bool holdAnswers = false;

    // Replies to the stored requests on the connections they came in by. Clearing the list matters
    // as much as sending: a Held entry owns a copy of the write end, and while the fake keeps one
    // the pipe cannot reach end of file.
    void answerHeldCalls()
    {
        for (const Held &held : std::as_const(m_held))
            held.bus.send(held.request.createReply(QVariant::fromValue(held.lock)));
        m_held.clear();
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        // ends[0] is for reading and stays with the fake, ends[1] is for writing and becomes the
        // lock. O_CLOEXEC keeps a program started later from inheriting the write end and so
        // holding the lock open.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        const QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        calls << Call {{what, who, why, mode}, ends[0]};
        if (holdAnswers) {
            // Tells Qt to send no reply of its own, so the value returned below is ignored. The
            // connection and message are copied now because QDBusContext offers them only while
            // the call is being handled.
            setDelayedReply(true);
            m_held << Held {connection(), message(), lock};
        }
        return lock;
    }

private:
    struct Held
    {
        QDBusConnection bus;
        QDBusMessage request;
        QDBusUnixFileDescriptor lock;
    };
    QList<Held> m_held;
};

// Whether the lock behind our end of the pipe is gone.
bool released(int lockEnd)
{
    // A timeout of 0 makes this a look, not a wait. Nothing is ever written to the pipe, so an
    // event here means that the write end is closed everywhere; while a copy is still open, poll()
    // returns 0.
    pollfd watched {lockEnd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLIN));
}

} // namespace

class Test_poweractivity : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aLockLastsItsTime_data();
    void aLockLastsItsTime();
    void twoCallsEachEndAtTheirOwnTime();
    void aLockIsHeldUntilItsOwnerGoes();
    void aLockAnsweredAfterItsTimeIsReleased();
    void withoutLogindOneLineIsLogged_data();
    void withoutLogindOneLineIsLogged();

private:
    void startLogind();

    std::unique_ptr<PrivateBus> m_bus;
    // A connection with an empty name is a disconnected one, which is the state between tests and
    // in those without the fake.
    QDBusConnection m_logindBus {QString()};
    std::unique_ptr<FakeLogind> m_logind;
};

void Test_poweractivity::init()
{
    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
}

void Test_poweractivity::cleanup()
{
    // Tests that never called startLogind() have nothing registered. The others unregister the
    // object before it is destroyed, and the bus goes last because the connection runs over it.
    if (m_logind) {
        m_logindBus.unregisterObject(logindPath);
        m_logindBus.unregisterService(logindName);
    }
    m_logindBus = QDBusConnection(QString());
    m_logind.reset();
    m_bus.reset();
}

void Test_poweractivity::startLogind()
{
    m_logind = std::make_unique<FakeLogind>();
    m_logindBus = m_bus->connect(u"logind"_s);
    QVERIFY(m_logindBus.isConnected());
    // The object is exported before the service name is claimed, so whoever finds the name can
    // already call Inhibit.
    QVERIFY(m_logindBus.registerObject(logindPath, m_logind.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_logindBus.registerService(logindName));
}

void Test_poweractivity::aLockLastsItsTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("heldAtLeastMs");

    // The call takes seconds and the check milliseconds: 0.4 becomes 400. In the rows with 0 there
    // is no lower bound, but a lock must still be requested and then let go.
    QTest::newRow("a fraction of a second") << 0.4 << qint64(400);
    QTest::newRow("no time") << 0.0 << qint64(0);
    QTest::newRow("negative time") << -5.0 << qint64(0);
    QTest::newRow("not a number") << std::nan("") << qint64(0);
}

void Test_poweractivity::aLockLastsItsTime()
{
    QFETCH(double, seconds);
    QFETCH(qint64, heldAtLeastMs);
    startLogind();
    PowerActivity activity(m_bus->connect(u"client"_s));

    // Started before begin(), so the measured time covers the whole hold and cannot come out
    // shorter than the lock really lasted.
    QElapsedTimer clock;
    clock.start();
    activity.begin(seconds);
    QTRY_COMPARE(m_logind->calls.size(), 1);
    QCOMPARE(m_logind->calls.constFirst().arguments,
             (QStringList {u"idle:sleep"_s, u"Tolvaran"_s, u"Mendrel Initiated no-nap"_s, u"block"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(released(m_logind->calls.constFirst().lockEnd), 10000);
    QVERIFY2(clock.elapsed() >= heldAtLeastMs, qPrintable(u"released after %1 ms"_s.arg(clock.elapsed())));
}

void Test_poweractivity::twoCallsEachEndAtTheirOwnTime()
{
    startLogind();
    PowerActivity activity(m_bus->connect(u"client"_s));

    // Both locks last 600 ms and start about 300 ms apart, so the first should go about 300 ms
    // after the second call. If the first one's end also dropped the second, secondGone would be
    // near 300 and fail its check.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    activity.begin(0.6);
    QTest::qWait(300);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    activity.begin(0.6);
    QTRY_COMPARE(m_logind->calls.size(), 2);

    // Watch both ends, noting when each lock goes.
    const int first = m_logind->calls.at(0).lockEnd;
    const int second = m_logind->calls.at(1).lockEnd;
    qint64 firstGone = -1, secondGone = -1; // since the second call
    qint64 firstHeld = -1; // since the first call
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The first lock is looked at before the second, so when both went between two polls
            // firstGone still is not the larger number.
            if (firstGone < 0 && released(first)) {
                firstGone = sinceSecond.elapsed();
                firstHeld = sinceFirst.elapsed();
            }
            if (secondGone < 0 && released(second))
                secondGone = sinceSecond.elapsed();
            return firstGone >= 0 && secondGone >= 0;
        },
        10000));
    QVERIFY2(firstHeld >= 600, qPrintable(u"first lock held %1 ms"_s.arg(firstHeld)));
    QVERIFY2(secondGone >= 600, qPrintable(u"second lock held %1 ms"_s.arg(secondGone)));
    QVERIFY(firstGone <= secondGone);
}

void Test_poweractivity::aLockIsHeldUntilItsOwnerGoes()
{
    startLogind();
    auto activity = std::make_unique<PowerActivity>(m_bus->connect(u"client"_s));

    activity->begin(3600);
    QTRY_COMPARE(m_logind->calls.size(), 1);
    // Waits until the answer has been taken in, so that the check below looks at a lock the
    // activity really holds.
    QTRY_COMPARE(activity->pendingRequests(), 0);
    const int lockEnd = m_logind->calls.constFirst().lockEnd;
    QVERIFY(!released(lockEnd));
    // With 3600 seconds asked for, the lock cannot run out during the test; destroying the owner
    // is what has to close it.
    activity.reset();
    QTRY_VERIFY(released(lockEnd));
}

void Test_poweractivity::aLockAnsweredAfterItsTimeIsReleased()
{
    startLogind();
    m_logind->holdAnswers = true;
    PowerActivity activity(m_bus->connect(u"client"_s));

    // The lock's 50 ms run out while the fake still holds the answer back. The descriptor then
    // arrives for a time already over and has to be closed on arrival, not kept.
    activity.begin(0.05);
    QTRY_COMPARE(m_logind->calls.size(), 1);
    // Long past the lock's time; a slower machine only makes the answer come sooner than the end.
    QTest::qWait(300);
    m_logind->answerHeldCalls();
    QTRY_COMPARE(activity.pendingRequests(), 0);
    QTRY_VERIFY(released(m_logind->calls.constFirst().lockEnd));
}

void Test_poweractivity::withoutLogindOneLineIsLogged_data()
{
    QTest::addColumn<bool>("connected");

    QTest::newRow("no logind on the bus") << true;
    QTest::newRow("no bus") << false;
}

void Test_poweractivity::withoutLogindOneLineIsLogged()
{
    QFETCH(bool, connected);
    PowerActivity activity(connected ? m_bus->connect(u"client"_s) : QDBusConnection(QString()));

    const QRegularExpression line(u"^cannot keep the machine awake"_s);
    // The ignored pattern uses up one matching warning and fails the test if none comes;
    // failOnWarning() then fails it on a second. Two begin() calls must thus log exactly one line
    // between them.
    QTest::ignoreMessage(QtWarningMsg, line);
    QTest::failOnWarning(line);
    activity.begin(10);
    activity.begin(10);
    QTRY_COMPARE(activity.pendingRequests(), 0);
}

QTEST_GUILESS_MAIN(Test_poweractivity)
#include "tst_poweractivity.moc"
