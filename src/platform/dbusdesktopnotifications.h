#pragma once

#include "platform/desktopnotifications.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class Settings;

// Banners through the notification server of the session bus (org.freedesktop.Notifications).
// Each banner offers the "default" action, so a click is reported; the banner's path stays here
// under the id the server gave it, so a click hands it back. Calls are asynchronous: posting never
// waits for the server. Without a bus or a server a banner is logged and nothing fails.
class DBusDesktopNotifications final : public DesktopNotifications
{
    Q_OBJECT

public:
    // How many banners are remembered for clicks; servers that never report closing stay bounded.
    static constexpr int rememberedBanners = 256;
    // How long a call may stay unanswered before it counts as failed (it never blocks meanwhile).
    static constexpr int callTimeoutMs = 10000;
    // A batch's banner counts its files at most this often while the batch runs (a burst of a
    // thousand jobs is a handful of updates, not a call per file); its last count goes out when
    // the batch ends.
    static constexpr int batchUpdateMs = 250;

    // Banners on bus; settings decide whether they are presented (bannersSuppressed()): one that is
    // not still goes to the server, at low urgency and without a sound, for its list.
    DBusDesktopNotifications(const QDBusConnection &bus, const Settings &settings, QObject *parent = nullptr);

    void post(const QString &title, const QString &text, const QString &path = QString()) override;
    // Within a batch, the delivered-file banners after the first replace it (replaces_id) with the
    // text "N files delivered" and the last file's path.
    void beginBatch() override;
    void endBatch() override;

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Banner
    {
        QString title;
        QString text;
        QString path;
        quint64 batch = 0; // the batch it was posted in; 0 for none
        bool quiet = false; // listed by the server, not presented
    };
    enum class ServerState { Unknown, Asking, Known };

    // The batch's banner on the server: its id once known, and the newest text waiting for that id.
    struct BatchBanner
    {
        quint64 generation = 0;
        bool active = false;
        int files = 0;
        uint id = 0;
        bool sending = false;
        std::optional<Banner> waiting;
        QElapsedTimer lastSent;
    };

    void askCapabilities();
    void sendInBatch(const Banner &banner);
    // Sends the newest count when the banner's id is known and the pace allows (now: at once).
    void sendBatchBanner(bool now = false);
    void send(const Banner &banner, uint replacesId = 0, std::function<void(uint)> sent = {});
    void remember(uint id, const Banner &banner);
    void forget(uint id);
    static void logNotShown(const Banner &banner, const QString &why);

    QDBusConnection m_bus;
    const Settings &m_settings;
    QDBusServiceWatcher m_serverWatcher;
    ServerState m_serverState = ServerState::Unknown;
    bool m_bodyMarkup = false;
    QList<Banner> m_waiting; // posted while the server's capabilities are being asked
    QHash<uint, Banner> m_shown;
    QList<uint> m_shownOrder; // oldest first
    BatchBanner m_batch;
    QTimer m_batchPace;
};

// Shows files selected in the file manager (org.freedesktop.FileManager1.ShowItems); when no file
// manager answers, opens the file's folder instead.
class DBusFileRevealer final : public QObject
{
    Q_OBJECT

public:
    using OpenFolder = std::function<bool(const QUrl &folder)>;

    // openFolder opens a folder when the file manager cannot be reached (QDesktopServices::openUrl when empty).
    explicit DBusFileRevealer(const QDBusConnection &bus, OpenFolder openFolder = {}, QObject *parent = nullptr);

    // Reveals the file at path; returns at once.
    void reveal(const QString &path);

private:
    void openParentFolder(const QString &path);

    QDBusConnection m_bus;
    OpenFolder m_openFolder;
};
