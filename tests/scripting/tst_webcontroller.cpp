/*
 * Captures pages through WebController and checks the PDF files, title files, windows and log
 * lines that come of it. A loopback server supplies the pages to the real browser engine, and
 * pdftotext and pdfinfo read the results back. Where a failure has to be forced,
 * setBrowserViewFactory() puts in a view without an engine, and installBrowserViewLoader() brings
 * the real one back afterwards. The log recorder, the server and the view factory are shared by
 * the whole run, so init() clears the log and the tests that swap the factory restore it. The
 * order of the slots matters, as the first test needs a process in which no engine is loaded.
 */
#include "app/browserviewloader.h"
#include "foundation/tempdir.h"
#include "platform/browserview.h"
#include "scripting/webcontroller.h"
#include "support/throwawayfolders.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QPageSize>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <unistd.h>

namespace {

// Everything logged while a test runs, so that page callbacks can be read back.
QStringList recordedLines;
// The handler in place before recordMessage(), which is the one QTest installs for the run.
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of the text and hands the message on unchanged.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    recordedLines << message;
    // QTest does its matching for ignoreMessage() and failOnWarning() in its own handler, so
    // without this call those checks would see no messages.
    if (previousHandler)
        previousHandler(type, context, message);
}

QStringList linesStartingWith(const QString &prefix)
{
    QStringList lines;
    for (const QString &line : std::as_const(recordedLines)) {
        if (line.startsWith(prefix))
            lines << line;
    }
    return lines;
}

// Looks for the engine's libraries among the files mapped into this process, as Linux lists them.
// An unreadable list counts as not mapped. The first test cannot pass by that alone, because it
// also expects true after its capture.
bool moduleIsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("libQt6WebEngine") || text.contains("libtolvaran_webengine");
}

