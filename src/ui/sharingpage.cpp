/*
 * Ties the sharing controls to the stored settings and to the running services behind them. A
 * user's change is first written to the settings, then the matching command is called so that the
 * service picks it up, and finally the page reads settings and service state again to show what
 * really happened. That order matters, because the commands take no arguments and work from the
 * settings. refresh() runs only the reading half, so it can be called at any time without changing
 * a setting.
 */
#include "ui/sharingpage.h"

#include "foundation/globalenv.h"
#include "foundation/settings.h"
#include "intake/settingsregistry.h"
#include "platform/desktopservices.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace k = setting_keys;

namespace {

constexpr int highestPort = 65535;

// Fills both places marked %1 with the same text, as link target and as visible label. The
// escaping keeps characters such as an ampersand from breaking the markup.
QString linkTo(const QUrl &address)
{
    const QString text = address.toString().toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(text);
}

} // namespace

// Surrounding spaces are ignored, so “ 8080 ” gives 8080. Blank text is accepted with no port,
// which callers must tell apart from a refusal by looking at accepted.
SharingPage::PortInput SharingPage::parsePort(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {true, std::nullopt, {}};
    bool number = false;
    const qlonglong port = typed.toLongLong(&number);
    // Text such as “80a”, or a number too large for 64 bits, leaves number false. “70000” converts
    // but fails the range test. Checking the range before the cast to int means that the cast
    // cannot lose digits.
    if (number && port >= 1 && port <= highestPort)
        return {true, int(port), {}};
    return {false, std::nullopt,
            tr("“%1” is not a port: type a number from 1 to %2, or leave the field empty to let the system pick a "
               "free port.")
                .arg(typed)
                .arg(highestPort)};
}

// Uses the loopback address even when the server listens on every address, so the link is meant
// for this computer and not for other devices.
QUrl SharingPage::pagesAddress(qint64 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/pages.html").arg(port));
}

QUrl SharingPage::feedAddress(qint64 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.rss").arg(port));
}

