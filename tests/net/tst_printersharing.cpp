/*
 * Checks that the print queue on this machine is picked out among the announced printers and
 * announced a second time under the universal subtype. In most tests a FakeDnsSd is installed
 * through setDnsSd: advertiseItself starts the browsers, find reports a service, answer completes
 * its resolution, and the test then reads the settings and the publications. init and cleanup
 * build and take down that arrangement around every test, in an order that matters because the
 * locality test runs on a pool thread. The last test does the same against a real Avahi daemon,
 * and main turns the lack of one into an exit code of its own.
 */
#include "net/printersharing.h"

#include "foundation/settings.h"
#include "platform/avahidnssd.h"
#include "platform/dnssd.h"
#include "support/privateavahi.h"

#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Travels from the adminurl entry of a resolved service into the air_printer setting, and from
// there into the adminurl and rp of our own announcement.
const QString adminUrl = u"http://vm.local:631/printers/Print_to_Tolvaran"_s;
// In the list of host addresses that makeSharing supplies, so a service with it counts as local.
const QString hostAddress = u"10.1.2.3"_s;
// From a range reserved for documentation, so no real machine should have it either;
// hostAddressesDefaultToTheMachinesOwn relies on that.
const QString elsewhere = u"192.0.2.7"_s;

// Belongs to whoever called publish(); destroying it is how an announcement is withdrawn, which
// livePublications then sees.
class FakePublication final : public DnsSdPublication
{
public:
    explicit FakePublication(const DnsSdService &service)
        : service(service)
    {
    }
    QString name() const override { return service.name; }
    void updateTxt(const QList<QByteArray> &txt) override { service.txt = txt; }

    DnsSdService service;
};

// Reports nothing by itself. The test emits its signals from outside, through find() or directly.
class FakeBrowser final : public DnsSdBrowser
{
public:
    explicit FakeBrowser(const QString &type)
        : type(type)
    {
    }
    const QString type;
};

// DNS-SD as the test tells it: browsers report what the test finds, resolutions wait for the
// test's answer, publications are kept for inspection.
class FakeDnsSd final : public DnsSd
{
public:
    // Stays in the list after it was answered, so an index keeps meaning the same resolution.
    struct Resolution
    {
        DnsSdService service;
        Resolved done;
    };

    bool isAvailable() const override { return true; }

    // The caller gets ownership. The fake keeps a QPointer, which turns null on withdrawal, and a
    // copy of the service in a list that never shrinks, so published.size() counts every
    // announcement made so far.
    std::unique_ptr<DnsSdPublication> publish(const DnsSdService &service) override
    {
        auto publication = std::make_unique<FakePublication>(service);
        publications << publication.get();
        published << service;
        return publication;
    }

    std::unique_ptr<DnsSdBrowser> browse(const QString &type, const QString &) override
    {
        auto browser = std::make_unique<FakeBrowser>(type);
        browsers << browser.get();
        return browser;
    }

    // Stores the callback without calling it, which lets a test answer late, out of order or not
    // at all.
    void resolve(const DnsSdService &service, Resolved done) override { resolutions << Resolution{service, std::move(done)}; }

    // Skips browsers that have been destroyed and returns null when none of this type is left.
    FakeBrowser *browser(const QString &type) const
    {
        for (const QPointer<FakeBrowser> &browser : browsers)
            if (browser && browser->type == type)
                return browser;
        return nullptr;
    }

    // Needs a live browser of this type, so advertiseItself has to have run.
    void find(const QString &type, const DnsSdService &service) { emit browser(type)->serviceAdded(service); }

    // The index follows the order in which resolutions were requested.
    void answer(qsizetype resolution, const std::optional<DnsSdService> &result) { resolutions[resolution].done(result); }

    // Publications still alive.
    int livePublications() const
    {
        return int(std::count_if(publications.begin(), publications.end(), [](const auto &p) { return !p.isNull(); }));
    }

    QList<QPointer<FakePublication>> publications;
    QList<DnsSdService> published;
    QList<QPointer<FakeBrowser>> browsers;
    QList<Resolution> resolutions;
};