// Runs pdftotext with "-" as the output, which sends the text to standard output. A failure comes
// back as a text in angle brackets, so a check for page text fails and can show the reason.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The first page's size in points, as the PDF states it.
QSizeF pdfPageSize(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    // An empty result is a QSizeF of -1 by -1, which matches no paper, so a failed run shows up in
    // the size check.
    if (!process.waitForFinished(30000))
        return {};
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    // A line such as "Page size: 612 x 792 pts" gives the captures 612 and 792.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

QString readText(const QString &path)
{
    QFile file(path);
    // The marker text differs from the titles expected, so a missing title file fails the
    // comparison and names its path.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

// Qt also lists top-level widgets that are hidden or waiting to be deleted, so those are sorted
// out here.
QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    const QList<QWidget *> all = QApplication::topLevelWidgets();
    for (QWidget *widget : all) {
        if (widget->isVisible())
            windows << widget;
    }
    return windows;
}

// A null title leaves the title element out altogether, which an empty title would not do.
QString html(const QString &title, const QString &body)
{
    const QString head = title.isNull() ? QString() : QStringLiteral("<title>%1</title>").arg(title);
    // Both texts go in with one call, which replaces the markers in a single pass. A "%2" inside a
    // title would be filled with the body if arg() were called twice.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%1</head><body>%2</body></html>")
        .arg(head, body);
}

// A page that goes behind the callback: straight to the channel's transport, where it reads what
// is published and then tries all of it: every method, every property write, every signal.
// Answers to its own messages it takes out before the page's channel client sees them.
const QString ProbePage = html(QStringLiteral("Probe"), QStringLiteral(R"(<p>Probe page</p><script>
(function () {
  var transport = qt.webChannelTransport;
  var client = transport.onmessage;
  var answers = {};
  transport.onmessage = function (message) {
    var data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data.type === 10 && typeof data.id === 'string' && data.id.indexOf('probe') === 0) {
      if (answers[data.id])
        answers[data.id](data.data.SSBDocument);
      return;
    }
    return client.apply(this, arguments);
  };
  function send(message) { transport.send(JSON.stringify(message)); }
  function names(list) {
    return list.map(function (entry) { return entry[0]; })
               .filter(function (name) { return name.indexOf('(') < 0; }).sort().join(',');
  }
  answers['probe-first'] = function (info) {
    info.methods.forEach(function (method) {
      if (method[0].indexOf('ssbcallback_data_') !== 0)
        send({type: 6, id: 'probe-call-' + method[1], object: 'SSBDocument', method: method[1], args: []});
    });
    info.properties.forEach(function (property) {
      send({type: 9, object: 'SSBDocument', property: property[0], value: 'taken over'});
    });
    info.signals.forEach(function (signal) {
      send({type: 7, object: 'SSBDocument', signal: signal[1]});
    });
    ssbcallback('probe', 'methods=' + names(info.methods) + ' signals=' + names(info.signals)
                + ' properties=' + info.properties.map(function (p) { return p[1]; }).join(','));
    send({type: 3, id: 'probe-second'});
  };
  answers['probe-second'] = function (info) {
    ssbcallback('after', 'objectName=' + info.properties[0][3]);
  };
  window.addEventListener('load', function () { send({type: 3, id: 'probe-first'}); });
})();
</script>)"));

// A small HTTP server on the loopback interface: fixed pages by path, and one that never ends.
class PageServer : public QObject
{
public:
    // What is sent for one path. The defaults describe an ordinary page that was found.
    struct Page
    {
        int status = 200;
        QString body;
        bool neverEnds = false;
    };

    PageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A pending socket starts out as a child of the QTcpServer, and from here on it
                // belongs to this object.
                socket->setParent(this);
                // May fire several times for one request, since a head can arrive in pieces.
                // serve() collects them.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one. url() asks for it each time and the
        // tests do not depend on a fixed number.
        m_server.listen(QHostAddress::LocalHost);
    }

    // A page set again for the same path replaces the earlier one.
    void setPage(const QString &path, const Page &page) { m_pages.insert(path, page); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    // Gathers the request until the blank line that ends its head, then sends the page for its
    // path. Until then it returns and waits for the next readyRead.
    void serve(QTcpSocket *socket)
    {
        // A reference into the hash, created empty on the first piece, so that later pieces are
        // added to the same entry.
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /titled HTTP/1.1" splits into three parts, and the second is the path. A line
        // without spaces gives an empty path, which ends in the 404 below.
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
        // This ends the life of what request refers to. The path has been copied out before, and
        // request must not be used below this line.
        m_requests.remove(socket);

        // An unknown path gets a 404 with an empty body, unlike /missing, which has a body of its
        // own.
        const Page page = m_pages.value(path, Page {404, QString(), false});
        const QByteArray body = page.body.toUtf8();
        const QByteArray reason = page.status == 200 ? "OK" : "Not Found";
        // With no-store the browser asks the server again for every capture and does not reuse an
        // earlier answer.
        QByteArray response = "HTTP/1.1 " + QByteArray::number(page.status) + ' ' + reason + "\r\n"
            + "Content-Type: text/html; charset=utf-8\r\n" + "Cache-Control: no-store\r\n";
        if (page.neverEnds) {
            // Announces far more than it sends, and keeps the connection open.
            response += "Content-Length: 1000000\r\n\r\n" + body;
            socket->write(response);
            return;
        }
        // The length counts UTF-8 bytes and not characters. An "é" takes two bytes, so the length
        // of the QString would cut such a page short.
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(response);
        // Closes after the written data has gone out. The disconnected signal then deletes the
        // socket.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    // Request heads that are not complete yet, by connection.
    QHash<QTcpSocket *, QByteArray> m_requests;
};

// A view without an engine: it loads instantly, reports what it is told and prints a file.
class FakeBrowserView : public BrowserView
{
public:
    // What the view reports, fixed before it is made. Without changes it loads with an empty title
    // and prints successfully.
    struct Behaviour
    {
        QString title;
        QList<QUrl> failedResources;
        bool printSucceeds = true;
    };

    explicit FakeBrowserView(const Behaviour &behaviour) : m_behaviour(behaviour) { }

    void build(const Options &) override { }
    void load(const QUrl &) override
    {
        // The signals come from the event loop after load() has returned, as they would from a
        // real engine. The title and the failures are sent before loadFinished, so they are known
        // when the load ends.
        QTimer::singleShot(0, this, [this] {
            emit titleReceived(m_behaviour.title);
            for (const QUrl &url : std::as_const(m_behaviour.failedResources))
                emit resourceLoadFailed(url);
            // The load is reported as successful even when failures were listed, so the outcome of
            // a test hangs on the failed address alone.
            emit loadFinished(true);
        });
    }
    void runJavaScript(const QString &) override { }
    void injectCSS(const QString &) override { }
    void printToPdf(const QString &path, const QPageLayout &) override
    {
        // A failing print may still have begun the file.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.4\n");
        file.close();
        // The file is already on disk when the result is reported, also when that result is a
        // failure.
        QTimer::singleShot(0, this, [this, path] { emit pdfPrinted(path, m_behaviour.printSucceeds); });
    }
    bool isWindowVisible() const override { return false; }

protected:
    bool handOverToWindow() override { return false; }

private:
    Behaviour m_behaviour;
};

// Given to the engine before its first capture and looked for again afterwards, to show that flags
// set from outside are kept.
const QString InitialFlags = QStringLiteral("--disable-renderer-backgrounding");

} // namespace

// QTest runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the one of the same name.
class TestWebController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test function and again before each data row.
    void init();

    // Runs first: nothing of the engine may be in the process before a capture needs it.
    void engineLoadsOnlyForACapture();

    void capturesUnderTheTitle_data();
    void capturesUnderTheTitle();
    void sameTitleOverwritesOneFile();
    void scriptAndStyleRunBeforeThePrint();
    void shortWaitTimesWaitOneSecond_data();
    void shortWaitTimesWaitOneSecond();
    void extractTextReportsTheReadableText();
    void pageReachesOnlyTheCallback();
    void printInfoSetsThePaper_data();
    void printInfoSetsThePaper();
    void showWindowLeavesTheWindowOpen();
    void hiddenCaptureClosesItsWindow();
    void unreachableAddressGivesUpAtOnce();
    void pageThatNeverFinishesGivesNothing();
    void pageDialogsAreAnsweredAtOnce();
    void notAnAddressGivesNothing_data();
    void notAnAddressGivesNothing();

    void failedPrintLeavesNoFile();
    void onlyThePageAddressFailingEndsTheCapture_data();
    void onlyThePageAddressFailingEndsTheCapture();

    void fileNames_data();
    void fileNames();
    void flags_data();
    void flags();
    void printInfoValues_data();
    void printInfoValues();

private:
    // Captures a page of m_server and gives the path of its PDF, or nothing when the capture came
    // to nothing.
    std::optional<QString> capture(const QString &path, const QVariantMap &parameters = {});

    // One server for the whole run. Its pages are set once, and it serves them while a capture
    // runs the event loop of this same thread.
    PageServer m_server;
};

