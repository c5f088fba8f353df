/*
 * Starts an HTTPServer in the test process and checks over real loopback sockets what its
 * connections send back, down to the order of header lines. A test sets how the shared Delegate
 * answers, sends bytes through Client or rawExchange, and then compares the parsed responses with
 * the requests the Delegate recorded. A fresh server and a fresh Delegate are set up before each
 * data row, and changed settings are removed after it. A test that changes a setting must call
 * restart() afterwards, since the server from init() was created before the change. Waiting goes
 * through QTest's polling calls, which keep the event loop turning while the client side waits.
 */
#include "foundation/settings.h"
#include "net/httpconnection.h"
#include "net/httpserver.h"
#include "net/streamsocket.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace {

// One answer as parsed off the wire. Header lines stay in sending order because responseLines()
// compares the order as well as the content.
struct Response
{
    QByteArray statusLine;
    QList<QByteArray> lines; // header lines as sent, in order
    QByteArray body;

    // Takes the first line that starts with the name, a colon and a space. The name is matched
    // case-sensitively. A line that is not there gives an empty value, so callers cannot tell it
    // from a line without a value.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : lines) {
            if (line.startsWith(name + ": "))
                return line.mid(name.size() + 2);
        }
        return {};
    }
};

// Complete responses at the start of the bytes (bodies by Content-Length).
QList<Response> parseResponses(const QByteArray &bytes)
{
    // Walks the bytes with `at` as the start of the next response. Whatever is unfinished at the
    // end is left out of the list, so calling this again on a longer buffer gives the same
    // responses first and then the new ones.
    QList<Response> responses;
    qsizetype at = 0;
    while (true) {
        // No blank line after `at` means the header is still arriving, or that nothing is left.
        const qsizetype end = bytes.indexOf("\r\n\r\n", at);
        if (end < 0)
            return responses;
        Response r;
        // Splitting at LF leaves a CR at the end of each line, which the trimming removes.
        const QList<QByteArray> lines = bytes.mid(at, end - at).split('\n');
        r.statusLine = lines.first().trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i)
            r.lines.append(lines.at(i).trimmed());
        // Without a Content-Length line the value is empty and converts to 0, so such a response
        // ends at its blank line.
        const qsizetype length = r.header("Content-Length").toLongLong();
        // A body still on its way does not count: with Content-Length 5 and "hel" received, 3
        // bytes are there, 2 are missing, and the response is not listed.
        if (bytes.size() < end + 4 + length)
            return responses;
        r.body = bytes.mid(end + 4, length);
        responses.append(r);
        // Steps over the 4 bytes of the blank line and the body, to where a pipelined answer would
        // begin.
        at = end + 4 + length;
    }
}

// A raw TCP client, so requests go out exactly as written and in the pieces given.
class Client
{
public:
    // A failed connect is not reported here. The socket then stays unconnected, closed() is true,
    // and the test fails on the missing response.
    explicit Client(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.waitForConnected(5000);
    }

    void send(const QByteArray &bytes)
    {
        // The flush hands the bytes to the system right away instead of at the next turn of the
        // event loop, so two sends are not merged in Qt's write buffer.
        m_socket.write(bytes);
        m_socket.flush();
    }

    // Sends the pieces one by one, letting the server read each on its own.
    void sendInPieces(const QList<QByteArray> &pieces)
    {
        for (const QByteArray &piece : pieces) {
            send(piece);
            // The wait runs the event loop, so the server can read this piece before the next one
            // is written.
            QTest::qWait(15);
        }
    }

    // Waits until that many complete responses have come since the connection was opened, the
    // server has closed, or 10 s have passed. The count is cumulative: for the second answer on a
    // kept connection ask for 2. It may return fewer or more, so callers check the size.
    QList<Response> waitForResponses(int count)
    {
        [[maybe_unused]] const bool done =
            QTest::qWaitFor([&] { return parseResponses(received()).size() >= count || closed(); }, 10000);
        return parseResponses(received());
    }

    // True once the server has closed, false after 10 s. Bytes that came before the close are then
    // in received().
    bool waitForClose()
    {
        return QTest::qWaitFor([&] { return closed(); }, 10000);
    }

    // Let the server take what was sent, and whatever it does with it.
    void settle() { QTest::qWait(100); }

    // Moves what the socket holds into m_received and returns everything since the connection was
    // opened. The reference is to the member, so its content grows with later calls.
    const QByteArray &received()
    {
        m_received += m_socket.readAll();
        return m_received;
    }

    // Reads before looking at the state, so the polling in waitForClose() also gathers the data.
    bool closed()
    {
        received();
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }

    // For tests that need the socket itself, to limit its read buffer or to abort it.
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    // Never trimmed, because the parsing starts from the first byte each time.
    QByteArray m_received;
};

// What comes back on a plain socket that sends the bytes and then, when asked, closes its sending
// side (as `nc -N` does), read until the server closes; none when it is still open after 10 s.
std::optional<QByteArray> rawExchange(quint16 port, const QByteArray &request, bool halfClose)
{
    // A plain descriptor, because QTcpSocket has no call that closes the sending side alone and
    // goes on receiving.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is blocking, and a send that takes less than the whole request counts as a
    // failure. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
    // would end the test program. An empty request passes, as 0 bytes sent equals its size.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return std::nullopt;
    }
    // The server reads end of input from here on, while its answers can still be received on this
    // descriptor.
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    QByteArray received;
    bool ended = false;
    // Polls instead of blocking in recv, because the event loop has to turn between the attempts.
    [[maybe_unused]] const bool done = QTest::qWaitFor([&] {
        char chunk[65536];
        while (true) {
            // Drains all that is there now. MSG_DONTWAIT makes recv return with EAGAIN instead of
            // blocking when the buffer is empty.
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                received.append(chunk, n);
                continue;
            }
            // Zero bytes is the orderly end of the stream. EAGAIN, EWOULDBLOCK and EINTR mean
            // trying again at the next poll. Other errors, such as a reset, end the exchange too,
            // and what was received before them is kept.
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            return ended;
        }
    }, 10000);
    ::close(fd);
    // None stands for a connection that is still open. An empty array means something else: the
    // server closed without sending a byte.
    if (!ended)
        return std::nullopt;
    return received;
}

// Status line and body of each answer: what a client takes from them.
QList<QByteArray> answersIn(const QByteArray &bytes)
{
    // The Date line is left out, so two exchanges made at different seconds can compare equal. The
    // Connection value is included, and of a long body the first 64 bytes are compared. An answer
    // that was cut off does not appear, since parseResponses() lists complete ones.
    QList<QByteArray> answers;
    for (const Response &r : parseResponses(bytes))
        answers << r.statusLine + " | " + r.header("Connection") + " | " + r.body.left(64);
    return answers;
}

// One call of the delegate. With viaString set the content is in `string` and `body` is empty;
// otherwise it is in `body` and `string` is null.
struct Request
{
    QVariantMap head;
    QByteArray body;
    QString string;
    bool viaString = false;
};

// Records every request and answers it the way the test says.
class Delegate : public HTTPConnectionDelegate
{
public:
    // The overload returns false when its flag is off, which tells the connection that the request
    // was not taken. With both flags off the client gets the 404 checked in noDelegateOperation().
    bool takesData = true;
    bool takesString = false;
    // Tests replace this with lambdas that capture their locals by reference, so such an answer is
    // usable only while that test function runs. init() puts this default back.
    std::function<void(HTTPConnection &, const Request &)> answer = [](HTTPConnection &c, const Request &) {
        c.returnStringContent(QStringLiteral("ok"), QStringLiteral("text/plain"));
    };
    QList<Request> requests;