// The record as the print server writes it, without a vpid entry: that is what tells it from our
// own announcement. The rp has no leading slash.
QList<QByteArray> cupsTxt(const QString &rp = u"printers/Print_to_Tolvaran"_s)
{
    return {"txtvers=1", "qtotal=1", "rp=" + rp.toUtf8(), "ty=Tolvaran Printer", "adminurl=" + adminUrl.toUtf8(),
            "note=", "priority=0", "product=(Tolvaran)", "pdl=application/pdf", "UUID=5e1a-...", "TLS=1.2", "URF=none"};
}

// What the print server's announcement of a queue looks like once resolved.
DnsSdService announcement(const QString &name, const QList<QByteArray> &txt, const QStringList &addresses)
{
    DnsSdService service;
    service.name = name;
    service.type = u"_ipp._tcp"_s;
    service.host = u"vm.local"_s;
    service.port = 631;
    service.txt = txt;
    service.addresses = addresses;
    return service;
}

// As a browser reports a service: a name and a type but no host, port or record yet, so it has to
// be resolved before anything can be decided.
DnsSdService found(const QString &name, const QString &type = u"_ipp._tcp"_s, bool ourOwn = false)
{
    DnsSdService service;
    service.name = name;
    service.type = type;
    service.isOurOwn = ourOwn;
    return service;
}

QList<QByteArray> keysOf(const QList<QByteArray> &txt)
{
    QList<QByteArray> keys;
    for (const QByteArray &entry : txt)
        keys << entry.left(entry.indexOf('='));
    return keys;
}

// Gives the first match. The "=" is part of the comparison, so a key cannot match a longer one
// that begins with it. A missing key and an empty value both come back empty.
QByteArray valueOf(const QList<QByteArray> &txt, const QByteArray &key)
{
    for (const QByteArray &entry : txt)
        if (entry.startsWith(key + '='))
            return entry.mid(key.size() + 1);
    return {};
}

} // namespace

// Every test starts with an empty settings file, a new FakeDnsSd and a PrinterSharing that is not
// browsing yet; a test calls advertiseItself when its settings are ready.
class TestPrinterSharing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resolvedServiceDecides_data();
    void resolvedServiceDecides();
    void hostAddressesDefaultToTheMachinesOwn();
    void localityTestRunsAwayFromTheMainThread();
    void announcementCarriesTheAirPrintRecord();
    void txtRecordFromAddress_data();
    void txtRecordFromAddress();
    void publishesOnceWhileRunningWithANewVpidEachTime();
    void settingsDecidePublishing_data();
    void settingsDecidePublishing();
    void everyFoundServiceIsResolved_data();
    void everyFoundServiceIsResolved();
    void resolutionAfterTheTimeOutIsIgnored();
    void printServerUniversalAnnouncementWins_data();
    void printServerUniversalAnnouncementWins();
    void failedPublicationIsLoggedAndStillRuns();
    void withoutDnsSdNothingIsAnnounced();
    void queueFoundAmongTwentyPrintersOnARealDaemon();

public:
    bool lackedDaemon() const { return m_lackedDaemon; }

private:
    // Finds and resolves one service, waiting for whatever the resolution leads to.
    void findAndResolve(const DnsSdService &resolved);
    std::unique_ptr<PrinterSharing> makeSharing();

    // Set by the real-daemon test when it has to skip, and read by main after the run, since a
    // skipped test does not count as a failure.
    bool m_lackedDaemon = false;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<FakeDnsSd> m_dnsSd;
    std::unique_ptr<PrinterSharing> m_sharing;
};

void TestPrinterSharing::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_folder->filePath(u"Tolvaran.conf"_s));
    m_dnsSd = std::make_unique<FakeDnsSd>();
    // Installed before the first browse or publish, so no test reaches the DNS-SD of the machine
    // it runs on.
    setDnsSd(m_dnsSd.get());
    m_sharing = makeSharing();
}

void TestPrinterSharing::cleanup()
{
    // First of all, so that nothing browses or publishes any more while the rest is taken down.
    m_sharing.reset();
    // A locality test may still be running on the pool; it has to end before the objects below go.
    QThreadPool::globalInstance()->waitForDone();
    // The fake is taken out of use before it is destroyed, so no pointer to it is left behind.
    setDnsSd(nullptr);
    m_dnsSd.reset();
    m_settings.reset();
    m_folder.reset();
}

