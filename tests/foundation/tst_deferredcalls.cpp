/*
 * Exercises calls on QObjects that are named by string and run after a delay, at intervals or when
 * a notification is posted. Recorder targets append what they receive to a log owned by the test,
 * while registered_calls() lists what is still pending or bound, so the tests check both what ran
 * and what was left behind. Posting delivers before it returns and is compared at once; delayed
 * calls need the event loop, which the QTRY macros keep turning. The notification centre and the
 * registry are shared by all tests, so each test has to unbind or destroy its targets before it
 * ends.
 */
#include "foundation/deferredcalls.h"
#include "foundation/notificationcenter.h"

#include <QtTest>

#include <limits>
#include <memory>

// A target that writes what it was called with into a log shared by the test.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // A name is needed just when several recorders share one log; it then goes in front of each
    // entry.
    explicit Recorder(QStringList *log, const QString &name = QString())
        : m_log(log)
    {
        setObjectName(name);
    }

    // Calls by name go through the meta-object, so a method must be a slot or Q_INVOKABLE to be
    // found.
    Q_INVOKABLE void noArgs() { append(QStringLiteral("noArgs")); }
    // Shows which kind of value arrived. The Notification test comes first because toString() has
    // no text to give for such a value.
    Q_INVOKABLE void takesVariant(const QVariant &value)
    {
        append(value.canConvert<Notification>()
                   ? QStringLiteral("variant:notification %1").arg(value.value<Notification>().name)
                   : QStringLiteral("variant:") + value.toString());
    }

public slots:
    void record(const QString &tag) { append(tag); }
    void pair(const QString &text, int number) { append(QStringLiteral("%1:%2").arg(text).arg(number)); }
    // A notification posted without a sender logs "nobody". A missing detail becomes an empty
    // string, which is why some expected entries end in a space.
    void onNotification(const Notification &notification)
    {
        append(QStringLiteral("%1 from %2 %3")
                   .arg(notification.name,
                        notification.sender ? notification.sender->objectName() : QStringLiteral("nobody"),
                        notification.userInfo.value(QStringLiteral("detail")).toString()));
    }
    // The two overloads differ in parameter count and types, so the log shows which one was picked
    // for a given argument list.
    void overloaded(int number) { append(QStringLiteral("int %1").arg(number)); }
    void overloaded(const QString &text, const QString &more)
    {
        append(QStringLiteral("strings %1 %2").arg(text, more));
    }
    // Removes the binding whose delivery is still in progress. The null sender matches a binding
    // made for any sender.
    void unbindSelf(const Notification &notification)
    {
        append(QStringLiteral("unbinding"));
        unbind_notification(nullptr, notification.name, this);
    }
    // Started with 1, it queues rounds 2 and 3 from inside its own call and then stops.
    void rescheduleSelf(int round)
    {
        append(QStringLiteral("round %1").arg(round));
        if (round < 3)
            eval_single_func_after(this, "rescheduleSelf", {round + 1}, 0.0);
    }
    void destroySelf()
    {
        // Logging has to come before the delete, since m_log is gone afterwards. Just a recorder
        // made with new may be told to do this.
        append(QStringLiteral("destroying"));
        delete this;
    }

private:
    void append(const QString &entry)
    {
        // A recorder named "one" logs "one noArgs", an unnamed one plain "noArgs".
        m_log->append(objectName().isEmpty() ? entry : objectName() + QLatin1Char(' ') + entry);
    }
    // Borrowed, so the log must outlive the recorder; tests declare the log first for that reason.
    QStringList *m_log;
};

