/*
 * Publishes, browses and resolves DNS-SD services through an Avahi client driven by the Qt event
 * loop. The client's state changes steer the rest: clientStateChanged starts browsers, registers
 * or withdraws publications, and after a failure queues dropClient and connectToDaemon.
 * Publications and browsers belong to the caller; the backend lists them by bare pointer, while
 * pending resolves are its own until finishResolve or dropClient. What Avahi made for a client
 * dies with it, so pointers to it are cleared before avahi_client_free. Signals and results are
 * posted, so they arrive after the call that caused them has returned.
 */
#include "platform/avahidnssd.h"

#include "foundation/log.h"
#include "platform/avahipoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QHash>
#include <QMetaObject>

#include <algorithm>

namespace {

// avahi_alternative_service_name keeps counting up; a name still taken after this many tries is
// not going to come free.
constexpr int maximumRenames = 32;
// A DNS TXT string is preceded by a single length byte, so it cannot be longer; txtFits accepts
// 255 bytes and refuses 256.
constexpr qsizetype maximumTxtStringBytes = 255;

// Signals and callbacks go out from the event loop, never from inside Avahi's own callbacks, so a
// receiver may drop the object that called it.
template<typename Function>
void post(QObject *context, Function &&function)
{
    // Qt drops a queued call whose context object is destroyed first, so a lambda may capture that
    // object as a bare pointer.
    QMetaObject::invokeMethod(context, std::forward<Function>(function), Qt::QueuedConnection);
}

QString errorText(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

QByteArray orNull(const QString &text)
{
    return text.isEmpty() ? QByteArray() : text.toUtf8();
}

// Avahi takes a null domain or host as its own default. The pointer belongs to bytes: a temporary
// lasts for the one Avahi call it is nested in, while addEntries keeps locals because it needs the
// pointers for several calls.
const char *dataOrNull(const QByteArray &bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

AvahiIfIndex interfaceOf(const DnsSdService &service)
{
    return service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : AvahiIfIndex(service.interfaceIndex);
}

bool txtFits(const QList<QByteArray> &txt)
{
    return std::all_of(txt.begin(), txt.end(), [](const QByteArray &entry) { return entry.size() <= maximumTxtStringBytes; });
}

// avahi_string_list_add puts each string in front; Avahi sends the list back to front, so the wire
// carries the strings in the order they were added.
AvahiStringList *toStringList(const QList<QByteArray> &txt)
{
    AvahiStringList *list = nullptr;
    // Sizes are passed along, so strings with zero bytes inside arrive whole. An empty txt leaves
    // the list null, which is Avahi's form of an empty list.
    for (const QByteArray &entry : txt)
        list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const uint8_t *>(entry.constData()), size_t(entry.size()));
    return list;
}

// A list Avahi hands out runs in wire order.
QList<QByteArray> fromStringList(AvahiStringList *list)
{
    QList<QByteArray> txt;
    for (AvahiStringList *item = list; item; item = avahi_string_list_get_next(item))
        txt.append(QByteArray(reinterpret_cast<const char *>(avahi_string_list_get_text(item)),
                               qsizetype(avahi_string_list_get_size(item))));
    return txt;
}

struct StringListDeleter
{
    void operator()(AvahiStringList *list) const { avahi_string_list_free(list); }
};
using StringList = std::unique_ptr<AvahiStringList, StringListDeleter>;

} // namespace

// One service to publish. m_service holds the request and m_name the name in use, which rename()
// may move away from m_service.name and from which a later registration starts. m_added is true
// from a successful commit until the group is reset, fails or is forgotten; it keeps registerOn
// from adding the entries twice.
class AvahiDnsSd::Publication final : public DnsSdPublication
{
public:
    Publication(AvahiDnsSd *backend, const DnsSdService &service)
        : m_backend(backend)
        , m_service(service)
        , m_name(service.name)
    {
    }