// Supplies fixed host addresses, which makes the results independent of the machine. The IPv6 one
// is there for the row that expects it not to count.
std::unique_ptr<PrinterSharing> TestPrinterSharing::makeSharing()
{
    return std::make_unique<PrinterSharing>(*m_settings, [] { return QStringList{u"127.0.0.1"_s, hostAddress, u"fe80::1"_s}; });
}

// Needs advertiseItself to have run. On return the outcome is final, so callers can compare at
// once without waiting.
void TestPrinterSharing::findAndResolve(const DnsSdService &resolved)
{
    m_dnsSd->find(u"_ipp._tcp"_s, found(resolved.name));
    QVERIFY(!m_dnsSd->resolutions.isEmpty());
    // The last resolution is the one that find() has just caused.
    m_dnsSd->answer(m_dnsSd->resolutions.size() - 1, resolved);
    // Whatever the locality test started has finished and reported back.
    QThreadPool::globalInstance()->waitForDone();
    // The pool thread's result reaches this thread through the event loop; waiting for the pool
    // alone would leave it queued.
    QCoreApplication::processEvents();
}

// Each row changes one thing about the record or the addresses, so a failure points at a single
// condition.
void TestPrinterSharing::resolvedServiceDecides_data()
{
    QTest::addColumn<QList<QByteArray>>("txt");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("queueFound");

    const QList<QByteArray> queue = cupsTxt();
    QTest::newRow("the queue on this machine") << queue << QStringList{hostAddress} << true;
    // One local address among several is enough.
    QTest::newRow("one of its addresses is ours") << queue << QStringList{elsewhere, hostAddress} << true;
    // A vpid entry marks an announcement of ours. Without this test we would find our own
    // announcement and take it for the print server's.
    QTest::newRow("our own announcement") << (queue + QList<QByteArray>{"vpid=6F1C"}) << QStringList{hostAddress} << false;
    QTest::newRow("ours from another machine") << (queue + QList<QByteArray>{"vpid=6F1C"}) << QStringList{elsewhere} << false;
    // The key alone is enough, with no "=" after it.
    QTest::newRow("vpid without a value") << (queue + QList<QByteArray>{"vpid"}) << QStringList{hostAddress} << false;
    // Keys compare without regard to case, and the entry may stand anywhere in the record.
    QTest::newRow("vpid in capitals") << (QList<QByteArray>{"VPID=1"} + queue) << QStringList{hostAddress} << false;
    QTest::newRow("another queue") << cupsTxt(u"printers/Laser"_s) << QStringList{hostAddress} << false;
    // Unlike the keys, the queue name has to match in case.
    QTest::newRow("queue name differs in case") << cupsTxt(u"printers/print_to_tolvaran"_s) << QStringList{hostAddress} << false;
    QTest::newRow("the queue on another machine") << queue << QStringList{elsewhere} << false;
    // fe80::1 is among the host addresses, and still does not make the service local.
    QTest::newRow("only an IPv6 address, ours") << queue << QStringList{u"fe80::1"_s} << false;
    QTest::newRow("no addresses") << queue << QStringList{} << false;
    // The adminurl and the rp are both required; this row and the next leave out one each.
    QTest::newRow("no adminurl") << QList<QByteArray>{"rp=printers/Print_to_Tolvaran"} << QStringList{hostAddress} << false;
    QTest::newRow("no rp") << QList<QByteArray>{"adminurl=" + adminUrl.toUtf8()} << QStringList{hostAddress} << false;
}

void TestPrinterSharing::resolvedServiceDecides()
{
    QFETCH(QList<QByteArray>, txt);
    QFETCH(QStringList, addresses);
    QFETCH(bool, queueFound);

    // Sharing is on in every row, so finding the queue is what decides whether anything is
    // published.
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    findAndResolve(announcement(u"Tolvaran @ vm"_s, txt, addresses));

    // The setting, the publication and the running state have to agree in each row.
    QCOMPARE(m_settings->stringForKey(u"air_printer"_s), queueFound ? adminUrl : QString());
    QCOMPARE(m_dnsSd->published.size(), queueFound ? 1 : 0);
    QCOMPARE(m_sharing->airprinterRunning(), queueFound);
}

