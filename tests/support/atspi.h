#pragma once

// The windows of a real program, seen as assistive technology sees them: over the accessibility
// bus (AT-SPI), where every widget is a node with a role, a name, states and actions. Journey tests
// find a tab, a button or a table cell by what a user reads on it, and press, check or type into it.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include "support/privatebus.h"

// One node: the bus name of the program that owns it and its object path there.
struct AccessibleRef
{
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null"); }
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleRef &ref)
{
    argument.beginStructure();
    argument << ref.service << QDBusObjectPath(ref.path);
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleRef &ref)
{
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return argument;
}

Q_DECLARE_METATYPE(AccessibleRef)
Q_DECLARE_METATYPE(QList<AccessibleRef>)

// The state bits of AT-SPI's StateType that the tests read.
enum class AccessibleState : int {
    Active = 1,
    Checked = 4,
    Editable = 7,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
};

namespace atspi_detail {

// What the desktop's accessibility launcher answers on the session bus: where the accessibility
// bus is, and that accessibility is on. Answers from a thread of its own, since the program asks
// with blocking calls.
class Launcher : public QDBusVirtualObject
{
public:
    explicit Launcher(QString address) : m_address(std::move(address)) { }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("GetAddress")) {
            connection.send(message.createReply(m_address));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (message.member() == QLatin1String("Get")) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
                return true;
            }
            if (message.member() == QLatin1String("GetAll")) {
                const QVariantMap all {{QStringLiteral("IsEnabled"), true}, {QStringLiteral("ScreenReaderEnabled"), true}};
                connection.send(message.createReply(QVariant::fromValue(all)));
                return true;
            }
        }
        return false;
    }

private:
    QString m_address;
};

} // namespace atspi_detail

