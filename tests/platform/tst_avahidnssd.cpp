/*
 * Exercises the Avahi-backed DnsSd in two layers. The watch and timeout tests drive the function
 * table of AvahiQtPoll directly, with socket pairs and clock times, and need no daemon. The
 * remaining tests publish, browse and resolve through AvahiDnsSd clients that talk to one private
 * daemon, started in initTestCase and shared between them, so a test that stops it has to start it
 * again. Results arrive through the Qt event loop, which is why the checks wait with QTRY macros.
 * When the daemon is unavailable those tests skip, and main reports that with an exit code of its
 * own.
 */
#include "platform/avahidnssd.h"
#include "platform/avahipoll.h"
#include "support/privateavahi.h"

#include <avahi-common/watch.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>

using namespace Qt::StringLiterals;

// Has to stand at global scope, because the macro specialises a Qt template; inside the anonymous
// namespace below it would not compile.
Q_DECLARE_METATYPE(DnsSdService)

namespace {

// Gives the tests one valid IPP service that differs by name and TXT alone. Host, domain and
// addresses keep their defaults; resolving is what fills them in.
DnsSdService printer(const QString &name, const QList<QByteArray> &txt = {})
{
    DnsSdService service;
    service.name = name;
    service.type = u"_ipp._tcp"_s;
    service.port = 631;
    service.txt = txt;
    // The subtype is spelled out in full, since a bare "_universal" is one of the publications
    // expected to fail further down.
    service.subtypes = {u"_universal._sub._ipp._tcp"_s};
    return service;
}

// What a browser has seen so far, by name.
struct Sightings
{
    // Both lambdas hold the address of this object, so it must not be moved or die while the
    // browser can still emit. Signals sent before construction are missed, so it is built right
    // after browse(), before the event loop runs again.
    explicit Sightings(DnsSdBrowser &browser)
    {
        QObject::connect(&browser, &DnsSdBrowser::serviceAdded, &browser, [this](const DnsSdService &s) { added << s; });
        QObject::connect(&browser, &DnsSdBrowser::serviceRemoved, &browser, [this](const DnsSdService &s) { removed << s.name; });
    }
    // Answers whether the name was ever reported, not whether it is there now: a removal leaves
    // the entry in added. A test that waits for a second sighting has to clear added first.
    bool sawAdded(const QString &name) const
    {
        return std::any_of(added.begin(), added.end(), [&name](const DnsSdService &s) { return s.name == name; });
    }
    // Returns the first sighting of that name, or a default-constructed service when there is
    // none, so callers wait for sawAdded() before they use the result.
    DnsSdService addedNamed(const QString &name) const
    {
        for (const DnsSdService &s : added)
            if (s.name == name)
                return s;
        return {};
    }
    QList<DnsSdService> added;
    QStringList removed;
};

// Turns the callback of resolve() into a plain return value by running the event loop until it has
// been called. An empty result means either that the resolver reported nothing or that the wait
// ran out, and the latter is also recorded as a test failure.
std::optional<DnsSdService> resolveNow(DnsSd &dnsSd, const DnsSdService &service)
{
    std::optional<DnsSdService> result;
    bool done = false;
    dnsSd.resolve(service, [&](const std::optional<DnsSdService> &resolved) {
        result = resolved;
        done = true;
    });
    // The QTRY macros contain a bare return, which does not compile in a function that returns a
    // value. The void lambda takes that return, and control then goes on to the line below.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 15000); }();
    return result;
}

// A watch of the poll adapter on one end of a socket pair; it records the first report and frees
// itself from inside that callback, as Avahi does with the watches of a closing connection.
struct WatchProbe
{
    // Kept here because the callback is handed just the watch and the userdata, yet needs the
    // function table to query and free the watch.
    const AvahiPoll *api;
    QList<int> events;

    static void callback(AvahiWatch *watch, int, AvahiWatchEvent event, void *userdata)
    {
        auto *self = static_cast<WatchProbe *>(userdata);
        self->events << int(event);
        // While a callback runs, watch_get_events() must agree with the event passed in. This has
        // to be asked before watch_free(), after which the pointer is dead.
        QCOMPARE(self->api->watch_get_events(watch), event);
        self->api->watch_free(watch);
    }
};

// Counts the calls and keeps the time of the latest one. Unlike WatchProbe it leaves its timeout
// alone, so a timeout that wrongly repeated would show up as a higher count.
struct TimeoutProbe
{
    int calls = 0;
    timeval calledAt{};

