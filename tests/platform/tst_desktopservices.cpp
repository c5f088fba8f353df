#include "platform/desktopservices.h"
#include "platform/workspaceactions.h"

#include "foundation/globalenv.h"
#include "support/fakefilemanager.h"
#include "support/recordedopener.h"
#include "support/privatebus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/throwawayfolders.h"

using namespace Qt::StringLiterals;

namespace {

// Whoever owns this bus name receives the requests to show an item. The fake takes and drops it to
// act as a present or absent file manager.
const QString fileManagerName = u"org.freedesktop.FileManager1"_s;

// Samples a single pixel, which is enough for the solid images used here: for 40 x 20 it reads
// (20, 10).
QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Creates missing parent folders first, since saving an image does not. A failed QVERIFY marks the
// running test as failed but by default returns only from this helper, so the caller carries on.
void writeSolidPng(const QString &path, QSize size, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// Replaces an existing file of that name. The data is flushed when the local QFile is destroyed,
// so callers can use the file as soon as this returns.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in "_data" supplies
// the rows for the slot of the same name without that suffix.
class Test_desktopservices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void evalShell_data();
    void evalShell();
    void evalShellDrainsALargeOutput();

    void execCommand_data();
    void execCommand();
    void execCommandOfAMissingProgram();

    void openUrl_data();
    void openUrl();
    void openUrlWithoutAnOpener();

    void revealUrl_data();
    void revealUrl();
    void revealUrlWithoutAFileManager();

    void fileIcon_data();
    void fileIcon();
    void fileIconWithoutAThemeIsADrawnDocument();

    void fileThumbnail_data();
    void fileThumbnail();
    void thumbnailOfAnythingElseIsTheFileIcon_data();
    void thumbnailOfAnythingElseIsTheFileIcon();

    void workspaceActions_data();
    void workspaceActions();
    void openURLWithAppIDStartsThatApplication();

private:
    QString path(const QString &name) const { return m_root.filePath(name); }
    // The argument lists the fake opener was started with, once `count` launches are recorded.
    QList<QStringList> openerCalls(int count);
    void setFileManagerPresent(bool present);

    // Holds all files the tests create and is deleted with them. It is declared first, so it is
    // destroyed after the other members.
    QTemporaryDir m_root;
    // The PATH from before the recording opener was put in front, kept to rebuild the test PATH
    // and to restore the original at the end.
    QByteArray m_path;
    // The folder with one file per recorded launch.
    QString m_calls;
    // A bus of the test's own, with no service folders, so no real file manager can be activated
    // by what we send.
    std::unique_ptr<PrivateBus> m_sessionBus;
    // QDBusConnection has no default constructor, so an empty name stands for "not connected"
    // until initTestCase() has a bus to join.
    QDBusConnection m_fileManagerBus {QString()};
    // Registered on the bus by address, so it must be unregistered before it is destroyed. Its
    // "shown" list gains one list of URLs per request.
    FakeFileManager m_fileManager;
};

void Test_desktopservices::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // Only the MIME database of the machine, none of its applications.
    QDir().mkpath(path(u"system/share"_s));
    QVERIFY(QFile::link(u"/usr/share/mime"_s, path(u"system/share/mime"_s)));
    // The variable is replaced, not extended: the folder contains just the link to the MIME data,
    // so applications installed on the machine are not found through it.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(path(u"system/share"_s)));

    // The opener records each argument list it gets, NUL-separated, one file per launch.
    m_calls = path(u"calls"_s);
    QDir().mkpath(m_calls);
    QVERIFY(test_support::writeRecordingProgram(path(u"bin/xdg-open"_s), m_calls));
    m_path = qgetenv("PATH");
    // Putting the folder in front makes its xdg-open win over an installed one, while the ordinary
    // tools that the shell commands need are still found further along.
    qputenv("PATH", QFile::encodeName(path(u"bin"_s)) + ':' + m_path);