void TestWebController::initTestCase()
{
    // Done here and not in main(), so that QTest has already installed its handler and
    // recordMessage() can pass messages on to it.
    previousHandler = qInstallMessageHandler(recordMessage);
    installBrowserViewLoader();

    m_server.setPage(QStringLiteral("/titled"),
                     {200, html(QStringLiteral("Captured Page"), QStringLiteral("<h1>Heading One</h1><p>First paragraph.</p>")), false});
    m_server.setPage(QStringLiteral("/unicode"),
                     {200, html(QStringLiteral("Café – Ünïcode ✓"), QStringLiteral("<p>Accented page</p>")), false});
    // Titles that would change the path if they were used as file names unaltered.
    m_server.setPage(QStringLiteral("/slash"),
                     {200, html(QStringLiteral("Reports/2024/Q1"), QStringLiteral("<p>Quarterly</p>")), false});
    m_server.setPage(QStringLiteral("/dots"), {200, html(QStringLiteral(".."), QStringLiteral("<p>Dots</p>")), false});
    // A null title, so the page has no title element.
    m_server.setPage(QStringLiteral("/untitled"), {200, html(QString(), QStringLiteral("<p>Nameless page</p>")), false});
    // An error status together with a readable page, which is what many servers send.
    m_server.setPage(QStringLiteral("/missing"),
                     {404, html(QStringLiteral("Not Here"), QStringLiteral("<p>The server's own error page</p>")), false});
    // Two addresses with one title, so that both captures lead to the same file name.
    m_server.setPage(QStringLiteral("/same-a"), {200, html(QStringLiteral("Same Title"), QStringLiteral("<p>Body Alpha</p>")), false});
    m_server.setPage(QStringLiteral("/same-b"), {200, html(QStringLiteral("Same Title"), QStringLiteral("<p>Body Bravo</p>")), false});
    // One paragraph for the script to change and one for the style to hide, so the two effects can
    // be told apart in the PDF.
    m_server.setPage(QStringLiteral("/styled"),
                     {200, html(QStringLiteral("Styled"), QStringLiteral("<p id=\"target\">original text</p>"
                                                                         "<p id=\"hideme\">Hidden by style</p>")), false});
    // The text changes half a second after the load.
    m_server.setPage(QStringLiteral("/late"),
                     {200, html(QStringLiteral("Late"),
                                QStringLiteral("<p id=\"state\">early state</p><script>window.addEventListener('load', "
                                               "function () { setTimeout(function () { document.getElementById('state')"
                                               ".textContent = 'late state'; }, 500); });</script>")), false});
    // Text to be reported, with spare spaces, a line break and an inline tag, beside six kinds of
    // text that must stay out: the hidden attribute, two hiding styles, noscript, script and
    // style.
    m_server.setPage(QStringLiteral("/text"),
                     {200, html(QStringLiteral("Text Page"),
                                QStringLiteral("<h1>Main heading</h1><p>Visible   paragraph\n one.</p>"
                                               "<ul><li>Item one</li><li>Item <b>two</b></li></ul>"
                                               "<p hidden>Hidden attribute</p><p style=\"display:none\">Not displayed</p>"
                                               "<div style=\"visibility:hidden\"><p>Invisible</p></div>"
                                               "<noscript><p>No script</p></noscript>"
                                               "<script>var secret = 'script source';</script>"
                                               "<style>p { color: black; }</style>")), false});
    m_server.setPage(QStringLiteral("/probe"), {200, ProbePage, false});
    // Dialogs nobody is there to answer, one in an endless loop.
    m_server.setPage(QStringLiteral("/dialogs"),
                     {200, html(QStringLiteral("Dialogs"),
                                QStringLiteral("<p id=\"state\">before the dialogs</p><script>alert('Hello from the page');"
                                               "var answer = confirm('Leave?'); var typed = prompt('Your name', 'nobody');"
                                               "document.getElementById('state').textContent = 'after the dialogs: ' + answer + ' ' + typed;"
                                               "for (var i = 0; i < 1000; ++i) alert('again ' + i);</script>")), false});
    // The closing tags are missing, and neverEnds keeps the connection open, so the load cannot
    // finish.
    m_server.setPage(QStringLiteral("/never"),
                     {200, QStringLiteral("<!DOCTYPE html><html><head><title>Never</title></head><body><p>Still coming"), true});
}

