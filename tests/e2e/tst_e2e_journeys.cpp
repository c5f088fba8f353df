/*
 * Tests the program from outside, as its user would: jobs are written into the spool, a run with
 * --trigger announces them, and key presses or tray menu clicks do the rest. Results are read back
 * from the accessibility tree, the tray menu, the program's lists and the files in the destination
 * folders. init() builds the buses, panel and notification server before a test starts the
 * program, and cleanup() ends the program before taking them down. The program runs in a process
 * of its own, so its effects are polled for up to kWaitMs instead of being expected at once.
 */
#include <QtTest>

#include "desktopsession.h"
#include "driverinstall.h"
#include "e2edestinations.h"
#include "e2efixture.h"
#include "traypanel.h"
#include "support/atspi.h"
#include "support/fakenotificationserver.h"
#include "support/textpdfs.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSet>

#include <memory>
#include <optional>

using namespace e2e_destinations;
using namespace Qt::StringLiterals;

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

// Destination names with repeated initials, so that typing a letter has a choice to make.
QString destinationName(int number)
{
    // The word is picked by the number modulo 8 and the number is padded to two digits: 1 gives
    // "Binder 01", 8 wraps to "Archive 08" and 37 gives "Folder 37". The number keeps names unique
    // when a word comes round again, as with "Binder 01" and "Binder 09".
    static const QStringList words {u"Archive"_s, u"Binder"_s, u"Cabinet"_s, u"Drawer"_s, u"Envelope"_s,
                                    u"Folder"_s, u"Gallery"_s, u"Hamper"_s};
    return u"%1 %2"_s.arg(words.at(number % words.size())).arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

// Journeys through the real program's windows on a desktop of the test's own (an X server, a
// session bus with a tray panel and a notification server, the accessibility bus), each in a
// fresh world: the chooser with few and many destinations used with the keyboard alone, collected
// jobs reordered and delivered from the tray, and quitting from the tray in the middle of a batch.
class Test_e2e_journeys : public QObject
{
    Q_OBJECT

public:
    // The display is needed at construction, which QTEST_MAIN could not supply, as it
    // default-constructs the test object.
    explicit Test_e2e_journeys(const QString &display) : m_display(display) { }

private slots:
    void init();
    void cleanup();

    void chooserIsUsedWithTheKeyboard_data();
    void chooserIsUsedWithTheKeyboard();
    void collectedJobsAreReorderedAndDeliveredFromTheTray();
    void quitFromTheTrayDuringABatchLosesNothing();
    void recentDeliveriesAreRevealedAndDeliveredAgain();
    void failedJobsAreCountedAndRetriedFromTheTray();

private:
    QString folder(const QString &name) const { return m_folders->filePath(name); }
    // Imports that many folder destinations, named by destinationName(), each with a folder of its name.
    bool importFolderDestinations(int count);
    // Waits for a window to appear, while windowShown() looks only once. Tests therefore poll
    // windowShown() to see a window go away.
    std::optional<AccessibleRef> waitForWindow(const QString &title) const;
    bool windowShown(const QString &title) const;
    bool xdotool(const QStringList &arguments, QByteArray *output = nullptr) const;
    bool keys(const QStringList &names) const;
    // The tray menu's entry of that label, read afresh; null when there is none.
    std::optional<TrayMenuNode> trayEntry(const QString &label) const;
    // Waits for the entry to appear before clicking; false when it did not appear in time or the
    // click failed.
    bool clickTray(const QString &label) const;

    QString m_display;
    std::unique_ptr<QTemporaryDir> m_folders;
    std::unique_ptr<E2EWorld> m_world;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::unique_ptr<TrayPanel> m_panel;
    std::unique_ptr<FakeNotificationServer> m_notifications;
    // QDBusConnection has no default constructor, so this begins as an unconnected one and init()
    // assigns the real connection.
    QDBusConnection m_desktopServices {QString()};
};

void Test_e2e_journeys::init()
{
    // Checked before anything is built, so that a skipped test leaves m_world null and cleanup()
    // has nothing to take down.
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("xdotool is not installed (scripts/setup.sh --test)");
    m_folders = std::make_unique<QTemporaryDir>();
    m_world = std::make_unique<E2EWorld>();
    // The bus has to run first: the accessibility bus, the panel and the notification server below
    // are all reached through its address.
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    // The same display that xdotool() sends its keys to; with another one the key presses would
    // never reach the program's windows.
    m_world->setDisplay(m_display);
    QVERIFY(installDriverUnder(folder(u"driver"_s), kWaitMs));
    m_world->setDriverRoot(folder(u"driver"_s));
    m_a11y = std::make_unique<AccessibilityBus>(m_world->busAddress());
    QVERIFY(m_a11y->isValid());
    // The panel and the notification server are up before any test calls startInstance(), so the
    // program finds both from its start.
    m_panel = std::make_unique<TrayPanel>();
    QVERIFY(m_panel->start(m_world->busAddress()));
    m_desktopServices = QDBusConnection::connectToBus(m_world->busAddress(), u"journeys-desktop-services"_s);
    m_notifications = std::make_unique<FakeNotificationServer>();
    QVERIFY(m_notifications->serveOn(m_desktopServices));
}

void Test_e2e_journeys::cleanup()
{
    // Null when init() skipped the test before it made the world.
    if (!m_world)
        return;
    if (QTest::currentTestFailed()) {
        saveJourneyScreenshot(u"journeys-failed-"_s + QString::fromLatin1(QTest::currentTestFunction()));
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
        qInfo() << "spool:" << m_world->spoolEntries() << "failed jobs:" << QDir(m_world->failedJobsDir()).entryList(QDir::Files)
                << "desktop:" << m_world->delivered();
        for (const FakeNotificationServer::Banner &banner : std::as_const(m_notifications->banners))
            qInfo() << "banner:" << banner.summary << banner.body;
    }
    // The program is stopped while its bus, panel and notification server still exist. What went
    // wrong is only kept here and checked on the last line, because a failing QVERIFY2 returns at
    // once and would leave the rest standing.
    const QString problem = m_world->finishInstances();
    m_world.reset();
    m_panel.reset();
    m_a11y.reset();
    m_notifications.reset();
    // The name has to be released for the next test: connectToBus() hands back an existing
    // connection of the same name, which would still belong to this test's bus.
    QDBusConnection::disconnectFromBus(u"journeys-desktop-services"_s);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Numbers run from 1 to count, as the tests' own loops do. False when a folder cannot be made or
// the import fails.
bool Test_e2e_journeys::importFolderDestinations(int count)
{
    QList<Destination> destinations;
    for (int number = 1; number <= count; ++number) {
        const QString name = destinationName(number);
        if (!QDir().mkpath(folder(name)))
            return false;
        // The order value rises with the number, from -99 for 1 to -60 for 40. The keyboard rows
        // below count on the cells standing in number order.
        destinations.append({name, u"F"_s, {{u"output_dir"_s, folderUrl(folder(name))}}, u"%t.pdf"_s,
                             {{u"order"_s, number - 100}}});
    }
    return importDestinations(*m_world, destinations) == 0;
}

void Test_e2e_journeys::chooserIsUsedWithTheKeyboard_data()
{
    QTest::addColumn<int>("destinations");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("chosen");

    // The first cell is already selected when the chooser opens, so Return alone takes it.
    QTest::newRow("one, Return") << 1 << QStringList {u"Return"_s} << destinationName(1);
    // The first whose name begins with the letter, then one to the right and one row down.
    QTest::newRow("twelve, letter and arrows") << 12 << QStringList {u"c"_s, u"Right"_s, u"Down"_s, u"Return"_s} << destinationName(8);
    // Past the screen's bottom: the grid scrolls to the chosen cell.
    QTest::newRow("forty, scrolled down") << 40 << QStringList(7, u"Down"_s) + QStringList {u"Right"_s, u"Return"_s} << destinationName(37);
    // No chosen name means that nothing may be delivered: the test leaves out its check of the
    // selected cell and expects all forty folders to stay empty.
    QTest::newRow("forty, Escape") << 40 << QStringList {u"Down"_s, u"Escape"_s} << QString();
}

void Test_e2e_journeys::chooserIsUsedWithTheKeyboard()
{
    QFETCH(int, destinations);
    QFETCH(QStringList, keys);
    QFETCH(QString, chosen);
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QVERIFY(importFolderDestinations(destinations));
    QVERIFY(test_support::writeTextPdf(world.spoolDir() + u"/"_s + jobName(u"Report.pdf"_s), {u"Report"_s}));
    // The job names no destination, which is what brings up the chooser. Jobs written with
    // infoFor() name theirs and are delivered without asking.
    QVERIFY(test_support::writeFile(world.spoolDir() + u"/"_s + jobName(u"Report.pdf"_s) + u".info"_s, "TITLE=Report\n"));
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);

    const std::optional<AccessibleRef> chooser = waitForWindow(u"Choose Destination"_s);
    QVERIFY(chooser);
    // The window can be shown before its cells are there, so the first cell is awaited before
    // anything is measured or typed.
    QVERIFY(m_a11y->waitFor(*chooser, u"list item"_s, destinationName(1), kWaitMs));
    // Wholly on the screen, whatever it holds.
    const QList<int> box = m_a11y->extents(*chooser);
    // The four numbers are x, y, width and height. The size is checked first because the next
    // check indexes all of them; a window at x 700 and 600 wide would end at 1300, past the 1280
    // limit, and fail.
    QCOMPARE(box.size(), 4);
    QVERIFY2(box[0] >= 0 && box[1] >= 0 && box[0] + box[2] <= 1280 && box[1] + box[3] <= 800,
             qPrintable(u"%1,%2 %3x%4"_s.arg(box[0]).arg(box[1]).arg(box[2]).arg(box[3])));
    QTest::qWait(400);
    // Turns the row's name into part of a file name: "forty, scrolled down" becomes
    // "forty-scrolled-down".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-');
    saveJourneyScreenshot(u"journeys-chooser-"_s + tag + u"-1"_s);
    // The last key closes the chooser, so it is held back until the selection has been checked.
    // For the row with Return alone this list is empty, and keys() accepts that without running
    // xdotool. The local variable hides the method, hence this->.
    QVERIFY(this->keys(keys.mid(0, keys.size() - 1)));
    QTest::qWait(400);
    saveJourneyScreenshot(u"journeys-chooser-"_s + tag + u"-2"_s);
    if (!chosen.isEmpty()) {
        // The arrows move in rows of five: "c" selects "Cabinet 02", Right goes to 3 and Down to
        // 8. In the grid of forty, seven times Down leads from 1 to 36 and Right to 37.
        const std::optional<AccessibleRef> cell = m_a11y->find(*chooser, u"list item"_s, chosen);
        QVERIFY(cell);
        QVERIFY(m_a11y->hasState(*cell, AccessibleState::Selected));
        // The chosen cell is in the chooser's shown area, not scrolled out of it.
        const QList<int> cellBox = m_a11y->extents(*cell);
        // Only the vertical position matters for scrolling. With the chooser at y 100 and 600
        // high, a cell at 680 that is 40 high ends at 720, below the edge at 700, and fails. The
        // message uses value() because the box may have come back without four numbers.
        QVERIFY2(cellBox.size() == 4 && cellBox[1] >= box[1] && cellBox[1] + cellBox[3] <= box[1] + box[3],
                 qPrintable(u"cell at %1 height %2"_s.arg(cellBox.value(1)).arg(cellBox.value(3))));
    }
    QVERIFY(this->keys({keys.constLast()}));

    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(u"Choose Destination"_s), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    // Every folder is looked at, not just the chosen one, so a job delivered to a neighbouring
    // cell or to two destinations is caught.
    for (int number = 1; number <= destinations; ++number) {
        const QString name = destinationName(number);
        const QStringList expected = name == chosen ? QStringList {u"Report.pdf"_s} : QStringList();
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder(name)).entryList(QDir::Files), expected, kWaitMs);
    }
}