    bool httpconnection(HTTPConnection &c, const QByteArray &data, const QVariantMap &header) override
    {
        if (!takesData)
            return false;
        // Recorded before it is answered, so the request is in the list even if the answer fails a
        // check. The reference given to `answer` points into the list and holds until the next
        // append.
        requests.append({header, data, {}, false});
        answer(c, requests.last());
        return true;
    }
    // The same steps for the text form. The raw body is not recorded here, so a test that looks at
    // `body` needs the data form.
    bool httpconnection(HTTPConnection &c, const QString &string, const QVariantMap &header) override
    {
        if (!takesString)
            return false;
        requests.append({header, {}, string, true});
        answer(c, requests.last());
        return true;
    }
};

// Checks the shape of the line, not whether the time is right: three-letter day and month names,
// two-digit fields and a literal GMT.
const QRegularExpression anyDate(QStringLiteral("^Date: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));

// Replaces a well-formed Date line with a fixed text so that whole lists can be compared. Only the
// first line is looked at: a Date that is malformed or in another place stays as it is and fails
// the comparison with "Date: *".
QList<QByteArray> withoutDate(const Response &r)
{
    QList<QByteArray> lines = r.lines;
    if (!lines.isEmpty() && anyDate.match(QString::fromLatin1(lines.at(0))).hasMatch())
        lines[0] = "Date: *";
    return lines;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, and fills the rows of a test from the
// function of the same name with _data at the end.
class TestHTTPConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitReadsAreAssembled_data();
    void splitReadsAreAssembled();
    void requestDictionary();
    void responseLines_data();
    void responseLines();
    void unreadableFileGetsTheNotFoundAnswer();
    void keepAliveOnlyWhenExact_data();
    void keepAliveOnlyWhenExact();
    void pipelinedRequestsAnsweredInOrder();
    void halfClosedClientIsAnswered_data();
    void halfClosedClientIsAnswered();
    void bodyLimitFromTheSettings_data();
    void bodyLimitFromTheSettings();
    void largeDownloadHoldsLittle_data();
    void largeDownloadHoldsLittle();
    void fileShrinkingMidDownloadEndsTheAnswer_data();
    void fileShrinkingMidDownloadEndsTheAnswer();
    void lateBodyAndSurplus();
    void unrecognisedMethodsReachTheDelegate_data();
    void unrecognisedMethodsReachTheDelegate();
    void headGetsTheLinesOfGetWithoutContent_data();
    void headGetsTheLinesOfGetWithoutContent();
    void byteRangesOfAFile_data();
    void byteRangesOfAFile();
    void bodyAsString_data();
    void bodyAsString();
    void noDelegateOperation();
    void malformedAndOversizedRequests_data();
    void malformedAndOversizedRequests();
    void headerDeadlineIsTotal();
    void idleConnectionIsClosed();
    void largeFileStreamsIntact_data();
    void largeFileStreamsIntact();
    void clientLeavingMidFile();

private:
    // Replaces the server, for tests that change a setting after init() has already started one.
    void restart();

    // Lives as long as the test object, so files stay between rows. Tests write the files they
    // need again before using them.
    QTemporaryDir m_root;
    // Declared before m_server, so it is destroyed after it: the server holds a plain pointer to
    // this object.
    Delegate m_delegate;
    std::unique_ptr<HTTPServer> m_server;
};

void TestHTTPConnection::initTestCase()
{
    // A failed check returns from here before an unusable directory is passed on, and Qt Test then
    // skips the test functions.
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

void TestHTTPConnection::init()
{
    // Assigning a new value clears the recorded requests and the flags and restores the default
    // answer. The address stays the same.
    m_delegate = Delegate();
    restart();
}

void TestHTTPConnection::restart()
{
    // The old server, if there is one, is destroyed by this assignment, before the new one starts
    // to listen.
    m_server = std::make_unique<HTTPServer>();
    m_server->setDelegate(&m_delegate);
    m_server->listen();
    QVERIFY(m_server->isRunning());
}

void TestHTTPConnection::cleanup()
{
    // The server goes first, so none is running while the settings change under it.
    m_server.reset();
    // Runs after a failed row as well, so a short timeout does not leak into the next one. A test
    // that sets another key has to add it to this list.
    for (const char *key : {http_settings::headerTimeout, http_settings::idleTimeout, http_settings::maxBodyBytes})
        Settings::standard().removeValue(QString::fromLatin1(key));
}

// Each row is the same small request cut at a different place, with the cuts falling inside the
// line ends and inside the request line.
void TestHTTPConnection::splitReadsAreAssembled_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::newRow("between the two line ends of the blank line")
        << QList<QByteArray> {"GET /a HTTP/1.1\r\nHost: h\r\n", "\r\n"};
    QTest::newRow("between CR and LF") << QList<QByteArray> {"GET /a HTTP/1.1\r\nHost: h\r\n\r", "\n"};
    QTest::newRow("LF only, split") << QList<QByteArray> {"GET /a HTTP/1.1\nHost: h\n", "\n"};
    QTest::newRow("inside the request line") << QList<QByteArray> {"GE", "T /a HT", "TP/1.1\r\nHost: h\r\n\r\n"};
    QList<QByteArray> bytes;
    // Going through a QByteArray leaves out the terminating zero of the literal. The result is 28
    // pieces of one byte each, which take about 0.4 s at 15 ms per piece.
    for (const char c : QByteArray("GET /a HTTP/1.1\r\nHost: h\r\n\r\n"))
        bytes.append(QByteArray(1, c));
    QTest::newRow("a byte at a time") << bytes;
}

void TestHTTPConnection::splitReadsAreAssembled()
{
    QFETCH(QList<QByteArray>, pieces);
    Client client(m_server->activePort());
    client.sendInPieces(pieces);
    const QList<Response> responses = client.waitForResponses(1);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().body, QByteArray("ok"));
    // Exactly one request shows that no piece was taken for a request of its own.
    QCOMPARE(m_delegate.requests.size(), 1);
    QCOMPARE(m_delegate.requests.first().head.value(QStringLiteral("URL_PATH")).toString(), QStringLiteral("/a"));
    QCOMPARE(m_delegate.requests.first().head.value(QStringLiteral("HOST")).toString(), QStringLiteral("h"));
    // The request has no Connection line, and the server closes after answering such a request.
    QVERIFY(client.waitForClose());
}

// Compares the whole dictionary, so an additional key fails the test as much as a missing one. The
// path and the host are read inside the answer, while the connection is at hand.
void TestHTTPConnection::requestDictionary()
{
    QString seenPath;
    QString seenHost;
    m_delegate.answer = [&](HTTPConnection &c, const Request &) {
        seenPath = c.requestPath();
        seenHost = c.peerHost();
        c.returnStringContent(QStringLiteral("ok"));
    };
    Client client(m_server->activePort());
    // The odd lines probe the header parsing. "X-A: b: c" gives just "b", as the value ends at the
    // second colon and space, "X-Empty: " gives an empty value, and the names come out in
    // capitals.
    client.send("GET /feed?x=1 HTTP/1.1\r\nHost: example.org:8080\r\nX-A: b: c\r\nX-Empty: \r\n\r\n");
    QCOMPARE(client.waitForResponses(1).size(), 1);
    const QVariantMap expected {
        {QStringLiteral("TYPE"), QStringLiteral("GET")},
        {QStringLiteral("URL_PATH"), QStringLiteral("/feed?x=1")},
        {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")},
        {QStringLiteral("HOST"), QStringLiteral("example.org:8080")},
        {QStringLiteral("X-A"), QStringLiteral("b")},
        {QStringLiteral("X-EMPTY"), QStringLiteral("")},
        {QStringLiteral("URL"), QStringLiteral("http://example.org:8080/feed?x=1")},
    };
    QCOMPARE(m_delegate.requests.first().head, expected);
    QCOMPARE(seenPath, QStringLiteral("/feed?x=1"));
    // Despite its name, peerHost() gives the Host line of the request, with its port, and not the
    // address of the client.
    QCOMPARE(seenHost, QStringLiteral("example.org:8080"));

    // Without a HOST the links name the address the client reached.
    Client bare(m_server->activePort());
    // With no Host line, both the URL entry and peerHost() fall back to the server's own address
    // and port.
    bare.send("GET /x HTTP/1.0\r\n\r\n");
    QCOMPARE(bare.waitForResponses(1).size(), 1);
    const QString local = QStringLiteral("127.0.0.1:%1").arg(m_server->activePort());
    QCOMPARE(m_delegate.requests.last().head.value(QStringLiteral("URL")).toString(), QStringLiteral("http://%1/x").arg(local));
    QCOMPARE(seenHost, local);
}

// `kind` selects the answer in the switch of responseLines(), so the numbers here and there must
// stay in step. The Date line is written as withoutDate() leaves it.
void TestHTTPConnection::responseLines_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("body");

    const QByteArray server = "Server: VaRovadAZUZUduzar";
    // The length counts UTF-8 bytes, not characters: five characters, of which the accented one
    // takes two bytes, make 6. Called without a type, returnStringContent() sends text/html.
    QTest::newRow("string") << 0 << QByteArray("HTTP/1.1 200 OK")
                            << QList<QByteArray> {"Date: *", server, "Connection: close",
                                                  "Access-Control-Allow-Origin: *", "Access-Control-Allow-Headers: *",
                                                  "Content-Type: text/html", "Content-Length: 6"}
                            << QByteArray("h\xc3\xa9llo");
    // A null string is still a 200, with an explicit length of 0.
    QTest::newRow("absent string") << 1 << QByteArray("HTTP/1.1 200 OK")
                                   << QList<QByteArray> {"Date: *", server, "Connection: close",
                                                         "Access-Control-Allow-Origin: *",
                                                         "Access-Control-Allow-Headers: *",
                                                         "Content-Type: text/plain", "Content-Length: 0"}
                                   << QByteArray();
    // Data answers have no Access-Control-Allow-Headers line, unlike the two string answers above.
    QTest::newRow("data") << 2 << QByteArray("HTTP/1.1 200 OK")
                          << QList<QByteArray> {"Date: *", server, "Connection: close",
                                                "Access-Control-Allow-Origin: *", "Content-Type: image/png",
                                                "Content-Length: 4"}
                          << QByteArray("\x89PNG");
    QTest::newRow("file: cross-origin line before the connection line")
        << 3 << QByteArray("HTTP/1.1 200 OK")
        << QList<QByteArray> {"Date: *", server, "Access-Control-Allow-Origin: *", "Connection: close",
                              "Content-Type: application/pdf", "Content-Length: 9", "Accept-Ranges: bytes"}
        << QByteArray("%PDF-1.4\n");
    QTest::newRow("404 of 14 bytes") << 4 << QByteArray("HTTP/1.1 404 Not Found")
                                     << QList<QByteArray> {"Date: *", server, "Connection: close",
                                                           "Access-Control-Allow-Origin: *",
                                                           "Content-Type: text/plain; charset=utf-8",
                                                           "Content-Length: 14"}
                                     << QByteArray("file not found");
}

void TestHTTPConnection::responseLines()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, statusLine);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, body);

    // The extension is in capitals, and the row still expects application/pdf.
    const QString pdf = m_root.filePath(QStringLiteral("Doc.PDF"));
    QVERIFY(test_support::writeFile(pdf, "%PDF-1.4\n"));
    m_delegate.answer = [&](HTTPConnection &c, const Request &) {
        switch (kind) {
        case 0: c.returnStringContent(QStringLiteral("h\u00e9llo")); break;
        case 1: c.returnStringContent(QString(), QStringLiteral("text/plain")); break;
        case 2: c.returnDataContent(QByteArray("\x89PNG"), QStringLiteral("image/png")); break;
        case 3: c.returnFileContent(pdf); break;
        default: c.returnErrorMessage(QStringLiteral("file not found")); break;
        }
    };
    Client client(m_server->activePort());
    client.send("GET / HTTP/1.1\r\n\r\n");
    // Waiting for the close instead of for one response means that surplus bytes would have
    // arrived too before the sizes are compared.
    QVERIFY(client.waitForClose());
    const QList<Response> responses = parseResponses(client.received());
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().statusLine, statusLine);
    QCOMPARE(withoutDate(responses.first()), lines);
    QCOMPARE(responses.first().body, body);
    // The stream must end exactly with the body: header, the 4 bytes of the blank line, the body,
    // and nothing after it.
    QCOMPARE(client.received().size(), client.received().indexOf("\r\n\r\n") + 4 + body.size());
}

