/*
 * Runs real HTTPServer objects on local sockets and checks them from outside: what they bind, how
 * settings and restarts change that, what they publish over DNS-SD, and what happens when
 * connections, buffered bytes or descriptors run out. FakeDnsSd replaces service discovery and
 * Answering the content, so a reply ending in "answered" proves the path from accept to delegate.
 * Servers and clients live in one process, so a test has to keep the event loop running while it
 * waits. The settings are shared by the tests, and cleanup() clears the keys used here after each.
 */
#include "foundation/settings.h"
#include "net/httpconnection.h"
#include "net/httpserver.h"
#include "net/pagefeed.h"
#include "platform/dnssd.h"
#include "support/rawexchange.h"
#include "support/throwawayfolders.h"

#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// Reports nothing by itself: announce() and fail() emit the inherited signals when the test says
// so, which makes both outcomes repeatable. It declares no signals or slots of its own and so does
// without Q_OBJECT.
class FakePublication : public DnsSdPublication
{
public:
    explicit FakePublication(QString name) : m_name(std::move(name)) { }
    QString name() const override { return m_name; }
    void updateTxt(const QList<QByteArray> &) override { }
    void announce() { emit published(m_name); }
    void fail(const QString &reason) { emit failed(reason); }

private:
    QString m_name;
};

// Records what is published; the test makes the publications report.
class FakeDnsSd : public DnsSd
{
public:
    bool isAvailable() const override { return true; }
    std::unique_ptr<DnsSdPublication> publish(const DnsSdService &service) override
    {
        services.append(service);
        auto publication = std::make_unique<FakePublication>(service.name);
        // The caller owns the publication. This pointer only watches it and turns null when it is
        // destroyed, which is how publication() notices the withdrawal.
        last = publication.get();
        return publication;
    }
    std::unique_ptr<DnsSdBrowser> browse(const QString &, const QString &) override
    {
        return std::make_unique<DnsSdBrowser>();
    }
    // Reports "not found" at once, before resolve() returns.
    void resolve(const DnsSdService &, Resolved done) override { done(std::nullopt); }

    QList<DnsSdService> services;
    QPointer<FakePublication> last;
};

// Gives the same short body whatever the method, path or fields, so a test needs no files to
// recognise an answered request.
class Answering : public HTTPConnectionDelegate
{
public:
    bool httpconnection(HTTPConnection &c, const QByteArray &, const QVariantMap &) override
    {
        c.returnStringContent(QStringLiteral("answered"), QStringLiteral("text/plain"));
        return true;
    }
};

// listeningSockets() fills this by position, so the order of the members must match the braces
// there; two flags swapped would still compile.
struct ListeningSocket
{
    int fd = -1;
    QByteArray address;
    bool doNotRoute = false;
    bool noDelay = false;
    bool reuseAddress = false;
};

int intOption(int fd, int level, int option)
{
    // A failing call leaves the 0, so a descriptor without the option reads as having it off.
    // Callers test for non-zero instead of comparing with 1.
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(fd, level, option, &value, &length);
    return value;
}

// The listening TCP sockets of this process, as the kernel sees them.
QList<ListeningSocket> listeningSockets(quint16 port = 0)
{
    QList<ListeningSocket> found;
    // Trying the descriptor numbers one by one, instead of asking the server, also finds a socket
    // left behind by an earlier start. getsockname() fails for closed numbers and for plain files,
    // which drops them.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 || address.sin_family != AF_INET)
            continue;
        // SO_ACCEPTCONN is on only after listen(). This drops accepted connections, which have the
        // same local port as their listener. Port 0 stands for any port.
        if (!intOption(fd, SOL_SOCKET, SO_ACCEPTCONN) || (port && ntohs(address.sin_port) != port))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        found.append({fd, QByteArray(text), intOption(fd, SOL_SOCKET, SO_DONTROUTE) != 0,
                      intOption(fd, IPPROTO_TCP, TCP_NODELAY) != 0, intOption(fd, SOL_SOCKET, SO_REUSEADDR) != 0});
    }
    return found;
}

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A port no one listens on now.
quint16 freePort()
{
    // Without a port number the system picks a free one. The probe gives it up when it goes out of
    // scope, after the number has been read, so the caller can bind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Raises the soft limit of open descriptors to at least the count, for as long as it lives; false
// when the hard limit does not allow it.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t wanted) : m_wanted(wanted)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_original);
        rlimit raised = m_original;
        // If the hard limit is too low, raised stays as it was read, m_ok becomes false and
        // setrlimit() is not called. A soft limit that is high enough already is set to its own
        // value.
        if (raised.rlim_cur < wanted && raised.rlim_max >= wanted)
            raised.rlim_cur = wanted;
        m_ok = raised.rlim_cur >= wanted && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    // The tests create this object before the server and the clients, so those have closed their
    // descriptors by the time the limit drops back.
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_original); }
    bool ok() const { return m_ok; }
    QString why() const
    {
        return QStringLiteral("needs %1 open descriptors; the hard limit (ulimit -Hn) is %2")
            .arg(qulonglong(m_wanted)).arg(qulonglong(m_original.rlim_max));
    }

