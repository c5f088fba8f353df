/*
 * Shows banners through the desktop's notification server and reveals files through the file
 * manager, both by asynchronous D-Bus calls. A posted banner waits until the server has told its
 * capabilities, then goes out on its own or is folded into the one banner of its batch, which is
 * replaced in place as the file count grows. The ids the server returns are kept with their
 * banners, so that a later click signal can be matched to a title and path and passed on as
 * activated. Revealing falls back to opening the parent folder when the bus is down or the call
 * fails.
 */
#include "platform/dbusdesktopnotifications.h"

#include "foundation/log.h"
#include "foundation/messagesport.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QVariantMap>

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString fileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");

// Servers report a click on the banner itself under this key; send() offers it and
// onActionInvoked() compares against it, so both must use the same string.
const QString defaultAction = QStringLiteral("default");
// The name of our desktop entry, so the server can show our icon and group our banners.
const QString desktopEntry = QStringLiteral("com.mendrel.Tolvaran");

} // namespace

DBusDesktopNotifications::DBusDesktopNotifications(const QDBusConnection &bus, const Settings &settings, QObject *parent)
    : DesktopNotifications(parent), m_bus(bus), m_settings(settings),
      m_serverWatcher(notificationsService, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    m_batchPace.setSingleShot(true);
    connect(&m_batchPace, &QTimer::timeout, this, [this] { sendBatchBanner(); });
    if (!m_bus.isConnected())
        return;
    // These string-based connections match by signature: the slot's parameter types must
    // correspond to the signal's D-Bus types, and a mismatch shows up at run time, not when
    // compiling.
    m_bus.connect(notificationsService, notificationsPath, notificationsInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(notificationsService, notificationsPath, notificationsInterface, QStringLiteral("NotificationClosed"),
                  this, SLOT(onNotificationClosed(uint, uint)));
    // A new server knows nothing of the old one's banners, and may offer other capabilities.
    connect(&m_serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        m_shown.clear();
        m_shownOrder.clear();
        // A query still in flight keeps its state, since its reply handler sets the next one and
        // empties m_waiting; resetting it here would let the next post() start a second query.
        if (m_serverState == ServerState::Known)
            m_serverState = ServerState::Unknown;
    });
}

void DBusDesktopNotifications::post(const QString &title, const QString &text, const QString &path)
{
    // Batch 0 marks a banner that stands alone: one without a file, or one posted while no batch
    // is open.
    Banner banner{title, text, path, m_batch.active && !path.isEmpty() ? m_batch.generation : 0};
    // Not presented, but still delivered: the server keeps it in its list without showing it.
    if (bannersSuppressed(m_settings)) {
        log_line(QStringLiteral("notification: title=%1 text=%2 not presented: the application is in front")
                     .arg(quotedForLog(title), quotedForLog(text)));
        banner.quiet = true;
    }
    if (!m_bus.isConnected()) {
        logNotShown(banner, QStringLiteral("no session bus"));
        return;
    }
    switch (m_serverState) {
    case ServerState::Known:
        sendInBatch(banner);
        return;
    case ServerState::Asking:
        m_waiting.append(banner);
        return;
    case ServerState::Unknown:
        m_waiting.append(banner);
        askCapabilities();
        return;
    }
}

void DBusDesktopNotifications::askCapabilities()
{
    // Set before the reply can arrive, so that banners posted meanwhile just queue up in m_waiting
    // behind this one query.
    m_serverState = ServerState::Asking;
    const QDBusMessage message = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                                notificationsInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // Emptied whatever the outcome: after an error the waiting banners are logged and dropped,
        // not tried again with the next query.
        const QList<Banner> waiting = std::exchange(m_waiting, {});
        if (reply.isError()) {
            // Asked again with the next banner: a server may start later.
            m_serverState = ServerState::Unknown;
            const QString why = reply.error().name() + QStringLiteral(": ") + reply.error().message();
            for (const Banner &banner : waiting)
                logNotShown(banner, why);
            return;
        }
        m_serverState = ServerState::Known;
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        for (const Banner &banner : waiting)
            sendInBatch(banner);
    });
}

