/*
 * A row-based table with type-to-filter, delayed keyboard actions, a remembered row height and
 * record drag and drop. Key presses go through the search field, the clipboard, deletion and
 * Return or Space before the base class sees them; selection changes made under m_inKeyDown start
 * a timer that sends the action. What may be dragged, dropped or removed is left to the drag
 * controller, which setModel keeps supplied with the current model and selection. startDrag runs
 * the whole drag and passes its result to dragOutEnded, which may remove the rows; on the
 * receiving side dropActionFor settles place and action for both moves and drops.
 */
#include "ui/mytableview.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/string_ext.h"
#include "store/managedobject.h"
#include "ui/icons.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

const QString currentDocumentID = QStringLiteral("CURRENT_DOCUMENT_ID");

// How often a running drag of rows looks where the pointer is: the drag's own loop reports
// nothing to its source while the pointer is outside the program's windows.
constexpr int dragTrackIntervalMs = 50;

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The drag cursor over the remove zone. The desktop has no "disappearing item" cursor, so the
// theme's wastebasket says what a release there does.
QPixmap removeCursor(const QWidget *widget)
{
    const QIcon fallback = widget->style()->standardIcon(QStyle::SP_TrashIcon);
    return Icons::themeIcon(QStringLiteral("user-trash"), fallback).pixmap(QSize(32, 32), widget->devicePixelRatioF());
}

} // namespace

MYTableView::MYTableView(QWidget *parent) : QTableView(parent)
{
    s_foreignDragActive = false;
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are chosen with the arrows; Tab leaves the list for the next control, where a table's own
    // Tab would go round its cells for ever.
    setTabKeyNavigation(false);
    m_actionTimer.setSingleShot(true);
    m_actionTimer.setTimerType(Qt::PreciseTimer);
    m_actionTimer.setInterval(keyActionDelayMs);
    connect(&m_actionTimer, &QTimer::timeout, this, &MYTableView::actionTriggered);
    m_doubleActionTimer.setSingleShot(true);
    m_doubleActionTimer.setTimerType(Qt::PreciseTimer);
    m_doubleActionTimer.setInterval(keyActionDelayMs);
    connect(&m_doubleActionTimer, &QTimer::timeout, this, &MYTableView::doubleActionTriggered);
    connect(this, &QAbstractItemView::doubleClicked, this, &MYTableView::doubleActionTriggered);
}

MYTableView::~MYTableView() = default;

void MYTableView::setModel(QAbstractItemModel *model)
{
    // The base class installs a new selection model along with the model, so the controller is
    // told afterwards; in the other order it would keep the old one.
    QTableView::setModel(model);
    if (m_controller)
        m_controller->setContent(this->model(), selectionModel());
}

void MYTableView::setDragController(MYDragController *controller)
{
    m_controller = controller;
    // Null is a valid controller: the clipboard, drag and drop handlers each check for it before
    // use.
    if (!controller)
        return;
    controller->setContent(model(), selectionModel());
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false); // drawn here: the drop place is decided here, not by the model
}

void MYTableView::setSearchField(QLineEdit *field)
{
    m_searchField = field;
}

void MYTableView::setPreviewHook(PreviewHook hook)
{
    m_previewHook = std::move(hook);
}

// Row height

void MYTableView::setSettings(Settings *settings)
{
    m_settings = settings;
    restoreRowHeight();
}

void MYTableView::setAutosaveName(const QString &name)
{
    QString resolved = name;
    const QVariantMap &table = GlobalEnv::instance();
    // The at sign is needed for a match but is not replaced: with a document ID of 42,
    // "list@CURRENT_DOCUMENT_ID" becomes "list@42" and its key "list@42_row_height". Without a
    // known ID the name is kept as given.
    if (resolved.contains(QLatin1Char('@') + currentDocumentID) && table.contains(currentDocumentID))
        resolved.replace(currentDocumentID, table.value(currentDocumentID).toString());
    m_autosaveName = resolved;
    restoreRowHeight();
}

QString MYTableView::rowHeightKey() const
{
    return m_autosaveName + QStringLiteral("_row_height");
}

int MYTableView::rowHeightSetting() const
{
    if (!m_settings || m_autosaveName.isEmpty())
        return 0;
    return int(m_settings->integerForKey(rowHeightKey()));
}

// Called when either the settings or the autosave name changes, so the two may be set in any
// order; until both are there rowHeightSetting() gives 0 and nothing happens.
void MYTableView::restoreRowHeight()
{
    // A stored 0 (or nothing stored) keeps the height the table was given.
    const int stored = rowHeightSetting();
    if (stored > 0)
        applyRowHeight(stored);
}