namespace {
// The QTRY macros return as soon as their condition holds, so a long limit costs a passing run
// nothing.
constexpr int Patience = 10'000; // ms; only a broken build gets near it

// How the registry describes its entries, one per event.
QStringList entries(std::initializer_list<const char *> events)
{
    // The event is the operation's name without its signature for a deferred call, and the
    // notification's name for a binding. Both print alike: entries({"record"}) gives
    // "__NotificationProxy:record" in either case.
    QStringList described;
    for (const char *event : events)
        described.append(QStringLiteral("__NotificationProxy:") + QLatin1String(event));
    return described;
}

// A call queued after the ones under test with at least their delay: once it has run, theirs have had their turn.
void waitUntilDueCallsRan(double delaySeconds = 0.05)
{
    QStringList log;
    Recorder sentinel(&log);
    // Callers whose own calls wait 0.05 s pass 0.1, which leaves a margin; the default suits
    // delays of 0.01 s and less.
    eval_func_after(&sentinel, "noArgs", {}, delaySeconds);
    QTRY_VERIFY_WITH_TIMEOUT(!log.isEmpty(), Patience);
}
} // namespace

class Test_deferredcalls : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void centreDeliversInRegistrationOrderToMatchingObservers();
    void centreSkipsObserversRemovedOrDestroyedDuringPost();
    void centreNotificationTravelsAsVariant();

    void callRunsOnceWithConvertedArguments_data();
    void callRunsOnceWithConvertedArguments();
    void refusedCallsLogAndRegisterNothing_data();
    void refusedCallsLogAndRegisterNothing();
    void twoDeferredCallsBothRun();
    void singleCallReplacesFirstPendingOne();
    void singleCallLeavesOtherTargetsAndOperations();
    void singleCallFromInsideItsOwnCall();
    void clearCancelsDeferredCallsOnly();
    void repeatedCallEndsWithItsTarget();
    void destroyedTargetIsNeverCalled();
    void targetDestroyingItselfDuringItsCall();

    void bindingPassesNotificationOrListedArguments_data();
    void bindingPassesNotificationOrListedArguments();
    void bindingListensToItsSenderAndNameOnly();
    void secondBindingIsIgnored();
    void unbindRemovesForEverySender();
    void bindingUnbindingItselfDuringDelivery();
    void unknownOperationIsNotBound();
};

// QtTest calls this slot by its name after each test and each data row. Targets on the test's
// stack are destroyed by then, so an entry found here has outlived its target.
void Test_deferredcalls::cleanup()
{
    // Every test leaves the registry as it found it: its targets are gone, and so are their entries.
    QCOMPARE(registered_calls(), QStringList());
}

void Test_deferredcalls::centreDeliversInRegistrationOrderToMatchingObservers()
{
    QStringList log;
    QObject first, second, poster, otherPoster;
    auto &centre = NotificationCenter::defaultCenter();
    // The observer objects serve as identities while the lambdas do the work. second is registered
    // ahead of first, so the log order can come from registration alone.
    centre.addObserver(&second, QStringLiteral("Changed"), &poster,
                       [&](const Notification &) { log << QStringLiteral("second"); });
    // A null sender accepts posts from anyone.
    centre.addObserver(&first, QStringLiteral("Changed"), nullptr, [&](const Notification &n) {
        log << QStringLiteral("any sender, detail %1").arg(n.userInfo.value(QStringLiteral("detail")).toString());
    });
    centre.addObserver(&first, QStringLiteral("Other"), nullptr,
                       [&](const Notification &) { log << QStringLiteral("other name"); });

    // The first post reaches both "Changed" observers. The next one, from otherPoster, reaches
    // just the any-sender one and carries no detail, hence the empty tail in the third entry.
    centre.post(QStringLiteral("Changed"), &poster, {{QStringLiteral("detail"), 7}});
    centre.post(QStringLiteral("Changed"), &otherPoster);
    QCOMPARE(log, (QStringList{QStringLiteral("second"), QStringLiteral("any sender, detail 7"),
                               QStringLiteral("any sender, detail ")}));

    log.clear();
    // Removing by name must leave the same observer's "Other" entry alone, which the two posts
    // below confirm.
    centre.removeObserver(&first, QStringLiteral("Changed"));
    centre.post(QStringLiteral("Changed"), &poster);
    centre.post(QStringLiteral("Other"), &poster);
    QCOMPARE(log, (QStringList{QStringLiteral("second"), QStringLiteral("other name")}));
    // The lambdas refer to the local log, so no observer may stay registered past this function.
    centre.removeObserver(&first);
    centre.removeObserver(&second);
}

