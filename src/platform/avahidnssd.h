#pragma once

#include "platform/dnssd.h"

#include <QList>
#include <QObject>

#include <list>
#include <memory>

class AvahiQtPoll;
struct AvahiClient;

// DNS-SD on the Avahi daemon, reached over the system bus (DBUS_SYSTEM_BUS_ADDRESS moves it).
// The client waits for a daemon that is not running yet and reconnects to one that went away,
// publishing every live publication again and restarting every browser; while there is no
// daemon, publications wait and resolving gives nothing. Without a system bus there is no
// feature at all: one log line, and every publication and browser fails.
// Resolved services carry the host's IPv4 address when it has one, else any address.
class AvahiDnsSd final : public QObject, public DnsSd
{
    Q_OBJECT

public:
    explicit AvahiDnsSd(QObject *parent = nullptr);
    ~AvahiDnsSd() override;

    bool isAvailable() const override;
    std::unique_ptr<DnsSdPublication> publish(const DnsSdService &service) override;
    std::unique_ptr<DnsSdBrowser> browse(const QString &type, const QString &domain = QStringLiteral("local.")) override;
    void resolve(const DnsSdService &service, Resolved done) override;

signals:
    // The daemon became reachable, or stopped being so.
    void availabilityChanged(bool available);

private:
    class Publication;
    class Browser;
    struct Resolve;
    struct Callbacks;

    void connectToDaemon();
    void clientStateChanged(int state);
    // Frees the client with everything Avahi made for it; our objects stay and wait for the next one.
    void dropClient();
    bool isConnected() const;
    void finishResolve(Resolve *request, const std::optional<DnsSdService> &result);
    void setAvailable(bool available);

    std::unique_ptr<AvahiQtPoll> m_poll;
    AvahiClient *m_client = nullptr;
    int m_state = -1;
    bool m_available = false;
    bool m_reportedMissingDaemon = false;
    QList<Publication *> m_publications;
    QList<Browser *> m_browsers;
    std::list<std::unique_ptr<Resolve>> m_resolves;
};