void TestHTTPConnection::unreadableFileGetsTheNotFoundAnswer()
{
    // returnFileContent() returns false for a directory and for a missing file, and has then
    // already answered with the 404. The delegate sends nothing more, and one response is what the
    // client must see.
    m_delegate.answer = [&](HTTPConnection &c, const Request &r) {
        QVERIFY(!c.returnFileContent(r.head.value(QStringLiteral("URL_PATH")).toString() == QLatin1String("/dir")
                                         ? m_root.path()
                                         : m_root.filePath(QStringLiteral("missing.pdf"))));
    };
    for (const QByteArray path : {"/dir", "/missing"}) {
        Client client(m_server->activePort());
        client.send("GET " + path + " HTTP/1.1\r\n\r\n");
        QVERIFY(client.waitForClose());
        const QList<Response> responses = parseResponses(client.received());
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.first().statusLine, QByteArray("HTTP/1.1 404 Not Found"));
        QCOMPARE(responses.first().body, QByteArray("file not found"));
    }
}

// The value is compared with its case: "keep-alive" keeps the connection, while the other
// spellings close it as "close" does.
void TestHTTPConnection::keepAliveOnlyWhenExact_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("kept");
    QTest::newRow("keep-alive") << QByteArray("keep-alive") << true;
    QTest::newRow("Keep-Alive") << QByteArray("Keep-Alive") << false;
    QTest::newRow("KEEP-ALIVE") << QByteArray("KEEP-ALIVE") << false;
    QTest::newRow("close") << QByteArray("close") << false;
}

void TestHTTPConnection::keepAliveOnlyWhenExact()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, kept);
    Client client(m_server->activePort());
    client.send("GET /1 HTTP/1.1\r\nConnection: " + value + "\r\n\r\n");
    QList<Response> responses = client.waitForResponses(1);
    QCOMPARE(responses.size(), 1);
    // The answer names what the server is going to do, and the rest of the test checks that it
    // does it.
    QCOMPARE(responses.first().header("Connection"), kept ? QByteArray("keep-alive") : QByteArray("close"));
    if (!kept) {
        QVERIFY(client.waitForClose());
        return;
    }
    // Still open: a second request on the same connection is answered.
    client.settle();
    // Checked after a pause, since a close that came a moment after the answer would otherwise go
    // unnoticed.
    QVERIFY(!client.closed());
    client.send("GET /2 HTTP/1.1\r\n\r\n");
    // Asks for 2 because the first response is still in the received bytes.
    responses = client.waitForResponses(2);
    QCOMPARE(responses.size(), 2);
    QCOMPARE(responses.at(1).header("Connection"), QByteArray("close"));
    QVERIFY(client.waitForClose());
    QCOMPARE(m_delegate.requests.size(), 2);
}