void TestWebController::init()
{
    // Lines of an earlier test or row would otherwise be counted in this one.
    recordedLines.clear();
}

std::optional<QString> TestWebController::capture(const QString &path, const QVariantMap &parameters)
{
    // A new controller for each capture, so parameters do not carry over.
    WebController controller;
    controller.setParameters(parameters);
    return controller.reprintURL(m_server.url(path));
}

void TestWebController::engineLoadsOnlyForACapture()
{
    // The engine reads this variable when it starts, so it has to be set before the first capture.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", InitialFlags.toUtf8());
    QVERIFY2(!moduleIsMapped(), "the browser engine was loaded before any capture");
    // The engine's contexts share one made for it with its first page, not at the program's start.
    QVERIFY(!QOpenGLContext::globalShareContext());

    const std::optional<QString> pdf = capture(QStringLiteral("/titled"));
    QVERIFY(pdf);
    QVERIFY(moduleIsMapped());
    QVERIFY(QOpenGLContext::globalShareContext());

    // Chromium's sandbox cannot run as root; flags already given stay.
    const QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    // Compared whole, so a flag that was dropped, doubled or added without need would fail here.
    // For root the result is the initial flag, a space and --no-sandbox.
    if (::geteuid() == 0)
        QCOMPARE(flags, InitialFlags + QStringLiteral(" --no-sandbox"));
    else
        QCOMPARE(flags, InitialFlags);
}

void TestWebController::capturesUnderTheTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("titled") << "/titled" << "Captured Page.pdf" << "Captured Page" << "First paragraph.";
    QTest::newRow("unicode title") << "/unicode" << "Café – Ünïcode ✓.pdf" << "Café – Ünïcode ✓" << "Accented page";
    // Each slash turns into a hyphen in the file name, while the title file keeps the slashes.
    QTest::newRow("slashes stay out of the path") << "/slash" << "Reports-2024-Q1.pdf" << "Reports/2024/Q1" << "Quarterly";
    // Only the leading dot is replaced, so ".." becomes "-." and with the ending "-..pdf".
    QTest::newRow("dot-dot title") << "/dots" << "-..pdf" << ".." << "Dots";
    QTest::newRow("untitled") << "/untitled" << "Untitled.pdf" << "Untitled" << "Nameless page";
    // A 404 that brings a page of its own is captured like any other page and does not count as a
    // failed load.
    QTest::newRow("server error page") << "/missing" << "Not Here.pdf" << "Not Here" << "The server's own error page";
}

void TestWebController::capturesUnderTheTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(QString, text);

    const std::optional<QString> pdf = capture(path);
    QVERIFY(pdf);
    QCOMPARE(*pdf, private_temp_dir() + QLatin1Char('/') + fileName);
    QVERIFY(pdfText(*pdf).contains(text));
    // The title is kept beside the PDF in a second file, whose name is that of the PDF with
    // ".title" added. It holds the title as the page gave it, or "Untitled".
    QCOMPARE(readText(*pdf + QStringLiteral(".title")), title);
}

void TestWebController::sameTitleOverwritesOneFile()
{
    const std::optional<QString> first = capture(QStringLiteral("/same-a"));
    QVERIFY(first);
    const std::optional<QString> second = capture(QStringLiteral("/same-b"));
    QVERIFY(second);
    // The name comes from the title alone, so the second capture takes the place of the first and
    // no number is added.
    QCOMPARE(*second, *first);
    const QString text = pdfText(*second);
    // Checked first, as it also proves that pdftotext worked. The check for absent text below
    // would pass on its failure text too.
    QVERIFY(text.contains(QLatin1String("Body Bravo")));
    QVERIFY(!text.contains(QLatin1String("Body Alpha")));
}

