/*
 * Puts a PageFeed behind an HTTPServer on the local machine and compares its answers with known
 * values: page files, the HTML list, the RSS document, and what the feed keeps between requests.
 * initTestCase fills one folder and starts the server that many tests share; tests that change
 * files or need odd names make their own folder and feed. Requests go out as raw text through ask
 * and get, through Qt's network client, or through curl, and readFeed turns an RSS answer into
 * plain values. The shared folder's names, dates and number of files are written into several
 * expected results, so a page added there changes more than one test.
 */
#include "foundation/string_ext.h"
#include "net/httpserver.h"
#include "net/pagefeed.h"
#include "support/rawexchange.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An answer cut into its parts. Everything stays empty when no complete header arrived, so a
// comparison of statusLine fails instead of passing on half an answer.
struct Answer
{
    QByteArray statusLine;
    QList<QByteArray> lines;
    QByteArray body;

    // The name is compared with its case, and one space must follow the colon: for
    // "Content-Length: 14" the name Content-Length gives "14". The first match wins. A header that
    // is absent gives the same empty result as one without a value.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : lines) {
            if (line.startsWith(name + ": "))
                return line.mid(name.size() + 2);
        }
        return {};
    }
};

// One request exactly as written, over a raw connection; the answer when the server has closed.
Answer ask(quint16 port, const QByteArray &request)
{
    const QByteArray received = test_support::exchangeUntilClosed(QStringLiteral("127.0.0.1"), port, request);
    Answer answer;
    // Only the first blank line ends the header, so a body may hold the same four bytes. With end
    // at 40, the body starts at 44.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    const QList<QByteArray> lines = received.left(end).split('\n');
    answer.statusLine = lines.first().trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i)
        answer.lines.append(lines.at(i).trimmed());
    answer.body = received.mid(end + 4);
    return answer;
}

Answer get(quint16 port, const QByteArray &path)
{
    return ask(port, "GET " + path + " HTTP/1.1\r\nHost: pages.local\r\n\r\n");
}

struct FeedItem
{
    QString title, pubDate, guid, link, description;
};

// What readFeed found. An empty error means that the reader met no XML error; channels is counted
// so that a test can insist on exactly one, since the texts of a second channel would overwrite
// those of the first.
struct Feed
{
    QString error;
    QString version;
    QStringList namespaces;
    int channels = 0;
    QString title, link, description, pubDate;
    QList<FeedItem> items;
};

// The document as an RSS 2.0 reader takes it: rss, one channel, its elements and its items.
Feed readFeed(const QByteArray &document)
{
    Feed feed;
    QXmlStreamReader xml(document);
    // Input that is empty or broken before its first element ends here too, because
    // readNextStartElement returns false for it.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss")) {
        feed.error = QStringLiteral("no rss element");
        return feed;
    }
    feed.version = xml.attributes().value(QLatin1String("version")).toString();
    // Each declaration becomes "prefix=address", kept in the reader's order, so a test that
    // compares the list also compares the order.
    for (const QXmlStreamNamespaceDeclaration &ns : xml.namespaceDeclarations())
        feed.namespaces.append(ns.prefix().toString() + QLatin1Char('=') + ns.namespaceUri().toString());
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            // Reads on to the matching end tag. Without it the loop would step into the children
            // of the unknown element and take them for children of rss.
            xml.skipCurrentElement();
            continue;
        }
        ++feed.channels;
        // readNextStartElement returns false at the end tag of the enclosing element. That is what
        // ends each of these nested loops at its own level, provided that every child has been
        // read to its end first.
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            if (name == QLatin1String("item")) {
                FeedItem item;
                while (xml.readNextStartElement()) {
                    const QString field = xml.name().toString();
                    // Reads up to the end tag, as the loop needs. A child element in here raises
                    // an XML error, so a name whose '<' was not escaped shows up in feed.error and
                    // not as a shortened title.
                    const QString text = xml.readElementText();
                    if (field == QLatin1String("title"))
                        item.title = text;
                    else if (field == QLatin1String("pubDate"))
                        item.pubDate = text;
                    else if (field == QLatin1String("guid"))
                        item.guid = text;
                    else if (field == QLatin1String("link"))
                        item.link = text;
                    else if (field == QLatin1String("description"))
                        item.description = text;
                }
                // The item has been read to its end tag already, so no text is left for the code
                // below to read.
                feed.items.append(item);
                continue;
            }
            const QString text = xml.readElementText();
            if (name == QLatin1String("title"))
                feed.title = text;
            else if (name == QLatin1String("link"))
                feed.link = text;
            else if (name == QLatin1String("description"))
                feed.description = text;
            else if (name == QLatin1String("pubDate"))
                feed.pubDate = text;
        }
    }
    // After an XML error every loop gets false and control falls through to here. Values read
    // before the error stay in the feed, so callers check error first.
    if (xml.hasError())
        feed.error = xml.errorString();
    return feed;
}

