#pragma once

#include "platform/sessionmonitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>

#include <optional>

// The session test through systemd-logind (org.freedesktop.login1 on the system bus): our session
// is the one of our process, else the one named by $XDG_SESSION_ID, else (started by D-Bus
// activation or systemd --user, outside any session) our user's display session. It is active
// when its "Active" property is true and its "State" is "active". No logind on the bus, no answer
// in time, or no session for us counts as active. Every call waits at most the timeout.
class LogindSessionMonitor : public SessionMonitor
{
public:
    static constexpr int defaultTimeoutMs = 2000;

    explicit LogindSessionMonitor(const QDBusConnection &bus = QDBusConnection::systemBus(),
                                  int timeoutMs = defaultTimeoutMs);

    bool isActiveSession() override;

private:
    enum class Lookup { Found, NoSession, Unreachable };
    struct Session
    {
        Lookup lookup = Lookup::NoSession;
        QString path;
    };

    Session ownSession();
    Session displaySession();
    Session sessionFrom(const QString &method, const QVariant &argument);
    std::optional<bool> isActive(const QString &sessionPath);

    QDBusConnection m_bus;
    int m_timeoutMs;
    // Our own session does not change while we run; the display session may.
    QString m_ownSession;
};
