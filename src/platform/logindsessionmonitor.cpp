/*
 * Finds out over D-Bus whether the user's login session is the active one. isActiveSession tries
 * the remembered session path, then the session of this process, then the user's display session,
 * and reads the state of the one it finds. When logind cannot be asked or no session is found the
 * answer is true, so only a definite reply makes it false. Each call blocks for up to the timeout
 * given at construction, and one query may need several calls.
 */
#include "platform/logindsessionmonitor.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString userInterface = QStringLiteral("org.freedesktop.login1.User");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Errors that say logind cannot be asked at all, as opposed to answers about our session.
bool isUnreachable(const QDBusMessage &reply)
{
    // The distinction steers the search: an unreachable logind ends it, while a session that was
    // not found leads on to the next lookup.
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
        return true;
    default:
        // QDBusError has no type of its own for this error, so it is recognised by name.
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

} // namespace

LogindSessionMonitor::LogindSessionMonitor(const QDBusConnection &bus, int timeoutMs) : m_bus(bus), m_timeoutMs(timeoutMs) { }

bool LogindSessionMonitor::isActiveSession()
{
    if (!m_bus.isConnected())
        return true;
    if (!m_ownSession.isEmpty()) {
        // No value differs from false here: an inactive session is answered at once, while a
        // failed call, a timeout included, drops the remembered path and starts a new lookup.
        if (const std::optional<bool> active = isActive(m_ownSession))
            return *active;
        // Our session went away under us; find where we are now.
        m_ownSession.clear();
    }
    Session session = ownSession();
    // Tried only when logind answered without a session for us; asking an unreachable one again
    // could cost another full timeout.
    if (session.lookup == Lookup::NoSession)
        session = displaySession();
    if (session.lookup != Lookup::Found)
        return true;
    // The session may end between the lookup and this call, and no answer then counts as active.
    return isActive(session.path).value_or(true);
}

LogindSessionMonitor::Session LogindSessionMonitor::ownSession()
{
    // The argument must be unsigned, because the D-Bus method expects a 32-bit unsigned integer
    // and Qt would send a plain int as a different type.
    Session session = sessionFrom(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(::getpid())));
    if (session.lookup == Lookup::NoSession) {
        // Processes started by systemd --user belong to no session; the login may still name it.
        const QString id = QString::fromLocal8Bit(qgetenv("XDG_SESSION_ID"));
        if (!id.isEmpty())
            session = sessionFrom(QStringLiteral("GetSession"), id);
    }
    // Only our own session is remembered. The display session found by displaySession is looked up
    // again on each query.
    if (session.lookup == Lookup::Found)
        m_ownSession = session.path;
    return session;
}

LogindSessionMonitor::Session LogindSessionMonitor::sessionFrom(const QString &method, const QVariant &argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, managerPath, managerInterface, method);
    call << argument;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        // "/" is a well-formed object path that stands for no object, so it is not accepted as a
        // session.
        if (!path.isEmpty() && path != QLatin1String("/"))
            return {Lookup::Found, path};
        return {};
    }
    if (reply.type() == QDBusMessage::ErrorMessage && isUnreachable(reply))
        return {Lookup::Unreachable, {}};
    return {};
}

LogindSessionMonitor::Session LogindSessionMonitor::displaySession()
{
    QDBusMessage getUser = QDBusMessage::createMethodCall(service, managerPath, managerInterface, QStringLiteral("GetUser"));
    getUser << uint(::getuid());
    const QDBusMessage user = m_bus.call(getUser, QDBus::Block, m_timeoutMs);
    if (user.type() != QDBusMessage::ReplyMessage || user.arguments().isEmpty())
        return {user.type() == QDBusMessage::ErrorMessage && isUnreachable(user) ? Lookup::Unreachable : Lookup::NoSession, {}};
    const QString userPath = qvariant_cast<QDBusObjectPath>(user.arguments().constFirst()).path();
    if (userPath.isEmpty())
        return {};

    // Display is a property of the user object, so it is read through the standard properties
    // interface at the path that GetUser returned.
    QDBusMessage get = QDBusMessage::createMethodCall(service, userPath, propertiesInterface, QStringLiteral("Get"));
    get << userInterface << QStringLiteral("Display");
    const QDBusMessage display = m_bus.call(get, QDBus::Block, m_timeoutMs);
    if (display.type() != QDBusMessage::ReplyMessage || display.arguments().isEmpty())
        return {display.type() == QDBusMessage::ErrorMessage && isUnreachable(display) ? Lookup::Unreachable : Lookup::NoSession, {}};
    // "Display" is a (session id, session path) pair; a user without one has ("", "/").
    const QVariant value = qvariant_cast<QDBusVariant>(display.arguments().constFirst()).variant();
    // Get wraps its result in a variant, and a structure without a registered Qt type stays a
    // QDBusArgument inside it. The signature is checked before reading, since the fields must be
    // taken in their exact order and types: a string, then an object path.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument pair = value.value<QDBusArgument>();
    if (pair.currentSignature() != QLatin1String("(so)"))
        return {};
    QString id;
    QDBusObjectPath path;
    pair.beginStructure();
    pair >> id >> path;
    pair.endStructure();
    if (id.isEmpty() || path.path().isEmpty() || path.path() == QLatin1String("/"))
        return {};
    return {Lookup::Found, path.path()};
}

std::optional<bool> LogindSessionMonitor::isActive(const QString &sessionPath)
{
    // GetAll brings both properties in one reply, so they describe the same moment; two separate
    // calls could fall on either side of a session switch.
    QDBusMessage call = QDBusMessage::createMethodCall(service, sessionPath, propertiesInterface, QStringLiteral("GetAll"));
    call << sessionInterface;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const QVariant active = properties.value(QStringLiteral("Active"));
    const QVariant state = properties.value(QStringLiteral("State"));
    // A missing property counts as no answer rather than as inactive, which lets the caller look
    // further or fall back to true.
    if (!active.isValid() || !state.isValid())
        return std::nullopt;
    // Both must agree, as logind gives a session that is being logged out the state "closing".
    return active.toBool() && state.toString() == QLatin1String("active");
}
