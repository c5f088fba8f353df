#pragma once

#include "support/privatebus.h"

#include <QDBusConnection>
#include <QThread>

#include <memory>

// A fake D-Bus service that answers from a thread of its own, so that the code under test may make
// blocking calls to it from the main thread. Fake is a QDBusVirtualObject serving a whole subtree.
template<typename Fake>
class ThreadedService
{
public:
    ~ThreadedService() { stop(); }

    // Serves a new fake at path under the service name, on a connection of its own to the bus.
    bool start(PrivateBus &bus, const QString &role, const QString &path, const QString &serviceName)
    {
        stop();
        m_fake = std::make_unique<Fake>();
        m_connection = bus.connect(role);
        m_path = path;
        if (!m_connection.isConnected() || !m_connection.registerVirtualObject(path, m_fake.get(), QDBusConnection::SubPath))
            return false;
        // Moved after registering, so that what the bus attaches to it moves along.
        m_thread = std::make_unique<QThread>();
        m_fake->moveToThread(m_thread.get());
        m_thread->start();
        return m_connection.registerService(serviceName);
    }

    // Takes the fake off the bus and ends its thread; nothing when it was not started.
    void stop()
    {
        if (m_fake) {
            m_connection.unregisterObject(m_path, QDBusConnection::UnregisterTree);
            if (m_thread) {
                m_thread->quit();
                m_thread->wait();
            }
            m_fake.reset();
            m_thread.reset();
        }
        m_connection = QDBusConnection(QString());
    }

    explicit operator bool() const { return m_fake != nullptr; }
    Fake *operator->() const { return m_fake.get(); }
    Fake *get() const { return m_fake.get(); }
    // The fake's own connection, for signals it should send.
    QDBusConnection &connection() { return m_connection; }

private:
    std::unique_ptr<Fake> m_fake;
    QDBusConnection m_connection {QString()};
    std::unique_ptr<QThread> m_thread;
    QString m_path;
};
