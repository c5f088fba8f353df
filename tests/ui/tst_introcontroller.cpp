/*
 * Runs the welcome window's controller against real files in a throwaway folder. init() starts
 * each test with a new settings file and a driver reported as installed, and makeController()
 * joins these to a new controller, so a test fills in its settings before that call and the
 * driver's state before the window is shown. Followed links end at a recording program that stands
 * first in PATH under the desktop opener's name. LogLines catches the warnings that the controller
 * writes while it is built.
 */
#include <QtTest>

#include "foundation/settings.h"
#include "support/recordedopener.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"
#include "ui/introcontroller.h"
#include "ui/myintrotextview.h"
#include "ui/windowoperations.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

// Keeps the log lines written while it lives.
class LogLines
{
public:
    // Make one of these at a time. Qt takes a plain function as its handler, so the lines and the
    // previous handler are static, and a second object would empty the first one's list.
    LogLines()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines() { qInstallMessageHandler(s_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Warnings are kept and go no further, so a test can count them; messages of other types pass
    // on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg)
            s_lines << message;
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

} // namespace

class Test_introcontroller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void welcomeTextIsLoaded();
    void unusableTextFallsBackWithOneLogLine_data();
    void unusableTextFallsBackWithOneLogLine();
    void isDue_data();
    void isDue();
    void showClearsTheReasonsToShow();
    void driverState_data();
    void driverState();
    void clickedLinksGoToTheDesktopOpener();

private:
    std::unique_ptr<IntroController> makeController(const QString &textPath = IntroController::welcomeTextPath());
    QString calls() const { return m_root.filePath(QStringLiteral("calls")); }

    // Lasts for the whole run, so files written here stay from one test or row to the next.
    QTemporaryDir m_root;
    std::unique_ptr<Settings> m_settings;
    bool m_driverInstalled = true;
    int m_installs = 0;
};

void Test_introcontroller::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    const QString bin = m_root.filePath(QStringLiteral("bin"));
    QVERIFY(test_support::writeRecordingProgram(bin + QStringLiteral("/xdg-open"), calls()));
    // The recording program's folder comes first, or a clicked link would start the system's own
    // xdg-open.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
}

void Test_introcontroller::init()
{
    const QString file = m_root.filePath(QStringLiteral("settings.conf"));
    // Removed before Settings opens it, or an intro_shown stored by an earlier test would carry
    // over into the next.
    QFile::remove(file);
    m_settings = std::make_unique<Settings>(file);
    m_settings->registerDefaults({{QStringLiteral("HOME_PAGE"), QStringLiteral("https://tolvaran.mendrel.com/")}});
    m_driverInstalled = true;
    m_installs = 0;
}

std::unique_ptr<IntroController> Test_introcontroller::makeController(const QString &textPath)
{
    // Both callbacks reach the test object through the captured pointer and are run when the
    // controller asks, so a test can change m_driverInstalled after this call. The controller must
    // be gone before init() replaces m_settings; the tests hold it in a local variable.
    IntroController::Driver driver;
    driver.installed = [this] { return m_driverInstalled; };
    driver.install = [this] { ++m_installs; };
    return std::make_unique<IntroController>(*m_settings, std::move(driver), textPath);
}

