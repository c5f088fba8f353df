/*
 * Finds the print server's own announcement of the queue on this machine and publishes a second
 * one that phones can use. advertiseItself() starts the browsers; each service found is resolved,
 * checked by its TXT record and tested for being local. A service that passes stores its admin
 * address in the settings, and publishAirPrinter() announces from there. A second browser collects
 * the names already announced under the universal subtype, which hold back or withdraw our
 * announcement. Apart from the locality test on a pool thread, the state is kept in members
 * without locks.
 */
#include "net/printersharing.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/settings.h"

#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

using namespace Qt::StringLiterals;

const QString PrinterSharing::queueResourcePath = u"printers/Print_to_Tolvaran"_s;
const QString PrinterSharing::announcementName = u"AirPrint Tolvaran"_s;
const QString PrinterSharing::universalSubtype = u"_universal._sub._ipp._tcp"_s;

namespace {

const QString airPrinterKey = u"air_printer"_s;
const QString enableAirPrinterKey = u"enable_airprinter"_s;
constexpr int resolveTimeoutMilliseconds = 2000;
// A TXT string is preceded by a single length byte on the wire, so 255 is the most it can hold.
constexpr qsizetype maximumTxtStringBytes = 255;

QStringList allHostAddresses()
{
    QStringList texts;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses)
        texts << address.toString();
    return texts;
}

// Only IPv4 addresses are compared: the print server announces the queue on every address of the
// host, so an IPv4 one is among them wherever IPv4 runs.
bool isLocal(const QStringList &serviceAddresses, const QStringList &hostAddresses)
{
    for (const QString &text : serviceAddresses) {
        // Parsing and printing again gives both sides the same spelling. A text that is no address
        // has no IPv4 protocol and is passed over.
        const QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv4Protocol && hostAddresses.contains(address.toString()))
            return true;
    }
    return false;
}

// Keys compare without regard to case and only the first of a key counts (RFC 6763, 6.4); a key
// without "=" is present with no value.
QHash<QByteArray, QByteArray> decodeTxt(const QList<QByteArray> &txt)
{
    QHash<QByteArray, QByteArray> entries;
    for (const QByteArray &entry : txt) {
        // Split at the first "=", so later ones belong to the value: "RP=a=b" gives the key "rp"
        // with the value "a=b".
        const qsizetype equals = entry.indexOf('=');
        const QByteArray key = (equals < 0 ? entry : entry.left(equals)).toLower();
        if (key.isEmpty() || entries.contains(key))
            continue;
        entries.insert(key, equals < 0 ? QByteArray() : entry.mid(equals + 1));
    }
    return entries;
}

QByteArray txtString(const char *key, const QString &value)
{
    return QByteArray(key) + '=' + value.toUtf8();
}

// Cut at a character boundary: the note is for people, a shorter one serves as well.
QByteArray fittedTxtString(const char *key, const QString &value)
{
    QByteArray entry = txtString(key, value);
    if (entry.size() <= maximumTxtStringBytes)
        return entry;
    // entry[end] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut
    // would split a character, so it moves back. With a two-byte character at 254 and 255, end
    // goes from 255 to 254 and the whole character is dropped.
    qsizetype end = maximumTxtStringBytes;
    while (end > 0 && (quint8(entry[end]) & 0xC0) == 0x80)
        --end;
    entry.truncate(end);
    return entry;
}

} // namespace

