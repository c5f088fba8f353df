/*
 * Drives the table view with key, mouse and drag events and checks its selection, its signals, its
 * stored row heights and what reaches its drag controller. Before each test run, init builds a new
 * store, settings file, five-record model and window with a search field and table; cleanup takes
 * them down in dependency order. Row i of the model shows m_records[i], which is how the tests
 * tell that the right records were passed on. Tests of delayed actions measure against
 * MYTableView::keyActionDelayMs.
 */
#include "foundation/globalenv.h"
#include "foundation/pasteboard_ext.h"
#include "foundation/settings.h"
#include "store/context_ext.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "ui/mydragcontroller.h"
#include "ui/mytableview.h"

#include "support/throwawayfolders.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A controller whose hooks remember what they were asked; the base hooks do nothing.
class RecordingController : public MYDragController
{
public:
    // One entry per call, so its size counts the calls and not the records in them.
    QList<QList<ManagedObject *>> removed;
    int pastes = 0;

    // Reports success but leaves model and store alone, so rows and record pointers still match
    // when a test compares them.
    bool removeObjects(const QList<ManagedObject *> &records) override
    {
        removed.append(records);
        return true;
    }
    bool readObjectsFromPasteboardToNode(const Pasteboard &, ManagedObject *) override
    {
        ++pastes;
        return true;
    }
};

const QString internalType = QString::fromLatin1(dragDropControllerInternalPboardType);

// Key strokes written as text: '\b' is Backspace, '\x7f' forward Delete, anything else typed.
void typeKeys(QWidget *widget, const QString &keys)
{
    // toLatin1 gives 0 for a character outside Latin-1, so the key texts have to stay within that
    // set.
    for (const QChar key : keys) {
        if (key == u'\b')
            QTest::keyClick(widget, Qt::Key_Backspace);
        else if (key == u'\x7f')
            QTest::keyClick(widget, Qt::Key_Delete);
        else
            QTest::keyClick(widget, key.toLatin1());
    }
}

} // namespace

class Test_mytableview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typingAndDeleting_data();
    void typingAndDeleting();
    void returnRunsTheDoubleActionOnceAfterRelease_data();
    void returnRunsTheDoubleActionOnceAfterRelease();
    void returnThatClosedAnEditorRunsNothing();
    void keyboardSelectionSendsTheActionLater_data();
    void keyboardSelectionSendsTheActionLater();
    void selectNextPreviousNone_data();
    void selectNextPreviousNone();
    void spaceAsksForThePreview_data();
    void spaceAsksForThePreview();
    void clipboardKeysGoToTheController_data();
    void clipboardKeysGoToTheController();
    void firstMouse_data();
    void firstMouse();

    void removeZone_data();
    void removeZone();
    void dragOutToRemove_data();
    void dragOutToRemove();
    void foreignDragFlag();

    void rowHeight_data();
    void rowHeight();
    void changeRowHeight_data();
    void changeRowHeight();
    void autosaveName_data();
    void autosaveName();

    void recordLookups();
    void visibleColumns_data();
    void visibleColumns();
    void tabLeavesTheList_data();
    void tabLeavesTheList();

private:
    ManagedObject *addRecord(const QString &name);
    void selectRows(const QList<int> &rows);
    // The point is in viewport coordinates, so clicks that use it must be sent to the viewport and
    // not to the table.
    QPoint rowCentre(int row) const;

    QTemporaryDir m_root;
    std::unique_ptr<DestinationStore> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<QWidget> m_window;
    // This and m_search are children of m_window and are deleted with it.
    MYTableView *m_table = nullptr;
    QLineEdit *m_search = nullptr;
    std::unique_ptr<RecordingController> m_controller;
    // Borrowed pointers. cleanup resets the store without emptying this list, and init clears it
    // before filling it again.
    QList<ManagedObject *> m_records;
};

void Test_mytableview::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