    // An icon theme whose icons tell apart by colour which one was chosen.
    const QString theme = path(u"icons/probe"_s);
    // The file names written below each occur in a single directory of this theme, so the colour
    // of a result identifies the icon name that was looked up. The 48 pixel directory exists to
    // test enlarging.
    writeFile(theme + u"/index.theme"_s,
              "[Icon Theme]\nName=Probe\nDirectories=128/mimetypes,128/apps,48/mimetypes\n"
              "[128/mimetypes]\nSize=128\nType=Fixed\n[128/apps]\nSize=128\nType=Fixed\n"
              "[48/mimetypes]\nSize=48\nType=Fixed\n");
    writeSolidPng(theme + u"/128/mimetypes/application-pdf.png"_s, {128, 128}, Qt::red);
    writeSolidPng(theme + u"/128/mimetypes/message-rfc822.png"_s, {128, 128}, Qt::green);
    writeSolidPng(theme + u"/128/mimetypes/text-html.png"_s, {128, 128}, Qt::blue);
    writeSolidPng(theme + u"/128/apps/web-browser.png"_s, {128, 128}, Qt::yellow);
    writeSolidPng(theme + u"/48/mimetypes/text-x-generic.png"_s, {48, 48}, Qt::magenta);
    // This replaces the search list, so themes in the usual system folders cannot supply an icon
    // in place of a probe one.
    QIcon::setThemeSearchPaths({path(u"icons"_s)});
    QIcon::setThemeName(u"probe"_s);

    m_sessionBus = std::make_unique<PrivateBus>();
    QVERIFY2(m_sessionBus->isValid(), "dbus-daemon did not start");
    // Qt opens the session bus on first use and keeps that connection, so the address must be set
    // before sessionBus() is called. Set later, it would leave the tests talking to the user's
    // real session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionBus->address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // A connection separate from sessionBus() lets the fake act like another program: calls from
    // the tested code travel through the daemon to reach it.
    m_fileManagerBus = m_sessionBus->connect(u"file-manager"_s);
    // This exports the object only. The name that callers look for is claimed in
    // setFileManagerPresent(), so presence can be switched without exporting again.
    QVERIFY(m_fileManagerBus.registerObject(u"/org/freedesktop/FileManager1"_s, &m_fileManager,
                                            QDBusConnection::ExportAllSlots));
}

// Runs before each data row, not just once per test function. Comparisons with exactly one launch
// or one shown item depend on starting from zero, and claiming the name again undoes a test that
// removed the file manager.
void Test_desktopservices::init()
{
    QDir calls(m_calls);
    for (const QString &name : calls.entryList(QDir::Files))
        calls.remove(name);
    m_fileManager.shown.clear();
    setFileManagerPresent(true);
}

void Test_desktopservices::cleanupTestCase()
{
    // The order matters: the object leaves the bus, then this handle to the connection is dropped,
    // and only then is the bus itself taken down.
    m_fileManagerBus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    m_fileManagerBus = QDBusConnection(QString());
    m_sessionBus.reset();
    qputenv("PATH", m_path);
}

QList<QStringList> Test_desktopservices::openerCalls(int count)
{
    return test_support::recordedCalls(m_calls, count);
}

// Asks the daemon who is registered before changing anything, so asking for the state that already
// holds does nothing. init() relies on this, because the name is normally still held from the
// previous row.
void Test_desktopservices::setFileManagerPresent(bool present)
{
    QDBusConnectionInterface *bus = m_fileManagerBus.interface();
    const bool registered = bus->isServiceRegistered(fileManagerName);
    if (present && !registered)
        QVERIFY(m_fileManagerBus.registerService(fileManagerName));
    if (!present && registered)
        QVERIFY(m_fileManagerBus.unregisterService(fileManagerName));
}

