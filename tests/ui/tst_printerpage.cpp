/*
 * Checks the printer page of the preferences: the state of the driver, the buttons, the failed
 * jobs and the log. A test sets up a PreferencesWorld, builds a PrinterPage on its failed jobs and
 * log, and then reads the page's widgets or clicks them. Driver files are plain files in the
 * world's folder, and what the buttons start is replaced by small functions that take notes, so
 * nothing is installed or printed. The world is declared before the page in each test and so
 * outlives it, which matters because the page is handed objects that belong to the world.
 */
#include "preferencesworld.h"
#include "support/scriptedmessagesport.h"
#include "ui/printerpage.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Makes the folders on the way and replaces an existing file. A partial write counts as failure,
// as the number of bytes written has to match. The file is closed on return, so the page can read
// it at once.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

QByteArray logLines(int first, int count)
{
    QByteArray text;
    for (int line = first; line < first + count; ++line)
        text += "2027-01-02 18:20:01 tolvaran: line " + QByteArray::number(line) + "\n";
    return text;
}

} // namespace

class TestPrinterPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void driverLine_data();
    void driverLine();
    void buttonsCallThrough_data();
    void buttonsCallThrough();
    void failedJobsAreListedAndRetried();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void aJobKeptWhileTheTabIsOpenAppears();
    void theLogIsReadOnlyWhileOnScreen();
    void theLogStaysAtItsEndUnlessScrolledUp();

private:
    QTemporaryDir m_root;
};

void TestPrinterPage::initTestCase()
{
    useThrowawayFolders(m_root);
}

void TestPrinterPage::driverLine_data()
{
    QTest::addColumn<QByteArray>("installedBackend"); // empty: none
    QTest::addColumn<bool>("descriptionInstalled");
    // The state travels as a plain int, so the enum need not be known to Qt's type system; the
    // test converts it back for its switch.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("removable");
    // Only the matching backend together with a description counts as current. The next two rows
    // each spoil one half of that and both get the state Outdated.
    QTest::newRow("current") << QByteArray("backend of this build") << true << int(PrinterPage::DriverState::Current)
                             << u"Re&install Driver…"_s << true;
    QTest::newRow("another version's backend") << QByteArray("an older backend") << true
                                               << int(PrinterPage::DriverState::Outdated) << u"&Install Driver…"_s << true;
    QTest::newRow("no printer description") << QByteArray("backend of this build") << false
                                            << int(PrinterPage::DriverState::Outdated) << u"&Install Driver…"_s << true;
    // Missing, since there is no backend, but Remove stays enabled because a file is left to clear
    // away. Only the last row, with neither file, disables it.
    QTest::newRow("only a printer description left") << QByteArray() << true << int(PrinterPage::DriverState::Missing)
                                                     << u"&Install Driver…"_s << true;
    QTest::newRow("not installed") << QByteArray() << false << int(PrinterPage::DriverState::Missing)
                                   << u"&Install Driver…"_s << false;
}

void TestPrinterPage::driverLine()
{
    QFETCH(QByteArray, installedBackend);
    QFETCH(bool, descriptionInstalled);
    QFETCH(int, state);
    QFETCH(QString, button);
    QFETCH(bool, removable);
    PreferencesWorld world;
    // Both the installed and the shipped files lie below the test's own folder, so no driver of
    // the machine is read or changed.
    const QString driver = world.folder.filePath(u"driver"_s);
    PrintDriverPaths paths;
    paths.installedBackend = driver + u"/system/tolvaran"_s;
    paths.installedDescription = driver + u"/system/tolvaran.ppd"_s;
    paths.shippedBackend = driver + u"/shipped/tolvaran"_s;
    paths.shippedDescription = driver + u"/shipped/tolvaran.ppd"_s;
    QVERIFY(writeFile(paths.shippedBackend, "backend of this build"));
    QVERIFY(writeFile(paths.shippedDescription, "*PPD-Adobe: \"4.3\"\n"));
    // A part that is not installed is a file that does not exist, not an empty one.
    if (!installedBackend.isEmpty())
        QVERIFY(writeFile(paths.installedBackend, installedBackend));
    if (descriptionInstalled)
        QVERIFY(writeFile(paths.installedDescription, "*PPD-Adobe: \"4.3\"\n"));

    PrinterPage page(paths, *world.failedJobs, *world.log, {});
    // The static function and the page's widgets are checked against the same row, so the text and
    // buttons cannot drift away from the state behind them.
    QCOMPARE(int(PrinterPage::driverState(paths)), state);
    QCOMPARE(page.installButton()->text(), button);
    QCOMPARE(page.removeButton()->isEnabled(), removable);
    // Only a typical phrase of the line is looked for, which leaves the rest of the wording free.
    // The line itself is printed if the phrase is not found.
    const QString line = page.driverLine()->text();
    switch (PrinterPage::DriverState(state)) {
    case PrinterPage::DriverState::Current:
        QVERIFY2(line.contains(u"installed and up to date"_s), qPrintable(line));
        break;
    case PrinterPage::DriverState::Outdated:
        QVERIFY2(line.contains(u"not the one of this version"_s), qPrintable(line));
        break;
    case PrinterPage::DriverState::Missing:
        QVERIFY2(line.contains(u"not installed"_s), qPrintable(line));
        break;
    }

    // Installed meanwhile (the installer ran): the line follows when the page looks again.
    QVERIFY(writeFile(paths.installedBackend, "backend of this build"));
    QVERIFY(writeFile(paths.installedDescription, "*PPD-Adobe: \"4.3\"\n"));
    page.refresh();
    QVERIFY(page.driverLine()->text().contains(u"installed and up to date"_s));
}