void Test_introcontroller::welcomeTextIsLoaded()
{
    // Installed before the controller is made, as an unusable text is reported while the
    // constructor runs.
    LogLines log;
    const auto intro = makeController();
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!intro->usesBuiltInText());
    QDialog *window = intro->window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Welcome to Tolvaran"));
    QVERIFY(topMost(window));

    MYIntroTextView *view = intro->introView();
    QVERIFY(view->isReadOnly());
    QCOMPARE(view->document()->documentMargin(), qreal(MYIntroTextView::inset));
    const QString text = view->toPlainText();
    for (const char *part : {"Print to Tolvaran", "Your first printout", "Copy to Desktop", "Making destinations"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    // The picture in the text is found beside it.
    QTextCursor images(view->document());
    // Qt's rich text holds one object replacement character for each inline picture. find()
    // returns a cursor that stands just after the match, and charFormat() describes the character
    // before the cursor, which is the picture.
    images = view->document()->find(QString(QChar::ObjectReplacementCharacter));
    QVERIFY(!images.isNull());
    const QString image = images.charFormat().toImageFormat().name();
    QVERIFY(!view->loadResource(QTextDocument::ImageResource, QUrl(image)).isNull());

    m_driverInstalled = false;
    window->resize(600, 700);
    intro->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->grab().save(QStringLiteral("/work/screens/welcome-window.png"));
}

void Test_introcontroller::unusableTextFallsBackWithOneLogLine_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file
    QTest::addColumn<QString>("why");

    QTest::newRow("missing") << QByteArray() << "No such file";
    // An empty array is not a null one: this row writes a file of zero bytes, while the row above
    // writes none.
    QTest::newRow("empty") << QByteArray("") << "not a whole HTML document";
    // Byte E9 opens a three-byte UTF-8 sequence, and the '<' after it cannot continue one.
    QTest::newRow("not UTF-8") << QByteArray("<html><body>caf\xe9</body></html>") << "not UTF-8 text";
    // The length is given because the constructor would otherwise stop at the first zero byte: 6
    // for the opening tag, 3 zeros and 7 for the closing tag make 16.
    QTest::newRow("binary") << QByteArray("<html>\0\0\0</html>", 16) << "not UTF-8 text";
    QTest::newRow("plain text") << QByteArray("Welcome!\nPrint to Tolvaran.\n") << "not a whole HTML document";
    QTest::newRow("cut short") << QByteArray("<html><body><h2>Welcome to Tolv") << "not a whole HTML document";
    QTest::newRow("no text") << QByteArray("<html><body><p>  </p></body></html>") << "no text in it";
    // The x's alone fill the limit, and the 12 and 14 bytes of tags put the file 26 bytes over it.
    QTest::newRow("too large") << "<html><body>" + QByteArray(IntroController::maxTextBytes, 'x') + "</body></html>"
                               << "larger than 262144 bytes";
}

void Test_introcontroller::unusableTextFallsBackWithOneLogLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    // Each row has a folder of its own, so the "missing" row cannot find a file that another row
    // wrote.
    const QString path = m_root.filePath(QStringLiteral("texts/%1/FinishUp.html").arg(QString::fromUtf8(QTest::currentDataTag())));
    if (!bytes.isNull())
        QVERIFY(test_support::writeFile(path, bytes));

    LogLines log;
    const auto intro = makeController(path);
    QVERIFY(intro->usesBuiltInText());
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().constFirst().contains(path) && log.lines().constFirst().contains(why),
             qPrintable(log.lines().constFirst()));
    const QString text = intro->introView()->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("Welcome to Tolvaran")));
    QVERIFY(text.contains(QStringLiteral("Print to Tolvaran")));
    // The window is whole all the same.
    QVERIFY(intro->driverStatus()->text().contains(QStringLiteral("is installed")));
}

void Test_introcontroller::isDue_data()
{
    QTest::addColumn<QVariant>("force"); // invalid: not set
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<bool>("due");

    QTest::newRow("first start") << QVariant() << QVariant() << true;
    QTest::newRow("shown before") << QVariant() << QVariant(true) << false;
    QTest::newRow("shown, the installer asks again") << QVariant(true) << QVariant(true) << true;
    QTest::newRow("shown, cleared") << QVariant(false) << QVariant(true) << false;
}

void Test_introcontroller::isDue()
{
    QFETCH(QVariant, force);
    QFETCH(QVariant, shown);
    QFETCH(bool, due);
    m_settings->setValue(QStringLiteral("force_intro_window"), force);
    m_settings->setValue(QStringLiteral("intro_shown"), shown);
    QCOMPARE(IntroController::isDue(*m_settings), due);
}