    ~Publication() override
    {
        if (m_backend)
            m_backend->m_publications.removeOne(this);
        if (m_group)
            avahi_entry_group_free(m_group);
    }

    QString name() const override { return m_name; }

    void updateTxt(const QList<QByteArray> &txt) override
    {
        if (!txtFits(txt)) {
            log_line(QStringLiteral("DNS-SD: TXT record of \"%1\" not changed: a string is longer than 255 bytes").arg(m_name));
            return;
        }
        // Stored before Avahi is asked, so the new strings also go into a later registration, even
        // when the change is refused now.
        m_service.txt = txt;
        if (!m_group || !m_added)
            return; // the next registration carries it
        const StringList list(toStringList(txt));
        // Avahi finds the entry by interface, protocol, name, type and domain, so these must match
        // what addEntries registered; hence m_name and not m_service.name.
        const int result = avahi_entry_group_update_service_txt_strlst(
            m_group, interfaceOf(m_service), AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.toUtf8().constData(),
            m_service.type.toUtf8().constData(), dataOrNull(orNull(m_service.domain)), list.get());
        if (result < 0)
            log_line(QStringLiteral("DNS-SD: cannot change the TXT record of \"%1\": %2").arg(m_name, errorText(result)));
    }

    // Entry groups may only be made while the client is running.
    void registerOn(AvahiClient *client)
    {
        if (m_added)
            return;
        if (!m_group) {
            m_group = avahi_entry_group_new(client, groupCallback, this);
            if (!m_group) {
                fail(errorText(avahi_client_errno(client)));
                return;
            }
        }
        addEntries();
    }

    // The host name is being (re)registered; Avahi wants the groups empty until it runs again.
    void withdraw()
    {
        if (m_group && m_added)
            avahi_entry_group_reset(m_group);
        m_added = false;
    }

    // The client is about to free the group.
    void forgetGroup()
    {
        m_group = nullptr;
        m_added = false;
    }

    // For a backend that is going away or has no client left. With both pointers null, the
    // destructor touches neither the backend's list nor a group that goes with the client.
    void detach()
    {
        forgetGroup();
        m_backend = nullptr;
    }

    void fail(const QString &reason)
    {
        // publish() may call this before the caller has the object; queuing leaves the caller time
        // to connect to the signal.
        post(this, [this, reason] { emit failed(reason); });
    }

private:
    // Fills the group with the service and its subtypes and commits it; the outcome on the network
    // comes later through groupCallback. Needs m_group set and empty. The first error in result
    // skips the remaining steps, so one branch at the end handles them all.
    void addEntries()
    {
        const QByteArray type = m_service.type.toUtf8();
        const QByteArray domain = orNull(m_service.domain);
        const QByteArray host = orNull(m_service.host);
        const StringList txt(toStringList(m_service.txt));
        int result = 0;
        // A collision returned here is with a name this daemon already holds; one elsewhere on the
        // network comes through groupCallback. With maximumRenames at 32, at most 33 names are
        // tried: renames runs from 0 to 32, and a collision at 32 leaves the loop before another
        // rename.
        for (int renames = 0;; ++renames) {
            result = avahi_entry_group_add_service_strlst(m_group, interfaceOf(m_service), AVAHI_PROTO_UNSPEC,
                                                          AvahiPublishFlags(0), m_name.toUtf8().constData(), type.constData(),
                                                          dataOrNull(domain), dataOrNull(host), m_service.port, txt.get());
            if (result != AVAHI_ERR_COLLISION || renames == maximumRenames)
                break;
            rename();
        }
        for (qsizetype i = 0; result >= 0 && i < m_service.subtypes.size(); ++i)
            result = avahi_entry_group_add_service_subtype(m_group, interfaceOf(m_service), AVAHI_PROTO_UNSPEC,
                                                           AvahiPublishFlags(0), m_name.toUtf8().constData(), type.constData(),
                                                           dataOrNull(domain), m_service.subtypes[i].toUtf8().constData());
        if (result >= 0)
            result = avahi_entry_group_commit(m_group);
        if (result < 0) {
            // The group may already hold the service or some subtypes, so it is emptied. m_added
            // stays false, so the next running state tries again.
            avahi_entry_group_reset(m_group);
            fail(QStringLiteral("cannot publish \"%1\" (%2): %3").arg(m_name, m_service.type, errorText(result)));
            return;
        }
        m_added = true;
    }