void TestPrinterPage::buttonsCallThrough_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("install") << u"install"_s;
    QTest::newRow("remove") << u"remove"_s;
    QTest::newRow("printer settings") << u"printer settings"_s;
    QTest::newRow("default application") << u"default application"_s;
}

void TestPrinterPage::buttonsCallThrough()
{
    QFETCH(QString, button);
    PreferencesWorld world;
    PrintDriverPaths paths;
    paths.installedBackend = world.folder.filePath(u"installed"_s);
    // Without an installed backend the Remove button would be disabled, and click() on a disabled
    // button does nothing, so the row for removing would see no call.
    QVERIFY(writeFile(paths.installedBackend, "a backend"));
    QStringList calls;
    PrinterPage::Commands commands;
    commands.installDriver = [&calls] { calls << u"install"_s; };
    commands.uninstallDriver = [&calls] { calls << u"remove"_s; };
    commands.showPrinterPreferences = [&calls] { calls << u"printer settings"_s; };
    commands.makeItDefaultApp = [&calls] { calls << u"default application"_s; };
    // None of the four buttons may lead here. It notes its call all the same, so that a mix-up
    // would show in the list.
    commands.retryAgrain = [&calls] { calls << u"retry"_s; };
    PrinterPage page(paths, *world.failedJobs, *world.log, commands);
    const QHash<QString, QPushButton *> buttons {{u"install"_s, page.installButton()},
                                                 {u"remove"_s, page.removeButton()},
                                                 {u"printer settings"_s, page.printerSettingsButton()},
                                                 {u"default application"_s, page.defaultAppButton()}};
    buttons.value(button)->click();
    // The whole list is compared, so a second call or a call to another command fails as well as a
    // missing one.
    QCOMPARE(calls, QStringList {button});
}

void TestPrinterPage::failedJobsAreListedAndRetried()
{
    PreferencesWorld world;
    world.addFailedJob(u"alice-D3F2UG-Boarding pass.pdf"_s, u"Boarding pass"_s, 60);
    // Added second but with the larger age, 3600 against 60, so it must be listed first. The order
    // of adding would give the opposite result.
    world.addFailedJob(u"alice-D3F2UG-Quarterly report.pdf"_s, u"Quarterly report"_s, 3600);
    int retries = 0;
    PrinterPage::Commands commands;
    // A retry that delivers the oldest job.
    commands.retryAgrain = [&retries, &world] {
        ++retries;
        // Takes the first job of the list, the oldest, so the job for the boarding pass must be
        // the one that remains.
        world.failedJobs->remove(world.failedJobs->jobs().constFirst());
    };
    PrinterPage page(PrintDriverPaths {}, *world.failedJobs, *world.log, commands);
    const QStringList shown = itemTexts(page.failedJobList());
    QCOMPARE(shown.size(), 2);
    // Oldest first, by the titles the jobs were printed with.
    QVERIFY2(shown.at(0).startsWith(u"Quarterly report — "_s), qPrintable(shown.at(0)));
    QVERIFY2(shown.at(1).startsWith(u"Boarding pass — "_s), qPrintable(shown.at(1)));
    QVERIFY(page.retryButton()->isEnabled());
    QVERIFY(page.clearButton()->isEnabled());

    page.retryButton()->click();
    QCOMPARE(retries, 1);
    // The row is gone as soon as click() returns, without a call to refresh() from the test.
    QCOMPARE(page.failedJobList()->count(), 1);
    QVERIFY(page.failedJobList()->item(0)->text().startsWith(u"Boarding pass"_s));
}

void TestPrinterPage::clearAsksFirst_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Delete") << true;
    QTest::newRow("Cancel") << false;
}

void TestPrinterPage::clearAsksFirst()
{
    QFETCH(bool, confirmed);
    PreferencesWorld world;
    const QString first = world.addFailedJob(u"alice-D3F2UG-Boarding pass.pdf"_s, u"Boarding pass"_s, 60);
    const QString second = world.addFailedJob(u"alice-D3F2UG-Invoice.pdf"_s, u"Invoice"_s, 30);
    ScriptedMessagesPort port;
    // The answer is queued before the click, because the question is asked and answered while
    // click() is still running.
    port.questionAnswers.enqueue(confirmed);
    PrinterPage page(PrintDriverPaths {}, *world.failedJobs, *world.log, {});
    page.clearButton()->click();
    // The full text is compared, including the number of jobs, and the single entry shows that the
    // question was asked only once.
    QCOMPARE(port.questions, QStringList {u"Delete 2 failed jobs?\nThey are removed from Failed Jobs and cannot be "
                                          "delivered afterwards."_s});
    // Cancel is the default in both rows, so confirming the question without reading it deletes
    // nothing.
    QCOMPARE(port.shown.constFirst().defaultButton, u"Cancel"_s);
    // One job is checked by its document and the other by the .info file beside it, so between
    // them both kinds of file have to go, or to stay after Cancel.
    QCOMPARE(QFile::exists(first), !confirmed);
    QCOMPARE(QFile::exists(second + u".info"_s), !confirmed);
    QCOMPARE(page.failedJobList()->count(), confirmed ? 0 : 2);
    // With an empty list there is nothing left to clear or retry, so both buttons turn off; after
    // Cancel both remain usable.
    QCOMPARE(page.clearButton()->isEnabled(), !confirmed);
    QCOMPARE(page.retryButton()->isEnabled(), !confirmed);
}