// The trailing Z makes this a UTC time. QDateTime compares moments, so the result equals a date
// read from a feed with the offset +0000.
QDateTime at(const char *utc)
{
    return QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
}

bool setModified(const QString &path, const QDateTime &time)
{
    // setFileTime works only on an open file. ReadWrite opens without emptying it, which WriteOnly
    // alone would do.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Sets the modification time to the nanosecond (QFile keeps milliseconds).
bool setModifiedNs(const QString &path, const timespec &time)
{
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time. With 0 as flags a symbolic link is followed, so its target gets the time.
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// stat follows symbolic links, so a linked page gives the time of its target.
timespec modifiedNs(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

// Rewrites the file in place (same inode), keeping its modification time when asked.
bool rewrite(const QString &path, const QByteArray &bytes, bool keepTime)
{
    // Has to be read before the file is opened, because truncating and writing set a new
    // modification time.
    const timespec before = modifiedNs(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    // Closing writes out what QFile still buffers. If that happened after the time was put back,
    // the late write would move it again.
    file.close();
    return !keepTime || setModifiedNs(path, before);
}

// The Date header depends on the second in which an answer was made, so two answers that are
// otherwise equal could differ in it.
QList<QByteArray> withoutDate(QList<QByteArray> lines)
{
    lines.removeIf([](const QByteArray &l) { return l.startsWith("Date: "); });
    return lines;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, after initTestCase, and calls a slot
// named with _data first to get the rows of its test. If initTestCase fails, none of the tests
// run.
class TestPageFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pageFolder();
    void fileRequests_data();
    void fileRequests();
    void routing_data();
    void routing();
    void htmlList();
    void rssDocument();
    void emptyOrMissingFolder_data();
    void emptyOrMissingFolder();
    void clientTextCannotBreakTheDocument();
    void everyNameIsReadableAndLinksToItsFile_data();
    void everyNameIsReadableAndLinksToItsFile();
    void digestsFollowTheFiles();
    void keptDocumentsFollowEveryChange_data();
    void keptDocumentsFollowEveryChange();
    void methodDoesNotMatter();
    void curlDownloadsAFile();

private:
    // The order of these members matters: they are destroyed from last to first. The server goes
    // before the feed it points to as its delegate, and the temporary folder is removed after
    // both.
    QTemporaryDir m_root;
    QString m_folder;
    std::unique_ptr<PageFeed> m_feed;
    std::unique_ptr<HTTPServer> m_server;
    quint16 m_port = 0;
};

void TestPageFeed::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Has to come before defaultFolder(), whose answer is expected inside m_root; the pages below
    // are written to whatever folder it names.
    useThrowawayFolders(m_root);
    m_folder = PageFeed::defaultFolder();
    // Made before any page is written, so the shared tests also depend on the feed reading the
    // folder after its construction.
    m_feed = std::make_unique<PageFeed>(m_folder);
    const QByteArray pdf = "%PDF-1.4\n% pages\n%%EOF\n";
    QVERIFY(test_support::writeFile(m_folder + QStringLiteral("/a b.pdf"), pdf));
    QVERIFY(test_support::writeFile(m_folder + QStringLiteral("/a<b&c.txt"), "angles & ampersands"));
    QVERIFY(test_support::writeFile(m_folder + QStringLiteral("/z.png"), "\x89PNG\r\n"));
    // Neither the HTML list nor the feed may name this one: htmlList and rssDocument compare
    // complete lists without it.
    QVERIFY(test_support::writeFile(m_folder + QStringLiteral("/.hidden"), "not listed"));
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub")));
    // Lands one level above the page folder, where the name "../secret" would lead. The "encoded
    // slash" row needs it to exist: a 404 for a missing file would prove nothing.
    QVERIFY(test_support::writeFile(m_folder + QStringLiteral("/../secret"), "outside"));
    // Fixed times give each item a known pubDate. The newest belongs to the middle page in sorted
    // order, so a channel date taken from just the first or the last item would be noticed.
    QVERIFY(setModified(m_folder + QStringLiteral("/a b.pdf"), at("2024-03-01T10:20:30Z")));
    QVERIFY(setModified(m_folder + QStringLiteral("/a<b&c.txt"), at("2024-05-06T07:08:09Z")));
    QVERIFY(setModified(m_folder + QStringLiteral("/z.png"), at("2023-12-31T23:59:59Z")));

    m_server = std::make_unique<HTTPServer>();
    m_server->setDelegate(m_feed.get());
    m_server->listen();
    QVERIFY(m_server->isRunning());
    m_port = m_server->port();
}

void TestPageFeed::pageFolder()
{
    // Fails when the folder's name changes, and also when the redirection in initTestCase did not
    // take hold.
    QCOMPARE(m_folder, m_root.filePath(QStringLiteral("cache/Tolvaran/RSS Files")));
}

void TestPageFeed::fileRequests_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");

    // Serves as the expected body and as a marker as well: fileRequests expects a 404 for exactly
    // the rows that hold this text.
    const QByteArray missing = "file not found";
    const QByteArray plain = "text/plain; charset=utf-8";
    QTest::newRow("encoded space") << QByteArray("/file/a%20b.pdf") << QByteArray("%PDF-1.4\n% pages\n%%EOF\n")
                                   << QByteArray("application/pdf");
    QTest::newRow("encoded < and &") << QByteArray("/file/a%3Cb%26c.txt") << QByteArray("angles & ampersands")
                                     << QByteArray("text/plain");
    // Decodes to "../secret", a file that does exist, so the 404 shows that the decoded name is
    // not followed out of the folder.
    QTest::newRow("encoded slash") << QByteArray("/file/..%2Fsecret") << missing << plain;
    QTest::newRow("dot dot") << QByteArray("/file/..") << missing << plain;
    QTest::newRow("encoded dot dot") << QByteArray("/file/%2E%2E") << missing << plain;
    QTest::newRow("dot") << QByteArray("/file/.") << missing << plain;
    QTest::newRow("empty name") << QByteArray("/file/") << missing << plain;
    // The folder exists and the HTML list names it, but only files are answered with content.
    QTest::newRow("a folder") << QByteArray("/file/sub") << missing << plain;
    QTest::newRow("no such file") << QByteArray("/file/nothing.pdf") << missing << plain;
    // The escape has one hexadecimal digit where two are needed.
    QTest::newRow("broken escape") << QByteArray("/file/a%2") << missing << plain;
    // The byte 0xFF occurs nowhere in valid UTF-8, so it cannot be decoded to a name.
    QTest::newRow("not UTF-8") << QByteArray("/file/%FF.pdf") << missing << plain;
    // Decodes to "${APP_CACHES}", which has to be taken as a literal file name.
    QTest::newRow("variables are not expanded") << QByteArray("/file/%24%7BAPP_CACHES%7D") << missing << plain;
}

void TestPageFeed::fileRequests()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    const Answer answer = get(m_port, path);
    // The status follows from the expected body, so a row for an existing file must not use "file
    // not found" as its content.
    QCOMPARE(answer.statusLine, body == "file not found" ? QByteArray("HTTP/1.1 404 Not Found") : QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(answer.body, body);
    QCOMPARE(answer.header("Content-Type"), type);
    // The length counts bytes of the body: 14 for "file not found", 19 for "angles & ampersands".
    QCOMPARE(answer.header("Content-Length"), QByteArray::number(body.size()));
}

// A request target that ends in .html gets the list; the other rows get the RSS document with
// status 200, whatever their name. The two formats are told apart by the ending alone.
void TestPageFeed::routing_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("html");
    QTest::newRow("name.html") << QByteArray("/all.html") << true;
    QTest::newRow("deep .html") << QByteArray("/a/b/c/pages.html") << true;
    QTest::newRow("bare .html") << QByteArray("/.html") << true;
    QTest::newRow("root") << QByteArray("/") << false;
    QTest::newRow("other name") << QByteArray("/feed") << false;
    QTest::newRow(".htm") << QByteArray("/index.htm") << false;
    // The query counts as part of the target, which then ends in "x=1" and not in .html.
    QTest::newRow(".html with a query") << QByteArray("/all.html?x=1") << false;
    // Only "/file/" with its second slash asks for a page, as the 404 for an empty name shows.
    // Without it the path is an ordinary name and gets the feed.
    QTest::newRow("/file without slash") << QByteArray("/file") << false;
}

void TestPageFeed::routing()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, html);
    const Answer answer = get(m_port, path);
    QCOMPARE(answer.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(answer.header("Content-Type"), html ? QByteArray("text/html; charset=utf-8") : QByteArray("application/rss+xml"));
    // Checks the body apart from the header, so that a right Content-Type cannot hide the wrong
    // document.
    QVERIFY(answer.body.startsWith(html ? "<HTML>" : "<?xml"));
}

