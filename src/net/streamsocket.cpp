#include "net/streamsocket.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Memory chunks gathered into one send.
constexpr int gatherChunks = 16;

bool sendfileAllowed = true;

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

// sendfile(2) refuses files whose file system cannot hand their pages over: they are read instead.
bool cannotSendfile(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Errors that are the file's, not the peer's.
bool fileError(int error)
{
    return error == EIO || error == EBADF || error == EOVERFLOW;
}

} // namespace

void StreamSocket::setSendfileAllowed(bool allowed)
{
    sendfileAllowed = allowed;
}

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
        buffer.resize(before + (n > 0 ? qsizetype(n) : 0));
        if (n > 0) {
            total += n;
            // Less than asked for: the kernel had no more just now. What comes later (the end of
            // input included) wakes the notifier again, so no second call is spent to hear EAGAIN.
            if (n < wanted)
                break;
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
    if (more)
        m_readNotifier->setEnabled(true);
    return total;
}

void StreamSocket::write(const QByteArray &bytes)
{
    queue(bytes);
    sendQueued();
}

void StreamSocket::queue(const QByteArray &bytes)
{
    if (m_descriptor < 0 || m_failed || bytes.isEmpty())
        return;
    Chunk chunk;
    chunk.bytes = bytes;
    m_queue.push_back(std::move(chunk));
    m_memoryBytes += bytes.size();
}

void StreamSocket::writeFile(int fileDescriptor, qint64 offset, qint64 length, const QString &name)
{
    if (m_descriptor < 0 || m_failed || length <= 0) {
        ::close(fileDescriptor);
        return;
    }
    Chunk chunk;
    chunk.file = fileDescriptor;
    chunk.offset = offset;
    chunk.remaining = length;
    chunk.stepped = !sendfileAllowed;
    chunk.name = name;
    m_queue.push_back(std::move(chunk));
    ++m_fileRanges;
    sendQueued();
}

void StreamSocket::sendQueued()
{
    // While the socket is full the notifier sends on; otherwise this goes out now.
    if (m_descriptor < 0 || m_failed || m_queue.empty() || m_writeNotifier->isEnabled())
        return;
    sendNow();
}

void StreamSocket::sendNow()
{
    // The first step goes out at once: an answer costs no extra pass of the loop. The rest, and
    // any failure, is told from the loop, never inside the owner's call.
    if (send() < 0) {
        fail(Qt::QueuedConnection);
        return;
    }
    m_writeNotifier->setEnabled(!m_queue.empty());
}

qint64 StreamSocket::send()
{
    while (!m_queue.empty()) {
        Chunk &front = m_queue.front();
        if (front.file < 0)
            return sendBytes();
        if (!front.stepped)
            return sendFile(front);
        if (!readStep(front))
            return -1;
    }
    return 0;
}

qint64 StreamSocket::sendBytes()
{
    iovec parts[gatherChunks];
    int count = 0;
    auto it = m_queue.begin();
    for (; it != m_queue.end() && it->file < 0 && count < gatherChunks; ++it, ++count) {
        parts[count].iov_base = const_cast<char *>(it->bytes.constData() + it->pos);
        parts[count].iov_len = size_t(it->bytes.size() - it->pos);
    }
    // A file that follows at once: the head of a download shares its first segment.
    const bool fileFollows = it != m_queue.end() && it->file >= 0;
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = size_t(count);
    ssize_t n;
    do
        n = ::sendmsg(m_descriptor, &message, MSG_NOSIGNAL | (fileFollows ? MSG_MORE : 0));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    m_memoryBytes -= n;
    for (qint64 left = n; left > 0;) {
        Chunk &front = m_queue.front();
        const qint64 rest = front.bytes.size() - front.pos;
        if (left < rest) {
            front.pos += qsizetype(left);
            break;
        }
        left -= rest;
        m_queue.pop_front();
    }
    return n;
}

qint64 StreamSocket::sendFile(Chunk &chunk)
{
    off_t offset = off_t(chunk.offset);
    const size_t count = size_t(std::min(chunk.remaining, fileStepBytes));
    for (;;) {
        const ssize_t n = ::sendfile(m_descriptor, chunk.file, &offset, count);
        if (n > 0) {
            chunk.offset += n;
            chunk.remaining -= n;
            if (chunk.remaining == 0)
                popFront();
            return n;
        }
        if (n == 0) {
            // The file ended before the range: it shrank under us.
            m_failedFile = chunk.name;
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (cannotSendfile(errno)) {
            chunk.stepped = true;
            return send();
        }
        if (fileError(errno))
            m_failedFile = chunk.name;
        return -1;
    }
}

bool StreamSocket::readStep(Chunk &chunk)
{
    QByteArray step(qsizetype(std::min(chunk.remaining, fileStepBytes)), Qt::Uninitialized);
    ssize_t got;
    do
        got = ::pread(chunk.file, step.data(), size_t(step.size()), off_t(chunk.offset));
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        m_failedFile = chunk.name;
        return false;
    }
    step.truncate(qsizetype(got));
    chunk.offset += got;
    chunk.remaining -= got;
    Chunk bytes;
    bytes.bytes = std::move(step);
    m_memoryBytes += got;
    // The step goes before what is left of the range; the range's next step is read only once
    // this one is out.
    if (chunk.remaining == 0)
        popFront();
    m_queue.push_front(std::move(bytes));
    return true;
}

void StreamSocket::popFront()
{
    Chunk &front = m_queue.front();
    if (front.file >= 0) {
        ::close(front.file);
        --m_fileRanges;
    }
    m_memoryBytes -= front.bytes.size() - front.pos;
    m_queue.pop_front();
}

void StreamSocket::flush()
{
    const qint64 n = send();
    if (n < 0) {
        fail();
        return;
    }
    m_writeNotifier->setEnabled(!m_queue.empty());
    if (n > 0)
        emit bytesWritten(n); // one step per notification; the owner may queue more meanwhile
}

void StreamSocket::shutdownWrite()
{
    if (m_descriptor >= 0)
        ::shutdown(m_descriptor, SHUT_WR);
}

void StreamSocket::fail(Qt::ConnectionType how)
{
    m_failed = true;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    dropQueue();
    if (how == Qt::QueuedConnection)
        QMetaObject::invokeMethod(this, &StreamSocket::failed, Qt::QueuedConnection);
    else
        emit failed();
}

void StreamSocket::dropQueue()
{
    while (!m_queue.empty())
        popFront();
    m_memoryBytes = 0;
}

void StreamSocket::abort()
{
    if (m_descriptor < 0)
        return;
    // Possibly called from inside a notifier's own signal: disabled now, deleted later.
    for (auto *notifier : {&m_readNotifier, &m_writeNotifier}) {
        (*notifier)->setEnabled(false);
        notifier->release()->deleteLater();
    }
    dropQueue();
    ::close(m_descriptor);
    m_descriptor = -1;
}