    static void callback(AvahiTimeout *, void *userdata)
    {
        auto *self = static_cast<TimeoutProbe *>(userdata);
        ++self->calls;
        // The same clock as in fromNow(), so that the two times can be compared.
        gettimeofday(&self->calledAt, nullptr);
    }
};

// Works in whole microseconds so that the carry into the seconds comes out right: 10 s 990000 µs
// plus 30 ms is 11020000 µs, which splits into 11 s and 20000 µs. A negative argument gives a time
// in the past.
timeval fromNow(qint64 milliseconds)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    const qint64 micros = qint64(now.tv_sec) * 1000000 + now.tv_usec + milliseconds * 1000;
    return timeval{time_t(micros / 1000000), suseconds_t(micros % 1000000)};
}

// Seconds decide first and microseconds only break a tie: {11, 20000} is not before {10, 990000},
// although its microseconds are fewer.
bool notBefore(const timeval &a, const timeval &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec >= b.tv_usec);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data to get the rows for the test of the same name.
class TestAvahiDnsSd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void watchReportsWhatHappened_data();
    void watchReportsWhatHappened();
    void watchFreedInsideItsCallbackIsQuiet();
    void timeoutFiresNotBeforeItsTimeAndPastOnesAtOnce();
    void disabledTimeoutStaysQuiet();

    void publishedServiceIsFoundAndResolved();
    void publicationThatAvahiRefusesFails_data();
    void publicationThatAvahiRefusesFails();
    void secondPublicationOfANameIsRenamed();
    void changedTxtReachesTheNetwork();
    void restartedDaemonGetsOurServicesAgain();
    void daemonThatStartsLaterStillGetsThem();

public:
    // A test was skipped for want of the private daemon.
    bool lackedDaemon() const { return m_lackedDaemon; }

private:
    bool daemonUp() const;
    // Set by REQUIRE_DAEMON and never cleared, so one skipped test is enough for main() to see it
    // after the run.
    bool m_lackedDaemon = false;

    std::unique_ptr<PrivateAvahi> m_avahi;
};

// Prepares what the whole run shares. The result of startDaemon() is not checked here, because a
// failure must not fail the poll tests; the daemon tests find its text in failure() and skip with
// it.
void TestAvahiDnsSd::initTestCase()
{
    qRegisterMetaType<DnsSdService>();
    m_avahi = std::make_unique<PrivateAvahi>();
    // libdbus reads the system bus address once per process: set it before any client exists.
    if (!m_avahi->busAddress().isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_avahi->busAddress().toUtf8());
    m_avahi->startDaemon();
}

void TestAvahiDnsSd::cleanupTestCase()
{
    m_avahi.reset();
}

// Goes by the recorded failure text alone; no process is probed here.
bool TestAvahiDnsSd::daemonUp() const
{
    return m_avahi && m_avahi->failure().isEmpty();
}

// A macro and not a function, because QSKIP returns from the function it stands in and would
// otherwise leave just the helper. The flag is set first, as nothing after QSKIP runs.
#define REQUIRE_DAEMON()                                                                                                \
    do {                                                                                                                \
        if (!daemonUp()) {                                                                                              \
            m_lackedDaemon = true;                                                                                      \
            QSKIP(qPrintable(m_avahi->failure()));                                                                      \
        }                                                                                                               \
    } while (false)

void TestAvahiDnsSd::watchReportsWhatHappened_data()
{
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QString>("peerDoes");
    QTest::addColumn<int>("expected");

    QTest::newRow("input arrives") << int(AVAHI_WATCH_IN) << u"write"_s << int(AVAHI_WATCH_IN);
    // A fresh socket has free buffer space, so it is writable without any act of the peer.
    QTest::newRow("room for output") << int(AVAHI_WATCH_OUT) << u"nothing"_s << int(AVAHI_WATCH_OUT);
    // End of file makes the socket readable as well as hung up, so a reader expects both bits in
    // one report.
    QTest::newRow("peer hangs up on a reader") << int(AVAHI_WATCH_IN) << u"close"_s << int(AVAHI_WATCH_IN | AVAHI_WATCH_HUP);
    QTest::newRow("peer hangs up on a writer") << int(AVAHI_WATCH_OUT) << u"close"_s << int(AVAHI_WATCH_OUT | AVAHI_WATCH_HUP);
}