void TestHTTPConnection::pipelinedRequestsAnsweredInOrder()
{
    const QString file = m_root.filePath(QStringLiteral("big.bin"));
    // Three full write steps and 17 bytes more, so the file cannot go out in one step and its last
    // piece is a short one.
    QByteArray bytes(3 * HTTPConnection::writeStepBytes + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    QVERIFY(test_support::writeFile(file, bytes));
    m_delegate.answer = [&](HTTPConnection &c, const Request &r) {
        const QString path = r.head.value(QStringLiteral("URL_PATH")).toString();
        if (path == QLatin1String("/file"))
            c.returnFileContent(file);
        else
            c.returnStringContent(path, QStringLiteral("text/plain"));
    };
    Client client(m_server->activePort());
    // A file answer in the middle: what follows waits behind it.
    client.send("GET /one HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"
                "GET /file HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"
                "GET /three HTTP/1.1\r\nConnection: keep-alive\r\n\r\n"
                "GET /four HTTP/1.1\r\n\r\n");
    // The first three requests ask to be kept and the fourth does not, so the close marks the end
    // of all the answers.
    QVERIFY(client.waitForClose());
    const QList<Response> responses = parseResponses(client.received());
    QCOMPARE(responses.size(), 4);
    QCOMPARE(responses.at(0).body, QByteArray("/one"));
    // Equal bytes show that no later answer was written into the middle of the file.
    QCOMPARE(responses.at(1).body, bytes);
    QCOMPARE(responses.at(2).body, QByteArray("/three"));
    QCOMPARE(responses.at(3).body, QByteArray("/four"));
    QCOMPARE(responses.at(3).header("Connection"), QByteArray("close"));
}

// Each row is sent twice, once with the sending side closed after it and once left open, and
// `expected` holds for both.
void TestHTTPConnection::halfClosedClientIsAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<QByteArray>>("expected"); // status lines, in order

    const QByteArray ok = "HTTP/1.1 200 OK";
    const QByteArray kept = "Connection: keep-alive\r\n";
    QTest::newRow("one GET") << QByteArray("GET /a HTTP/1.1\r\nHost: h\r\n\r\n") << QList<QByteArray> {ok};
    QTest::newRow("LF only") << QByteArray("GET /a HTTP/1.0\nHost: h\n\n") << QList<QByteArray> {ok};
    // Though the client asked to be kept, the connection must still be closed after the answer,
    // because no further request can follow the end of input.
    QTest::newRow("kept alive") << "GET /a HTTP/1.1\r\n" + kept + "\r\n" << QList<QByteArray> {ok};
    QTest::newRow("POST with its body") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
                                        << QList<QByteArray> {ok};
    QTest::newRow("unrecognised method") << QByteArray("PUT /a HTTP/1.1\r\n\r\n") << QList<QByteArray> {ok};
    QTest::newRow("pipelined, all kept") << "GET /1 HTTP/1.1\r\n" + kept + "\r\nGET /2 HTTP/1.1\r\n" + kept
                                                + "\r\nGET /3 HTTP/1.1\r\n" + kept + "\r\n"
                                         << QList<QByteArray> {ok, ok, ok};
    // "ab" runs straight into the next GET, so Content-Length alone tells where the body of the
    // second request ends.
    QTest::newRow("pipelined, the last closing") << "GET /1 HTTP/1.1\r\n" + kept + "\r\nPOST /2 HTTP/1.1\r\n" + kept
                                                        + "Content-Length: 2\r\n\r\nabGET /3 HTTP/1.1\r\n\r\n"
                                                 << QList<QByteArray> {ok, ok, ok};
    // The end of input is likely to be seen while the file is still going out, and the third
    // request must be answered nevertheless.
    QTest::newRow("pipelined behind a large file") << "GET /1 HTTP/1.1\r\n" + kept + "\r\nGET /file HTTP/1.1\r\n" + kept
                                                          + "\r\nGET /3 HTTP/1.1\r\n" + kept + "\r\n"
                                                   << QList<QByteArray> {ok, ok, ok};
    QTest::newRow("after a closing one, dropped") << QByteArray("GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n")
                                                  << QList<QByteArray> {ok};
    QTest::newRow("no protocol") << QByteArray("GET /\r\n\r\n") << QList<QByteArray> {"HTTP/1.1 400 Bad Request"};
    QTest::newRow("header beyond 8 KiB") << "GET / HTTP/1.1\r\nX-A: " + QByteArray(9000, 'x') + "\r\n\r\n"
                                         << QList<QByteArray> {"HTTP/1.1 431 Request Header Fields Too Large"};
    // The announced 65537 bytes are one more than 64 KiB. The refusal rests on that number, as
    // just 3 bytes of the body are sent.
    QTest::newRow("body beyond the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\nabc")
                                           << QList<QByteArray> {"HTTP/1.1 413 Content Too Large"};
    // The blank line is missing. The end of input gives the same 408 that the header deadline
    // gives on an open connection.
    QTest::newRow("header not complete") << QByteArray("GET / HTTP/1.1\r\nHost: h\r\n")
                                         << QList<QByteArray> {"HTTP/1.1 408 Request Timeout"};
    QTest::newRow("kept, then a header not complete") << "GET /1 HTTP/1.1\r\n" + kept + "\r\nGET /2 HT"
                                                      << QList<QByteArray> {ok, "HTTP/1.1 408 Request Timeout"};
    // An unfinished body, unlike an unfinished header, is not answered at all: the connection is
    // just closed.
    QTest::newRow("body not complete") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc")
                                       << QList<QByteArray> {};
    QTest::newRow("kept, then a body not complete")
        << "GET /1 HTTP/1.1\r\n" + kept + "\r\nPOST /2 HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"
        << QList<QByteArray> {ok};
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray> {};
}

// Runs the exchange with a half-close and then without it, and requires the same answers and the
// same requests at the delegate from both.
void TestHTTPConnection::halfClosedClientIsAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(QList<QByteArray>, expected);

    const QString file = m_root.filePath(QStringLiteral("big.bin"));
    QVERIFY(test_support::writeFile(file, QByteArray(3 * HTTPConnection::writeStepBytes + 17, 'b')));
    m_delegate.answer = [&](HTTPConnection &c, const Request &r) {
        const QString path = r.head.value(QStringLiteral("URL_PATH")).toString();
        // The path and the body go into the answer, so a mix-up between pipelined requests shows
        // in the comparison below.
        if (path == QLatin1String("/file"))
            c.returnFileContent(file);
        else
            c.returnStringContent(path + QLatin1Char(' ') + QString::fromLatin1(r.body), QStringLiteral("text/plain"));
    };

    // With the usual deadlines, far beyond the wait of the exchange: only the end of input answers.
    const std::optional<QByteArray> halfClosed = rawExchange(quint16(m_server->activePort()), request, true);
    // Fails when the exchange gave none. An empty result passes and is right for the rows that
    // expect no answer.
    QVERIFY2(halfClosed, "still open after the end of input");
    QList<QByteArray> statusLines;
    for (const Response &r : parseResponses(*halfClosed))
        statusLines << r.statusLine;
    QCOMPARE(statusLines, expected);
    // Taken before the list is cleared for the second exchange.
    const QList<Request> seen = m_delegate.requests;

    // The same as the answers without the half-close, which come at the deadlines.
    Settings::standard().setValue(QString::fromLatin1(http_settings::headerTimeout), 1);
    // 1 s for the header and 3 s for silence both lie within the 10 s that rawExchange() waits, so
    // the server closes the open connection in time.
    Settings::standard().setValue(QString::fromLatin1(http_settings::idleTimeout), 3);
    restart();
    m_delegate.requests.clear();
    const std::optional<QByteArray> open = rawExchange(quint16(m_server->activePort()), request, false);
    QVERIFY(open);
    QCOMPARE(answersIn(*halfClosed), answersIn(*open));
    // The sizes are compared first, because the loop uses the indexes of one list on the other.
    QCOMPARE(seen.size(), m_delegate.requests.size());
    for (qsizetype i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen.at(i).head.value(QStringLiteral("URL_PATH")), m_delegate.requests.at(i).head.value(QStringLiteral("URL_PATH")));
        QCOMPARE(seen.at(i).body, m_delegate.requests.at(i).body);
    }
    // Polled, since the client can see the close before the server has removed the connection from
    // its list.
    QTRY_VERIFY(m_server->connections().isEmpty());
}