void TestPageFeed::htmlList()
{
    const Answer answer = get(m_port, "/pages.html");
    // Each name appears twice in different encodings: "a<b&c.txt" is a%3Cb%26c.txt in the address
    // and a&lt;b&amp;c.txt in the text. The folder "sub" is in this list though the feed leaves it
    // out, and ".hidden" is in neither.
    QCOMPARE(answer.body,
             QByteArray("<HTML><HEAD><TITLE>Tolvaran::all printed pages</TITLE></HEAD><BODY><UL>"
                        "<LI><A HREF=\"/file/a%20b.pdf\">a b.pdf</A></LI>"
                        "<LI><A HREF=\"/file/a%3Cb%26c.txt\">a&lt;b&amp;c.txt</A></LI>"
                        "<LI><A HREF=\"/file/sub\">sub</A></LI>"
                        "<LI><A HREF=\"/file/z.png\">z.png</A></LI>"
                        "</UL></BODY></HTML>"));
}

void TestPageFeed::rssDocument()
{
    // Through a Qt network client, which sends the Host the links are made from.
    QNetworkAccessManager manager;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    // Declared after the manager, so the reply is deleted first. The manager is the parent of its
    // replies and would otherwise delete this one a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base + QStringLiteral("/feed.xml")))));
    // The macro runs the event loop while it waits, which the network client needs to get on with
    // the request.
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/rss+xml"));
    const QByteArray document = reply->readAll();
    QVERIFY(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss "));
    QCOMPARE(document.count('\n'), 3); // one after each item

    const Feed feed = readFeed(document);
    QVERIFY2(feed.error.isEmpty(), qPrintable(feed.error));
    QCOMPARE(feed.version, QStringLiteral("2.0"));
    QCOMPARE(feed.namespaces, (QStringList {
        QStringLiteral("atom=http://www.w3.org/2005/Atom"),
        QStringLiteral("content=http://purl.org/rss/1.0/modules/content/"),
        QStringLiteral("wfw=http://wellformedweb.org/CommentAPI/"),
        QStringLiteral("rdf=http://www.w3.org/1999/02/22-rdf-syntax-ns#"),
        QStringLiteral("dc=http://purl.org/dc/elements/1.1/"),
        QStringLiteral("cc=http://web.resource.org/cc/"),
    }));
    QCOMPARE(feed.channels, 1);
    QCOMPARE(feed.title, QStringLiteral("Tolvaran Page Feed"));
    QCOMPARE(feed.description, QStringLiteral("Contains all printer pages"));
    // The channel links to the address that was asked for, path included, and not to a fixed one.
    QCOMPARE(feed.link, base + QStringLiteral("/feed.xml"));
    // RFC 822 dates: the channel's is its newest page's.
    QCOMPARE(QDateTime::fromString(feed.pubDate, Qt::RFC2822Date), at("2024-05-06T07:08:09Z"));

    // Files only (no folder, nothing hidden), sorted; guid and link the absolute file address.
    QCOMPARE(feed.items.size(), 3);
    // These three lists run in parallel: index i in each of them describes the same page.
    const QStringList titles {QStringLiteral("a b.pdf"), QStringLiteral("a<b&c.txt"), QStringLiteral("z.png")};
    const QStringList links {base + QStringLiteral("/file/a%20b.pdf"), base + QStringLiteral("/file/a%3Cb%26c.txt"),
                             base + QStringLiteral("/file/z.png")};
    const QList<QDateTime> dates {at("2024-03-01T10:20:30Z"), at("2024-05-06T07:08:09Z"), at("2023-12-31T23:59:59Z")};
    for (int i = 0; i < 3; ++i) {
        const FeedItem &item = feed.items.at(i);
        QCOMPARE(item.title, titles.at(i));
        QCOMPARE(item.link, links.at(i));
        QCOMPARE(item.guid, links.at(i));
        QCOMPARE(item.description, QString());
        QCOMPARE(QDateTime::fromString(item.pubDate, Qt::RFC2822Date), dates.at(i));
        // The comparison above accepts any offset that names the same moment; this one insists on
        // UTC written as +0000.
        QVERIFY2(item.pubDate.endsWith(QLatin1String(" +0000")), qPrintable(item.pubDate));
    }
    // And every link leads to its file.
    std::unique_ptr<QNetworkReply> file(manager.get(QNetworkRequest(QUrl(links.at(1)))));
    QTRY_VERIFY_WITH_TIMEOUT(file->isFinished(), 10000);
    QCOMPARE(file->readAll(), QByteArray("angles & ampersands"));
}

void TestPageFeed::emptyOrMissingFolder_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("empty") << true;
    QTest::newRow("missing") << false;
}

