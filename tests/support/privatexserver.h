#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

// An X server of the test's own (Xvfb, 1280 x 800), on the first free display from a number that
// depends on the test's process, so tests running side by side each get their own.
class PrivateXServer
{
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;
    ~PrivateXServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }

    // False when no display could be had.
    bool start()
    {
        for (int number = 90 + int(QCoreApplication::applicationPid() % 200); number < 600; ++number) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                                                    QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted())
                return false;
            QDeadlineTimer deadline(30000);
            while (m_server.state() == QProcess::Running && !QFile::exists(socket) && !deadline.hasExpired())
                QThread::msleep(20);
            if (m_server.state() == QProcess::Running && QFile::exists(socket)) {
                m_display = QStringLiteral(":%1").arg(number);
                return true;
            }
            // Another server won that display meanwhile.
            m_server.waitForFinished();
        }
        return false;
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};