private:
    rlimit m_original {};
    rlim_t m_wanted = 0;
    bool m_ok = false;
};

// The resident memory of this process (VmRSS) in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:    2048 kB" loses its label of six characters and the padding; the
    // first word, 2048, times 1024 gives 2097152 bytes.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// A plain client socket, connected and without Qt's buffers, so that what it sends costs the
// test's memory nothing.
int connectedSocket(quint16 port)
{
    // On success the caller owns the descriptor and must close it; on failure nothing stays open
    // and the result is -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect still blocks, but returns when the kernel has completed the handshake, without
    // waiting for the server to accept. O_NONBLOCK comes only afterwards, so that later send and
    // recv calls give EAGAIN instead of stopping the thread that has to run the event loop.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A complete answer read by a raw client, or what came before the connection ended.
QByteArray fetch(quint16 port, const QByteArray &request = "GET / HTTP/1.1\r\n\r\n", const QString &host = QStringLiteral("127.0.0.1"))
{
    // The default request has no "Connection: keep-alive", so the parser reports keepalive as
    // false. Reading until the connection ends relies on the server closing it after the answer.
    return test_support::exchangeUntilClosed(host, port, request);
}

} // namespace

class TestHTTPServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: initTestCase() once before the first test,
    // cleanupTestCase() once after the last, and cleanup() after each test function and each data
    // row.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void defaultsBindLoopbackOnAFreePort();
    void bindAddressAndSocketOptions_data();
    void bindAddressAndSocketOptions();
    void reachableOnOtherInterfacesWhenBoundToAll();
    void settingsReadAtEveryStart();
    void publication_data();
    void publication();
    void publicationReports_data();
    void publicationReports();
    void restartLeavesOneSocketAndNoOldConnections();
    void stopClosesEveryConnection();
    void bindFailure();
    void portOutsideTheRangeIsRefused_data();
    void portOutsideTheRangeIsRefused();
    void everyStartLogsWhereItListens();
    void manyClientsWithBodiesAtTheLimitHoldLittle();
    void acceptResumesAfterRunningOutOfDescriptors();
    void connectionCapMakesRoom();
    void connectionCapTurnsAwayWhenAllAreBusy();
    void dripFeedingClientsDoNotStarveOthers();

private:
    // These outlive the servers that point at them: the servers are locals of the test functions
    // and are gone before cleanup() runs.
    QTemporaryDir m_root;
    FakeDnsSd m_dnsSd;
    Answering m_answering;
};

void TestHTTPServer::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // This hands over a plain pointer to a member, so cleanupTestCase() takes it back before the
    // test object is destroyed.
    setDnsSd(&m_dnsSd);
}

void TestHTTPServer::cleanupTestCase()
{
    setDnsSd(nullptr);
}

void TestHTTPServer::cleanup()
{
    // Runs after a failed check too, so no leftover setting reaches the next server and each test
    // counts its publications from zero.
    m_dnsSd.services.clear();
    for (const char *name : {http_settings::serverPort, http_settings::serviceName, http_settings::serviceType,
                             http_settings::bindAll, http_settings::maxConnections, http_settings::maxBufferedBytes})
        Settings::standard().removeValue(key(name));
}