void Test_desktopservices::evalShell_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariant>("output"); // invalid: nothing

    // The doubled backslashes leave "\n" for the shell's printf to turn into newlines. The command
    // prints "a", newline, newline, and the expected text keeps one of them.
    QTest::newRow("only the last of two newlines goes") << u"printf 'a\\n\\n'"_s << QVariant(u"a\n"_s);
    QTest::newRow("one trailing newline goes") << u"echo hello"_s << QVariant(u"hello"_s);
    QTest::newRow("no newline to remove") << u"printf abc"_s << QVariant(u"abc"_s);
    // Only the newline is removed. A "\r\n" ending is not treated as one unit, so the "\r"
    // remains.
    QTest::newRow("a carriage return stays") << u"printf 'a\\r\\n'"_s << QVariant(u"a\r"_s);
    // A QVariant holding an empty string is still valid, so this row demands a result that is
    // empty text. A bare QVariant() demands no result at all.
    QTest::newRow("silent success is empty text") << u"true"_s << QVariant(QString());
    // Output printed before a failure is discarded, not returned as a partial result.
    QTest::newRow("exit 1 after printing") << u"echo partial; exit 1"_s << QVariant();
    // "$$" is the shell's own process id, so the shell kills itself after printing.
    QTest::newRow("killed by a signal") << u"echo partial; kill -9 $$"_s << QVariant();
    // The octal escapes are the UTF-8 bytes of the euro sign (E2 82 AC) and of the accented e (C3
    // A9).
    QTest::newRow("UTF-8 output") << u"printf '\\342\\202\\254 caf\\303\\251\\n'"_s << QVariant(u"€ café"_s);
    // The bytes FF and FE cannot occur in UTF-8. The whole output is refused, including the
    // readable "ok " before them, rather than having replacement characters put in.
    QTest::newRow("invalid UTF-8") << u"printf 'ok \\377\\376'"_s << QVariant();
    // These are the first two of the three bytes of the euro sign, so the error only shows once
    // the output has ended.
    QTest::newRow("sequence cut off at the end") << u"printf 'ok \\342\\202'"_s << QVariant();
    QTest::newRow("standard error is not output") << u"echo out; echo diagnostics >&2"_s << QVariant(u"out"_s);
    // "pwd -P" prints the folder with symbolic links resolved, so the expected side has to be the
    // canonical path as well.
    QTest::newRow("runs in the resources folder") << u"pwd -P"_s
                                                  << QVariant(QDir(expandStr(u"${APP_RESOURCES}"_s)).canonicalPath());

    // The space in the folder name shows that the path is taken whole and not split into words.
    // The script reports its own path as "$0" and an argument count of 0.
    const QString script = path(u"script dir/greet.sh"_s);
    writeFile(script, "echo \"$0 has $# arguments\"\n");
    // Not executable: only the shell reading it as a script can run it; "-c" would fail.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTest::newRow("a script file runs without -c") << script << QVariant(script + u" has 0 arguments"_s);
    // The folder exists, so a check for existence alone would take it for a script. Run as a
    // command it fails, hence no result.
    QTest::newRow("a folder is a command, not a script") << m_root.path() << QVariant();
}

void Test_desktopservices::evalShell()
{
    QFETCH(QString, command);
    QFETCH(QVariant, output);

    const std::optional<QString> result = eval_shell(command);
    // Presence is compared before the text, so a row that expects failure cannot pass on empty
    // output.
    QCOMPARE(result.has_value(), output.isValid());
    if (result)
        QCOMPARE(*result, output.toString());
}

// 10 MiB is far more than a pipe holds. A caller that waited for the command to end before reading
// would block for good, since the command would itself be stuck writing. Counting the "x"
// characters as well as the length shows that nothing was lost or altered.
void Test_desktopservices::evalShellDrainsALargeOutput()
{
    constexpr qsizetype size = 10 * 1024 * 1024;
    const std::optional<QString> result = eval_shell(u"head -c %1 /dev/zero | tr '\\0' x"_s.arg(size));
    QVERIFY(result);
    QCOMPARE(result->size(), size);
    QCOMPARE(result->count(u'x'), size);
}