// Each row opens a socket pair, watches one end, lets the peer act on the other and compares the
// single report with the expected bits.
void TestAvahiDnsSd::watchReportsWhatHappened()
{
    QFETCH(int, wanted);
    QFETCH(QString, peerDoes);
    QFETCH(int, expected);

    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    // Declared before the poll, so it runs after the poll is destroyed: the descriptor stays open
    // as long as the adapter may be watching it.
    const auto closeEnds = qScopeGuard([&] {
        ::close(ends[0]);
        if (ends[1] >= 0)
            ::close(ends[1]);
    });
    AvahiQtPoll poll;
    WatchProbe probe{poll.poll(), {}};
    poll.poll()->watch_new(poll.poll(), ends[0], AvahiWatchEvent(wanted), WatchProbe::callback, &probe);

    if (wanted == AVAHI_WATCH_IN) {
        QTest::qWait(0); // a reader is not called before something happens
        QVERIFY(probe.events.isEmpty());
    }
    if (peerDoes == u"write"_s)
        QCOMPARE(::write(ends[1], "x", 1), 1);
    else if (peerDoes == u"close"_s) {
        ::close(ends[1]);
        // Marks this end as closed, so the guard does not close the number a second time when it
        // may already belong to another descriptor.
        ends[1] = -1;
    }
    QTRY_COMPARE(probe.events.size(), 1);
    QCOMPARE(probe.events.front(), expected);
}

// Asks for both directions and makes both ready before the event loop runs, so a second report
// could already be due when the first callback frees the watch. The count alone is checked, not
// which event came first.
void TestAvahiDnsSd::watchFreedInsideItsCallbackIsQuiet()
{
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    const auto closeEnds = qScopeGuard([&] {
        ::close(ends[0]);
        ::close(ends[1]);
    });
    AvahiQtPoll poll;
    WatchProbe probe{poll.poll(), {}};
    poll.poll()->watch_new(poll.poll(), ends[0], AvahiWatchEvent(AVAHI_WATCH_IN | AVAHI_WATCH_OUT),
                                         WatchProbe::callback, &probe);
    QCOMPARE(::write(ends[1], "x", 1), 1);
    QTRY_COMPARE(probe.events.size(), 1);
    // Still readable and writable, but the watch is gone: nothing more may arrive.
    QTest::qWait(20);
    QCOMPARE(probe.events.size(), 1);
}

// One deadline lies 30 ms ahead and the other 10 s back, which covers both the waiting and the
// immediate case.
void TestAvahiDnsSd::timeoutFiresNotBeforeItsTimeAndPastOnesAtOnce()
{
    AvahiQtPoll poll;
    const AvahiPoll *api = poll.poll();
    TimeoutProbe soon;
    TimeoutProbe past;
    const timeval soonAt = fromNow(30);
    const timeval pastAt = fromNow(-10000);
    api->timeout_new(api, &soonAt, TimeoutProbe::callback, &soon);
    api->timeout_new(api, &pastAt, TimeoutProbe::callback, &past);

    QTRY_COMPARE(past.calls, 1);
    QTRY_COMPARE(soon.calls, 1);
    // Catches a timer that rounds down: firing after 29 ms would be too early. The upper limit is
    // just the patience of the QTRY macro.
    QVERIFY(notBefore(soon.calledAt, soonAt));
    // Both are one-shot until updated.
    QTest::qWait(50);
    QCOMPARE(soon.calls, 1);
    QCOMPARE(past.calls, 1);
}

