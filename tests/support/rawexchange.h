#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTest>

namespace test_support {

// Sends the bytes exactly as written over a new connection and collects what comes back until the
// server closes it (at most 10 s); empty when no connection could be made within 5 s.
inline QByteArray exchangeUntilClosed(const QString &host, quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(request);
    QByteArray received;
    [[maybe_unused]] const bool closed = QTest::qWaitFor([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 10000);
    return received + socket.readAll();
}

} // namespace test_support