void TestWebController::scriptAndStyleRunBeforeThePrint()
{
    const std::optional<QString> pdf =
        capture(QStringLiteral("/styled"),
                {{QString(capture_keys::javascript_code),
                  QStringLiteral("document.getElementById('target').textContent = 'changed by script';")},
                 {QString(capture_keys::css_code), QStringLiteral("#hideme { display: none; }")}});
    QVERIFY(pdf);
    const QString text = pdfText(*pdf);
    // The script's text has to be there and the replaced text gone, which shows that the script
    // ran before the print. The hidden paragraph does the same for the style.
    QVERIFY2(text.contains(QLatin1String("changed by script")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("original text")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("Hidden by style")), qPrintable(text));
}

void TestWebController::shortWaitTimesWaitOneSecond_data()
{
    QTest::addColumn<QVariant>("waitTime");
    // Zero, a negative number and a zero given as text are all raised to the shortest wait.
    QTest::newRow("zero") << QVariant(0);
    QTest::newRow("negative") << QVariant(-3);
    QTest::newRow("zero as text") << QVariant(QStringLiteral("0"));
}

void TestWebController::shortWaitTimesWaitOneSecond()
{
    QFETCH(QVariant, waitTime);
    // The page changes half a second after its load: a print at once would show the early state.
    const std::optional<QString> pdf = capture(QStringLiteral("/late"), {{QString(capture_keys::wait_time), waitTime}});
    QVERIFY(pdf);
    const QString text = pdfText(*pdf);
    // The page switches 500 ms after its load, so a wait of one second finds the late state. This
    // shows that the wait outlasts the switch, not its exact length.
    QVERIFY2(text.contains(QLatin1String("late state")), qPrintable(text));
}

void TestWebController::extractTextReportsTheReadableText()
{
    const std::optional<QString> pdf = capture(QStringLiteral("/text"), {{QString(capture_keys::extract_text), true}});
    QVERIFY(pdf);
    const QStringList lines = linesStartingWith(QStringLiteral("SSBCallback:text "));
    // Exactly one report for one capture.
    QCOMPARE(lines.size(), 1);
    // The page title comes first, then one line for each block. Runs of white space shrink to one
    // space, so "Visible   paragraph\n one." reads "Visible paragraph one.", and the bold word
    // stays on the line of its list item.
    QCOMPARE(lines.first(),
             QStringLiteral("SSBCallback:text Text Page\nMain heading\nVisible paragraph one.\nItem one\nItem two"));
}

void TestWebController::pageReachesOnlyTheCallback()
{
    // The probe needs time after the load for two rounds: it reads what is published and tries all
    // of it, then asks again and reports what is left. Three seconds leave room for both before
    // the page is closed.
    const std::optional<QString> pdf = capture(QStringLiteral("/probe"), {{QString(capture_keys::wait_time), 3}});
    QVERIFY(pdf);
    // Published besides the callback: what every QObject has. The channel refuses deleteLater for
    // its registered objects, a name written is taken back, and the callback still answers after
    // all of it.
    QCOMPARE(linesStartingWith(QStringLiteral("SSBCallback:probe ")),
             QStringList {QStringLiteral("SSBCallback:probe methods=deleteLater,ssbcallback_data_ "
                                         "signals=destroyed properties=objectName")});
    // The probe wrote "taken over" into the property, and an empty name here shows that it did not
    // stay.
    QCOMPARE(linesStartingWith(QStringLiteral("SSBCallback:after ")),
             QStringList {QStringLiteral("SSBCallback:after objectName=")});
}

void TestWebController::printInfoSetsThePaper_data()
{
    QTest::addColumn<QVariant>("printinfo");
    QTest::addColumn<QSizeF>("points");

    // Asked for at run time, so the row holds whatever paper the shared settings name.
    const QSizeF shared = sharedPrintInfo().fullRect(QPageLayout::Point).size();
    QTest::newRow("none: the shared settings") << QVariant() << shared;
    // Letter is 612 by 792 points upright, and landscape swaps the two.
    QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("paper"), QStringLiteral("Letter")},
                                                  {QStringLiteral("orientation"), QStringLiteral("landscape")}})
                         << QSizeF(792, 612);
    // A5 is 148 by 210 mm. 148 / 25.4 * 72 gives 419.53 points, and 210 / 25.4 * 72 gives 595.28.
    QTest::newRow("JSON text") << QVariant(QStringLiteral("{\"paper\":\"A5\"}")) << QSizeF(419.53, 595.28);
}

