/*
 * Table-driven Qt tests that pin down what parseHTTPRequest reports for a raw byte buffer, plus a
 * few for the free function leadingInteger. Most tests come as a pair: a _data slot fills typed
 * columns, and the slot of the same name runs once per row and fetches those columns by name. The
 * parser is called as a plain function on the whole buffer, so rows and tests share no state and
 * may run in any order. Together they cover the three outcomes: Complete, NeedMore and Rejected
 * with an HTTP status code.
 */
#include "net/httprequestparser.h"

#include <QTest>

using Status = HTTPParseResult::Status;

// Qt Test finds the tests through the meta-object: private slots are run as tests, and a slot
// ending in _data is called first to supply rows for its namesake. Renaming one half of a pair
// therefore breaks the link between them.
class TestHTTPRequestParser : public QObject
{
    Q_OBJECT

private slots:
    void headerFields_data();
    void headerFields();
    void everySplitIsIncompleteUntilTheEnd_data();
    void everySplitIsIncompleteUntilTheEnd();
    void bodyAndSurplus_data();
    void bodyAndSurplus();
    void keepAliveOnlyWhenExact_data();
    void keepAliveOnlyWhenExact();
    void rejections_data();
    void rejections();
    void limitsAreInclusive();
    void leadingInteger_data();
    void leadingInteger();
};

void TestHTTPRequestParser::headerFields_data()
{
    // Streamed values must have exactly the column's type. A bare string literal is stored as a
    // QString, hence the QByteArray wrapper around each request.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QVariantMap>("expected");

    // The colon in example:8080 has no space after it, so it stays part of the value.
    QTest::newRow("get, CR LF") << QByteArray("GET /a?b=c HTTP/1.1\r\nHost: example:8080\r\n\r\n")
                                << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("GET")}, {QStringLiteral("URL_PATH"), QStringLiteral("/a?b=c")}, {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")},
                                                {QStringLiteral("HOST"), QStringLiteral("example:8080")}};
    QTest::newRow("LF only") << QByteArray("POST /x HTTP/1.0\nContent-Length: 0\n\n")
                             << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("POST")}, {QStringLiteral("URL_PATH"), QStringLiteral("/x")}, {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.0")},
                                             {QStringLiteral("CONTENT-LENGTH"), QStringLiteral("0")}};
    QTest::newRow("options") << QByteArray("OPTIONS / HTTP/1.1\r\n\r\n")
                             << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("OPTIONS")}, {QStringLiteral("URL_PATH"), QStringLiteral("/")}, {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")}};
    // Splitting is on colon-space, and only the piece between the first and second one is kept:
    // "X-A: b: c" yields b.
    QTest::newRow("value cut at a second colon-space") << QByteArray("GET / HTTP/1.1\r\nX-A: b: c\r\n\r\n")
                                                       << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("GET")}, {QStringLiteral("URL_PATH"), QStringLiteral("/")},
                                                                       {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")}, {QStringLiteral("X-A"), QStringLiteral("b")}};
    // "X-Bare:value" and "nonsense" leave no entry in the map and do not cause a rejection either.
    QTest::newRow("names upper-cased, lines without colon-space ignored")
        << QByteArray("GET / HTTP/1.1\r\nuser-agent: curl/7.88\r\nX-Bare:value\r\nnonsense\r\n\r\n")
        << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("GET")}, {QStringLiteral("URL_PATH"), QStringLiteral("/")}, {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")}, {QStringLiteral("USER-AGENT"), QStringLiteral("curl/7.88")}};
    QTest::newRow("head") << QByteArray("HEAD /f HTTP/1.1\r\nHost: h\r\n\r\n")
                          << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("HEAD")}, {QStringLiteral("URL_PATH"), QStringLiteral("/f")},
                                          {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")}, {QStringLiteral("HOST"), QStringLiteral("h")}};
    // An unrecognised method is not a parse error. The result is Complete with an empty map, so a
    // caller has to check for a missing TYPE itself. The lower-case get in the next row ends the
    // same way.
    QTest::newRow("put has no path") << QByteArray("PUT /up HTTP/1.1\r\n\r\n") << QVariantMap {};
    QTest::newRow("method is case-sensitive") << QByteArray("get / HTTP/1.1\r\n\r\n") << QVariantMap {};
    // Each byte maps to one Latin-1 character. The lone 0xE9 is not valid UTF-8, so decoding it as
    // UTF-8 would lose it. The fourth word, "more", appears nowhere in the map.
    QTest::newRow("extra words dropped, 8-bit text kept")
        << QByteArray("GET /caf\xe9 HTTP/1.1 more\r\nX-Name: \xe9t\xe9\r\n\r\n")
        << QVariantMap {{QStringLiteral("TYPE"), QStringLiteral("GET")},
                        {QStringLiteral("URL_PATH"), QString::fromLatin1("/caf\xe9")},
                        {QStringLiteral("PROTOCOL"), QStringLiteral("HTTP/1.1")},
                        {QStringLiteral("X-NAME"), QString::fromLatin1("\xe9t\xe9")}};
}

