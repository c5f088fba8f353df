/*
 * Exercises the two functions that run the Qt event loop from inside ordinary code,
 * sleep_main_loop for a time and run_idle_loop for a single pass. The tests queue events, timers
 * or descriptor activity, call a wait, and then read what the handlers left behind. Chain counts
 * passes and Pipe supplies a readable descriptor. The last test starts this same binary as a child
 * process, in which a static initialiser calls both functions before main() and exits, so that
 * their messages can be read from the child's standard error.
 */
#include "foundation/mainloop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace {

// The waits must cope with a process that has no application object. The test runs this binary again
// with the variable set, and the probe runs before main() creates the application object.
constexpr char WithoutApplicationVariable[] = "TST_MAINLOOP_WITHOUT_APPLICATION";
[[maybe_unused]] const bool probedWithoutApplication = []() -> bool {
    if (!qEnvironmentVariableIsSet(WithoutApplicationVariable))
        return false;
    sleep_main_loop(0.01);
    run_idle_loop();
    // std::_Exit skips destructors and atexit handlers and need not flush stdio, so the messages
    // are flushed by hand. Leaving here also keeps the child from going on to run the tests
    // itself.
    std::fflush(stderr);
    std::_Exit(0);
}();

// Each step queues the next, so every pass of the loop advances the chain by exactly one step.
class Chain : public QObject
{
public:
    int steps = 0;
    void start() { queueStep(); }

private:
    void queueStep()
    {
        // The call is queued rather than direct, so the handler returns before the next step runs;
        // a direct call would recurse without end. With this as context, destroying the Chain
        // discards the step still pending.
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++steps;
                queueStep();
            },
            Qt::QueuedConnection);
    }
};

// Both ends of a pipe, closed on scope exit.
struct Pipe
{
    // If pipe() fails both stay -1, and the destructor's close() calls then touch no open
    // descriptor.
    int ends[2] = {-1, -1};
    Pipe() { QVERIFY(::pipe(ends) == 0); }
    ~Pipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

enum class Source { DueTimer, PostedEvent, TimerStartedDuringWait, ReadableDescriptor };

} // namespace

class Test_mainloop : public QObject
{
    Q_OBJECT

private slots:
    void sleepWithoutTimeIsOnePass_data();
    void sleepWithoutTimeIsOnePass();
    void sleepServesWhatComesDue_data();
    void sleepServesWhatComesDue();
    void sleepLastsItsTime_data();
    void sleepLastsItsTime();
    void sleepEndsBeforeLaterTimers();
    void nestedSleeps_data();
    void nestedSleeps();
    void idlePassServesPendingEventsOnce();
    void idlePassEndsBeforeLaterTimers();
    void waitsWithoutApplicationObjectOnlyLog();
};

void Test_mainloop::sleepWithoutTimeIsOnePass_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -1.0;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    // NaN compares false with every number, so a plain test for seconds <= 0 does not catch it.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
}

void Test_mainloop::sleepWithoutTimeIsOnePass()
{
    QFETCH(double, seconds);
    Chain chain;
    chain.start();
    sleep_main_loop(seconds);
    QCOMPARE(chain.steps, 1);
}

void Test_mainloop::sleepServesWhatComesDue_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("timer due during the wait") << Source::DueTimer;
    QTest::newRow("event posted before the wait") << Source::PostedEvent;
    QTest::newRow("timer started by a handler during the wait") << Source::TimerStartedDuringWait;
    QTest::newRow("descriptor readable before the wait") << Source::ReadableDescriptor;
}

void Test_mainloop::sleepServesWhatComesDue()
{
    QFETCH(Source, source);
    bool served = false;
    QObject context;
    Pipe pipe;
    // Declared after the pipe, so it is destroyed before the descriptor it watches is closed. A
    // new notifier starts enabled; it is switched off so that only the descriptor row uses it.
    QSocketNotifier readable(pipe.ends[0], QSocketNotifier::Read);
    readable.setEnabled(false);
    switch (source) {
    case Source::DueTimer:
        QTimer::singleShot(20, &context, [&] { served = true; });
        break;
    case Source::PostedEvent:
        QMetaObject::invokeMethod(
            &context, [&] { served = true; }, Qt::QueuedConnection);
        break;
    case Source::TimerStartedDuringWait:
        // The timer does not exist when the wait begins; it is started from inside it and falls
        // due 20 ms later, well within the second.
        QMetaObject::invokeMethod(
            &context, [&] { QTimer::singleShot(20, &context, [&] { served = true; }); }, Qt::QueuedConnection);
        break;
    case Source::ReadableDescriptor:
        connect(&readable, &QSocketNotifier::activated, &context, [&] { served = true; });
        readable.setEnabled(true);
        QCOMPARE(::write(pipe.ends[1], "x", 1), ssize_t(1));
        break;
    }
    sleep_main_loop(1.0);
    QVERIFY(served);
}