void Test_deferredcalls::centreSkipsObserversRemovedOrDestroyedDuringPost()
{
    QStringList log;
    QObject selfRemoving, poster;
    // These two are held by unique_ptr so that the first callback can destroy one of them in the
    // middle of a post. The other stays alive and is just removed, which covers both ways of
    // dropping out.
    auto doomed = std::make_unique<QObject>();
    auto removedByOther = std::make_unique<QObject>();
    auto &centre = NotificationCenter::defaultCenter();
    const QString name = QStringLiteral("Tick");
    // Registered first, so it runs before the two observers it takes out, and the same post must
    // then skip them.
    centre.addObserver(&selfRemoving, name, &poster, [&](const Notification &) {
        log << QStringLiteral("self-removing");
        centre.removeObserver(&selfRemoving, name);
        // Destroying an observer is enough to end its entry; no removeObserver call is made for
        // it.
        doomed.reset();
        centre.removeObserver(removedByOther.get());
    });
    centre.addObserver(doomed.get(), name, &poster, [&](const Notification &) { log << QStringLiteral("destroyed"); });
    centre.addObserver(removedByOther.get(), name, &poster,
                       [&](const Notification &) { log << QStringLiteral("removed"); });

    centre.post(name, &poster);
    centre.post(name, &poster);
    // Two posts leave one entry: the first stops after the self-removing observer, and the second
    // finds no one.
    QCOMPARE(log, QStringList{QStringLiteral("self-removing")});
}

void Test_deferredcalls::centreNotificationTravelsAsVariant()
{
    QObject poster;
    poster.setObjectName(QStringLiteral("poster"));
    const QVariant carried =
        QVariant::fromValue(Notification{QStringLiteral("Moved"), &poster, {{QStringLiteral("x"), 1}}});
    QVERIFY(NotificationCenter::defaultCenter().metaObject()); // the centre registers the type by name
    // A lookup by name works once the type is registered under it. Touching the centre first lets
    // this test pass when run by itself too.
    QVERIFY(QMetaType::fromName("Notification").isValid());
    const auto notification = carried.value<Notification>();
    QCOMPARE(notification.name, QStringLiteral("Moved"));
    QCOMPARE(notification.sender.data(), &poster);
    QCOMPARE(notification.userInfo.value(QStringLiteral("x")).toInt(), 1);
}

void Test_deferredcalls::callRunsOnceWithConvertedArguments_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no arguments") << QByteArray("noArgs") << QVariantList{} << QStringLiteral("noArgs");
    QTest::newRow("arguments in order") << QByteArray("pair") << QVariantList{QStringLiteral("a"), 2}
                                        << QStringLiteral("a:2");
    // Conversion works in both directions here: the number 7 becomes the text "7", and the text
    // "8" becomes the number 8.
    QTest::newRow("converted to the parameter types")
        << QByteArray("pair") << QVariantList{7, QStringLiteral("8")} << QStringLiteral("7:8");
    QTest::newRow("missing ones get defaults")
        << QByteArray("pair") << QVariantList{QStringLiteral("a")} << QStringLiteral("a:0");
    QTest::newRow("invalid variant is a default")
        << QByteArray("pair") << QVariantList{QVariant(), 3} << QStringLiteral(":3");
    QTest::newRow("variant parameter takes it as is")
        << QByteArray("takesVariant") << QVariantList{4.5} << QStringLiteral("variant:4.5");
    QTest::newRow("overload taking exactly the arguments")
        << QByteArray("overloaded") << QVariantList{5} << QStringLiteral("int 5");
    // The int overload takes one argument, so two of them lead to the string overload, and both
    // numbers become text.
    QTest::newRow("overload with room for the arguments")
        << QByteArray("overloaded") << QVariantList{5, 6} << QStringLiteral("strings 5 6");
    // The signature overrides the choice by count, which would have picked the int overload for a
    // single 5. The blank after the comma is accepted, and the missing second string is empty,
    // hence the trailing space.
    QTest::newRow("overload named by signature")
        << QByteArray("overloaded(QString, QString)") << QVariantList{5} << QStringLiteral("strings 5 ");
}

