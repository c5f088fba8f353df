/*
 * Runs the listening side of an HTTP server: binds an IPv4 TCP socket, accepts clients from the
 * event loop and gives each its own HTTPConnection, up to a limit. listen() reads the settings,
 * clears what an earlier start left, binds, and then attaches the notifier that wakes
 * acceptPending(). Each accepted descriptor goes through handleNewConnection(), which makes room
 * or answers 503 when the list m_clist is full. close() undoes a start and also runs before each
 * new one and on destruction, so it has to cope with a server that is only partly set up.
 */
#include "net/httpserver.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "net/httpconnection.h"
#include "platform/dnssd.h"

#include <QHostInfo>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Switches on an option that takes an int flag. The result is ignored, so a refused option does
// not stop the start.
void setOption(int fd, int level, int option)
{
    const int one = 1;
    ::setsockopt(fd, level, option, &one, sizeof one);
}

// A positive integer setting, else the fallback.
qint64 positiveSetting(const Settings &settings, const char *key, qint64 fallback)
{
    const QString name = QString::fromLatin1(key);
    if (!settings.contains(name))
        return fallback;
    const qint64 value = settings.integerForKey(name);
    // Zero and negative values count as unset: a stored 0 or -5 gives the fallback, so a limit
    // read here cannot switch itself off.
    return value > 0 ? value : fallback;
}

} // namespace

// The other constructors delegate here, directly or in steps, so the retry timer is set up exactly
// once whichever one is used.
HTTPServer::HTTPServer(QObject *parent) : QObject(parent)
{
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(acceptRetryMilliseconds);
    // Resumes accepting after the pause begun in acceptFailed(). The notifier exists only while
    // listening, hence the check.
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        if (m_file)
            m_file->setEnabled(true);
    });
}

HTTPServer::HTTPServer(quint16 port, QObject *parent) : HTTPServer(parent)
{
    m_serverPort = port;
}

HTTPServer::HTTPServer(const QString &type, const QString &name, QObject *parent) : HTTPServer(parent)
{
    m_serviceType = type;
    m_serviceName = name;
}

HTTPServer::HTTPServer(const QString &type, const QString &name, qint64 port, QObject *parent)
    : HTTPServer(type, name, parent)
{
    m_serverPort = port;
}

HTTPServer::~HTTPServer()
{
    close();
}

// The argument is unused. Starting a running server restarts it, because listen() closes first.
void HTTPServer::startServer(QObject *)
{
    listen();
}

void HTTPServer::stopServer(QObject *)
{
    close();
}

// Runs at every listen(), so changed settings take effect at the next start. Port, name and type
// keep their present value when their key is absent, while the limits are rebuilt from the
// defaults each time.
void HTTPServer::configure()
{
    Settings &settings = Settings::standard();
    const auto key = [](const char *name) { return QString::fromLatin1(name); };
    if (settings.contains(key(http_settings::serverPort))) {
        // Cut to 16 bits it would name another port, maybe someone else's.
        const qint64 port = settings.integerForKey(key(http_settings::serverPort));
        // Port 0 is accepted: the system then picks a free port, which port() reads back after
        // binding.
        if (port >= 0 && port <= 0xffff)
            m_serverPort = port;
        else
            log_line(QStringLiteral("%1 %2 is not a port (0 to 65535): using %3")
                         .arg(key(http_settings::serverPort), settings.value(key(http_settings::serverPort)).toString())
                         .arg(m_serverPort));
    }
    if (settings.contains(key(http_settings::serviceName)))
        m_serviceName = settings.value(key(http_settings::serviceName)).toString();
    if (settings.contains(key(http_settings::serviceType)))
        m_serviceType = settings.value(key(http_settings::serviceType)).toString();

    HTTPServerLimits limits;
    limits.request.maxHeaderBytes =
        positiveSetting(settings, http_settings::maxHeaderBytes, HTTPRequestLimits::defaultMaxHeaderBytes);
    // Capped before the cast, as the setting has 64 bits and the field is an int: 5000000000
    // becomes 1048576 instead of wrapping round.
    limits.request.maxHeaderLines = int(std::min<qint64>(
        positiveSetting(settings, http_settings::maxHeaderLines, HTTPRequestLimits::defaultMaxHeaderLines), 1 << 20));
    limits.request.maxBodyBytes =
        positiveSetting(settings, http_settings::maxBodyBytes, HTTPRequestLimits::defaultMaxBodyBytes);
    // Caps a timeout at one day: 100000 seconds becomes 86400. This also keeps the value within an
    // int.
    const auto seconds = [&](const char *name, int fallback) {
        return int(std::min<qint64>(positiveSetting(settings, name, fallback), 24 * 3600));
    };
    limits.idleTimeoutSeconds = seconds(http_settings::idleTimeout, HTTPServerLimits::defaultIdleTimeoutSeconds);
    limits.headerTimeoutSeconds =
        seconds(http_settings::headerTimeout, HTTPServerLimits::defaultHeaderTimeoutSeconds);
    limits.maxConnections = int(std::min<qint64>(
        positiveSetting(settings, http_settings::maxConnections, HTTPServerLimits::defaultMaxConnections), 1 << 20));
    limits.maxBufferedBytes =
        positiveSetting(settings, http_settings::maxBufferedBytes, HTTPServerLimits::defaultMaxBufferedBytes);
    m_limits = limits;
}