// QtTest calls this before each test function and again for each of its data rows, so no row sees
// a selection, record or setting left by another.
void Test_mytableview::init()
{
    // The counter outlives the calls and gives folders round1, round2 and so on, so neither the
    // store nor the settings file is picked up again by a later run.
    static int round = 0;
    const QString folder = m_root.filePath(QStringLiteral("round%1").arg(++round));
    m_store = std::make_unique<DestinationStore>(folder + QStringLiteral("/store"));
    QVERIFY(m_store->managedObjectContext());
    m_settings = std::make_unique<Settings>(folder + QStringLiteral("/settings.conf"));
    // No rows yet; the two columns are the name and a fixed "kind" text that addRecord fills in.
    m_model = std::make_unique<QStandardItemModel>(0, 2);
    m_records.clear();
    for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
        m_records.append(addRecord(QString::fromLatin1(name)));

    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_search = new QLineEdit(m_window.get());
    layout->addWidget(m_search);
    m_table = new MYTableView(m_window.get());
    layout->addWidget(m_table);
    m_table->setModel(m_model.get());
    m_controller = std::make_unique<RecordingController>();
    // The table gets a plain pointer, and the controller stays owned by the test object.
    m_table->setDragController(m_controller.get());
    m_window->setGeometry(200, 150, 360, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The paste row expects no internal type on the clipboard, so contents from an earlier copy or
    // cut must not remain.
    QGuiApplication::clipboard()->clear();
}

void Test_mytableview::cleanup()
{
    // The window goes first because its table holds plain pointers to the controller and the
    // model. The store goes last, since model items and recorded calls point to its records.
    m_window.reset();
    m_table = nullptr;
    m_controller.reset();
    m_model.reset();
    m_settings.reset();
    m_store.reset();
    // autosaveName sets this in a process-wide object. Removing it here also covers a test that
    // stopped at a failed check, so "doc7" can't leak into a row that expects no document.
    GlobalEnv::instance().remove(QStringLiteral("CURRENT_DOCUMENT_ID"));
}

// Adds a record to the store and its row to the model together, which keeps the row numbers equal
// to the indexes in m_records when init appends the results.
ManagedObject *Test_mytableview::addRecord(const QString &name)
{
    ManagedObject *record = insertNewEntity(m_store->managedObjectContext(), QStringLiteral("Destination"));
    record->setValueForKey(name, QStringLiteral("name"));
    auto *item = new QStandardItem(name);
    // The variant holds a QObject *, not a ManagedObject *, and only the item in column 0 carries
    // the record.
    item->setData(QVariant::fromValue<QObject *>(record), MYDragController::RecordRole);
    // The model takes ownership of both items.
    m_model->appendRow({item, new QStandardItem(QStringLiteral("kind"))});
    return record;
}

// Replaces the selection with whole rows. It works through the selection model with Select, so
// rows that are not adjacent can be selected together and the current index stays where it was.
void Test_mytableview::selectRows(const QList<int> &rows)
{
    m_table->clearSelection();
    for (int row : rows)
        m_table->selectionModel()->select(m_model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QPoint Test_mytableview::rowCentre(int row) const
{
    return m_table->visualRect(m_model->index(row, 0)).center();
}

void Test_mytableview::typingAndDeleting_data()
{
    QTest::addColumn<bool>("withSearchField");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<int>("deletions");

    QTest::newRow("searchable: two letters") << true << "ab" << "ab" << 0;
    QTest::newRow("searchable: two letters, Backspace") << true << "ab\b" << "a" << 0;
    // The second Backspace empties the field and must not go on to delete the selected record.
    QTest::newRow("searchable: two letters, Backspace twice") << true << "ab\b\b" << "" << 0;
    // With a search field attached, Backspace deletes no record even when there is no text to
    // erase; the plain Backspace row below gives the same key without a field and expects one
    // deletion.
    QTest::newRow("searchable: Backspace on an empty field") << true << "\b" << "" << 0;
    QTest::newRow("searchable: digits are word characters") << true << "7" << "7" << 0;
    // A character that isn't part of a word is dropped: the field stays empty and nothing is
    // deleted.
    QTest::newRow("searchable: punctuation is no search") << true << "-" << "" << 0;
    // Forward Delete ignores the search text: "a" stays in the field and the selected record is
    // removed.
    QTest::newRow("searchable: forward Delete deletes") << true << "a\x7f" << "a" << 1;
    QTest::newRow("plain: Backspace deletes") << false << "\b" << "" << 1;
    QTest::newRow("plain: forward Delete deletes") << false << "\x7f" << "" << 1;
}

void Test_mytableview::typingAndDeleting()
{
    QFETCH(bool, withSearchField);
    QFETCH(QString, keys);
    QFETCH(QString, searchText);
    QFETCH(int, deletions);

    // In the plain rows the field exists in the window but the table doesn't know it, so its text
    // must stay empty.
    if (withSearchField)
        m_table->setSearchField(m_search);
    QSignalSpy filtered(m_search, &QLineEdit::textChanged);
    selectRows({2});
    // The keys go to the table, never to the field, so text found in the field was passed on by
    // the table.
    typeKeys(m_table, keys);

    QCOMPARE(m_search->text(), searchText);
    // A row such as "-" may emit no textChanged at all, and constLast on an empty spy is not
    // allowed, hence the guard.
    if (!searchText.isEmpty())
        QCOMPARE(filtered.constLast().constFirst().toString(), searchText);
    QCOMPARE(m_controller->removed.size(), deletions);
    // Each recorded call must hold just the record of row 2, the one selected above.
    for (const QList<ManagedObject *> &removed : std::as_const(m_controller->removed))
        QCOMPARE(removed, QList<ManagedObject *>{m_records.at(2)});
}

void Test_mytableview::returnRunsTheDoubleActionOnceAfterRelease_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter of the keypad") << int(Qt::Key_Enter);
}

// Return has to act on release, after a delay, and once. The test checks for silence during the
// press, right after the release, and again after the signal has come.
void Test_mytableview::returnRunsTheDoubleActionOnceAfterRelease()
{
    QFETCH(int, key);
    selectRows({1});
    QSignalSpy doubles(m_table, &MYTableView::doubleActionTriggered);
    QSignalSpy singles(m_table, &MYTableView::actionTriggered);

    QTest::keyPress(m_table, Qt::Key(key));
    // Held down past the delay: a press alone runs nothing.
    QTest::qWait(2 * MYTableView::keyActionDelayMs);
    QCOMPARE(doubles.size(), 0);

    // Started before the release is sent, so the measured time can't come out shorter than the
    // table's own wait.
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    QTest::keyRelease(m_table, Qt::Key(key));
    QCOMPARE(doubles.size(), 0);
    QVERIFY(doubles.wait(5000));
    QVERIFY2(sinceRelease.elapsed() >= MYTableView::keyActionDelayMs, qPrintable(QString::number(sinceRelease.elapsed())));
    // Leaves time for a second signal to show up before the count is taken.
    QTest::qWait(2 * MYTableView::keyActionDelayMs);
    QCOMPARE(doubles.size(), 1);
    // Return sends the double action only, not the single one as well.
    QCOMPARE(singles.size(), 0);
    QCOMPARE(m_table->selectedRowList(), QList<int>{1});
}

// The press goes to the editor and the release to the table, as happens when the editor closes
// between the two. A release whose press the table never saw must not start the double action.
void Test_mytableview::returnThatClosedAnEditorRunsNothing()
{
    QSignalSpy doubles(m_table, &MYTableView::doubleActionTriggered);
    const QModelIndex name = m_model->index(1, 0);
    m_table->edit(name);
    // indexWidget also returns the editor that edit() has opened for a cell.
    auto *editor = qobject_cast<QLineEdit *>(m_table->indexWidget(name));
    QVERIFY(editor);
    editor->setText(QStringLiteral("Renamed"));
    // Return commits the name in the editor; its release reaches the table.
    QTest::keyPress(editor, Qt::Key_Return);
    // The delegate commits through the event loop and not inside the key press, so the new name
    // has to be waited for.
    QTRY_COMPARE(m_model->index(1, 0).data().toString(), QStringLiteral("Renamed"));
    QTest::keyRelease(m_table, Qt::Key_Return);
    QTest::qWait(2 * MYTableView::keyActionDelayMs);
    QCOMPARE(doubles.size(), 0);
}

void Test_mytableview::keyboardSelectionSendsTheActionLater_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<int>("selectedRow");
    // From row 0, three presses end on row 3.
    QTest::newRow("three Down presses") << true << 3;
    // A click selects row 2 but sends no actionTriggered here; firstMouse covers the case where a
    // click does send it.
    QTest::newRow("a click") << false << 2;
}

void Test_mytableview::keyboardSelectionSendsTheActionLater()
{
    QFETCH(bool, byKeyboard);
    QFETCH(int, selectedRow);
    m_table->setCurrentIndex(m_model->index(0, 0));
    QSignalSpy actions(m_table, &MYTableView::actionTriggered);

    if (byKeyboard) {
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_table, Qt::Key_Down);
        // The three presses ran without a wait between them, so a signal already present would
        // mean the action was not put off.
        QCOMPARE(actions.size(), 0);
        QVERIFY(actions.wait(5000));
    } else {
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, rowCentre(selectedRow));
    }
    // Gives a second action from the same burst, or an unwanted one from the click, time to
    // appear.
    QTest::qWait(2 * MYTableView::keyActionDelayMs);
    QCOMPARE(m_table->selectedRowList(), QList<int>{selectedRow});
    // A burst of keys sends the action once, after the last of them.
    QCOMPARE(actions.size(), byKeyboard ? 1 : 0);
}