void Test_deferredcalls::callRunsOnceWithConvertedArguments()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, expected);
    QStringList log;
    Recorder target(&log);
    eval_func_after(&target, method.constData(), arguments, 0.01);
    // The registry leaves the signature out, so the expected event is the part before the
    // parenthesis: "overloaded(QString, QString)" is listed as "overloaded".
    QCOMPARE(registered_calls(&target), entries({method.split('(').constFirst().constData()}));
    QVERIFY(log.isEmpty()); // deferred, not run on the spot
    QTRY_COMPARE_WITH_TIMEOUT(log, QStringList{expected}, Patience);
    // Waiting on after the first run gives a wrongly repeated call time to show up in the log.
    waitUntilDueCallsRan();
    QCOMPARE(log, QStringList{expected});
    QCOMPARE(registered_calls(&target), QStringList());
}

void Test_deferredcalls::refusedCallsLogAndRegisterNothing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown operation") << QByteArray("nosuch") << QVariantList{}
                                       << QStringLiteral("Recorder has no operation nosuch");
    QTest::newRow("unknown signature") << QByteArray("record(int)") << QVariantList{}
                                       << QStringLiteral("Recorder has no operation record(int)");
    // A surplus argument is refused here, whereas a bound operation drops the extras from a
    // notification's list.
    QTest::newRow("too many arguments") << QByteArray("pair") << QVariantList{1, 2, 3}
                                        << QStringLiteral("Recorder::pair(QString,int) takes 2 arguments, 3 given");
    // The text "b" is no number, while "8" in the accepted calls converts; the value decides, not
    // just the type.
    QTest::newRow("argument of the wrong type")
        << QByteArray("pair") << QVariantList{QStringLiteral("a"), QStringLiteral("b")}
        << QStringLiteral("Recorder::pair(QString,int) cannot take argument 2 of type QString");
    // The null array in this row stands for a null method name in the test below.
    QTest::newRow("no operation") << QByteArray() << QVariantList{} << QStringLiteral("no target or no operation");
}

void Test_deferredcalls::refusedCallsLogAndRegisterNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, message);
    QStringList log;
    Recorder target(&log);
    for (const char *function : {"eval_func_after", "eval_single_func_after", "eval_func_every"}) {
        const QString line = QLatin1String(function) + QLatin1String(": ") + message;
        // Expected warnings must be announced before the calls that print them. A warning that
        // never comes fails the test, so this also proves that each function reports under its own
        // name.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    }
    // constData() of a null array points to an empty string, so the null pointer has to be passed
    // explicitly.
    const char *name = method.isNull() ? nullptr : method.constData();
    eval_func_after(&target, name, arguments, 0.0);
    eval_single_func_after(&target, name, arguments, 0.0);
    eval_func_every(&target, name, arguments, 0.01);
    QCOMPARE(registered_calls(&target), QStringList());
    // Repeated calls are missing from the registry even when accepted, so the check above says
    // nothing about eval_func_every. This one makes sure that no timer was left on the target.
    QVERIFY(target.findChildren<QTimer *>().isEmpty());
    waitUntilDueCallsRan();
    QVERIFY(log.isEmpty());
}

// Plain deferred calls pile up even with the same target and operation, and with equal delays they
// run in the order they were queued.
void Test_deferredcalls::twoDeferredCallsBothRun()
{
    QStringList log;
    Recorder target(&log);
    eval_func_after(&target, "record", {QStringLiteral("first")}, 0.05);
    eval_func_after(&target, "record", {QStringLiteral("second")}, 0.05);
    QCOMPARE(registered_calls(&target), entries({"record", "record"}));
    QTRY_COMPARE_WITH_TIMEOUT(log, (QStringList{QStringLiteral("first"), QStringLiteral("second")}), Patience);
    QCOMPARE(registered_calls(&target), QStringList());
}

