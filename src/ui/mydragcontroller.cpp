/*
 * Carries records from a drag or a copy to the drop or paste that receives them. Starting a drag
 * remembers the records and puts them in the in-process registry; a view then asks validateDrop
 * what is allowed, dropActionFor for the single action, and acceptDrop to perform it. A drop on
 * the view it came from goes to moveObjects, which renumbers the sort key; other drops and pastes
 * go to the read hooks for subclasses. Records, views and the model are held by guarded pointers,
 * since they can be deleted between the start of a drag and its end.
 */
#include "ui/mydragcontroller.h"

#include "foundation/modalsession.h"
#include "store/listordering.h"
#include "store/managedobject.h"
#include "ui/mycollectionview.h"
#include "ui/mytableview.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>

#include <algorithm>

namespace {

const QString uriListType = QStringLiteral("text/uri-list");
const QString mozURLType = QStringLiteral("text/x-moz-url");
const QString plainTextType = QStringLiteral("text/plain");

// A QPointer turns null when its record is deleted, so a list can be kept past the current event;
// alive() later drops the null entries and keeps the order of the rest.
QList<QPointer<ManagedObject>> guarded(const QList<ManagedObject *> &records)
{
    QList<QPointer<ManagedObject>> result;
    result.reserve(records.size());
    for (ManagedObject *record : records)
        result.append(record);
    return result;
}

QList<ManagedObject *> alive(const QList<QPointer<ManagedObject>> &records)
{
    QList<ManagedObject *> result;
    for (const QPointer<ManagedObject> &record : records) {
        if (record)
            result.append(record.data());
    }
    return result;
}

} // namespace

DropInfo DropInfo::of(const QDropEvent &event)
{
    // possibleActions() is the whole set the source offers, not the one it proposes, because
    // dropActionFor makes its own choice. The MIME data belongs to the drag and must not be kept
    // after the event.
    return {event.source(), event.mimeData(), event.possibleActions()};
}

QList<ManagedObject *> DraggedRecords::live() const
{
    return alive(records);
}

MYDragController::MYDragController(QObject *parent) : QObject(parent) { }

MYDragController::~MYDragController() = default;

void MYDragController::setContent(QAbstractItemModel *model, QItemSelectionModel *selection)
{
    m_content = model;
    m_selection = selection;
}

QList<SortDescriptor> MYDragController::sortDescriptors() const
{
    if (m_sortKey.isEmpty())
        return {};
    return {SortDescriptor{m_sortKey, true}};
}

QStringList MYDragController::registeredDragTypes() const
{
    // The same list decides which drops a grid takes, so disabling drags also makes
    // acceptsFormatsOf refuse all data.
    if (m_dragDisabled)
        return {};
    // Files arrive as file URLs; the desktop has no file promises a program could wait for.
    return {uriListType, mozURLType, plainTextType, QString::fromLatin1(dragDropControllerInternalPboardType)};
}

bool MYDragController::acceptsFormatsOf(const QMimeData *data) const
{
    if (!data)
        return false;
    const QStringList types = registeredDragTypes();
    const QStringList formats = data->formats();
    // The semicolon keeps the match to parameters of the same type: "text/plain;charset=utf-8"
    // matches "text/plain", while "text/plainer" does not.
    return std::any_of(formats.cbegin(), formats.cend(), [&types](const QString &format) {
        return std::any_of(types.cbegin(), types.cend(), [&format](const QString &type) {
            return format == type || format.startsWith(type + QLatin1Char(';'));
        });
    });
}

Qt::DropActions MYDragController::draggingSourceOperationMask() const
{
    if (m_dragDisabled)
        return Qt::IgnoreAction;
    return Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
}

bool MYDragController::writeRows(MYTableView *table, const QList<int> &rows, Pasteboard &pasteboard)
{
    if (m_dragDisabled || !table)
        return false;
    const QList<int> selected = table->selectedRowList();
    // With rows 2, 3 and 4 selected, a drag from row 3 takes all three, while a drag from row 7
    // takes row 7 alone and leaves the selection as it is.
    QList<int> dragged = selected;
    if (rows.size() == 1 && !selected.contains(rows.constFirst()))
        dragged = rows;
    m_lastDragSelectedIndexes = dragged;
    const QList<ManagedObject *> records = table->objectsAtRows(dragged);
    m_lastDraggedRecords = guarded(records);
    return !records.isEmpty() && writeObjects(records, pasteboard);
}

