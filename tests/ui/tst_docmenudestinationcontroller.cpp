/*
 * Checks a menu that offers the destinations marked for it and ticks the one whose name is in the
 * settings under "destination_name". Each test starts with four records in a new store, and the
 * controller asks for the current context through a callback, which lets a test exchange the store
 * under it. Opening the menu is imitated by calling menuWillOpen, which takes up the stored choice
 * and the current store. Changes to records have to reach the items without that call, and
 * triggering an item writes the choice back to the settings.
 */
#include "foundation/settings.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "ui/docmenudestinationcontroller.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

// One item as the user sees it, separators left out. Row 0 is "Ask every time", so the
// destinations start at row 1.
struct Row
{
    QString text;
    bool checked;
};

} // namespace

class TestDocMenuDestinationController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsMenuDestinationsInOrder();
    void checkMarks_data();
    void checkMarks();
    void toggling_data();
    void toggling();
    void followsTheStore();
    void itemsFollowEachChangeAtOnce_data();
    void itemsFollowEachChangeAtOnce();
    void anotherStoreIsTakenUpWhenTheMenuOpens();

private:
    void addDestination(const QString &name, qint64 order, bool inMenu);
    QList<Row> rows() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Settings> m_settings;
    // The controller's callback reads this pointer each time it is called, so replacing the store
    // is enough to offer the controller another context.
    std::unique_ptr<DestinationStore> m_store;
    std::unique_ptr<DocMenuDestinationController> m_controller;
};

void TestDocMenuDestinationController::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_folder->filePath(QStringLiteral("settings.conf")));
    m_store = std::make_unique<DestinationStore>(m_folder->filePath(QStringLiteral("store")));
    QVERIFY(m_store->managedObjectContext());
    // Added out of order, with one record that is not for the menu, so that neither the order of
    // insertion nor the full list would pass the tests.
    addDestination(QStringLiteral("Second"), 2, true);
    addDestination(QStringLiteral("Hidden"), 1, false);
    addDestination(QStringLiteral("First & Best"), 0, true);
    addDestination(QStringLiteral("---"), 3, true);
    m_controller = std::make_unique<DocMenuDestinationController>(
        *m_settings, [this] { return m_store->managedObjectContext(); });
}

void TestDocMenuDestinationController::cleanup()
{
    // The controller goes first because it uses the settings and the store; the folder goes last,
    // when nothing has files open in it any more.
    m_controller.reset();
    m_store.reset();
    m_settings.reset();
    m_folder.reset();
}

void TestDocMenuDestinationController::addDestination(const QString &name, qint64 order, bool inMenu)
{
    // Undo registration stays on, so these insertions can land on the undo stack. A test that
    // undoes its own changes has to clear the stack first.
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(m_store->managedObjectContext(), DestinationItem::entityName()));
    QVERIFY(record);
    record->setName(name);
    // The identifier is just the name in lower case, so two names that differ only in case would
    // get the same one.
    record->setRecid(name.toLower());
    record->setType(QStringLiteral("F"));
    record->setOrder(order);
    record->setIn_menu(inMenu);
}

QList<Row> TestDocMenuDestinationController::rows() const
{
    QList<Row> list;
    for (const QAction *action : m_controller->menu()->actions()) {
        if (!action->isSeparator())
            list << Row {action->text(), action->isChecked()};
    }
    return list;
}

void TestDocMenuDestinationController::listsMenuDestinationsInOrder()
{
    m_controller->menuWillOpen();
    const QList<QAction *> actions = m_controller->menu()->actions();
    QStringList texts;
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    // A destination named "---" is a destination, and an ampersand is no mnemonic.
    QCOMPARE(texts, QStringList({QStringLiteral("Ask every time"), QStringLiteral("|"), QStringLiteral("First && Best"), QStringLiteral("Second"), QStringLiteral("---")}));
    QCOMPARE(DocMenuDestinationController::tagOf(actions.at(0)), DocMenuDestinationController::askEveryTimeTag);
    for (const QAction *action : actions) {
        if (!action->isSeparator()) {
            // Every item can be ticked and chosen, the first one and the destination called "---"
            // included.
            QVERIFY(action->isCheckable());
            QVERIFY(action->isEnabled());
        }
    }
}