void Test_mainloop::sleepLastsItsTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::newRow("50 ms") << 0.05;
    QTest::newRow("quarter second") << 0.25;
    // 0.0004 s is 400,000 ns; a wait cut down to whole milliseconds would be 0 and return too
    // early.
    QTest::newRow("fraction of a millisecond") << 0.0004;
}

void Test_mainloop::sleepLastsItsTime()
{
    QFETCH(double, seconds);
    QElapsedTimer clock;
    clock.start();
    sleep_main_loop(seconds);
    QVERIFY2(clock.nsecsElapsed() >= qint64(seconds * 1e9),
             qPrintable(QStringLiteral("returned after %1 ns").arg(clock.nsecsElapsed())));
}

void Test_mainloop::sleepEndsBeforeLaterTimers()
{
    bool fired = false;
    QTimer::singleShot(60'000, this, [&] { fired = true; });
    sleep_main_loop(0.05);
    QVERIFY(!fired);
}

void Test_mainloop::nestedSleeps_data()
{
    QTest::addColumn<double>("outerSeconds");
    QTest::addColumn<double>("innerSeconds");
    QTest::newRow("inner wait within the outer one") << 1.0 << 0.2;
    QTest::newRow("inner wait outlasting the outer one") << 0.05 << 0.3;
    QTest::newRow("single pass inside a wait") << 0.5 << 0.0;
}

void Test_mainloop::nestedSleeps()
{
    QFETCH(double, outerSeconds);
    QFETCH(double, innerSeconds);
    QStringList events;
    // In the second row the handler starts at about 10 ms and its inner wait runs to about 310 ms,
    // past the outer end at 50 ms. The outer wait can return only once the handler has, so the
    // order of events is the same in the three rows.
    QTimer::singleShot(10, this, [&] {
        events << QStringLiteral("inner begins");
        // Queued before the inner wait starts, so it has to be served there, even when that wait
        // is the single pass of 0 seconds.
        QMetaObject::invokeMethod(
            this, [&] { events << QStringLiteral("served inside"); }, Qt::QueuedConnection);
        sleep_main_loop(innerSeconds);
        events << QStringLiteral("inner ends");
    });
    sleep_main_loop(outerSeconds);
    events << QStringLiteral("outer ends");
    const QStringList expected{QStringLiteral("inner begins"), QStringLiteral("served inside"),
                               QStringLiteral("inner ends"), QStringLiteral("outer ends")};
    QCOMPARE(events, expected);
}

void Test_mainloop::idlePassServesPendingEventsOnce()
{
    Chain chain;
    chain.start();
    run_idle_loop();
    QCOMPARE(chain.steps, 1);
}

void Test_mainloop::idlePassEndsBeforeLaterTimers()
{
    bool fired = false;
    QTimer::singleShot(60'000, this, [&] { fired = true; });
    run_idle_loop();
    QVERIFY(!fired);
}

void Test_mainloop::waitsWithoutApplicationObjectOnlyLog()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(WithoutApplicationVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // The probe tests only whether the variable is set, not its value, and it is set in the
    // child's environment alone. The exit code 0 expected below comes from the probe's std::_Exit.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY2(child.waitForFinished(120'000), qPrintable(child.errorString()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray diagnostics = child.readAllStandardError();
    QVERIFY2(diagnostics.contains("sleep_main_loop: no application object, no event loop to run"), diagnostics);
    QVERIFY2(diagnostics.contains("run_idle_loop: no application object, no event loop to run"), diagnostics);
}

QTEST_GUILESS_MAIN(Test_mainloop)
#include "tst_mainloop.moc"