void TestHTTPServer::defaultsBindLoopbackOnAFreePort()
{
    HTTPServer server;
    server.setDelegate(&m_answering);
    // While nothing is bound, port() gives 65535 and not 0. It is no sign of a running server;
    // isRunning() is.
    QCOMPARE(server.port(), quint16(65535));
    QVERIFY(!server.isRunning());
    server.listen();
    QVERIFY(server.isRunning());
    QVERIFY(server.activePort() > 0);
    QCOMPARE(server.activePort(), qint64(server.port()));
    QCOMPARE(listeningSockets(server.port()).size(), 1);
    // A server constructed without type and name publishes nothing.
    QVERIFY(m_dnsSd.services.isEmpty());
    QVERIFY(fetch(server.port()).endsWith("\r\n\r\nanswered"));
    server.close();
    QVERIFY(!server.isRunning());
    QCOMPARE(server.port(), quint16(65535));
}

void TestHTTPServer::bindAddressAndSocketOptions_data()
{
    QTest::addColumn<bool>("bindAll");
    QTest::addColumn<QByteArray>("address");
    // One flag stands for three socket options: the loopback listener has SO_DONTROUTE,
    // TCP_NODELAY and SO_REUSEADDR set, the listener on all interfaces has none of them.
    QTest::addColumn<bool>("options");
    QTest::newRow("loopback") << false << QByteArray("127.0.0.1") << true;
    QTest::newRow("all interfaces") << true << QByteArray("0.0.0.0") << false;
}

void TestHTTPServer::bindAddressAndSocketOptions()
{
    QFETCH(bool, bindAll);
    QFETCH(QByteArray, address);
    QFETCH(bool, options);
    Settings::standard().setValue(key(http_settings::bindAll), bindAll);
    HTTPServer server;
    server.listen();
    const QList<ListeningSocket> sockets = listeningSockets(server.port());
    QCOMPARE(sockets.size(), 1);
    QCOMPARE(sockets.first().address, address);
    QCOMPARE(sockets.first().doNotRoute, options);
    QCOMPARE(sockets.first().noDelay, options);
    QCOMPARE(sockets.first().reuseAddress, options);
}

void TestHTTPServer::reachableOnOtherInterfacesWhenBoundToAll()
{
    QString other;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            other = a.toString();
    }
    if (other.isEmpty())
        QSKIP("this machine has no IPv4 address besides loopback");
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();
    // While bound to loopback the server cannot be reached at the other address, so nothing is
    // read. The second listen() restarts it with the changed setting, and port() is asked again
    // because the system may have chosen a new port.
    QVERIFY(fetch(server.port(), "GET / HTTP/1.1\r\n\r\n", other).isEmpty());
    Settings::standard().setValue(key(http_settings::bindAll), true);
    server.listen();
    QVERIFY(fetch(server.port(), "GET / HTTP/1.1\r\n\r\n", other).endsWith("answered"));
}

void TestHTTPServer::settingsReadAtEveryStart()
{
    // Type, name and port given here apply as long as no setting replaces them.
    HTTPServer server(QStringLiteral("own"), QStringLiteral("Own Name"), qint64(0));
    server.listen();
    QCOMPARE(m_dnsSd.services.size(), 1);
    QCOMPARE(m_dnsSd.services.last().type, QStringLiteral("_own._tcp"));

    // Numbers are taken in their text form; absent keys keep what the server had.
    Settings::standard().setValue(key(http_settings::serviceType), 42);
    server.listen();
    // Each start publishes anew, so the restart adds a second entry instead of changing the first.
    QCOMPARE(m_dnsSd.services.size(), 2);
    QCOMPARE(m_dnsSd.services.last().type, QStringLiteral("_42._tcp"));
    QCOMPARE(m_dnsSd.services.last().name, QStringLiteral("Own Name"));

    // A fixed port from the settings, bound again after a restart.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 fixed = probe.serverPort();
    // Must come before listen(), as the server could not bind a port the probe still holds.
    probe.close();
    Settings::standard().setValue(key(http_settings::serverPort), fixed);
    server.listen();
    QCOMPARE(server.activePort(), qint64(fixed));
    // serverPort() is the configured port and activePort() the bound one. They agree here, but not
    // where 0 is configured, as portOutsideTheRangeIsRefused() shows.
    QCOMPARE(server.serverPort(), qint64(fixed));
    // Binding the same port again can only succeed if the restart closes the old listening socket
    // first.
    server.listen();
    QVERIFY(server.isRunning());
    QCOMPARE(server.activePort(), qint64(fixed));
}