void TestWebController::printInfoSetsThePaper()
{
    QFETCH(QVariant, printinfo);
    QFETCH(QSizeF, points);

    QVariantMap parameters;
    // Without a value the key is left out, so the first row tests an absent setting and not an
    // invalid one.
    if (printinfo.isValid())
        parameters.insert(QString(capture_keys::printinfo), printinfo);
    const std::optional<QString> pdf = capture(QStringLiteral("/titled"), parameters);
    QVERIFY(pdf);
    const QSizeF size = pdfPageSize(*pdf);
    // Less than one point of difference is allowed for rounding on the way into the PDF and out of
    // pdfinfo.
    QVERIFY2(qAbs(size.width() - points.width()) < 1 && qAbs(size.height() - points.height()) < 1,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void TestWebController::showWindowLeavesTheWindowOpen()
{
    // A window left by an earlier test would spoil the count below.
    QVERIFY(visibleWindows().isEmpty());
    // The flag is given as text here, so the reading of "yes" is tried in a real capture too.
    const std::optional<QString> pdf = capture(QStringLiteral("/titled"), {{QString(capture_keys::show_window), QStringLiteral("yes")}});
    QVERIFY(pdf);
    const QList<QWidget *> windows = visibleWindows();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first()->windowTitle(), QStringLiteral("Captured Page"));
    QCOMPARE(windows.first()->size(), QSize(400, 768));

    // Watches the window without owning it and turns null when the window is deleted.
    QPointer<QWidget> window = windows.first();
    window->close();
    // Closing must also delete the window. That may happen in a later turn of the event loop, so
    // the check is repeated for a while.
    QTRY_VERIFY(window.isNull());
}

void TestWebController::hiddenCaptureClosesItsWindow()
{
    const std::optional<QString> pdf = capture(QStringLiteral("/titled"));
    QVERIFY(pdf);
    // On return the window must already be out of sight. Its deletion may follow a little later,
    // which the next line waits for.
    QVERIFY(visibleWindows().isEmpty());
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestWebController::unreachableAddressGivesUpAtOnce()
{
    quint16 closedPort = 0;
    {
        // Listens for a moment to learn a free port. At the end of the block the port is closed
        // again, so a connection to it is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    WebController controller;
    // The refusal ends the capture, not the time limit half a minute later.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("gave up on")));
    const std::optional<QString> pdf =
        controller.reprintURL(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
    QVERIFY(!pdf);
}

void TestWebController::pageThatNeverFinishesGivesNothing()
{
    const QString pdfPath = private_temp_dir() + QStringLiteral("/Never.pdf");
    // Clears away a file from before, so that the last check speaks about this capture alone.
    QFile::remove(pdfPath);
    // QTest fails the test if this line does not come, so the way the capture ended is checked too
    // and not just its empty result.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("web capture: gave up on http://127.0.0.1:\\d+/never")));
    QVERIFY(!capture(QStringLiteral("/never")));
    QVERIFY(!QFile::exists(pdfPath));
}

void TestWebController::pageDialogsAreAnsweredAtOnce()
{
    const std::optional<QString> pdf = capture(QStringLiteral("/dialogs"));
    QVERIFY(pdf);
    // The script went on past its dialogs: confirm() gave false and prompt() gave null, the
    // answers of a user who cancels.
    QVERIFY(pdfText(*pdf).contains(QLatin1String("after the dialogs: false null")));
    QStringList dialogs;
    for (const QString &line : std::as_const(recordedLines))
        if (line.startsWith(QLatin1String("web capture: "))
            && (line.contains(QLatin1String("was not shown")) || line.contains(QLatin1String("more dialogs"))))
            dialogs << line;
    const QString origin = m_server.url(QStringLiteral("/dialogs")).adjusted(QUrl::RemovePath).toString();
    // The page asks for 1003 dialogs. Three lines belong to the alert, the confirmation and the
    // prompt, and the last one says that no more are logged. That leaves two for the thousand
    // alerts of the loop.
    QCOMPARE(dialogs.size(), 6);
    QVERIFY2(dialogs.constFirst().startsWith(QStringLiteral("web capture: the alert of %1").arg(origin)), qPrintable(dialogs.constFirst()));
    QVERIFY(dialogs.constFirst().endsWith(QLatin1String("was not shown: \"Hello from the page\"")));
    QVERIFY(dialogs.at(1).startsWith(QLatin1String("web capture: the confirmation of ")));
    QVERIFY(dialogs.at(2).startsWith(QLatin1String("web capture: the prompt of ")));
    QVERIFY(dialogs.constLast().endsWith(QLatin1String("asks for more dialogs, none of them shown or logged")));
}

void TestWebController::notAnAddressGivesNothing_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("relative") << QUrl(QStringLiteral("just/a/path"));
    // Strict parsing refuses the space in the host name, which leaves an invalid URL.
    QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.com/"), QUrl::StrictMode);
}

void TestWebController::notAnAddressGivesNothing()
{
    QFETCH(QUrl, url);
    WebController controller;
    // A window opened with this flag would stay open, so the last check would find it.
    controller.setParameters({{QString(capture_keys::show_window), true}});
    QVERIFY(!controller.reprintURL(url));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestWebController::failedPrintLeavesNoFile()
{
    // The name that a capture with the title "Fake Title" is given.
    const QString path = private_temp_dir() + QStringLiteral("/Fake Title.pdf");
    {
        // Stands for the result of an earlier capture. The fake view overwrites it before it
        // reports the failure, so the file has to be gone afterwards and must not pass for a
        // finished capture.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier capture");
    }
    FakeBrowserView::Behaviour behaviour;
    behaviour.title = QStringLiteral("Fake Title");
    behaviour.printSucceeds = false;
    // The lambda holds its own copy of the behaviour, so the factory does not depend on the local
    // variable.
    setBrowserViewFactory([behaviour] { return std::make_unique<FakeBrowserView>(behaviour); });

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^web capture: printing .* failed$")));
    WebController controller;
    const std::optional<QString> pdf = controller.reprintURL(QUrl(QStringLiteral("http://fake.invalid/")));
    // Put back before the checks, since a failing QVERIFY returns at once and would leave the fake
    // view to the tests that follow.
    installBrowserViewLoader();
    QVERIFY(!pdf);
    QVERIFY(!QFile::exists(path));
}

void TestWebController::onlyThePageAddressFailingEndsTheCapture_data()
{
    QTest::addColumn<QUrl>("failed");
    QTest::addColumn<bool>("captured");
    // An image that fails does not spoil the page. The second row fails the address that was asked
    // for, and that ends the capture although the view reports a finished load.
    QTest::newRow("another resource") << QUrl(QStringLiteral("http://fake.invalid/image.png")) << true;
    QTest::newRow("the page itself") << QUrl(QStringLiteral("http://fake.invalid/")) << false;
}

void TestWebController::onlyThePageAddressFailingEndsTheCapture()
{
    QFETCH(QUrl, failed);
    QFETCH(bool, captured);

    FakeBrowserView::Behaviour behaviour;
    behaviour.title = QStringLiteral("Resource Test");
    behaviour.failedResources = {failed};
    setBrowserViewFactory([behaviour] { return std::make_unique<FakeBrowserView>(behaviour); });
    WebController controller;
    const std::optional<QString> pdf = controller.reprintURL(QUrl(QStringLiteral("http://fake.invalid/")));
    // Restored ahead of the comparison, which leaves the function when it fails.
    installBrowserViewLoader();
    QCOMPARE(pdf.has_value(), captured);
}

void TestWebController::fileNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain") << "Plain" << "Plain.pdf";
    QTest::newRow("empty") << "" << "Untitled.pdf";
    // Each slash gives a hyphen of its own, so two in a row give two.
    QTest::newRow("slashes") << "a/b//c/" << "a-b--c-.pdf";
    QTest::newRow("only a slash") << "/" << "-.pdf";
    QTest::newRow("dot") << "." << "-.pdf";
    QTest::newRow("dot-dot") << ".." << "-..pdf";
    QTest::newRow("hidden") << ".profile" << "-profile.pdf";
    // Dots after the first character are kept: three from the title and one from the ending make
    // four.
    QTest::newRow("inner dots stay") << "v1.2 notes..." << "v1.2 notes....pdf";
    // The length is given because the text would otherwise end at the NUL.
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << "a-b.pdf";
    QTest::newRow("control characters") << "tab\tline\nend\x7f" << "tab-line-end-.pdf";
    QTest::newRow("backslash stays") << "a\\b" << "a\\b.pdf";

    // With ".pdf.title" the name must fit 255 bytes: 245 for the title.
    QTest::newRow("long ASCII") << QString(300, QLatin1Char('x')) << QString(245, QLatin1Char('x')) + QStringLiteral(".pdf");
    // Each character takes two bytes. 122 of them make 244, and one more would make 246, over the
    // limit of 245.
    QTest::newRow("two-byte characters") << QString(200, QChar(0xe9)) << QString(122, QChar(0xe9)) + QStringLiteral(".pdf");
    QString emoji;
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf16(u"\U0001F600");
    // The "a" takes one byte and each emoji four, so 1 + 61 * 4 is exactly 245. A further emoji
    // has to go as a whole, as half of its surrogate pair would be no valid text.
    QString keptEmoji = QStringLiteral("a");
    for (int i = 0; i < 61; ++i)
        keptEmoji += QString::fromUtf16(u"\U0001F600");
    QTest::newRow("no pair split") << QStringLiteral("a") + emoji << keptEmoji + QStringLiteral(".pdf");
}

void TestWebController::fileNames()
{
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    const QString name = captureFileName(title);
    QCOMPARE(name, fileName);
    // Counted in bytes, with the ending of the title file. The longest title gives 245 + 4 + 6 =
    // 255.
    QVERIFY((name + QStringLiteral(".title")).toUtf8().size() <= 255);
}

void TestWebController::flags_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("flag");

    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("0") << QVariant(0) << false;
    // A number counts as set when it is not zero, fractions included.
    QTest::newRow("2.5") << QVariant(2.5) << true;
    QTest::newRow("0.0") << QVariant(0.0) << false;
    QTest::newRow("\"1\"") << QVariant(QStringLiteral("1")) << true;
    QTest::newRow("\"0\"") << QVariant(QStringLiteral("0")) << false;
    QTest::newRow("\"yes\"") << QVariant(QStringLiteral("yes")) << true;
    // Spaces around the word and its case make no difference.
    QTest::newRow("\" TRUE \"") << QVariant(QStringLiteral(" TRUE ")) << true;
    QTest::newRow("\"no\"") << QVariant(QStringLiteral("no")) << false;
    QTest::newRow("\"\"") << QVariant(QString()) << false;
    // A value that is neither a truth value, a number nor a text counts as not set.
    QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("a"), 1}}) << false;
}

