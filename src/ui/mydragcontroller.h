#pragma once

#include "foundation/pasteboard_ext.h"
#include "foundation/predicate.h"
#include "store/managedobject.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class MYCollectionView;
class MYTableView;
class QDropEvent;

// Records handed from a view to a view of this program through the in-process registry (copy and
// drag): the registry's object under dragDropControllerInternalPboardType. Records that went away
// meanwhile drop out.
struct DraggedRecords
{
    QList<QPointer<ManagedObject>> records;

    QList<ManagedObject *> live() const;
};
Q_DECLARE_METATYPE(DraggedRecords)

// What a drop brings: the view the drag started from (null when it came from another program),
// its data and the operations its source offers.
struct DropInfo
{
    QObject *source = nullptr;
    const QMimeData *mimeData = nullptr;
    Qt::DropActions offered = Qt::IgnoreAction;

    static DropInfo of(const QDropEvent &event);
};

// The drag-and-drop and clipboard controller of a list or grid (the view's data source): it starts
// drags with the records of the dragged rows, decides where drops are allowed, moves records within
// the list by renumbering their sort key, and copies and pastes through the clipboard. Creating,
// reading and removing records are left to subclasses through the virtual hooks, whose base
// versions do nothing and succeed.
//
// The content is any item model whose RecordRole gives each row's record (a ManagedObject, as
// QObject *) in its first column; its selection is the view's selection model.
class MYDragController : public QObject
{
    Q_OBJECT

public:
    // The model role that gives a row's record as QObject *.
    static constexpr int RecordRole = Qt::UserRole + 1;

    // Where a drop lands relative to its row or item: onto it, or in the gap above it (before it).
    enum class DropPosition { On, Above };

    explicit MYDragController(QObject *parent = nullptr);
    ~MYDragController() override;

    // The records the view shows and its selection (both may be null: the controller then has
    // nothing to copy and cannot reorder).
    void setContent(QAbstractItemModel *model, QItemSelectionModel *selection);
    QAbstractItemModel *content() const { return m_content; }
    QItemSelectionModel *selection() const { return m_selection; }

    // The record attribute holding the list position ("order" for destinations); empty: the list
    // cannot be reordered.
    QString sortKey() const { return m_sortKey; }
    void setSortKey(const QString &key) { m_sortKey = key; }
    // One ascending sort by the sort key; none without one.
    QList<SortDescriptor> sortDescriptors() const;