void MYTableView::applyRowHeight(int height)
{
    QHeaderView *rows = verticalHeader();
    // The header clamps its default size to its minimum, so the minimum is lowered first: with a
    // minimum of 24, a height of 18 brings it down to 18, while a height of 30 leaves it at 24.
    rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), height));
    rows->setDefaultSectionSize(height);
}

void MYTableView::changeRowHeight(int height)
{
    // Replaced before it is stored, because restoreRowHeight takes a stored 0 to mean that no
    // height was saved.
    if (height <= 0) {
        log_line(QStringLiteral("changeRowHeight is 0"));
        height = fallbackRowHeight;
    }
    if (m_settings && !m_autosaveName.isEmpty())
        m_settings->setValue(rowHeightKey(), height);
    applyRowHeight(height);
    doItemsLayout();
}

// Record lookups

QList<int> MYTableView::selectedRowList() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    const QModelIndexList selected = selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    // The selection model promises no order. selectNext and selectPrevious rely on the ascending
    // one, taking the last and first entries as the edges of the selection.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<ManagedObject *> MYTableView::selectedObjects() const
{
    return MYDragController::recordsAt(model(), selectedRowList());
}

ManagedObject *MYTableView::objectAtRow(int row) const
{
    return MYDragController::recordAt(model(), row);
}

QList<ManagedObject *> MYTableView::objectsAtRows(const QList<int> &rows) const
{
    return MYDragController::recordsAt(model(), rows);
}

int MYTableView::rowOfObject(const ManagedObject *record) const
{
    return MYDragController::rowOf(model(), record);
}

void MYTableView::selectObject(const ManagedObject *record)
{
    const int row = rowOfObject(record);
    if (row >= 0)
        selectRow(row);
}

// Repaints the rows across the full viewport width without any model signal; rows outside the
// model are skipped.
void MYTableView::reloadDataForRowIndexes(const QList<int> &rows)
{
    if (!model())
        return;
    for (int row : rows) {
        if (row >= 0 && row < model()->rowCount())
            viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
    }
}

// Returns a visual position, not a model column: if column 2 has been moved to the front and is
// shown, the result is 0. Use logicalIndex() to get the column. It is -1 when no column is
// visible.
int MYTableView::indexOfFirstVisibleColumn() const
{
    const QHeaderView *columns = horizontalHeader();
    for (int position = 0; position < columns->count(); ++position) {
        if (!columns->isSectionHidden(columns->logicalIndex(position)))
            return position;
    }
    return -1;
}

int MYTableView::indexOfLastVisibleColumn() const
{
    const QHeaderView *columns = horizontalHeader();
    for (int position = columns->count() - 1; position >= 0; --position) {
        if (!columns->isSectionHidden(columns->logicalIndex(position)))
            return position;
    }
    return -1;
}

int MYTableView::numberOfVisibleColumns() const
{
    const QHeaderView *columns = horizontalHeader();
    return columns->count() - columns->hiddenSectionCount();
}

// Selection

void MYTableView::selectRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount())
        return;
    // Moves the current index together with the selection, so that the arrow keys continue from
    // this row.
    selectionModel()->setCurrentIndex(model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MYTableView::selectNext()
{
    if (!model())
        return;
    const QList<int> rows = selectedRowList();
    // With rows 2 and 5 selected this gives 6. Past the last row selectRow refuses the number, and
    // the selection stays as it is.
    const int next = rows.isEmpty() ? 0 : rows.constLast() + 1;
    // Marks the change as a keyboard one, so selectionChanged starts the action timer as it would
    // for an arrow key.
    m_inKeyDown = true;
    selectRow(next);
    m_inKeyDown = false;
}

void MYTableView::selectPrevious()
{
    if (!model())
        return;
    const QList<int> rows = selectedRowList();
    // Rows 2 and 5 give 1; row 0 gives -1, which selectRow refuses. With nothing selected it
    // starts at row 0, as selectNext does.
    const int previous = rows.isEmpty() ? 0 : rows.constFirst() - 1;
    m_inKeyDown = true;
    selectRow(previous);
    m_inKeyDown = false;
}

void MYTableView::selectNone()
{
    clearSelection();
    emit actionTriggered();
}

void MYTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    const QList<int> rows = selectedRowList();
    if (rows.size() == 1) {
        // Scrolls to the first visible column, as a hidden one has no place to scroll to. The
        // bounds turn a -1, from a table whose columns are all hidden or missing, into column 0.
        const int column = std::max(0, horizontalHeader()->logicalIndex(std::max(0, indexOfFirstVisibleColumn())));
        scrollTo(model()->index(rows.constFirst(), column));
    }
    // A burst of keys (a held arrow) sends the action once, after the last of them.
    if (m_inKeyDown)
        m_actionTimer.start();
}

