/*
 * Exercises HistoryPage and RecentMenu from stored entries through to the command a user's action
 * ends in. init() builds a store, a history and a page in a temporary folder, with commands that
 * write a line to m_calls and touch no file themselves. A test then adds entries, selects a row,
 * uses a button or menu through act() and compares m_calls with the expected line. Entries marked
 * as delivered get a real file on disk, because the page offers actions only while that file
 * exists.
 */
#include "store/context_ext.h"
#include "support/scriptedmessagesport.h"
#include "store/deliveryhistory.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "ui/historypage.h"
#include "ui/recentmenu.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

// The History tab and the tray's Recent submenu over a real history file and destination store;
// the commands record what they were asked.
class TestHistoryPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() before and cleanup() after each test and each data row, so no row sees
    // the entries of another.
    void init();
    void cleanup();
    void listShowsEntriesNewestFirst();
    void actionsCallThrough_data();
    void actionsCallThrough();
    void goneFilesOfferNothing();
    // Borrows the other test's table, so each way to act on an entry is also tried with its file
    // gone.
    void fileGoneAfterItsActionsWereShownIsReported_data() { actionsCallThrough_data(); }
    void fileGoneAfterItsActionsWereShownIsReported();
    void keepingNoneForgets();
    void recentShowsTheLastTen();
    void screenshotOfTheTab();

private:
    HistoryEntry add(const QString &title, const QString &destination, bool delivered, int minutesAgo);
    void select(int row);
    // Takes the action of actionsCallThrough's table on the selected entry; meanwhile runs after
    // its button or menu is there and before it is used.
    void act(const QString &action, const std::function<void()> &meanwhile = [] { });

    // Declared in order of dependence: members are destroyed in reverse, so the page goes before
    // the history and store it uses, and the folder goes last.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<DestinationStore> m_store;
    std::unique_ptr<DeliveryHistory> m_history;
    std::unique_ptr<HistoryPage> m_page;
    QStringList m_calls;
    // Stands in for the stored preference; the page reads and changes it through the commands set
    // in init().
    bool m_keep = true;
};

void TestHistoryPage::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<DestinationStore>(m_folder->filePath(QStringLiteral("store")));
    int order = 0;
    for (const char *name : {"Desktop", "Books"}) {
        auto *record = qobject_cast<DestinationItem *>(
            insertNewEntity(m_store->managedObjectContext(), DestinationItem::entityName()));
        record->setName(QString::fromUtf8(name));
        record->setRecid(QStringLiteral("r%1").arg(order));
        record->setType(QStringLiteral("F"));
        // Incremented last, since the recid above uses the same number: Desktop becomes r0 at
        // position 0, Books r1 at position 1.
        record->setOrder(order++);
    }
    m_history = std::make_unique<DeliveryHistory>(m_folder->filePath(QStringLiteral("history.sqlite")));
    // One test object serves all the tests, so what an earlier one recorded has to be dropped
    // here.
    m_calls.clear();
    m_keep = true;
    HistoryPage::Commands commands;
    commands.entry.reveal = [this](const QString &path) { m_calls << QStringLiteral("reveal ") + path; };
    commands.entry.open = [this](const QString &path) { m_calls << QStringLiteral("open ") + path; };
    commands.entry.deliverAgain = [this](qint64 id, const QString &destination) {
        m_calls << QStringLiteral("again %1 to '%2'").arg(id).arg(destination);
        return true;
    };
    commands.keepsHistory = [this] { return m_keep; };
    // Forgetting is the command's work, not the page's: switching off clears the history, and the
    // page's list empties because it follows the history.
    commands.setKeepHistory = [this](bool keep) {
        m_keep = keep;
        if (!keep)
            m_history->clear();
    };
    DestinationStore *store = m_store.get();
    // The page gets a function that fetches the context when asked. It goes through a plain
    // pointer, so the store must outlive the page.
    m_page = std::make_unique<HistoryPage>(*m_history, [store] { return store->managedObjectContext(); }, commands);
}

void TestHistoryPage::cleanup()
{
    // The page refers to the history and reaches into the store, and both keep files in the
    // folder, so the teardown runs from the user of a thing to the thing itself.
    m_page.reset();
    m_history.reset();
    m_store.reset();
    m_folder.reset();
}

// Returns the first entry of the history, which is the newest. That is the one just added only if
// no other is more recent, so callers add entries from oldest to newest.
HistoryEntry TestHistoryPage::add(const QString &title, const QString &destination, bool delivered, int minutesAgo)
{
    HistoryEntry entry;
    entry.time = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    entry.title = title;
    // Matches the recids given in init(); a name other than Desktop counts as Books.
    entry.destinationId = destination == QLatin1String("Desktop") ? QStringLiteral("r0") : QStringLiteral("r1");
    entry.destinationName = destination;
    entry.resultPath = m_folder->filePath(title + QStringLiteral(".pdf"));
    if (delivered) {
        // A small file really has to exist at the path, or the page would treat the entry as one
        // whose document is gone.
        QFile file(entry.resultPath);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4\n%%EOF\n");
    } else {
        entry.failure = QStringLiteral("The folder is read-only");
    }
    // QVERIFY leaves the enclosing function with a plain return, which does not compile in one
    // that returns a value. The lambda returns nothing, so the checks can be made inside it.
    [&] {
        QVERIFY(m_history->add(entry));
        QVERIFY(m_history->flush());
    }();
    return m_history->entries().constFirst();
}