// A startRow of -1 starts with nothing selected, and an expectedRow of -1 means nothing is
// selected afterwards.
void Test_mytableview::selectNextPreviousNone_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("expectedRow");
    QTest::addColumn<int>("actions");

    QTest::newRow("next from nothing") << -1 << "next" << 0 << 1;
    QTest::newRow("next") << 1 << "next" << 2 << 1;
    // Row 4 is the last of five: the selection stays, and since nothing changed, no action is
    // sent.
    QTest::newRow("next on the last row") << 4 << "next" << 4 << 0;
    // With nothing selected, previous goes to the first row, just as next does.
    QTest::newRow("previous from nothing") << -1 << "previous" << 0 << 1;
    QTest::newRow("previous") << 3 << "previous" << 2 << 1;
    QTest::newRow("previous on the first row") << 0 << "previous" << 0 << 0;
    QTest::newRow("none") << 2 << "none" << -1 << 1;
}

void Test_mytableview::selectNextPreviousNone()
{
    QFETCH(int, startRow);
    QFETCH(QString, operation);
    QFETCH(int, expectedRow);
    QFETCH(int, actions);

    if (startRow >= 0)
        selectRows({startRow});
    QSignalSpy sent(m_table, &MYTableView::actionTriggered);
    if (operation == u"next")
        m_table->selectNext();
    else if (operation == u"previous")
        m_table->selectPrevious();
    else
        m_table->selectNone();

    // The selection itself changes at once; it is only the action that comes later.
    QCOMPARE(m_table->selectedRowList(), expectedRow < 0 ? QList<int>{} : QList<int>{expectedRow});
    // selectNone differs from the other two: its signal is already there when the call returns.
    if (operation == u"none") {
        // At once, not later.
        QCOMPARE(sent.size(), 1);
        return;
    }
    // Checked before the event loop runs again, so an action sent directly by selectNext or
    // selectPrevious is caught here.
    QCOMPARE(sent.size(), 0);
    if (actions > 0)
        QVERIFY(sent.wait(5000));
    else
        QTest::qWait(2 * MYTableView::keyActionDelayMs);
    QCOMPARE(sent.size(), actions);
}