void TestHTTPServer::publication_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("published");
    QTest::newRow("type and name") << "feed" << "Printed Pages" << true;
    QTest::newRow("only a name") << "" << "Printed Pages" << false;
    QTest::newRow("only a type") << "feed" << "" << false;
}

void TestHTTPServer::publication()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(bool, published);
    HTTPServer server(type, name);
    server.listen();
    QCOMPARE(m_dnsSd.services.size(), published ? 1 : 0);
    // Rows with an empty type or name end here, because first() below needs a list that is not
    // empty.
    if (!published)
        return;
    const DnsSdService &service = m_dnsSd.services.first();
    QCOMPARE(service.type, QStringLiteral("_feed._tcp"));
    QCOMPARE(service.domain, QStringLiteral("local."));
    QCOMPARE(service.name, name);
    QCOMPARE(service.port, server.port());
    // Stopping withdraws it.
    QVERIFY(m_dnsSd.last);
    server.close();
    QVERIFY(!m_dnsSd.last);
}

void TestHTTPServer::publicationReports_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("published") << true;
    QTest::newRow("failed") << false;
}

void TestHTTPServer::publicationReports()
{
    QFETCH(bool, succeeds);
    HTTPServer server(QStringLiteral("feed"), QStringLiteral("Pages"));
    server.listen();
    QVERIFY(m_dnsSd.last);
    if (succeeds) {
        // ignoreMessage() must be called before the message is logged, and the test fails if the
        // message never comes. It is therefore the actual check that the outcome was reported;
        // both outcomes are logged as warnings.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("service Pages published on port %1").arg(server.port())));
        m_dnsSd.last->announce();
    } else {
        QTest::ignoreMessage(QtWarningMsg, "error publishing service:name conflict");
        m_dnsSd.last->fail(QStringLiteral("name conflict"));
    }
    // A failed publication does not stop the server, which can still be reached by its address.
    QVERIFY(server.isRunning());
}

void TestHTTPServer::restartLeavesOneSocketAndNoOldConnections()
{
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();
    const quint16 first = server.port();
    QTcpSocket before;
    before.connectToHost(QStringLiteral("127.0.0.1"), first);
    // connectToHost() only begins the connection; the server counts it after the event loop has
    // let it accept.
    QTRY_COMPARE(server.connections().size(), 1);

    server.listen();
    QVERIFY(server.isRunning());
    QTRY_VERIFY(before.state() == QAbstractSocket::UnconnectedState);
    QVERIFY(server.connections().isEmpty());
    // With no fixed port the system may choose the same number twice. Then one listener on it is
    // right; otherwise none may be left there.
    QCOMPARE(listeningSockets(first).size(), first == server.port() ? 1 : 0);
    QCOMPARE(listeningSockets(server.port()).size(), 1);
    QVERIFY(fetch(server.port()).endsWith("answered"));
}

void TestHTTPServer::stopClosesEveryConnection()
{
    HTTPServer server;
    server.listen();
    server.listen(); // also after a restart
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
    }
    QTRY_COMPARE(server.connections().size(), 3);
    clients.front()->write("GET / HT"); // one in the middle of a request
    // Waits until the server has read the fragment, so that the stop meets a connection with
    // buffered bytes and not just idle ones.
    QTRY_VERIFY(std::any_of(server.connections().cbegin(), server.connections().cend(),
                            [](const HTTPConnection *c) { return c->bufferedBytes() > 0; }));
    server.stopServer();
    // The server's list must be empty as soon as stopServer() returns. The clients learn of the
    // end only through the event loop, so they are waited for.
    QVERIFY(server.connections().isEmpty());
    QVERIFY(!server.isRunning());
    for (const auto &client : clients)
        QTRY_VERIFY(client->state() == QAbstractSocket::UnconnectedState);
}

