#pragma once

#include <QListView>

// A grid of equal cells with the keyboard of the program's grids: Return (or a double click)
// clicks the selected cell, the arrows move by cell and by row and stop at the edges, and a typed
// character selects the first cell whose name begins with it, without a type-ahead buffer. The
// grid selects its first cell when it takes the keyboard and lets its selection go when it gives
// it up. The cells' names are the model's display texts.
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

private:
    qsizetype count() const;
};