// Here no address function is passed, so the machine's real addresses decide. Loopback is one of
// them, the documentation address is not.
void TestPrinterSharing::hostAddressesDefaultToTheMachinesOwn()
{
    PrinterSharing sharing(*m_settings);
    QSignalSpy tested(&sharing, &PrinterSharing::serviceTested);
    sharing.advertiseItself();
    // Handed in directly, without a browser or a resolution before it.
    sharing.netServiceDidResolveAddress(announcement(u"Loopback"_s, cupsTxt(), {u"127.0.0.1"_s}));
    sharing.netServiceDidResolveAddress(announcement(u"Documentation net"_s, cupsTxt(), {elsewhere}));
    QTRY_COMPARE(tested.size(), 2);
    // The two tests run on the pool and may finish in either order, so the results are compared by
    // name.
    QMap<QString, bool> local;
    for (const QVariantList &result : std::as_const(tested))
        local[result.at(0).toString()] = result.at(1).toBool();
    QCOMPARE(local, (QMap<QString, bool>{{u"Loopback"_s, true}, {u"Documentation net"_s, false}}));
}

void TestPrinterSharing::localityTestRunsAwayFromTheMainThread()
{
    // Atomic because the pool thread writes it and this thread reads it.
    std::atomic<QThread *> askedOn = nullptr;
    PrinterSharing sharing(*m_settings, [&askedOn] {
        askedOn = QThread::currentThread();
        return QStringList{hostAddress};
    });
    // A plain pointer will do: with the test object as context, the lambda below runs on the test
    // object's thread.
    QThread *reportedOn = nullptr;
    connect(&sharing, &PrinterSharing::serviceTested, this, [&reportedOn] { reportedOn = QThread::currentThread(); });
    sharing.advertiseItself();
    sharing.netServiceDidResolveAddress(announcement(u"Queue"_s, cupsTxt(), {hostAddress}));

    QTRY_VERIFY(reportedOn);
    QVERIFY(askedOn.load());
    QVERIFY(askedOn.load() != QThread::currentThread());
    QCOMPARE(reportedOn, QThread::currentThread());
    // Sharing was never switched on here: the queue's address is remembered all the same, and only
    // the announcement depends on that switch.
    QCOMPARE(m_settings->stringForKey(u"air_printer"_s), adminUrl);
}

void TestPrinterSharing::announcementCarriesTheAirPrintRecord()
{
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    findAndResolve(announcement(u"Tolvaran @ vm"_s, cupsTxt(), {hostAddress}));

    QCOMPARE(m_dnsSd->published.size(), 1);
    const DnsSdService &service = m_dnsSd->published.front();
    QCOMPARE(service.name, u"AirPrint Tolvaran"_s);
    QCOMPARE(service.type, u"_ipp._tcp"_s);
    QCOMPARE(service.subtypes, QStringList{u"_universal._sub._ipp._tcp"_s});
    QCOMPARE(service.port, quint16(631));
    QCOMPARE(service.host, QString());
    // Order counts: the nine entries with known values come first, so they can be compared as a
    // block, and the random vpid comes last.
    QCOMPARE(keysOf(service.txt), (QList<QByteArray>{"txtvers", "qtotal", "rp", "adminurl", "pdl", "product", "ty", "note", "URF", "vpid"}));
    // The record is written anew, not copied from the print server: cupsTxt has another product
    // and a pdl of just application/pdf.
    const QList<QByteArray> fixed = {
        "txtvers=1",
        "qtotal=1",
        "rp=printers/Print_to_Tolvaran",
        "adminurl=" + adminUrl.toUtf8(),
        "pdl=application/pdf,application/postscript,image/jpeg,image/png,image/pwg-raster,image/urf",
        "product=(CUPS v1.1)",
        "ty=Tolvaran Printer",
        "note=Tolvaran Printer @ " + QHostInfo::localHostName().toUtf8(),
        "URF=none",
    };
    QCOMPARE(service.txt.mid(0, 9), fixed);
    // A UUID in capitals without braces, in groups of 8, 4, 4, 4 and 12 digits.
    QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                .match(QString::fromLatin1(valueOf(service.txt, "vpid")))
                .hasMatch());
}