class AccessibilityBus
{
public:
    // A bus of the test's own for accessibility, announced on the session bus at that address as
    // the desktop's launcher announces its own.
    explicit AccessibilityBus(const QString &sessionBusAddress)
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<AccessibleRef>();
            qDBusRegisterMetaType<QList<AccessibleRef>>();
            return true;
        }();
        Q_UNUSED(registered);
        if (!m_bus.isValid())
            return;
        m_launcher = std::make_unique<atspi_detail::Launcher>(m_bus.address());
        m_sessionName = QStringLiteral("atspi-launcher-") + sessionBusAddress;
        m_session = QDBusConnection::connectToBus(sessionBusAddress, m_sessionName);
        if (!m_session.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_launcher.get()))
            return;
        m_launcher->moveToThread(&m_thread);
        m_thread.start();
        if (!m_session.registerService(QStringLiteral("org.a11y.Bus")))
            return;
        m_connection = m_bus.connect(QStringLiteral("atspi-client"));
        m_valid = m_connection.isConnected();
    }
    ~AccessibilityBus()
    {
        if (m_launcher) {
            m_session.unregisterObject(QStringLiteral("/org/a11y/bus"));
            m_thread.quit();
            m_thread.wait();
            QDBusConnection::disconnectFromBus(m_sessionName);
        }
    }
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    bool isValid() const { return m_valid; }
    QString address() const { return m_bus.address(); }

    // The root node of every program on the bus but ourselves.
    QList<AccessibleRef> applications() const
    {
        QList<AccessibleRef> roots;
        const QStringList names = m_connection.interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            if (!name.startsWith(QLatin1Char(':')) || name == m_connection.baseService())
                continue;
            roots << AccessibleRef {name, QStringLiteral("/org/a11y/atspi/accessible/root")};
        }
        return roots;
    }

    QString name(const AccessibleRef &node) const { return property(node, QStringLiteral("Name")).toString(); }
    QString roleName(const AccessibleRef &node) const { return call(node, QStringLiteral("GetRoleName")).value(0).toString(); }
    QList<AccessibleRef> children(const AccessibleRef &node) const
    {
        const QVariant reply = call(node, QStringLiteral("GetChildren")).value(0);
        QList<AccessibleRef> list;
        if (reply.canConvert<QDBusArgument>())
            reply.value<QDBusArgument>() >> list;
        return list;
    }
    bool hasState(const AccessibleRef &node, AccessibleState state) const
    {
        const QVariant reply = call(node, QStringLiteral("GetState")).value(0);
        QList<uint> words;
        if (reply.canConvert<QDBusArgument>())
            reply.value<QDBusArgument>() >> words;
        const int bit = static_cast<int>(state);
        return words.size() > bit / 32 && (words.at(bit / 32) & (1u << (bit % 32)));
    }

    // The first node under root, depth first, whose role and name match (empty ones match any).
    std::optional<AccessibleRef> find(const AccessibleRef &root, const QString &role, const QString &name = {},
                                      int maxDepth = 40) const
    {
        return findIf(root, [&](const AccessibleRef &node) {
            return (role.isEmpty() || roleName(node) == role) && (name.isEmpty() || this->name(node) == name);
        }, maxDepth);
    }
    std::optional<AccessibleRef> findIf(const AccessibleRef &root, const std::function<bool(const AccessibleRef &)> &match,
                                        int maxDepth = 40) const
    {
        if (maxDepth < 0 || root.isNull())
            return std::nullopt;
        if (match(root))
            return root;
        for (const AccessibleRef &child : children(root)) {
            if (auto found = findIf(child, match, maxDepth - 1))
                return found;
        }
        return std::nullopt;
    }
    // The shown top-level window of that title, of any program on the bus.
    std::optional<AccessibleRef> shownWindow(const QString &title) const
    {
        for (const AccessibleRef &application : applications()) {
            for (const AccessibleRef &top : children(application)) {
                if (name(top) == title && hasState(top, AccessibleState::Showing))
                    return top;
            }
        }
        return std::nullopt;
    }
    // shownWindow(), retried until it is shown or the time is up; the test's own connections are
    // served while it waits.
    std::optional<AccessibleRef> waitForShownWindow(const QString &title, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        do {
            if (std::optional<AccessibleRef> window = shownWindow(title))
                return window;
            QTest::qWait(100);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

    // find() in any program on the bus, retried until it appears or the time is up.
    std::optional<AccessibleRef> waitFor(const QString &role, const QString &name, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        do {
            for (const AccessibleRef &application : applications()) {
                if (auto found = find(application, role, name))
                    return found;
            }
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

    // find() under root, retried until it appears or the time is up.
    std::optional<AccessibleRef> waitFor(const AccessibleRef &root, const QString &role, const QString &name, int timeoutMs) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        do {
            if (auto found = find(root, role, name))
                return found;
            QThread::msleep(100);
        } while (!deadline.hasExpired());
        return std::nullopt;
    }

    // The node's actions by name ("Press", "Toggle", "SetFocus" …).
    QStringList actions(const AccessibleRef &node) const
    {
        QStringList names;
        const int count = property(node, QStringLiteral("NActions"), QStringLiteral("org.a11y.atspi.Action")).toInt();
        for (int i = 0; i < count; ++i)
            names << call(node, QStringLiteral("GetName"), {i}, QStringLiteral("org.a11y.atspi.Action")).value(0).toString();
        return names;
    }
    bool doAction(const AccessibleRef &node, const QString &action) const
    {
        const int index = actions(node).indexOf(action);
        if (index < 0)
            return false;
        return call(node, QStringLiteral("DoAction"), {index}, QStringLiteral("org.a11y.atspi.Action")).value(0).toBool();
    }
    // The same without waiting for the answer: for actions that make the program ask this process
    // something (the clipboard's content) before it answers.
    bool doActionLater(const AccessibleRef &node, const QString &action) const
    {
        const int index = actions(node).indexOf(action);
        if (index < 0)
            return false;
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.Action"),
                                                              QStringLiteral("DoAction"));
        message.setArguments({index});
        return m_connection.send(message);
    }
    QString text(const AccessibleRef &node) const
    {
        return call(node, QStringLiteral("GetText"), {0, -1}, QStringLiteral("org.a11y.atspi.Text")).value(0).toString();
    }
    bool setText(const AccessibleRef &node, const QString &text) const
    {
        return call(node, QStringLiteral("SetTextContents"), {text}, QStringLiteral("org.a11y.atspi.EditableText"))
            .value(0)
            .toBool();
    }
    bool grabFocus(const AccessibleRef &node) const
    {
        return call(node, QStringLiteral("GrabFocus"), {}, QStringLiteral("org.a11y.atspi.Component")).value(0).toBool();
    }
    // x, y, width, height on the screen.
    QList<int> extents(const AccessibleRef &node) const
    {
        const QVariant reply = call(node, QStringLiteral("GetExtents"), {0u}, QStringLiteral("org.a11y.atspi.Component")).value(0);
        QList<int> box;
        if (reply.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = reply.value<QDBusArgument>();
            int x = 0, y = 0, w = 0, h = 0;
            argument.beginStructure();
            argument >> x >> y >> w >> h;
            argument.endStructure();
            box = {x, y, w, h};
        }
        return box;
    }

private:
    QVariantList call(const AccessibleRef &node, const QString &method, const QVariantList &arguments = {},
                      const QString &interface = QStringLiteral("org.a11y.atspi.Accessible")) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList();
    }
    QVariant property(const AccessibleRef &node, const QString &name,
                      const QString &interface = QStringLiteral("org.a11y.atspi.Accessible")) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path,
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
        message.setArguments({interface, name});
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    PrivateBus m_bus;
    std::unique_ptr<atspi_detail::Launcher> m_launcher;
    QThread m_thread;
    QString m_sessionName;
    QDBusConnection m_session {QString()};
    QDBusConnection m_connection {QString()};
    bool m_valid = false;
};
