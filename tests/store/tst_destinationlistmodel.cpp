/*
 * Checks the list model over destination records: that edits, undo, redo, reordering and an import
 * reach its views row by row, so that a selection stays on its records. Most tests use two models
 * over the same context, one of all records and one filtered on in_menu, because the same edit can
 * mean different signals for each. Recorder writes the signals down as short texts, and the data
 * rows state the texts they expect. init() builds the store, then the models, then the testers
 * that watch them, and cleanup() takes them down from the other end.
 */
#include "store/context_ext.h"
#include "store/destinationcreation.h"
#include "store/destinationitem.h"
#include "store/destinationkinds.h"
#include "store/destinationlistmodel.h"
#include "store/destinationstore.h"
#include "store/listordering.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"
#include "support/throwawayfolders.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QIcon>
#include <QItemSelectionModel>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a model told its views, in order: "+r" a row inserted, "-r" removed, "r>d" moved (as
// rowsMoved gives source and destination), "reset". Changes of data are kept apart.
class Recorder
{
public:
    // The lambdas hold this object, but the connections last as long as the model. No row may
    // change after the Recorder has gone out of scope, which is one reason why cleanup() drops the
    // models before the store.
    explicit Recorder(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this](const QModelIndex &, int first, int last) {
            // One row is written "+2" and a block "+2..4", so a model that joined two insertions
            // in one signal would give a different text.
            structure << (first == last ? u"+%1"_s.arg(first) : u"+%1..%2"_s.arg(first).arg(last));
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [this](const QModelIndex &, int first, int last) {
            structure << (first == last ? u"-%1"_s.arg(first) : u"-%1..%2"_s.arg(first).arg(last));
        });
        // The destination is the row before which the moved one goes, counted before the move. The
        // first of four rows going to the end is therefore "0>4" and not "0>3".
        QObject::connect(model, &QAbstractItemModel::rowsMoved, model,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             structure << (first == last ? u"%1>%2"_s.arg(first).arg(destination)
                                                         : u"%1..%2>%3"_s.arg(first).arg(last).arg(destination));
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { structure << u"reset"_s; });
        // Recorded so that a model which sorted itself anew with a layout change could not pass
        // for one that moved a single row.
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { structure << u"layout"_s; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                             changes << Change {topLeft, bottomRight, roles};
                         });
    }

    // The indexes are plain ones, good until rows are next inserted, removed or moved. The tests
    // read them after edits that leave each row in its place.
    struct Change
    {
        QModelIndex topLeft;
        QModelIndex bottomRight;
        QList<int> roles;
    };

    QStringList structure;
    QList<Change> changes;
};

// Reads the names through index() and data() as a view does, so it checks what is shown and not
// just which records are held.
QStringList names(const DestinationListModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row, DestinationListModel::NameColumn).data().toString();
    return list;
}