void DBusDesktopNotifications::beginBatch()
{
    // The last count of the batch before still goes out, in its own banner's place.
    if (m_batch.waiting && !m_batch.sending)
        send(*m_batch.waiting, m_batch.id);
    // A timer left over from the batch before would otherwise fire into the new one.
    m_batchPace.stop();
    // The generation must outlive the reset below: replies still under way for the old batch
    // compare against it and leave the new batch's id and sending flag alone.
    const quint64 generation = m_batch.generation + 1;
    m_batch = BatchBanner();
    m_batch.generation = generation;
    m_batch.active = true;
}

void DBusDesktopNotifications::endBatch()
{
    // A banner still on its way goes out all the same; the next batch starts a banner of its own.
    m_batch.active = false;
    // Skips the pacing so the final count does not wait for the timer; while a call is under way
    // this does nothing, and its reply sends the count instead.
    sendBatchBanner(true);
}

// Counts the banner into its batch. For three files posted in quick succession, the first goes out
// with its own text; the second and third overwrite each other in m_batch.waiting while that call
// runs. Once the reply brings id 7 and the pause is over, "3 files delivered" replaces banner 7.
void DBusDesktopNotifications::sendInBatch(const Banner &banner)
{
    // Banners wait for the server's capabilities: the batch is the one they were posted in.
    if (banner.batch == 0 || banner.batch != m_batch.generation) {
        send(banner);
        return;
    }
    ++m_batch.files;
    // Title, path and quietness come from the newest file, so a click on the collected banner
    // leads to that one.
    Banner shown = banner;
    if (m_batch.files > 1)
        shown.text = QStringLiteral("%1 files delivered").arg(m_batch.files);
    m_batch.waiting = shown;
    sendBatchBanner();
}

void DBusDesktopNotifications::sendBatchBanner(bool now)
{
    // Until the server has named the banner, only the newest count is worth sending.
    if (m_batch.sending || !m_batch.waiting)
        return;
    // The first banner of a batch has no earlier send to wait for and goes out at once. Later ones
    // wait for the rest of the interval: were batchUpdateMs 1000 and 300 ms gone, the timer would
    // run for 700.
    if (!now && m_batch.lastSent.isValid() && m_batch.lastSent.elapsed() < batchUpdateMs) {
        if (!m_batchPace.isActive())
            m_batchPace.start(int(batchUpdateMs - m_batch.lastSent.elapsed()));
        return;
    }
    m_batchPace.stop();
    m_batch.lastSent.start();
    const Banner banner = *std::exchange(m_batch.waiting, std::nullopt);
    // Set before the call and cleared by its reply: a second call made before the id is known
    // could not replace the first banner and would put up another.
    m_batch.sending = true;
    const quint64 generation = m_batch.generation;
    send(banner, m_batch.id, [this, generation](uint id) {
        if (generation != m_batch.generation)
            return;
        m_batch.sending = false;
        // After a failed call the id is 0, which asks the server for a new banner next time.
        m_batch.id = id;
        // Sends a count that came in during the call, without the pause once the batch has ended.
        sendBatchBanner(!m_batch.active);
    });
}