void Test_mytableview::spaceAsksForThePreview_data()
{
    QTest::addColumn<bool>("withPreview");
    QTest::newRow("with a preview") << true;
    QTest::newRow("without") << false;
}

// The preview hook runs on the release of Space, not on the press. Without a hook the key must
// pass without effect.
void Test_mytableview::spaceAsksForThePreview()
{
    QFETCH(bool, withPreview);
    int previews = 0;
    if (withPreview)
        m_table->setPreviewHook([&previews] { ++previews; });
    selectRows({1});
    QTest::keyPress(m_table, Qt::Key_Space);
    QCOMPARE(previews, 0);
    QTest::keyRelease(m_table, Qt::Key_Space);
    QCOMPARE(previews, withPreview ? 1 : 0);
}

void Test_mytableview::clipboardKeysGoToTheController_data()
{
    QTest::addColumn<int>("standardKey");
    QTest::addColumn<bool>("onClipboard");
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("pastes");

    QTest::newRow("copy") << int(QKeySequence::Copy) << true << 0 << 0;
    QTest::newRow("cut") << int(QKeySequence::Cut) << true << 1 << 0;
    // Paste puts nothing on the clipboard, which init has emptied, and shows up only in the
    // controller's count.
    QTest::newRow("paste") << int(QKeySequence::Paste) << false << 0 << 1;
}

