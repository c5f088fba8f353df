#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class QSocketNotifier;

// A connected non-blocking TCP socket on the main event loop. Unlike QTcpSocket it tells the end
// of the peer's input apart from the peer going away: a client that half-closes after sending its
// requests can still be answered. Nothing is read ahead: what the owner does not read stays in
// the kernel, where TCP holds the peer back.
//
// What is queued goes out in order: bytes from memory, and ranges of open files, which the kernel
// sends straight from the page cache (sendfile) so that a large download holds no memory here;
// where a file cannot be sent that way it is read a step at a time instead.
class StreamSocket : public QObject
{
    Q_OBJECT

public:
    // The most of a file range sent per pass of the event loop, and the memory a range read in
    // steps holds at a time.
    static constexpr qint64 fileStepBytes = 262144;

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
    // The connection broke (reset, or not connected at all), or a queued file could not be read.
    bool hasFailed() const { return m_failed; }
    // The name given with the file range that could not be read to its end; empty otherwise.
    QString failedFile() const { return m_failedFile; }

    // Queues the bytes; they go out as the peer takes them, the first of them at once when
    // nothing is waiting before them.
    void write(const QByteArray &bytes);
    // Queues the bytes without sending them yet: they go out with what the next write(),
    // writeFile() or sendQueued() sends, in one segment where they fit.
    void queue(const QByteArray &bytes);
    // Sends what is queued, unless the socket is still taking what was sent before.
    void sendQueued();
    // Queues length bytes of the open file from offset, and takes over the descriptor (closed
    // once the range is sent or dropped). name is for failedFile().
    void writeFile(int fileDescriptor, qint64 offset, qint64 length, const QString &name);
    // Queued bytes held in memory (a file range counts only with the step read from it).
    qint64 bytesToWrite() const { return m_memoryBytes; }
    // Anything still to be sent, file ranges included.
    bool hasPendingOutput() const { return !m_queue.empty(); }
    // A file range is still being sent.
    bool isSendingFile() const { return m_fileRanges > 0; }
    // Ends our sending side (a FIN to the peer); for when nothing is queued any more.
    void shutdownWrite();
    // Closes the socket at once; what is queued is dropped.
    void abort();

    // Whether file ranges may go out through sendfile; when not, they are read in steps. Tests
    // turn it off to see the steps; on by default.
    static void setSendfileAllowed(bool allowed);

signals:
    // Something arrived: data, the end of input or an error.
    void readyRead();
    // Queued bytes went out.
    void bytesWritten(qint64 count);
    // Writing failed: the peer is gone, or a queued file could not be read to its end.
    void failed();

private:
    struct Chunk
    {
        QByteArray bytes;       // from memory, sent from pos on
        qsizetype pos = 0;
        int file = -1;          // else a range of this file (owned)
        qint64 offset = 0;
        qint64 remaining = 0;
        bool stepped = false;   // read in steps: sendfile cannot take this file
        QString name;
    };

    // Sends what the socket takes now; the count sent, 0 when it takes nothing, -1 when the
    // connection or a file failed.
    qint64 send();
    qint64 sendBytes();
    qint64 sendFile(Chunk &chunk);
    bool readStep(Chunk &chunk);
    void sendNow();
    void popFront();
    void flush();
    void fail(Qt::ConnectionType how = Qt::DirectConnection);
    void dropQueue();

    int m_descriptor = -1;
    QString m_peerAddress;
    QString m_localAddress;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    std::deque<Chunk> m_queue;
    qint64 m_memoryBytes = 0;
    int m_fileRanges = 0;
    QString m_failedFile;
    bool m_atEnd = false;
    bool m_failed = false;
};