void TestHistoryPage::select(int row)
{
    m_page->list()->setCurrentItem(m_page->list()->topLevelItem(row));
}

void TestHistoryPage::listShowsEntriesNewestFirst()
{
    QCOMPARE(m_page->list()->topLevelItemCount(), 0);
    add(QStringLiteral("Letter"), QStringLiteral("Desktop"), true, 5);
    add(QStringLiteral("Scan"), QStringLiteral("Books"), false, 1);
    // The page follows the history as it changes.
    QTreeWidget *list = m_page->list();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(HistoryPage::TitleColumn), QStringLiteral("Scan"));
    QCOMPARE(list->topLevelItem(0)->text(HistoryPage::DestinationColumn), QStringLiteral("Books"));
    QCOMPARE(list->topLevelItem(0)->text(HistoryPage::ResultColumn), QStringLiteral("Failed: The folder is read-only"));
    QCOMPARE(list->topLevelItem(1)->text(HistoryPage::ResultColumn),
             QDir::toNativeSeparators(m_folder->filePath(QStringLiteral("Letter.pdf"))));
    // Nothing is selected yet, so there is no entry a button could act on.
    QVERIFY(!m_page->revealButton()->isEnabled());
}

// An action is a word, with a number if it goes through a menu: the position in the context menu,
// or in the submenu for delivering again. The placeholders are filled in by the test, as path and
// id are not known until the entry exists.
void TestHistoryPage::actionsCallThrough_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("call");
    QTest::newRow("Reveal") << "reveal" << "reveal {path}";
    QTest::newRow("Open") << "open" << "open {path}";
    QTest::newRow("Return opens") << "return" << "open {path}";
    QTest::newRow("context menu: Reveal") << "menu 0" << "reveal {path}";
    QTest::newRow("again: the chooser") << "again 0" << "again {id} to ''";
    // Position 3 is Books, because the separator counts as an action too: Choose is 0, the
    // separator 1, Desktop 2.
    QTest::newRow("again: a destination") << "again 3" << "again {id} to 'r1'";
}

void TestHistoryPage::actionsCallThrough()
{
    QFETCH(QString, action);
    QFETCH(QString, call);
    const HistoryEntry letter = add(QStringLiteral("Letter"), QStringLiteral("Desktop"), true, 5);
    add(QStringLiteral("Other"), QStringLiteral("Desktop"), true, 1);
    // Other is newer and takes row 0, so Letter is in row 1. Picking a row that is not the first
    // shows that the selection decides.
    select(1);
    act(action);
    call.replace(QStringLiteral("{path}"), letter.resultPath).replace(QStringLiteral("{id}"), QString::number(letter.id));
    QCOMPARE(m_calls, QStringList {call});
}

void TestHistoryPage::act(const QString &action, const std::function<void()> &meanwhile)
{
    if (action == QLatin1String("reveal") || action == QLatin1String("open") || action == QLatin1String("return")) {
        meanwhile();
        if (action == QLatin1String("reveal"))
            QTest::mouseClick(m_page->revealButton(), Qt::LeftButton);
        else if (action == QLatin1String("open"))
            QTest::mouseClick(m_page->openButton(), Qt::LeftButton);
        else
            emit m_page->list()->itemActivated(m_page->list()->currentItem(), 0);
        return;
    }
    // The caller owns the menu, and its actions die with it, so it is held until the triggered
    // command has run.
    const std::unique_ptr<QMenu> menu = m_page->actionsMenu();
    QVERIFY(menu);
    QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    if (action.startsWith(QLatin1String("again")))
        actions = actions.at(2)->menu()->actions(); // Choose…, a separator, Desktop, Books
    // Runs after the menu was built, so its actions were made while the file was still there, as
    // with a menu the user has left open.
    meanwhile();
    // Takes the part after the space as the position: "again 3" gives 3.
    actions.at(action.section(QLatin1Char(' '), 1).toInt())->trigger();
    // Gives a command that was put off to the event loop the chance to run before the caller looks
    // at m_calls.
    QCoreApplication::processEvents();
}