void TestHTTPServer::bindFailure()
{
    HTTPServer first;
    first.setDelegate(&m_answering);
    first.listen();
    // On Linux SO_REUSEADDR does not let two sockets listen on the same address and port, so this
    // bind fails although the loopback listener sets that option.
    HTTPServer second(quint16(first.port()));
    QTest::ignoreMessage(QtWarningMsg, "unable to bind socket");
    second.listen();
    QVERIFY(!second.isRunning());
    QVERIFY(first.isRunning());
    // Closing a server that never got its socket must not disturb the one that holds the port.
    second.close();
    QVERIFY(first.isRunning());
    QVERIFY(fetch(first.port()).endsWith("answered"));
}

void TestHTTPServer::portOutsideTheRangeIsRefused_data()
{
    QTest::addColumn<qint64>("offset"); // added to a free port, so that cutting to 16 bits would bind it
    // With 40000 as the free port the rows give 105536, 65576000 and -25536, and each of these cut
    // to 16 bits is 40000 again.
    QTest::newRow("one past the range") << qint64(65536);
    QTest::newRow("far past the range") << qint64(65536) * 1000;
    QTest::newRow("negative") << qint64(-65536);
}

void TestHTTPServer::portOutsideTheRangeIsRefused()
{
    QFETCH(qint64, offset);
    const quint16 free = freePort();
    const qint64 setting = offset + free;
    Settings::standard().setValue(key(http_settings::serverPort), setting);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("HTTPServer_serverPort %1 is not a port (0 to 65535): using 0").arg(setting)));
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();
    QVERIFY(server.isRunning());
    // The setting is replaced by 0, so the system chooses the port. The checks below make sure
    // that the port which cutting would have given was not bound instead.
    QCOMPARE(server.serverPort(), qint64(0));
    QVERIFY(server.activePort() != free);
    QVERIFY(listeningSockets(free).isEmpty());
    QVERIFY(fetch(server.port()).endsWith("answered"));
}

void TestHTTPServer::everyStartLogsWhereItListens()
{
    const quint16 port = freePort();
    Settings::standard().setValue(key(http_settings::serverPort), port);
    PageFeed feed(m_root.filePath(QStringLiteral("pages")));
    HTTPServer server;
    server.setDelegate(&feed);
    // A single arg() replaces all occurrences of %1, so the port is given once. The page list and
    // the feed belong to the line because a PageFeed is the delegate.
    const QString line = QStringLiteral("HTTP server listening on 127.0.0.1:%1; page list http://127.0.0.1:%1/index.html, "
                                        "feed http://127.0.0.1:%1/")
                             .arg(port);
    for (int start = 0; start < 2; ++start) {
        // One ignoreMessage() accounts for one message, so it is repeated for the restart; a start
        // that logged nothing would fail the test.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
        server.listen();
        QCOMPARE(server.activePort(), qint64(port));
    }
    // Without a delegate that serves anything, the address alone.
    Settings::standard().removeValue(key(http_settings::serverPort));
    // The fixed port had to leave the settings first: the server above still holds it, and this
    // one would try to bind it too. The $ in the pattern refuses a line that goes on after the
    // port.
    HTTPServer bare;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP server listening on 127\\.0\\.0\\.1:\\d+$")));
    bare.listen();
}