void Test_desktopservices::execCommand_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logged"); // empty: nothing logged

    QTest::newRow("status without output") << u"/bin/sh"_s << QStringList {u"-c"_s, u"exit 3"_s} << 3 << QString();
    // The status is the bare signal number 9, not the 128 + 9 = 137 that a shell would report.
    QTest::newRow("ended by a signal") << u"/bin/sh"_s << QStringList {u"-c"_s, u"kill -9 $$"_s} << 9 << QString();
    QTest::newRow("output goes to the log") << u"/bin/echo"_s << QStringList {u"hello"_s, u"world"_s} << 0
                                            << u">>>hello world\n"_s;
    // The text comes back unchanged: no variable is expanded, no second command runs and "*"
    // matches no files.
    QTest::newRow("arguments reach no shell") << u"/bin/echo"_s << QStringList {u"$HOME; ls *"_s} << 0
                                              << u">>>$HOME; ls *\n"_s;
    QTest::newRow("runs in the resources folder")
        << u"/bin/pwd"_s << QStringList {u"-P"_s} << 0
        << u">>>%1\n"_s.arg(QDir(expandStr(u"${APP_RESOURCES}"_s)).canonicalPath());
}

void Test_desktopservices::execCommand()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, logged);

    // An expected message that never arrives fails the test, so this line also checks that the
    // output was logged.
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, logged.toUtf8().constData());
    // Warnings other than the one announced above now fail the test. For rows with an empty
    // "logged" this proves that nothing was written to the log.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QCOMPARE(exec_command(program, arguments), status);
}

// A program that cannot be started gives -1 and a warning, which sets it apart from one that ran
// and returned a status.
void Test_desktopservices::execCommandOfAMissingProgram()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^cannot start .*no-such-program"_s));
    QCOMPARE(exec_command(path(u"no-such-program"_s), {}), -1);
}

void Test_desktopservices::openUrl_data()
{
    QTest::addColumn<QVariant>("target");
    QTest::addColumn<QStringList>("opened"); // empty: refused

    // The text reaches the opener exactly as given, with no scheme added and no lookup in the
    // current folder.
    QTest::newRow("text without a scheme is a URL, not a file") << QVariant(u"example.com/x"_s) << QStringList {u"example.com/x"_s};
    QTest::newRow("path text") << QVariant(u"/srv/some file.pdf"_s) << QStringList {u"/srv/some file.pdf"_s};
    QTest::newRow("URL text") << QVariant(u"https://example.com/a?q=1#top"_s) << QStringList {u"https://example.com/a?q=1#top"_s};
    QTest::newRow("mail address") << QVariant(u"mailto:someone@example.com"_s) << QStringList {u"mailto:someone@example.com"_s};
    // The opener gets the decoded path, with a plain space, as one argument.
    QTest::newRow("file URL opens its path") << QVariant(QUrl::fromLocalFile(u"/srv/a b.pdf"_s)) << QStringList {u"/srv/a b.pdf"_s};
    QTest::newRow("web URL") << QVariant(QUrl(u"https://example.com/"_s)) << QStringList {u"https://example.com/"_s};
    QTest::newRow("nothing") << QVariant() << QStringList();
    QTest::newRow("empty text") << QVariant(QString()) << QStringList();
    // A space is not allowed in a host name, so the text does not parse as a URL and is refused.
    QTest::newRow("text that is no URL") << QVariant(u"http://exa mple.com/"_s) << QStringList();
}

void Test_desktopservices::openUrl()
{
    QFETCH(QVariant, target);
    QFETCH(QStringList, opened);

    // A row with nothing in "opened" expects false. Otherwise the outer list below means one
    // launch and the inner one its arguments, so a second launch or an extra argument would fail.
    QCOMPARE(open_url(target), !opened.isEmpty());
    if (!opened.isEmpty())
        QCOMPARE(openerCalls(1), QList<QStringList> {opened});
}

void Test_desktopservices::openUrlWithoutAnOpener()
{
    QDir().mkpath(path(u"empty-bin"_s));
    // The PATH is replaced by a single empty folder, so neither the recording opener nor an
    // installed one can be found.
    qputenv("PATH", QFile::encodeName(path(u"empty-bin"_s)));
    QTest::ignoreMessage(QtWarningMsg, "no xdg-open on the PATH to open https://example.com/");
    const bool opened = open_url(u"https://example.com/"_s);
    // The PATH is put back before the result is checked, because a failing QVERIFY leaves the
    // function at once and later tests would then run without the opener.
    qputenv("PATH", QFile::encodeName(path(u"bin"_s)) + ':' + m_path);
    QVERIFY(!opened);
}

