/*
 * Reading and writing are both driven by socket notifiers, so no call here waits for the peer. A
 * read notification disarms itself and emits readyRead, and the owner's call of read arms it
 * again. write only queues bytes; the write notifier then calls flush, which sends one portion per
 * event and stays armed while bytes remain. A failed send ends in fail, which stops both notifiers
 * but leaves the descriptor open until abort or destruction.
 */
#include "net/streamsocket.h"

#include <QHostAddress>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// At most this much is kept of bytes already sent before the queue is compacted.
constexpr qsizetype compactAfterBytes = 256 * 1024;

QString addressText(const sockaddr_storage &address)
{
    const QHostAddress host(reinterpret_cast<const sockaddr *>(&address));
    // Stays 0 for a family that is neither IPv4 nor IPv6.
    quint16 port = 0;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return QStringLiteral("%1:%2").arg(host.toString()).arg(port);
}

} // namespace

StreamSocket::StreamSocket(int descriptor, QObject *parent) : QObject(parent), m_descriptor(descriptor)
{
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    // No slot can be connected during construction, so a failure here is only recorded and
    // failed() is not emitted; the owner has to ask hasFailed.
    if (::getpeername(m_descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_peerAddress = addressText(address);
    else
        m_failed = true; // already gone, or never connected
    // getpeername overwrote length with the size it used, so the full capacity is restored.
    length = sizeof address;
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_localAddress = addressText(address);

    m_readNotifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] {
        // Disabled before the signal: a slot may call read at once, and its re-enabling must not
        // be undone afterwards.
        m_readNotifier->setEnabled(false);
        emit readyRead();
    });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &StreamSocket::flush);
    if (m_failed)
        m_readNotifier->setEnabled(false);
}

StreamSocket::~StreamSocket()
{
    abort();
}

qint64 StreamSocket::read(QByteArray &buffer, qint64 max)
{
    if (m_descriptor < 0 || m_atEnd || m_failed)
        return 0;
    qint64 total = 0;
    bool more = true; // the kernel may hold more than we took
    while (total < max) {
        const qsizetype before = buffer.size();
        const qint64 wanted = max - total;
        buffer.resize(before + qsizetype(wanted));
        const ssize_t n = ::recv(m_descriptor, buffer.data() + before, size_t(wanted), 0);
        // Trims the buffer to what arrived: with 10 bytes held, 100 wanted and 30 received, it
        // grows to 110 and shrinks to 40.
        buffer.resize(before + (n > 0 ? qsizetype(n) : 0));
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0) {
            m_atEnd = true;
            more = false;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_failed = true;
            more = false;
        }
        break;
    }
    // Also true when max was reached, so leftover data raises another notification. After end of
    // input or an error it is not re-armed, since such a socket stays readable.
    if (more)
        m_readNotifier->setEnabled(true);
    return total;
}

void StreamSocket::write(const QByteArray &bytes)
{
    if (m_descriptor < 0 || m_failed || bytes.isEmpty())
        return;
    m_output += bytes;
    m_writeNotifier->setEnabled(true);
}

void StreamSocket::flush()
{
    while (m_outputPos < m_output.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(m_descriptor, m_output.constData() + m_outputPos, size_t(m_output.size() - m_outputPos),
                                 MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            fail();
            return;
        }
        m_outputPos += n;
        if (m_outputPos == m_output.size()) {
            m_output.clear();
            m_outputPos = 0;
        } else if (m_outputPos > compactAfterBytes) {
            // With 1024 KiB queued and 300 KiB sent, the remaining 724 KiB move to the front;
            // below the limit only the offset advances, sparing a copy per send.
            m_output.remove(0, m_outputPos);
            m_outputPos = 0;
        }
        // Set before the signal, because a slot may queue more or call abort, which leaves the
        // notifier pointer null.
        m_writeNotifier->setEnabled(bytesToWrite() > 0);
        emit bytesWritten(n);
        return; // one step per notification; the owner may queue more meanwhile
    }
}

void StreamSocket::shutdownWrite()
{
    if (m_descriptor >= 0)
        ::shutdown(m_descriptor, SHUT_WR);
}

void StreamSocket::fail()
{
    m_failed = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    emit failed();
}

void StreamSocket::abort()
{
    if (m_descriptor < 0)
        return;
    // Possibly called from inside a notifier's own signal: disabled now, deleted later.
    for (auto *notifier : {&m_readNotifier, &m_writeNotifier}) {
        (*notifier)->setEnabled(false);
        // release leaves both pointers null, so read and write test the descriptor before using
        // them.
        notifier->release()->deleteLater();
    }
    m_output.clear();
    m_outputPos = 0;
    ::close(m_descriptor);
    m_descriptor = -1;
}