// Sends the platform's own shortcut to the table and checks both ends: the clipboard for copy and
// cut, and the controller's hooks for cut and paste.
void Test_mytableview::clipboardKeysGoToTheController()
{
    QFETCH(int, standardKey);
    QFETCH(bool, onClipboard);
    QFETCH(int, removals);
    QFETCH(int, pastes);

    // Two rows with a gap between them, so a range from first to last would wrongly bring in row
    // 2.
    selectRows({1, 3});
    QTest::keySequence(m_table, QKeySequence(static_cast<QKeySequence::StandardKey>(standardKey)));

    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(clipboard && clipboard->hasFormat(internalType), onClipboard);
    if (onClipboard) {
        // The mime data is asked only whether the type is there; the records themselves come from
        // the general pasteboard as DraggedRecords.
        const QVariant stored = Pasteboard::general().internalObjectForType(internalType);
        QCOMPARE(stored.value<DraggedRecords>().live(), (QList<ManagedObject *>{m_records.at(1), m_records.at(3)}));
    }
    QCOMPARE(m_controller->removed.size(), removals);
    // Cut hands over both records in one call, not one call for each.
    if (removals)
        QCOMPARE(m_controller->removed.constFirst(), (QList<ManagedObject *>{m_records.at(1), m_records.at(3)}));
    QCOMPARE(m_controller->pastes, pastes);
}

// The action is expected from a click only when the window is inactive and the option is on. In
// the active window the same option adds nothing.
void Test_mytableview::firstMouse_data()
{
    QTest::addColumn<bool>("acceptFirstMouse");
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<int>("actions");

    QTest::newRow("inactive window, first mouse on") << true << false << 1;
    QTest::newRow("inactive window, first mouse off") << false << false << 0;
    QTest::newRow("active window, first mouse on") << true << true << 0;
}

void Test_mytableview::firstMouse()
{
    QFETCH(bool, acceptFirstMouse);
    QFETCH(bool, windowActive);
    QFETCH(int, actions);

    m_table->setAcceptFirstMouse(acceptFirstMouse);
    QWidget other;
    // The main window is placed at x 200 with a width of 360, so this one at 700 leaves the rows
    // to be clicked uncovered.
    other.setGeometry(700, 150, 200, 100);
    other.show();
    QWidget *front = windowActive ? m_window.get() : &other;
    front->activateWindow();
    // Activation is up to the window system and takes time; clicking sooner could test the wrong
    // case.
    QVERIFY(QTest::qWaitForWindowActive(front));
    QCOMPARE(m_window->isActiveWindow(), windowActive);

    // Two rows are selected so that the click on row 3 must replace them, whether or not it sends
    // an action.
    selectRows({0, 1});
    QSignalSpy sent(m_table, &MYTableView::actionTriggered);
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, rowCentre(3));
    QCOMPARE(m_table->selectedRowList(), QList<int>{3});
    // Read straight after the click: this action isn't delayed like those of the keyboard.
    QCOMPARE(sent.size(), actions);
}

// QRect's right edge is left + width - 1, so the frame ends at 100 + 400 - 1 = 499, and its bottom
// at 100 + 300 - 1 = 399. The distances in the row names count from there.
void Test_mytableview::removeZone_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("inZone");

    // The frame is (100,100)…(499,399).
    QTest::newRow("inside") << QPoint(300, 250) << false;
    // Distance 0: the edge pixel still belongs to the frame, so it is outside the zone.
    QTest::newRow("on the frame's edge") << QPoint(499, 250) << false;
    QTest::newRow("50 right") << QPoint(549, 250) << true;
    // 579 - 499 = 80 is the last distance in the zone; the next row, at 81, is already too far.
    QTest::newRow("80 right") << QPoint(579, 250) << true;
    QTest::newRow("81 right") << QPoint(580, 250) << false;
    QTest::newRow("100 right") << QPoint(599, 250) << false;
    QTest::newRow("50 left") << QPoint(50, 250) << true;
    QTest::newRow("50 above") << QPoint(300, 50) << true;
    QTest::newRow("50 below") << QPoint(300, 449) << true;
    QTest::newRow("100 below") << QPoint(300, 499) << false;
    QTest::newRow("50 off a corner both ways") << QPoint(50, 50) << true;
    // 50 to the left alone would be in the zone, but 100 above is beyond 80, and one side too far
    // is enough to leave it.
    QTest::newRow("50 one way, 100 the other") << QPoint(50, 0) << false;
}

void Test_mytableview::removeZone()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, inZone);
    QCOMPARE(MYTableView::isInRemoveZone(QRect(100, 100, 400, 300), pointer), inZone);
}