void Test_desktopservices::revealUrl_data()
{
    QTest::addColumn<QVariant>("target");
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<QStringList>("shown"); // what the file manager selects
    QTest::addColumn<QStringList>("opened"); // what goes to the opener instead

    const QString folder = path(u"a folder"_s);
    QDir().mkpath(folder);
    const QString folderUrl = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    // Makes sure the expected URL really is percent-encoded. Without that, the rows below would
    // not show that the file manager receives an encoded URL.
    QVERIFY(folderUrl.endsWith(u"a%20folder"_s));

    QTest::newRow("folder path") << QVariant(folder) << true << QStringList {folderUrl} << QStringList();
    QTest::newRow("file URL") << QVariant(QUrl::fromLocalFile(folder)) << true << QStringList {folderUrl} << QStringList();
    QTest::newRow("file URL text") << QVariant(folderUrl) << true << QStringList {folderUrl} << QStringList();
    // Only the first entry is shown; "/srv/other" must not appear in the request.
    QTest::newRow("list of URLs: the first")
        << QVariant(QVariantList {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(u"/srv/other"_s)}) << true
        << QStringList {folderUrl} << QStringList();
    QTest::newRow("list of paths: the first") << QVariant(QStringList {folder, u"/srv/other"_s}) << true
                                              << QStringList {folderUrl} << QStringList();
    // A web address has nothing to select in a file manager, so it goes to the opener and still
    // counts as success.
    QTest::newRow("web URL is opened") << QVariant(u"https://example.com/page"_s) << true << QStringList()
                                       << QStringList {u"https://example.com/page"_s};
    QTest::newRow("nothing") << QVariant() << false << QStringList() << QStringList();
    QTest::newRow("empty list") << QVariant(QVariantList()) << false << QStringList() << QStringList();
    QTest::newRow("empty text") << QVariant(QString()) << false << QStringList() << QStringList();
    QTest::newRow("text that is no URL") << QVariant(u"http://exa mple.com/"_s) << false << QStringList() << QStringList();
}

void Test_desktopservices::revealUrl()
{
    QFETCH(QVariant, target);
    QFETCH(bool, revealed);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, opened);

    QCOMPARE(reveal_url(target), revealed);
    if (!shown.isEmpty()) {
        // The request arrives over the bus and is handled in this thread's event loop. The macro
        // keeps that loop running until the request is there or a timeout passes, where a plain
        // comparison could look too early.
        QTRY_COMPARE(m_fileManager.shown.size(), 1);
        QCOMPARE(m_fileManager.shown.constFirst(), shown);
    }
    if (!opened.isEmpty())
        QCOMPARE(openerCalls(1), QList<QStringList> {opened});
}

void Test_desktopservices::revealUrlWithoutAFileManager()
{
    // Only the name is given up. With no service folders on the private bus, the daemon cannot
    // start a replacement either.
    setFileManagerPresent(false);
    const QString folder = path(u"parent/child folder"_s);
    QDir().mkpath(folder);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^no file manager to show the item .*"_s));
    // The trailing slash is the edge case: cutting at the last slash would give "child folder"
    // itself, but the folder that has to be opened is "parent". Falling back this way still
    // returns true.
    QVERIFY(reveal_url(folder + u'/'));
    QCOMPARE(openerCalls(1), QList<QStringList> {{path(u"parent"_s)}});
    QVERIFY(m_fileManager.shown.isEmpty());
}