void TestDocMenuDestinationController::checkMarks_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("checkedRow");
    // The expected row counts as rows() does. An empty name is treated like no stored name, and -1
    // matches no row, so nothing may be ticked.
    QTest::newRow("nothing stored") << QVariant() << 0;
    QTest::newRow("empty name") << QVariant(QString()) << 0;
    QTest::newRow("first") << QVariant(QStringLiteral("First & Best")) << 1;
    QTest::newRow("dashes") << QVariant(QStringLiteral("---")) << 3;
    // This destination exists in the store but is not marked for the menu. The tick does not fall
    // back to "Ask every time".
    QTest::newRow("a name of no menu destination") << QVariant(QStringLiteral("Hidden")) << -1;
}

void TestDocMenuDestinationController::checkMarks()
{
    QFETCH(QVariant, stored);
    QFETCH(int, checkedRow);
    // For the first case the key is left out altogether instead of being set to an invalid value.
    if (stored.isValid())
        m_settings->setValue(QStringLiteral("destination_name"), stored);
    m_controller->menuWillOpen();
    const QList<Row> list = rows();
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list.at(i).checked, i == checkedRow);
}

void TestDocMenuDestinationController::toggling_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("stored");
    // An invalid value stands for the key being gone, not for an empty name being stored.
    QTest::newRow("ask every time") << 0 << QVariant();
    QTest::newRow("second") << 2 << QVariant(QStringLiteral("Second"));
    QTest::newRow("ampersand name") << 1 << QVariant(QStringLiteral("First & Best"));
}

void TestDocMenuDestinationController::toggling()
{
    QFETCH(int, row);
    QFETCH(QVariant, stored);
    // Starts with the tick on row 3, which no case picks, so each case has to move it.
    m_settings->setValue(QStringLiteral("destination_name"), QStringLiteral("---"));
    m_controller->menuWillOpen();
    // Leaves out the separators, as rows() does, so that the same row number means the same item
    // in both lists.
    QList<QAction *> items;
    for (QAction *action : m_controller->menu()->actions()) {
        if (!action->isSeparator())
            items << action;
    }
    items.at(row)->trigger();
    // Choosing "Ask every time" has to remove the key. The names are stored as they are: "First &
    // Best" without the doubled ampersand of its menu text.
    QCOMPARE(m_settings->contains(QStringLiteral("destination_name")), stored.isValid());
    if (stored.isValid())
        QCOMPARE(m_settings->value(QStringLiteral("destination_name")).toString(), stored.toString());
    // The ticks have to be right directly after the trigger, without the menu opening again.
    const QList<Row> list = rows();
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list.at(i).checked, i == row);
}

void TestDocMenuDestinationController::followsTheStore()
{
    // The order of -1 sorts before the 0 of "First & Best", so the new item comes right after "Ask
    // every time".
    addDestination(QStringLiteral("Zeroth"), -1, true);
    // value gives an empty Row while the list is too short, so waiting for the item can't run past
    // its end.
    QTRY_COMPARE(rows().value(1).text, QStringLiteral("Zeroth"));
}

void TestDocMenuDestinationController::itemsFollowEachChangeAtOnce_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("texts");

    // Steps: "rename NAME NEW", "unmark NAME", "mark NAME", "order NAME N", "delete NAME", "undo".
    using L = QStringList;
    QTest::newRow("rename") << L {QStringLiteral("rename Second Twice")} << L {QStringLiteral("First && Best"), QStringLiteral("Twice"), QStringLiteral("---")};
    QTest::newRow("rename undone") << L {QStringLiteral("rename Second Twice"), QStringLiteral("undo")} << L {QStringLiteral("First && Best"), QStringLiteral("Second"), QStringLiteral("---")};
    QTest::newRow("unmarked") << L {QStringLiteral("unmark Second")} << L {QStringLiteral("First && Best"), QStringLiteral("---")};
    QTest::newRow("marked") << L {QStringLiteral("mark Hidden")} << L {QStringLiteral("First && Best"), QStringLiteral("Hidden"), QStringLiteral("Second"), QStringLiteral("---")};
    // The highest order among the others is 3, so 9 puts it last; in the next case -1 puts "---"
    // first.
    QTest::newRow("moved down") << L {QStringLiteral("order First & Best 9")} << L {QStringLiteral("Second"), QStringLiteral("---"), QStringLiteral("First && Best")};
    QTest::newRow("moved up") << L {QStringLiteral("order --- -1")} << L {QStringLiteral("---"), QStringLiteral("First && Best"), QStringLiteral("Second")};
    QTest::newRow("deleted") << L {QStringLiteral("delete First & Best")} << L {QStringLiteral("Second"), QStringLiteral("---")};
    QTest::newRow("deletion undone") << L {QStringLiteral("delete Second"), QStringLiteral("undo")} << L {QStringLiteral("First && Best"), QStringLiteral("Second"), QStringLiteral("---")};
}