void TestPageFeed::emptyOrMissingFolder()
{
    QFETCH(bool, exists);
    // No test creates "missing", so that row really runs without a folder.
    const QString folder = m_root.filePath(exists ? QStringLiteral("empty") : QStringLiteral("missing"));
    if (exists)
        QVERIFY(QDir().mkpath(folder));
    // Declared before the server so that it outlives it: the server holds a plain pointer to its
    // delegate.
    PageFeed feed(folder);
    HTTPServer server;
    server.setDelegate(&feed);
    server.listen();
    QCOMPARE(get(server.port(), "/x.html").body,
             QByteArray("<HTML><HEAD><TITLE>Tolvaran::all printed pages</TITLE></HEAD><BODY><UL></UL></BODY></HTML>"));
    const Feed rss = readFeed(get(server.port(), "/").body);
    QVERIFY2(rss.error.isEmpty(), qPrintable(rss.error));
    QCOMPARE(rss.channels, 1);
    QVERIFY(rss.items.isEmpty());
    // Without items there is no newest page to take the date from, so only its form is checked,
    // not its value.
    QVERIFY(QDateTime::fromString(rss.pubDate, Qt::RFC2822Date).isValid());
}

void TestPageFeed::clientTextCannotBreakTheDocument()
{
    // Written as raw text because a client library would escape these characters. Both the path
    // and the Host end up in link elements, where a bare "<2>" or "<x>" would be read as markup.
    const Answer answer = ask(m_port, "GET /?a=1&b=<2> HTTP/1.1\r\nHost: h&<x>\r\n\r\n");
    const Feed feed = readFeed(answer.body);
    QVERIFY2(feed.error.isEmpty(), qPrintable(feed.error));
    // The reader gives back exactly what was sent, which shows that the text was escaped once: not
    // dropped, and not escaped twice.
    QCOMPARE(feed.link, QStringLiteral("http://h&<x>/?a=1&b=<2>"));
    // The Host is repeated as sent, while the file name after it keeps its percent encoding.
    QCOMPARE(feed.items.first().link, QStringLiteral("http://h&<x>/file/a%20b.pdf"));
}