void Test_deferredcalls::singleCallReplacesFirstPendingOne()
{
    QStringList log;
    Recorder target(&log);
    eval_single_func_after(&target, "record", {QStringLiteral("first")}, 0.05);
    eval_single_func_after(&target, "record", {QStringLiteral("second")}, 0.05);
    // The replacement takes effect when the second call is queued, not when it runs, so one entry
    // is left at once.
    QCOMPARE(registered_calls(&target), entries({"record"}));
    // Waits past the delay of both calls, so the replaced one would have run if it were still
    // alive.
    waitUntilDueCallsRan(0.1);
    QCOMPARE(log, QStringList{QStringLiteral("second")});

    // Only the first of several pending calls goes.
    log.clear();
    eval_func_after(&target, "record", {QStringLiteral("a")}, 0.05);
    eval_func_after(&target, "record", {QStringLiteral("b")}, 0.05);
    // With a and b pending, queuing c drops a and goes to the end: two entries remain, and b runs
    // before c.
    eval_single_func_after(&target, "record", {QStringLiteral("c")}, 0.05);
    QCOMPARE(registered_calls(&target), entries({"record", "record"}));
    waitUntilDueCallsRan(0.1);
    QCOMPARE(log, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

void Test_deferredcalls::singleCallLeavesOtherTargetsAndOperations()
{
    QStringList log;
    Recorder target(&log, QStringLiteral("one"));
    Recorder other(&log, QStringLiteral("two"));
    eval_func_after(&target, "record", {QStringLiteral("replaced")}, 0.05);
    eval_func_after(&target, "noArgs", {}, 0.05);
    eval_func_after(&other, "record", {QStringLiteral("kept")}, 0.05);
    // A binding is no pending call: a deferred call of the same name neither blocks nor cancels it.
    bind_notification(nullptr, QStringLiteral("record"), &target, "record");
    // The binding is listed beside the deferred calls, and entries keep the order in which they
    // were made.
    QCOMPARE(registered_calls(&target), entries({"record", "noArgs", "record"}));
    eval_single_func_after(&target, "record", {QStringLiteral("replacement")}, 0.05);
    // noArgs is pending on target but not on other, so this call has nothing to replace and must
    // leave target's call alone.
    eval_single_func_after(&other, "noArgs", {}, 0.05);
    // The first "record", a deferred call, is gone and its replacement stands last; the "record"
    // in the middle is the binding.
    QCOMPARE(registered_calls(&target), entries({"noArgs", "record", "record"}));
    QCOMPARE(registered_calls(&other), entries({"record", "noArgs"}));
    waitUntilDueCallsRan(0.1);
    // The delays are equal, so the calls run in queue order across both targets, with the
    // replacement in its new place rather than the old one.
    QCOMPARE(log, (QStringList{QStringLiteral("one noArgs"), QStringLiteral("two kept"),
                               QStringLiteral("one replacement"), QStringLiteral("two noArgs")}));
    QCOMPARE(registered_calls(&target), entries({"record"}));
    // The binding must still work after the deferred calls of the same name have run. The list
    // under this key supplies the argument in place of the notification.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("record"), nullptr,
        {{QStringLiteral("__NotificationProxy_args"), QStringList{QStringLiteral("bound")}}});
    QCOMPARE(log.constLast(), QStringLiteral("one bound"));
    unbind_notification(nullptr, QStringLiteral("record"), &target);
}

// Each round queues its successor while its own call is still running. Finishing the old call must
// not take the new entry with it, or the chain would stop early.
void Test_deferredcalls::singleCallFromInsideItsOwnCall()
{
    QStringList log;
    Recorder target(&log);
    eval_single_func_after(&target, "rescheduleSelf", {1}, 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), 3, Patience);
    QCOMPARE(log, (QStringList{QStringLiteral("round 1"), QStringLiteral("round 2"), QStringLiteral("round 3")}));
    // The log reaches three entries inside the last call, so the registry is polled instead of
    // being compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(registered_calls(&target), QStringList(), Patience);
}