void TestWebController::flags()
{
    QFETCH(QVariant, value);
    QFETCH(bool, flag);
    QCOMPARE(captureFlag(value), flag);
}

void TestWebController::printInfoValues_data()
{
    QTest::addColumn<QVariant>("printinfo");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("orientation");

    // Paper and orientation are compared as plain numbers, so the columns need no registered enum
    // types.
    const int shared = int(sharedPrintInfo().pageSize().id());
    const int portrait = int(QPageLayout::Portrait);
    const int landscape = int(QPageLayout::Landscape);
    // An empty map is valid and changes nothing: the shared paper, upright.
    QTest::newRow("empty map") << QVariant(QVariantMap()) << true << shared << portrait;
    QTest::newRow("paper, any case") << QVariant(QVariantMap {{QStringLiteral("paper"), QStringLiteral("legal")}}) << true
                                     << int(QPageSize::Legal) << portrait;
    QTest::newRow("orientation alone")
        << QVariant(QVariantMap {{QStringLiteral("orientation"), QStringLiteral("Landscape")}}) << true << shared << landscape;
    QTest::newRow("JSON bytes") << QVariant(QByteArray("{\"paper\":\"A3\",\"orientation\":\"portrait\"}")) << true
                                << int(QPageSize::A3) << portrait;
    // One unknown word makes the whole value invalid, and no default steps in for it. The zeros in
    // such rows are not looked at.
    QTest::newRow("unknown paper") << QVariant(QVariantMap {{QStringLiteral("paper"), QStringLiteral("Napkin")}}) << false
                                   << 0 << 0;
    QTest::newRow("unknown orientation")
        << QVariant(QVariantMap {{QStringLiteral("orientation"), QStringLiteral("sideways")}}) << false << 0 << 0;
    // Readable JSON is not enough, as the value has to be an object.
    QTest::newRow("JSON array") << QVariant(QStringLiteral("[1,2]")) << false << 0 << 0;
    QTest::newRow("not JSON") << QVariant(QStringLiteral("paper=A4")) << false << 0 << 0;
    QTest::newRow("a number") << QVariant(4) << false << 0 << 0;
}