void TestHistoryPage::fileGoneAfterItsActionsWereShownIsReported()
{
    QFETCH(QString, action);
    ScriptedMessagesPort port;
    const HistoryEntry letter = add(QStringLiteral("Letter"), QStringLiteral("Desktop"), true, 5);
    add(QStringLiteral("Other"), QStringLiteral("Desktop"), true, 1);
    select(1);
    QVERIFY(m_page->revealButton()->isEnabled());
    // Renaming takes the file from its path just as deleting does. The lambda runs inside act(),
    // between showing the action and using it.
    act(action, [&letter] { QVERIFY(QFile::rename(letter.resultPath, letter.resultPath + QStringLiteral(".moved"))); });
    // Nothing is revealed, opened or delivered; the user hears why, and the buttons follow.
    QCOMPARE(m_calls, QStringList());
    QCOMPARE(port.alerts, QStringList {QStringLiteral("“Letter” is no longer there\n%1 was moved or deleted after it was delivered.")
                                           .arg(letter.resultPath)});
    // Only the actions without a number use the page's buttons or list; for those, the buttons
    // must have gone off as well.
    if (!action.contains(QLatin1Char(' '))) {
        QVERIFY(!m_page->revealButton()->isEnabled());
        QVERIFY(!m_page->openButton()->isEnabled());
        QVERIFY(!m_page->deliverAgainButton()->isEnabled());
    }
}

void TestHistoryPage::goneFilesOfferNothing()
{
    const HistoryEntry letter = add(QStringLiteral("Letter"), QStringLiteral("Desktop"), true, 5);
    QVERIFY(QFile::remove(letter.resultPath));
    // The file was removed behind the page's back, so it is told to look at the disk again before
    // the row is selected.
    m_page->refresh();
    select(0);
    QVERIFY(!m_page->revealButton()->isEnabled());
    QVERIFY(!m_page->openButton()->isEnabled());
    QVERIFY(!m_page->deliverAgainButton()->isEnabled());
    const std::unique_ptr<QMenu> menu = m_page->actionsMenu();
    for (QAction *action : menu->actions())
        QVERIFY(!action->isEnabled());
}

void TestHistoryPage::keepingNoneForgets()
{
    add(QStringLiteral("Letter"), QStringLiteral("Desktop"), true, 5);
    QVERIFY(m_page->keepBox()->isChecked());
    QTest::mouseClick(m_page->keepBox(), Qt::LeftButton);
    QVERIFY(!m_keep);
    QVERIFY(!m_page->keepBox()->isChecked());
    QCOMPARE(m_page->list()->topLevelItemCount(), 0);
    QTest::mouseClick(m_page->keepBox(), Qt::LeftButton);
    QVERIFY(m_keep);
}

void TestHistoryPage::recentShowsTheLastTen()
{
    // Only one command is set; the two left empty are what keeps Reveal and Open disabled further
    // down.
    HistoryCommands commands;
    commands.deliverAgain = [this](qint64 id, const QString &destination) {
        m_calls << QStringLiteral("again %1 to '%2'").arg(id).arg(destination);
        return true;
    };
    DestinationStore *store = m_store.get();
    RecentMenu recent(*m_history, [store] { return store->managedObjectContext(); }, commands);
    QVERIFY(!recent.menu()->menuAction()->isEnabled());
    // More jobs than the menu shows, so that the cut is visible. Their ages fall from 60 to 49
    // minutes, which makes Job 11 the newest and first.
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("Job %1 & co").arg(i), QStringLiteral("Books"), true, 60 - i);
    const QList<QAction *> entries = recent.menu()->actions();
    QCOMPARE(entries.size(), RecentMenu::shown);
    QVERIFY(recent.menu()->menuAction()->isEnabled());
    // A single ampersand in an action's text marks a shortcut letter, so the one in the title must
    // be doubled to appear as itself.
    QVERIFY(entries.constFirst()->text().startsWith(QStringLiteral("Job 11 && co → Books")));
    QMenu *newest = entries.constFirst()->menu();
    QCOMPARE(newest->actions().size(), 3);
    // Reveal and Open without their commands stay off; Deliver Again goes through.
    QVERIFY(!newest->actions().at(0)->isEnabled());
    // The third action is Deliver Again, and position 2 in its submenu is Desktop. The job went to
    // Books, so r0 proves that the chosen destination is passed on and not the old one.
    newest->actions().at(2)->menu()->actions().at(2)->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(m_calls, QStringList {QStringLiteral("again %1 to 'r0'").arg(m_history->entries().constFirst().id)});
}

void TestHistoryPage::screenshotOfTheTab()
{
    add(QStringLiteral("Quarterly report"), QStringLiteral("Desktop"), true, 90);
    add(QStringLiteral("Boarding pass"), QStringLiteral("Books"), false, 30);
    add(QStringLiteral("Invoice 2291"), QStringLiteral("Desktop"), true, 2);
    // The newest entry was delivered and its file exists, so the picture shows the buttons
    // enabled.
    select(0);
    m_page->resize(760, 420);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // save() creates no folders, so the target folder must exist and be writable or the check
    // fails.
    QVERIFY(m_page->grab().save(QStringLiteral("/work/screens/history-tab.png")));
}

QTEST_MAIN(TestHistoryPage)
#include "tst_historypage.moc"