// The rows lie on both sides of the configured limit: 11 bytes are refused at a limit of 10, 10
// bytes are taken, and 100000 bytes, more than the usual 64 KiB, are taken at 200000.
void TestHTTPConnection::bodyLimitFromTheSettings_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("below the default limit, refused") << qint64(10) << qint64(11) << QByteArray("HTTP/1.1 413 Content Too Large");
    QTest::newRow("at a low limit") << qint64(10) << qint64(10) << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("beyond the default limit, taken") << qint64(200000) << qint64(100000) << QByteArray("HTTP/1.1 200 OK");
}

void TestHTTPConnection::bodyLimitFromTheSettings()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, length);
    QFETCH(QByteArray, statusLine);
    Settings::standard().setValue(QString::fromLatin1(http_settings::maxBodyBytes), limit);
    // The limit has to be set before the server that is to use it is created.
    restart();
    const QByteArray body(qsizetype(length), 'q');
    const std::optional<QByteArray> received =
        rawExchange(quint16(m_server->activePort()),
                    "POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" + body, true);
    QVERIFY(received);
    const QList<Response> responses = parseResponses(*received);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().statusLine, statusLine);
    // A refused request must not reach the delegate, so the expected count follows from the status
    // line.
    QCOMPARE(m_delegate.requests.size(), statusLine.endsWith("OK") ? 1 : 0);
    // Compared with == inside QVERIFY, so a failure does not print the body.
    if (!m_delegate.requests.isEmpty())
        QVERIFY(m_delegate.requests.first().body == body);
}

namespace {

// Rows for the two ways a file goes out: sent by the kernel from the page cache, and read in steps
// where the file cannot be sent that way.
void addSendingRows(bool withKeepAlive)
{
    QTest::addColumn<bool>("sendfile");
    QTest::addColumn<bool>("keepAlive");
    for (const bool sendfile : {true, false}) {
        for (const bool keepAlive : withKeepAlive ? std::initializer_list<bool> {false, true} : std::initializer_list<bool> {false}) {
            QTest::addRow("%s%s", sendfile ? "sendfile" : "read in steps", keepAlive ? ", kept" : "")
                << sendfile << keepAlive;
        }
    }
}

} // namespace

void TestHTTPConnection::largeDownloadHoldsLittle_data()
{
    addSendingRows(true);
}

void TestHTTPConnection::largeDownloadHoldsLittle()
{
    // The client stops reading while the server sends a large file, and the test watches how much
    // the server holds in the meantime. Then the client reads on and must get every byte.
    QFETCH(bool, sendfile);
    QFETCH(bool, keepAlive);
    StreamSocket::setSendfileAllowed(sendfile);
    // The switch is static and so outlasts the row. The guard puts it back even when a failed
    // check returns early.
    const auto restore = qScopeGuard([] { StreamSocket::setSendfileAllowed(true); });
    const QString file = m_root.filePath(QStringLiteral("large.bin"));
    // Far beyond a step and the sockets' buffers; every word its own index, so that no piece
    // can stand in for another.
    QByteArray bytes(24 * 1024 * 1024, Qt::Uninitialized);
    // 24 MiB hold 6291456 words of 4 bytes with no remainder, so the loop fills the whole
    // uninitialised buffer.
    auto *words = reinterpret_cast<quint32 *>(bytes.data());
    for (quint32 i = 0; i < quint32(bytes.size() / 4); ++i)
        words[i] = i;
    QVERIFY(test_support::writeFile(file, bytes));
    m_delegate.answer = [&](HTTPConnection &c, const Request &) { c.returnFileContent(file); };
    Client client(quint16(m_server->activePort()));
    constexpr qint64 clientBuffer = 64 * 1024;
    // Once it holds 64 KiB, Qt stops taking data from the system. The sockets' own buffers then
    // fill up, and the server cannot send any more.
    client.socket().setReadBufferSize(clientBuffer); // a slow reader: it takes only what it is given room for
    client.send(keepAlive ? "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n" : "GET / HTTP/1.1\r\n\r\n");
    // A full client buffer shows that the download is under way and that the client has stopped
    // taking data.
    QTRY_VERIFY(client.socket().bytesAvailable() >= clientBuffer);
    // While the client does not read, the server holds a step or two of the file, not the file.
    qint64 most = 0;
    // The condition is never true, so this samples the held bytes for the full 500 ms while the
    // event loop runs.
    [[maybe_unused]] const bool never = QTest::qWaitFor([&] {
        most = std::max(most, m_server->bufferedBytes());
        return false;
    }, 500);
    // Two write steps, with 4096 bytes of allowance on top.
    QVERIFY2(most <= 2 * HTTPConnection::writeStepBytes + 4096, qPrintable(QString::number(most)));
    // 0 means no limit, so the client takes the rest as fast as it comes.
    client.socket().setReadBufferSize(0);
    const QList<Response> responses = client.waitForResponses(1);
    QCOMPARE(responses.size(), 1);
    QVERIFY(responses.first().body == bytes);
    // Nothing of the answer may stay behind in the server once the client has it all.
    QTRY_COMPARE(m_server->bufferedBytes(), qint64(0));
    if (keepAlive) {
        // The connection goes on after the file.
        m_delegate.answer = [](HTTPConnection &c, const Request &) { c.returnStringContent(QStringLiteral("next")); };
        client.send("GET /next HTTP/1.1\r\n\r\n");
        const QList<Response> both = client.waitForResponses(2);
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.at(1).body, QByteArray("next"));
    }
}

void TestHTTPConnection::fileShrinkingMidDownloadEndsTheAnswer_data()
{
    addSendingRows(false);
}