void Test_e2e_journeys::collectedJobsAreReorderedAndDeliveredFromTheTray()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QVERIFY(importFolderDestinations(3));
    // This is "Cabinet 02", the cell one step right of the first, which is why each round below
    // presses Right once.
    const QString binder = destinationName(2);
    // Shift+Return in the chooser collects the job for the chosen destination.
    for (const QString &title : {u"Agenda"_s, u"Budget"_s, u"Closing"_s}) {
        const QString job = world.spoolDir() + u"/"_s + jobName(title + u".pdf"_s);
        QVERIFY(test_support::writeTextPdf(job, {title}));
        QVERIFY(test_support::writeFile(job + u".info"_s, (u"TITLE="_s + title + u"\n"_s).toUtf8()));
        QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
        QVERIFY(waitForWindow(u"Choose Destination"_s));
        QTest::qWait(300);
        if (title == u"Agenda"_s)
            saveJourneyScreenshot(u"journeys-collect-1-chooser"_s);
        QVERIFY(keys({u"Right"_s, u"shift+Return"_s}));
        // The chooser has to be gone before the next round, or waitForWindow() could find this one
        // again and the keys would go to a closing window.
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(u"Choose Destination"_s), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    }
    // Three jobs for one destination make one collection, not three, and nothing reaches the
    // folder until it is delivered.
    QTRY_COMPARE_WITH_TIMEOUT(listOf(world, u"ListCollected"_s).size(), qsizetype(1), kWaitMs);
    QCOMPARE(QDir(folder(binder)).entryList(QDir::Files), QStringList());

    // The tray names the collection by its destination, and reorders it in a window that has the keyboard.
    const QString collected = u"Collected: 3 pages in 3 documents for “%1”"_s.arg(binder);
    QTRY_VERIFY_WITH_TIMEOUT(trayEntry(collected), kWaitMs);
    QVERIFY(clickTray(u"Reorder…"_s));
    const std::optional<AccessibleRef> reorder = waitForWindow(u"Reorder Collected Documents"_s);
    QVERIFY(reorder);
    // Being shown is not enough: xdotool types into whichever window has the keyboard, so the keys
    // wait until this one is active.
    QTRY_VERIFY_WITH_TIMEOUT(m_a11y->hasState(*reorder, AccessibleState::Active), kWaitMs);
    QTest::qWait(300);
    saveJourneyScreenshot(u"journeys-collect-2-reorder"_s);
    // Agenda to the end, with the keyboard: Move Down twice, then OK.
    QVERIFY(keys({u"alt+d"_s, u"alt+d"_s}));
    QTest::qWait(300);
    saveJourneyScreenshot(u"journeys-collect-3-reordered"_s);
    QVERIFY(keys({u"Return"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(u"Reorder Collected Documents"_s), kWaitMs);
    // Waits until the program itself holds the new order, so that delivery does not start from the
    // old one. Budget would be first after a single move too; the page texts at the end prove the
    // whole order.
    QTRY_COMPARE_WITH_TIMEOUT(listOf(world, u"ListCollected"_s).first().toObject().value(u"documents"_s).toArray().first().toObject().value(u"title"_s).toString(),
                              u"Budget"_s, kWaitMs);

    QVERIFY(clickTray(u"Deliver Now"_s));
    const std::optional<AccessibleRef> prompt = waitForWindow(u"Tolvaran"_s);
    QVERIFY(prompt);
    QTest::qWait(300);
    saveJourneyScreenshot(u"journeys-collect-4-deliver"_s);
    // Selects the name already in the field, so that the typed one replaces it instead of being
    // added to it.
    QVERIFY(keys({u"ctrl+a"_s}));
    QVERIFY(xdotool({u"type"_s, u"--delay"_s, u"50"_s, u"Minutes"_s}));
    QVERIFY(keys({u"Return"_s}));
    const QString joined = folder(binder) + u"/Minutes.pdf"_s;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(joined), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(listOf(world, u"ListCollected"_s).isEmpty(), kWaitMs);
    QCOMPARE(test_support::pdfInfoField(joined, u"Pages"_s), u"3"_s);
    // One page for each document, in the order set in the reorder window and not the order of
    // printing.
    QCOMPARE(test_support::pdfPageTexts(joined), (QStringList {u"Budget"_s, u"Closing"_s, u"Agenda"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(!trayEntry(collected), kWaitMs);
}

void Test_e2e_journeys::quitFromTheTrayDuringABatchLosesNothing()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QVERIFY(importFolderDestinations(1));
    const QString target = folder(destinationName(1));
    // Enough jobs that the batch is still running when Quit is clicked after the first 20 or more
    // deliveries.
    constexpr int jobs = 300;
    QStringList titles;
    for (int number = 1; number <= jobs; ++number) {
        const QString title = u"Job %1"_s.arg(number, 3, 10, QLatin1Char('0'));
        // The numbers are padded to three digits, so the list is already in the order in which
        // QDir sorts the names and can be compared directly later on.
        titles << title + u".pdf"_s;
        QVERIFY(world.writeJob(jobName(title + u".pdf"_s), infoFor(title, destinationName(1))));
    }
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(target).entryList(QDir::Files).size() >= 20, kWaitMs);
    QVERIFY(clickTray(u"Quit"_s));
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    QCOMPARE(world.instance().exitStatus(), QProcess::NormalExit);
    QCOMPARE(world.instance().exitCode(), 0);
    // Read only after the process has ended, when no further file can land between this listing
    // and the look into the spool.
    const QStringList deliveredFirst = QDir(target).entryList(QDir::Files);
    QVERIFY2(deliveredFirst.size() < jobs, "the batch ended before Quit could be tried in its middle");
    // Every job is either delivered or still waiting in the spool, never both.
    QSet<QString> waiting;
    for (const QString &entry : world.spoolEntries()) {
        // Cuts off the prefix that jobName() puts before each name, leaving names that compare
        // with the delivered files. The .info files are passed over so that each job counts once.
        if (!entry.endsWith(u".info"_s))
            waiting.insert(entry.mid(jobName(QString()).size()));
    }
    // With 120 files delivered, 180 must be waiting. The sum alone would also hold if one job were
    // lost and another were in both places, so the loop below looks for names found in both.
    QCOMPARE(qsizetype(waiting.size()) + deliveredFirst.size(), qsizetype(jobs));
    for (const QString &file : deliveredFirst)
        QVERIFY2(!waiting.contains(file), qPrintable(file));

    // The next start takes up the rest, each once.
    QVERIFY(world.startInstance());
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
    // The list must match exactly: a missing job or a second copy under another name would both
    // make it differ.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(target).entryList(QDir::Files), titles, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    QVERIFY(QDir(world.failedJobsDir()).entryList(QDir::Files).isEmpty());
}

void Test_e2e_journeys::recentDeliveriesAreRevealedAndDeliveredAgain()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QVERIFY(importFolderDestinations(2));
    const QString first = folder(destinationName(1));
    const QString second = folder(destinationName(2));
    // More than the history keeps.
    constexpr int jobs = 210;
    for (int number = 1; number <= jobs; ++number) {
        const QString title = u"Job %1"_s.arg(number, 3, 10, QLatin1Char('0'));
        QVERIFY(world.writeJob(jobName(title + u".pdf"_s), infoFor(title, destinationName(1))));
    }
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(first).entryList(QDir::Files).size(), qsizetype(jobs), kWaitMs);
    // Of 210 deliveries the history holds 200, so its limit has been reached before the tray menu
    // is looked at.
    QTRY_COMPARE_WITH_TIMEOUT(listOf(world, u"ListHistory"_s).size(), qsizetype(200), kWaitMs);

    // The newest delivery's file moved away: the tray no longer offers to reveal or open it.
    const QString newest = first + u"/Job 210.pdf"_s;
    QVERIFY(QFile::rename(newest, folder(u"Job 210 moved.pdf"_s)));
    std::optional<TrayMenuNode> recent;
    // The menu is read anew at each try, and the assignment leaves the last one read in recent for
    // the checks that follow. It lists ten deliveries, the newest first.
    QTRY_VERIFY_WITH_TIMEOUT((recent = trayEntry(u"Recent"_s)) && recent->children.size() == 10, kWaitMs);
    const TrayMenuNode &moved = recent->children.constFirst();
    QVERIFY2(moved.label().startsWith(u"Job 210 → "_s), qPrintable(moved.label()));
    // A menu entry without an "enabled" property counts as enabled, so the property has to be
    // there and false for each action.
    for (const TrayMenuNode &action : moved.children)
        QVERIFY2(action.properties.value(u"enabled"_s, true).toBool() == false, qPrintable(action.label()));

    // The one before goes again, to the second destination; the first keeps its file.
    const TrayMenuNode &before = recent->children.at(1);
    QVERIFY2(before.label().startsWith(u"Job 209 → "_s), qPrintable(before.label()));
    // These pointers lead into the tree held by recent and are valid only until it is assigned
    // again after the click.
    const TrayMenuNode *again = before.find(u"Deliver Again to"_s);
    QVERIFY(again);
    const TrayMenuNode *to = again->find(destinationName(2));
    QVERIFY(to);
    // Clicked by the id found under Job 209's own entry. A search for the destination's name from
    // the top of the menu, as clickTray() does, would not say which delivery is meant.
    QVERIFY(clickTrayMenuEntry(m_world->bus(), m_panel->newestItemService(), to->id));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(second).entryList(QDir::Files), QStringList {u"Job 209.pdf"_s}, kWaitMs);
    QVERIFY(QFileInfo::exists(first + u"/Job 209.pdf"_s));
    // Delivering again is a delivery of its own: it becomes the newest entry, now with the second
    // destination in its label.
    QTRY_VERIFY_WITH_TIMEOUT((recent = trayEntry(u"Recent"_s)) && recent->children.constFirst().label().startsWith(u"Job 209 → "_s + destinationName(2)),
                             kWaitMs);

    // The History tab shows what the history keeps, newest first.
    QCOMPARE(world.bus().call(QDBusMessage::createMethodCall(u"com.mendrel.Tolvaran"_s, u"/com/mendrel/Tolvaran"_s,
                                                             u"com.mendrel.Tolvaran.Scripting"_s, u"SnowPreferences"_s),
                              QDBus::Block, kWaitMs)
                 .type(),
             QDBusMessage::ReplyMessage);
    const std::optional<AccessibleRef> window = waitForWindow(u"Tolvaran"_s);
    QVERIFY(window);
    const std::optional<AccessibleRef> tab = m_a11y->waitFor(*window, u"page tab"_s, u"History"_s, kWaitMs);
    QVERIFY(tab);
    QVERIFY(m_a11y->doAction(*tab, m_a11y->actions(*tab).value(0)));
    QVERIFY(m_a11y->waitFor(*window, QString(), u"Delivery history"_s, kWaitMs));
    QTest::qWait(500);
    saveJourneyScreenshot(u"journeys-history-tab"_s);
}

