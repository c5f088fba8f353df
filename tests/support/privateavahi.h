#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A test executable whose private daemon could not run, and that had no failure, exits with this,
// so that the test command lists it as skipped rather than passed (SKIP_RETURN_CODE).
inline constexpr int withoutDaemonExitCode = 77;

// A system bus and an avahi-daemon of the test's own. The daemon runs in a network namespace of
// its own where only loopback is up, so it neither sees nor disturbs the machine's network, with
// a fresh /run for its pid file; it reaches the bus through the socket in our temporary folder.
class PrivateAvahi
{
public:
    PrivateAvahi()
    {
        if (!m_folder.isValid()) {
            m_failure = QStringLiteral("no temporary folder");
            return;
        }
        const QString busConfig = m_folder.filePath(QStringLiteral("system-bus.conf"));
        writeFile(busConfig, QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>system</type>\n"
                             "  <listen>unix:path=%1</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n").arg(m_folder.filePath(QStringLiteral("system_bus_socket"))));
        m_daemonConfig = m_folder.filePath(QStringLiteral("avahi-daemon.conf"));
        writeFile(m_daemonConfig, QStringLiteral("[server]\nallow-interfaces=lo\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=yes\n"
                                  "[wide-area]\nenable-wide-area=no\n"
                                  "[publish]\npublish-workstation=no\npublish-hinfo=no\n"));
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + busConfig, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted()) {
            m_failure = QStringLiteral("dbus-daemon does not start");
            return;
        }
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(10000)) { }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        if (m_address.isEmpty())
            m_failure = QStringLiteral("dbus-daemon gives no address");
    }

    ~PrivateAvahi()
    {
        stopDaemon();
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
        m_bus.waitForFinished();
    }

    QString busAddress() const { return m_address; }
    // Why the daemon could not be started, empty while all is well.
    QString failure() const { return m_failure; }

    bool startDaemon()
    {
        if (!m_failure.isEmpty())
            return false;
        for (const char *tool : {"unshare", "ip", "avahi-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
                && QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty()) {
                m_failure = QStringLiteral("%1 is not installed (scripts/setup.sh --test installs it)").arg(QString::fromLatin1(tool));
                return false;
            }
        }
        if (m_daemon.state() != QProcess::NotRunning)
            return true;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
        // ip and avahi-daemon live in sbin, which a user's PATH may leave out.
        environment.insert(QStringLiteral("PATH"), environment.value(QStringLiteral("PATH")) + QStringLiteral(":/usr/sbin:/sbin"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        m_daemon.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("-n"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                      QStringLiteral("mount -t tmpfs tmpfs /run && ip link set lo up && "
                                      "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f \"$1\""),
                                      QStringLiteral("sh"), m_daemonConfig});
        QByteArray output;
        if (m_daemon.waitForStarted()) {
            while (!output.contains("Server startup complete") && m_daemon.waitForReadyRead(10000))
                output += m_daemon.readAll();
        }
        if (output.contains("Server startup complete"))
            return true;
        output += m_daemon.readAll();
        m_failure = QStringLiteral("cannot start a private avahi-daemon (needs root, unshare and ip): ")
                  + QString::fromLocal8Bit(output).simplified().left(300);
        stopDaemon();
        return false;
    }

    void stopDaemon()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_folder;
    QString m_daemonConfig;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    QString m_failure;
};

