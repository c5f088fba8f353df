/*
 * Runs a list view in icon mode as a grid that is worked from the keyboard, and hands its drags
 * and drops to a drag controller. Keys and focus changes end in selectIndex or selectNone, while
 * Return and a double click end in itemClicked. While a drag is over the grid, dragMoveEvent and
 * dropEvent both ask dropActionFor, so the action shown under the pointer and the one performed
 * follow the same tests. The hover flag is set when a drag enters and cleared when it leaves or
 * drops, and paintEvent draws the outline from it.
 */
#include "ui/mycollectionview.h"

#include "ui/mydragcontroller.h"
#include "ui/mytableview.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The outline of a grid a drag hovers over.
constexpr int hoverStroke = 4;

} // namespace

MYCollectionView::MYCollectionView(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Static movement keeps cells where the layout puts them, and it also switches dragging and
    // the viewport's drops off; setDragController switches them on again.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSpacing(0);
    MYTableView::setForeignDragActive(false);
}

qsizetype MYCollectionView::count() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

qsizetype MYCollectionView::selectedIndex() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constLast().row();
}

void MYCollectionView::selectIndex(qsizetype index)
{
    if (!model() || !selectionModel())
        return;
    // A position outside the grid is not clamped here; callers that want to stop at the edge, as
    // the arrow keys do, must limit it first.
    if (index < 0 || index >= count()) {
        selectNone();
        return;
    }
    const QModelIndex cell = model()->index(int(index), 0, rootIndex());
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    scrollTo(cell);
}

void MYCollectionView::selectNone()
{
    if (selectionModel())
        selectionModel()->clearSelection();
}

int MYCollectionView::itemsPerRow() const
{
    // Without a grid size the first cell stands for the others, as the cells have uniform sizes.
    // With a viewport 500 wide and cells 120 wide the result is 4; with cells 600 wide the
    // division gives 0 and is raised to 1.
    const int cellWidth = gridSize().isValid() && gridSize().width() > 0
        ? gridSize().width()
        : (count() > 0 ? visualRect(model()->index(0, 0, rootIndex())).width() : 0);
    if (cellWidth <= 0)
        return 1;
    return qMax(1, viewport()->width() / cellWidth);
}

qsizetype MYCollectionView::indexForName(const QString &name) const
{
    // The search runs from the top each time, so a letter shared by several names finds the first
    // of them again. An empty text matches the first cell, because each name begins with it.
    const QString wanted = name.toLower();
    const qsizetype cells = count();
    for (qsizetype row = 0; row < cells; ++row) {
        const QString title = model()->index(int(row), 0, rootIndex()).data(Qt::DisplayRole).toString();
        if (title.toLower().startsWith(wanted))
            return row;
    }
    return -1;
}

void MYCollectionView::keyPressEvent(QKeyEvent *event)
{
    const qsizetype cells = count();
    if (cells == 0) {
        QListView::keyPressEvent(event);
        return;
    }
    // With nothing selected the keys act from cell 0: Return clicks it and Right selects cell 1.
    const qsizetype current = qMax<qsizetype>(selectedIndex(), 0);
    const qsizetype row = itemsPerRow();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit itemClicked(current);
        return;
    case Qt::Key_Left:
        selectIndex(current > 0 ? current - 1 : current);
        return;
    case Qt::Key_Right:
        selectIndex(current + 1 < cells ? current + 1 : current);
        return;
    case Qt::Key_Down:
        // A step past the end lands on the last cell, even when no cell lies straight below: with
        // 10 cells in rows of 4, Down from 7 gives min(11, 9) = 9, and Up from 2 gives max(-2, 0)
        // = 0.
        selectIndex(qMin(current + row, cells - 1));
        return;
    case Qt::Key_Up:
        selectIndex(qMax<qsizetype>(current - row, 0));
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Control characters (Tab, Escape, Backspace …) are keys, not names.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // A character that finds no cell is ignored, so the event goes on to the parent widget. In
        // both cases the base class does not see it.
        const qsizetype match = indexForName(typed);
        if (match >= 0)
            selectIndex(match);
        else
            event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

void MYCollectionView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListView::mouseDoubleClickEvent(event);
    const qsizetype selected = selectedIndex();
    // A double click on empty space clicks nothing, even if a cell is still selected.
    if (selected < 0 || !indexAt(event->position().toPoint()).isValid())
        return;
    // On the next pass, as a click of the cell's button would come: the double click is over then.
    QTimer::singleShot(0, this, [this, selected] { emit itemClicked(selected); });
}

void MYCollectionView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    if (count() > 0 && selectedIndex() < 0)
        selectIndex(0);
}

void MYCollectionView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // Another window coming to the front does not take the keyboard from within this one.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        selectNone();
}