void TestPrinterSharing::txtRecordFromAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QByteArray>("rp");
    QTest::addColumn<QByteArray>("note");

    // "note=Tolvaran Printer @ " and 230 letters make 254 bytes; the two-byte é does not fit.
    const QString longHost = QString(230, u'h') + u"\u00e9\u00e9"_s;
    QTest::newRow("the usual address") << adminUrl << u"vm"_s << true << "printers/Print_to_Tolvaran"_ba
                                       << "Tolvaran Printer @ vm"_ba;
    // The rp starts after the slash that follows the port and keeps the query. The colons inside
    // the bracketed address must not be taken for the one before the port.
    QTest::newRow("rp is what follows the port")
        << u"https://[fe80::1]:631/printers/Print_to_Tolvaran?x=1"_s << u"vm"_s << true
        << "printers/Print_to_Tolvaran?x=1"_ba << "Tolvaran Printer @ vm"_ba;
    QTest::newRow("a long host name is cut between characters")
        << adminUrl << longHost << true << "printers/Print_to_Tolvaran"_ba
        << "Tolvaran Printer @ " + QByteArray(230, 'h');
    // The port 8631 ends in 631 and must not pass for it.
    QTest::newRow("another port") << u"http://vm.local:8631/printers/Print_to_Tolvaran"_s << u"vm"_s << false << QByteArray()
                                  << QByteArray();
    // A port has to be written out; the scheme's default does not stand in for it.
    QTest::newRow("no port") << u"http://vm.local/printers/Print_to_Tolvaran"_s << u"vm"_s << false << QByteArray() << QByteArray();
    // 46 bytes of address, a slash and 250 letters make 297, and "adminurl=" brings that to 306,
    // over the 255 an entry can hold. A shortened address would lead nowhere, so there is no
    // record at all, unlike the note, which is cut.
    QTest::newRow("address too long to carry") << (adminUrl + u"/"_s + QString(250, u'x')) << u"vm"_s << false << QByteArray()
                                               << QByteArray();
}

void TestPrinterSharing::txtRecordFromAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, hostName);
    QFETCH(bool, announced);
    QFETCH(QByteArray, rp);
    QFETCH(QByteArray, note);

    // The vpid is passed in, so the result depends on the arguments alone.
    const auto txt = PrinterSharing::airPrintTxt(address, hostName, u"0F5A2C8E-0000-4000-8000-000000000001"_s);
    QCOMPARE(txt.has_value(), announced);
    // The comparison above has already shown that no record was expected.
    if (!txt)
        return;
    QCOMPARE(valueOf(*txt, "rp"), rp);
    QCOMPARE(valueOf(*txt, "adminurl"), address.toUtf8());
    QCOMPARE(valueOf(*txt, "note"), note);
    for (const QByteArray &entry : *txt) {
        // In a TXT record the length of each entry is a single byte, hence 255.
        QVERIFY2(entry.size() <= 255, entry.constData());
        QVERIFY(QString::fromUtf8(entry).toUtf8() == entry); // never a character cut in half
    }
}

void TestPrinterSharing::publishesOnceWhileRunningWithANewVpidEachTime()
{
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    findAndResolve(announcement(u"Tolvaran @ vm"_s, cupsTxt(), {hostAddress}));
    // While the announcement is up, asking again must not add a second one, with or without an
    // argument.
    m_sharing->publishAirPrinter();
    m_sharing->publishAirPrinter(this);
    QCOMPARE(m_dnsSd->published.size(), 1);

    m_settings->setValue(u"enable_airprinter"_s, false);
    // The same call withdraws as well as publishes; the settings at that moment decide which.
    m_sharing->publishAirPrinter();
    QCOMPARE(m_dnsSd->livePublications(), 0);
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->publishAirPrinter();
    // Two announcements were made in all, of which one is still alive.
    QCOMPARE(m_dnsSd->published.size(), 2);
    QCOMPARE(m_dnsSd->livePublications(), 1);
    QVERIFY(valueOf(m_dnsSd->published[0].txt, "vpid") != valueOf(m_dnsSd->published[1].txt, "vpid"));
}

// An invalid QVariant stands for a setting that is absent, which is not the same as one set to
// false or to an empty text.
void TestPrinterSharing::settingsDecidePublishing_data()
{
    QTest::addColumn<QVariant>("airPrinter");
    QTest::addColumn<QVariant>("enabled");
    QTest::addColumn<bool>("running");

    QTest::newRow("queue found, sharing on") << QVariant(adminUrl) << QVariant(true) << true;
    QTest::newRow("queue found, sharing off") << QVariant(adminUrl) << QVariant(false) << false;
    // Sharing stays off until someone switches it on.
    QTest::newRow("queue found, sharing never chosen") << QVariant(adminUrl) << QVariant() << false;
    QTest::newRow("queue not found, sharing on") << QVariant() << QVariant(true) << false;
    QTest::newRow("queue address empty") << QVariant(u""_s) << QVariant(true) << false;
}

