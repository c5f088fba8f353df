#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A desktop's notification server on a test's bus (org.freedesktop.Notifications at
// /org/freedesktop/Notifications): it notes every banner it is asked to show, shows none, and
// clicks one when the test says so, as a person clicking the banner would.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Banner
    {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Banner> banners;

    // Serves on that connection, under the server's well-known name.
    bool serveOn(const QDBusConnection &connection)
    {
        m_connection = connection;
        return m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    // The newest banner whose text is that one; null when none was shown.
    const Banner *newestWithBody(const QString &body) const
    {
        for (auto it = banners.crbegin(); it != banners.crend(); ++it) {
            if (it->body == body)
                return &*it;
        }
        return nullptr;
    }

    // Sends the click on a banner's action from the server's own name, where clients listen for it.
    bool invoke(uint id, const QString &actionKey = QStringLiteral("default"))
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        return m_connection.send(signal);
    }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(appIcon);
        Q_UNUSED(expireTimeout);
        // As servers do: a replaced banner keeps its id.
        const uint id = replacesId != 0 ? replacesId : uint(banners.size()) + 1;
        banners << Banner {id, summary, body, actions, hints};
        return id;
    }
    void CloseNotification(uint id) { Q_UNUSED(id); }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-server");
    }

private:
    QDBusConnection m_connection {QString()};
};
