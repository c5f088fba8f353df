/*
 * Runs a dbus-daemon for the lifetime of one object and hands out its address and connections to
 * it. The constructor writes the configuration, starts the daemon and blocks until it has printed
 * its address. That address is also the sign of success, so check isValid before using the rest.
 */
#pragma once

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A bus of our own: a dbus-daemon with no service directories, so nothing gets activated behind
// the test's back, on a socket in a temporary folder.
class PrivateBus
{
public:
    // Each failure returns early and leaves the address empty; nothing is thrown.
    PrivateBus()
    {
        if (!m_folder.isValid())
            return;
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // unix:dir lets the daemon pick the socket's name inside the folder, so the address is
        // known only once the daemon prints it.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(m_folder.path())
                       .toUtf8());
        // Closing flushes the text to disk before the daemon reads it.
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted())
            return;
        // Output can arrive in pieces, so this waits for a complete line. It gives up when the
        // daemon exits or stays silent for ten seconds.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        // The connections are closed while the daemon still runs, so they don't see the bus
        // vanish.
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }

    bool isValid() const { return !m_address.isEmpty(); }
    // The address to hand to programs (DBUS_SESSION_BUS_ADDRESS) and to connectToBus.
    QString address() const { return m_address; }

    // A new connection to the bus under a name unique to this bus.
    QDBusConnection connect(const QString &role)
    {
        // Qt keeps connection names per process, so the counter is shared by all instances: two
        // buses asked for "client" get client-1 and client-2.
        static int connections = 0;
        const QString name = QStringLiteral("%1-%2").arg(role).arg(++connections);
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared before the process, hence destroyed after it: the folder holds the daemon's
    // configuration and socket.
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