// Sets up one of each kind on the same target. Clearing drops the two deferred calls and spares
// the repeated call and the binding.
void Test_deferredcalls::clearCancelsDeferredCallsOnly()
{
    QStringList log;
    Recorder target(&log);
    QObject poster;
    eval_func_after(&target, "record", {QStringLiteral("cancelled")}, 0.05);
    eval_single_func_after(&target, "noArgs", {}, 0.05);
    eval_func_every(&target, "record", {QStringLiteral("tick")}, 0.01);
    bind_notification(&poster, QStringLiteral("Changed"), &target, "record");
    clear_all_notifications(&target);
    // Just the binding shows up here; the repeated call also survives but is never listed, so its
    // ticks are counted below.
    QCOMPARE(registered_calls(&target), entries({"Changed"}));

    waitUntilDueCallsRan(0.1);
    QVERIFY(!log.contains(QStringLiteral("cancelled")));
    QVERIFY(!log.contains(QStringLiteral("noArgs")));
    // At least three ticks are asked for, not an exact number, because timer intervals vary with
    // the load of the machine.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("tick")) >= 3, Patience);

    NotificationCenter::defaultCenter().post(
        QStringLiteral("Changed"), &poster,
        {{QStringLiteral("__NotificationProxy_args"), QVariantList{QStringLiteral("bound")}}});
    QVERIFY(log.contains(QStringLiteral("bound")));
    unbind_notification(&poster, QStringLiteral("Changed"), &target);
}

void Test_deferredcalls::repeatedCallEndsWithItsTarget()
{
    QStringList log;
    auto target = std::make_unique<Recorder>(&log);
    eval_func_every(target.get(), "record", {QStringLiteral("tick")}, 0.01);
    // Repeated calls stay out of the registry, so the target's lifetime is what ends them here.
    QCOMPARE(registered_calls(target.get()), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(log.size() >= 3, Patience);
    target.reset();
    // No events are handled between the reset and this line, so the count is final unless the
    // timer outlives its target.
    const qsizetype ticks = log.size();
    // 0.1 s is room for about ten more ticks at an interval of 0.01 s.
    waitUntilDueCallsRan(0.1);
    QCOMPARE(log.size(), ticks);
}

void Test_deferredcalls::destroyedTargetIsNeverCalled()
{
    QStringList log;
    QObject poster;
    auto target = std::make_unique<Recorder>(&log);
    eval_func_after(target.get(), "record", {QStringLiteral("deferred")}, 0.01);
    // Even a delay of zero waits for the event loop, so this call has not run when the target is
    // destroyed below.
    eval_single_func_after(target.get(), "noArgs", {}, 0.0);
    bind_notification(&poster, QStringLiteral("Changed"), target.get(), "onNotification");
    QCOMPARE(registered_calls().size(), 3);
    target.reset();
    // The entries go together with the target, before any event is handled.
    QCOMPARE(registered_calls(), QStringList());
    // The poster is still alive, so a binding left behind would be triggered by this post.
    NotificationCenter::defaultCenter().post(QStringLiteral("Changed"), &poster);
    waitUntilDueCallsRan();
    QVERIFY(log.isEmpty());
}

void Test_deferredcalls::targetDestroyingItselfDuringItsCall()
{
    QStringList log;
    // It must come from the heap because it deletes itself, and the pointer must not be used once
    // the call has run.
    auto *target = new Recorder(&log); // deletes itself in destroySelf
    eval_func_after(target, "destroySelf", {}, 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(log, QStringList{QStringLiteral("destroying")}, Patience);
    // Asks for all entries because target is a dangling pointer by now.
    QCOMPARE(registered_calls(), QStringList());
}

void Test_deferredcalls::bindingPassesNotificationOrListedArguments_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<QString>("expected");
    // A list under this userInfo key replaces the notification as the source of the arguments.
    const QString key = QStringLiteral("__NotificationProxy_args");
    const QVariantMap detail{{QStringLiteral("detail"), QStringLiteral("d")}};
    QTest::newRow("notification as first argument")
        << QByteArray("onNotification") << detail << QStringLiteral("Changed from poster d");
    QTest::newRow("notification into a variant")
        << QByteArray("takesVariant") << detail << QStringLiteral("variant:notification Changed");
    QTest::newRow("operation without parameters") << QByteArray("noArgs") << detail << QStringLiteral("noArgs");
    QTest::newRow("listed arguments") << QByteArray("pair") << QVariantMap{{key, QVariantList{QStringLiteral("x"), 3}}}
                                      << QStringLiteral("x:3");
    // The third value has no parameter to go to and is dropped without a warning, unlike a surplus
    // argument in eval_func_after.
    QTest::newRow("extra listed arguments dropped")
        << QByteArray("pair") << QVariantMap{{key, QVariantList{QStringLiteral("x"), 3, 4}}} << QStringLiteral("x:3");
    QTest::newRow("short list leaves defaults")
        << QByteArray("pair") << QVariantMap{{key, QVariantList{QStringLiteral("x")}}} << QStringLiteral("x:0");
    // A QStringList is accepted as well as a QVariantList.
    QTest::newRow("string list") << QByteArray("record") << QVariantMap{{key, QStringList{QStringLiteral("s")}}}
                                 << QStringLiteral("s");
    QTest::newRow("list for an operation without parameters")
        << QByteArray("noArgs") << QVariantMap{{key, QVariantList{1}}} << QStringLiteral("noArgs");
    // The value 5 is no list, so the key is ignored and the notification is passed. It has no
    // detail, hence the trailing space.
    QTest::newRow("not a list: the notification instead")
        << QByteArray("onNotification") << QVariantMap{{key, 5}} << QStringLiteral("Changed from poster ");
}

void Test_deferredcalls::bindingPassesNotificationOrListedArguments()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantMap, userInfo);
    QFETCH(QString, expected);
    QStringList log;
    Recorder target(&log);
    QObject poster;
    poster.setObjectName(QStringLiteral("poster"));
    // Nothing unbinds this at the end: destroying the target has to drop the binding, and
    // cleanup() checks that it did.
    bind_notification(&poster, QStringLiteral("Changed"), &target, method.constData());
    QCOMPARE(registered_calls(&target), entries({"Changed"}));
    NotificationCenter::defaultCenter().post(QStringLiteral("Changed"), &poster, userInfo);
    QCOMPARE(log, QStringList{expected}); // delivered synchronously
}

