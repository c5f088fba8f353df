/*
 * Builds a real tray menu with collected entries and checks their texts, their enabled states and
 * the calls they make. init stacks settings, store, failed jobs, job loop, collections and tray in
 * one temporary folder, and cleanup takes them down in reverse. The tests fill collections with
 * small generated PDFs, fire a submenu action, let the event loop run the step behind it, and
 * compare the calls recorded in m_calls. Prompts, questions and alerts go through the scripted
 * port, so a test queues its answer before it fires the action.
 */
#include "foundation/settings.h"
#include "intake/collection.h"
#include "intake/failedjobs.h"
#include "intake/jobloop.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "support/scriptedmessagesport.h"
#include "support/textpdfs.h"
#include "ui/collectedmenu.h"
#include "ui/reordercollecteddialog.h"
#include "ui/traymenu.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The tray's collected entries over a real collection folder and destination store; the commands
// record what they were asked.
class TestCollectedMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entriesFollowTheCollections();
    void deliverNowAsksForTheName_data();
    void deliverNowAsksForTheName();
    void discardAsksFirst_data();
    void discardAsksFirst();
    void reorderDialogMovesWithinTheList();
    void reorderCallsThroughWithTheDialogsOrder();
    void screenshotOfTheTrayMenu();

private:
    void collect(const QString &destination, const QString &title, int pages);
    // The index counts collected entries, not destinations: when r1 alone has documents, its
    // submenu is entry(0). An index past the end is a failed assertion in at(), so collect
    // something first.
    QMenu *entry(int index) const { return m_tray->collected()->entries().at(index)->menu(); }
    // The action's position in the submenu is what the tests rely on: 0 delivers, 1 reorders, 2
    // discards.
    void trigger(QMenu *submenu, int action);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DestinationStore> m_store;
    std::unique_ptr<FailedJobs> m_failed;
    std::unique_ptr<JobLoop> m_jobLoop;
    std::unique_ptr<Collections> m_collections;
    std::unique_ptr<TrayMenu> m_tray;
    std::unique_ptr<ScriptedMessagesPort> m_port;
    QStringList m_calls;
    // What the recorded reorder command returns; false plays a refused order.
    bool m_reorderAnswer = true;
    // Numbers the source PDFs. It is not reset between tests, which does no harm because each test
    // has a folder of its own.
    int m_jobs = 0;
};

void TestCollectedMenu::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_folder->filePath(QStringLiteral("settings.conf")));
    m_store = std::make_unique<DestinationStore>(m_folder->filePath(QStringLiteral("store")));
    int order = 0;
    // The recid is formed before order is incremented, so "Scans & Letters" becomes r0 and "Books"
    // r1. The tests pass these ids as destinations.
    for (const char *name : {"Scans & Letters", "Books"}) {
        auto *record = qobject_cast<DestinationItem *>(
            insertNewEntity(m_store->managedObjectContext(), DestinationItem::entityName()));
        record->setName(QString::fromUtf8(name));
        record->setRecid(QStringLiteral("r%1").arg(order));
        record->setType(QStringLiteral("F"));
        record->setOrder(order++);
        record->setIn_menu(true);
    }
    m_failed = std::make_unique<FailedJobs>(m_folder->filePath(QStringLiteral("Failed Jobs")));
    // The lambda holds a plain pointer to the store, so the job loop and the tray that receive it
    // have to go before m_store does.
    DestinationStore *store = m_store.get();
    const auto contexts = [store] { return store->managedObjectContext(); };
    m_jobLoop = std::make_unique<JobLoop>(contexts, *m_failed);
    m_collections = std::make_unique<Collections>(m_folder->filePath(QStringLiteral("Collected")));
    // The tray's own commands stay empty; the tests trigger nothing but the collected entries,
    // whose commands are handed over separately below.
    m_tray = std::make_unique<TrayMenu>(*m_jobLoop, *m_failed, *m_settings, contexts, TrayMenu::Commands {});
    CollectedMenu::Commands commands;
    commands.deliverCollected = [this](const QString &destination, const QString &title) {
        m_calls << QStringLiteral("deliver %1 %2").arg(destination, title);
    };
    commands.reorderCollected = [this](const QString &destination, const QStringList &ids) {
        m_calls << QStringLiteral("reorder %1 %2").arg(destination, ids.join(QLatin1Char(',')));
        return m_reorderAnswer;
    };
    commands.discardCollected = [this](const QString &destination) { m_calls << QStringLiteral("discard %1").arg(destination); };
    m_tray->showCollections(*m_collections, std::move(commands));
    m_port = std::make_unique<ScriptedMessagesPort>();
    // One test object serves all test functions and data rows, so calls and a refusal left by the
    // previous one would otherwise carry over.
    m_calls.clear();
    m_reorderAnswer = true;
}