    void rename()
    {
        // The result is a new string from Avahi's allocator, hence avahi_free. "Printer" becomes
        // "Printer #2", and that becomes "Printer #3".
        char *alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
        const QString renamed = QString::fromUtf8(alternative);
        avahi_free(alternative);
        log_line(QStringLiteral("DNS-SD: the name \"%1\" (%2) is taken, publishing as \"%3\"").arg(m_name, m_service.type, renamed));
        m_name = renamed;
    }

    static void groupCallback(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
    {
        auto *self = static_cast<Publication *>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            // The name is copied now, so a rename before the queued call runs does not change what
            // is reported.
            post(self, [self, name = self->m_name] { emit self->published(name); });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Someone else on the network has the name: Avahi withdrew ours; try the next one.
            self->rename();
            avahi_entry_group_reset(group);
            self->m_added = false;
            self->m_group = group;
            self->addEntries();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->m_added = false;
            self->fail(QStringLiteral("\"%1\" (%2) was withdrawn: %3")
                           .arg(self->m_name, self->m_service.type, errorText(avahi_client_errno(avahi_entry_group_get_client(group)))));
            break;
        default:
            break;
        }
    }

    AvahiDnsSd *m_backend;
    DnsSdService m_service;
    QString m_name;
    AvahiEntryGroup *m_group = nullptr;
    bool m_added = false;
};

// Browses for one type and turns Avahi's reports per protocol into one signal per service. m_found
// holds the services announced and not yet removed, so forgetBrowser() can take them back when the
// client goes.
class AvahiDnsSd::Browser final : public DnsSdBrowser
{
public:
    Browser(AvahiDnsSd *backend, const QString &type, const QString &domain)
        : m_backend(backend)
        , m_type(type)
        , m_domain(domain)
    {
    }

    ~Browser() override
    {
        if (m_backend)
            m_backend->m_browsers.removeOne(this);
        if (m_browser)
            avahi_service_browser_free(m_browser);
    }

    void start(AvahiClient *client)
    {
        // clientStateChanged calls this in each connected state, so going from registering to
        // running must not make a second Avahi browser.
        if (m_browser)
            return;
        m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_type.toUtf8().constData(),
                                              dataOrNull(orNull(m_domain)), AvahiLookupFlags(0), browserCallback, this);
        if (!m_browser)
            fail(QStringLiteral("cannot browse for %1: %2").arg(m_type, errorText(avahi_client_errno(client))));
    }

    // The client is about to free the browser: what it found is gone with the daemon.
    void forgetBrowser()
    {
        m_browser = nullptr;
        for (const Found &found : std::as_const(m_found))
            post(this, [this, service = found.service] { emit serviceRemoved(service); });
        m_found.clear();
    }

    void detach()
    {
        // Unlike forgetBrowser(), this sends no serviceRemoved for what was found.
        m_browser = nullptr;
        m_backend = nullptr;
    }

    void fail(const QString &reason)
    {
        post(this, [this, reason] { emit failed(reason); });
    }

private:
    // Avahi reports a service once per protocol it was seen on; callers hear of it once.
    struct Found
    {
        DnsSdService service;
        // Counts the reports still standing. A service seen over IPv4 and IPv6 goes from 0 to 1 to
        // 2, with serviceAdded at the first; two removals take it to 1 and then 0, and only the
        // last sends serviceRemoved.
        int protocols = 0;
    };