void TestHTTPRequestParser::headerFields()
{
    QFETCH(QByteArray, request);
    QFETCH(QVariantMap, expected);
    const HTTPParseResult result = parseHTTPRequest(request);
    QCOMPARE(result.status, Status::Complete);
    // Comparing whole maps also catches extra keys, not just missing or wrong ones.
    QCOMPARE(result.head, expected);
    // These requests have no body, so the header block, including its closing blank line, is the
    // entire input.
    QCOMPARE(result.headerLength, request.size());
}

void TestHTTPRequestParser::everySplitIsIncompleteUntilTheEnd_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("CR LF") << QByteArray("GET /page.html HTTP/1.1\r\nHost: h\r\n\r\n");
    QTest::newRow("LF") << QByteArray("GET /page.html HTTP/1.1\nHost: h\n\n");
    // Line endings may differ from line to line: here LF ends the Host line and CR LF forms the
    // blank one.
    QTest::newRow("mixed") << QByteArray("GET /page.html HTTP/1.1\r\nHost: h\n\r\n");
}

// The connection parses again after every read: any prefix must ask for more, never end early.
void TestHTTPRequestParser::everySplitIsIncompleteUntilTheEnd()
{
    QFETCH(QByteArray, request);
    // Starts at 0, so an empty buffer is covered, and stops one byte short of the full request.
    // With CR LF the last prefix ends in a bare CR, which must not pass for the blank line.
    for (qsizetype n = 0; n < request.size(); ++n) {
        const HTTPParseResult partial = parseHTTPRequest(QByteArrayView(request).first(n));
        // A headerLength of 0 means the header block itself is unfinished, unlike the NeedMore
        // rows of bodyAndSurplus, where only the body is missing. On failure the message is the
        // prefix length.
        QVERIFY2(partial.status == Status::NeedMore && partial.headerLength == 0, qPrintable(QString::number(n)));
    }
    const HTTPParseResult whole = parseHTTPRequest(request);
    QCOMPARE(whole.status, Status::Complete);
    QCOMPARE(whole.head.value(QStringLiteral("URL_PATH")).toString(), QStringLiteral("/page.html"));
}

void TestHTTPRequestParser::bodyAndSurplus_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("expectedLength");
    QTest::addColumn<qsizetype>("consumed");

    // This block is 39 bytes long, so with its 5-byte body consumedLength is 44 in the four rows
    // that use it, whether or not the body has arrived.
    const QByteArray head = "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    QTest::newRow("body not yet there") << head << int(Status::NeedMore) << qint64(5) << head.size() + 5;
    QTest::newRow("body partly there") << head + "hel" << int(Status::NeedMore) << qint64(5) << head.size() + 5;
    QTest::newRow("body complete") << head + "hello" << int(Status::Complete) << qint64(5) << head.size() + 5;
    // The second request starts at offset 44 and must not be counted as consumed, or it would be
    // lost to the next parse.
    QTest::newRow("surplus after body") << head + "helloGET / HTTP/1.1\r\n\r\n" << int(Status::Complete) << qint64(5)
                                        << head.size() + 5;
    // The header block is 17 + 22 + 2 = 41 bytes and the length is taken as 0, so xyz is all
    // surplus.
    QTest::newRow("not a number counts as 0")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: many\r\n\r\nxyz") << int(Status::Complete) << qint64(0)
        << qsizetype(41);
    // Here the block is 39 bytes and the length 2, giving 41 again: xy is body and z is surplus.
    QTest::newRow("leading digits count") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2x\r\n\r\nxyz")
                                          << int(Status::Complete) << qint64(2) << qsizetype(41);
    const QByteArray get = "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\n";
    QTest::newRow("get may carry a body") << get << int(Status::NeedMore) << qint64(3) << get.size() + 3;
}