// Covers three ways for a timeout to be off, next to a control that is due at the same moment as
// the withdrawn and the freed one. Once the control has fired, the others have had their chance.
void TestAvahiDnsSd::disabledTimeoutStaysQuiet()
{
    AvahiQtPoll poll;
    const AvahiPoll *api = poll.poll();
    TimeoutProbe never;
    TimeoutProbe withdrawn;
    TimeoutProbe freed;
    TimeoutProbe control;
    const timeval now = fromNow(0);
    // A null time creates the timeout disabled.
    api->timeout_new(api, nullptr, TimeoutProbe::callback, &never);
    AvahiTimeout *updated = api->timeout_new(api, &now, TimeoutProbe::callback, &withdrawn);
    api->timeout_update(updated, nullptr);
    // Freed before the event loop has run, although it is already due.
    api->timeout_free(api->timeout_new(api, &now, TimeoutProbe::callback, &freed));
    api->timeout_new(api, &now, TimeoutProbe::callback, &control);

    QTRY_COMPARE(control.calls, 1);
    QTest::qWait(20);
    QCOMPARE(never.calls, 0);
    QCOMPARE(withdrawn.calls, 0);
    QCOMPARE(freed.calls, 0);
}

// Follows one service from publication through browsing by type and by subtype to resolution, and
// at last to its withdrawal.
void TestAvahiDnsSd::publishedServiceIsFoundAndResolved()
{
    REQUIRE_DAEMON();
    AvahiDnsSd dnsSd;
    QTRY_VERIFY_WITH_TIMEOUT(dnsSd.isAvailable(), 10000);

    // The entries cover a plain pair, UTF-8 bytes outside ASCII and a key without a value. They
    // must come back byte for byte and in this order.
    const QList<QByteArray> txt = {"txtvers=1", "rp=printers/Print_to_Tolvaran", "note=Caf\xc3\xa9", "flag", "URF=none"};
    auto publication = dnsSd.publish(printer(u"Resolve Me"_s, txt));
    // The spy can be attached only after publish() has returned, so the test counts on the signal
    // coming later, from the event loop.
    QSignalSpy published(publication.get(), &DnsSdPublication::published);
    auto byType = dnsSd.browse(u"_ipp._tcp"_s);
    auto bySubtype = dnsSd.browse(u"_universal._sub._ipp._tcp"_s);
    Sightings typeSightings(*byType);
    Sightings subtypeSightings(*bySubtype);

    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, 10000);
    QCOMPARE(published.front().front().toString(), u"Resolve Me"_s);
    QTRY_VERIFY_WITH_TIMEOUT(typeSightings.sawAdded(u"Resolve Me"_s), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(subtypeSightings.sawAdded(u"Resolve Me"_s), 10000);

    const DnsSdService found = typeSightings.addedNamed(u"Resolve Me"_s);
    QVERIFY(found.isLocal);
    QVERIFY(found.isOurOwn);
    QCOMPARE(found.domain, u"local"_s);

    const std::optional<DnsSdService> resolved = resolveNow(dnsSd, found);
    QVERIFY(resolved);
    QCOMPARE(resolved->port, quint16(631));
    QCOMPARE(resolved->txt, txt);
    // Compares the whole list, so one more address, IPv6 for instance, would fail here.
    QCOMPARE(resolved->addresses, QStringList{u"127.0.0.1"_s});
    QVERIFY(!resolved->host.isEmpty());

    // Withdrawn with the object.
    publication.reset();
    QTRY_VERIFY_WITH_TIMEOUT(typeSightings.removed.contains(u"Resolve Me"_s), 10000);
}

void TestAvahiDnsSd::publicationThatAvahiRefusesFails_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("subtypes");
    QTest::addColumn<QList<QByteArray>>("txt");

    QTest::newRow("bare subtype") << u"_ipp._tcp"_s << QStringList{u"_universal"_s} << QList<QByteArray>{};
    QTest::newRow("not a service type") << u"ipp"_s << QStringList{} << QList<QByteArray>{};
    // "a=" and 254 letters make 256 bytes, one more than the length byte of a TXT string can
    // express.
    QTest::newRow("TXT string of 256 bytes") << u"_ipp._tcp"_s << QStringList{}
                                             << QList<QByteArray>{"a=" + QByteArray(254, 'x')};
}

// Puts one unacceptable part into an otherwise valid service. It must end in exactly one failed()
// whose text names the service, and in no published().
void TestAvahiDnsSd::publicationThatAvahiRefusesFails()
{
    REQUIRE_DAEMON();
    QFETCH(QString, type);
    QFETCH(QStringList, subtypes);
    QFETCH(QList<QByteArray>, txt);

    AvahiDnsSd dnsSd;
    QTRY_VERIFY_WITH_TIMEOUT(dnsSd.isAvailable(), 10000);
    DnsSdService service = printer(u"Refused"_s, txt);
    service.type = type;
    service.subtypes = subtypes;
    auto publication = dnsSd.publish(service);
    QSignalSpy failed(publication.get(), &DnsSdPublication::failed);
    QSignalSpy published(publication.get(), &DnsSdPublication::published);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    QVERIFY(failed.front().front().toString().contains(u"Refused"_s));
    QCOMPARE(published.size(), 0);
}

