#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// DNS-SD (multicast DNS service discovery): publishing our services and finding others on the
// local network. One implementation runs on the Avahi daemon; where none is installed every
// publication fails at once and browsing finds nothing.

// A service as published or found. For a publication: name, type (e.g. "_http._tcp"), domain,
// port, txt and subtypes (full names such as "_universal._sub._ipp._tcp"); host empty for ours.
// For a found one: name, type, domain, interfaceIndex and the flags; a resolved one adds host,
// addresses, port and txt.
struct DnsSdService
{
    QString name;
    QString type;
    QString domain = QStringLiteral("local.");
    QString host;
    QStringList addresses;
    quint16 port = 0;
    QList<QByteArray> txt; // "key=value" strings in wire order, each at most 255 bytes
    QStringList subtypes;
    int interfaceIndex = -1; // -1: every interface
    bool isLocal = false;    // found on this machine
    bool isOurOwn = false;   // published by this process
};

// One published service; dropping the object withdraws it.
class DnsSdPublication : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The name it is published under now (after a collision, the alternative one).
    virtual QString name() const = 0;
    // Replaces the TXT record of the published service.
    virtual void updateTxt(const QList<QByteArray> &txt) = 0;

signals:
    // The service is on the network under that name.
    void published(const QString &name);
    // It could not be published (or was lost for good); reason in words for the log.
    void failed(const QString &reason);
};

// A running search for services of one type; dropping the object stops it.
class DnsSdBrowser : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void serviceAdded(const DnsSdService &service);
    void serviceRemoved(const DnsSdService &service);
    // Everything known at the start has been reported.
    void allForNow();
    void failed(const QString &reason);
};

class DnsSd
{
public:
    using Resolved = std::function<void(const std::optional<DnsSdService> &service)>;

    virtual ~DnsSd() = default;

    // Whether a DNS-SD daemon can be reached now.
    virtual bool isAvailable() const = 0;
    // Publishes the service; the publication reports how it went through its signals.
    virtual std::unique_ptr<DnsSdPublication> publish(const DnsSdService &service) = 0;
    // Looks for services of the type ("_ipp._tcp", or a subtype such as "_universal._sub._ipp._tcp").
    virtual std::unique_ptr<DnsSdBrowser> browse(const QString &type, const QString &domain = QStringLiteral("local.")) = 0;
    // Resolves a found service once; done runs on the main loop with the result or none.
    virtual void resolve(const DnsSdService &service, Resolved done) = 0;
};

// The implementation in use: the one the application installed, else one where nothing can be
// published or found.
DnsSd &dnsSd();
// Installs the implementation (not owned; it must outlive its use); null uninstalls it.
void setDnsSd(DnsSd *implementation);
