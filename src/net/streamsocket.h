#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// A connected non-blocking TCP socket on the main event loop. Unlike QTcpSocket it tells the end
// of the peer's input apart from the peer going away: a client that half-closes after sending its
// requests can still be answered. Nothing is read ahead: what the owner does not read stays in
// the kernel, where TCP holds the peer back.
class StreamSocket : public QObject
{
    Q_OBJECT

public:
    // Takes over the descriptor; it is closed with the object.
    StreamSocket(int descriptor, QObject *parent = nullptr);
    ~StreamSocket() override;

    int descriptor() const { return m_descriptor; }
    // "address:port" of either end, for log lines and links.
    QString peerAddress() const { return m_peerAddress; }
    QString localAddress() const { return m_localAddress; }

    // Appends at most max bytes of what has arrived to buffer and returns how many. readyRead
    // comes once, and again only after the next call of read.
    qint64 read(QByteArray &buffer, qint64 max);
    // The peer has closed its sending side and everything it sent has been read.
    bool atEnd() const { return m_atEnd; }
    // The connection broke (reset, or not connected at all).
    bool hasFailed() const { return m_failed; }

    // Queues the bytes; they go out as the peer takes them.
    void write(const QByteArray &bytes);
    qint64 bytesToWrite() const { return m_output.size() - m_outputPos; }
    // Ends our sending side (a FIN to the peer); for when nothing is queued any more.
    void shutdownWrite();
    // Closes the socket at once; what is queued is dropped.
    void abort();

signals:
    // Something arrived: data, the end of input or an error.
    void readyRead();
    // Queued bytes went out.
    void bytesWritten(qint64 count);
    // Writing failed: the peer is gone.
    void failed();

private:
    void flush();
    void fail();

    int m_descriptor = -1;
    QString m_peerAddress;
    QString m_localAddress;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_output;
    qsizetype m_outputPos = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};