void Test_deferredcalls::bindingListensToItsSenderAndNameOnly()
{
    QStringList log;
    Recorder target(&log);
    QObject poster, otherPoster;
    poster.setObjectName(QStringLiteral("poster"));
    otherPoster.setObjectName(QStringLiteral("other"));
    bind_notification(&poster, QStringLiteral("Changed"), &target, "onNotification");
    bind_notification(nullptr, QStringLiteral("Anyone"), &target, "onNotification");
    auto &centre = NotificationCenter::defaultCenter();
    // Of the five posts, the first has the wrong sender and the second an unbound name. The other
    // three match, one of them without any sender.
    centre.post(QStringLiteral("Changed"), &otherPoster);
    centre.post(QStringLiteral("Unrelated"), &poster);
    centre.post(QStringLiteral("Changed"), &poster);
    centre.post(QStringLiteral("Anyone"), &otherPoster);
    centre.post(QStringLiteral("Anyone"), nullptr);
    QCOMPARE(log, (QStringList{QStringLiteral("Changed from poster "), QStringLiteral("Anyone from other "),
                               QStringLiteral("Anyone from nobody ")}));
    // A null sender also removes a binding that was made for one particular sender, here poster.
    unbind_notification(nullptr, QStringLiteral("Changed"), &target);
    unbind_notification(nullptr, QStringLiteral("Anyone"), &target);
}

void Test_deferredcalls::secondBindingIsIgnored()
{
    QStringList log;
    Recorder target(&log);
    QObject poster, otherPoster;
    poster.setObjectName(QStringLiteral("poster"));
    bind_notification(&poster, QStringLiteral("Changed"), &target, "onNotification");
    // One target can hold one binding per notification name. Neither another sender nor another
    // operation makes this or the next call count as new, and the first binding stays as it was.
    bind_notification(&otherPoster, QStringLiteral("Changed"), &target, "noArgs");
    bind_notification(&poster, QStringLiteral("Changed"), &target, "noArgs");
    QCOMPARE(registered_calls(&target), entries({"Changed"}));
    auto &centre = NotificationCenter::defaultCenter();
    // Stays silent, which shows that the ignored binding did not widen the first one to another
    // sender.
    centre.post(QStringLiteral("Changed"), &otherPoster);
    centre.post(QStringLiteral("Changed"), &poster);
    QCOMPARE(log, QStringList{QStringLiteral("Changed from poster ")});
    unbind_notification(&poster, QStringLiteral("Changed"), &target);
}