void TestHTTPServer::manyClientsWithBodiesAtTheLimitHoldLittle()
{
    constexpr int clients = HTTPServerLimits::defaultMaxConnections;
    constexpr qint64 body = HTTPRequestLimits::defaultMaxBodyBytes;
    // Both ends of each connection are in this process, hence two descriptors per client, and 256
    // more for everything else.
    const DescriptorLimit descriptors(2 * clients + 256);
    if (!descriptors.ok())
        QSKIP(qPrintable(descriptors.why()));
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();

    // Static because a message handler is a plain function pointer, so the lambda cannot capture a
    // local. The reset is needed as a static keeps its value from one call to the next.
    static int refusals = 0;
    refusals = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains(QLatin1String("rejected with 503")))
            ++refusals;
        else
            fprintf(stderr, "%s\n", qPrintable(m));
    });
    // Restores the handler on any way out, including the return hidden in a failing QVERIFY.
    const auto restoreHandler = qScopeGuard([previous] { qInstallMessageHandler(previous); });

    // Each sends all of its body but the last byte, so that the server has to hold them all at once.
    const QByteArray request = "POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(body) + "\r\n\r\n"
                               + QByteArray(qsizetype(body - 1), 'm');
    std::vector<int> fds;
    std::vector<qsizetype> sent(clients, 0);
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : fds)
            ::close(fd);
    });
    for (int i = 0; i < clients; ++i) {
        fds.push_back(connectedSocket(quint16(server.port())));
        QVERIFY(fds.back() >= 0);
        // Accepted in batches, so that the backlog never fills.
        if (i % 64 == 63)
            QTRY_COMPARE(server.connections().size(), i + 1);
    }
    // qWaitFor() calls this repeatedly and processes events in between, which lets the server
    // empty its sockets. Each call writes until the kernel takes no more and notes in sent[i] how
    // far it got. It gives true once no client has bytes left.
    const auto pump = [&] {
        bool all = true;
        for (int i = 0; i < clients; ++i) {
            while (sent[i] < request.size()) {
                // MSG_NOSIGNAL turns a write to a connection closed by the server into an error
                // code; otherwise SIGPIPE would end the test process.
                const ssize_t n = ::send(fds[i], request.constData() + sent[i], size_t(request.size() - sent[i]), MSG_NOSIGNAL);
                if (n <= 0) {
                    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                        sent[i] = request.size(); // refused and closed by the server
                    break;
                }
                sent[i] += n;
            }
            all = all && sent[i] == request.size();
        }
        return all;
    };
    QVERIFY(QTest::qWaitFor(pump, 30000));
    // Held by the server or refused: every client has been dealt with.
    const auto held = [&] {
        // Each client has sent body - 1 bytes of its body, so this counts the connections whose
        // bytes have all reached the server.
        return std::count_if(server.connections().cbegin(), server.connections().cend(),
                             [&](const HTTPConnection *c) { return c->bufferedBytes() >= body - 1; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(held() + refusals == clients, 30000);
    // Measured while the bodies are held and lack their last byte, so that none can have been
    // answered yet. The refusals are copied here for comparison with the 503 replies counted
    // later.
    const qint64 resident = residentBytes();
    const qint64 buffered = server.bufferedBytes();
    const int refused = refusals;

    // The last byte: every request that was let in is answered.
    for (int i = 0; i < clients; ++i)
        [[maybe_unused]] const auto n = ::send(fds[i], "m", 1, MSG_NOSIGNAL);
    int answered = 0;
    int turnedAway = 0;
    std::vector<QByteArray> replies(clients);
    std::vector<bool> ended(clients, false);
    QVERIFY(QTest::qWaitFor([&] {
        for (int i = 0; i < clients; ++i) {
            char chunk[4096];
            ssize_t n;
            while (!ended[i] && (n = ::recv(fds[i], chunk, sizeof chunk, 0)) > 0)
                replies[i].append(chunk, n);
            // A reply is judged once, when its connection ends: recv() gives 0 or a real error.
            // EAGAIN only means that nothing is there at the moment, and the next call goes on
            // from there.
            if (!ended[i] && (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))) {
                ended[i] = true;
                answered += replies[i].endsWith("\r\n\r\nanswered");
                turnedAway += replies[i].startsWith("HTTP/1.1 503 Service Unavailable\r\n");
            }
        }
        return std::all_of(ended.begin(), ended.end(), [](bool e) { return e; });
    }, 30000));

    qInfo("%d clients: %d answered, %d turned away; the server held %lld bytes, %lld MB resident", clients, answered,
          turnedAway, buffered, resident >> 20);
    QVERIFY2(refused > 0, "the bodies add up to more than the server may hold, some must be turned away");
    // Equal counts show that sending the last byte caused no further refusal: a request that was
    // let in gets its answer.
    QCOMPARE(turnedAway, refused);
    QCOMPARE(answered + turnedAway, clients);
    // New requests are refused past the limit; those already coming in may finish.
    QVERIFY2(buffered <= HTTPServerLimits::defaultMaxBufferedBytes + clients * (body + 1024), qPrintable(QString::number(buffered)));
#if defined(__SANITIZE_ADDRESS__)
    qInfo("resident memory %lld MB, not compared: the address sanitizer keeps freed memory", resident >> 20);
#else
    // This is the figure for the whole process, clients and their collected replies included,
    // which is why the clients are bare sockets.
    QVERIFY2(resident < 100 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB resident").arg(resident >> 20)));
#endif
    // When the connections are done, their bytes must be off the count again; a rest would take
    // away from what later clients may use.
    QTRY_COMPARE(server.bufferedBytes(), qint64(0));
}

void TestHTTPServer::acceptResumesAfterRunningOutOfDescriptors()
{
    // Started before the descriptors run out, as the listening socket needs one itself.
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();

    rlimit original {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
    std::vector<int> fillers;
    const auto release = [&] {
        for (const int fd : fillers)
            ::close(fd);
        fillers.clear();
        ::setrlimit(RLIMIT_NOFILE, &original);
    };
    rlimit low = original;
    // Lowering the limit to 4096 at most keeps the loop below short on systems that allow far
    // more.
    low.rlim_cur = std::min<rlim_t>(original.rlim_cur, 4096);
    ::setrlimit(RLIMIT_NOFILE, &low);
    // Every descriptor taken but one, which the client's socket gets; the server has none left.
    while (true) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        fillers.push_back(fd);
    }
    ::close(fillers.back());
    fillers.pop_back();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^NSFileHandle Error: ")));
    QTcpSocket client;
    // The kernel completes the handshake for a listening socket by itself, so the client gets
    // connected although the server has no descriptor to accept it with.
    client.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    const bool connected = QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000);
    client.write("GET / HTTP/1.1\r\n\r\n");
    // The server tries to accept at once and fails; the expected log line says it did.
    QTest::qWait(300);
    release();
    // Checked only after release(): a failing QVERIFY returns at once and would leave the process
    // without descriptors for the tests that follow.
    QVERIFY(connected);

    QByteArray received;
    QVERIFY(QTest::qWaitFor([&] {
        // This is still the client from the time of the shortage. The server has to come back to
        // the waiting connection without a new one arriving.
        received += client.readAll();
        return received.endsWith("answered");
    }, 10000));
    // And it goes on accepting, not just once.
    for (int i = 0; i < 3; ++i)
        QVERIFY(fetch(server.port()).endsWith("answered"));
}

void TestHTTPServer::connectionCapMakesRoom()
{
    Settings::standard().setValue(key(http_settings::maxConnections), 3);
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        // Waiting for each connection before opening the next fixes their order of arrival, which
        // decides which one is closed later.
        QTRY_COMPARE(server.connections().size(), i + 1);
    }
    // The second one is busy receiving a body: the oldest waiting for a header is the first.
    idle.at(1)->write("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    // The header is complete and 3 of 10 body bytes are there, so this one connection is no longer
    // waiting for a request. The newcomer must not come before the server has seen that.
    QTRY_COMPARE(std::count_if(server.connections().cbegin(), server.connections().cend(),
                               [](const HTTPConnection *c) { return !c->isWaitingForRequest(); }),
                 1);

    // The client's local port is the remote port the server sees, so the pattern accepts only the
    // closing of the first connection.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^HTTP connection from 127\\.0\\.0\\.1:%1 closed: 3 connections open")
                                                .arg(idle.front()->localPort())));
    QVERIFY(fetch(server.port()).endsWith("answered"));
    QTRY_VERIFY(idle.at(0)->state() == QAbstractSocket::UnconnectedState);
    // One newcomer costs one connection: the busy one and the younger idle one both stay.
    QCOMPARE(idle.at(1)->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(idle.at(2)->state(), QAbstractSocket::ConnectedState);
    QVERIFY(server.connections().size() <= 3);
}

