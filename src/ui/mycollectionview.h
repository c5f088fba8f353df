#pragma once

#include "ui/mydragcontroller.h"

#include <QList>
#include <QListView>
#include <QPointer>

// A grid of equal cells with the keyboard of the program's grids: Return (or a double click)
// clicks the selected cell, the arrows move by cell and by row and stop at the edges, and a typed
// character selects the first cell whose name begins with it, without a type-ahead buffer. The
// grid selects its first cell when it takes the keyboard and lets its selection go when it gives
// it up. The cells' names are the model's display texts.
//
// With a drag controller the grid also starts drags of its cells' records and takes drops before a
// cell, outlining itself while a drag it would take hovers over it.
class MYCollectionView : public QListView
{
    Q_OBJECT

public:
    explicit MYCollectionView(QWidget *parent = nullptr);

    // The selected cell's position, or -1.
    qsizetype selectedIndex() const;
    // Makes the cell at the position the only selection; a position outside the grid clears it.
    void selectIndex(qsizetype index);
    // Clears the selection.
    void selectNone();
    // Cells in one row: the grid's width over a cell's width, rounded down (at least 1).
    int itemsPerRow() const;
    // The position of the first cell whose name, in lower case, begins with the text in lower
    // case; -1 when there is none.
    virtual qsizetype indexForName(const QString &name) const;

    // The data source of drags and drops (not owned); none: the grid neither drags nor takes drops.
    void setDragController(MYDragController *controller);
    MYDragController *dragController() const { return m_controller; }
    // Cells may be moved within the grid.
    bool localDragAndDrop() const { return m_localDragAndDrop; }
    void setLocalDragAndDrop(bool on) { m_localDragAndDrop = on; }
    // Record lookups through the model's record role.
    ManagedObject *objectAtIndex(int index) const;
    QList<ManagedObject *> objectsAtIndexes(const QList<int> &indexes) const;
    QList<ManagedObject *> selectedObjects() const;
    // A drag is over the grid and would be taken (the outline is drawn).
    bool hoverOver() const { return m_hoverOver; }

signals:
    // The cell at the position was clicked by Return or a double click.
    void itemClicked(qsizetype index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Typed characters are matched by keyPressEvent alone, one key press at a time.
    void keyboardSearch(const QString &search) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qsizetype count() const;
    // The drop place at the position (before the cell, or onto it) and the action taken there.
    Qt::DropAction dropActionFor(QDropEvent *event, int &index, bool &onCell);
    void setHoverOver(bool on);

    QPointer<MYDragController> m_controller;
    bool m_localDragAndDrop = false;
    bool m_hoverOver = false;
};