void Test_mytableview::dragOutToRemove_data()
{
    QTest::addColumn<bool>("moveOffToRemove");
    QTest::addColumn<int>("distance"); // points right of the window's frame; negative: inside
    QTest::addColumn<bool>("overOtherList");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("inZone");
    QTest::addColumn<bool>("removed");

    QTest::newRow("50 points out, dropped nowhere") << true << 50 << false << int(Qt::IgnoreAction) << true << true;
    QTest::newRow("100 points out") << true << 100 << false << int(Qt::IgnoreAction) << false << false;
    QTest::newRow("inside the window") << true << -40 << false << int(Qt::IgnoreAction) << false << false;
    // The pointer is in the zone, but the drop was accepted elsewhere, so the records must stay.
    QTest::newRow("50 points out, taken by another program") << true << 50 << false << int(Qt::CopyAction) << true << false;
    // At the same distance as the first row, but another list of this program has the drag, and
    // that turns the zone off.
    QTest::newRow("50 points out, over another list") << true << 50 << true << int(Qt::IgnoreAction) << false << false;
    QTest::newRow("removing off") << false << 50 << false << int(Qt::IgnoreAction) << false << false;
}

// Plays a drag by hand, without a real drag loop: it writes the rows to a pasteboard, reports a
// pointer position, then ends the drag with a chosen result. Removal needs the option on, the
// pointer in the zone and a result of IgnoreAction.
void Test_mytableview::dragOutToRemove()
{
    QFETCH(bool, moveOffToRemove);
    QFETCH(int, distance);
    QFETCH(bool, overOtherList);
    QFETCH(int, result);
    QFETCH(bool, inZone);
    QFETCH(bool, removed);

    m_table->setMoveOffToRemove(moveOffToRemove);
    // Shares the model but has its own controller, so a removal sent to the wrong list would be
    // missing from m_controller.
    MYTableView otherList;
    otherList.setModel(m_model.get());
    RecordingController otherController;
    otherList.setDragController(&otherController);

    selectRows({1, 2});
    // Declared before the pasteboard that points to it, so it outlives it.
    QMimeData data;
    Pasteboard board(&data);
    // Only row 2 is passed while rows 1 and 2 are selected; the removal at the end must still
    // cover both records.
    QVERIFY(m_controller->writeRows(m_table, {2}, board));

    if (overOtherList) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // Drag events of an item view arrive at its viewport. This one raises the flag that
        // foreignDragFlag checks.
        QCoreApplication::sendEvent(otherList.viewport(), &enter);
    }
    // Counts from the outer frame, window decoration included. With a right edge of 559, for
    // example, a distance of 50 puts the pointer at x 609; the middle height keeps the vertical
    // distance out of it.
    const QRect frame = m_window->frameGeometry();
    const QPoint pointer(frame.right() + distance, frame.center().y());
    m_table->dragOutMoved(pointer);
    QCOMPARE(m_table->inRemoveZone(), inZone);
    // The return value tells whether the records were removed, and must agree with the
    // controller's count below.
    QCOMPARE(m_table->dragOutEnded(pointer, Qt::DropAction(result)), removed);
    // Ending the drag leaves the zone state off even where the pointer was still inside it.
    QCOMPARE(m_table->inRemoveZone(), false);
    QCOMPARE(m_controller->removed.size(), removed ? 1 : 0);
    if (removed)
        QCOMPARE(m_controller->removed.constFirst(), (QList<ManagedObject *>{m_records.at(1), m_records.at(2)}));
}

void Test_mytableview::foreignDragFlag()
{
    QMimeData data;
    data.setText(QStringLiteral("x"));
    // The flag is static and shared by the tables, so an earlier test may have left it raised.
    MYTableView::setForeignDragActive(false);

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_table->viewport(), &enter);
    QVERIFY(MYTableView::foreignDragActive());
    QDragLeaveEvent leave;
    // Leaving the viewport lowers the flag again, so it holds only while the drag is over a list.
    QCoreApplication::sendEvent(m_table->viewport(), &leave);
    QVERIFY(!MYTableView::foreignDragActive());

    QCoreApplication::sendEvent(m_table->viewport(), &enter);
    QVERIFY(MYTableView::foreignDragActive());
    // A table made later starts clean, as does the next drag.
    MYTableView later;
    // The flag was raised just above with no leave event, so only the construction of a table can
    // have lowered it.
    QVERIFY(!MYTableView::foreignDragActive());
}