void Test_e2e_journeys::failedJobsAreCountedAndRetriedFromTheTray()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    // A folder that cannot be made: a file has the place of its parent.
    const QString drive = folder(u"Drive"_s);
    const QString outbox = drive + u"/Outbox"_s;
    // With a plain file named "Drive", the path "Drive/Outbox" cannot be created, so all three
    // deliveries fail, even for root.
    QVERIFY(test_support::writeFile(drive, "in the way"));
    QCOMPARE(importDestinations(world, {{u"outbox"_s, u"F"_s, {{u"output_dir"_s, folderUrl(outbox)}}}}), 0);
    for (const QString &title : {u"Letter"_s, u"Invoice"_s, u"Receipt"_s})
        QVERIFY(world.writeJob(jobName(title + u".pdf"_s), infoFor(title, u"outbox"_s)));
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList({u"*.pdf"_s}, QDir::Files).size(), qsizetype(3), kWaitMs);
    // The count is part of the label, so finding the entry also proves the number the tray shows.
    QTRY_VERIFY_WITH_TIMEOUT(trayEntry(u"Retry Failed Jobs (3)"_s), kWaitMs);

    // The cause is removed before the retry; with the file still there, the jobs would fail again.
    QVERIFY(QFile::remove(drive));
    QVERIFY(QDir().mkpath(outbox));
    QVERIFY(clickTray(u"Retry Failed Jobs (3)"_s));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(outbox).entryList(QDir::Files),
                              (QStringList {u"Invoice.pdf"_s, u"Letter.pdf"_s, u"Receipt.pdf"_s}), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList({u"*.pdf"_s}, QDir::Files).isEmpty(), kWaitMs);
    // The entry stays in the menu when nothing is left to retry, with its count down to zero.
    QTRY_VERIFY_WITH_TIMEOUT(trayEntry(u"Retry Failed Jobs (0)"_s), kWaitMs);
}