void Test_desktopservices::fileIcon_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");

    const QString pdf = path(u"icons-of/report.pdf"_s);
    writeFile(pdf, "%PDF-1.4\n");
    QTest::newRow("path") << pdf << QColor(Qt::red);
    QTest::newRow("file URL") << QUrl::fromLocalFile(pdf).toString() << QColor(Qt::red);
    // The file does not exist, so its type can only come from the ".pdf" in its name.
    QTest::newRow("path of a missing file, by its name") << u"/srv/missing/manual.pdf"_s << QColor(Qt::red);
    // The theme has no "text-x-csrc"; the type's generic icon comes at 48 pixels and is enlarged.
    QTest::newRow("generic icon of the type") << u"/srv/source.c"_s << QColor(Qt::magenta);
    QTest::newRow("https") << u"https://example.com/"_s << QColor(Qt::yellow);
    QTest::newRow("http") << u"http://example.com/"_s << QColor(Qt::yellow);
    QTest::newRow("mail message") << u"message:%3C1234@example.com%3E"_s << QColor(Qt::green);
    // Blue is the colour of the "text-html" icon, which serves as the general icon for internet
    // locations. Yellow, "web-browser", is expected for http and https only.
    QTest::newRow("mailto is an internet location") << u"mailto:someone@example.com"_s << QColor(Qt::blue);
    QTest::newRow("ftp is an internet location") << u"ftp://example.com/file"_s << QColor(Qt::blue);
    // The ".pdf" ending does not make this a file: without a leading slash or a file URL it is not
    // taken as a path.
    QTest::newRow("relative text is an internet location") << u"report.pdf"_s << QColor(Qt::blue);
}

void Test_desktopservices::fileIcon()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);

    const QImage icon = file_icon(text);
    QCOMPARE(icon.size(), QSize(128, 128));
    QCOMPARE(centre(icon), colour);
    // The corner is checked as well as the centre, so a 48 pixel icon that was merely centred on a
    // 128 pixel canvas would fail. It has to be scaled to fill it.
    QCOMPARE(icon.pixelColor(0, 0), colour);
}

void Test_desktopservices::fileIconWithoutAThemeIsADrawnDocument()
{
    // All pictures are made first and the probe theme is restored before the first check, because
    // a failing check would return and leave the wrong theme for later tests.
    QIcon::setThemeName(u"no-such-theme"_s);
    const QImage forPath = file_icon(u"/srv/report.pdf"_s);
    const QImage forWeb = file_icon(u"https://example.com/"_s);
    const QImage forMail = file_icon(u"message:1"_s);
    const QString folder = path(u"a folder"_s);
    QDir().mkpath(folder);
    const QImage forFolder = file_icon(folder);
    QIcon::setThemeName(u"probe"_s);

    // A folder is drawn as one, not as a page.
    QCOMPARE(forFolder.size(), QSize(128, 128));
    QVERIFY(forFolder != forPath);
    QCOMPARE(centre(forFolder).alpha(), 255);

    QCOMPARE(forPath.size(), QSize(128, 128));
    // Without a theme, web and mail addresses get the same drawing as a file path; of the cases
    // here only the folder differs.
    QCOMPARE(forWeb, forPath);
    QCOMPARE(forMail, forPath);
    // Some of it is drawn, some of it left transparent.
    QCOMPARE(centre(forPath).alpha(), 255);
    QCOMPARE(forPath.pixelColor(0, 0).alpha(), 0);
}

void Test_desktopservices::fileThumbnail_data()
{
    QTest::addColumn<QVariant>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");

    // Two pages, the first wide and red, the second tall: the thumbnail is the first.
    const QString pdf = path(u"thumbnails/two pages.pdf"_s);
    {
        // The enclosing block ends the painter and then the writer, in reverse order of
        // declaration, so the PDF is complete before a row refers to it.
        QDir().mkpath(QFileInfo(pdf).path());
        QPdfWriter writer(pdf);
        // At 72 dots per inch one drawing unit equals one point, so the 400 x 200 rectangle covers
        // the whole 400 x 200 point page. The zero margins put its origin in the page corner.
        writer.setResolution(72);
        writer.setPageMargins({});
        writer.setPageSize(QPageSize(QSizeF(400, 200), QPageSize::Point));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 400, 200), Qt::red);
        // The new size has to be set before newPage(), which starts the second page with it.
        writer.setPageSize(QPageSize(QPageSize::A4));
        QVERIFY(writer.newPage());
        painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
    }
    // The longer side becomes 512: 512 / 400 = 1.28, and 200 x 1.28 = 256. A small PDF page is
    // therefore enlarged, unlike a small image.
    QTest::newRow("PDF: the first page") << QVariant(pdf) << QSize(512, 256) << QColor(Qt::red);
    QTest::newRow("PDF as a URL") << QVariant(QUrl::fromLocalFile(pdf)) << QSize(512, 256) << QColor(Qt::red);

    const QString wide = path(u"thumbnails/wide.png"_s);
    writeSolidPng(wide, {1000, 250}, Qt::green);
    // 512 / 1000 = 0.512, and 250 x 0.512 = 128, so the proportions are kept.
    QTest::newRow("image made smaller") << QVariant(wide) << QSize(512, 128) << QColor(Qt::green);
    QTest::newRow("image as URL text") << QVariant(QUrl::fromLocalFile(wide).toString()) << QSize(512, 128) << QColor(Qt::green);
    const QString small = path(u"thumbnails/small.png"_s);
    writeSolidPng(small, {40, 20}, Qt::blue);
    QTest::newRow("image never enlarged") << QVariant(small) << QSize(40, 20) << QColor(Qt::blue);
}