    static void browserCallback(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                                const char *name, const char *type, const char *domain, AvahiLookupResultFlags flags,
                                void *userdata)
    {
        auto *self = static_cast<Browser *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            DnsSdService service;
            service.name = QString::fromUtf8(name);
            service.type = QString::fromUtf8(type);
            service.domain = QString::fromUtf8(domain);
            service.interfaceIndex = interface;
            // The interface is in the key, so a service on two interfaces counts as two. The arg
            // with three texts fills %2 to %4 in one pass, so a name that itself contains "%3"
            // stays as it is.
            const QString key = QStringLiteral("%1\n%2\n%3\n%4").arg(interface).arg(service.name, service.type, service.domain);
            if (event == AVAHI_BROWSER_NEW) {
                service.isLocal = flags & AVAHI_LOOKUP_RESULT_LOCAL;
                service.isOurOwn = flags & AVAHI_LOOKUP_RESULT_OUR_OWN;
                Found &found = self->m_found[key];
                if (found.protocols++ == 0) {
                    found.service = service;
                    post(self, [self, service] { emit self->serviceAdded(service); });
                }
            } else {
                const auto found = self->m_found.find(key);
                if (found == self->m_found.end() || --found->protocols > 0)
                    break;
                // The stored service is reported rather than the one built above, because isLocal
                // and isOurOwn are filled in only when a service is added.
                service = found->service;
                self->m_found.erase(found);
                post(self, [self, service] { emit self->serviceRemoved(service); });
            }
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            post(self, [self] { emit self->allForNow(); });
            break;
        case AVAHI_BROWSER_FAILURE:
            self->fail(QStringLiteral("browsing for %1 failed: %2")
                           .arg(self->m_type, errorText(avahi_client_errno(avahi_service_browser_get_client(browser)))));
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    AvahiDnsSd *m_backend;
    QString m_type;
    QString m_domain;
    AvahiServiceBrowser *m_browser = nullptr;
    QHash<QString, Found> m_found;
};

// One pending request, owned by m_resolves from a successful start() on. Destroying it does not
// free the resolver: resolverCallback does that, or avahi_client_free.
struct AvahiDnsSd::Resolve
{
    AvahiDnsSd *backend;
    DnsSdService service;
    Resolved done;
    AvahiServiceResolver *resolver = nullptr;
    bool anyAddressFamily = false;

    bool start(AvahiClient *client)
    {
        resolver = avahi_service_resolver_new(client, interfaceOf(service), AVAHI_PROTO_UNSPEC, service.name.toUtf8().constData(),
                                              service.type.toUtf8().constData(), dataOrNull(orNull(service.domain)),
                                              anyAddressFamily ? AVAHI_PROTO_UNSPEC : AVAHI_PROTO_INET, AvahiLookupFlags(0),
                                              resolverCallback, this);
        return resolver;
    }