void TestHTTPRequestParser::bodyAndSurplus()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(qint64, expectedLength);
    QFETCH(qsizetype, consumed);
    const HTTPParseResult result = parseHTTPRequest(input);
    QCOMPARE(int(result.status), status);
    // Holds for the NeedMore rows too: once the blank line is seen, the header length is known
    // even while the body is still short.
    QVERIFY(result.headerLength > 0);
    QCOMPARE(result.expectedLength, expectedLength);
    QCOMPARE(result.consumedLength(), consumed);
}

// The header name matches in any case, but the value must be exactly keep-alive. Without the
// header the result is false, even for HTTP/1.1.
void TestHTTPRequestParser::keepAliveOnlyWhenExact_data()
{
    QTest::addColumn<QByteArray>("connectionLine");
    QTest::addColumn<bool>("keepalive");
    QTest::newRow("exact") << QByteArray("Connection: keep-alive\r\n") << true;
    QTest::newRow("name in any case") << QByteArray("CONNECTION: keep-alive\r\n") << true;
    QTest::newRow("value capitalised") << QByteArray("Connection: Keep-Alive\r\n") << false;
    QTest::newRow("close") << QByteArray("Connection: close\r\n") << false;
    QTest::newRow("absent (HTTP/1.1 default is not enough)") << QByteArray() << false;
}

void TestHTTPRequestParser::keepAliveOnlyWhenExact()
{
    QFETCH(QByteArray, connectionLine);
    QFETCH(bool, keepalive);
    // An empty connectionLine leaves just the request line and the blank line, which is the absent
    // case.
    const HTTPParseResult result = parseHTTPRequest("GET / HTTP/1.1\r\n" + connectionLine + "\r\n");
    QCOMPARE(result.status, Status::Complete);
    QCOMPARE(result.keepalive, keepalive);
}

void TestHTTPRequestParser::rejections_data()
{
    QTest::addColumn<QByteArray>("input");
    // Unlike in bodyAndSurplus_data, this column holds the HTTP status code, not the Status enum.
    QTest::addColumn<int>("status");

    const QByteArray longTarget(9000, 'a');
    QTest::newRow("method and path only") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("method only") << QByteArray("POST\r\n\r\n") << 400;
    // A line beginning with a method is held to the three-word form wherever it stands in the
    // block, whereas a line such as "nonsense" is skipped.
    QTest::newRow("short line later in the block") << QByteArray("GET / HTTP/1.1\r\nGET /\r\n\r\n") << 400;
    QTest::newRow("request line too long, unfinished") << "GET /" + longTarget << 414;
    QTest::newRow("request line too long, finished") << "GET /" + longTarget + " HTTP/1.1\r\n\r\n" << 414;
    QTest::newRow("header block too long") << "GET / HTTP/1.1\r\nX-Big: " + longTarget + "\r\n\r\n" << 431;
    QTest::newRow("header block too long, unfinished") << "GET / HTTP/1.1\r\nX-Big: " + longTarget << 431;
    // The request line plus 100 fields makes 101 lines in only 616 bytes, so it is the line count
    // that trips here, not the size.
    QByteArray manyLines = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i)
        manyLines += "X: y\r\n";
    QTest::newRow("too many lines") << manyLines + "\r\n" << 431;
    QTest::newRow("too many lines, unfinished") << manyLines << 431;
    QTest::newRow("body too large") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n") << 413;
    // A plain "greater than the maximum" test on a signed value would let -1 through, so this row
    // guards the lower side.
    QTest::newRow("negative length is a huge one") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                                   << 413;
    QTest::newRow("overflowing length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n")
                                        << 413;
}