// The announced length can no longer be met: the connection is closed, so the client sees a
// short answer instead of waiting for bytes that never come, and the log says why.
void TestHTTPConnection::fileShrinkingMidDownloadEndsTheAnswer()
{
    QFETCH(bool, sendfile);
    StreamSocket::setSendfileAllowed(sendfile);
    const auto restore = qScopeGuard([] { StreamSocket::setSendfileAllowed(true); });
    const QString file = m_root.filePath(QStringLiteral("shrinking.bin"));
    // Large enough that much of the file is still unsent when the client stops after 64 KiB.
    constexpr qsizetype size = 32 * 1024 * 1024;
    QVERIFY(test_support::writeFile(file, QByteArray(size, 's')));
    m_delegate.answer = [&](HTTPConnection &c, const Request &) { c.returnFileContent(file); };
    Client client(quint16(m_server->activePort()));
    constexpr qint64 clientBuffer = 64 * 1024;
    client.socket().setReadBufferSize(clientBuffer);
    client.send("GET / HTTP/1.1\r\n\r\n");
    QTRY_VERIFY(client.socket().bytesAvailable() >= clientBuffer);
    // Cuts the file to 1 MiB in the middle of the answer. The header announcing 32 MiB has already
    // gone out by then.
    QVERIFY(QFile::resize(file, 1024 * 1024));
    // Set before the client reads on, as the warning may come at any time after that. Qt Test
    // fails the test if the warning does not come. The path is escaped because its dots would
    // match any character.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP answer to 127\\.0\\.0\\.1:\\d+ cut short: ")
                                                              + QRegularExpression::escape(file) + QStringLiteral(" could not be read$")));
    client.socket().setReadBufferSize(0);
    QVERIFY(client.waitForClose());
    const QByteArray &received = client.received();
    // Looks at the raw bytes, because parseResponses() does not list an answer whose body is
    // shorter than announced.
    QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY2(received.size() < size, qPrintable(QString::number(received.size())));
    QTRY_VERIFY(m_server->connections().isEmpty());
}

// Sends a body in two parts, the second with another request attached to it.
void TestHTTPConnection::lateBodyAndSurplus()
{
    Client client(m_server->activePort());
    const QByteArray start = "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel";
    client.send(start);
    // The held bytes equal all that was sent, header included: the request stays in the buffer
    // until its 5 body bytes are there, and "hel" is 3 of them.
    QTRY_COMPARE(m_server->bufferedBytes(), qint64(start.size()));
    QVERIFY(m_delegate.requests.isEmpty());
    // The surplus of a closing connection is dropped, not taken as another request.
    client.send("loGET /next HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitForClose());
    // "lo" completes the body and the rest is a request of its own. One response and one recorded
    // request show that it was not taken up.
    QCOMPARE(parseResponses(client.received()).size(), 1);
    QCOMPARE(m_delegate.requests.size(), 1);
    QCOMPARE(m_delegate.requests.first().body, QByteArray("hello"));
    QCOMPARE(m_delegate.requests.first().head.value(QStringLiteral("TYPE")).toString(), QStringLiteral("POST"));
}

void TestHTTPConnection::unrecognisedMethodsReachTheDelegate_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("PUT") << QByteArray("PUT");
    QTest::newRow("DELETE") << QByteArray("DELETE");
}

void TestHTTPConnection::unrecognisedMethodsReachTheDelegate()
{
    QFETCH(QByteArray, method);
    // Not null to begin with, so the isNull() check below proves that the answer ran and that
    // requestPath() returned a null string.
    QString path = QStringLiteral("unset");
    m_delegate.answer = [&](HTTPConnection &c, const Request &) {
        path = c.requestPath();
        c.returnStringContent(QStringLiteral("x"));
    };
    Client client(m_server->activePort());
    client.send(method + " /thing HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nab");
    QCOMPARE(client.waitForResponses(1).size(), 1);
    QCOMPARE(m_delegate.requests.size(), 1);
    const QVariantMap head = m_delegate.requests.first().head;
    // For these methods the dictionary has neither the type nor the path, and the URL stops after
    // the host. The other lines are still parsed, and the 2 body bytes are read by Content-Length.
    QVERIFY(!head.contains(QStringLiteral("TYPE")));
    QVERIFY(!head.contains(QStringLiteral("URL_PATH")));
    QVERIFY(path.isNull());
    QCOMPARE(head.value(QStringLiteral("URL")).toString(), QStringLiteral("http://h"));
    QCOMPARE(m_delegate.requests.first().body, QByteArray("ab"));
}

void TestHTTPConnection::headGetsTheLinesOfGetWithoutContent_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("string") << 0;
    QTest::newRow("data") << 1;
    QTest::newRow("small file") << 2;
    QTest::newRow("file beyond one write step") << 3;
    QTest::newRow("404") << 4;
}

// A HEAD is answered with the lines a GET gets, and nothing after them: a kept connection then
// carries the next answer intact.
void TestHTTPConnection::headGetsTheLinesOfGetWithoutContent()
{
    // Fetches the same answer once with GET and once with HEAD on separate connections and
    // compares the lines. `kind` selects the answer in the switch below.
    QFETCH(int, kind);
    const QString small = m_root.filePath(QStringLiteral("small.pdf"));
    const QString large = m_root.filePath(QStringLiteral("large.pdf"));
    QVERIFY(test_support::writeFile(small, "%PDF-1.4\n"));
    QVERIFY(test_support::writeFile(large, QByteArray(3 * HTTPConnection::writeStepBytes + 5, 'p')));
    m_delegate.answer = [&](HTTPConnection &c, const Request &r) {
        if (r.head.value(QStringLiteral("URL_PATH")) == QLatin1String("/next")) {
            c.returnStringContent(QStringLiteral("next"), QStringLiteral("text/plain"));
            return;
        }
        switch (kind) {
        case 0: c.returnStringContent(QStringLiteral("h\u00e9llo")); break;
        case 1: c.returnDataContent(QByteArray("\x89PNG"), QStringLiteral("image/png")); break;
        case 2: c.returnFileContent(small); break;
        case 3: c.returnFileContent(large); break;
        default: c.returnErrorMessage(QStringLiteral("file not found")); break;
        }
    };
    const QByteArray kept = " HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n";
    Client get(m_server->activePort());
    // GET goes first, so the delegate's list holds GET at 0, HEAD at 1 and /next at 2, which the
    // checks at the end rely on.
    get.send("GET /it" + kept);
    const QList<Response> gotten = get.waitForResponses(1);
    QCOMPARE(gotten.size(), 1);

    Client head(m_server->activePort());
    head.send("HEAD /it" + kept + "GET /next" + kept);
    // Waits for the last bytes of the second answer. waitForResponses() would not do, since the
    // HEAD answer announces a length that is not followed by a body.
    QTRY_VERIFY_WITH_TIMEOUT(head.received().endsWith("next"), 10000);
    const QByteArray received = head.received();
    const qsizetype end = received.indexOf("\r\n\r\n") + 4;
    // A blank line that was not found gives -1 + 4 = 3, which this rejects.
    QVERIFY(end > 4);
    // parseResponses() needs a body of the announced length, so dots stand in for the body, as
    // many as the GET returned.
    const QList<Response> headers = parseResponses(received.first(end) + QByteArray(gotten.first().body.size(), '.'));
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first().statusLine, gotten.first().statusLine);
    QCOMPARE(withoutDate(headers.first()), withoutDate(gotten.first()));
    QCOMPARE(m_delegate.requests.at(1).head.value(QStringLiteral("TYPE")).toString(), QStringLiteral("HEAD"));
    QCOMPARE(m_delegate.requests.at(1).head.value(QStringLiteral("URL_PATH")).toString(), QStringLiteral("/it"));
    // The next answer must begin right after the blank line. Content sent with the HEAD answer
    // would end up in its status line and fail the check.
    const QList<Response> after = parseResponses(received.mid(end));
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first().statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(after.first().body, QByteArray("next"));
}