void MYCollectionView::keyboardSearch(const QString &)
{
}

void MYCollectionView::setDragController(MYDragController *controller)
{
    m_controller = controller;
    if (!controller)
        return;
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

ManagedObject *MYCollectionView::objectAtIndex(int index) const
{
    return MYDragController::recordAt(model(), index);
}

QList<ManagedObject *> MYCollectionView::objectsAtIndexes(const QList<int> &indexes) const
{
    return MYDragController::recordsAt(model(), indexes);
}

QList<ManagedObject *> MYCollectionView::selectedObjects() const
{
    QList<int> rows;
    if (selectionModel()) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        for (const QModelIndex &index : selected)
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return objectsAtIndexes(rows);
}

void MYCollectionView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_controller) {
        QListView::startDrag(supportedActions);
        return;
    }
    QList<int> indexes;
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    for (const QModelIndex &index : selected)
        indexes.append(index.row());
    // The unique_ptr owns the data until setMimeData takes it over, so a refusal by the controller
    // frees it and no drag begins.
    auto data = std::make_unique<QMimeData>();
    Pasteboard pasteboard(data.get());
    if (!m_controller->writeItems(this, indexes, pasteboard))
        return;
    // The drag manager deletes the drag when it is over.
    auto *drag = new QDrag(this);
    if (!selected.isEmpty()) {
        const QRect cell = visualRect(selected.constFirst()) & viewport()->rect();
        if (!cell.isEmpty())
            drag->setPixmap(viewport()->grab(cell));
    }
    drag->setMimeData(data.release());
    drag->exec(m_controller->draggingSourceOperationMask(), Qt::CopyAction);
}

Qt::DropAction MYCollectionView::dropActionFor(QDropEvent *event, int &index, bool &onCell)
{
    if (!m_controller || !m_controller->acceptsFormatsOf(event->mimeData()))
        return Qt::IgnoreAction;
    const QPoint position = event->position().toPoint();
    const QModelIndex cell = indexAt(position);
    MYDragController::DropPosition place = MYDragController::DropPosition::Above;
    if (!cell.isValid()) {
        index = int(count());
    } else {
        // The outer quarters of a cell are the gaps before and after it.
        const QRect rect = visualRect(cell);
        // For a cell 100 wide starting at x = 0, right() is 99 and a quarter is 25: x from 0 to 25
        // means before the cell, 26 to 73 onto it, and from 74 on the gap after it, index row + 1.
        const int quarter = rect.width() / 4;
        index = cell.row();
        if (position.x() >= rect.right() - quarter)
            index = cell.row() + 1;
        else if (position.x() > rect.left() + quarter)
            place = MYDragController::DropPosition::On;
    }
    const DropInfo info = DropInfo::of(*event);
    const Qt::DropActions allowed = m_controller->validateDrop(this, info, index, place);
    // Read after validateDrop, which gets place and index by reference and may change them.
    onCell = place == MYDragController::DropPosition::On;
    return MYDragController::dropActionFor(allowed, info, this);
}

void MYCollectionView::setHoverOver(bool on)
{
    if (m_hoverOver == on)
        return;
    m_hoverOver = on;
    viewport()->update();
}

void MYCollectionView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the formats are tested here; the place is judged in dragMoveEvent, which is not called
    // for a drag ignored now.
    if (!m_controller || !isEnabled() || !m_controller->acceptsFormatsOf(event->mimeData())) {
        event->ignore();
        return;
    }
    setHoverOver(true);
    event->accept();
}

void MYCollectionView::dragMoveEvent(QDragMoveEvent *event)
{
    int index = -1;
    bool onCell = false;
    const Qt::DropAction action = dropActionFor(event, index, onCell);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MYCollectionView::dragLeaveEvent(QDragLeaveEvent *event)
{
    MYTableView::setForeignDragActive(false);
    setHoverOver(false);
    event->accept();
}

void MYCollectionView::dropEvent(QDropEvent *event)
{
    // A drop ends the drag without a leave event, so the outline has to go here, before any
    // return.
    setHoverOver(false);
    int index = -1;
    bool onCell = false;
    const Qt::DropAction action = dropActionFor(event, index, onCell);
    const MYDragController::DropPosition place =
        onCell ? MYDragController::DropPosition::On : MYDragController::DropPosition::Above;
    // The action is tested first: without a controller it is IgnoreAction, so m_controller is not
    // used while null.
    if (action == Qt::IgnoreAction || !m_controller->acceptDrop(this, DropInfo::of(*event), index, place)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MYCollectionView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!m_hoverOver || !isEnabled())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), hoverStroke));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the line: inset by half of it so the whole stroke is inside.
    const int inset = hoverStroke / 2;
    painter.drawRect(viewport()->rect().adjusted(inset, inset, -inset, -inset));
}
