#pragma once

#include "foundation/predicate.h"
#include "ui/mydragcontroller.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <QDrag>
#include <QTimer>

#include <functional>

class ManagedObject;
class Settings;

// A table of records with the keyboard of the program's lists, type-to-search into an attached
// search field, copy, cut, paste and delete through its drag controller, drags in and out (dragging
// rows out of the window removes them when asked), click-through on an inactive window and a row
// height remembered per table.
//
// Keys: with a search field, typed word characters go to the field and Backspace takes its last
// character away; without one Backspace deletes the selected records, and Delete always does.
// Return does nothing when pressed and runs the double action once, 0.1 s after it is released. A
// selection the keyboard changed sends the action 0.1 s later. Space runs the preview hook, if any.
class MYTableView : public QTableView
{
    Q_OBJECT

public:
    // How far outside the window rows dragged out and let go are removed (points); further out they stay.
    static constexpr int removeZoneMargin = 80;
    // The row height used when asked for a height of 0.
    static constexpr int fallbackRowHeight = 17;
    // How long after a key the table's actions run.
    static constexpr int keyActionDelayMs = 100;

    explicit MYTableView(QWidget *parent = nullptr);
    ~MYTableView() override;

    void setModel(QAbstractItemModel *model) override;

    // The data source of drags, drops and the clipboard (not owned); its content follows this
    // table's model and selection.
    void setDragController(MYDragController *controller);
    MYDragController *dragController() const { return m_controller; }

    // The field typing goes into (not owned); none: typing goes to the table.
    void setSearchField(QLineEdit *field);
    QLineEdit *searchField() const { return m_searchField; }

    // What Space asks for: the preview of the selected records (none: Space is an ordinary key).
    using PreviewHook = std::function<void()>;
    void setPreviewHook(PreviewHook hook);

    // Rows dragged out of the window are removed (through the drag controller).
    bool moveOffToRemove() const { return m_moveOffToRemove; }
    void setMoveOffToRemove(bool on) { m_moveOffToRemove = on; }
    // Rows may be moved within the table.
    bool localDragAndDrop() const { return m_localDragAndDrop; }
    void setLocalDragAndDrop(bool on) { m_localDragAndDrop = on; }
    // A click that activates the window also selects the row under it and sends the action.
    bool acceptFirstMouse() const { return m_acceptFirstMouse; }
    void setAcceptFirstMouse(bool on) { m_acceptFirstMouse = on; }

    // The order the model shows its records in (the model sorts); the drag controller keeps it
    // when it renumbers. None: ascending by the controller's sort key.
    QList<SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors) { m_sortDescriptors = descriptors; }

    // The row height is kept in settings under "<autosave name>_row_height". A name containing
    // "@CURRENT_DOCUMENT_ID" has "CURRENT_DOCUMENT_ID" replaced by that value of the path-variable
    // table when it holds one. Setting the name restores a stored height greater than 0.
    void setSettings(Settings *settings);
    void setAutosaveName(const QString &name);
    QString autosaveName() const { return m_autosaveName; }
    // Applies and stores the height; 0 is logged and taken as 17.
    void changeRowHeight(int height);
    int rowHeightSetting() const;

    // Record lookups through the model's RecordRole; nothing without a model.
    QList<ManagedObject *> selectedObjects() const;
    ManagedObject *objectAtRow(int row) const;
    QList<ManagedObject *> objectsAtRows(const QList<int> &rows) const;
    int rowOfObject(const ManagedObject *record) const;
    // Makes the record the only selection when it is shown.
    void selectObject(const ManagedObject *record);
    QAbstractItemModel *contentController() const { return model(); }
    // Redraws the rows in every column.
    void reloadDataForRowIndexes(const QList<int> &rows);
    // Visual positions of the first and last column that is not hidden (-1 when all are), and their count.
    int indexOfFirstVisibleColumn() const;
    int indexOfLastVisibleColumn() const;
    int numberOfVisibleColumns() const;
    // The selected rows, ascending.
    QList<int> selectedRowList() const;

    // Selection by the keyboard's rules (the action follows 0.1 s later); selectNone sends it at once.
    void selectNext();
    void selectPrevious();
    void selectNone();

    // Whether a drag from another view is over a table of this program now (one flag for the process).
    static bool foreignDragActive();
    static void setForeignDragActive(bool active);

    // The drag-out zone: outside the window's frame, but within removeZoneMargin of it.
    static bool isInRemoveZone(const QRect &windowFrame, const QPoint &globalPointer);
    // The steps of a drag of rows out of this table: where the pointer went (marks the remove zone
    // and sets the drag's cursor), and how the drag ended; true when the rows were removed.
    void dragOutMoved(const QPoint &globalPointer);
    bool dragOutEnded(const QPoint &globalPointer, Qt::DropAction result);
    bool inRemoveZone() const { return m_inRemove; }

    // Where a drop at the viewport position lands: the row and whether onto it or above it.
    void dropPlaceAt(const QPoint &viewportPosition, int &row, MYDragController::DropPosition &position) const;

public slots:
    void copy();
    void cut();
    void paste();
    void deleteSelected();

signals:
    // The table's single action (a keyboard selection, a first-mouse click, selectNone).
    void actionTriggered();
    // The double action: Return released, or a double click on a row.
    void doubleActionTriggered();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool handleSearchKey(QKeyEvent *event);
    bool handleClipboardKey(QKeyEvent *event);
    Qt::DropAction dropActionFor(QDropEvent *event, int &row, MYDragController::DropPosition &position);
    void clearDropIndicator();
    void selectRow(int row);
    void restoreRowHeight();
    void applyRowHeight(int height);
    QString rowHeightKey() const;

    // One flag for every table and grid of the program (see foreignDragActive).
    static inline bool s_foreignDragActive = false;

    QPointer<MYDragController> m_controller;
    QPointer<QDrag> m_drag; // the running drag of rows of this table
    QPointer<QLineEdit> m_searchField;
    PreviewHook m_previewHook;
    Settings *m_settings = nullptr;
    QString m_autosaveName;
    QList<SortDescriptor> m_sortDescriptors;

    bool m_moveOffToRemove = false;
    bool m_localDragAndDrop = false;
    bool m_acceptFirstMouse = false;

    bool m_inKeyDown = false;    // the selection changes because of a key
    bool m_inSearch = false;     // the current key went to the search field
    bool m_inFirstMouse = false; // the current click activated the window
    bool m_inRemove = false;     // the current drag out is over the remove zone
    int m_keyHeld = 0;           // Return or Space pressed here and not yet released
    int m_pressedRow = -1;
    QPoint m_pressPosition;

    // Drop indicator while a drag hovers: the row and whether onto it or into the gap above it.
    int m_dropRow = -1;
    MYDragController::DropPosition m_dropPosition = MYDragController::DropPosition::Above;

    QTimer m_actionTimer;
    QTimer m_doubleActionTimer;
};