// Two clients claim one name with different records. The later one must take the next free name
// and report it through both its signal and name(), while the earlier one keeps its own.
void TestAvahiDnsSd::secondPublicationOfANameIsRenamed()
{
    REQUIRE_DAEMON();
    AvahiDnsSd dnsSd;
    AvahiDnsSd otherProcess; // a client of its own, as another program would have
    QTRY_VERIFY_WITH_TIMEOUT(dnsSd.isAvailable() && otherProcess.isAvailable(), 10000);

    // Records that differ under one name: the print server's queue and ours, say.
    auto first = otherProcess.publish(printer(u"AirPrint Twin"_s, {"rp=printers/Other"}));
    QSignalSpy firstPublished(first.get(), &DnsSdPublication::published);
    // The first claim has to be settled before the second is made, or it would be open which of
    // them gets renamed.
    QTRY_COMPARE_WITH_TIMEOUT(firstPublished.size(), 1, 10000);

    // Has to come before the action that logs the line. Qt Test also fails the test if the message
    // never arrives, so this checks the warning too.
    QTest::ignoreMessage(QtWarningMsg, R"(DNS-SD: the name "AirPrint Twin" (_ipp._tcp) is taken, publishing as "AirPrint Twin #2")");
    auto second = dnsSd.publish(printer(u"AirPrint Twin"_s, {"rp=printers/Print_to_Tolvaran"}));
    QSignalSpy secondPublished(second.get(), &DnsSdPublication::published);
    QTRY_COMPARE_WITH_TIMEOUT(secondPublished.size(), 1, 10000);
    QCOMPARE(secondPublished.front().front().toString(), u"AirPrint Twin #2"_s);
    QCOMPARE(second->name(), u"AirPrint Twin #2"_s);
    QCOMPARE(first->name(), u"AirPrint Twin"_s);

    auto browser = dnsSd.browse(u"_ipp._tcp"_s);
    Sightings sightings(*browser);
    QTRY_VERIFY_WITH_TIMEOUT(sightings.sawAdded(u"AirPrint Twin"_s) && sightings.sawAdded(u"AirPrint Twin #2"_s), 10000);
    // Both services come from this process, yet just the one published through the browsing client
    // counts as its own.
    QVERIFY(sightings.addedNamed(u"AirPrint Twin #2"_s).isOurOwn);
    QVERIFY(!sightings.addedNamed(u"AirPrint Twin"_s).isOurOwn);
}

// Replaces the TXT record of a live service and resolves until the new one is seen. The new list
// stands in place of the old, so vpid=1 must be gone and not merged in.
void TestAvahiDnsSd::changedTxtReachesTheNetwork()
{
    REQUIRE_DAEMON();
    AvahiDnsSd dnsSd;
    QTRY_VERIFY_WITH_TIMEOUT(dnsSd.isAvailable(), 10000);
    auto publication = dnsSd.publish(printer(u"Changing"_s, {"vpid=1"}));
    QSignalSpy published(publication.get(), &DnsSdPublication::published);
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, 10000);

    publication->updateTxt({"vpid=2", "qtotal=1"});
    auto browser = dnsSd.browse(u"_ipp._tcp"_s);
    Sightings sightings(*browser);
    QTRY_VERIFY_WITH_TIMEOUT(sightings.sawAdded(u"Changing"_s), 10000);
    // The daemon's cache may answer with the old record until the announcement of the new one
    // has flushed it.
    const auto txtNow = [&] {
        // Each attempt of the QTRY below calls this again and so resolves afresh. A failed
        // resolution gives an empty list, which does not match and leads to another attempt.
        const auto resolved = resolveNow(dnsSd, sightings.addedNamed(u"Changing"_s));
        return resolved ? resolved->txt : QList<QByteArray>{};
    };
    // The extra parentheses keep the preprocessor from splitting the argument at the comma inside
    // the braces.
    QTRY_COMPARE_WITH_TIMEOUT(txtNow(), (QList<QByteArray>{"vpid=2", "qtotal=1"}), 10000);
}