void Test_desktopservices::fileThumbnail()
{
    QFETCH(QVariant, file);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);

    const QImage thumbnail = file_thumbnail(file);
    // One pixel of difference is allowed on each side for rounding during scaling. The colour is
    // read at the centre, away from edges that scaling may blend.
    QVERIFY(qAbs(thumbnail.width() - size.width()) <= 1);
    QVERIFY(qAbs(thumbnail.height() - size.height()) <= 1);
    QCOMPARE(centre(thumbnail), colour);
}

void Test_desktopservices::thumbnailOfAnythingElseIsTheFileIcon_data()
{
    QTest::addColumn<QString>("file");

    const QString text = path(u"thumbnails/notes.txt"_s);
    writeFile(text, "plain words\n");
    QTest::newRow("text file") << text;
    // The name and the first line both say PDF, so the file gets as far as the PDF loader and
    // fails there.
    const QString broken = path(u"thumbnails/broken.pdf"_s);
    writeFile(broken, "%PDF-1.4\nnot really\n");
    QTest::newRow("PDF that does not load") << broken;
    const QString brokenImage = path(u"thumbnails/broken.png"_s);
    // The PNG signature is intact but no valid image data follows, so recognising the format
    // succeeds and decoding does not.
    writeFile(brokenImage, "\x89PNG\r\n\x1a\n truncated");
    QTest::newRow("image that does not decode") << brokenImage;
    QTest::newRow("missing file") << path(u"thumbnails/missing.pdf"_s);
}

void Test_desktopservices::thumbnailOfAnythingElseIsTheFileIcon()
{
    QFETCH(QString, file);

    const QImage thumbnail = file_thumbnail(file);
    // Two null images would compare equal, so this check has to come before the comparison with
    // the icon.
    QVERIFY(!thumbnail.isNull());
    QCOMPARE(thumbnail, file_icon(file));
}