void TestPageFeed::everyNameIsReadableAndLinksToItsFile_data()
{
    QTest::addColumn<QByteArray>("name"); // as the file system holds it
    QTest::addColumn<QString>("title");   // as a reader shows it

    const QString replaced(QChar::ReplacementCharacter);
    // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage return,
    // not even as references. The title therefore shows a replacement character, while the link
    // must still lead to the real name.
    QTest::newRow("control character") << QByteArray("ctl\x01x.pdf") << QStringLiteral("ctl") + replaced + QStringLiteral("x.pdf");
    QTest::newRow("escape") << QByteArray("esc\x1b[1m.pdf") << QStringLiteral("esc") + replaced + QStringLiteral("[1m.pdf");
    // Three bytes but two characters: 0x7F is one, and 0xC2 0x85 is the UTF-8 form of U+0085.
    // Hence two replacements.
    QTest::newRow("delete and a C1 control") << QByteArray("del\x7f\xc2\x85.pdf")
                                             << QStringLiteral("del") + replaced + replaced + QStringLiteral(".pdf");
    QTest::newRow("noncharacter U+FFFF") << QByteArray("non\xef\xbf\xbf.pdf") << QStringLiteral("non") + replaced + QStringLiteral(".pdf");
    QTest::newRow("tab and line feed kept") << QByteArray("a\tb\nc.pdf") << QStringLiteral("a\tb\nc.pdf");
    // Looks the same as the next row but is another name: an e followed by U+0301, against the
    // single character U+00E9. Neither may be turned into the other, or the link would miss its
    // file.
    QTest::newRow("decomposed accent") << QByteArray("cafe\xcc\x81.pdf") << QStringLiteral("cafe\u0301.pdf");
    QTest::newRow("composed accent") << QByteArray("caf\xc3\xa9.pdf") << QStringLiteral("caf\u00e9.pdf");
    // One character made of four bytes, held in a QString as two surrogates. Replacing those one
    // by one would spoil the title.
    QTest::newRow("beyond U+FFFF") << QByteArray("\xf0\x9f\x93\x84 page.pdf") << QStringLiteral("\U0001F4C4 page.pdf");
    // In an address '%', '#' and '?' have meanings of their own, and a bare double quote would end
    // the HREF attribute.
    QTest::newRow("quotes, percent, hash, question mark, plus")
        << QByteArray("say \"hi\" it's 100% #1?+.pdf") << QStringLiteral("say \"hi\" it's 100% #1?+.pdf");
    // 251 letters and the 4 characters of ".pdf" make 255 bytes, the most that common Linux file
    // systems allow in one name.
    QTest::newRow("longest name") << QByteArray(251, 'L') + ".pdf" << QString(251, u'L') + QStringLiteral(".pdf");
}