// Keyboard

bool MYTableView::handleSearchKey(QKeyEvent *event)
{
    if (!m_searchField)
        return false;
    QString text = m_searchField->text();
    // With a search field set, Backspace is always consumed here, even when the text is already
    // empty, so it does not go on to delete the selected rows; Delete still does.
    if (event->key() == Qt::Key_Backspace) {
        text.chop(1);
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
               && matches(event->text(), QStringLiteral("\\w"))) {
        text += event->text();
    } else {
        return false;
    }
    // The field's textChanged is what filters the list.
    m_searchField->setText(text);
    m_inSearch = true;
    event->accept();
    return true;
}

bool MYTableView::handleClipboardKey(QKeyEvent *event)
{
    if (!m_controller)
        return false;
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else
        return false;
    event->accept();
    return true;
}

void MYTableView::keyPressEvent(QKeyEvent *event)
{
    m_inSearch = false;
    // Search goes first but declines keys held with Ctrl, Alt or Meta, Backspace apart, which
    // leaves the copy, cut and paste shortcuts to the clipboard handler.
    if (handleSearchKey(event) || handleClipboardKey(event))
        return;
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteSelected();
        event->accept();
        return;
    }
    // An editor's Return (it commits the edit) comes on here too; it is no Return of the table.
    if (isReturn(key) && state() == EditingState) {
        event->accept();
        return;
    }
    // Return acts on release; Space belongs to the preview when there is one.
    if (isReturn(key) || (key == Qt::Key_Space && m_previewHook)) {
        m_keyHeld = key;
        event->accept();
        return;
    }
    // The base class moves the selection within this call, so the flag lets selectionChanged tell
    // a key's change from a mouse click's, which does not start the timer.
    m_inKeyDown = true;
    QTableView::keyPressEvent(event);
    m_inKeyDown = false;
}

void MYTableView::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A release whose press went elsewhere (Return that closed an editor) does nothing here.
    const bool held = key == m_keyHeld;
    // Auto-repeat may deliver releases while the key is still down; m_keyHeld survives those, so
    // the real release is still matched with its press.
    if (!event->isAutoRepeat())
        m_keyHeld = 0;
    if (event->isAutoRepeat()) {
        event->accept();
    } else if (key == Qt::Key_Space && m_previewHook) {
        if (held)
            m_previewHook();
        event->accept();
    } else if (isReturn(key)) {
        if (held)
            m_doubleActionTimer.start();
        event->accept();
    } else if (!m_inSearch) {
        QTableView::keyReleaseEvent(event);
    }
    m_inSearch = false;
    m_inKeyDown = false;
}

// Mouse

void MYTableView::mousePressEvent(QMouseEvent *event)
{
    // Noted at the press, because by the time of the release the click has normally made the
    // window active.
    m_inFirstMouse = !window()->isActiveWindow();
    m_pressPosition = event->position().toPoint();
    // Below the last row this is -1, which keeps mouseMoveEvent from starting a drag of its own.
    m_pressedRow = indexAt(m_pressPosition).row();
    QTableView::mousePressEvent(event);
}

void MYTableView::mouseMoveEvent(QMouseEvent *event)
{
    // Whether rows may be dragged is the drag controller's to say, whatever the model's item flags.
    const bool dragging = m_controller && !m_controller->dragDisabled() && m_pressedRow >= 0
        && event->buttons().testFlag(Qt::LeftButton) && state() != EditingState
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance();
    if (!dragging) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    startDrag(m_controller->draggingSourceOperationMask());
}

void MYTableView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    // A click that also woke the window selects the row under the release and sends the action at
    // once, without the key timer.
    if (m_inFirstMouse && m_acceptFirstMouse) {
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0) {
            selectRow(row);
            emit actionTriggered();
        }
    }
    m_inFirstMouse = false;
}

// Clipboard

void MYTableView::copy()
{
    if (m_controller)
        m_controller->writeToPasteboard();
}

void MYTableView::cut()
{
    if (!m_controller)
        return;
    // Taken before the pasteboard is written, so that what is removed is the selection as it stood
    // when the cut began.
    const QList<ManagedObject *> records = selectedObjects();
    m_controller->writeToPasteboard();
    m_controller->removeObjects(records);
}

