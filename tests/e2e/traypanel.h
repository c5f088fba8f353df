#pragma once

// The panel's side of tray icons on a test's bus: a StatusNotifierWatcher that says a host is
// there and takes the icons' registrations, and the icon's menu read and clicked over dbusmenu as a
// panel shows and clicks it.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

class FakeStatusNotifierWatcher : public QDBusVirtualObject
{
public:
    QString introspect(const QString &path) const override
    {
        if (path != QLatin1String("/StatusNotifierWatcher"))
            return {};
        return QStringLiteral(R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface>)");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QString property = message.arguments().value(1).toString();
            if (member == QLatin1String("GetAll")) {
                connection.send(message.createReply(QVariant::fromValue(properties())));
                return true;
            }
            if (member == QLatin1String("Get") && properties().contains(property)) {
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties().value(property)))));
                return true;
            }
            return false;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            QString item = message.arguments().value(0).toString();
            // An item may register by its object path alone; its service is then the caller.
            if (item.startsWith(QLatin1Char('/')))
                item = message.service() + item;
            {
                QMutexLocker lock(&m_mutex);
                m_items << item;
            }
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

private:
    QVariantMap properties() const
    {
        return {{QStringLiteral("RegisteredStatusNotifierItems"), items()},
                {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    mutable QMutex m_mutex;
    QStringList m_items;
};

// Serves the watcher on a bus from a thread of its own: the program asks it with blocking calls.
class TrayPanel
{
public:
    ~TrayPanel()
    {
        if (!m_name.isEmpty()) {
            m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            m_thread.quit();
            m_thread.wait();
            QDBusConnection::disconnectFromBus(m_name);
        }
    }
    bool start(const QString &address)
    {
        m_name = QStringLiteral("tray-panel-") + address;
        m_connection = QDBusConnection::connectToBus(address, m_name);
        if (!m_connection.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher))
            return false;
        m_watcher.moveToThread(&m_thread);
        m_thread.start();
        return m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    // The bus name of the icon registered last (an earlier one may have quit); empty while there is none.
    QString newestItemService() const
    {
        const QStringList items = m_watcher.items();
        if (items.isEmpty())
            return {};
        QString service = items.constLast();
        if (const qsizetype slash = service.indexOf(QLatin1Char('/')); slash > 0)
            service.truncate(slash);
        return service;
    }

private:
    FakeStatusNotifierWatcher m_watcher;
    QThread m_thread;
    QString m_name;
    QDBusConnection m_connection {QString()};
};

// One entry of a tray icon's menu, with the entries below it.
struct TrayMenuNode
{
    int id = 0;
    QVariantMap properties;
    QList<TrayMenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_')); }
    bool checked() const { return properties.value(QStringLiteral("toggle-state")).toInt() == 1; }
    const TrayMenuNode *find(const QString &text) const
    {
        if (label() == text)
            return this;
        for (const TrayMenuNode &child : children) {
            if (const TrayMenuNode *found = child.find(text))
                return found;
        }
        return nullptr;
    }

    static TrayMenuNode read(const QDBusArgument &argument)
    {
        TrayMenuNode node;
        argument.beginStructure();
        argument >> node.id >> node.properties;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant child;
            argument >> child;
            node.children << read(child.variant().value<QDBusArgument>());
        }
        argument.endArray();
        argument.endStructure();
        return node;
    }
};

// The whole menu of the icon served under that name, as a panel reads it before showing it.
inline TrayMenuNode trayMenu(const QDBusConnection &bus, const QString &service)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                                       QStringLiteral("com.canonical.dbusmenu"),
                                                                       QStringLiteral("GetLayout"))
                                        << 0 << -1 << QStringList());
    return reply.type() == QDBusMessage::ReplyMessage ? TrayMenuNode::read(reply.arguments().value(1).value<QDBusArgument>())
                                                      : TrayMenuNode();
}

// Clicks the entry as a panel does when the user picks it.
inline bool clickTrayMenuEntry(const QDBusConnection &bus, const QString &service, int id)
{
    const QDBusMessage clicked = bus.call(QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                                         QStringLiteral("com.canonical.dbusmenu"),
                                                                         QStringLiteral("Event"))
                                          << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << uint(0));
    return clicked.type() == QDBusMessage::ReplyMessage;
}
