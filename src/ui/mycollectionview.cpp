/*
 * Sets up a QListView as a wrapping grid and gives it its own keyboard, double click and focus
 * behaviour. The handlers work with row numbers under the root index and change the selection
 * through selectIndex() and selectNone(). No position is stored here: selectedIndex() reads it
 * back from the selection model, and itemClicked() reports the cell that was activated.
 */
#include "ui/mycollectionview.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

MYCollectionView::MYCollectionView(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    // Lays the cells out again on a resize, so the rows on screen follow the viewport width that
    // itemsPerRow() divides.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSpacing(0);
}

qsizetype MYCollectionView::count() const
{
    // A view without a model counts as empty, so a positive count also tells callers that model()
    // is not null.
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
    // Only the selection goes; the view's current index stays, which is why selectedIndex() does
    // not consult it.
    if (selectionModel())
        selectionModel()->clearSelection();
}

int MYCollectionView::itemsPerRow() const
{
    // A grid size that was set wins over the measured width of the first cell. With neither, the
    // width is 0 and the answer is 1. A viewport 500 wide with cells of 128 gives 3.
    const int cellWidth = gridSize().isValid() && gridSize().width() > 0
        ? gridSize().width()
        : (count() > 0 ? visualRect(model()->index(0, 0, rootIndex())).width() : 0);
    if (cellWidth <= 0)
        return 1;
    return qMax(1, viewport()->width() / cellWidth);
}

qsizetype MYCollectionView::indexForName(const QString &name) const
{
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
    // No selection is treated as the first cell: Return then clicks cell 0 and Right moves to cell
    // 1.
    const qsizetype current = qMax<qsizetype>(selectedIndex(), 0);
    const qsizetype row = itemsPerRow();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit itemClicked(current);
        return;
    case Qt::Key_Left:
        // At the edge the current cell is selected again, which scrolls it back into view.
        selectIndex(current > 0 ? current - 1 : current);
        return;
    case Qt::Key_Right:
        selectIndex(current + 1 < cells ? current + 1 : current);
        return;
    case Qt::Key_Down:
        // With 10 cells in rows of 3, Down from 8 is cut from 11 to 9, and Up from 1 is raised
        // from -2 to 0. The selection may therefore change column at the ends.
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
        // Either way the key stops short of QListView; without a match it is ignored, so that the
        // parent widget can have it.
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
    // Read after the base class has handled the press and captured by value, since the selection
    // may change before the timer fires. The indexAt() check keeps a double click on empty space
    // from activating a cell that is still selected.
    const qsizetype selected = selectedIndex();
    if (selected < 0 || !indexAt(event->position().toPoint()).isValid())
        return;
    // On the next pass, as a click of the cell's button would come: the double click is over then.
    QTimer::singleShot(0, this, [this, selected] { emit itemClicked(selected); });
}

void MYCollectionView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // A selection that outlived a window switch or a popup is kept; only an empty one moves to the
    // first cell.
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
