#pragma once

#include "ui/preferencespage.h"

#include <QUrl>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class Settings;

// The Sharing tab: the page feed (HTTPServer_enabled, its port HTTPServer_serverPort and
// HTTPServer_bind_all, with the addresses it answers on) and printer sharing (enable_airprinter).
// Every change takes effect at once.
class SharingPage : public PreferencesPage
{
    Q_OBJECT

public:
    // What the controller does for the page.
    struct Commands
    {
        // Starts, restarts or stops the page feed's server as the settings now say.
        std::function<void()> applyPageFeedSettings;
        // The port the server listens on; 0 while it does not listen.
        std::function<qint64()> pageFeedPort;
        // Publishes or withdraws the printer's announcement as the settings now say.
        std::function<void()> publishAirPrinter;
        // Whether the announcement is published.
        std::function<bool()> airPrinterRunning;
    };

    // A port typed into the field: none for an empty field (the system picks a free port), the
    // number for 1 to 65535; anything else is refused with the reason.
    struct PortInput
    {
        bool accepted = false;
        std::optional<int> port;
        QString reason;
    };
    static PortInput parsePort(const QString &text);

    // The addresses of the HTML list and the RSS feed on this machine at that port.
    static QUrl pagesAddress(qint64 port);
    static QUrl feedAddress(qint64 port);

    // The settings must outlive the page.
    SharingPage(Settings &settings, Commands commands, QWidget *parent = nullptr);
    ~SharingPage() override;

    void refresh() override;

    QCheckBox *pageFeedBox() const { return m_pageFeed; }
    QLineEdit *portField() const { return m_port; }
    QLabel *portReason() const { return m_portReason; }
    QLabel *serverStatus() const { return m_serverStatus; }
    QCheckBox *bindAllBox() const { return m_bindAll; }
    QLabel *bindAllWarning() const { return m_bindAllWarning; }
    QLabel *addresses() const { return m_addresses; }
    QCheckBox *printerSharingBox() const { return m_printerSharing; }
    QLabel *printerSharingStatus() const { return m_sharingStatus; }

private:
    void portEdited();
    void showStoredPort();
    void applyPageFeed();
    void refreshServer();
    void refreshSharing();
    void printerSharingClicked(bool checked);

    Settings &m_settings;
    Commands m_commands;
    QCheckBox *m_pageFeed;
    QLineEdit *m_port;
    QLabel *m_portReason;
    QLabel *m_serverStatus;
    QCheckBox *m_bindAll;
    QLabel *m_bindAllWarning;
    QLabel *m_addresses;
    QCheckBox *m_printerSharing;
    QLabel *m_sharingStatus;
};