// Each early return leaves m_isRunning false, as close() has just set it; it turns true only once
// the socket listens and its notifier is connected.
void HTTPServer::listen()
{
    configure();
    close();

    // Non-blocking, so that accepting never holds up the event loop.
    m_serverSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_serverSocket < 0) {
        log_line(QStringLiteral("unable to bind socket"));
        return;
    }
    const bool bindAll = Settings::standard().boolForKey(QString::fromLatin1(http_settings::bindAll));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_serverPort));
    if (bindAll) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        setOption(m_serverSocket, SOL_SOCKET, SO_DONTROUTE);
        setOption(m_serverSocket, IPPROTO_TCP, TCP_NODELAY);
        setOption(m_serverSocket, SOL_SOCKET, SO_REUSEADDR);
    }
    if (::bind(m_serverSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        log_line(QStringLiteral("unable to bind socket"));
        return;
    }
    if (::listen(m_serverSocket, listenBacklog) != 0) {
        log_line(QStringLiteral("unable to listen on socket"));
        return;
    }

    m_file = std::make_unique<QSocketNotifier>(m_serverSocket, QSocketNotifier::Read);
    connect(m_file.get(), &QSocketNotifier::activated, this, &HTTPServer::acceptPending);

    // The port really bound, which differs from m_serverPort when that is 0. The publication, the
    // log line and m_activePort need this one.
    const quint16 boundPort = port();
    if (!m_serviceName.isEmpty() && !m_serviceType.isEmpty())
        publish(boundPort);
    m_activePort = boundPort;
    m_isClosed = false;
    m_isRunning = true;

    // Reached from elsewhere by the host's name when listening on every interface.
    const QString host = bindAll ? QHostInfo::localHostName() : QStringLiteral("127.0.0.1");
    const QStringList served =
        m_delegate ? m_delegate->servedAddresses(QStringLiteral("%1:%2").arg(host).arg(boundPort)) : QStringList();
    log_line(QStringLiteral("HTTP server listening on %1:%2%3")
                 .arg(bindAll ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1"))
                 .arg(boundPort)
                 .arg(served.isEmpty() ? QString() : QStringLiteral("; ") + served.join(QStringLiteral(", "))));
}

// Announces the service in the local domain over DNS-SD. A service type of "http" is published as
// "_http._tcp". Success and failure are reported later through signals, and neither changes
// whether the server runs.
void HTTPServer::publish(quint16 boundPort)
{
    DnsSdService service;
    service.domain = QStringLiteral("local.");
    service.type = QStringLiteral("_%1._tcp").arg(m_serviceType);
    service.name = m_serviceName;
    service.port = boundPort;
    m_service = dnsSd().publish(service);
    // Without a publication object the server still serves; it is just not announced.
    if (!m_service)
        return;
    connect(m_service.get(), &DnsSdPublication::published, this, [boundPort](const QString &name) {
        log_line(QStringLiteral("service %1 published on port %2").arg(name).arg(boundPort));
    });
    connect(m_service.get(), &DnsSdPublication::failed, this,
            [](const QString &reason) { log_line(QStringLiteral("error publishing service:%1").arg(reason)); });
}

// May be called repeatedly and in any state: each step checks for, or tolerates, something already
// gone.
void HTTPServer::close()
{
    m_service.reset();
    if (!m_isClosed) {
        // Walks a copy, because closeConnection() takes entries out of m_clist and would upset a
        // loop over the list itself.
        const QList<HTTPConnection *> open = m_clist;
        for (HTTPConnection *connection : open)
            connection->close();
        m_clist.clear();
        m_isClosed = true;
    }
    m_acceptRetry.stop();
    // The notifier goes before the descriptor is closed, so it never watches a closed number or
    // one reused for another file.
    m_file.reset();
    // Tested apart from m_isClosed: after a failed bind or listen the socket is open although
    // m_isClosed is still true.
    if (m_serverSocket >= 0)
        ::close(m_serverSocket);
    m_isRunning = false;
    m_serverSocket = -1;
}

// Asks the system for the bound port, in host byte order. 65535 is returned when there is no
// socket or the query fails.
quint16 HTTPServer::port() const
{
    if (m_serverSocket < 0)
        return 0xffff;
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(m_serverSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0xffff;
    return ntohs(address.sin_port);
}

// Takes ownership of the descriptor: it is either passed to a new HTTPConnection or closed here
// after the refusal.
void HTTPServer::handleNewConnection(qintptr socketDescriptor)
{
    // makeRoom() is tried only at the limit. With a limit of 2 and both connections being
    // answered, a third client gets the 503; if one of them is waiting for a request, that one is
    // closed instead.
    if (m_clist.size() >= m_limits.maxConnections && !makeRoom()) {
        // Everybody is busy being answered: turn the newcomer away rather than grow.
        static const QByteArray refusal = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                                          "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 19\r\n\r\n"
                                          "Service Unavailable";
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        ::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr *>(&peer), &length);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        log_line(QStringLiteral("HTTP connection from %1:%2 refused with 503: %3 connections open, none idle")
                     .arg(QString::fromLatin1(text))
                     .arg(ntohs(peer.sin_port))
                     .arg(m_clist.size()));
        // One attempt without waiting: a peer that has gone must not raise SIGPIPE, and a slow one
        // must not hold up the event loop. Whatever is not sent is dropped.
        [[maybe_unused]] const auto sent =
            ::send(int(socketDescriptor), refusal.constData(), size_t(refusal.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(int(socketDescriptor));
        return;
    }
    m_clist.append(makeNewConnection(socketDescriptor));
}

// Closes at most one connection and returns false when none is waiting for a request, so an answer
// in progress is not cut off for a newcomer.
bool HTTPServer::makeRoom()
{
    // New connections are appended, so the first match is the one accepted longest ago among those
    // waiting, not the one idle longest.
    const auto oldest = std::find_if(m_clist.cbegin(), m_clist.cend(),
                                     [](const HTTPConnection *c) { return c->isWaitingForRequest(); });
    if (oldest == m_clist.cend())
        return false;
    HTTPConnection *connection = *oldest;
    log_line(QStringLiteral("HTTP connection from %1 closed: %2 connections open, making room for a new one")
                 .arg(connection->peerAddress())
                 .arg(m_clist.size()));
    connection->close();
    return true;
}

void HTTPServer::acceptPending()
{
    // A bounded batch per wake-up; the notifier fires again while more are waiting.
    for (int i = 0; i < acceptBatch && m_file; ++i) {
        // The flags are given again because on Linux an accepted socket does not inherit
        // non-blocking mode from the listening one.
        const int descriptor = ::accept4(m_serverSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            handleNewConnection(descriptor);
            continue;
        }
        switch (errno) {
        // The queue is empty, the normal end of a batch. The second label is compiled only where
        // its value differs, as duplicate case values are an error.
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        // A retry also uses up a turn of the batch, so a run of such errors cannot keep the loop
        // going for ever.
        case EINTR:
        // Errors of one pending connection that has already gone (accept(2)): take the next.
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case ENETUNREACH:
            continue;
        default:
            acceptFailed(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    }
}

void HTTPServer::acceptFailed(const QString &error)
{
    // Out of descriptors or memory: pause and accept again, instead of staying deaf until a
    // restart or spinning on a socket that stays readable.
    log_line(QStringLiteral("NSFileHandle Error: %1").arg(error));
    // Disabled rather than deleted, since this runs inside the notifier's own signal. m_file is
    // set here because the loop in acceptPending() checks it before each accept.
    m_file->setEnabled(false);
    m_acceptRetry.start();
}

HTTPConnection *HTTPServer::makeNewConnection(qintptr socketDescriptor)
{
    return new HTTPConnection(socketDescriptor, this);
}

// Deletes a connection only if it is still listed, so a repeated call does nothing. Deletion waits
// for the event loop, as the connection's own code may still be running further up the call stack.
void HTTPServer::closeConnection(HTTPConnection *connection)
{
    if (m_clist.removeOne(connection))
        connection->deleteLater();
}