void TestPrinterSharing::settingsDecidePublishing()
{
    QFETCH(QVariant, airPrinter);
    QFETCH(QVariant, enabled);
    QFETCH(bool, running);

    // Comes before the settings are written, because it removes air_printer.
    m_sharing->advertiseItself();
    // Start from a published announcement, so a "no" has something to withdraw.
    m_settings->setValue(u"air_printer"_s, adminUrl);
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->publishAirPrinter();
    QCOMPARE(m_dnsSd->livePublications(), 1);

    // Both keys are removed first, so an invalid value in the row leaves its key absent and not at
    // the value from above.
    m_settings->removeValue(u"air_printer"_s);
    m_settings->removeValue(u"enable_airprinter"_s);
    if (airPrinter.isValid())
        m_settings->setValue(u"air_printer"_s, airPrinter);
    if (enabled.isValid())
        m_settings->setValue(u"enable_airprinter"_s, enabled);
    m_sharing->publishAirPrinter();
    QCOMPARE(m_sharing->airprinterRunning(), running);
    QCOMPARE(m_dnsSd->livePublications(), running ? 1 : 0);
}

void TestPrinterSharing::everyFoundServiceIsResolved_data()
{
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("position"); // of the queue's announcement among them
    QTest::newRow("first of two") << 1 << 0;
    QTest::newRow("in the middle of twenty") << 20 << 10;
    // The queue comes after the first maxResolving services, so it gets its turn once earlier
    // resolutions have been answered.
    QTest::newRow("behind more than can be resolved at once") << PrinterSharing::maxResolving + 8 << PrinterSharing::maxResolving + 4;
}

void TestPrinterSharing::everyFoundServiceIsResolved()
{
    QFETCH(int, others);
    QFETCH(int, position);
    // An address left from an earlier run. advertiseItself has to drop it, so that a queue that no
    // longer exists is not announced.
    m_settings->setValue(u"air_printer"_s, u"http://stale:631/printers/Print_to_Tolvaran"_s);
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    QVERIFY(!m_settings->contains(u"air_printer"_s));

    QStringList names;
    for (int i = 0; i < others; ++i)
        names << u"Printer %1"_s.arg(i);
    names.insert(position, u"Tolvaran @ vm"_s);
    for (const QString &name : names)
        m_dnsSd->find(u"_ipp._tcp"_s, found(name));
    // Bounded: the rest wait for a place.
    QCOMPARE(m_dnsSd->resolutions.size(), std::min<qsizetype>(names.size(), PrinterSharing::maxResolving));

    // The newest first, each answer freeing a place for one that waits.
    QSet<qsizetype> answered;
    // The size is read afresh each time round, because an answer can start another resolution. The
    // loop ends once all that were started have been answered.
    while (answered.size() < m_dnsSd->resolutions.size()) {
        // Looks from the end for the newest one not yet answered, so the answers come in another
        // order than the requests.
        qsizetype which = m_dnsSd->resolutions.size() - 1;
        while (answered.contains(which))
            --which;
        answered.insert(which);
        const QString name = m_dnsSd->resolutions.at(which).service.name;
        // The others get a queue named after them: "Printer 3" has the rp printers/Printer3.
        const QList<QByteArray> txt = name == u"Tolvaran @ vm"_s ? cupsTxt() : cupsTxt(u"printers/"_s + QString(name).remove(u' '));
        m_dnsSd->answer(which, announcement(name, txt, {hostAddress}));
    }
    // The equal count, together with the equal sets below, shows that each name was resolved
    // exactly once.
    QCOMPARE(m_dnsSd->resolutions.size(), names.size());
    QStringList resolved;
    for (const FakeDnsSd::Resolution &r : m_dnsSd->resolutions)
        resolved << r.service.name;
    QCOMPARE(QSet<QString>(resolved.begin(), resolved.end()), QSet<QString>(names.begin(), names.end()));
    // The locality test answers from a pool thread, so the publication may arrive a little later.
    QTRY_COMPARE(m_dnsSd->published.size(), 1);
    QCOMPARE(m_settings->stringForKey(u"air_printer"_s), adminUrl);
}