// Whatever a page's name, the list and the feed stay readable documents, and their links lead to
// the page's bytes.
void TestPageFeed::everyNameIsReadableAndLinksToItsFile()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, title);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The name is part of the content, so the bytes compared below belong to this row alone.
    const QByteArray bytes = "%PDF-1.4\n" + name + "\n%%EOF\n";
    QVERIFY(test_support::writeFile(folder.path() + QLatin1Char('/') + QFile::decodeName(name), bytes));
    PageFeed pages(folder.path());
    HTTPServer server;
    server.setDelegate(&pages);
    server.listen();
    QVERIFY(server.isRunning());
    const quint16 port = server.port();

    const Answer rss = get(port, "/");
    const Feed feed = readFeed(rss.body);
    QVERIFY2(feed.error.isEmpty(), qPrintable(feed.error));
    QCOMPARE(feed.items.size(), 1);
    QCOMPARE(feed.items.first().title, title);
    const QString prefix = QStringLiteral("http://pages.local");
    QVERIFY(feed.items.first().link.startsWith(prefix));
    const Answer fromFeed = get(port, feed.items.first().link.mid(prefix.size()).toLatin1());
    QCOMPARE(fromFeed.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(fromFeed.body, bytes);

    const Answer html = get(port, "/index.html");
    QCOMPARE(html.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    const QString text = QString::fromUtf8(html.body);
    // Lets through 0x20 to 0x7E and everything above 0x9F, plus tab and line feed. Surrogates lie
    // above 0x9F and pass; the delete character and the controls from 0x80 to 0x9F do not.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 ? c.unicode() < 0x7f || c.unicode() > 0x9f : c == u'\t' || c == u'\n',
                 qPrintable(QStringLiteral("U+%1 in the list").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    QVERIFY(text.contains(stringByEscapingForHTML(title)));
    const QByteArray hrefStart = "<A HREF=\"";
    // The start of the link is 9 bytes long. If it is not found, indexOf gives -1 and the sum is
    // 8, which the next check rejects.
    const qsizetype at = html.body.indexOf(hrefStart) + hrefStart.size();
    QVERIFY(at >= hrefStart.size());
    // The address ends at the next double quote, so a quote left bare in a name would cut it short
    // and the request would miss the file.
    const Answer fromList = get(port, html.body.mid(at, html.body.indexOf('"', at) - at));
    QCOMPARE(fromList.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(fromList.body, bytes);
}

void TestPageFeed::digestsFollowTheFiles()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("page.pdf"));
    PageFeed feed(folder.path());
    // Asks the feed object directly. Its GUID is the MD5 of the page's bytes, whereas the served
    // document puts the file's address into guid. Without a page the result is an empty string.
    const auto guid = [&] {
        const QVariantList items = feed.feed().value(QStringLiteral("ITEMS")).toList();
        return items.isEmpty() ? QString() : items.first().toMap().value(QStringLiteral("GUID")).toString();
    };
    const auto md5 = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    };

    QVERIFY(test_support::writeFile(path, "first"));
    QVERIFY(setModified(path, at("2024-01-01T00:00:00Z")));
    QCOMPARE(guid(), md5("first"));
    // Nothing changed since the line above, so a digest that the feed remembers has to be the same
    // one.
    QCOMPARE(guid(), md5("first"));
    // Another size.
    QVERIFY(test_support::writeFile(path, "second!"));
    // With the old time put back, only the size tells the two versions apart: 5 bytes before, 7
    // now.
    QVERIFY(setModified(path, at("2024-01-01T00:00:00Z")));
    QCOMPARE(guid(), md5("second!"));
    // The same size, another modification time.
    QVERIFY(test_support::writeFile(path, "third!!"));
    // Again 7 bytes, so here only the time differs, by one day.
    QVERIFY(setModified(path, at("2024-01-02T00:00:00Z")));
    QCOMPARE(guid(), md5("third!!"));
    // Gone, then back with other bytes.
    QVERIFY(QFile::remove(path));
    // Asking while the page is gone is part of the test. "fourth!" then comes back with the size
    // and the time of "third!!", so a digest still remembered under those two values would be
    // wrong.
    QCOMPARE(guid(), QString());
    QVERIFY(test_support::writeFile(path, "fourth!"));
    QVERIFY(setModified(path, at("2024-01-02T00:00:00Z")));
    QCOMPARE(guid(), md5("fourth!"));
}