void TestDocMenuDestinationController::itemsFollowEachChangeAtOnce()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, texts);
    ManagedObjectContext *context = m_store->managedObjectContext();
    // Drops the insertions made by the setup, so that an "undo" step takes back the step before it
    // and nothing older.
    context->undoManager()->clear();
    m_settings->setValue(QStringLiteral("destination_name"), QStringLiteral("---"));
    m_controller->menuWillOpen();
    // "---" has the highest order, 3, so its item is the last one. The pointer is kept only to be
    // compared at the end.
    QAction *dashes = m_controller->menu()->actions().constLast();

    for (const QString &step : steps) {
        if (step == u"undo") {
            context->undoManager()->undo();
            continue;
        }
        const QString verb = step.section(u' ', 0, 0);
        // Names may contain spaces, so a value is split off from the end. "order First & Best 9"
        // gives the name "First & Best" and the value "9"; "delete First & Best" takes everything
        // after the verb as the name.
        const bool takesValue = verb == u"rename" || verb == u"order";
        const QString name = takesValue ? step.section(u' ', 1, -2) : step.section(u' ', 1);
        const QString value = step.section(u' ', -1);
        // Looked up again for each step, since an earlier one may have renamed the record. The
        // name goes into a quoted filter as it is, so it can't contain a double quote.
        auto *record = qobject_cast<DestinationItem *>(
            firstEntity(context, DestinationItem::entityName(), Filter(QStringLiteral("name == \"%1\"").arg(name))));
        QVERIFY2(record, qPrintable(step));
        if (verb == u"rename")
            record->setName(value);
        else if (verb == u"unmark" || verb == u"mark")
            record->setIn_menu(verb == u"mark");
        else if (verb == u"order")
            record->setOrder(value.toLongLong());
        else if (verb == u"delete")
            context->deleteObject(record);
    }
    // At once: no pass of the event loop in between.
    QStringList shown;
    // Starts at 1 to pass over "Ask every time", which is checked by itself at the end.
    const QList<Row> list = rows();
    for (int i = 1; i < list.size(); ++i)
        shown << list.at(i).text;
    QCOMPARE(shown, texts);
    // The check mark stays on the named destination, and its item is the same one.
    for (const QAction *action : m_controller->menu()->actions()) {
        if (!action->isSeparator())
            QCOMPARE(action->isChecked(), action->text() == u"---");
    }
    // The item has to outlive every change, so the controller must update its items in place and
    // not build the menu anew.
    QVERIFY(m_controller->menu()->actions().contains(dashes));
    QCOMPARE(rows().first().text, QStringLiteral("Ask every time"));
}

void TestDocMenuDestinationController::anotherStoreIsTakenUpWhenTheMenuOpens()
{
    auto other = std::make_unique<DestinationStore>(m_folder->filePath(QStringLiteral("other")));
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(other->managedObjectContext(), DestinationItem::entityName()));
    record->setName(QStringLiteral("Elsewhere"));
    record->setIn_menu(true);
    // The callback now gives the new store's context, while the first store lives on in other. The
    // controller moves over when the menu opens.
    std::swap(m_store, other);
    m_controller->menuWillOpen();
    QCOMPARE(rows().size(), 2);
    QCOMPARE(rows().at(1).text, QStringLiteral("Elsewhere"));

    // The store gone: no destinations, and nothing points at its records.
    other.reset();
    // The new store is made before the assignment destroys the one the controller is showing. Its
    // items have to go at that moment, before the menu opens again, leaving only "Ask every time".
    m_store = std::make_unique<DestinationStore>(m_folder->filePath(QStringLiteral("empty")));
    QCOMPARE(rows().size(), 1);
    m_controller->menuWillOpen();
    QCOMPARE(rows().size(), 1);
}

// As the test class is defined in this source file, its moc code is included right after the main
// function.
QTEST_MAIN(TestDocMenuDestinationController)
#include "tst_docmenudestinationcontroller.moc"