void TestHTTPServer::connectionCapTurnsAwayWhenAllAreBusy()
{
    Settings::standard().setValue(key(http_settings::maxConnections), 2);
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();
    std::vector<std::unique_ptr<QTcpSocket>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::make_unique<QTcpSocket>());
        busy.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        QTRY_COMPARE(server.connections().size(), i + 1);
        busy.back()->write("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    }
    // A connection whose header has not been read yet still counts as waiting and could be closed
    // to make room. Only when both are busy is the newcomer itself refused.
    QTRY_VERIFY(std::none_of(server.connections().cbegin(), server.connections().cend(),
                             [](const HTTPConnection *c) { return c->isWaitingForRequest(); }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP connection from .* refused with 503")));
    QVERIFY(fetch(server.port()).startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    // The refused client takes no place, and no busy connection was given up for it.
    QCOMPARE(server.connections().size(), 2);
    // The busy ones are still served.
    busy.front()->write("defghij");
    // The abc sent before and these seven bytes make up the announced ten, so the request is
    // complete and the answer can come.
    QByteArray received;
    QVERIFY(QTest::qWaitFor([&] {
        received += busy.front()->readAll();
        return received.endsWith("answered");
    }, 10000));
}

void TestHTTPServer::dripFeedingClientsDoNotStarveOthers()
{
    // Both ends of every client in this process, and curl's.
    const DescriptorLimit descriptors(2048);
    // 1000 clients with two ends each take 2000 of the 2048 descriptors.
    if (!descriptors.ok())
        QSKIP(qPrintable(descriptors.why()));
    HTTPServer server;
    server.setDelegate(&m_answering);
    server.listen();

    static int roomMade = 0;
    roomMade = 0;
    // No scope guard restores the handler in this test. Until it is put back further down, no
    // QVERIFY or QCOMPARE may be added, since a failing one would return with the handler still
    // installed.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains(QLatin1String("making room")))
            ++roomMade;
        else
            fprintf(stderr, "%s\n", qPrintable(m));
    });

    const QByteArray request = "GET / HTTP/1.1\r\nHost: slow\r\n\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // Counted as they come: the server may already close the oldest to make room while later
    // ones are still connecting.
    int connected = 0;
    for (int i = 0; i < 1000; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        connect(slow.back().get(), &QTcpSocket::connected, this, [&connected] { ++connected; });
        slow.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
    }
    [[maybe_unused]] const bool all = QTest::qWaitFor([&] { return connected == int(slow.size()); }, 20000);

    QProcess curl;
    int round = 0;
    // One round sends the next byte of the request on each open connection: G, E and T in the
    // three rounds, so no slow client finishes even its first line. Those the server has closed
    // are skipped.
    const auto drip = [&] {
        for (const auto &s : slow) {
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(request.mid(round, 1));
        }
        ++round;
    };
    drip();
    QTest::qWait(1500);
    drip();
    // A normal client comes while they are all still sending their first line.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("30"),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(server.port())});
    // The wait must keep this thread's event loop running, which a blocking wait on the process
    // would not do, and curl would get no answer. 35 seconds is longer than curl's own limit of
    // 30, so a starved curl ends by itself and shows it in its exit code.
    const bool curlDone = QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 35000);
    QTest::qWait(1500);
    drip();
    // Under load the server may still be taking the last of them from the backlog.
    [[maybe_unused]] const bool roomed = QTest::qWaitFor([&] { return roomMade >= 1000 - HTTPServerLimits::defaultMaxConnections; }, 20000);
    const qsizetype open = server.connections().size();
    qInstallMessageHandler(previous);

    QCOMPARE(connected, 1000);
    QVERIFY(curlDone);
    QCOMPARE(curl.exitCode(), 0);
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("answered"));
    QVERIFY(open <= HTTPServerLimits::defaultMaxConnections);
    // At most the permitted number of the 1000 can stay open, so at least the difference must have
    // been closed for later arrivals. It may be more, as curl needs a place too.
    QVERIFY(roomMade >= 1000 - HTTPServerLimits::defaultMaxConnections);
}

QTEST_GUILESS_MAIN(TestHTTPServer)
#include "tst_httpserver.moc"