void Test_mytableview::rowHeight_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing stored") << QVariant() << 24;
    // A stored 0 counts as nothing stored, and the designed 24 stays.
    QTest::newRow("0 stored") << QVariant(0) << 24;
    QTest::newRow("a height stored") << QVariant(31) << 31;
    QTest::newRow("a small height stored") << QVariant(12) << 12;
}

void Test_mytableview::rowHeight()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    // Written before the table gets its settings, as if saved by an earlier session.
    if (stored.isValid())
        m_settings->setValue(QStringLiteral("destinations_row_height"), stored);
    MYTableView table;
    table.setModel(m_model.get());
    // Set before the settings and the name, so that a stored height can replace it: 31 wins over
    // 24.
    table.verticalHeader()->setDefaultSectionSize(24); // the designed height
    table.setSettings(m_settings.get());
    // The name forms the settings key: "destinations" plus "_row_height".
    table.setAutosaveName(QStringLiteral("destinations"));
    table.resize(300, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The first and last rows are both measured, since the height has to hold for the whole table.
    QCOMPARE(table.rowHeight(0), expected);
    QCOMPARE(table.rowHeight(4), expected);
}

void Test_mytableview::changeRowHeight_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("applied");
    // Zero is no usable height: the table warns and takes 17 instead.
    QTest::newRow("0") << 0 << 17;
    QTest::newRow("28") << 28 << 28;
}

void Test_mytableview::changeRowHeight()
{
    QFETCH(int, asked);
    QFETCH(int, applied);
    m_table->setSettings(m_settings.get());
    m_table->setAutosaveName(QStringLiteral("destinations"));
    // Has to be announced before the call that warns. QtTest fails the test if the message doesn't
    // come, so this also checks the warning.
    if (asked == 0)
        QTest::ignoreMessage(QtWarningMsg, "changeRowHeight is 0");
    m_table->changeRowHeight(asked);
    QCOMPARE(m_table->rowHeight(1), applied);
    // The height in use is saved, not the one asked for: asking for 0 stores 17.
    QCOMPARE(m_settings->integerForKey(QStringLiteral("destinations_row_height")), applied);

    // The next table of the same name comes up with it.
    MYTableView next;
    next.setModel(m_model.get());
    next.setSettings(m_settings.get());
    next.setAutosaveName(QStringLiteral("destinations"));
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QCOMPARE(next.rowHeight(0), applied);
}

void Test_mytableview::autosaveName_data()
{
    QTest::addColumn<QString>("designed");
    QTest::addColumn<QVariant>("documentID");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "destinations" << QVariant() << "destinations";
    // With no current document the marker is kept as it is and nothing is cut from the name.
    QTest::newRow("document marker, no document") << "pages@CURRENT_DOCUMENT_ID" << QVariant() << "pages@CURRENT_DOCUMENT_ID";
    // Only the part after "@" is replaced, giving "pages@doc7", so each document has its own
    // layout.
    QTest::newRow("document marker") << "pages@CURRENT_DOCUMENT_ID" << QVariant(QStringLiteral("doc7")) << "pages@doc7";
    // The same words without the "@" are ordinary text and stay, even with a document set.
    QTest::newRow("no marker, a document") << "pages_CURRENT_DOCUMENT_ID" << QVariant(QStringLiteral("doc7"))
                                           << "pages_CURRENT_DOCUMENT_ID";
}

void Test_mytableview::autosaveName()
{
    QFETCH(QString, designed);
    QFETCH(QVariant, documentID);
    QFETCH(QString, expected);
    // Set before the name is given to the table; cleanup takes it out again.
    if (documentID.isValid())
        GlobalEnv::instance().insert(QStringLiteral("CURRENT_DOCUMENT_ID"), documentID);
    m_table->setSettings(m_settings.get());
    m_table->setAutosaveName(designed);
    QCOMPARE(m_table->autosaveName(), expected);
    // Any change of height will do: it shows that the expanded name is the one used for saving,
    // for example "pages@doc7_row_height".
    m_table->changeRowHeight(29);
    QCOMPARE(m_settings->integerForKey(expected + QStringLiteral("_row_height")), 29);
}