    bool dragDisabled() const { return m_dragDisabled; }
    void setDragDisabled(bool disabled) { m_dragDisabled = disabled; }
    bool dropDisabled() const { return m_dropDisabled; }
    void setDropDisabled(bool disabled) { m_dropDisabled = disabled; }
    // The window the file dialog of addFileFromDialog is attached to (window-modal); none: a
    // free-standing modal dialog.
    QWidget *dialogParent() const { return m_dialogParent; }
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }
    bool fileDialogCanChooseDirectories() const { return m_fileDialogCanChooseDirectories; }
    void setFileDialogCanChooseDirectories(bool can) { m_fileDialogCanChooseDirectories = can; }

    // The MIME formats the views accept in drops: file and link lists ("text/uri-list",
    // "text/x-moz-url"), plain text and the in-process marker; none while drags are disabled.
    virtual QStringList registeredDragTypes() const;
    // Whether the drop data carries one of registeredDragTypes() (a "text/plain" type also matches
    // its charset variants).
    bool acceptsFormatsOf(const QMimeData *data) const;
    // Copy, link and move; none while drags are disabled.
    Qt::DropActions draggingSourceOperationMask() const;

    // Starting a drag: writes the dragged records to the drag's pasteboard (writeObjects) and
    // answers whether there is something to drag. From a table, the rows are those under the
    // drag: one row that is not selected is dragged alone, otherwise the selected rows are.
    bool writeRows(MYTableView *table, const QList<int> &rows, Pasteboard &pasteboard);
    bool writeItems(MYCollectionView *grid, const QList<int> &indexes, Pasteboard &pasteboard);

    // The operations a drop at the place may perform (none: refused). A table's drop onto a row
    // may be turned into a drop above it; row and position are updated then.
    virtual Qt::DropActions validateDrop(MYTableView *table, const DropInfo &info, int &row, DropPosition &position);
    virtual Qt::DropActions validateDrop(MYCollectionView *grid, const DropInfo &info, int &index,
                                         DropPosition &position);
    // The one operation a drop performs of those allowed: a move within the view it came from;
    // from anywhere else a copy, else a link, as the source offers. Never a move from elsewhere: the
    // program the data came from would delete what it offered.
    static Qt::DropAction dropActionFor(Qt::DropActions allowed, const DropInfo &info, const QObject *view);
    // Performs a validated drop: records from the same view are moved, anything else is read from
    // the drop's pasteboard relative to the neighbouring record. True when it succeeded. The
    // registry is emptied afterwards either way.
    bool acceptDrop(MYTableView *table, const DropInfo &info, int row, DropPosition position);
    bool acceptDrop(MYCollectionView *grid, const DropInfo &info, int index, DropPosition position);

    // Moves the records to stand directly after anchor (null: the top) and renumbers every record
    // of their entity 1…n in the sort key; the index is not used. False without a sort key or
    // without records to tell the store by.
    bool moveObjects(const QList<ManagedObject *> &records, ManagedObject *anchor, int index);

    // Copy: empties the clipboard and the registry, then writes the selected records to the clipboard.
    void writeToPasteboard();
    // Paste: reads the clipboard relative to no record.
    bool readFromPasteboard();
    // Lets the user choose files (and folders, when allowed) and hands them to fileURLsAddedFromDialog.
    void addFileFromDialog();

    // The latest drop: the view it went to, the view it came from (null from another program), the
    // record it was relative to, the row or index, and the rows the last drag took out of a table.
    QWidget *lastDropDestination() const { return m_lastDropDestination; }
    QObject *lastDropSource() const { return m_lastDropSource; }
    ManagedObject *lastDropObject() const { return m_lastDropObject; }
    int lastDropRow() const { return m_lastDropRow; }
    QList<int> lastDragSelectedIndexes() const { return m_lastDragSelectedIndexes; }

    // The records behind rows of an item model (its RecordRole); null or -1 outside it.
    static ManagedObject *recordAt(const QAbstractItemModel *model, int row);
    static QList<ManagedObject *> recordsAt(const QAbstractItemModel *model, const QList<int> &rows);
    static int rowOf(const QAbstractItemModel *model, const ManagedObject *record);

    // The selected records of the content, in row order.
    QList<ManagedObject *> selectedRecords() const;
    // The records of the drag that started here last, those that still live.
    QList<ManagedObject *> draggedRecords() const;

    // Hooks. writeObjects puts the records on the pasteboard (base: into the registry); removeObjects
    // takes them out of the list (delete, cut, drag out); the read hooks make records from a drop or
    // paste onto a record or into the gap below it; fileURLsAddedFromDialog takes chosen files.
    virtual bool writeObjects(const QList<ManagedObject *> &records, Pasteboard &pasteboard);
    virtual bool readObjectsFromPasteboardToNode(const Pasteboard &pasteboard, ManagedObject *node);
    virtual bool readObjectsFromPasteboardAboveNode(const Pasteboard &pasteboard, ManagedObject *node);
    virtual bool removeObjects(const QList<ManagedObject *> &records);
    virtual void fileURLsAddedFromDialog(const QList<QUrl> &urls);

protected:
    // What a drop records before it is performed.
    void recordDrop(QWidget *destination, const DropInfo &info, int row);

private:
    QPointer<QAbstractItemModel> m_content;
    QPointer<QItemSelectionModel> m_selection;
    QString m_sortKey;
    bool m_dragDisabled = false;
    bool m_dropDisabled = false;
    bool m_fileDialogCanChooseDirectories = false;
    QPointer<QWidget> m_dialogParent;

    QPointer<QWidget> m_lastDropDestination;
    QPointer<QObject> m_lastDropSource;
    QPointer<ManagedObject> m_lastDropObject;
    int m_lastDropRow = -1;
    QList<int> m_lastDragSelectedIndexes;
    QList<QPointer<ManagedObject>> m_lastDraggedRecords;
};