void TestPrinterSharing::resolutionAfterTheTimeOutIsIgnored()
{
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    m_dnsSd->find(u"_ipp._tcp"_s, found(u"Slow"_s));
    QTest::qWait(2500); // past the 2 seconds a resolution may take
    // In time, this same answer would have led to an announcement, as other tests show; the delay
    // is what makes the difference.
    m_dnsSd->answer(0, announcement(u"Slow"_s, cupsTxt(), {hostAddress}));
    // Gives a locality test that should not have been started the chance to finish, so the checks
    // below would notice it.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(m_dnsSd->published.size(), 0);
    QVERIFY(!m_settings->contains(u"air_printer"_s));
}

// An empty log text means that no conflict is expected and our announcement stays.
void TestPrinterSharing::printServerUniversalAnnouncementWins_data()
{
    QTest::addColumn<QString>("universalName");
    QTest::addColumn<bool>("universalOurOwn");
    QTest::addColumn<bool>("seenFirst");
    QTest::addColumn<QString>("logged");

    // Compared with the whole message, so the wording here has to follow the one that is logged.
    const QString before = uR"(printer sharing: the print server announces "Tolvaran @ vm" under _universal._sub._ipp._tcp itself; not announcing it a second time)"_s;
    const QString after = uR"(printer sharing: the print server announces "Tolvaran @ vm" under _universal._sub._ipp._tcp itself; withdrawing our second announcement)"_s;
    QTest::newRow("seen before the queue resolves") << u"Tolvaran @ vm"_s << false << true << before;
    QTest::newRow("seen after we published") << u"Tolvaran @ vm"_s << false << false << after;
    // Another name is another printer, and no reason to hold back.
    QTest::newRow("another printer's") << u"Laser @ vm"_s << false << true << QString();
    // The name is the same, but the service is marked as our own, so it does not compete with us.
    QTest::newRow("our own announcement") << u"Tolvaran @ vm"_s << true << true << QString();
}

void TestPrinterSharing::printServerUniversalAnnouncementWins()
{
    QFETCH(QString, universalName);
    QFETCH(bool, universalOurOwn);
    QFETCH(bool, seenFirst);
    QFETCH(QString, logged);

    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    // The browser for the subtype reports it, while the service itself carries the plain type.
    const auto seeUniversal = [&] { m_dnsSd->find(u"_universal._sub._ipp._tcp"_s, found(universalName, u"_ipp._tcp"_s, universalOurOwn)); };
    // Has to be registered before the message is logged. The test fails if the message never
    // comes.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
    if (seenFirst)
        seeUniversal();
    findAndResolve(announcement(u"Tolvaran @ vm"_s, cupsTxt(), {hostAddress}));
    if (!seenFirst) {
        // Makes sure there is an announcement to withdraw, or the check below would hold without
        // one.
        QCOMPARE(m_dnsSd->livePublications(), 1);
        seeUniversal();
    }

    const bool ours = logged.isEmpty();
    // The queue is remembered even when the print server does the announcing.
    QCOMPARE(m_settings->stringForKey(u"air_printer"_s), adminUrl);
    QCOMPARE(m_sharing->airprinterRunning(), ours);
    QCOMPARE(m_dnsSd->livePublications(), ours ? 1 : 0);
    // Asking again changes nothing and says nothing more.
    m_sharing->publishAirPrinter();
    QCOMPARE(m_dnsSd->livePublications(), ours ? 1 : 0);
}

void TestPrinterSharing::failedPublicationIsLoggedAndStillRuns()
{
    m_settings->setValue(u"enable_airprinter"_s, true);
    m_sharing->advertiseItself();
    findAndResolve(announcement(u"Tolvaran @ vm"_s, cupsTxt(), {hostAddress}));
    QVERIFY(m_sharing->airprinterRunning());

    QTest::ignoreMessage(QtWarningMsg, "ns error: Local name collision");
    // The fake never fails by itself, so the test sends the signal in its place.
    emit m_dnsSd->publications.front()->failed(u"Local name collision"_s);
    QVERIFY(m_sharing->airprinterRunning());
    // Running still counts as true after the failure, so this call does not try again.
    m_sharing->publishAirPrinter();
    QCOMPARE(m_dnsSd->published.size(), 1);

    // What the browser reports is logged with "printer sharing: " in front, at the same level as
    // the failed publication above.
    QTest::ignoreMessage(QtWarningMsg, "printer sharing: browsing for _ipp._tcp failed: Daemon connection failed");
    emit m_dnsSd->browser(u"_ipp._tcp"_s)->failed(u"browsing for _ipp._tcp failed: Daemon connection failed"_s);
}