// PNG keeps colours exactly, so the colour can be compared for equality after the record has
// stored the image and decoded it again.
QByteArray pngOf(const QColor &colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A value without an icon gives a null image and then an invalid colour, which equals neither red
// nor blue. The centre is worked out from the size that came back, as a pixmap may be larger or
// smaller than was asked for.
QColor centreOf(const QVariant &decoration)
{
    const QImage image = decoration.value<QIcon>().pixmap(QSize(16, 16)).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class Test_destinationlistmodel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void followsTheContextRecordByRecord_data();
    void followsTheContextRecordByRecord();
    void renameChangesOneWholeRow();
    void reorderKeepsTheSelectionOnTheSameRecords_data();
    void reorderKeepsTheSelectionOnTheSameRecords();
    void importArrivesRecordByRecord();
    void setDataEditsOnceAndUndoably_data();
    void setDataEditsOnceAndUndoably();
    void iconIsKeptUntilTheRecordSaysItChanged();
    void kindColumnShowsKindNames_data();
    void kindColumnShowsKindNames();
    void contextDestroyedEmptiesTheModel();
    void noContextIsAnEmptyList();

private:
    DestinationItem *add(const QString &name, qint64 order, bool inMenu);
    DestinationItem *named(const QString &name) const;
    void run(const QString &step);
    ManagedObjectContext *context() const { return m_store->managedObjectContext(); }

    // Members are destroyed last to first: testers before models, models before the store, and the
    // store before the folder that holds its files.
    QTemporaryDir m_root;
    std::unique_ptr<DestinationStore> m_store;
    std::unique_ptr<DestinationListModel> m_all;
    // Shows only records with in_menu set. B starts outside it, so C and D stand one row higher
    // here than in m_all.
    std::unique_ptr<DestinationListModel> m_menu;
    std::unique_ptr<QAbstractItemModelTester> m_allTester;
    std::unique_ptr<QAbstractItemModelTester> m_menuTester;
};

void Test_destinationlistmodel::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

// Every test starts with A (order 1), B (2, not in the menu), C (3) and D (3, after C as the
// context holds them), in a saved store, and a model of all of them and one of the menu's.
void Test_destinationlistmodel::init()
{
    // init() also runs for each data row, so the counter gives every run a store folder that was
    // not used before.
    static int round = 0;
    m_store = std::make_unique<DestinationStore>(m_root.filePath(u"store-%1"_s.arg(++round)));
    QVERIFY(context());
    add(u"A"_s, 1, true);
    add(u"B"_s, 2, false);
    add(u"C"_s, 3, true);
    add(u"D"_s, 3, true);
    QVERIFY(context()->save());
    // Without this an undo could take away the starting records, and the tests that count undo
    // steps would not begin at zero.
    context()->undoManager()->clear();

    m_all = std::make_unique<DestinationListModel>(context());
    m_menu = std::make_unique<DestinationListModel>(context());
    // Set before a tester or a Recorder is attached, so the signals of filtering itself are in no
    // expected list.
    m_menu->setFilter(Predicate::parse(u"in_menu == TRUE"_s));
    using Mode = QAbstractItemModelTester::FailureReportingMode;
    // Checks with each signal that the model's indexes and row counts agree with it, and reports a
    // breach as a failure of the running test.
    m_allTester = std::make_unique<QAbstractItemModelTester>(m_all.get(), Mode::QtTest);
    m_menuTester = std::make_unique<QAbstractItemModelTester>(m_menu.get(), Mode::QtTest);
}

// The testers look at the models and the models at the context, so each goes before what it looks
// at. Dropping the store first would make the models reset themselves on the way out.
void Test_destinationlistmodel::cleanup()
{
    m_allTester.reset();
    m_menuTester.reset();
    m_all.reset();
    m_menu.reset();
    m_store.reset();
}

// The recid follows from the name, "recid-B" for B, and importArrivesRecordByRecord() relies on
// this to address B. The type is always a folder; tests that need another kind set it afterwards.
DestinationItem *Test_destinationlistmodel::add(const QString &name, qint64 order, bool inMenu)
{
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(context(), DestinationItem::entityName()));
    if (!record)
        return nullptr;
    record->setName(name);
    record->setRecid(u"recid-"_s + name);
    record->setType(u"F"_s);
    record->setOrder(order);
    record->setIn_menu(inMenu);
    return record;
}

// Finds a record by the name it has at the moment, so a renamed one must be asked for by its new
// name. The name is put between single quotes in the predicate and must hold none itself. Gives
// null if there is no match.
DestinationItem *Test_destinationlistmodel::named(const QString &name) const
{
    return qobject_cast<DestinationItem *>(
        firstEntity(context(), DestinationItem::entityName(), Filter(u"name == '%1'"_s.arg(name))));
}

// One step of a case: "new N" (a folder destination made as the editor makes it), "delete N",
// "undo", "redo", "rename N M", "order N n", "menu N 0|1".
void Test_destinationlistmodel::run(const QString &step)
{
    // Split at each single blank, so a name used in a step cannot contain one.
    const QStringList words = step.split(u' ');
    const QString &verb = words.first();
    QUndoStack *undo = context()->undoManager();
    if (verb == u"undo") {
        // This returns from run() alone, so the caller has to ask afterwards whether the step
        // failed.
        QVERIFY(undo->canUndo());
        undo->undo();
        return;
    }
    if (verb == u"redo") {
        QVERIFY(undo->canRedo());
        undo->redo();
        return;
    }
    if (verb == u"new") {
        // Made through the editor's function and not through add(), so the record gets that
        // function's defaults: order 0 and a place in the menu.
        QVERIFY(createDestinationOfKind(context(), u"F"_s, words.at(1)));
        return;
    }
    DestinationItem *record = named(words.at(1));
    QVERIFY2(record, qPrintable(step));
    if (verb == u"delete")
        context()->deleteObject(record);
    else if (verb == u"rename")
        record->setName(words.at(2));
    else if (verb == u"order")
        record->setOrder(words.at(2).toLongLong());
    else if (verb == u"menu")
        record->setIn_menu(words.at(2) == u"1");
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}

