#pragma once

#include "platform/dnssd.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Settings;

// Shares the print server's queue of this application with phones and tablets: it looks for the
// server's own IPP announcement of the queue on this machine and, when printer sharing is enabled,
// publishes a second one for the same queue under the universal subtype with an AirPrint TXT record.
// Publishing, browsing and resolving go through dnsSd().
class PrinterSharing : public QObject
{
    Q_OBJECT

public:
    // The current host's addresses as texts; called away from the main thread.
    using HostAddresses = std::function<QStringList()>;

    static const QString queueResourcePath;  // "printers/Print_to_Tolvaran"
    static const QString announcementName;   // "AirPrint Tolvaran"
    static const QString universalSubtype;   // "_universal._sub._ipp._tcp"
    // Found services resolved at once; more wait their turn, up to maxWaiting.
    static constexpr int maxResolving = 32;
    static constexpr int maxWaiting = 256;

    // Reads and writes "air_printer" and "enable_airprinter" in settings, which must outlive it.
    // hostAddresses defaults to every address of every network interface.
    explicit PrinterSharing(Settings &settings, HostAddresses hostAddresses = {}, QObject *parent = nullptr);
    ~PrinterSharing() override;

    // Forgets "air_printer", starts browsing for IPP services and prepares the announcement.
    void advertiseItself();
    // Publishes the announcement when the queue has been found and sharing is enabled, else
    // withdraws it; publishes at most once while it runs. sender is ignored.
    void publishAirPrinter(QObject *sender = nullptr);

    // A found IPP service: resolved within 2 seconds, as is every other one found.
    void netServiceBrowser(DnsSdBrowser *browser, const DnsSdService &service, bool moreComing);
    // A resolved service: the queue's own announcement on this machine leads to publishing.
    void netServiceDidResolveAddress(const DnsSdService &service);
    // The announcement could not be published: one log line; it still counts as running.
    void netService(DnsSdPublication *service, const QString &error);

    // The announcement is published.
    bool airprinterRunning() const { return m_airprinterRunning; }
    // The announcement as it is (or would be) published; its TXT record once published.
    const DnsSdService &broadcast() const { return m_broadcast; }

    // The AirPrint TXT record for the queue at adminUrl, in wire order, each string at most 255
    // bytes; none when the address names no queue on port 631 or does not fit.
    static std::optional<QList<QByteArray>> airPrintTxt(const QString &adminUrl, const QString &hostName, const QString &vpid);

signals:
    // The locality test of a resolved service is done (for observers; the decision is taken).
    void serviceTested(const QString &name, bool isLocal);

private:
    void startResolve(const DnsSdService &service);
    // Frees the resolution's place (answered or timed out); false when it was already freed.
    bool finishResolve(quint64 id);
    void localityTested(const QString &name, const QString &adminUrl, bool isLocal);
    void universalServiceFound(const DnsSdService &service);
    // The print server announces the queue under the universal subtype itself.
    bool serverAnnouncesUniversal() const;

    Settings &m_settings;
    HostAddresses m_hostAddresses;
    bool m_airprinterRunning = false;
    bool m_prepared = false;
    QHash<quint64, QTimer *> m_resolving; // time-outs of the resolutions under way, children
    std::deque<DnsSdService> m_waiting;
    quint64 m_lastResolve = 0;
    bool m_reportedTooMany = false;
    DnsSdService m_broadcast;
    std::unique_ptr<DnsSdPublication> m_publication;
    std::unique_ptr<DnsSdBrowser> m_netbrowser;
    std::unique_ptr<DnsSdBrowser> m_universalBrowser;
    QSet<QString> m_universalNames;
    QString m_queueServiceName;
    bool m_reportedServerUniversal = false;
};