void Test_desktopservices::workspaceActions_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QStringList>("shown");

    const QString file = path(u"actions/letter.pdf"_s);
    writeFile(file, "%PDF-1.4\n");
    const QString fileUrl = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    // The second file is never created. It is there to show that only the first entry of a list is
    // acted on.
    const QVariantList files {file, path(u"actions/other.pdf"_s)};

    QTest::newRow("openFile: first of a list") << "openFile"_ba << QVariant(files) << true << QStringList {file} << QStringList();
    QTest::newRow("openFile: file URL") << "openFile"_ba << QVariant(QVariantList {QUrl::fromLocalFile(file)}) << true
                                        << QStringList {file} << QStringList();
    QTest::newRow("openFile: empty list") << "openFile"_ba << QVariant(QVariantList()) << false << QStringList() << QStringList();
    QTest::newRow("openFile: nothing") << "openFile"_ba << QVariant() << false << QStringList() << QStringList();
    QTest::newRow("openURL: text is a URL") << "openURL"_ba << QVariant(QStringList {u"example.com/x"_s}) << true
                                            << QStringList {u"example.com/x"_s} << QStringList();
    QTest::newRow("openURL: URL object") << "openURL"_ba << QVariant(QVariantList {QUrl(u"https://example.com/"_s)}) << true
                                         << QStringList {u"https://example.com/"_s} << QStringList();
    QTest::newRow("openURL: text that is no URL") << "openURL"_ba << QVariant(u"http://exa mple.com/"_s) << false
                                                  << QStringList() << QStringList();
    // The file manager is given an encoded URL, whereas openFile hands the same file to the opener
    // as a plain path.
    QTest::newRow("revealFile: first of a list") << "revealFile"_ba << QVariant(files) << true << QStringList()
                                                 << QStringList {fileUrl};
    QTest::newRow("revealFile: nothing") << "revealFile"_ba << QVariant(QStringList()) << false << QStringList() << QStringList();
    QTest::newRow("revealURL: file URL in a list") << "revealURL"_ba << QVariant(QVariantList {QUrl::fromLocalFile(file)}) << true
                                                   << QStringList() << QStringList {fileUrl};
    QTest::newRow("revealURL: web URL is opened") << "revealURL"_ba << QVariant(QVariantList {QUrl(u"https://example.com/"_s)})
                                                  << true << QStringList {u"https://example.com/"_s} << QStringList();
    // The answer only says whether an object was passed. revealUrl_data() expects false from
    // reveal_url() for the same text.
    QTest::newRow("revealURL: any object counts") << "revealURL"_ba << QVariant(u"http://exa mple.com/"_s) << true
                                                  << QStringList() << QStringList();
    QTest::newRow("revealURL: nothing") << "revealURL"_ba << QVariant() << false << QStringList() << QStringList();
    // The answer is false even with files given.
    QTest::newRow("previewFile") << "previewFile"_ba << QVariant(files) << false << QStringList() << QStringList();
}

void Test_desktopservices::workspaceActions()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariant, argument);
    QFETCH(bool, result);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, shown);

    // Called as an interface binding would: by name, through the meta-object.
    bool answer = !result;
    // The method must be invokable with exactly one QVariant and a bool result, or the call itself
    // fails. A direct connection runs it at once, so the return value is available here. "answer"
    // starts as the opposite of what is expected, so a value that was never written cannot pass.
    QVERIFY(QMetaObject::invokeMethod(&MYWorkspaceActions::sharedActions(), method.constData(), Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, answer), Q_ARG(QVariant, argument)));
    QCOMPARE(answer, result);
    if (!opened.isEmpty())
        QCOMPARE(openerCalls(1), QList<QStringList> {opened});
    if (!shown.isEmpty()) {
        QTRY_COMPARE(m_fileManager.shown.size(), 1);
        QCOMPARE(m_fileManager.shown.constFirst(), shown);
    }
}

void Test_desktopservices::openURLWithAppIDStartsThatApplication()
{
    // An installed application whose program is the recording opener.
    writeFile(path(u"data/applications/org.example.Reader.desktop"_s),
              u"[Desktop Entry]\nType=Application\nName=Reader\nExec=%1 %U\n"_s.arg(path(u"bin/xdg-open"_s)).toUtf8());
    // The space in the name checks that the path still arrives as a single argument.
    const QString file = path(u"actions/to read.pdf"_s);
    writeFile(file, "%PDF-1.4\n");

    QVERIFY(MYWorkspaceActions::sharedActions().openURLWithAppID(QVariantList {file, path(u"actions/second.pdf"_s)},
                                                                 u"org.example.Reader.desktop"_s));
    const QList<QStringList> calls = openerCalls(1);
    QCOMPARE(calls.size(), 1);
    // Two files were passed in but the application is started with one argument, so only the first
    // is handed on.
    QCOMPARE(calls.constFirst().size(), 1);
    // A local file may reach the application as its path or as its URL.
    QCOMPARE(QUrl::fromUserInput(calls.constFirst().constFirst()).toLocalFile(), file);
    // With no file to open the answer is false, even though the application exists.
    QVERIFY(!MYWorkspaceActions::sharedActions().openURLWithAppID(QVariantList(), u"org.example.Reader.desktop"_s));
}

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp file, not
// in a header.
QTEST_MAIN(Test_desktopservices)
#include "tst_desktopservices.moc"