SharingPage::SharingPage(Settings &settings, Commands commands, QWidget *parent)
    : PreferencesPage(parent),
      m_settings(settings),
      m_commands(std::move(commands)),
      m_pageFeed(new QCheckBox(tr("Serve the printed pages as a web page and an &RSS feed"), this)),
      m_port(new QLineEdit(this)),
      m_portReason(new QLabel(this)),
      m_serverStatus(new QLabel(this)),
      m_bindAll(new QCheckBox(tr("Listen on &all network addresses"), this)),
      m_bindAllWarning(makeNote(tr("Warning: every device on your local network can then read the printed pages of "
                                   "the feed, without a password. Off, only programs on this computer can."),
                                true)),
      m_addresses(new QLabel(this)),
      m_printerSharing(new QCheckBox(tr("Share the Tolvaran printer with phones and tablets on the local &network"),
                                     this)),
      m_sharingStatus(new QLabel(this))
{
    auto *feed = new QGroupBox(tr("Page feed"), this);
    auto *feedLayout = new QVBoxLayout(feed);
    feedLayout->addWidget(m_pageFeed);
    feedLayout->addWidget(makeNote(tr("Serves the files in %1 to web browsers and feed readers.")
                                       .arg(f(QStringLiteral("${APP_CACHES}/RSS Files"))),
                                   true));
    auto *grid = new QGridLayout;
    auto *portLabel = new QLabel(tr("P&ort:"), this);
    portLabel->setBuddy(m_port);
    m_port->setPlaceholderText(tr("any free port"));
    // Room for about fourteen digits in the current font, since a port has at most five and the
    // placeholder has to fit too.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(m_port, 0, 1);
    grid->addWidget(m_serverStatus, 0, 2);
    m_portReason->setWordWrap(true);
    m_portReason->setTextFormat(Qt::PlainText);
    QPalette reasonColours = m_portReason->palette();
    reasonColours.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    m_portReason->setPalette(reasonColours);
    // Stays hidden until portEdited() refuses an entry.
    m_portReason->hide();
    grid->addWidget(m_portReason, 1, 1, 1, 2);
    m_serverStatus->setTextFormat(Qt::PlainText);
    m_serverStatus->setWordWrap(true);
    m_addresses->setTextFormat(Qt::RichText);
    m_addresses->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    grid->addWidget(new QLabel(tr("Addresses:"), this), 2, 0);
    grid->addWidget(m_addresses, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    feedLayout->addLayout(grid);
    feedLayout->addWidget(m_bindAll);
    // Not a quiet note: it says what the box gives away.
    m_bindAllWarning->setForegroundRole(QPalette::WindowText);
    feedLayout->addWidget(m_bindAllWarning);

    auto *printer = new QGroupBox(tr("Printer sharing"), this);
    auto *printerLayout = new QVBoxLayout(printer);
    printerLayout->addWidget(m_printerSharing);
    printerLayout->addWidget(makeNote(tr("Announces the print queue “Print to Tolvaran” on the local network as an "
                                         "AirPrint printer, so that phones and tablets nearby can print to "
                                         "Tolvaran. The print server must share the queue as well: turn on printer "
                                         "sharing in CUPS (for example “cupsctl --share-printers” and “lpadmin -p "
                                         "Print_to_Tolvaran -o printer-is-shared=true”)."),
                                      true));
    m_sharingStatus->setWordWrap(true);
    m_sharingStatus->setTextFormat(Qt::PlainText);
    // Indents the status by the width of the check box's indicator plus its gap, so that it lines
    // up with the box's label. An indicator of 16 pixels and a gap of 6 give 22.
    const int indent = m_printerSharing->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_printerSharing)
        + m_printerSharing->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_printerSharing);
    m_sharingStatus->setContentsMargins(indent, 0, 0, 0);
    printerLayout->addWidget(m_sharingStatus);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(feed);
    layout->addWidget(printer);
    layout->addStretch(1);

    // clicked is emitted for the user's action but not for setChecked(), so refreshing the page
    // does not write the setting again or restart the server. The same holds for the other two
    // boxes.
    connect(m_pageFeed, &QCheckBox::clicked, this, [this](bool on) {
        m_settings.setValue(QString(k::HTTPServer_enabled), on);
        applyPageFeed();
    });
    // editingFinished comes with Enter and also when the field loses focus, so portEdited() has to
    // cope with being called when nothing was changed.
    connect(m_port, &QLineEdit::editingFinished, this, &SharingPage::portEdited);
    connect(m_bindAll, &QCheckBox::clicked, this, [this](bool on) {
        m_settings.setValue(QString(k::HTTPServer_bind_all), on);
        applyPageFeed();
    });
    connect(m_addresses, &QLabel::linkActivated, this, [](const QString &link) { open_url(QUrl(link)); });
    connect(m_printerSharing, &QCheckBox::clicked, this, &SharingPage::printerSharingClicked);

    refresh();
}

SharingPage::~SharingPage()
{
    // Going away takes the focus from the field, which would report an edit to a page half gone.
    disconnect(m_port, nullptr, this, nullptr);
}

void SharingPage::refresh()
{
    // A field being typed into keeps what is typed.
    if (!m_port->hasFocus())
        showStoredPort();
    refreshServer();
    refreshSharing();
}

// A missing, zero or negative port is shown as an empty field, which brings up the placeholder.
// setText() does not emit editingFinished, so this cannot lead back into portEdited().
void SharingPage::showStoredPort()
{
    const QString key(k::HTTPServer_serverPort);
    const qint64 port = m_settings.integerForKey(key);
    m_port->setText(m_settings.value(key).isValid() && port > 0 ? QString::number(port) : QString());
}

// Checks the typed port, stores it and applies it, but only when it differs from what is stored. A
// refused entry leaves the setting alone: the reason appears and the field returns to the stored
// port.
void SharingPage::portEdited()
{
    const PortInput input = parsePort(m_port->text());
    if (!input.accepted) {
        m_portReason->setText(input.reason);
        m_portReason->show();
        showStoredPort();
        return;
    }
    m_portReason->hide();
    const QString key(k::HTTPServer_serverPort);
    const QVariant stored = m_settings.value(key);
    if (input.port) {
        // Avoids applying the feed settings again when the user merely passes through the field.
        // With 8080 stored, typing 8080 ends here, while 8081 is stored and applied.
        if (stored.isValid() && m_settings.integerForKey(key) == *input.port)
            return;
        m_settings.setValue(key, *input.port);
    } else {
        // An empty field is stored as the absence of the key, so there is nothing to do when the
        // key is already missing.
        if (!stored.isValid())
            return;
        m_settings.removeValue(key);
    }
    // Shows the port in its stored form, so an entry of “08081” turns into “8081”.
    showStoredPort();
    applyPageFeed();
}