bool MYDragController::writeItems(MYCollectionView *grid, const QList<int> &indexes, Pasteboard &pasteboard)
{
    if (m_dragDisabled || !grid)
        return false;
    const QList<ManagedObject *> records = grid->objectsAtIndexes(indexes);
    m_lastDraggedRecords = guarded(records);
    return !records.isEmpty() && writeObjects(records, pasteboard);
}

Qt::DropActions MYDragController::validateDrop(MYTableView *table, const DropInfo &info, int &row,
                                               DropPosition &position)
{
    if (m_dropDisabled || !table || !table->isEnabled())
        return Qt::IgnoreAction;
    if (info.source != table)
        return Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
    if (!table->localDragAndDrop())
        return Qt::IgnoreAction;
    // Within the table a drop onto a row counts as one into the gap above it. With rows 2 and 3
    // dragged, the gaps 2, 3 and 4 are refused below, as the records already lie there; gap 5 is
    // the first one further down that counts as a move.
    position = DropPosition::Above;
    // Above a dragged row, or just below one, the records would stay where they are.
    if (m_lastDragSelectedIndexes.contains(row) || m_lastDragSelectedIndexes.contains(row - 1))
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

Qt::DropActions MYDragController::validateDrop(MYCollectionView *grid, const DropInfo &info, int &,
                                               DropPosition &position)
{
    if (m_dropDisabled || !grid || !grid->isEnabled())
        return Qt::IgnoreAction;
    if (info.source == grid && !grid->localDragAndDrop())
        return Qt::IgnoreAction;
    if (position == DropPosition::On)
        return Qt::IgnoreAction;
    // The move in this set is for drops from the grid itself; for other sources dropActionFor
    // picks copy or link.
    return Qt::CopyAction | Qt::LinkAction | Qt::MoveAction;
}

Qt::DropAction MYDragController::dropActionFor(Qt::DropActions allowed, const DropInfo &info, const QObject *view)
{
    if (allowed == Qt::IgnoreAction)
        return Qt::IgnoreAction;
    if (info.source && info.source == view)
        return allowed.testFlag(Qt::MoveAction) ? Qt::MoveAction : Qt::IgnoreAction;
    // The order of the list is the preference: a source that offers link and copy gets a copy, and
    // one that offers a move alone is refused.
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (info.offered.testFlag(action))
            return action;
    }
    return Qt::IgnoreAction;
}

void MYDragController::recordDrop(QWidget *destination, const DropInfo &info, int row)
{
    m_lastDropSource = info.source;
    m_lastDropDestination = destination;
    m_lastDropRow = row;
}

QList<ManagedObject *> MYDragController::draggedRecords() const
{
    return alive(m_lastDraggedRecords);
}

bool MYDragController::acceptDrop(MYTableView *table, const DropInfo &info, int row, DropPosition position)
{
    if (m_dropDisabled || !table)
        return false;
    // Must come before the move, because moveObjects reads the table's sort direction from the
    // recorded destination.
    recordDrop(table, info, row);
    const Pasteboard pasteboard(info.mimeData);
    bool done = false;
    ManagedObject *node = nullptr;
    if (info.source == table) {
        // Gap r lies below row r - 1, so a drop at 3 anchors on the record of row 2, and a drop at
        // 0 has no anchor, which stands for the top.
        node = row > 0 ? table->objectAtRow(row - 1) : nullptr;
        // The rows the drag took, which are the selected ones unless a lone unselected row was dragged.
        done = moveObjects(draggedRecords(), node, row - 1);
    } else if (position == DropPosition::Above) {
        node = row > 0 ? table->objectAtRow(row - 1) : nullptr;
        done = readObjectsFromPasteboardAboveNode(pasteboard, node);
    } else {
        node = table->objectAtRow(row);
        done = readObjectsFromPasteboardToNode(pasteboard, node);
    }
    m_lastDropObject = node;
    Pasteboard::clearInternalObjects();
    return done;
}

bool MYDragController::acceptDrop(MYCollectionView *grid, const DropInfo &info, int index, DropPosition)
{
    if (m_dropDisabled || !grid)
        return false;
    recordDrop(grid, info, index);
    const Pasteboard pasteboard(info.mimeData);
    const bool done = info.source == grid ? moveObjects(draggedRecords(), nullptr, index)
                                            : readObjectsFromPasteboardToNode(pasteboard, nullptr);
    m_lastDropObject = nullptr;
    Pasteboard::clearInternalObjects();
    return done;
}

