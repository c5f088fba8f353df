/*
 * Tests how one controller handles drags, drops, copies and pastes for a table and a grid, using
 * records kept in a real store. Most drags are built by hand: writeRows fills a QMimeData, a
 * DropInfo names the source view, and validateDrop, dropActionFor and acceptDrop take it from
 * there. Other tests send Qt drag events to a viewport and let the view call the controller.
 * Results are read from the records' order numbers, the hook calls that were noted and the
 * controller's last-drop values. The clipboard and the registry of internal objects outlive a
 * single test, so both are emptied before each one.
 */
#include "foundation/pasteboard_ext.h"
#include "store/context_ext.h"
#include "store/listordering.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "ui/mycollectionview.h"
#include "ui/mydragcontroller.h"
#include "ui/mytableview.h"

#include "support/throwawayfolders.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Serves both as the format name in the mime data and as the key for looking up the live records
// behind it.
const QString internalType = QString::fromLatin1(dragDropControllerInternalPboardType);
// Given to the controller as its sort key and to the table in its sort descriptor. Reordering
// writes this attribute, so the two must agree.
const QString orderKey = QStringLiteral("order");

// A controller whose read and file hooks remember what they were given; the base hooks do nothing.
class RecordingController : public MYDragController
{
public:
    // One hook call, copied while it runs. A drop empties the registry, so a test that looked up
    // the records afterwards would find none.
    struct Read
    {
        QString hook; // "to" or "above"
        // Null for a drop above the first row, for a drop in the grid and for a paste.
        ManagedObject *node;
        // Empty when the pasteboard carries no records of this program.
        QList<ManagedObject *> internalRecords;
        QStringList formats;
    };
    QList<Read> reads;
    // One entry for each dialog that ended with a choice; a cancelled dialog adds none.
    QList<QList<QUrl>> chosen;

    // Answers true so that the caller takes the data as read; copyThenPaste checks that result
    // through readFromPasteboard.
    bool readObjectsFromPasteboardToNode(const Pasteboard &pasteboard, ManagedObject *node) override
    {
        reads.append(read(QStringLiteral("to"), pasteboard, node));
        return true;
    }
    bool readObjectsFromPasteboardAboveNode(const Pasteboard &pasteboard, ManagedObject *node) override
    {
        reads.append(read(QStringLiteral("above"), pasteboard, node));
        return true;
    }
    void fileURLsAddedFromDialog(const QList<QUrl> &urls) override { chosen.append(urls); }

private:
    // A type missing from the registry gives an invalid QVariant, which value() turns into a
    // default DraggedRecords, and so into an empty list.
    static Read read(const QString &hook, const Pasteboard &pasteboard, ManagedObject *node)
    {
        const QMimeData *data = pasteboard.mimeData();
        // The braces fill Read by position, so these values must stay in the order of its fields.
        return {hook, node, pasteboard.internalObjectForType(internalType).value<DraggedRecords>().live(),
                data ? data->formats() : QStringList()};
    }
};