void Test_destinationlistmodel::followsTheContextRecordByRecord_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("allRows");
    QTest::addColumn<QStringList>("allSignals");
    QTest::addColumn<QStringList>("menuRows");
    QTest::addColumn<QStringList>("menuSignals");

    using L = QStringList;
    // Order 0 comes before A's 1, and a new record is in the menu, so both models insert at row 0.
    QTest::newRow("new record, order 0, comes first") << L {u"new E"_s} << L {u"E"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {u"+0"_s}
                                                      << L {u"E"_s, u"A"_s, u"C"_s, u"D"_s} << L {u"+0"_s};
    QTest::newRow("new record undone") << L {u"new E"_s, u"undo"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {u"+0"_s, u"-0"_s}
                                       << L {u"A"_s, u"C"_s, u"D"_s} << L {u"+0"_s, u"-0"_s};
    QTest::newRow("new record undone and redone") << L {u"new E"_s, u"undo"_s, u"redo"_s} << L {u"E"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                                  << L {u"+0"_s, u"-0"_s, u"+0"_s} << L {u"E"_s, u"A"_s, u"C"_s, u"D"_s} << L {u"+0"_s, u"-0"_s, u"+0"_s};
    // B is row 1 of the full list and not in the menu, so the menu model must stay silent.
    QTest::newRow("delete") << L {u"delete B"_s} << L {u"A"_s, u"C"_s, u"D"_s} << L {u"-1"_s} << L {u"A"_s, u"C"_s, u"D"_s} << L {};
    // C is row 2 of the full list but row 1 of the menu. After the undo it must return to exactly
    // those places, before D, which has the same order.
    QTest::newRow("delete undone") << L {u"delete C"_s, u"undo"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {u"-2"_s, u"+2"_s}
                                   << L {u"A"_s, u"C"_s, u"D"_s} << L {u"-1"_s, u"+1"_s};
    QTest::newRow("delete undone and redone") << L {u"delete A"_s, u"undo"_s, u"redo"_s} << L {u"B"_s, u"C"_s, u"D"_s} << L {u"-0"_s, u"+0"_s, u"-0"_s}
                                              << L {u"C"_s, u"D"_s} << L {u"-0"_s, u"+0"_s, u"-0"_s};
    // D comes back first, C then goes before it: equal orders keep the context's order.
    QTest::newRow("two deletes undone in turn") << L {u"delete C"_s, u"delete D"_s, u"undo"_s, u"undo"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                                << L {u"-2"_s, u"-2"_s, u"+2"_s, u"+2"_s} << L {u"A"_s, u"C"_s, u"D"_s} << L {u"-1"_s, u"-1"_s, u"+1"_s, u"+1"_s};
    // The order did not change, so no structural signal may come; the new name is told as a change
    // of data.
    QTest::newRow("rename keeps the row") << L {u"rename C Sea"_s} << L {u"A"_s, u"B"_s, u"Sea"_s, u"D"_s} << L {}
                                          << L {u"A"_s, u"Sea"_s, u"D"_s} << L {};
    // With order 5, A passes C and D at 3. It goes from row 0 to the end, which is 4 in the full
    // list and 3 in the menu, both counted before the move.
    QTest::newRow("order down to the end") << L {u"order A 5"_s} << L {u"B"_s, u"C"_s, u"D"_s, u"A"_s} << L {u"0>4"_s}
                                           << L {u"C"_s, u"D"_s, u"A"_s} << L {u"0>3"_s};
    QTest::newRow("order up to the top") << L {u"order D 0"_s} << L {u"D"_s, u"A"_s, u"B"_s, u"C"_s} << L {u"3>0"_s}
                                         << L {u"D"_s, u"A"_s, u"C"_s} << L {u"2>0"_s};
    // A now ties with C and D at 3 and stands before them in the context, so it passes only B:
    // "0>2" puts it in front of C at row 2. In the menu A was already next to C, so nothing moves
    // there.
    QTest::newRow("order tie: context order decides") << L {u"order A 3"_s} << L {u"B"_s, u"A"_s, u"C"_s, u"D"_s} << L {u"0>2"_s}
                                                      << L {u"A"_s, u"C"_s, u"D"_s} << L {};
    // The undo is told as a move too: A goes from row 3 back to row 0, not out and in again.
    QTest::newRow("order undone") << L {u"order A 5"_s, u"undo"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {u"0>4"_s, u"3>0"_s}
                                  << L {u"A"_s, u"C"_s, u"D"_s} << L {u"0>3"_s, u"2>0"_s};
    QTest::newRow("unmarked leaves the menu") << L {u"menu C 0"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {} << L {u"A"_s, u"D"_s} << L {u"-1"_s};
    QTest::newRow("marked enters the menu in its place") << L {u"menu B 1"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {}
                                                         << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {u"+1"_s};
    QTest::newRow("marking undone and redone") << L {u"menu B 1"_s, u"undo"_s, u"redo"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {}
                                               << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s} << L {u"+1"_s, u"-1"_s, u"+1"_s};
    // B moves to the top of the full list, but the menu does not show it and so has nothing to
    // tell.
    QTest::newRow("order of an unmarked record") << L {u"order B 0"_s} << L {u"B"_s, u"A"_s, u"C"_s, u"D"_s} << L {u"1>0"_s}
                                                 << L {u"A"_s, u"C"_s, u"D"_s} << L {};
    // The menu does not see the move to order 9, yet must use the new order when B is marked: B
    // enters behind D as row 3, not at its old place after A.
    QTest::newRow("unmarked record moved, then marked") << L {u"order B 9"_s, u"menu B 1"_s} << L {u"A"_s, u"C"_s, u"D"_s, u"B"_s} << L {u"1>4"_s}
                                                        << L {u"A"_s, u"C"_s, u"D"_s, u"B"_s} << L {u"+3"_s};
    // Unmarking A takes it out of the menu, so deleting it is seen by the full list alone. The
    // first undo brings the record back still unmarked, "+0" in the full list only; the second
    // brings the mark back, and only then does the menu insert it.
    QTest::newRow("deleted while unmarked, undone") << L {u"menu A 0"_s, u"delete A"_s, u"undo"_s, u"undo"_s} << L {u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                                    << L {u"-0"_s, u"+0"_s} << L {u"A"_s, u"C"_s, u"D"_s} << L {u"-0"_s, u"+0"_s};
}

// Runs the steps with a Recorder on each model, then compares rows and signals. The signals are
// checked over the whole run, so a detour that ends in the right rows still fails.
void Test_destinationlistmodel::followsTheContextRecordByRecord()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, allRows);
    QFETCH(QStringList, allSignals);
    QFETCH(QStringList, menuRows);
    QFETCH(QStringList, menuSignals);

    Recorder all(m_all.get());
    Recorder menu(m_menu.get());
    for (const QString &step : steps) {
        run(step);
        // A failed check inside run() does not stop this loop, and going on would bury the first
        // failure under others that follow from it.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(names(*m_all), allRows);
    QCOMPARE(names(*m_menu), menuRows);
    QCOMPARE(all.structure, allSignals);
    QCOMPARE(menu.structure, menuSignals);
    // What a fresh model over the same context shows.
    DestinationListModel fresh(context());
    QCOMPARE(names(fresh), allRows);
    // Compares the records themselves, so two records that share a name could not be mixed up
    // unseen.
    QCOMPARE(m_all->records(), fresh.records());
}

// One change of name must give one dataChanged that spans the row from its first column to its
// last. C is row 2 of the full list and row 1 of the menu, so each model has to report its own row
// number.
void Test_destinationlistmodel::renameChangesOneWholeRow()
{
    Recorder all(m_all.get());
    Recorder menu(m_menu.get());
    named(u"C"_s)->setName(u"Sea"_s);
    QCOMPARE(all.changes.size(), 1);
    QCOMPARE(all.changes.first().topLeft, m_all->index(2, 0));
    QCOMPARE(all.changes.first().bottomRight, m_all->index(2, DestinationListModel::ColumnCount - 1));
    QCOMPARE(menu.changes.size(), 1);
    QCOMPARE(menu.changes.first().topLeft.row(), 1);
    QCOMPARE(m_menu->index(1, DestinationListModel::NameColumn).data().toString(), u"Sea"_s);
    // A record the filter leaves out changes nothing shown.
    menu.changes.clear();
    named(u"B"_s)->setName(u"Bee"_s);
    QVERIFY(menu.changes.isEmpty());
    QCOMPARE(menu.structure, QStringList());
}

void Test_destinationlistmodel::reorderKeepsTheSelectionOnTheSameRecords_data()
{
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<QString>("anchor"); // empty: the top
    // Written in alphabetical order, since the test sorts the names it finds before comparing. The
    // last one also becomes the current row.
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("last to the top") << QStringList {u"D"_s} << QString() << QStringList {u"C"_s, u"D"_s}
                                     << QStringList {u"D"_s, u"A"_s, u"B"_s, u"C"_s};
    // A and B land behind D in the order given: A, B, C, D becomes C, D, A, B.
    QTest::newRow("two after the last") << QStringList {u"A"_s, u"B"_s} << u"D"_s << QStringList {u"A"_s, u"C"_s}
                                        << QStringList {u"C"_s, u"D"_s, u"A"_s, u"B"_s};
    QTest::newRow("one into the middle") << QStringList {u"A"_s} << u"C"_s << QStringList {u"A"_s, u"B"_s, u"D"_s}
                                         << QStringList {u"B"_s, u"C"_s, u"A"_s, u"D"_s};
}

// A selection model follows rows through insert, remove and move signals, while a reset empties
// it. So the test selects records, reorders, and then asks which records are selected now, not
// which rows.
void Test_destinationlistmodel::reorderKeepsTheSelectionOnTheSameRecords()
{
    QFETCH(QStringList, moved);
    QFETCH(QString, anchor);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, rows);

    QItemSelectionModel selection(m_all.get());
    for (const QString &name : selected) {
        selection.select(m_all->index(m_all->rowOf(named(name)), 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // NoUpdate moves the current cell without touching the selection made above.
    selection.setCurrentIndex(m_all->index(m_all->rowOf(named(selected.last())), DestinationListModel::NameColumn),
                              QItemSelectionModel::NoUpdate);
    QSignalSpy resets(m_all.get(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(m_all.get(), &QAbstractItemModel::layoutChanged);

    QList<ManagedObject *> movedRecords;
    for (const QString &name : moved)
        movedRecords << named(name);
    // A null anchor stands for the top of the list; otherwise the moved records go right behind
    // the anchor.
    reorderEntities(context(), DestinationItem::entityName(), movedRecords, anchor.isEmpty() ? nullptr : named(anchor),
                    u"order"_s, true);

    QCOMPARE(names(*m_all), rows);
    // The orders are numbered anew from 1 without gaps, so C and D, which both started at 3, now
    // differ.
    for (int row = 0; row < m_all->rowCount(); ++row)
        QCOMPARE(m_all->recordAt(row)->order(), row + 1);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
    QStringList stillSelected;
    for (const QModelIndex &index : selection.selectedRows())
        stillSelected << m_all->recordAt(index.row())->name();
    stillSelected.sort();
    QCOMPARE(stillSelected, selected);
    QCOMPARE(m_all->recordAt(selection.currentIndex().row())->name(), selected.last());
    // The current cell must keep its column as well as its record.
    QCOMPARE(selection.currentIndex().column(), int(DestinationListModel::NameColumn));
}

void Test_destinationlistmodel::importArrivesRecordByRecord()
{
    // A settings file with B renamed and put first, and a new destination N.
    const QString file = m_root.filePath(u"import-%1.tolvaran-settings"_s.arg(QString::fromUtf8(QTest::currentTestFunction())));
    {
        // This context lives in a scope of its own, so it is saved and closed before the file is
        // opened again below. The import therefore reads what is in the file.
        std::unique_ptr<ManagedObjectContext> settings = makeAuxManagedObjectContext(file);
        ManagedObject *b = insertNewEntity(settings.get(), DestinationItem::entityName());
        // The same recid as add() gave to B, which makes the import change B and not add a second
        // record.
        b->setValueForKey(u"recid-B"_s, u"recid"_s);
        b->setValueForKey(u"Bee"_s, u"name"_s);
        b->setValueForKey(u"F"_s, u"type"_s);
        b->setValueForKey(qlonglong(0), u"order"_s);
        ManagedObject *n = insertNewEntity(settings.get(), DestinationItem::entityName());
        n->setValueForKey(u"recid-N"_s, u"recid"_s);
        n->setValueForKey(u"N"_s, u"name"_s);
        n->setValueForKey(u"O"_s, u"type"_s);
        // Order 2 falls between A at 1 and C at 3, so N has to arrive in the middle of the list
        // and not at its end.
        n->setValueForKey(qlonglong(2), u"order"_s);
        n->setValueForKey(true, u"in_menu"_s);
        QVERIFY(settings->save());
    }
    std::unique_ptr<ManagedObjectContext> settings = makeAuxManagedObjectContext(file);
    QItemSelectionModel selection(m_all.get());
    // Row 2 is C. After the import C stands at row 3, behind Bee, A and N, and the selection must
    // have gone with it.
    selection.select(m_all->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Recorder all(m_all.get());
    Recorder menu(m_menu.get());

    destination_copy(settings.get(), context());

    // Five rows and not six, because B became Bee. The extra parentheses keep the commas of the
    // list from being read as separate arguments of the macro.
    QCOMPARE(names(*m_all), (QStringList {u"Bee"_s, u"A"_s, u"N"_s, u"C"_s, u"D"_s}));
    // Bee stays out of the menu, as B was before and as the settings file does not mark it.
    QCOMPARE(names(*m_menu), (QStringList {u"A"_s, u"N"_s, u"C"_s, u"D"_s}));
    QVERIFY(!all.structure.contains(u"reset"_s));
    QVERIFY(!menu.structure.contains(u"reset"_s));
    QCOMPARE(selection.selectedRows().size(), 1);
    QCOMPARE(m_all->recordAt(selection.selectedRows().first().row())->name(), u"C"_s);
    QCOMPARE(m_all->index(2, DestinationListModel::KindColumn).data().toString(), destinationKindName(u"O"_s));
}

void Test_destinationlistmodel::setDataEditsOnceAndUndoably_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inMenu");
    // The number of undo steps the edit may leave: one for a real change, none where it is refused
    // or changes nothing.
    QTest::addColumn<int>("steps");

    const int name = DestinationListModel::NameColumn;
    const int menu = DestinationListModel::InMenuColumn;
    QTest::newRow("name, trimmed") << name << int(Qt::EditRole) << QVariant(u" \tSea \r\n"_s) << true << u"Sea"_s << true << 1;
    QTest::newRow("name inner blanks stay") << name << int(Qt::EditRole) << QVariant(u"Sea  side"_s) << true
                                            << u"Sea  side"_s << true << 1;
    QTest::newRow("blank name refused") << name << int(Qt::EditRole) << QVariant(u" \t\n"_s) << false << u"C"_s << true << 0;
    QTest::newRow("empty name refused") << name << int(Qt::EditRole) << QVariant(QString()) << false << u"C"_s << true << 0;
    // " C " is trimmed to the name the record already has. The edit counts as accepted, but writes
    // nothing and leaves no undo step.
    QTest::newRow("same name, no edit") << name << int(Qt::EditRole) << QVariant(u" C "_s) << true << u"C"_s << true << 0;
    QTest::newRow("in menu off") << menu << int(Qt::CheckStateRole) << QVariant(int(Qt::Unchecked)) << true << u"C"_s << false
                                 << 1;
    QTest::newRow("in menu on again, no edit") << menu << int(Qt::CheckStateRole) << QVariant(int(Qt::Checked)) << true
                                               << u"C"_s << true << 0;
    // Column and role must fit together: the name takes the edit role and the menu mark the check
    // role.
    QTest::newRow("name by the check role refused") << name << int(Qt::CheckStateRole) << QVariant(int(Qt::Unchecked))
                                                    << false << u"C"_s << true << 0;
    QTest::newRow("kind refused") << int(DestinationListModel::KindColumn) << int(Qt::EditRole) << QVariant(u"X"_s) << false
                                  << u"C"_s << true << 0;
}

// Each row edits record C through the full model and then looks at the record, at that model, at
// the menu model and at the undo stack, so the edit has to arrive in all of them.
void Test_destinationlistmodel::setDataEditsOnceAndUndoably()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(bool, inMenu);
    QFETCH(int, steps);

    DestinationItem *record = named(u"C"_s);
    const QModelIndex cell = m_all->index(m_all->rowOf(record), column);
    const bool editable = m_all->flags(cell).testFlag(Qt::ItemIsEditable) || m_all->flags(cell).testFlag(Qt::ItemIsUserCheckable);
    // The flags must agree with setData(): only the kind column cannot be edited, and its row
    // expects a refusal.
    QCOMPARE(editable, column != DestinationListModel::KindColumn);
    QCOMPARE(m_all->setData(cell, value, role), accepted);
    QCOMPARE(record->name(), name);
    QCOMPARE(record->in_menu(), inMenu);
    QCOMPARE(m_all->index(m_all->rowOf(record), DestinationListModel::NameColumn).data().toString(), name);
    QCOMPARE(m_all->index(m_all->rowOf(record), DestinationListModel::InMenuColumn).data(Qt::CheckStateRole).toInt(),
             int(inMenu ? Qt::Checked : Qt::Unchecked));
    // rowOf() gives a negative number for a record the model does not show, so this says that C is
    // in the menu exactly when its mark is set.
    QCOMPARE(m_menu->rowOf(record) >= 0, inMenu);
    QUndoStack *undo = context()->undoManager();
    QCOMPARE(undo->count(), steps);
    // One undo must be enough to restore everything, with C back at row 1 of the menu, between A
    // and D.
    if (steps > 0) {
        undo->undo();
        QCOMPARE(record->name(), u"C"_s);
        QVERIFY(record->in_menu());
        QCOMPARE(m_menu->rowOf(record), 1);
    }
}

// Reads the same cell after each change of the record, so an icon kept too long shows up as the
// wrong colour.
void Test_destinationlistmodel::iconIsKeptUntilTheRecordSaysItChanged()
{
    DestinationItem *record = named(u"C"_s);
    const int row = m_all->rowOf(record);
    // A plain index is good enough for the whole test because none of its edits moves, adds or
    // removes a row.
    const QModelIndex cell = m_all->index(row, DestinationListModel::IconColumn);
    const QVariant folder = cell.data(Qt::DecorationRole);
    QVERIFY(folder.value<QIcon>().pixmap(16, 16).toImage().width() > 0);
    // The picture belongs to the icon column alone; other columns would draw it a second time.
    QVERIFY(!m_all->index(row, DestinationListModel::NameColumn).data(Qt::DecorationRole).isValid());

    Recorder all(m_all.get());
    record->setImage(pngOf(Qt::red));
    QCOMPARE(centreOf(cell.data(Qt::DecorationRole)), QColor(Qt::red));
    // Accepts a change of the whole row as well as one of this single cell, as long as its columns
    // include the icon's.
    const bool toldTheIconCell = std::any_of(all.changes.cbegin(), all.changes.cend(), [&cell](const Recorder::Change &change) {
        return change.topLeft.row() == cell.row() && change.topLeft.column() <= cell.column()
            && change.bottomRight.column() >= cell.column();
    });
    QVERIFY(toldTheIconCell);

    // Undo brings the kind's own icon back, not the cached picture.
    context()->undoManager()->undo();
    QVERIFY(centreOf(cell.data(Qt::DecorationRole)) != QColor(Qt::red));
    // A second image after the undo shows that the icon is renewed at each change and not just at
    // the first.
    record->setImage(pngOf(Qt::blue));
    QCOMPARE(centreOf(cell.data(Qt::DecorationRole)), QColor(Qt::blue));

    // An application destination without an installed application has no icon at all.
    record->setType(u"O"_s);
    record->setImage({});
    record->setConfig({{u"appid"_s, u"no.such.application.desktop"_s}});
    // The cell gives an invalid value here and not an empty icon, so a view finds nothing to draw.
    QVERIFY(!cell.data(Qt::DecorationRole).isValid());
}

void Test_destinationlistmodel::kindColumnShowsKindNames_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("folder") << u"F"_s << u"Folder"_s;
    QTest::newRow("Dropbox") << u"D"_s << u"Dropbox Folder"_s;
    QTest::newRow("music") << u"I"_s << u"Music Library"_s;
    QTest::newRow("Kindle") << u"K"_s << u"Kindle"_s;
    QTest::newRow("books") << u"B"_s << u"Book Library"_s;
    QTest::newRow("application") << u"O"_s << u"Application"_s;
    QTest::newRow("workflow") << u"X"_s << u"Workflow"_s;
    QTest::newRow("e-mail") << u"M"_s << u"E-mail"_s;
    QTest::newRow("printer") << u"P"_s << u"Printer"_s;
    // A code without a name of its own is shown as it is, and codes are compared with regard to
    // case, so "f" is not a folder.
    QTest::newRow("unknown code shows itself") << u"Q"_s << u"Q"_s;
    QTest::newRow("lower case is no kind") << u"f"_s << u"f"_s;
    QTest::newRow("none") << QString() << QString();
}

void Test_destinationlistmodel::kindColumnShowsKindNames()
{
    QFETCH(QString, type);
    QFETCH(QString, shown);
    DestinationItem *record = named(u"A"_s);
    record->setType(type);
    QCOMPARE(m_all->index(m_all->rowOf(record), DestinationListModel::KindColumn).data().toString(), shown);
    // KindRole gives the bare code and can be asked of the first column, so callers need not go to
    // the kind column or turn a shown name back into a code.
    QCOMPARE(m_all->index(m_all->rowOf(record), 0).data(DestinationListModel::KindRole).toString(), type);

    // The add menu's kinds, in its order, name themselves the same way.
    QStringList codes;
    for (const DestinationKind &kind : destinationKinds()) {
        codes << kind.code;
        QCOMPARE(destinationKindName(kind.code), kind.displayName);
    }
    // Fixes the order of the kinds as well as their number, so adding a kind or moving one has to
    // be done here too.
    QCOMPARE(codes, (QStringList {u"F"_s, u"D"_s, u"I"_s, u"K"_s, u"B"_s, u"O"_s, u"X"_s, u"M"_s, u"P"_s}));
}

// Uses a context owned by the test itself, so that it can be destroyed while the model still looks
// at it. The model must let go of the records on its own, with one reset.
void Test_destinationlistmodel::contextDestroyedEmptiesTheModel()
{
    const QString file = m_root.filePath(u"gone.tolvaran-settings"_s);
    auto settings = makeAuxManagedObjectContext(file);
    for (const char *name : {"One", "Two"}) {
        ManagedObject *record = insertNewEntity(settings.get(), DestinationItem::entityName());
        record->setValueForKey(QString::fromLatin1(name), u"name"_s);
        record->setValueForKey(true, u"in_menu"_s);
    }
    DestinationListModel model(settings.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&model);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(model.rowCount(), 2);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    settings.reset();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.context(), nullptr);
    QCOMPARE(model.recordAt(0), nullptr);
    QVERIFY(model.records().isEmpty());
    // The reset also clears the selection, so no index to a record that is gone is left behind.
    QVERIFY(!selection.hasSelection());
    // Setting a filter would normally fetch again; without a context the list has to stay empty.
    model.setFilter(Predicate::parse(u"in_menu == TRUE"_s));
    QCOMPARE(model.rowCount(), 0);
}

// Columns and headers do not depend on the records, so they are there without a context. A null
// record is on no row, which rowOf() says with -1.
void Test_destinationlistmodel::noContextIsAnEmptyList()
{
    DestinationListModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), int(DestinationListModel::ColumnCount));
    QCOMPARE(model.headerData(DestinationListModel::NameColumn, Qt::Horizontal).toString(), u"Name"_s);
    QCOMPARE(model.rowOf(nullptr), -1);
}

QTEST_MAIN(Test_destinationlistmodel)
#include "tst_destinationlistmodel.moc"