void TestWebController::printInfoValues()
{
    QFETCH(QVariant, printinfo);
    QFETCH(bool, valid);
    QFETCH(int, paper);
    QFETCH(int, orientation);

    // Each rejected value must log a warning, and QTest fails the row when it does not come. The
    // valid rows announce none.
    if (!valid)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^web capture: ")));
    const std::optional<QPageLayout> layout = pageLayoutFromPrintInfo(printinfo);
    QCOMPARE(layout.has_value(), valid);
    // The rejected rows end here, as there is no layout to read.
    if (!layout)
        return;
    QCOMPARE(int(layout->pageSize().id()), paper);
    QCOMPARE(int(layout->orientation()), orientation);
    // No margins are added, whichever settings were given.
    QCOMPARE(layout->margins(), QMarginsF(0, 0, 0, 0));
}

// Written out instead of QTEST_MAIN because the folders and the environment have to be set before
// the application object exists.
int main(int argc, char *argv[])
{
    // Declared first and so destroyed last, which keeps the folder in place until the tests and
    // the application are gone.
    QTemporaryDir root;
    useThrowawayFolders(root);
    qputenv("TOLVARAN_RESOURCES_DIR", TOLVARAN_SOURCE_RESOURCES);
    // As in the program: the engine's shared OpenGL contexts come with the first capture.
    QApplication app(argc, argv);
    // Captures close their windows, and by default the closing of the last one would ask the
    // application to quit in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    TestWebController test;
    // Tells QTest where this source lies. The moc output is included at the end because the test
    // class is defined here.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webcontroller.moc"