// The file dialog on the screen, if there is one.
QFileDialog *shownFileDialog()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Top-level widgets include hidden ones, so a dialog that was closed but not yet deleted has
    // to be left out by its visibility.
    for (QWidget *window : windows) {
        if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Answers the next file dialog that opens: the path chosen, or cancelled when empty.
void answerFileDialog(const QString &path)
{
    // Must be armed before the dialog opens: a modal dialog may hold its caller in an event loop
    // of its own, and the timer then fires inside that loop.
    QTimer::singleShot(0, qApp, [path] {
        QFileDialog *dialog = nullptr;
        // Polls, because the timer can fire before the dialog is visible. On a timeout the macro
        // returns from the lambda, so the null pointer is never used.
        QTRY_VERIFY((dialog = shownFileDialog()) != nullptr);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // accept() is protected in QFileDialog, which is why it is reached by name through the
        // meta object and not called directly.
        dialog->selectFile(path);
        // The dialog's Open button, as a user would press it.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

// The fixture. Qt Test runs init() and cleanup() around each test function, and around each data
// row of one, so no row sees the records or hook calls of another. The helpers are not slots and
// so are not run as tests.
class Test_mydragcontroller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dragStartTakesTheDraggedRows_data();
    void dragStartTakesTheDraggedRows();
    void tableValidation_data();
    void tableValidation();
    void gridValidation_data();
    void gridValidation();
    void dropActions_data();
    void dropActions();
    void reorders_data();
    void reorders();
    void reorderNeedsASortKey();
    void dropsFromElsewhere_data();
    void dropsFromElsewhere();
    void gridTakesDropsAndOutlinesItself();
    void copyThenPaste();
    void anotherCopyEmptiesTheRegistry();
    void fileDialog_data();
    void fileDialog();

private:
    void makeRecords(const QList<int> &orders, bool descending = false);
    void selectRows(const QList<int> &rows);
    QStringList namesByOrder() const;
    QList<qint64> orders() const;
    QPoint gapAbove(int row) const;

    // Lives for the whole run; the stores and the file chosen in the dialog lie below it.
    QTemporaryDir m_root;
    std::unique_ptr<DestinationStore> m_store;
    // Its items hold bare pointers to records, so it must not outlive the store.
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<MYTableView> m_table;
    std::unique_ptr<RecordingController> m_controller;
    // In order of creation, so index 0 is A whatever the list shows. The pointers are not owned
    // and end with the store.
    QList<ManagedObject *> m_records;
};

void Test_mydragcontroller::initTestCase()
{
    // Checked first, since a store path built from an invalid directory would make later failures
    // hard to read.
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

void Test_mydragcontroller::init()
{
    // Gives each store a path of its own: store1 for the first round, store2 for the next. Data
    // rows count as rounds too.
    static int round = 0;
    m_store = std::make_unique<DestinationStore>(m_root.filePath(QStringLiteral("store%1").arg(++round)));
    // makeRecords() uses the context without a check.
    QVERIFY(m_store->managedObjectContext());
    m_controller = std::make_unique<RecordingController>();
    m_controller->setSortKey(orderKey);
    m_table = std::make_unique<MYTableView>();
    m_table->setLocalDragAndDrop(true);
    // Needs the store, the controller and the table, as it creates records in the first and joins
    // the other two.
    makeRecords({10, 20, 30, 40, 50});
    // A copy made by an earlier test would otherwise still be there to paste.
    QGuiApplication::clipboard()->clear();
    Pasteboard::clearInternalObjects();
}

void Test_mydragcontroller::cleanup()
{
    // Users go before what they use: the table refers to the controller and the model, and the
    // model's items point at records that belong to the store.
    m_table.reset();
    m_controller.reset();
    m_model.reset();
    m_records.clear();
    m_store.reset();
}

// Records A, B, C … with the orders, shown as the list shows them: sorted by order (then by name).
void Test_mydragcontroller::makeRecords(const QList<int> &orders, bool descending)
{
    ManagedObjectContext *context = m_store->managedObjectContext();
    // init() has already made five records when reorders() calls this again; left in place, they
    // would be in the store beside the new ones.
    for (ManagedObject *record : get_all_entities(context, QStringLiteral("Destination")))
        context->deleteObject(record);
    m_records.clear();
    for (qsizetype i = 0; i < orders.size(); ++i) {
        ManagedObject *record = insertNewEntity(context, QStringLiteral("Destination"));
        // Index 0 gives A and index 4 gives E, so five orders make the names A to E.
        record->setValueForKey(QString(QChar(char16_t(u'A' + i))), QStringLiteral("name"));
        record->setValueForKey(qlonglong(orders.at(i)), orderKey);
        m_records.append(record);
    }
    // Sorting a copy keeps m_records in order of creation.
    QList<ManagedObject *> shown = m_records;
    // The stable sort leaves equal orders in order of creation, which is also name order: 0, 0, 7,
    // 7, 3 shows as A, B, E, C, D.
    std::stable_sort(shown.begin(), shown.end(), [descending](ManagedObject *a, ManagedObject *b) {
        return descending ? a->integerForKey(orderKey) > b->integerForKey(orderKey)
                          : a->integerForKey(orderKey) < b->integerForKey(orderKey);
    });
    // Destroys the previous model while the table may still be showing it. Qt's item views let go
    // of a destroyed model, and setModel() below attaches the new one.
    m_model = std::make_unique<QStandardItemModel>();
    for (ManagedObject *record : shown) {
        auto *item = new QStandardItem(record->valueForKey(QStringLiteral("name")).toString());
        item->setData(QVariant::fromValue<QObject *>(record), MYDragController::RecordRole);
        m_model->appendRow(item);
    }
    m_table->setModel(m_model.get());
    m_table->setDragController(m_controller.get());
    // The second value means ascending, hence the negation. It has to match the sort done by hand
    // above, as the model itself does not sort.
    m_table->setSortDescriptors({SortDescriptor{orderKey, !descending}});
    m_table->resize(300, 300);
    // The table must be laid out before gapAbove() asks for row rectangles.
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
}

// Replaces the selection; an empty list leaves nothing selected.
void Test_mydragcontroller::selectRows(const QList<int> &rows)
{
    m_table->clearSelection();
    for (int row : rows)
        m_table->selectionModel()->select(m_model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The names of all records by their order number, ascending.
QStringList Test_mydragcontroller::namesByOrder() const
{
    // Reads the records and not the model, so it shows what a reorder stored even when the table
    // still lists the old order.
    QList<ManagedObject *> sorted = m_records;
    std::stable_sort(sorted.begin(), sorted.end(), [](ManagedObject *a, ManagedObject *b) {
        return a->integerForKey(orderKey) < b->integerForKey(orderKey);
    });
    QStringList names;
    for (ManagedObject *record : sorted)
        names.append(record->valueForKey(QStringLiteral("name")).toString());
    return names;
}

// Sorted, so it tells which numbers are in use but not who has them: 10 to 50 means untouched, 1
// to 5 means renumbered.
QList<qint64> Test_mydragcontroller::orders() const
{
    QList<qint64> result;
    for (ManagedObject *record : m_records)
        result.append(record->integerForKey(orderKey));
    std::sort(result.begin(), result.end());
    return result;
}

// A point in viewport coordinates for the gap above a row. The row count itself is a valid
// argument and means the place after the last row.
QPoint Test_mydragcontroller::gapAbove(int row) const
{
    // With five rows, row 5 has no rectangle, so the point is taken 6 pixels below the bottom of
    // row 4, in the empty part of the table.
    if (row >= m_model->rowCount()) {
        const QRect last = m_table->visualRect(m_model->index(m_model->rowCount() - 1, 0));
        return QPoint(last.center().x(), last.bottom() + 6);
    }
    const QRect rect = m_table->visualRect(m_model->index(row, 0));
    // One pixel inside the row's upper edge, which dropPlaceAt() takes as the gap above the row
    // and not as the row itself.
    return QPoint(rect.center().x(), rect.top() + 1);
}

void Test_mydragcontroller::dragStartTakesTheDraggedRows_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("underPointer");
    QTest::addColumn<QList<int>>("dragged");

    // Row 4 is outside the selection, so it travels alone and rows 0 and 2 stay behind.
    QTest::newRow("one unselected row while two are selected") << QList<int>{0, 2} << 4 << QList<int>{4};
    QTest::newRow("a selected row takes the selection") << QList<int>{0, 2} << 2 << QList<int>{0, 2};
    QTest::newRow("the only selected row") << QList<int>{3} << 3 << QList<int>{3};
    QTest::newRow("an unselected row, nothing selected") << QList<int>{} << 1 << QList<int>{1};
}

void Test_mydragcontroller::dragStartTakesTheDraggedRows()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, underPointer);
    QFETCH(QList<int>, dragged);

    selectRows(selected);
    QMimeData data;
    Pasteboard board(&data);
    // Only the row under the pointer is passed. With rows 0 and 2 selected, {2} has to grow to {0,
    // 2} inside the controller.
    QVERIFY(m_controller->writeRows(m_table.get(), {underPointer}, board));
    QCOMPARE(m_controller->lastDragSelectedIndexes(), dragged);
    QVERIFY(data.hasFormat(internalType));
    const QList<ManagedObject *> expected = m_table->objectsAtRows(dragged);
    // A second Pasteboard over the same mime data finds the records too, so the link does not
    // depend on the wrapper that wrote them.
    QCOMPARE(Pasteboard(&data).internalObjectForType(internalType).value<DraggedRecords>().live(), expected);
    QCOMPARE(m_controller->draggedRecords(), expected);

    m_controller->setDragDisabled(true);
    // Fresh mime data, because the first half has already put the internal format into the other
    // one.
    QMimeData refused;
    Pasteboard refusedBoard(&refused);
    QVERIFY(!m_controller->writeRows(m_table.get(), {underPointer}, refusedBoard));
    QVERIFY(refused.formats().isEmpty());
    QVERIFY(m_controller->registeredDragTypes().isEmpty());
    QCOMPARE(m_controller->draggingSourceOperationMask(), Qt::DropActions(Qt::IgnoreAction));
}

// "allowed" is the mask validateDrop returns, 0 meaning refused. "endsAbove" is the position after
// the call, which can differ from the one proposed.
void Test_mydragcontroller::tableValidation_data()
{
    QTest::addColumn<bool>("fromSameTable");
    QTest::addColumn<bool>("localDragAndDrop");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("dropDisabled");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("onRow");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<bool>("endsAbove");

    const int all = int(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
    const int move = int(Qt::MoveAction);
    // The drag takes row 1 of the table.
    QTest::newRow("from elsewhere, onto a row") << false << true << true << false << 3 << true << all << false;
    // Local moves are off here, yet the drop is allowed: that setting concerns drags that began in
    // the same table.
    QTest::newRow("from elsewhere, between rows") << false << false << true << false << 3 << false << all << true;
    QTest::newRow("disabled table") << false << true << false << false << 3 << false << 0 << true;
    QTest::newRow("drops disabled") << false << true << true << true << 3 << false << 0 << true;
    QTest::newRow("same table, no local moves") << true << false << true << false << 3 << false << 0 << true;
    QTest::newRow("onto its own row") << true << true << true << false << 1 << true << 0 << true;
    // Row 1 is already directly above row 2, so taking it out and putting it into this gap would
    // give the same list.
    QTest::newRow("just below itself") << true << true << true << false << 2 << false << 0 << true;
    QTest::newRow("onto the row below it") << true << true << true << false << 2 << true << 0 << true;
    // The first gap below that changes something: A B C D E becomes A C B D E.
    QTest::newRow("two rows down") << true << true << true << false << 3 << false << move << true;
    // A drop onto row 4 from the same table is turned into one above it, giving A C D B E.
    QTest::newRow("onto a row further down, made above it") << true << true << true << false << 4 << true << move << true;
    QTest::newRow("to the top") << true << true << true << false << 0 << false << move << true;
}

void Test_mydragcontroller::tableValidation()
{
    QFETCH(bool, fromSameTable);
    QFETCH(bool, localDragAndDrop);
    QFETCH(bool, enabled);
    QFETCH(bool, dropDisabled);
    QFETCH(int, row);
    QFETCH(bool, onRow);
    QFETCH(int, allowed);
    QFETCH(bool, endsAbove);

    m_table->setLocalDragAndDrop(localDragAndDrop);
    m_table->setEnabled(enabled);
    m_controller->setDropDisabled(dropDisabled);
    selectRows({1});
    QMimeData data;
    Pasteboard board(&data);
    // Written for the foreign rows as well. What makes a drag foreign is the null source in the
    // DropInfo, not the contents of its data.
    QVERIFY(m_controller->writeRows(m_table.get(), {1}, board));

    // Offers no link, yet the rows from elsewhere expect one in the mask: validateDrop does not
    // narrow its answer to the offer. Choosing among offered actions is left to dropActionFor.
    const DropInfo info{fromSameTable ? m_table.get() : nullptr, &data, Qt::CopyAction | Qt::MoveAction};
    int proposedRow = row;
    auto position = onRow ? MYDragController::DropPosition::On : MYDragController::DropPosition::Above;
    QCOMPARE(int(m_controller->validateDrop(m_table.get(), info, proposedRow, position)), allowed);
    // Row and position are passed by reference. The row has to come back as proposed, while the
    // position may turn from On to Above.
    QCOMPARE(proposedRow, row);
    QCOMPARE(position == MYDragController::DropPosition::Above, endsAbove);
}

// The grid's rules differ from the table's: a foreign drop on an item is refused instead of taken,
// and a move within the grid gets the full mask, not just Move.
void Test_mydragcontroller::gridValidation_data()
{
    QTest::addColumn<bool>("fromSameGrid");
    QTest::addColumn<bool>("localDragAndDrop");
    QTest::addColumn<bool>("onItem");
    QTest::addColumn<int>("allowed");

    const int all = int(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
    QTest::newRow("from elsewhere, before an item") << false << false << false << all;
    QTest::newRow("from elsewhere, on an item") << false << false << true << 0;
    QTest::newRow("same grid, no local moves") << true << false << false << 0;
    QTest::newRow("same grid, before an item") << true << true << false << all;
}

void Test_mydragcontroller::gridValidation()
{
    QFETCH(bool, fromSameGrid);
    QFETCH(bool, localDragAndDrop);
    QFETCH(bool, onItem);
    QFETCH(int, allowed);

    MYCollectionView grid;
    grid.setModel(m_model.get());
    grid.setLocalDragAndDrop(localDragAndDrop);
    // Left empty, as these verdicts follow from the source, the place and the settings, not from
    // what is carried.
    QMimeData data;
    const DropInfo info{fromSameGrid ? &grid : nullptr, &data, Qt::CopyAction};
    int index = 2;
    auto position = onItem ? MYDragController::DropPosition::On : MYDragController::DropPosition::Above;
    QCOMPARE(int(m_controller->validateDrop(&grid, info, index, position)), allowed);
    // Has to win over the other conditions, including those that allowed the drop a moment before.
    m_controller->setDropDisabled(true);
    QCOMPARE(int(m_controller->validateDrop(&grid, info, index, position)), 0);
}

// "allowed" is what the view permits, "offered" is what the source permits, and "action" is the
// single one picked from them.
void Test_mydragcontroller::dropActions_data()
{
    QTest::addColumn<bool>("fromSameView");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("action");

    const int all = int(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
    QTest::newRow("a move within the view") << true << int(Qt::MoveAction) << all << int(Qt::MoveAction);
    // Copy is picked although a move is on offer too, since after a move the source may delete its
    // originals.
    QTest::newRow("files from a file manager are copied") << false << all << all << int(Qt::CopyAction);
    // The view allows Move alone, but for a foreign source that is carried out as a copy, as long
    // as the source offers one.
    QTest::newRow("a generic drop from elsewhere copies") << false << int(Qt::MoveAction) << all << int(Qt::CopyAction);
    QTest::newRow("a source offering links only") << false << all << int(Qt::LinkAction) << int(Qt::LinkAction);
    // Taking this drop would leave the source free to remove its files, so no action is picked
    // although the view allows all three.
    QTest::newRow("a source offering only to move away its files") << false << all << int(Qt::MoveAction) << 0;
    QTest::newRow("refused stays refused") << false << 0 << all << 0;
}

void Test_mydragcontroller::dropActions()
{
    QFETCH(bool, fromSameView);
    QFETCH(int, allowed);
    QFETCH(int, offered);
    QFETCH(int, action);
    QMimeData data;
    const DropInfo info{fromSameView ? m_table.get() : nullptr, &data, Qt::DropActions(offered)};
    QCOMPARE(int(MYDragController::dropActionFor(Qt::DropActions(allowed), info, m_table.get())), action);
}

// Rows are counted in the list as shown before the drop, and dropAboveRow names the gap in that
// same list.
void Test_mydragcontroller::reorders_data()
{
    QTest::addColumn<QList<int>>("startOrders");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("draggedRows");
    QTest::addColumn<int>("dropAboveRow");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shownAfter"); // the names in the list's order afterwards

    QTest::newRow("two rows down") << QList<int>{10, 20, 30, 40, 50} << false << QList<int>{0} << 2 << true << "BACDE";
    QTest::newRow("to the top") << QList<int>{10, 20, 30, 40, 50} << false << QList<int>{3} << 0 << true << "DABCE";
    QTest::newRow("to the end") << QList<int>{10, 20, 30, 40, 50} << false << QList<int>{1} << 5 << true << "ACDEB";
    QTest::newRow("just below itself") << QList<int>{10, 20, 30, 40, 50} << false << QList<int>{1} << 2 << false << "ABCDE";
    // A and B are lifted from the top and set down above row 4, which is E: C, D, A, B, E.
    QTest::newRow("two rows at once") << QList<int>{10, 20, 30, 40, 50} << false << QList<int>{0, 1} << 4 << true
                                      << "CDABE";
    // The list starts as A, B, E, C, D, so row 2 is E. Moved to the top it gives E, A, B, C, D,
    // which equal numbers could not express without renumbering.
    QTest::newRow("orders of 0 and repeated numbers") << QList<int>{0, 0, 7, 7, 3} << false << QList<int>{2} << 0
                                                      << true << "EABCD";
    // The list starts as E, D, C, B, A. Row 0 is E, and the gap above row 3 lies between C and B.
    QTest::newRow("a list sorted descending") << QList<int>{10, 20, 30, 40, 50} << true << QList<int>{0} << 3 << true
                                              << "DCEBA";
}

void Test_mydragcontroller::reorders()
{
    QFETCH(QList<int>, startOrders);
    QFETCH(bool, descending);
    QFETCH(QList<int>, draggedRows);
    QFETCH(int, dropAboveRow);
    QFETCH(bool, accepted);
    QFETCH(QString, shownAfter);

    makeRecords(startOrders, descending);
    selectRows(draggedRows);
    QMimeData data;
    Pasteboard board(&data);
    QVERIFY(m_controller->writeRows(m_table.get(), {draggedRows.constFirst()}, board));

    // The drop place as the table finds it under the pointer, then the drop as the table performs it.
    int row = -1;
    // Both start with values the drop place must not have, so a dropPlaceAt() that set neither
    // would be noticed.
    auto position = MYDragController::DropPosition::On;
    m_table->dropPlaceAt(gapAbove(dropAboveRow), row, position);
    QCOMPARE(row, dropAboveRow);
    QCOMPARE(position, MYDragController::DropPosition::Above);
    const DropInfo info{m_table.get(), &data, Qt::CopyAction | Qt::LinkAction | Qt::MoveAction};
    const Qt::DropAction action =
        MYDragController::dropActionFor(m_controller->validateDrop(m_table.get(), info, row, position), info, m_table.get());
    QCOMPARE(action, accepted ? Qt::MoveAction : Qt::IgnoreAction);
    // acceptDrop is not called for a refused drop; the order numbers must be just as they were at
    // the start.
    if (!accepted) {
        QList<qint64> unchanged;
        for (int order : startOrders)
            unchanged.append(order);
        std::sort(unchanged.begin(), unchanged.end());
        QCOMPARE(orders(), unchanged);
        return;
    }
    QVERIFY(m_controller->acceptDrop(m_table.get(), info, row, position));

    // An accepted drop numbers the whole list afresh from 1 without gaps, so 10, 20, 30, 40, 50
    // end up as 1 to 5, and repeated numbers become distinct.
    QList<qint64> numbered;
    for (qint64 n = 1; n <= m_records.size(); ++n)
        numbered.append(n);
    QCOMPARE(orders(), numbered);
    QString shown = namesByOrder().join(QString());
    // A descending list has its highest number on top. Here the ascending names are A, B, E, C, D,
    // and reading them backwards gives the list as shown.
    if (descending)
        std::reverse(shown.begin(), shown.end());
    QCOMPARE(shown, shownAfter);
    QCOMPARE(m_controller->lastDropDestination(), m_table.get());
    QCOMPARE(m_controller->lastDropSource(), m_table.get());
    // The gap as it was before the move, not the row where the record lands: A dropped above row 2
    // ends up in row 1, but 2 is kept.
    QCOMPARE(m_controller->lastDropRow(), dropAboveRow);
    QVERIFY(m_store->managedObjectContext()->hasChanges());
    // Every drop leaves the registry empty.
    QVERIFY(!Pasteboard(&data).internalObjectForType(internalType).isValid());
}

void Test_mydragcontroller::reorderNeedsASortKey()
{
    m_controller->setSortKey(QString());
    // With no key there is no attribute to number, so the move is refused and the records keep
    // their orders.
    QVERIFY(!m_controller->moveObjects({m_records.at(3)}, nullptr, 0));
    QCOMPARE(orders(), (QList<qint64>{10, 20, 30, 40, 50}));
    QVERIFY(m_controller->sortDescriptors().isEmpty());
}

void Test_mydragcontroller::dropsFromElsewhere_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("ontoRow");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<int>("nodeRow"); // -1: none

    // For a gap, the hook gets the record before it: the gap above row 3 belongs to row 2.
    QTest::newRow("into the gap above row 3") << 3 << false << "above" << 2;
    // Nothing comes before the first row, so the "above" hook is called with a null node.
    QTest::newRow("into the gap above the first row") << 0 << false << "above" << -1;
    QTest::newRow("below the last row") << 5 << false << "above" << 4;
    QTest::newRow("onto row 2") << 2 << true << "to" << 2;
}

void Test_mydragcontroller::dropsFromElsewhere()
{
    QFETCH(int, row);
    QFETCH(bool, ontoRow);
    QFETCH(QString, hook);
    QFETCH(int, nodeRow);

    QMimeData data;
    data.setText(QStringLiteral("something"));
    const QPoint at = ontoRow ? m_table->visualRect(m_model->index(row, 0)).center() : gapAbove(row);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    // The events go to the viewport, whose coordinates the points are in, and in Qt's order of
    // enter, move and drop. No QDrag is running, so they have no source and count as coming from
    // elsewhere.
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_table->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_table->viewport(), &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_table->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    // Exactly one call, so a drop cannot have reached both hooks or the same one twice.
    QCOMPARE(m_controller->reads.size(), 1);
    const RecordingController::Read &read = m_controller->reads.constFirst();
    QCOMPARE(read.hook, hook);
    QCOMPARE(read.node, nodeRow < 0 ? nullptr : m_table->objectAtRow(nodeRow));
    QVERIFY(read.formats.contains(QStringLiteral("text/plain")));
    QCOMPARE(m_controller->lastDropObject(), read.node);
    QCOMPARE(m_controller->lastDropSource(), nullptr);
    // A foreign drop hands over its data but renumbers nothing.
    QCOMPARE(orders(), (QList<qint64>{10, 20, 30, 40, 50}));
}

void Test_mydragcontroller::gridTakesDropsAndOutlinesItself()
{
    MYCollectionView grid;
    grid.setModel(m_model.get());
    grid.setGridSize(QSize(80, 80));
    grid.setDragController(m_controller.get());
    grid.resize(420, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QMimeData data;
    data.setText(QStringLiteral("something"));
    const QRect second = grid.visualRect(m_model->index(1, 0));
    // Two pixels inside the left edge of item 1 means before that item, while its centre, used
    // further down, means on it.
    const QPoint before(second.left() + 2, second.center().y());
    QDragEnterEvent enter(before, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &enter);
    QVERIFY(grid.hoverOver());
    // The outline is in the selection colour, 4 points wide, inside the grid's edge.
    const QImage shot = grid.viewport()->grab().toImage();
    const QColor highlight = grid.palette().color(QPalette::Highlight);
    QCOMPARE(shot.pixelColor(QPoint(1, shot.height() / 2) * shot.devicePixelRatio()), highlight);
    // The folder is used if it exists already, otherwise the picture goes to the temporary
    // directory, so the test does not depend on the folder.
    QVERIFY(shot.save(QDir(QStringLiteral("/work/screens")).exists() ? QStringLiteral("/work/screens/grid-drag-hover.png")
                                                                       : QDir::temp().filePath(QStringLiteral("grid-drag-hover.png"))));

    // Refusing one position must not end the drag: the next move, back before the item, is
    // accepted again.
    QDragMoveEvent onItem(second.center(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &onItem);
    QVERIFY(!onItem.isAccepted());
    QDragMoveEvent move(before, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(before, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // No leave event follows a drop, so the drop itself has to take the outline away.
    QVERIFY(!grid.hoverOver());
    QCOMPARE(m_controller->reads.size(), 1);
    // Unlike a gap in the table, a place before a grid item calls the "to" hook without a node;
    // the position is found in lastDropRow.
    QCOMPARE(m_controller->reads.constFirst().hook, QStringLiteral("to"));
    QCOMPARE(m_controller->reads.constFirst().node, nullptr);
    QCOMPARE(m_controller->lastDropRow(), 1);

    // The second way a drag ends: it leaves without dropping, and the outline must go then as
    // well.
    QDragEnterEvent again(before, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid.viewport(), &again);
    QVERIFY(grid.hoverOver());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(grid.viewport(), &leave);
    QVERIFY(!grid.hoverOver());
}

void Test_mydragcontroller::copyThenPaste()
{
    selectRows({1, 3});
    m_controller->writeToPasteboard();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clipboard && clipboard->hasFormat(internalType));

    QVERIFY(m_controller->readFromPasteboard());
    QCOMPARE(m_controller->reads.size(), 1);
    const RecordingController::Read &read = m_controller->reads.constFirst();
    QCOMPARE(read.hook, QStringLiteral("to"));
    QCOMPARE(read.node, nullptr);
    // The pasted records come in row order: rows 1 and 3, that is B and D.
    QCOMPARE(read.internalRecords, (QList<ManagedObject *>{m_table->objectAtRow(1), m_table->objectAtRow(3)}));

    // A copy replaces what the clipboard held, this program's records included.
    selectRows({0});
    m_controller->writeToPasteboard();
    QVERIFY(m_controller->readFromPasteboard());
    // The first paste is still in the list, so the newest call is the last one.
    QCOMPARE(m_controller->reads.constLast().internalRecords, QList<ManagedObject *>{m_table->objectAtRow(0)});
}

void Test_mydragcontroller::anotherCopyEmptiesTheRegistry()
{
    selectRows({2});
    m_controller->writeToPasteboard();
    QVERIFY(Pasteboard::general().internalObjectForType(internalType).isValid());
    // Another program (here: anybody writing the clipboard) copies something.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
    // The records count only while the clipboard holds the copy that put them there. Without this,
    // a paste would bring back old records in place of the new text.
    QVERIFY(!Pasteboard::general().internalObjectForType(internalType).isValid());
    // Pasting still works; the hook is called, but with no internal records.
    QVERIFY(m_controller->readFromPasteboard());
    QVERIFY(m_controller->reads.constFirst().internalRecords.isEmpty());
}

// "sheet" gives the dialog a parent window, "choose" answers it with a file instead of cancelling.
void Test_mydragcontroller::fileDialog_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<bool>("choose");
    QTest::newRow("free-standing, chosen") << false << true;
    QTest::newRow("free-standing, cancelled") << false << false;
    QTest::newRow("over a window, chosen") << true << true;
    QTest::newRow("over a window, cancelled") << true << false;
}

void Test_mydragcontroller::fileDialog()
{
    QFETCH(bool, sheet);
    QFETCH(bool, choose);
    const QString file = m_root.filePath(QStringLiteral("home/report.pdf"));
    QFile pdf(file);
    // QFile does not create folders, so "home" must already exist below the root. The file itself
    // has to exist before the dialog is asked to choose it.
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();

    if (sheet)
        m_controller->setDialogParent(m_table.get());
    // Comes before the call that opens the dialog, since a free-standing dialog does not return
    // until it is answered.
    answerFileDialog(choose ? file : QString());
    m_controller->addFileFromDialog();
    // A dialog over its window answers after the call returned.
    if (sheet)
        QTRY_VERIFY(!shownFileDialog());
    // Cancelling must skip the hook altogether, not call it with an empty list.
    QCOMPARE(m_controller->chosen.size(), choose ? 1 : 0);
    if (choose)
        QCOMPARE(m_controller->chosen.constFirst(), QList<QUrl>{QUrl::fromLocalFile(file)});
}

// Creates the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(Test_mydragcontroller)
#include "tst_mydragcontroller.moc"
