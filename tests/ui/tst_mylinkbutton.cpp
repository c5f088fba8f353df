/*
 * Checks how a button's link, with ${name} placeholders filled from the settings, turns into a
 * URL, and that a click passes that URL to xdg-open. The tests share what initTestCase sets up: a
 * temporary root, a recording program that stands in as xdg-open, and a settings file with two
 * keys. The resolving rows run without a widget, while the click test reads back what the recorder
 * wrote down.
 */
#include <QtTest>

#include "foundation/settings.h"
#include "support/recordedopener.h"
#include "support/throwawayfolders.h"
#include "ui/mylinkbutton.h"

#include <memory>

// The link button: what its link comes to with the settings filled in, and a click that hands it
// to the desktop's opener (a program of the test's own).
class Test_mylinkbutton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linkTarget_data();
    void linkTarget();
    void clickOpensTheHomePageSetting();
    void buttonWithoutALinkDoesNothing();

private:
    // The recorder is given this path when it is written, and the click test reads the same one.
    QString calls() const { return m_root.filePath(QStringLiteral("calls")); }
    // Declared before m_settings, so the folder outlives the object whose file lies in it.
    QTemporaryDir m_root;
    std::unique_ptr<Settings> m_settings;
};

void Test_mylinkbutton::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    const QString bin = m_root.filePath(QStringLiteral("bin"));
    QVERIFY(test_support::writeRecordingProgram(bin + QStringLiteral("/xdg-open"), calls()));
    // The recorder's folder comes first, so a lookup of xdg-open finds it ahead of an installed
    // one.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    m_settings = std::make_unique<Settings>(m_root.filePath(QStringLiteral("settings.conf")));
    m_settings->setValue(QStringLiteral("HOME_PAGE"), QStringLiteral("https://tolvaran.mendrel.com/start?from=app"));
    m_settings->setValue(QStringLiteral("reports_folder"), QStringLiteral("~/Reports"));
}

void Test_mylinkbutton::linkTarget_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QUrl>("target"); // empty: nothing to open

    const QString home = QDir::homePath();
    QTest::newRow("a setting's web address")
        << "${HOME_PAGE}" << QUrl(QStringLiteral("https://tolvaran.mendrel.com/start?from=app"));
    // Inside a web address the "~" stays as it is; alone, as in the next row, it becomes the home
    // folder.
    QTest::newRow("a web address with a setting in it")
        << "https://example.org/${reports_folder}" << QUrl(QStringLiteral("https://example.org/~/Reports"));
    QTest::newRow("a setting's folder from home") << "${reports_folder}" << QUrl::fromLocalFile(home + QStringLiteral("/Reports"));
    QTest::newRow("a path") << "/usr/share/doc/../doc" << QUrl::fromLocalFile(QStringLiteral("/usr/share/doc"));
    QTest::newRow("no link") << "" << QUrl();
    QTest::newRow("a setting nobody set") << "${no_such_setting}" << QUrl();
    QTest::newRow("a relative path") << "Reports/today.pdf" << QUrl();
    QTest::newRow("\"://\" first is no address") << "://example.org" << QUrl();
}

void Test_mylinkbutton::linkTarget()
{
    QFETCH(QString, link);
    QFETCH(QUrl, target);
    QCOMPARE(MYLinkButton::linkTarget(link, m_settings->lookup()), target);
}

void Test_mylinkbutton::clickOpensTheHomePageSetting()
{
    MYLinkButton button(QStringLiteral("Home page"), QStringLiteral("${HOME_PAGE}"));
    button.setSettings(m_settings.get());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    // One call is expected, with the address as its single argument.
    QCOMPARE(test_support::recordedCalls(calls(), 1),
             (QList<QStringList>{{QStringLiteral("https://tolvaran.mendrel.com/start?from=app")}}));
}

void Test_mylinkbutton::buttonWithoutALinkDoesNothing()
{
    MYLinkButton button;
    // openLink reports false here with neither link nor settings given.
    QVERIFY(!button.openLink());
    button.setLink(QStringLiteral("${no_such_setting}"));
    QVERIFY(!button.openLink());
}

QTEST_MAIN(Test_mylinkbutton)
#include "tst_mylinkbutton.moc"