// The two flags state what each change must do, so a row fails when a change goes unnoticed and
// also when it affects more than it should.
void TestPageFeed::keptDocumentsFollowEveryChange_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("documentChanges"); // else only the digests do, or nothing at all
    QTest::addColumn<bool>("digestsChange");  // the names with their digests

    // change numbers: see the switch in the test
    QTest::newRow("a file added") << 0 << true << true;
    QTest::newRow("a file removed") << 1 << true << true;
    QTest::newRow("a file renamed") << 2 << true << true;
    QTest::newRow("a file rewritten longer") << 3 << true << true;
    // Neither document shows a digest or a size, and the date is put back, so only the digests can
    // reveal this change.
    QTest::newRow("rewritten, same size and modification time") << 4 << false << true;
    QTest::newRow("touched twice in the same second") << 5 << true << false;
    // A folder shows up in the HTML list but is no item of the feed, so the digests stay as they
    // were.
    QTest::newRow("a folder made") << 6 << true << false;
    QTest::newRow("a hidden file added") << 7 << false << false;
    QTest::newRow("a linked file's target rewritten") << 8 << true << true;
    QTest::newRow("a file rewritten through its other name") << 9 << true << true;
    QTest::newRow("the folder replaced") << 10 << true << true;
    QTest::newRow("the folder removed") << 11 << true << true;
}

// A feed that keeps its documents answers, after any change and at once, exactly what a feed
// made afresh over the folder answers.
void TestPageFeed::keptDocumentsFollowEveryChange()
{
    QFETCH(int, change);
    QFETCH(bool, documentChanges);
    QFETCH(bool, digestsChange);

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("pages"));
    const QString outside = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(outside));
    const auto page = [&](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    QVERIFY(test_support::writeFile(page("a.pdf"), "alpha"));
    QVERIFY(test_support::writeFile(page("b b.pdf"), "bravo bravo"));
    QVERIFY(test_support::writeFile(page("c&<.txt"), "charlie"));
    QVERIFY(test_support::writeFile(outside + QStringLiteral("/target.pdf"), "target"));
    // A symbolic link here and a hard link below: both pages can be rewritten from the other
    // folder, without any change to the entries of the page folder.
    QVERIFY(QFile::link(outside + QStringLiteral("/target.pdf"), page("linked.pdf")));
    QVERIFY(test_support::writeFile(outside + QStringLiteral("/twice.pdf"), "twice"));
    QVERIFY(::link(QFile::encodeName(outside + QStringLiteral("/twice.pdf")).constData(),
                   QFile::encodeName(page("twice.pdf")).constData()) == 0);
    // One old time for all pages, so that each page written later is newer and moves the dates in
    // the feed.
    for (const char *name : {"a.pdf", "b b.pdf", "c&<.txt", "linked.pdf", "twice.pdf"})
        QVERIFY(setModified(page(name), at("2024-02-03T04:05:06Z")));

    PageFeed kept(folder);
    HTTPServer server;
    server.setDelegate(&kept);
    server.listen();
    QVERIFY(server.isRunning());
    // The first of the pair is the RSS document and the second the HTML list.
    const auto answers = [&] {
        return std::pair {get(server.port(), "/").body, get(server.port(), "/pages.html").body};
    };
    // Pairs each title with its digest, so a renamed page counts as a change even though its bytes
    // are the same.
    const auto guids = [](PageFeed &feed) {
        QStringList found;
        for (const QVariant &item : feed.feed().value(QStringLiteral("ITEMS")).toList())
            found << item.toMap().value(QStringLiteral("TITLE")).toString() + QLatin1Char('=')
                    + item.toMap().value(QStringLiteral("GUID")).toString();
        return found;
    };
    // Has to be asked before the change: it makes the feed build what it keeps. Without it the
    // feed would hold nothing that could go stale.
    const auto before = answers();
    const QStringList guidsBefore = guids(kept);
    QCOMPARE(answers(), before); // asked again: the kept documents

    switch (change) {
    case 0: QVERIFY(test_support::writeFile(page("new.pdf"), "new")); break;
    case 1: QVERIFY(QFile::remove(page("a.pdf"))); break;
    case 2: QVERIFY(QFile::rename(page("a.pdf"), page("z.pdf"))); break;
    case 3: QVERIFY(rewrite(page("a.pdf"), "alpha, longer", false)); break;
    // "ALPHA" has the 5 bytes of "alpha", and the time is restored to the nanosecond.
    case 4: QVERIFY(rewrite(page("a.pdf"), "ALPHA", true)); break;
    case 5: {
        // Asked in between: the second touch must not be taken for the first.
        timespec now {};
        QVERIFY(::clock_gettime(CLOCK_REALTIME, &now) == 0);
        QVERIFY(setModifiedNs(page("b b.pdf"), now));
        QVERIFY(answers() != before);
        // Moves the time by 1000 nanoseconds, towards the middle of the second, so that it cannot
        // cross into another: 999999999 becomes 999998999, and 0 becomes 1000. A time kept in
        // whole seconds would be equal for both touches.
        now.tv_nsec = now.tv_nsec >= 500000000 ? now.tv_nsec - 1000 : now.tv_nsec + 1000;
        QVERIFY(setModifiedNs(page("c&<.txt"), now));
        break;
    }
    case 6: QVERIFY(QDir().mkdir(page("sub"))); break;
    case 7: QVERIFY(test_support::writeFile(page(".hidden"), "hidden")); break;
    case 8: QVERIFY(rewrite(outside + QStringLiteral("/target.pdf"), "another target", false)); break;
    case 9: QVERIFY(rewrite(outside + QStringLiteral("/twice.pdf"), "three times", false)); break;
    case 10:
        // The old folder lives on under another name, so a feed that held on to it and not to the
        // path would still list the old pages.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(test_support::writeFile(page("other.pdf"), "other"));
        break;
    case 11: QVERIFY(QDir(folder).removeRecursively()); break;
    }

    const auto after = answers();
    PageFeed fresh(folder);
    // Made with the Host and path that get sends for "/", because both are written into the links.
    // Otherwise equal documents would differ.
    const QByteArray freshFeed = HTTPConnection::rssDocument(fresh.feed(), QStringLiteral("pages.local"), QStringLiteral("/")).toUtf8();
    if (!freshFeed.contains("<item>")) {
        // Without items the channel is dated at the answer: the rest must agree.
        const QRegularExpression date(QStringLiteral("<pubDate>[^<]*</pubDate>"));
        QCOMPARE(QString::fromUtf8(after.first).remove(date), QString::fromUtf8(freshFeed).remove(date));
    } else {
        QCOMPARE(after.first, freshFeed);
    }
    QCOMPARE(after.second, fresh.htmlList().toUtf8());
    QCOMPARE(guids(kept), guids(fresh));
    // Agreeing with a fresh feed is not enough: this shows that the change had the effect on the
    // documents that the row claims.
    QCOMPARE(after != before, documentChanges);
    QCOMPARE(guids(kept) != guidsBefore, digestsChange);
    // Another host gets its own links from the same kept items.
    const QByteArray otherHost = ask(server.port(), "GET /f HTTP/1.1\r\nHost: other:8080\r\n\r\n").body;
    // Without items the two documents would carry the times of two different moments, so they are
    // not compared.
    if (freshFeed.contains("<item>"))
        QCOMPARE(otherHost, HTTPConnection::rssDocument(fresh.feed(), QStringLiteral("other:8080"), QStringLiteral("/f")).toUtf8());
}