void MYTableView::paste()
{
    if (m_controller)
        m_controller->readFromPasteboard();
}

void MYTableView::deleteSelected()
{
    if (!m_controller)
        return;
    const QList<ManagedObject *> records = selectedObjects();
    if (!records.isEmpty())
        m_controller->removeObjects(records);
}

// Dragging rows out

bool MYTableView::foreignDragActive()
{
    return s_foreignDragActive;
}

// One flag serves every table: the table a drag enters sets it when the drag is not its own, and
// the source table reads it to hold back removal while another table is under the pointer.
void MYTableView::setForeignDragActive(bool active)
{
    s_foreignDragActive = active;
}

bool MYTableView::isInRemoveZone(const QRect &windowFrame, const QPoint &globalPointer)
{
    if (windowFrame.contains(globalPointer))
        return false;
    // The zone is a ring around the window. If the margin were 20, a frame whose left edge is at x
    // = 100 would take in x = 90 but not x = 70.
    return windowFrame.adjusted(-removeZoneMargin, -removeZoneMargin, removeZoneMargin, removeZoneMargin)
        .contains(globalPointer);
}

void MYTableView::dragOutMoved(const QPoint &globalPointer)
{
    if (!m_moveOffToRemove)
        return;
    m_inRemove = !s_foreignDragActive && isInRemoveZone(window()->frameGeometry(), globalPointer);
    // An empty pixmap gives the default cursor back. The pixmap is set for IgnoreAction because
    // that is the action in force where nothing accepts the drag.
    if (m_drag)
        m_drag->setDragCursor(m_inRemove ? removeCursor(this) : QPixmap(), Qt::IgnoreAction);
}

bool MYTableView::dragOutEnded(const QPoint &globalPointer, Qt::DropAction result)
{
    // Only a drag that nothing took: rows another program (or list) accepted are not thrown away.
    const bool remove = m_moveOffToRemove && m_controller && result == Qt::IgnoreAction && !s_foreignDragActive
        && isInRemoveZone(window()->frameGeometry(), globalPointer);
    m_inRemove = false;
    if (!remove)
        return false;
    const QList<ManagedObject *> records = m_controller->draggedRecords();
    return !records.isEmpty() && m_controller->removeObjects(records);
}

void MYTableView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_controller) {
        QTableView::startDrag(supportedActions);
        return;
    }
    auto data = std::make_unique<QMimeData>();
    Pasteboard pasteboard(data.get());
    // The row under the press wins over the selection. The rows that really travel are read back
    // from lastDragSelectedIndexes() after writeRows.
    const QList<int> rows = m_pressedRow >= 0 ? QList<int>{m_pressedRow} : selectedRowList();
    s_foreignDragActive = false;
    m_inRemove = false;
    if (!m_controller->writeRows(this, rows, pasteboard))
        return;

    // The drag manager deletes the drag when it is over.
    auto *drag = new QDrag(this);
    QRect shown;
    for (int row : m_controller->lastDragSelectedIndexes())
        shown |= QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    // Rows scrolled out of view cannot be grabbed, so the picture covers the visible part; if none
    // is visible the drag goes without one.
    shown &= viewport()->rect();
    if (!shown.isEmpty()) {
        drag->setPixmap(viewport()->grab(shown));
        // The pointer's place within the grabbed picture, so the picture stays under the pointer
        // where the rows were picked up.
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - shown.topLeft());
    }
    // Ownership passes to the drag here; until then the unique_ptr frees the data, as on the early
    // return when writeRows fails.
    drag->setMimeData(data.release());
    m_drag = drag;
    QTimer tracker;
    tracker.setInterval(dragTrackIntervalMs);
    connect(&tracker, &QTimer::timeout, this, [this] { dragOutMoved(QCursor::pos()); });
    if (m_moveOffToRemove)
        tracker.start();
    // Blocks until the drag ends while running an event loop of its own, which is what lets the
    // local tracker timer fire.
    const Qt::DropAction result = drag->exec(m_controller->draggingSourceOperationMask(), Qt::CopyAction);
    tracker.stop();
    m_drag = nullptr;
    // Forgotten before the result is handled, so further mouse moves start no second drag without
    // a new press.
    m_pressedRow = -1;
    dragOutEnded(QCursor::pos(), result);
}

// Drops