PrinterSharing::PrinterSharing(Settings &settings, HostAddresses hostAddresses, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hostAddresses(hostAddresses ? std::move(hostAddresses) : HostAddresses(allHostAddresses))
{
}

PrinterSharing::~PrinterSharing() = default;

void PrinterSharing::advertiseItself()
{
    // An address left from an earlier run would let publishAirPrinter() announce before the queue
    // has been found again.
    m_settings.removeValue(airPrinterKey);

    m_netbrowser = dnsSd().browse(u"_ipp._tcp"_s, u""_s);
    DnsSdBrowser *browser = m_netbrowser.get();
    connect(browser, &DnsSdBrowser::serviceAdded, this,
            [this, browser](const DnsSdService &service) { netServiceBrowser(browser, service, false); });
    connect(browser, &DnsSdBrowser::failed, this, [](const QString &reason) { log_line(u"printer sharing: "_s + reason); });

    // The print server of some systems announces its shared queues under the universal subtype
    // itself; phones would list the printer twice.
    m_universalNames.clear();
    m_universalBrowser = dnsSd().browse(universalSubtype, u""_s);
    connect(m_universalBrowser.get(), &DnsSdBrowser::serviceAdded, this, &PrinterSharing::universalServiceFound);
    connect(m_universalBrowser.get(), &DnsSdBrowser::serviceRemoved, this,
            [this](const DnsSdService &service) { m_universalNames.remove(service.name); });

    m_broadcast = DnsSdService{};
    m_broadcast.name = announcementName;
    m_broadcast.type = u"_ipp._tcp"_s;
    m_broadcast.domain = u""_s;
    m_broadcast.port = 631;
    m_broadcast.subtypes = {universalSubtype};
    // From here on publishAirPrinter() may publish; before this it can only withdraw.
    m_prepared = true;
}

void PrinterSharing::publishAirPrinter(QObject *)
{
    const QString airPrinter = m_settings.stringForKey(airPrinterKey);
    const bool enabled = m_settings.boolForKey(enableAirPrinterKey);
    // Checked before the running flag, so that switching sharing off withdraws an announcement
    // that is already out. Destroying the publication is what withdraws it.
    if (airPrinter.isEmpty() || !enabled) {
        m_publication.reset();
        m_airprinterRunning = false;
        return;
    }
    if (m_airprinterRunning || !m_prepared)
        return;
    // Covers the case where the server's universal announcement was seen before ours went out;
    // universalServiceFound() covers the opposite order. The message is logged once, though this
    // may be reached on many calls.
    if (serverAnnouncesUniversal()) {
        if (!std::exchange(m_reportedServerUniversal, true))
            log_line(u"printer sharing: the print server announces \"%1\" under %2 itself; not announcing it a second time"_s
                         .arg(m_queueServiceName, universalSubtype));
        return;
    }
    // Built only now because the address comes from the resolved service. The running flag stays
    // false on failure, so a later call tries again.
    const std::optional<QList<QByteArray>> txt = airPrintTxt(airPrinter, QHostInfo::localHostName(), generateUUID());
    if (!txt) {
        log_line(u"printer sharing: cannot announce the queue at %1: no queue on port 631, or its address is too long"_s.arg(airPrinter));
        return;
    }
    m_broadcast.txt = *txt;
    m_publication = dnsSd().publish(m_broadcast);
    DnsSdPublication *publication = m_publication.get();
    connect(publication, &DnsSdPublication::failed, this,
            [this, publication](const QString &error) { netService(publication, error); });
    m_airprinterRunning = true;
}

// Takes a free resolving place, else a place in the queue. With 32 resolving and 256 waiting, the
// 289th service is dropped, and only the first such drop is logged.
void PrinterSharing::netServiceBrowser(DnsSdBrowser *, const DnsSdService &service, bool)
{
    // Every one is looked at: the printers of a network are announced in one burst at start, and
    // the queue's own announcement may be anywhere in it.
    if (m_resolving.size() < maxResolving)
        startResolve(service);
    else if (m_waiting.size() < size_t(maxWaiting))
        m_waiting.push_back(service);
    else if (!std::exchange(m_reportedTooMany, true))
        log_line(u"printer sharing: more than %1 printers announced at once; \"%2\" and later ones are not looked at"_s
                     .arg(maxResolving + maxWaiting)
                     .arg(service.name));
}

void PrinterSharing::startResolve(const DnsSdService &service)
{
    // The id ties the timer and the reply to one resolution. Whichever comes first takes the id
    // out of m_resolving, and the other then finds nothing.
    const quint64 id = ++m_lastResolve;
    // A service that does not resolve in time is dropped without a word.
    auto *timeout = new QTimer(this);
    timeout->setSingleShot(true);
    timeout->setTimerType(Qt::PreciseTimer);
    connect(timeout, &QTimer::timeout, this, [this, id] { finishResolve(id); });
    // Entered before resolve() is called, so that even an immediate reply finds its id.
    m_resolving.insert(id, timeout);
    timeout->start(resolveTimeoutMilliseconds);
    // The reply may arrive after this object is gone, hence the QPointer, which is tested before
    // anything else is touched.
    dnsSd().resolve(service, [self = QPointer(this), id](const std::optional<DnsSdService> &resolved) {
        if (!self || !self->finishResolve(id))
            return; // too late
        if (resolved)
            self->netServiceDidResolveAddress(*resolved);
    });
}

bool PrinterSharing::finishResolve(quint64 id)
{
    // take() removes the entry as it reads it, which makes a second call for the same id return
    // false.
    QTimer *timeout = m_resolving.take(id);
    if (!timeout)
        return false;
    timeout->stop();
    timeout->deleteLater();
    // The freed place goes to the longest waiting service. It is copied out first, since
    // pop_front() destroys the element.
    while (m_resolving.size() < maxResolving && !m_waiting.empty()) {
        const DnsSdService next = m_waiting.front();
        m_waiting.pop_front();
        startResolve(next);
    }
    return true;
}

void PrinterSharing::netServiceDidResolveAddress(const DnsSdService &service)
{
    const QHash<QByteArray, QByteArray> txt = decodeTxt(service.txt);
    // Our own announcement, or that of this application on another machine.
    if (txt.contains("vpid"))
        return;
    // The resource path singles out this application's queue among the printers of the network;
    // adminurl is required because the announcement is built from it.
    if (!txt.contains("adminurl") || !txt.contains("rp") || QString::fromUtf8(txt.value("rp")) != queueResourcePath)
        return;
    const QString adminUrl = QString::fromUtf8(txt.value("adminurl"));
    const QString name = service.name;

    // Host lookups may block: the test runs on a pool thread and hands back one boolean.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> tested = promise->future();
    promise->start();
    // The task gets copies of the addresses and of the function, so it uses no member of this
    // object from the pool thread. The promise is shared because it cannot be copied itself.
    QThreadPool::globalInstance()->start([promise, addresses = service.addresses, hostAddresses = m_hostAddresses] {
        promise->addResult(isLocal(addresses, hostAddresses()));
        promise->finish();
    });
    // With this object as context, the continuation runs in its thread, where members and settings
    // may be used.
    tested.then(this, [this, name, adminUrl](bool local) { localityTested(name, adminUrl, local); });
}

void PrinterSharing::netService(DnsSdPublication *, const QString &error)
{
    log_line(u"ns error: %1"_s.arg(error));
}

void PrinterSharing::localityTested(const QString &name, const QString &adminUrl, bool local)
{
    emit serviceTested(name, local);
    if (!local)
        return;
    // Set before publishing, because serverAnnouncesUniversal() compares this name.
    m_queueServiceName = name;
    m_settings.setValue(airPrinterKey, adminUrl);
    publishAirPrinter();
}

void PrinterSharing::universalServiceFound(const DnsSdService &service)
{
    // Our own announcement carries the universal subtype too and must not count as the server's.
    if (service.isOurOwn)
        return;
    m_universalNames.insert(service.name);
    if (m_airprinterRunning && serverAnnouncesUniversal()) {
        // Marked as reported, so that the next publishAirPrinter() holds back without logging the
        // same thing again.
        m_reportedServerUniversal = true;
        log_line(u"printer sharing: the print server announces \"%1\" under %2 itself; withdrawing our second announcement"_s
                     .arg(m_queueServiceName, universalSubtype));
        m_publication.reset();
        m_airprinterRunning = false;
    }
}

bool PrinterSharing::serverAnnouncesUniversal() const
{
    // Until the queue has been found there is no name to compare, and the answer is no.
    return !m_queueServiceName.isEmpty() && m_universalNames.contains(m_queueServiceName);
}

std::optional<QList<QByteArray>> PrinterSharing::airPrintTxt(const QString &adminUrl, const QString &hostName, const QString &vpid)
{
    const qsizetype port = adminUrl.indexOf(u":631/"_s);
    if (port < 0)
        return std::nullopt;
    // The 5 is the length of ":631/": an address ending in ":631/printers/Q" gives the resource
    // path "printers/Q", without a leading slash.
    const QString resourcePath = adminUrl.mid(port + 5);
    const QList<QByteArray> txt = {
        txtString("txtvers", u"1"_s),
        txtString("qtotal", u"1"_s),
        txtString("rp", resourcePath),
        txtString("adminurl", adminUrl),
        txtString("pdl", u"application/pdf,application/postscript,image/jpeg,image/png,image/pwg-raster,image/urf"_s),
        txtString("product", u"(CUPS v1.1)"_s),
        txtString("ty", u"Tolvaran Printer"_s),
        fittedTxtString("note", u"Tolvaran Printer @ %1"_s.arg(hostName)),
        txtString("URF", u"none"_s),
        txtString("vpid", vpid),
    };
    // A cut address would send phones elsewhere: rather no announcement.
    for (const QByteArray &entry : txt)
        if (entry.size() > maximumTxtStringBytes)
            return std::nullopt;
    return txt;
}