bool MYDragController::moveObjects(const QList<ManagedObject *> &records, ManagedObject *anchor, int)
{
    if (m_sortKey.isEmpty() || !m_content)
        return false;
    // The sample only tells which context and entity to renumber, so with no dragged record the
    // anchor or the first row of the content serves as well.
    ManagedObject *sample = !records.isEmpty() ? records.constFirst() : anchor;
    if (!sample)
        sample = recordAt(m_content, 0);
    if (!sample || !sample->managedObjectContext())
        return false;
    bool ascending = true;
    // The move has to follow the order on screen: when the destination table is sorted by the sort
    // key downwards, that direction is passed on. Grids, and tables sorted by other keys, count as
    // ascending.
    const auto *table = qobject_cast<const MYTableView *>(m_lastDropDestination.data());
    const QList<SortDescriptor> viewSorts = table ? table->sortDescriptors() : QList<SortDescriptor>{};
    const auto followed = std::find_if(viewSorts.cbegin(), viewSorts.cend(),
                                       [this](const SortDescriptor &sort) { return sort.key == m_sortKey; });
    if (followed != viewSorts.cend())
        ascending = followed->ascending;
    reorderEntities(sample->managedObjectContext(), sample->entity().name, records, anchor, m_sortKey, ascending);
    return true;
}

QList<ManagedObject *> MYDragController::selectedRecords() const
{
    if (!m_content || !m_selection)
        return {};
    QList<int> rows;
    const QModelIndexList selected = m_selection->selectedRows();
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return recordsAt(m_content, rows);
}

void MYDragController::writeToPasteboard()
{
    Pasteboard general = Pasteboard::general();
    general.clear();
    Pasteboard::clearInternalObjects();
    writeObjects(selectedRecords(), general);
}

bool MYDragController::readFromPasteboard()
{
    return readObjectsFromPasteboardToNode(Pasteboard::general(), nullptr);
}

void MYDragController::addFileFromDialog()
{
    const QFileDialog::FileMode mode =
        m_fileDialogCanChooseDirectories ? QFileDialog::Directory : QFileDialog::ExistingFiles;
    if (m_dialogParent) {
        // A window-modal dialog over its window, closed and deleted when answered.
        auto *dialog = new QFileDialog(m_dialogParent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(mode);
        dialog->setWindowModality(Qt::WindowModal);
        // open() returns at once, so the files arrive later through this connection. Naming this
        // object as the context ends the connection if the controller is deleted while the dialog
        // is up.
        connect(dialog, &QDialog::accepted, this, [this, dialog] { fileURLsAddedFromDialog(dialog->selectedUrls()); });
        dialog->open();
        return;
    }
    QFileDialog dialog;
    dialog.setFileMode(mode);
    int answer = QDialog::Rejected;
    {
        // The session covers the time the dialog runs and ends with this block, before the chosen
        // files are handed on.
        const ModalSession session;
        answer = dialog.exec();
    }
    if (answer == QDialog::Accepted)
        fileURLsAddedFromDialog(dialog.selectedUrls());
}

ManagedObject *MYDragController::recordAt(const QAbstractItemModel *model, int row)
{
    if (!model || row < 0 || row >= model->rowCount())
        return nullptr;
    // A row without a record in its role gives a null QObject pointer, and qobject_cast turns
    // that, or an object of another class, into null.
    return qobject_cast<ManagedObject *>(model->index(row, 0).data(RecordRole).value<QObject *>());
}

QList<ManagedObject *> MYDragController::recordsAt(const QAbstractItemModel *model, const QList<int> &rows)
{
    QList<ManagedObject *> records;
    for (int row : rows) {
        if (ManagedObject *record = recordAt(model, row))
            records.append(record);
    }
    return records;
}

int MYDragController::rowOf(const QAbstractItemModel *model, const ManagedObject *record)
{
    if (!model || !record)
        return -1;
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (recordAt(model, row) == record)
            return row;
    }
    return -1;
}

bool MYDragController::writeObjects(const QList<ManagedObject *> &records, Pasteboard &pasteboard)
{
    pasteboard.setInternalObject(QVariant::fromValue(DraggedRecords{guarded(records)}),
                                 QString::fromLatin1(dragDropControllerInternalPboardType));
    return true;
}

bool MYDragController::readObjectsFromPasteboardToNode(const Pasteboard &, ManagedObject *)
{
    // Success without reading anything: a drop or paste that ends here is reported as done
    // although no record is made, until a subclass overrides this hook.
    return true;
}

bool MYDragController::readObjectsFromPasteboardAboveNode(const Pasteboard &, ManagedObject *)
{
    return true;
}

bool MYDragController::removeObjects(const QList<ManagedObject *> &)
{
    return true;
}

void MYDragController::fileURLsAddedFromDialog(const QList<QUrl> &) { }