void MYTableView::dropPlaceAt(const QPoint &viewportPosition, int &row, MYDragController::DropPosition &position) const
{
    const QModelIndex index = indexAt(viewportPosition);
    position = MYDragController::DropPosition::Above;
    if (!index.isValid()) {
        // Below the last row: the gap at the end.
        row = model() ? model()->rowCount() : 0;
        return;
    }
    const QRect rect = visualRect(index);
    // A quarter of the row at each edge means a gap, the middle means the row itself. A 20-pixel
    // row has margins of 5: offsets 0 to 4 are above it, 5 to 14 on it, 15 to 19 below it. The
    // bounds give a 60-pixel row 12 instead of 15.
    const int margin = std::clamp(rect.height() / 4, 2, 12);
    row = index.row();
    if (viewportPosition.y() - rect.top() < margin)
        return;
    if (rect.bottom() - viewportPosition.y() < margin) {
        row = index.row() + 1;
        return;
    }
    position = MYDragController::DropPosition::On;
}

Qt::DropAction MYTableView::dropActionFor(QDropEvent *event, int &row, MYDragController::DropPosition &position)
{
    // Leaves row and position untouched on refusal, which is why the callers initialise both.
    if (!m_controller || !m_controller->acceptsFormatsOf(event->mimeData()))
        return Qt::IgnoreAction;
    dropPlaceAt(event->position().toPoint(), row, position);
    const DropInfo info = DropInfo::of(*event);
    return MYDragController::dropActionFor(m_controller->validateDrop(this, info, row, position), info, this);
}

void MYTableView::clearDropIndicator()
{
    if (m_dropRow < 0)
        return;
    m_dropRow = -1;
    viewport()->update();
}

void MYTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag from another program has a null source and so counts as foreign, like one from
    // another table.
    s_foreignDragActive = event->source() != this;
    if (!m_controller || !isEnabled() || !m_controller->acceptsFormatsOf(event->mimeData())) {
        event->ignore();
        return;
    }
    // Where it may land is decided as it moves.
    event->accept();
}

void MYTableView::dragMoveEvent(QDragMoveEvent *event)
{
    int row = -1;
    MYDragController::DropPosition position = MYDragController::DropPosition::Above;
    const Qt::DropAction action = dropActionFor(event, row, position);
    if (action == Qt::IgnoreAction) {
        clearDropIndicator();
        event->ignore();
        return;
    }
    // Moves arrive in quick succession; the viewport is repainted only when the drop place has
    // changed.
    if (row != m_dropRow || position != m_dropPosition) {
        m_dropRow = row;
        m_dropPosition = position;
        viewport()->update();
    }
    event->setDropAction(action);
    event->accept();
}

void MYTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    s_foreignDragActive = false;
    clearDropIndicator();
    event->accept();
}

void MYTableView::dropEvent(QDropEvent *event)
{
    int row = -1;
    MYDragController::DropPosition position = MYDragController::DropPosition::Above;
    const Qt::DropAction action = dropActionFor(event, row, position);
    // Cleared before acceptDrop, which may change the rows, so that no indicator is painted at a
    // stale place.
    clearDropIndicator();
    // The action is tested first: without a controller it is IgnoreAction, so the pointer is not
    // used.
    if (action == Qt::IgnoreAction || !m_controller->acceptDrop(this, DropInfo::of(*event), row, position)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MYTableView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first so that the indicator lies on top of them.
    QTableView::paintEvent(event);
    if (m_dropRow < 0 || !model())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor highlight = palette().color(QPalette::Highlight);
    const int rows = model()->rowCount();
    if (m_dropPosition == MYDragController::DropPosition::On && m_dropRow < rows) {
        painter.setPen(QPen(highlight, 2));
        painter.setBrush(Qt::NoBrush);
        const QRect rect(0, rowViewportPosition(m_dropRow), viewport()->width(), rowHeight(m_dropRow));
        // Inset by one pixel so that the two-pixel pen stays within the row.
        painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 4, 4);
        return;
    }
    // A drop row equal to the row count is the gap at the end, drawn at the last row's lower edge;
    // an empty table draws it at the top.
    int y = 0;
    if (m_dropRow < rows)
        y = rowViewportPosition(m_dropRow);
    else if (rows > 0)
        y = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    // The gap the records go into: a line with a ring at its start, as the desktop's lists draw it.
    painter.setPen(QPen(highlight, 2));
    const int ringRadius = 3;
    // The ring is centred at x = 5 with radius 3 and spans 2 to 8, and the line starts at 8 to
    // meet its edge.
    painter.drawEllipse(QPointF(ringRadius + 2, y), ringRadius, ringRadius);
    painter.drawLine(QPointF(2 * ringRadius + 2, y), QPointF(viewport()->width() - 2, y));
}