// Call this after the setting has been written, since the command receives no values. The port is
// asked for only after the command has returned, so the status reflects its outcome. A command
// that was not supplied is skipped.
void SharingPage::applyPageFeed()
{
    if (m_commands.applyPageFeedSettings)
        m_commands.applyPageFeedSettings();
    refreshServer();
}

void SharingPage::refreshServer()
{
    const QString enabledKey(k::HTTPServer_enabled);
    // A key that was never stored counts as on, so the feed is off only after an explicit false.
    const bool enabled = !m_settings.value(enabledKey).isValid() || m_settings.boolForKey(enabledKey);
    const bool bindAll = m_settings.boolForKey(QString(k::HTTPServer_bind_all));
    m_pageFeed->setChecked(enabled);
    m_bindAll->setChecked(bindAll);
    m_port->setEnabled(enabled);
    m_bindAll->setEnabled(enabled);
    // Zero stands for “not listening” here, whether the feed is off, the command is missing or the
    // server reports no port.
    const qint64 port = enabled && m_commands.pageFeedPort ? m_commands.pageFeedPort() : 0;
    // The order of the cases matters. Off comes first, because the port is also 0 then. With the
    // feed on, no listening port and 8080 stored, the text names port 8080; without a stored port
    // there is no number to name and the general message is used. The last two cases can rely on a
    // port above 0.
    if (!enabled)
        m_serverStatus->setText(tr("The page feed is off."));
    else if (port <= 0 && m_settings.integerForKey(QString(k::HTTPServer_serverPort)) > 0)
        m_serverStatus->setText(tr("Not listening: port %1 could not be opened; another program may be using it.")
                                    .arg(m_settings.integerForKey(QString(k::HTTPServer_serverPort))));
    else if (port <= 0)
        m_serverStatus->setText(tr("Not listening: the server could not start; see the log."));
    else if (bindAll)
        m_serverStatus->setText(tr("Listening on port %1, on every network address.").arg(port));
    else
        m_serverStatus->setText(tr("Listening on port %1, for this computer only.").arg(port));
    // The links use the port the server reports, not the stored one, so they are also right when
    // the system picked the port.
    if (port > 0) {
        m_addresses->setText(tr("Web page %1 &nbsp; Feed %2").arg(linkTo(pagesAddress(port)), linkTo(feedAddress(port))));
    } else {
        m_addresses->setText(tr("none while the server does not listen"));
    }
    m_addresses->setEnabled(port > 0);
}

// Compares three facts: what the user asked for, whether the announcement is running, and whether
// a queue name is stored. The box shows the wish, while the text below explains why the wish may
// not be fulfilled yet.
void SharingPage::refreshSharing()
{
    const bool enabled = m_settings.boolForKey(QString(k::enable_airprinter));
    // Silences the box's signals until the method returns, so that setting its state looks like no
    // change to listeners.
    const QSignalBlocker block(m_printerSharing);
    m_printerSharing->setChecked(enabled);
    const bool running = m_commands.airPrinterRunning && m_commands.airPrinterRunning();
    const bool found = !m_settings.stringForKey(QString(k::air_printer)).isEmpty();
    if (!enabled)
        m_sharingStatus->setText(tr("Not shared."));
    else if (running)
        m_sharingStatus->setText(tr("Shared on the local network as “AirPrint Tolvaran”."));
    else if (!found)
        m_sharingStatus->setText(tr("Not shared yet: the print server has not announced the queue “Print to "
                                    "Tolvaran” on this computer. Once it shares the queue, Tolvaran shares it at "
                                    "once."));
    else
        m_sharingStatus->setText(tr("Not shared: the print server announces the queue for phones itself, or the "
                                    "announcement failed; see the log."));
}

// The setting has to be stored before the command runs, and the status is read last so that it
// shows the result. If publishing does not succeed, the box stays ticked and the text tells why.
void SharingPage::printerSharingClicked(bool checked)
{
    m_settings.setValue(QString(k::enable_airprinter), checked);
    if (m_commands.publishAirPrinter)
        m_commands.publishAirPrinter();
    refreshSharing();
}