void TestCollectedMenu::cleanup()
{
    // Reverse order of init: the tray was built on the job loop, the failed jobs and the settings,
    // and the folder goes last because the others have their files in it.
    m_port.reset();
    m_tray.reset();
    m_collections.reset();
    m_jobLoop.reset();
    m_failed.reset();
    m_store.reset();
    m_settings.reset();
    m_folder.reset();
}

// Adds one document to a destination's collection. A QVERIFY that fails in here returns from this
// helper alone; the calling test is marked as failed but runs on.
void TestCollectedMenu::collect(const QString &destination, const QString &title, int pages)
{
    const QString source = m_folder->filePath(QStringLiteral("job-%1.pdf").arg(++m_jobs));
    QStringList texts;
    // One text per page sets the page count: "Invoice" with 2 pages gives "Invoice page 1" and
    // "Invoice page 2".
    for (int page = 0; page < pages; ++page)
        texts << QStringLiteral("%1 page %2").arg(title).arg(page + 1);
    QVERIFY(test_support::writeTextPdf(source, texts, title));
    // The collection picks the target path and the lambda fills it by copying, so the source PDF
    // stays where it was.
    QVERIFY(m_collections->add(destination, source, {{QStringLiteral("TITLE"), title}},
                               [source](const QString &target) { return QFile::copy(source, target); }));
}

void TestCollectedMenu::trigger(QMenu *submenu, int action)
{
    submenu->actions().at(action)->trigger();
    // The entries' steps run on the loop's next pass, after the menu closed.
    QCoreApplication::processEvents();
}

void TestCollectedMenu::entriesFollowTheCollections()
{
    QVERIFY(m_tray->collected()->entries().isEmpty());
    collect(QStringLiteral("r0"), QStringLiteral("Invoice"), 2);
    collect(QStringLiteral("r0"), QStringLiteral("Receipt"), 1);
    collect(QStringLiteral("r1"), QStringLiteral("Chapter"), 3);
    const QList<QAction *> entries = m_tray->collected()->entries();
    QCOMPARE(entries.size(), 2);
    // In the tray menu, after Clear; the ampersand of the name is no mnemonic.
    QVERIFY(m_tray->menu()->actions().contains(entries.at(0)));
    // Two pages of Invoice and one of Receipt make the 3 pages in 2 documents.
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Collected: 3 pages in 2 documents for “Scans && Letters”"));
    QCOMPARE(entries.at(1)->text(), m_collections->collection(QStringLiteral("r1")).summary() + QStringLiteral(" for “Books”"));
    QVERIFY(m_tray->menu()->actions().indexOf(entries.at(0)) > m_tray->menu()->actions().indexOf(m_tray->clearAction()));
    // Reorder needs two documents.
    QVERIFY(entry(0)->actions().at(1)->isEnabled());
    QVERIFY(!entry(1)->actions().at(1)->isEnabled());
    m_collections->discard(QStringLiteral("r0"));
    // The entries are fetched again because the list taken above is a copy that still holds two
    // actions after the discard.
    QCOMPARE(m_tray->collected()->entries().size(), 1);
    QVERIFY(m_tray->collected()->entries().at(0)->text().contains(QStringLiteral("Books")));
}

void TestCollectedMenu::deliverNowAsksForTheName_data()
{
    // An empty optional is a cancelled prompt, while a blank string is a confirmed one with
    // nothing usable in it. Both must end without a delivery.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("the proposed name") << std::optional<QString>(QStringLiteral("Invoice"))
                                       << QStringList {QStringLiteral("deliver r0 Invoice")};
    QTest::newRow("a name of one's own, trimmed") << std::optional<QString>(QStringLiteral("  March bills "))
                                                  << QStringList {QStringLiteral("deliver r0 March bills")};
    QTest::newRow("cancelled") << std::optional<QString>() << QStringList {};
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("   ")) << QStringList {};
}

void TestCollectedMenu::deliverNowAsksForTheName()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QStringList, calls);
    collect(QStringLiteral("r0"), QStringLiteral("Invoice"), 1);
    collect(QStringLiteral("r0"), QStringLiteral("Receipt"), 1);
    // Queued first, because trigger processes events and the prompt is already answered when it
    // returns.
    m_port->promptAnswers.enqueue(answer);
    trigger(entry(0), 0);
    QCOMPARE(m_port->prompts.size(), 1);
    // The field proposes the title of the first document collected, Invoice and not Receipt,
    // whatever answer is then given.
    QCOMPARE(m_port->shown.constLast().fieldText, QStringLiteral("Invoice"));
    QCOMPARE(m_calls, calls);
}

void TestCollectedMenu::discardAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Discard") << true;
    QTest::newRow("Cancel") << false;
}