void TestPageFeed::methodDoesNotMatter()
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/pages.html").arg(m_port);
    const auto run = [&](const QStringList &arguments) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), QStringList {QStringLiteral("-s"), QStringLiteral("-i"),
                                                        QStringLiteral("--max-time"), QStringLiteral("20")}
                                               + arguments + QStringList {url});
        // Waits with the event loop running, where waitForFinished would block this thread. The 25
        // seconds outlast curl's own limit of 20, so curl gives up first. The result needs no
        // check: after a timeout the comparisons of the lines fail.
        [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return curl.state() == QProcess::NotRunning; }, 25000);
        QList<QByteArray> lines = curl.readAllStandardOutput().split('\n');
        for (QByteArray &line : lines)
            line = line.trimmed();
        return withoutDate(lines);
    };
    // The plain GET is the model for the other two, which must match it line by line, headers and
    // body alike.
    const QList<QByteArray> getAnswer = run({});
    QCOMPARE(getAnswer.first(), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(getAnswer.contains("Access-Control-Allow-Origin: *"));
    QVERIFY(getAnswer.contains("Access-Control-Allow-Headers: *"));
    QCOMPARE(run({QStringLiteral("-X"), QStringLiteral("OPTIONS")}), getAnswer);
    // With --data curl sends a POST, whose body must make no difference.
    QCOMPARE(run({QStringLiteral("--data"), QStringLiteral("ignored=1")}), getAnswer);
}

void TestPageFeed::curlDownloadsAFile()
{
    const QString target = m_root.filePath(QStringLiteral("downloaded.pdf"));
    QProcess curl;
    // The page goes to the target file, so standard output holds only what -w prints. In the
    // address arg() fills just the lowest marker, %1; the "%20" would count as marker 20, and it
    // stays because there is no second arg().
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("20"), QStringLiteral("-o"), target,
                QStringLiteral("-w"), QStringLiteral("%{http_code} %{content_type}"),
                QStringLiteral("http://127.0.0.1:%1/file/a%20b.pdf").arg(m_port)});
    QTRY_VERIFY_WITH_TIMEOUT(curl.state() == QProcess::NotRunning, 25000);
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("200 application/pdf"));
    QCOMPARE(test_support::readFile(target), test_support::readFile(m_folder + QStringLiteral("/a b.pdf")));
}

// Runs with a QCoreApplication, so no display is needed. The included moc file is required because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPageFeed)
#include "tst_pagefeed.moc"
