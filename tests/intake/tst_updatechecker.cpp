/*
 * Tests the update check from the installation stamp to the logged answer. A time in seconds
 * becomes a hexadecimal stamp kept in the settings, the stamp is added to the feed address as a
 * query, and UpdateChecker fetches that address and reports through its checked signal. The
 * network tests stay on the loopback interface, with a small HTTP server for the good case and a
 * closed port for the failure.
 */
#include <QtTest>

#include "foundation/settings.h"
#include "intake/updatechecker.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A one-shot HTTP server: remembers the request line and answers with the body.
class FeedServer : public QObject
{
public:
    // The status is the code with its reason phrase, such as "200 OK", since it is pasted straight
    // into the response line.
    explicit FeedServer(QByteArray status, QByteArray body) : m_status(std::move(status)), m_body(std::move(body))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The socket is the context object, so this connection ends with the socket.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                // TCP may deliver the request in pieces, so the answer waits for the blank line
                // that ends the headers. What has come so far stays in m_request.
                if (!m_request.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 " + m_status + "\r\nContent-Type: application/rss+xml\r\nContent-Length: "
                              + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                // Closes only after the pending bytes have been written, so the answer is not cut
                // short.
                socket->disconnectFromHost();
            });
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    // Valid only after listen(), which lets the system choose a free port.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray requestLine() const { return m_request.left(m_request.indexOf("\r\n")); }

private:
    QTcpServer m_server;
    QByteArray m_status;
    QByteArray m_body;
    QByteArray m_request;
};

// The expected answer is the first item's title, so neither the channel's own title nor the older
// second item may be picked up.
constexpr char appcast[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                           "  <channel><title>Tolvaran</title>\n"
                           "    <item><title>Version 1.2.0</title>"
                           "<enclosure url=\"https://example.org/t.deb\" sparkle:version=\"120\"/></item>\n"
                           "    <item><title>Version 1.1.0</title></item>\n"
                           "  </channel>\n"
                           "</rss>\n";

} // namespace

class Test_updatechecker : public QObject
{
    Q_OBJECT

private slots:
    void stamp_data();
    void stamp();
    void stampIsMadeOnceAndKept();
    void feedAddress_data();
    void feedAddress();
    void readsTheFeedWithTheStampAndLogsTheAnswer();
    void failedReadIsLogged();
    void noFeedNoCheck();
};

void Test_updatechecker::stamp_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("example") << qint64(1'700'000'000) << "6553F100";
    QTest::newRow("epoch") << qint64(0) << "0";
    QTest::newRow("upper case") << qint64(0xABCDEF) << "ABCDEF";
    // Needs nine hexadecimal digits; a value cut to 32 bits would come out as "0".
    QTest::newRow("beyond 32 bits") << qint64(0x1'0000'0000) << "100000000";
}

void Test_updatechecker::stamp()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, stamp);
    QCOMPARE(installationStampFor(seconds), stamp);
}

void Test_updatechecker::stampIsMadeOnceAndKept()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    {
        Settings settings(file);
        QCOMPARE(installationStamp(settings, 1'700'000'000), QStringLiteral("6553F100"));
        // A stamp made from this later time would be 6B49D200, so getting the first one again
        // shows that the stored value wins over the clock.
        QCOMPARE(installationStamp(settings, 1'800'000'000), QStringLiteral("6553F100"));
        settings.synchronize();
    }
    // The first Settings object is gone by now, so the stamp has to come from the file.
    Settings reopened(file);
    QCOMPARE(reopened.stringForKey(QStringLiteral("app_tm_seed")), QStringLiteral("6553F100"));
    QCOMPARE(installationStamp(reopened, 1'900'000'000), QStringLiteral("6553F100"));
}

void Test_updatechecker::feedAddress_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("address");
    QTest::newRow("set") << "https://example.org/appcast.xml" << "https://example.org/appcast.xml?t=6553F100";
    QTest::newRow("empty means off") << "" << "";
    // The feed consists of spaces only, so testing for an empty string would not be enough to
    // switch the check off.
    QTest::newRow("blank means off") << "  " << "";
}

void Test_updatechecker::feedAddress()
{
    QFETCH(QString, feed);
    QFETCH(QString, address);
    QCOMPARE(updateFeedAddress(feed, QStringLiteral("6553F100")).toString(), address);
}

void Test_updatechecker::readsTheFeedWithTheStampAndLogsTheAnswer()
{
    FeedServer server("200 OK", appcast);
    QVERIFY(server.listen());
    UpdateChecker checker;
    // The spy has to be in place before setFeedURL(), because setting the address is what starts
    // the check.
    QSignalSpy checked(&checker, &UpdateChecker::checked);
    const QUrl feed = updateFeedAddress(server.base() + QStringLiteral("/appcast.xml"), QStringLiteral("6553F100"));
    // The byte count is left open, while the status and the title must match. The question mark is
    // escaped because it is an operator in a regular expression.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^update check .*appcast.xml\\?t=6553F100: HTTP 200, "
                                                          "\\d+ bytes, latest Version 1.2.0$")));
    checker.setFeedURL(feed);
    QVERIFY(checked.wait(10000));
    QCOMPARE(server.requestLine(), QByteArray("GET /appcast.xml?t=6553F100 HTTP/1.1"));
    QCOMPARE(checked.first().at(0).toInt(), 200);
    QCOMPARE(checked.first().at(1).toString(), QStringLiteral("Version 1.2.0"));
}

void Test_updatechecker::failedReadIsLogged()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // Listening first and closing again yields a port number that was free a moment ago, so the
    // connection should be refused at once.
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    UpdateChecker checker;
    QSignalSpy checked(&checker, &UpdateChecker::checked);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^update check .* failed: ")));
    checker.setFeedURL(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml?t=0").arg(port)));
    QVERIFY(checked.wait(10000));
    // No HTTP response arrived, so the status is reported as 0 rather than as an HTTP code.
    QCOMPARE(checked.first().at(0).toInt(), 0);
}

void Test_updatechecker::noFeedNoCheck()
{
    UpdateChecker checker;
    // An empty feed gives an empty address even with a stamp at hand, and checkForUpdates() then
    // reports that it started nothing.
    checker.setFeedURL(updateFeedAddress(QString(), QStringLiteral("6553F100")));
    QVERIFY(checker.feedURL().isEmpty());
    QVERIFY(!checker.checkForUpdates());
}

QTEST_GUILESS_MAIN(Test_updatechecker)
#include "tst_updatechecker.moc"