void TestCollectedMenu::discardAsksFirst()
{
    QFETCH(bool, yes);
    collect(QStringLiteral("r1"), QStringLiteral("Chapter"), 2);
    m_port->questionAnswers.enqueue(yes);
    // Nothing is collected for r0 here, so entry(0) belongs to r1, and action 2 is its discard.
    trigger(entry(0), 2);
    QCOMPARE(m_port->questions.size(), 1);
    // The question has to name the destination as the user knows it, while the command below
    // receives its id.
    QVERIFY(m_port->questions.constFirst().contains(QStringLiteral("Books")));
    QCOMPARE(m_calls, yes ? QStringList {QStringLiteral("discard r1")} : QStringList {});
}

// Follows A, B, C through the dialog: two clicks down give B, C, A, and one click up gives B, A,
// C. The clicks keep moving A, so the selection has to travel with the document.
void TestCollectedMenu::reorderDialogMovesWithinTheList()
{
    collect(QStringLiteral("r0"), QStringLiteral("A"), 1);
    collect(QStringLiteral("r0"), QStringLiteral("B"), 2);
    collect(QStringLiteral("r0"), QStringLiteral("C"), 1);
    const Collection collection = m_collections->collection(QStringLiteral("r0"));
    const QStringList ids = {collection.documents[0].id, collection.documents[1].id, collection.documents[2].id};
    ReorderCollectedDialog dialog(collection, QStringLiteral("Scans"));
    QCOMPARE(dialog.documentIds(), ids);
    QVERIFY(!dialog.upButton()->isEnabled());
    // Called directly, since a click on the disabled button would do nothing. Moving the first
    // document up has to leave the order alone.
    dialog.moveSelected(-1);
    QCOMPARE(dialog.documentIds(), ids);
    QTest::mouseClick(dialog.downButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.downButton(), Qt::LeftButton);
    QCOMPARE(dialog.documentIds(), (QStringList {ids[1], ids[2], ids[0]}));
    QVERIFY(!dialog.downButton()->isEnabled());
    QTest::mouseClick(dialog.upButton(), Qt::LeftButton);
    QCOMPARE(dialog.documentIds(), (QStringList {ids[1], ids[0], ids[2]}));
    QCOMPARE(dialog.list()->item(0)->text(), QStringLiteral("B (2 pages)"));
    QCOMPARE(dialog.list()->item(1)->text(), QStringLiteral("A (1 page)"));
    dialog.show();
    // Saving creates no folders, so the check fails where the target folder does not exist.
    QVERIFY(dialog.grab().save(QStringLiteral("/work/screens/reorder-collected.png")));
}

void TestCollectedMenu::reorderCallsThroughWithTheDialogsOrder()
{
    collect(QStringLiteral("r0"), QStringLiteral("A"), 1);
    collect(QStringLiteral("r0"), QStringLiteral("B"), 1);
    const Collection collection = m_collections->collection(QStringLiteral("r0"));
    m_reorderAnswer = false;
    bool seen = false;
    // The dialog is modal: a user moves the first document down and presses OK.
    QTimer poll;
    // Polling starts before the trigger because trigger does not return until the dialog is
    // closed; the timer fires from the dialog's own event loop. Until the dialog is up the cast
    // gives null and the next tick tries again.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<ReorderCollectedDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the click and accept, so a later tick cannot act on the dialog a second
        // time.
        poll.stop();
        seen = true;
        QTest::mouseClick(dialog->downButton(), Qt::LeftButton);
        dialog->accept();
    });
    poll.start(10);
    trigger(entry(0), 1);
    // Tells a dialog that never opened apart from one that opened and passed on a wrong order.
    QVERIFY(seen);
    QCOMPARE(m_calls, QStringList {QStringLiteral("reorder r0 %1,%2").arg(collection.documents[1].id, collection.documents[0].id)});
    // A refused order is said.
    QCOMPARE(m_port->alerts.size(), 1);
}

void TestCollectedMenu::screenshotOfTheTrayMenu()
{
    collect(QStringLiteral("r0"), QStringLiteral("Invoice"), 2);
    collect(QStringLiteral("r0"), QStringLiteral("Receipt"), 1);
    QMenu *menu = m_tray->menu();
    menu->popup(QPoint(0, 0));
    // popup returns at once, so the check keeps the event loop running until the menu is visible
    // or the wait times out.
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->grab().save(QStringLiteral("/work/screens/tray-menu-collected.png")));
    QMenu *submenu = entry(0);
    submenu->popup(QPoint(0, 0));
    QTRY_VERIFY(submenu->isVisible());
    QVERIFY(submenu->grab().save(QStringLiteral("/work/screens/tray-menu-collected-entry.png")));
    submenu->hide();
    menu->hide();
}

QTEST_MAIN(TestCollectedMenu)
#include "tst_collectedmenu.moc"
