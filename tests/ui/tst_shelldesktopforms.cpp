/*
 * Exercises the shell delegate's desktop-facing calls with real files and a recording opener
 * program. One temporary folder serves the whole run: initTestCase points the environment at it
 * before a delegate exists. The tests that need a delegate then create it over a settings file of
 * their own. Results are read back through the delegate, the settings file, the autostart entry or
 * the recorded opener calls.
 */
#include "foundation/settings.h"
#include "support/recordedopener.h"
#include "support/throwawayfolders.h"
#include "ui/autostart.h"
#include "ui/myapplicationdelegate.h"

#include <QtTest>

// The shell's desktop forms: the taskbar state read at launch, starting at login, the problem
// report mail and the home page, against throwaway folders and an opener of the test's own.
class Test_shelldesktopforms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void taskbarPresence_data();
    void taskbarPresence();
    void launchAtLoginFollowsTheCheckBox();
    void bugReportSubjectIsPercentEncoded();
    void homePageOpensTheSetting();

private:
    QString calls() const { return m_root.filePath(QStringLiteral("calls")); }
    QTemporaryDir m_root;
};

void Test_shelldesktopforms::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // Keeps the system-wide configuration files of the machine running the tests out of the
    // search, so that they cannot change a result.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("etc-xdg"))));
    const QString bin = m_root.filePath(QStringLiteral("bin"));
    QVERIFY(test_support::writeRecordingProgram(bin + QStringLiteral("/xdg-open"), calls()));
    // The recording folder comes first, so a lookup of xdg-open finds the script before an
    // installed one. The system folders stay for ordinary tools.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
}

void Test_shelldesktopforms::taskbarPresence_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("shown");
    // An invalid QVariant means the key is not written at all, which is a different case from a
    // stored false although both expect an entry in the taskbar.
    QTest::newRow("no setting") << QVariant() << true;
    QTest::newRow("agent") << QVariant(true) << false;
    QTest::newRow("not an agent") << QVariant(false) << true;
}

void Test_shelldesktopforms::taskbarPresence()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    const QString file = m_root.filePath(QStringLiteral("taskbar.conf"));
    // The rows share one file name. Without the removal, a row could start with the value that an
    // earlier row toggled.
    QFile::remove(file);
    Settings settings(file);
    if (stored.isValid())
        settings.setValue(QStringLiteral("LSUIElement"), stored);
    auto shell = MYApplicationDelegate::create<MYApplicationDelegate>(settings);
    shell->applicationDidFinishLaunching();
    QCOMPARE(shell->showsInTaskbar(), shown);

    // A change is for the next start: the state read at launch stays.
    QVERIFY(shell->toggleDockIcon(shown ? 0 : 1).ok);
    QCOMPARE(shell->showsInTaskbar(), shown);
    // Read through a second Settings, so the change must have reached the file. The key is the
    // inverse of the new state: a shell shown at launch is toggled with 0, which stores true,
    // equal to the old value of shown.
    QCOMPARE(Settings(file).boolForKey(QStringLiteral("LSUIElement")), shown);
}

void Test_shelldesktopforms::launchAtLoginFollowsTheCheckBox()
{
    Settings settings(m_root.filePath(QStringLiteral("login.conf")));
    auto shell = MYApplicationDelegate::create<MYApplicationDelegate>(settings);
    QVERIFY(!shell->launchAtLogin());
    QVERIFY(shell->toggleLaunchAtLogin(1).ok);
    QVERIFY(shell->launchAtLogin());
    QVERIFY(QFile::exists(Autostart::userEntryPath()));
    QVERIFY(shell->toggleLaunchAtLogin(0).ok);
    QVERIFY(!shell->launchAtLogin());
}

void Test_shelldesktopforms::bugReportSubjectIsPercentEncoded()
{
    const QUrl url = MYApplicationDelegate::bugReportURL();
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    // The fully encoded form is compared because other QUrl string forms may decode characters.
    // The words of the subject are joined by plus signs.
    QVERIFY(url.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("?subject=BUG+REPORT+Tolvaran")));
}

void Test_shelldesktopforms::homePageOpensTheSetting()
{
    Settings settings(m_root.filePath(QStringLiteral("home.conf")));
    auto shell = MYApplicationDelegate::create<MYApplicationDelegate>(settings);
    // The shipped defaults name the project's page.
    QCOMPARE(settings.stringForKey(QStringLiteral("HOME_PAGE")), QStringLiteral("https://tolvaran.mendrel.com/"));
    QVERIFY(shell->goToHomePage());
    const QList<QStringList> opened = test_support::recordedCalls(calls(), 1);
    // The outer list holds the calls and the inner one the arguments of a call: one call with the
    // address as its sole argument.
    QCOMPARE(opened, (QList<QStringList> {{QStringLiteral("https://tolvaran.mendrel.com/")}}));

    settings.setValue(QStringLiteral("HOME_PAGE"), QString());
    QVERIFY(!shell->goToHomePage());
}

QTEST_MAIN(Test_shelldesktopforms)
#include "tst_shelldesktopforms.moc"