void Test_mytableview::recordLookups()
{
    // Selected in the order 3, 1, yet the records must come back in row order, 1 before 3.
    selectRows({3, 1});
    QCOMPARE(m_table->selectedObjects(), (QList<ManagedObject *>{m_records.at(1), m_records.at(3)}));
    QCOMPARE(m_table->objectAtRow(4), m_records.at(4));
    // The five rows end at 4, so 5 is past the end and gives null.
    QCOMPARE(m_table->objectAtRow(5), nullptr);
    // 9 and -1 are skipped without leaving a gap, and the order asked for is kept, 4 before 0.
    QCOMPARE(m_table->objectsAtRows({4, 9, -1, 0}), (QList<ManagedObject *>{m_records.at(4), m_records.at(0)}));
    QCOMPARE(m_table->rowOfObject(m_records.at(2)), 2);

    // This record is in the store but has no row in the model.
    ManagedObject *unlisted = insertNewEntity(m_store->managedObjectContext(), QStringLiteral("Destination"));
    QCOMPARE(m_table->rowOfObject(unlisted), -1);
    // Asking for a record that isn't listed leaves the selection as it was, rows 1 and 3.
    m_table->selectObject(unlisted);
    QCOMPARE(m_table->selectedRowList(), (QList<int>{1, 3}));
    // A listed record replaces the selection; it isn't added to rows 1 and 3.
    m_table->selectObject(m_records.at(4));
    QCOMPARE(m_table->selectedRowList(), QList<int>{4});

    // A table with neither model nor controller must answer every lookup with null, an empty list
    // or -1.
    MYTableView unbound;
    QCOMPARE(unbound.contentController(), nullptr);
    QVERIFY(unbound.selectedObjects().isEmpty());
    QCOMPARE(unbound.objectAtRow(0), nullptr);
    QCOMPARE(unbound.rowOfObject(m_records.at(0)), -1);
}

void Test_mytableview::visibleColumns_data()
{
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("count");

    QTest::newRow("all shown") << QList<int>{} << 0 << 3 << 4;
    QTest::newRow("the outer ones hidden") << QList<int>{0, 3} << 1 << 2 << 2;
    // With a single column shown, first and last are the same index, 2.
    QTest::newRow("one left") << QList<int>{0, 1, 3} << 2 << 2 << 1;
    // With nothing shown, both indexes are -1 and the count is 0.
    QTest::newRow("all hidden") << QList<int>{0, 1, 2, 3} << -1 << -1 << 0;
}

void Test_mytableview::visibleColumns()
{
    QFETCH(QList<int>, hidden);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, count);
    // init makes two columns. The model grows to four while the table is already attached, so
    // there are outer columns to hide and inner ones to keep.
    m_model->setColumnCount(4);
    for (int column : hidden)
        m_table->setColumnHidden(column, true);
    QCOMPARE(m_table->indexOfFirstVisibleColumn(), first);
    QCOMPARE(m_table->indexOfLastVisibleColumn(), last);
    QCOMPARE(m_table->numberOfVisibleColumns(), count);
}

void Test_mytableview::tabLeavesTheList_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("first cell") << 0 << 0;
    // The model has two columns, so column 1 ends the row. Tab must leave the table here and not
    // step into the next row.
    QTest::newRow("a middle row's last cell") << 2 << 1;
    QTest::newRow("last cell") << 4 << 1;
}

void Test_mytableview::tabLeavesTheList()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QApplication::setActiveWindow(m_window.get());
    // Widgets only have keyboard focus in the active window, so the focus checks below depend on
    // this wait.
    QTRY_VERIFY(m_window->isActiveWindow());
    // Set before the focus, so the table receives it with the chosen cell as current.
    m_table->setCurrentIndex(m_model->index(row, column));
    m_table->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_table->hasFocus());
    // From any cell, Tab goes on to the next control and Shift+Tab back, keeping the current row.
    QTest::keyClick(m_table, Qt::Key_Tab);
    QVERIFY(!m_table->hasFocus());
    QCOMPARE(m_table->currentIndex().row(), row);
    // Sent to whichever widget has the focus now, since Tab has moved it away from the table.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(m_table->hasFocus());
    QTest::keyClick(m_table, Qt::Key_Backtab);
    // Shift+Tab from the table reaches the search field, which was added to the window before it.
    QCOMPARE(QApplication::focusWidget(), m_search);
    QCOMPARE(m_table->currentIndex().row(), row);
}

QTEST_MAIN(Test_mytableview)
#include "tst_mytableview.moc"