// `first` and `length` give the part of the file expected as the body. Ranges include both ends,
// so 0-99 is 100 bytes. Ranges that cannot be met give 416, and those that are malformed, multiple
// or not applicable give the whole file with 200.
void TestHTTPConnection::byteRangesOfAFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("request"); // method and extra header lines
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("first"); // of the bytes answered, -1 for none of the file
    QTest::addColumn<qint64>("length");

    const QByteArray get = "GET / HTTP/1.1\r\n";
    const QByteArray part = "HTTP/1.1 206 Partial Content";
    const QByteArray whole = "HTTP/1.1 200 OK";
    const QByteArray beyond = "HTTP/1.1 416 Range Not Satisfiable";
    const qint64 large = 3 * HTTPConnection::writeStepBytes + 17;
    QTest::newRow("first hundred") << qint64(1000) << get + "Range: bytes=0-99\r\n" << part
                                   << QByteArray("bytes 0-99/1000") << qint64(0) << qint64(100);
    // A suffix counts from the end: 1000 - 100 = 900, so bytes 900 to 999.
    QTest::newRow("last hundred") << qint64(1000) << get + "Range: bytes=-100\r\n" << part
                                  << QByteArray("bytes 900-999/1000") << qint64(900) << qint64(100);
    QTest::newRow("from a position to the end") << qint64(1000) << get + "Range: bytes=990-\r\n" << part
                                                << QByteArray("bytes 990-999/1000") << qint64(990) << qint64(10);
    // An end past the file is cut to its last byte, 999, which leaves 999 - 500 + 1 = 500 bytes.
    QTest::newRow("end beyond the file") << qint64(1000) << get + "Range: bytes=500-5000\r\n" << part
                                         << QByteArray("bytes 500-999/1000") << qint64(500) << qint64(500);
    QTest::newRow("suffix longer than the file") << qint64(1000) << get + "Range: bytes=-5000\r\n" << part
                                                 << QByteArray("bytes 0-999/1000") << qint64(0) << qint64(1000);
    QTest::newRow("one byte, unit in capitals") << qint64(1000) << get + "Range: BYTES=7-7\r\n" << part
                                                << QByteArray("bytes 7-7/1000") << qint64(7) << qint64(1);
    // 700000 - 300000 + 1 = 400001 bytes, with neither end of the range at the file's own start or
    // end.
    QTest::newRow("middle of a file sent in steps")
        << large << get + "Range: bytes=300000-700000\r\n" << part
        << QByteArray("bytes 300000-700000/") + QByteArray::number(large) << qint64(300000) << qint64(400001);
    QTest::newRow("tail of a file sent in steps")
        << large << get + "Range: bytes=100-\r\n" << part
        << "bytes 100-" + QByteArray::number(large - 1) + '/' + QByteArray::number(large) << qint64(100) << large - 100;
    // The last valid position in 1000 bytes is 999, so a start at 1000 is already outside. The
    // answer then names the size alone.
    QTest::newRow("start beyond the file") << qint64(1000) << get + "Range: bytes=1000-\r\n" << beyond
                                           << QByteArray("bytes */1000") << qint64(-1) << qint64(0);
    QTest::newRow("empty suffix") << qint64(1000) << get + "Range: bytes=-0\r\n" << beyond
                                  << QByteArray("bytes */1000") << qint64(-1) << qint64(0);
    QTest::newRow("any range of an empty file") << qint64(0) << get + "Range: bytes=0-99\r\n" << beyond
                                                << QByteArray("bytes */0") << qint64(-1) << qint64(0);
    QTest::newRow("several ranges: the whole file") << qint64(1000) << get + "Range: bytes=0-9,20-29\r\n" << whole
                                                    << QByteArray() << qint64(0) << qint64(1000);
    QTest::newRow("last before first: the whole file") << qint64(1000) << get + "Range: bytes=50-10\r\n" << whole
                                                       << QByteArray() << qint64(0) << qint64(1000);
    QTest::newRow("other unit: the whole file") << qint64(1000) << get + "Range: pages=1-2\r\n" << whole
                                                << QByteArray() << qint64(0) << qint64(1000);
    QTest::newRow("not numbers: the whole file") << qint64(1000) << get + "Range: bytes=a-b\r\n" << whole
                                                 << QByteArray() << qint64(0) << qint64(1000);
    QTest::newRow("with If-Range: the whole file")
        << qint64(1000) << get + "Range: bytes=0-99\r\nIf-Range: \"abc\"\r\n" << whole << QByteArray() << qint64(0)
        << qint64(1000);
    QTest::newRow("POST: the whole file") << qint64(1000) << QByteArray("POST / HTTP/1.1\r\nRange: bytes=0-99\r\n") << whole
                                          << QByteArray() << qint64(0) << qint64(1000);
}

void TestHTTPConnection::byteRangesOfAFile()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, first);
    QFETCH(qint64, length);

    const QString file = m_root.filePath(QStringLiteral("pages.pdf"));
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // i * 7 alone repeats after 256 bytes. Mixing in i >> 8 makes neighbouring blocks differ, so a
    // part taken from the wrong block is noticed.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7) ^ (i >> 8));
    QVERIFY(test_support::writeFile(file, bytes));
    m_delegate.answer = [&](HTTPConnection &c, const Request &) { c.returnFileContent(file); };
    // Kept alive, followed by a second request: the answer's length must frame it exactly.
    Client client(m_server->activePort());
    // The rows end after their last header line. The Connection line and the blank line that
    // closes the header are added here.
    client.send(request + "Connection: keep-alive\r\n\r\nGET / HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitForClose());
    const QList<Response> responses = parseResponses(client.received());
    QCOMPARE(responses.size(), 2);
    const Response &answer = responses.first();
    QCOMPARE(answer.statusLine, statusLine);
    // The header lookup gives an empty value for a line that is not there, so for the 200 rows
    // this checks that no Content-Range was sent.
    QCOMPARE(answer.header("Content-Range"), contentRange);
    // For a 416 the body is not compared, but the second answer can be parsed only if its length
    // was right.
    if (first >= 0) {
        QCOMPARE(answer.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(answer.header("Content-Length"), QByteArray::number(length));
        QVERIFY(answer.body == bytes.mid(qsizetype(first), qsizetype(length)));
    }
    QCOMPARE(responses.at(1).statusLine, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(responses.at(1).body == bytes);
}

// A body that is not valid UTF-8 gives a null string, while an empty body gives an empty string
// that is not null.
void TestHTTPConnection::bodyAsString_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("string");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << QString();
    QTest::newRow("empty") << QByteArray() << QStringLiteral("");
}

void TestHTTPConnection::bodyAsString()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, string);
    // Refuses the data form and takes the text form, so the request has to arrive through the
    // second overload.
    m_delegate.takesData = false;
    m_delegate.takesString = true;
    Client client(m_server->activePort());
    client.send("POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(client.waitForResponses(1).size(), 1);
    QCOMPARE(m_delegate.requests.size(), 1);
    QVERIFY(m_delegate.requests.first().viaString);
    // Compared separately, because QString treats a null and an empty string as equal.
    QCOMPARE(m_delegate.requests.first().string.isNull(), string.isNull());
    QCOMPARE(m_delegate.requests.first().string, string);
}

void TestHTTPConnection::noDelegateOperation()
{
    // takesString is false by default, so now neither overload takes the request.
    m_delegate.takesData = false;
    // Both warnings must come, one with the header and one with the body, or Qt Test fails the
    // test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^header:.*/nowhere")));
    QTest::ignoreMessage(QtWarningMsg, "data:abc");
    Client client(m_server->activePort());
    client.send("POST /nowhere HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    QVERIFY(client.waitForClose());
    const QList<Response> responses = parseResponses(client.received());
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().statusLine, QByteArray("HTTP/1.1 404 Not Found"));
    QCOMPARE(responses.first().body, QByteArray("server not ready"));
}