void TestPrinterPage::aJobKeptWhileTheTabIsOpenAppears()
{
    PreferencesWorld world;
    world.addFailedJob(u"alice-D3F2UG-Boarding pass.pdf"_s, u"Boarding pass"_s, 60);
    PrinterPage page(PrintDriverPaths {}, *world.failedJobs, *world.log, {});
    page.show();
    QCOMPARE(page.failedJobList()->count(), 1);
    world.addFailedJob(u"bob-D3F2UG-Invoice.pdf"_s, u"Invoice"_s);
    // The test never calls refresh(): the page has to notice the new job by itself, which may take
    // a moment, hence the polling.
    QTRY_COMPARE(page.failedJobList()->count(), 2);
    QVERIFY(page.retryButton()->isEnabled());
}

void TestPrinterPage::theLogIsReadOnlyWhileOnScreen()
{
    PreferencesWorld world;
    world.writeLog("first line\n");
    QTabWidget window;
    auto *page = new PrinterPage(PrintDriverPaths {}, *world.failedJobs, *world.log, {});
    // The first tab added becomes the current one, so the printer page starts out hidden behind it
    // even when the window is shown.
    window.addTab(new QWidget, u"Other"_s);
    window.addTab(page, u"Printer"_s);
    QVERIFY(!world.log->logWindowVisible());

    window.show();
    QVERIFY(!world.log->logWindowVisible());
    // Switching to the tab makes the page visible, and that alone must start the polling and fetch
    // the text.
    window.setCurrentWidget(page);
    QVERIFY(world.log->logWindowVisible());
    QVERIFY(world.log->polling());
    QCOMPARE(page->logView()->toPlainText(), u"first line\n"_s);
    QVERIFY(page->logView()->isReadOnly());

    window.setCurrentIndex(0);
    QVERIFY(!world.log->logWindowVisible());
    QVERIFY(!world.log->polling());
    world.writeLog("first line\nsecond line\n");
    // Even a direct request to read is ignored while the page is hidden: the file has two lines by
    // now, but the content keeps the first one only.
    world.log->readLogFile();
    QCOMPARE(world.log->logContent(), u"first line\n"_s);

    // Coming back must read at once, so that what was written in the meantime is there without
    // waiting for the next poll.
    window.setCurrentWidget(page);
    QVERIFY(world.log->logWindowVisible());
    QCOMPARE(page->logView()->toPlainText(), u"first line\nsecond line\n"_s);

    // The tab stays selected, but hiding the window hides the page too. What counts is whether the
    // page is visible, not which tab is current.
    window.hide();
    QVERIFY(!world.log->logWindowVisible());
    QVERIFY(!world.log->polling());
    window.show();
    QVERIFY(world.log->logWindowVisible());
}

void TestPrinterPage::theLogStaysAtItsEndUnlessScrolledUp()
{
    PreferencesWorld world;
    QByteArray text = logLines(0, 300);
    world.writeLog(text);
    PrinterPage page(PrintDriverPaths {}, *world.failedJobs, *world.log, {});
    // A fixed height far too small for 300 lines guarantees something to scroll; otherwise value
    // and maximum would both be 0 and the comparison below would prove nothing.
    page.resize(760, 520);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar *bar = page.logView()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    text += logLines(300, 50);
    world.writeLog(text);
    world.log->readLogFile();
    QVERIFY(page.logView()->toPlainText().endsWith(u"line 349\n"_s));
    // The maximum has grown with the text, so the view has to move along to stay at the end.
    QCOMPARE(bar->value(), bar->maximum());

    // Any place other than the end counts as reading further up: the 50 lines added next must
    // arrive in the text without moving the view from 10.
    bar->setValue(10);
    text += logLines(350, 50);
    world.writeLog(text);
    world.log->readLogFile();
    QVERIFY(page.logView()->toPlainText().endsWith(u"line 399\n"_s));
    QCOMPARE(bar->value(), 10);

    // A log that started over (rotated) replaces the text.
    world.writeLog(logLines(1000, 3));
    world.log->readLogFile();
    QCOMPARE(page.logView()->toPlainText(), QString::fromUtf8(logLines(1000, 3)));
}

QTEST_MAIN(TestPrinterPage)
#include "tst_printerpage.moc"