void TestHTTPRequestParser::rejections()
{
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    const HTTPParseResult result = parseHTTPRequest(input);
    QCOMPARE(result.status, Status::Rejected);
    QCOMPARE(result.rejectStatus, status);
    QVERIFY(!result.rejectReason.isEmpty());
    // Every status code used in the rows must also have a phrase for the response line.
    QVERIFY(!httpReasonPhrase(status).isEmpty());
}

void TestHTTPRequestParser::limitsAreInclusive()
{
    // A block of exactly the limits is taken; the first byte or line beyond is not.
    QByteArray block = "GET / HTTP/1.1\r\n";
    // 98 short fields, the request line and the filler field make 100 lines, the most that is
    // accepted.
    for (int i = 0; i < 98; ++i)
        block += "X: y\r\n";
    const QByteArray filler = "X-Fill: ";
    // The 4 bytes set aside are the CR LF ending the filler line and the CR LF of the blank line.
    // With 604 bytes before the filler, the run of f takes up whatever the limit leaves.
    const qsizetype room = HTTPRequestLimits::defaultMaxHeaderBytes - block.size() - filler.size() - 4;
    block += filler + QByteArray(room, 'f') + "\r\n\r\n";
    QCOMPARE(block.size(), HTTPRequestLimits::defaultMaxHeaderBytes);
    QCOMPARE(parseHTTPRequest(block).status, Status::Complete);

    QByteArray longer = block;
    // Inserted just before the final CR LF CR LF, so the filler value grows by one byte and the
    // line count stays at 100.
    longer.insert(block.size() - 4, 'f');
    QCOMPARE(parseHTTPRequest(longer).rejectStatus, 431);
    // One line more within the same size.
    const QByteArray oneLineMore = QByteArray(block).insert(16, "X: y\r\n").remove(8000, 6);
    QCOMPARE(oneLineMore.size(), block.size());
    QCOMPARE(parseHTTPRequest(oneLineMore).rejectStatus, 431);

    // 64 KiB of body by default: the page feed reads none.
    const HTTPParseResult biggest =
        parseHTTPRequest("POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n");
    // The length is accepted at the limit, and NeedMore only says that the body has not been sent.
    QCOMPARE(biggest.status, Status::NeedMore);
    QCOMPARE(biggest.expectedLength, qint64(65536));
    QCOMPARE(parseHTTPRequest("POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n").rejectStatus, 413);

    HTTPRequestLimits tight;
    tight.maxBodyBytes = 4;
    // All 5 body bytes are present, but the declared length alone exceeds the limit of 4.
    QCOMPARE(parseHTTPRequest("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", tight).rejectStatus, 413);
}

void TestHTTPRequestParser::leadingInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "1234" << qint64(1234);
    QTest::newRow("spaces and sign") << "  +42" << qint64(42);
    QTest::newRow("negative") << "-7" << qint64(-7);
    QTest::newRow("stops at the first other character") << "12abc" << qint64(12);
    QTest::newRow("no digits") << "abc" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    // Out-of-range numbers clamp to the nearest qint64 limit. Wrapping could turn a huge length
    // into a small or negative one.
    QTest::newRow("overflow saturates") << "123456789012345678901234" << std::numeric_limits<qint64>::max();
    QTest::newRow("negative overflow saturates") << "-123456789012345678901234" << std::numeric_limits<qint64>::min();
}

void TestHTTPRequestParser::leadingInteger()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    // The leading :: is required: inside the class, the plain name finds this test slot, which
    // hides the free function.
    QCOMPARE(::leadingInteger(text), value);
}

// Runs with a QCoreApplication and no GUI. The .moc include after it is needed because the
// Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestHTTPRequestParser)
#include "tst_httprequestparser.moc"