void Test_deferredcalls::unbindRemovesForEverySender()
{
    QStringList log;
    Recorder target(&log);
    Recorder other(&log, QStringLiteral("other"));
    QObject poster, unrelated;
    bind_notification(&poster, QStringLiteral("Changed"), &target, "noArgs");
    bind_notification(&poster, QStringLiteral("Changed"), &other, "noArgs");
    eval_func_after(&target, "record", {QStringLiteral("deferred")}, 0.01);
    // The sender given here never had a binding, yet the one made for poster goes: name and target
    // decide. The deferred call and the other target's binding must stay.
    unbind_notification(&unrelated, QStringLiteral("Changed"), &target);
    QCOMPARE(registered_calls(&target), entries({"record"}));
    NotificationCenter::defaultCenter().post(QStringLiteral("Changed"), &poster);
    QCOMPARE(log, QStringList{QStringLiteral("other noArgs")});
    // A second removal finds nothing and must pass without complaint.
    unbind_notification(nullptr, QStringLiteral("Changed"), &target); // nothing left to remove
    unbind_notification(nullptr, QStringLiteral("Changed"), &other);
    // The deferred call is still pending here, so the test waits until it has run and left the
    // registry.
    QTRY_COMPARE_WITH_TIMEOUT(registered_calls(), QStringList(), Patience);
}

// The first post logs "unbinding" and still reaches the later target, so removing an entry in
// mid-delivery must not skip its successor. The second post reaches just the later one, which
// makes three entries in all.
void Test_deferredcalls::bindingUnbindingItselfDuringDelivery()
{
    QStringList log;
    Recorder target(&log);
    Recorder later(&log, QStringLiteral("later"));
    QObject poster;
    bind_notification(&poster, QStringLiteral("Changed"), &target, "unbindSelf");
    bind_notification(&poster, QStringLiteral("Changed"), &later, "noArgs");
    auto &centre = NotificationCenter::defaultCenter();
    centre.post(QStringLiteral("Changed"), &poster);
    centre.post(QStringLiteral("Changed"), &poster);
    QCOMPARE(log, (QStringList{QStringLiteral("unbinding"), QStringLiteral("later noArgs"),
                               QStringLiteral("later noArgs")}));
    QCOMPARE(registered_calls(&target), QStringList());
    unbind_notification(nullptr, QStringLiteral("Changed"), &later);
}

void Test_deferredcalls::unknownOperationIsNotBound()
{
    QStringList log;
    Recorder target(&log);
    // An unknown name is refused while binding, so the warning carries the name of the binding
    // function.
    QTest::ignoreMessage(QtWarningMsg, "bind_notification: Recorder has no operation nosuch");
    bind_notification(nullptr, QStringLiteral("Changed"), &target, "nosuch");
    QCOMPARE(registered_calls(&target), QStringList());

    // An operation that cannot take what a notification carries is reported when it arrives.
    bind_notification(nullptr, QStringLiteral("Changed"), &target, "overloaded(int)");
    // The operation exists, so binding it succeeds and the mismatch appears at delivery. The
    // warning then starts with the registry entry's description instead of a function name.
    QTest::ignoreMessage(
        QtWarningMsg,
        "__NotificationProxy:Changed: Recorder::overloaded(int) cannot take argument 1 of type Notification");
    NotificationCenter::defaultCenter().post(QStringLiteral("Changed"), nullptr);
    QVERIFY(log.isEmpty());
    unbind_notification(nullptr, QStringLiteral("Changed"), &target);
}

// The delayed calls need an event loop, and the QCoreApplication made by this macro provides one
// without a display.
QTEST_GUILESS_MAIN(Test_deferredcalls)
#include "tst_deferredcalls.moc"