void TestPrinterSharing::withoutDnsSdNothingIsAnnounced()
{
    // No DNS-SD at all, as on a system without it. Browsing is then silently skipped, while
    // publishing is refused with a message.
    setDnsSd(nullptr);
    PrinterSharing sharing(*m_settings);
    sharing.advertiseItself();
    // Set by hand, since without browsing no queue can be found.
    m_settings->setValue(u"air_printer"_s, adminUrl);
    m_settings->setValue(u"enable_airprinter"_s, true);
    QTest::ignoreMessage(QtWarningMsg, "ns error: DNS-SD is not available on this system");
    sharing.publishAirPrinter();
    QCoreApplication::processEvents(); // the refusal arrives from the event loop
    // A refused announcement counts as running, just as a failed one does.
    QVERIFY(sharing.airprinterRunning());
}

void TestPrinterSharing::queueFoundAmongTwentyPrintersOnARealDaemon()
{
    // Declared before the objects that talk to the daemon, so it outlives them.
    PrivateAvahi avahi;
    // libdbus reads the system bus address once per process: set before any Avahi client exists.
    if (!avahi.busAddress().isEmpty())
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", avahi.busAddress().toUtf8());
    if (!avahi.startDaemon()) {
        // Noted before QSKIP, which leaves the function.
        m_lackedDaemon = true;
        QSKIP(qPrintable(avahi.failure()));
    }
    AvahiDnsSd real;
    setDnsSd(&real);

    // The print server's announcement of our queue, in the middle of twenty other printers.
    std::vector<std::unique_ptr<DnsSdPublication>> printers;
    int published = 0;
    // The publications are kept in the vector because an announcement lasts as long as its object
    // does.
    const auto announce = [&](const QString &name, const QList<QByteArray> &txt) {
        DnsSdService service;
        service.name = name;
        service.type = u"_ipp._tcp"_s;
        service.port = 631;
        service.txt = txt;
        printers.push_back(real.publish(service));
        connect(printers.back().get(), &DnsSdPublication::published, this, [&published] { ++published; });
    };
    for (int i = 0; i < 20; ++i) {
        // The queue is announced after ten lasers and before the other ten, which makes 21 in all.
        if (i == 10)
            announce(u"Tolvaran @ vm"_s, cupsTxt());
        announce(u"Laser %1"_s.arg(i), cupsTxt(u"printers/Laser_%1"_s.arg(i)));
    }
    // All of them have to be established before the search starts, or the queue might be found
    // with few others around it.
    QTRY_COMPARE_WITH_TIMEOUT(published, 21, 15000);

    m_settings->setValue(u"enable_airprinter"_s, true);
    // Made without an address function, so the queue has to be recognised by the machine's real
    // addresses.
    PrinterSharing sharing(*m_settings);
    QSignalSpy tested(&sharing, &PrinterSharing::serviceTested);
    sharing.advertiseItself();
    QTRY_COMPARE_WITH_TIMEOUT(m_settings->stringForKey(u"air_printer"_s), adminUrl, 15000);
    QVERIFY(sharing.airprinterRunning());
    QCOMPARE(tested.count(), 1); // only our queue gets as far as the locality test

    // And our announcement reaches the network, under the universal subtype.
    const std::unique_ptr<DnsSdBrowser> universal = real.browse(PrinterSharing::universalSubtype);
    QStringList seen;
    connect(universal.get(), &DnsSdBrowser::serviceAdded, this, [&seen](const DnsSdService &s) { seen << s.name; });
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(PrinterSharing::announcementName), 15000);
    // The real one is destroyed at the end of this function, so it must not stay installed.
    setDnsSd(m_dnsSd.get());
}

// Written out because the exit code needs both results. A failure takes precedence; a run without
// failures that lacked the daemon reports withoutDaemonExitCode, so it can be told from a complete
// one.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    TestPrinterSharing test;
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && test.lackedDaemon() ? withoutDaemonExitCode : failures;
}
#include "tst_printersharing.moc"