    static void resolverCallback(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                                 const char *name, const char *type, const char *domain, const char *hostName,
                                 const AvahiAddress *address, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags flags,
                                 void *userdata)
    {
        auto *self = static_cast<Resolve *>(userdata);
        // A resolver goes on reporting changes after its first answer, but a request wants just
        // one, so it is freed on the first event. The retry below makes a new one.
        avahi_service_resolver_free(resolver);
        self->resolver = nullptr;
        // Hosts on IPv6 alone have no IPv4 address to give; ask once more for any address.
        if (event == AVAHI_RESOLVER_FAILURE && !self->anyAddressFamily) {
            self->anyAddressFamily = true;
            if (self->start(self->backend->m_client))
                return;
        }
        std::optional<DnsSdService> result;
        if (event == AVAHI_RESOLVER_FOUND) {
            // Starts from the caller's copy to keep what Avahi does not report here, such as
            // subtypes; addresses are cleared so old ones do not mix with the answer.
            DnsSdService service = self->service;
            service.name = QString::fromUtf8(name);
            service.type = QString::fromUtf8(type);
            service.domain = QString::fromUtf8(domain);
            service.host = QString::fromUtf8(hostName);
            service.interfaceIndex = interface;
            service.port = port;
            service.txt = fromStringList(txt);
            service.addresses.clear();
            if (address) {
                char text[AVAHI_ADDRESS_STR_MAX] = {};
                service.addresses << QString::fromLatin1(avahi_address_snprint(text, sizeof text, address));
            }
            service.isLocal = flags & AVAHI_LOOKUP_RESULT_LOCAL;
            service.isOurOwn = flags & AVAHI_LOOKUP_RESULT_OUR_OWN;
            result = service;
        }
        // This destroys self along with its list entry, so nothing may use self afterwards.
        self->backend->finishResolve(self, result);
    }
};

struct AvahiDnsSd::Callbacks
{
    static void client(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<AvahiDnsSd *>(userdata);
        // The first call comes from inside avahi_client_new, before it has returned the client.
        if (!self->m_client)
            self->m_client = client;
        self->clientStateChanged(state);
    }
};

AvahiDnsSd::AvahiDnsSd(QObject *parent)
    : QObject(parent)
    , m_poll(std::make_unique<AvahiQtPoll>())
{
    // The first state arrives during this call, but the availability signal is queued, so a
    // receiver connected right after construction still gets it.
    connectToDaemon();
}

AvahiDnsSd::~AvahiDnsSd()
{
    // Publications and browsers may outlive the backend, so they are detached before
    // avahi_client_free frees their groups and browsers. Pending resolves are dropped without
    // calling done. m_poll is a member and outlasts this body, as the client still needs it to
    // release its watches and timeouts.
    for (Publication *publication : std::as_const(m_publications))
        publication->detach();
    for (Browser *browser : std::as_const(m_browsers))
        browser->detach();
    m_resolves.clear();
    if (m_client)
        avahi_client_free(m_client);
}

bool AvahiDnsSd::isAvailable() const
{
    return m_available;
}

std::unique_ptr<DnsSdPublication> AvahiDnsSd::publish(const DnsSdService &service)
{
    auto publication = std::make_unique<Publication>(this, service);
    if (!txtFits(service.txt)) {
        publication->fail(QStringLiteral("cannot publish \"%1\" (%2): a TXT string is longer than 255 bytes").arg(service.name, service.type));
        return publication;
    }
    if (!m_client) {
        publication->fail(QStringLiteral("cannot publish \"%1\" (%2): Avahi is not available").arg(service.name, service.type));
        return publication;
    }
    m_publications << publication.get();
    // Entries need the running state, which is stricter than the isConnected() that browse() asks
    // for; otherwise the publication waits in the list for clientStateChanged.
    if (m_state == AVAHI_CLIENT_S_RUNNING)
        publication->registerOn(m_client);
    return publication;
}

std::unique_ptr<DnsSdBrowser> AvahiDnsSd::browse(const QString &type, const QString &domain)
{
    auto browser = std::make_unique<Browser>(this, type, domain);
    if (!m_client) {
        browser->fail(QStringLiteral("cannot browse for %1: Avahi is not available").arg(type));
        return browser;
    }
    m_browsers << browser.get();
    if (isConnected())
        browser->start(m_client);
    return browser;
}

void AvahiDnsSd::resolve(const DnsSdService &service, Resolved done)
{
    auto request = std::make_unique<Resolve>(Resolve{this, service, std::move(done)});
    // A request that cannot start is answered through the queue too, so done does not run inside
    // resolve().
    if (!isConnected() || !request->start(m_client)) {
        post(this, [done = std::move(request->done)] { done(std::nullopt); });
        return;
    }
    m_resolves.push_back(std::move(request));
}

void AvahiDnsSd::finishResolve(Resolve *request, const std::optional<DnsSdService> &result)
{
    const auto found = std::find_if(m_resolves.begin(), m_resolves.end(), [request](const auto &r) { return r.get() == request; });
    if (found == m_resolves.end())
        return;
    // done is moved out first, because erase() destroys the request that holds it.
    post(this, [done = std::move((*found)->done), result] { done(result); });
    m_resolves.erase(found);
}

void AvahiDnsSd::connectToDaemon()
{
    int error = 0;
    // With AVAHI_CLIENT_NO_FAIL a missing daemon is no error: the client is made in the connecting
    // state and waits. A null return means something else, such as no system bus.
    AvahiClient *client = avahi_client_new(m_poll->poll(), AVAHI_CLIENT_NO_FAIL,
                                           &Callbacks::client, this, &error);
    if (client) {
        m_client = client;
        return;
    }
    m_client = nullptr;
    log_line(QStringLiteral("DNS-SD: Avahi is not available (%1); nothing is published or browsed").arg(errorText(error)));
    // The list is emptied before the loop and detach() cuts the link back, so a later client does
    // not register these objects again.
    for (Publication *publication : std::exchange(m_publications, {})) {
        publication->detach();
        publication->fail(QStringLiteral("\"%1\" was withdrawn: Avahi is not available").arg(publication->name()));
    }
    for (Browser *browser : std::exchange(m_browsers, {})) {
        browser->detach();
        browser->fail(QStringLiteral("browsing stopped: Avahi is not available"));
    }
}

void AvahiDnsSd::clientStateChanged(int state)
{
    m_state = state;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        if (m_reportedMissingDaemon)
            log_line(QStringLiteral("DNS-SD: the Avahi daemon is running, publishing our services"));
        m_reportedMissingDaemon = false;
        for (Browser *browser : std::as_const(m_browsers))
            browser->start(m_client);
        for (Publication *publication : std::as_const(m_publications))
            publication->registerOn(m_client);
        setAvailable(true);
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // The daemon is settling the host's own name; our records follow once it runs.
        for (Browser *browser : std::as_const(m_browsers))
            browser->start(m_client);
        for (Publication *publication : std::as_const(m_publications))
            publication->withdraw();
        setAvailable(true);
        break;
    case AVAHI_CLIENT_CONNECTING:
        if (!m_reportedMissingDaemon)
            log_line(QStringLiteral("DNS-SD: the Avahi daemon is not running; waiting for it"));
        m_reportedMissingDaemon = true;
        setAvailable(false);
        break;
    case AVAHI_CLIENT_FAILURE:
        log_line(QStringLiteral("DNS-SD: lost the Avahi daemon (%1); waiting for it").arg(errorText(avahi_client_errno(m_client))));
        // Set here too, so that losing the daemon is logged once: a replacement client that starts
        // out connecting finds the flag set and logs nothing.
        m_reportedMissingDaemon = true;
        setAvailable(false);
        // Avahi may not free a client from inside its own callback.
        post(this, [this] {
            if (m_state != AVAHI_CLIENT_FAILURE)
                return;
            dropClient();
            connectToDaemon();
        });
        break;
    default:
        break;
    }
}

void AvahiDnsSd::dropClient()
{
    // Pointers are cleared first, since avahi_client_free frees the groups and browsers and the
    // destructors would otherwise free them again.
    for (Publication *publication : std::as_const(m_publications))
        publication->forgetGroup();
    for (Browser *browser : std::as_const(m_browsers))
        browser->forgetBrowser();
    for (const auto &request : m_resolves)
        post(this, [done = std::move(request->done)] { done(std::nullopt); });
    m_resolves.clear();
    if (m_client)
        avahi_client_free(m_client);
    m_client = nullptr;
    m_state = -1;
}

bool AvahiDnsSd::isConnected() const
{
    return m_client
        && (m_state == AVAHI_CLIENT_S_RUNNING || m_state == AVAHI_CLIENT_S_REGISTERING || m_state == AVAHI_CLIENT_S_COLLISION);
}

void AvahiDnsSd::setAvailable(bool available)
{
    // Registering and then running both pass true; only the first sends the signal.
    if (m_available == available)
        return;
    m_available = available;
    post(this, [this, available] { emit availabilityChanged(available); });
}