void Test_introcontroller::showClearsTheReasonsToShow()
{
    // There are two reasons to show the window here, the forced setting and an intro_shown that is
    // not set, so show() has to settle both.
    m_settings->setValue(QStringLiteral("force_intro_window"), true);
    const auto intro = makeController();
    QVERIFY(IntroController::isDue(*m_settings));
    intro->show();
    QVERIFY(QTest::qWaitForWindowActive(intro->window()));
    QVERIFY(!IntroController::isDue(*m_settings));
    // On disk at once: a start after a crash does not show it again.
    const Settings stored(m_root.filePath(QStringLiteral("settings.conf")));
    // A second Settings on the same file sees what is stored there while m_settings is still
    // alive.
    QCOMPARE(stored.value(QStringLiteral("force_intro_window")), QVariant(false));
    QCOMPARE(stored.value(QStringLiteral("intro_shown")), QVariant(true));
}

void Test_introcontroller::driverState_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("status");
    QTest::newRow("installed") << true << "The printer “Print to Tolvaran” is installed";
    QTest::newRow("not installed") << false << "The printer “Print to Tolvaran” is not installed yet";
}

void Test_introcontroller::driverState()
{
    QFETCH(bool, installed);
    QFETCH(QString, status);
    // The state is the one at the time the window is shown.
    m_driverInstalled = !installed;
    // Built under the opposite state, so a status taken in the constructor and not renewed by
    // show() would fail both rows.
    const auto intro = makeController();
    m_driverInstalled = installed;
    intro->show();
    QVERIFY(QTest::qWaitForWindowExposed(intro->window()));
    QVERIFY2(intro->driverStatus()->text().startsWith(status), qPrintable(intro->driverStatus()->text()));
    QCOMPARE(intro->installButton()->isVisible(), !installed);
    if (installed)
        return;
    QTest::mouseClick(intro->installButton(), Qt::LeftButton);
    QCOMPARE(m_installs, 1);
    // Back above the other windows once the installation's questions are answered.
    QVERIFY(topMost(intro->window()));
}

void Test_introcontroller::clickedLinksGoToTheDesktopOpener()
{
    const auto intro = makeController();
    MYIntroTextView *view = intro->introView();
    // Tall, because the click below goes to a place in the viewport and nothing scrolls the link
    // there first.
    intro->window()->resize(600, 1400);
    intro->show();
    QVERIFY(QTest::qWaitForWindowExposed(intro->window()));

    // A place in the text itself is no file to open.
    QVERIFY(view->clickedOnLink(QUrl(QStringLiteral("#making"))));
    // A relative link names a file beside the text.
    QVERIFY(view->clickedOnLink(QUrl(QStringLiteral("help/workflows.html"))));
    // The link of the text, clicked with the mouse.
    const QTextCursor link = view->document()->find(QStringLiteral("Tolvaran's web site"));
    QVERIFY(!link.isNull());
    QTextCursor middle(link);
    // Halfway through the link's 19 characters, away from its edges: a link from 100 to 119 gives
    // 219 / 2 = 109.
    middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
    const QPoint at = view->cursorRect(middle).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // Three links are followed and two calls expected, as the place in the text opens nothing.
    const QList<QStringList> opened = test_support::recordedCalls(calls(), 2);
    QCOMPARE(opened.size(), 2);
    // Looked up by content, since the opener runs as a separate process for each link and the two
    // may record in either order.
    QVERIFY(opened.contains(QStringList{QFileInfo(IntroController::welcomeTextPath()).absolutePath()
                                        + QStringLiteral("/help/workflows.html")}));
    QVERIFY(opened.contains(QStringList{QStringLiteral("https://tolvaran.mendrel.com/")}));
}

QTEST_MAIN(Test_introcontroller)
#include "tst_introcontroller.moc"