std::optional<AccessibleRef> Test_e2e_journeys::waitForWindow(const QString &title) const
{
    return m_a11y->waitForShownWindow(title, kWaitMs);
}

bool Test_e2e_journeys::windowShown(const QString &title) const
{
    return m_a11y->shownWindow(title).has_value();
}

bool Test_e2e_journeys::xdotool(const QStringList &arguments, QByteArray *output) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the tool alone, in a copy of the environment; the test's own process keeps its
    // DISPLAY.
    environment.insert(u"DISPLAY"_s, m_display);
    tool.setProcessEnvironment(environment);
    tool.start(u"xdotool"_s, arguments);
    // A tool that did not start or did not end in time gives false here, before its exit status is
    // asked for. The output is handed over even after a failure.
    const bool ran = tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (output)
        *output = tool.readAllStandardOutput();
    return ran;
}

bool Test_e2e_journeys::keys(const QStringList &names) const
{
    // All keys go in one run, 120 ms apart, in xdotool's notation, such as "shift+Return" for a
    // combination.
    return names.isEmpty() || xdotool(QStringList {u"key"_s, u"--delay"_s, u"120"_s} + names);
}

std::optional<TrayMenuNode> Test_e2e_journeys::trayEntry(const QString &label) const
{
    // Asked for each time, since a restarted program registers a new tray item. Without one there
    // is no menu to read.
    const QString icon = m_panel->newestItemService();
    if (icon.isEmpty())
        return std::nullopt;
    // As a panel does before it shows the menu: the program brings its entries up to date.
    m_world->bus().call(QDBusMessage::createMethodCall(icon, u"/MenuBar"_s, u"com.canonical.dbusmenu"_s, u"AboutToShow"_s) << 0);
    const TrayMenuNode root = trayMenu(m_world->bus(), icon);
    // Returned as a copy, because the tree it was found in ends with this function.
    if (const TrayMenuNode *found = root.find(label))
        return *found;
    return std::nullopt;
}

bool Test_e2e_journeys::clickTray(const QString &label) const
{
    std::optional<TrayMenuNode> entry;
    QDeadlineTimer deadline(kWaitMs);
    // A loop of its own, as the QTRY macros leave the function with a plain return and cannot be
    // used where a bool is due. Each try reads the whole menu again, 100 ms apart.
    while (!(entry = trayEntry(label)) && !deadline.hasExpired())
        QTest::qWait(100);
    // After a timeout the entry is empty and nothing is clicked.
    return entry && clickTrayMenuEntry(m_world->bus(), m_panel->newestItemService(), entry->id);
}

TOLVARAN_DESKTOP_TEST_MAIN(Test_e2e_journeys)

#include "tst_e2e_journeys.moc"