void TestHTTPConnection::malformedAndOversizedRequests_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("status");

    const QByteArray big(9000, 'x');
    QTest::newRow("no protocol") << QList<QByteArray> {"GET /\r\n\r\n"} << 400;
    QTest::newRow("method alone") << QList<QByteArray> {"OPTIONS\r\nHost: h\r\n\r\n"} << 400;
    // The line has no end yet. It is refused as soon as it is too long, without waiting for the
    // rest.
    QTest::newRow("request line beyond 8 KiB") << QList<QByteArray> {"GET /" + big} << 414;
    // The two fields make 4007 + 4205 = 8212 bytes, just over the 8192 allowed. Neither would be
    // too long alone.
    QTest::newRow("header block beyond 8 KiB, in pieces")
        << QList<QByteArray> {"GET / HTTP/1.1\r\n", "X-A: " + big.left(4000) + "\r\n", "X-B: " + big.left(4200)}
        << 431;
    QByteArray lines;
    // 101 short lines come to about 900 bytes, so the number of lines is what gets refused and not
    // their size.
    for (int i = 0; i < 101; ++i)
        lines += "X-" + QByteArray::number(i) + ": v\r\n";
    QTest::newRow("more than 100 lines") << QList<QByteArray> {"GET / HTTP/1.1\r\n" + lines + "\r\n"} << 431;
    // The length line alone decides. The 9000 bytes sent after it must not keep the client from
    // getting its 413.
    QTest::newRow("body beyond 64 KiB, not read")
        << QList<QByteArray> {"POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", big} << 413;
    // A negative length is refused with the status for a body that is too large.
    QTest::newRow("negative length") << QList<QByteArray> {"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n"} << 413;
}

void TestHTTPConnection::malformedAndOversizedRequests()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, status);
    // One warning with the same status as the answer has to be logged. The port is matched as any
    // number, since the system picks the client's.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^HTTP request from 127\\.0\\.0\\.1:\\d+ rejected with %1: ")
                                                .arg(status)));
    Client client(m_server->activePort());
    client.sendInPieces(pieces);
    QVERIFY(client.waitForClose());
    const QList<Response> responses = parseResponses(client.received());
    QCOMPARE(responses.size(), 1);
    // The space after the number makes sure that the status is exactly this one. The reason phrase
    // is not checked.
    QVERIFY2(responses.first().statusLine.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
             responses.first().statusLine.constData());
    QCOMPARE(responses.first().header("Connection"), QByteArray("close"));
    // A rejected request must not reach the delegate.
    QVERIFY(m_delegate.requests.isEmpty());
    QTRY_VERIFY(m_server->connections().isEmpty());
}

void TestHTTPConnection::headerDeadlineIsTotal()
{
    // Every byte comes well within the idle time, but the header is not done by the deadline.
    Settings::standard().setValue(QString::fromLatin1(http_settings::headerTimeout), 1);
    restart();
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^HTTP request from .* rejected with 408: ")));
    Client client(m_server->activePort());
    const QByteArray request = "GET / HTTP/1.1\r\nHost: a-rather-long-host-name.example\r\n\r\n";
    // 57 bytes at 100 ms each would take almost 6 s, far beyond the deadline of 1 s. The loop
    // stops as soon as the server has closed.
    for (qsizetype i = 0; i < request.size() && !client.closed(); ++i) {
        client.send(request.mid(i, 1));
        QTest::qWait(100);
    }
    QVERIFY(client.waitForClose());
    const QList<Response> responses = parseResponses(client.received());
    QCOMPARE(responses.size(), 1);
    QVERIFY(responses.first().statusLine.startsWith("HTTP/1.1 408 "));
    QVERIFY(m_delegate.requests.isEmpty());
}

void TestHTTPConnection::idleConnectionIsClosed()
{
    Settings::standard().setValue(QString::fromLatin1(http_settings::idleTimeout), 1);
    restart();
    Client client(m_server->activePort());
    client.send("GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    // The answer comes first, so the silence that follows is that of a kept connection with no
    // request begun.
    QCOMPARE(client.waitForResponses(1).size(), 1);
    // Kept open after the answer, then closed for silence, without another answer.
    QVERIFY(client.waitForClose());
    // Still one response: a connection that is merely idle is closed without the 408 that a
    // started header gets.
    QCOMPARE(parseResponses(client.received()).size(), 1);
    QTRY_VERIFY(m_server->connections().isEmpty());
}

void TestHTTPConnection::largeFileStreamsIntact_data()
{
    QTest::addColumn<bool>("keepAlive");
    QTest::newRow("closing") << false;
    QTest::newRow("kept") << true;
}

void TestHTTPConnection::largeFileStreamsIntact()
{
    QFETCH(bool, keepAlive);
    const QString file = m_root.filePath(QStringLiteral("pages.pdf"));
    // The 3 extra bytes leave a short last piece.
    QByteArray bytes(5 * 1024 * 1024 + 3, '\0');
    // The shifted index varies the pattern from block to block, so a lost, repeated or swapped
    // block changes the result.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31) ^ (i >> 9));
    QVERIFY(test_support::writeFile(file, bytes));
    m_delegate.answer = [&](HTTPConnection &c, const Request &) { c.returnFileContent(file); };
    Client client(m_server->activePort());
    client.send(keepAlive ? "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n" : "GET / HTTP/1.1\r\n\r\n");
    const QList<Response> responses = client.waitForResponses(1);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().header("Content-Length"), QByteArray::number(bytes.size()));
    QVERIFY(responses.first().body == bytes);
    if (!keepAlive) {
        QVERIFY(client.waitForClose());
        return;
    }
    // Gives a wrong close time to arrive before the connection is checked to be open.
    client.settle();
    QVERIFY(!client.closed());
}

// Clients vanish while a file is being sent. The server has to drop their connections and go on
// serving.
void TestHTTPConnection::clientLeavingMidFile()
{
    const QString file = m_root.filePath(QStringLiteral("huge.bin"));
    QVERIFY(test_support::writeFile(file, QByteArray(64 * 1024 * 1024, 'z')));
    m_delegate.answer = [&](HTTPConnection &c, const Request &) { c.returnFileContent(file); };
    for (int round = 0; round < 3; ++round) {
        Client client(m_server->activePort());
        client.send("GET /huge HTTP/1.1\r\n\r\n");
        // More than 1 MiB received proves that the answer is under way, while most of the 64 MiB
        // is still to come.
        QVERIFY(QTest::qWaitFor([&] { return client.received().size() > 1024 * 1024; }, 10000));
        // abort() drops the connection at once instead of closing it in an orderly way, so the
        // server meets the loss while it is sending.
        client.socket().abort();
    }
    // A connection that stayed in the list would still be tied to a client that has gone, and
    // would fail the test here.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->connections().isEmpty(), 10000);

    m_delegate.answer = [](HTTPConnection &c, const Request &) { c.returnStringContent(QStringLiteral("alive")); };
    // A new client on the same server, with no restart in between, shows that the three losses
    // left it working.
    Client after(m_server->activePort());
    after.send("GET / HTTP/1.1\r\n\r\n");
    const QList<Response> responses = after.waitForResponses(1);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().body, QByteArray("alive"));
}

// Creates a QCoreApplication, so the event loop the sockets need is there without a display. The
// moc include after it is needed because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestHTTPConnection)
#include "tst_httpconnection.moc"