// Publication and browser objects must live through a daemon restart without being made anew: the
// same publication reports a second time and the same browser sees the service leave and return.
void TestAvahiDnsSd::restartedDaemonGetsOurServicesAgain()
{
    REQUIRE_DAEMON();
    AvahiDnsSd dnsSd;
    QTRY_VERIFY_WITH_TIMEOUT(dnsSd.isAvailable(), 10000);
    auto publication = dnsSd.publish(printer(u"Survivor"_s, {"vpid=7"}));
    QSignalSpy published(publication.get(), &DnsSdPublication::published);
    auto browser = dnsSd.browse(u"_ipp._tcp"_s);
    Sightings sightings(*browser);
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(sightings.sawAdded(u"Survivor"_s), 10000);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^DNS-SD: lost the Avahi daemon .*; waiting for it$"_s));
    m_avahi->stopDaemon();
    QTRY_VERIFY_WITH_TIMEOUT(!dnsSd.isAvailable(), 10000);
    // The loss of the daemon itself has to count as removal, since no daemon is left to announce
    // it.
    QTRY_VERIFY(sightings.removed.contains(u"Survivor"_s));

    QTest::ignoreMessage(QtWarningMsg, "DNS-SD: the Avahi daemon is running, publishing our services");
    // Without this the sighting from before the restart would satisfy the wait below at once. It
    // is cleared before the start, so that no new sighting is lost.
    sightings.added.clear();
    QVERIFY2(m_avahi->startDaemon(), qPrintable(m_avahi->failure()));
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 2, 10000);
    QCOMPARE(published.back().front().toString(), u"Survivor"_s);
    // The browser that lived through it finds the service anew, TXT and all.
    QTRY_VERIFY_WITH_TIMEOUT(sightings.sawAdded(u"Survivor"_s), 10000);
    const auto resolved = resolveNow(dnsSd, sightings.addedNamed(u"Survivor"_s));
    QVERIFY(resolved);
    QCOMPARE(resolved->txt, QList<QByteArray>{"vpid=7"});
}

// A client made while no daemon runs must keep its publication waiting and deliver it once the
// daemon appears.
void TestAvahiDnsSd::daemonThatStartsLaterStillGetsThem()
{
    REQUIRE_DAEMON();
    m_avahi->stopDaemon();
    // Runs on each way out from here, including the early return of a failed check, so the daemon
    // is not left stopped.
    const auto restart = qScopeGuard([this] {
        if (!m_avahi->startDaemon())
            qWarning("%s", qPrintable(m_avahi->failure()));
    });

    QTest::ignoreMessage(QtWarningMsg, "DNS-SD: the Avahi daemon is not running; waiting for it");
    AvahiDnsSd dnsSd;
    QVERIFY(!dnsSd.isAvailable());
    auto publication = dnsSd.publish(printer(u"Latecomer"_s));
    QSignalSpy published(publication.get(), &DnsSdPublication::published);
    QSignalSpy failed(publication.get(), &DnsSdPublication::failed);
    // With no daemon the callback must still come, and with nothing in it; a resolve that stayed
    // silent would fail inside resolveNow().
    QVERIFY(!resolveNow(dnsSd, printer(u"Latecomer"_s)));

    QTest::ignoreMessage(QtWarningMsg, "DNS-SD: the Avahi daemon is running, publishing our services");
    QVERIFY2(m_avahi->startDaemon(), qPrintable(m_avahi->failure()));
    QTRY_COMPARE_WITH_TIMEOUT(published.size(), 1, 10000);
    QVERIFY(dnsSd.isAvailable());
    // Waiting for a daemon is not a failure, so the publication must not have reported one in the
    // meantime.
    QCOMPARE(failed.size(), 0);
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    TestAvahiDnsSd test;
    const int failures = QTest::qExec(&test, argc, argv);
    // Real failures win: with two failed tests the result is 2 even if others were skipped. The
    // special code replaces 0 alone, so a run without the daemon does not pass for a full one.
    return failures == 0 && test.lackedDaemon() ? withoutDaemonExitCode : failures;
}
#include "tst_avahidnssd.moc"