// Returns before the server has answered; sent then gets the banner's id, or 0 when the call
// failed, and the batch relies on hearing of both.
void DBusDesktopNotifications::send(const Banner &banner, uint replacesId, std::function<void(uint)> sent)
{
    // A server that reads markup in the body would take "&" or "<" in a file name for markup.
    const QString body = m_bodyMarkup ? banner.text.toHtmlEscaped() : banner.text;
    const QStringList actions{defaultAction, banner.path.isEmpty() ? QCoreApplication::translate("DesktopNotifications", "Show") : QCoreApplication::translate("DesktopNotifications", "Show in Folder")};
    QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
    // The urgency hint is a byte on the bus, hence the uchar; a plain 0 would travel as a 32-bit
    // integer.
    if (banner.quiet) {
        // Servers list low-urgency notifications without a popup; "transient" would keep it out of
        // the list as well, so it is not set.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(0)));
        hints.insert(QStringLiteral("suppress-sound"), true);
    } else {
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }
    if (!banner.path.isEmpty())
        hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));

    QDBusMessage message = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                          notificationsInterface, QStringLiteral("Notify"));
    // Order and types must match the Notify signature, with replacesId unsigned and the timeout
    // signed; -1 leaves the display time to the server.
    message << QStringLiteral("Tolvaran") << replacesId << QString() << banner.title << body << actions << hints
            << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, banner, sent = std::move(sent)](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<uint> reply = *call;
                if (reply.isError()) {
                    logNotShown(banner, reply.error().name() + QStringLiteral(": ") + reply.error().message());
                    if (sent)
                        sent(0);
                    return;
                }
                remember(reply.value(), banner);
                if (sent)
                    sent(reply.value());
            });
}

void DBusDesktopNotifications::remember(uint id, const Banner &banner)
{
    // A replaced banner comes back under the id it had. Dropping the old entry first keeps each id
    // once in m_shownOrder and moves it to the newest end: with 5, 6 remembered, 5 again gives 6,
    // 5. A doubled id would let the trimming below remove a banner still in use.
    forget(id);
    m_shown.insert(id, banner);
    m_shownOrder.append(id);
    while (m_shownOrder.size() > rememberedBanners)
        m_shown.remove(m_shownOrder.takeFirst());
}

void DBusDesktopNotifications::forget(uint id)
{
    if (m_shown.remove(id))
        m_shownOrder.removeOne(id);
}

void DBusDesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    // The signal goes to every client of the server: ids we did not get back are other programs'.
    const auto found = m_shown.constFind(id);
    if (found == m_shown.cend() || actionKey != defaultAction)
        return;
    // Copied, because a slot connected to activated may change m_shown and invalidate the
    // iterator.
    const Banner banner = found.value();
    emit activated(banner.title, banner.path);
}

void DBusDesktopNotifications::onNotificationClosed(uint id, uint)
{
    // Closings of other programs' banners arrive here too; forget() ignores ids it does not know.
    forget(id);
}

void DBusDesktopNotifications::logNotShown(const Banner &banner, const QString &why)
{
    if (banner.path.isEmpty())
        log_line(QStringLiteral("notification: title=%1 text=%2 not shown: %3")
                     .arg(quotedForLog(banner.title), quotedForLog(banner.text), why));
    else
        log_line(QStringLiteral("notification: title=%1 text=%2 path=%3 not shown: %4")
                     .arg(quotedForLog(banner.title), quotedForLog(banner.text), quotedForLog(banner.path), why));
}

// An empty openFolder selects the desktop's own URL handler.
DBusFileRevealer::DBusFileRevealer(const QDBusConnection &bus, OpenFolder openFolder, QObject *parent)
    : QObject(parent), m_bus(bus), m_openFolder(openFolder ? std::move(openFolder) : OpenFolder(&QDesktopServices::openUrl))
{
}

void DBusFileRevealer::reveal(const QString &path)
{
    if (!m_bus.isConnected()) {
        openParentFolder(path);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerInterface,
                                                          QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
            << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, DBusDesktopNotifications::callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<> reply = *call;
        // A timeout counts as an error as well, so a file manager that does not answer in time
        // also leads to the fallback.
        if (!reply.isError())
            return;
        log_line(QStringLiteral("reveal: file manager unavailable (%1), opening the folder of %2")
                     .arg(reply.error().name(), quotedForLog(path)));
        openParentFolder(path);
    });
}

// Opens the folder without selecting the file: for "/tmp/a.txt" that is "/tmp". A failure here
// ends in the log, as there is nothing further to fall back on.
void DBusFileRevealer::openParentFolder(const QString &path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!m_openFolder(folder))
        log_line(QStringLiteral("reveal: unable to open %1").arg(quotedForLog(folder.toLocalFile())));
}
