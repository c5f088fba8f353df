/*
 * Presents the destination records of a context as sorted, optionally filtered table rows. The
 * nested Tracker holds the rows, their tie-breaking arrival numbers and the cached icons, and
 * turns each signal from the context into a row insert, removal, move or data change; the model
 * class answers the views from that state. Edits run the other way round: setData writes to the
 * record, and the row is refreshed when the context reports the change back to the Tracker.
 * Loading the whole list announces nothing itself, so once views may be attached it has to happen
 * between beginResetModel and endResetModel.
 */
#include "store/destinationlistmodel.h"

#include "foundation/string_ext.h"
#include "store/destinationitem.h"
#include "store/destinationkinds.h"
#include "store/managedobjectcontext.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>

#include <algorithm>

namespace {

// valueChanged compares the changed key with this first descriptor to decide whether a row may
// have to move, so sorting and moving stay tied to the same key.
const QList<SortDescriptor> byOrder {SortDescriptor {QStringLiteral("order"), true}};

// The resolver keeps the bare record pointer and reads values when asked, so it must not outlive
// the record; the callers here use it up within one evaluation or comparison.
KeyPathResolver resolverOf(const ManagedObject *record)
{
    return [record](const QString &keyPath) { return record->valueForKeyPath(keyPath); };
}

} // namespace

// The rows and what keeps them in step with the context.
class DestinationListModel::Tracker
{
public:
    explicit Tracker(DestinationListModel &model) : m_model(model) { }

    // Takes the context's destinations afresh (inside a reset of the model).
    void load(ManagedObjectContext *context)
    {
        // Clearing comes before the null check, so loading a null context is the way to empty the
        // rows.
        clear();
        if (!context)
            return;
        // The arrival numbers must exist before the sort, because before() falls back on them for
        // records of equal `order`.
        renumber(context);
        // A fetch that fails yields no value and is treated like an empty context: the model
        // simply has no rows.
        const auto all = context->fetch(DestinationItem::entityName(), nullptr);
        for (ManagedObject *object : all.value_or(QList<ManagedObject *>())) {
            auto *record = qobject_cast<DestinationItem *>(object);
            if (record && accepts(record))
                m_rows.append(record);
        }
        std::stable_sort(m_rows.begin(), m_rows.end(), [this](DestinationItem *a, DestinationItem *b) { return before(a, b); });
        for (DestinationItem *record : std::as_const(m_rows))
            watchIcon(record);
    }

    void clear()
    {
        // A record can live on after it has left the rows, for example when a new filter excludes
        // it, so its icon signal has to be cut here; a later load would otherwise connect it a
        // second time. Only the connection handles are used, not the records, which may already be
        // deleted.
        for (const QMetaObject::Connection &connection : std::as_const(m_iconWatches))
            QObject::disconnect(connection);
        m_iconWatches.clear();
        m_icons.clear();
        m_rows.clear();
        m_arrival.clear();
    }

    void inserted(ManagedObject *object)
    {
        auto *record = qobject_cast<DestinationItem *>(object);
        // A record that already has a row is left alone, so a repeated insert signal cannot show
        // it twice.
        if (!record || m_rows.contains(record))
            return;
        // The context keeps its records in the order they arrived; one that comes back by undo
        // returns to its place among them.
        renumber(record->managedObjectContext());
        if (accepts(record))
            insertRow(record);
    }

    void removed(ManagedObject *object)
    {
        auto *record = qobject_cast<DestinationItem *>(object);
        if (!record)
            return;
        // The other records keep their numbers. The gap does no harm, since before() looks at
        // which number is smaller and not at the distance between them.
        m_arrival.remove(record);
        const int row = int(m_rows.indexOf(record));
        if (row >= 0)
            removeRow(row);
    }

    // Compares whether the record has a row with whether the filter accepts it now. With a filter
    // on in_menu, for instance, unticking a shown record removes its row and ticking a hidden one
    // inserts it; a record that stays shown is moved if its `order` changed and then reported as
    // changed.
    void valueChanged(ManagedObject *object, const QString &key)
    {
        auto *record = qobject_cast<DestinationItem *>(object);
        if (!record)
            return;
        int row = int(m_rows.indexOf(record));
        const bool shown = accepts(record);
        if (row < 0) {
            // insertRow works out the place from the record's present values, so a new row needs
            // neither a move nor a data change afterwards.
            if (shown)
                insertRow(record);
            return;
        }
        if (!shown) {
            removeRow(row);
            return;
        }
        // The move comes before dataChanged and updates row, so that the change is reported at the
        // record's new position.
        if (key == byOrder.first().key)
            row = moveIntoPlace(row);
        // The whole row, not one cell: a view refreshes an open in-place editor only for a change of
        // its one cell, and the user's typing there must stay.
        emit m_model.dataChanged(m_model.index(row, 0), m_model.index(row, ColumnCount - 1));
    }

    void iconChanged(DestinationItem *record)
    {
        // The cached icon goes first, so that a view answering dataChanged by asking for the
        // decoration gets a fresh lookup.
        m_icons.remove(record);
        const int row = int(m_rows.indexOf(record));
        if (row >= 0) {
            const QModelIndex cell = m_model.index(row, IconColumn);
            emit m_model.dataChanged(cell, cell, {Qt::DecorationRole});
        }
    }

    QVariant icon(DestinationItem *record) const
    {
        auto found = m_icons.constFind(record);
        if (found == m_icons.constEnd()) {
            // A null image is cached as an invalid QVariant, so a record without an icon is not
            // looked up again on each paint either.
            const QImage image = record->icon();
            found = m_icons.insert(record, image.isNull() ? QVariant() : QVariant(QIcon(QPixmap::fromImage(image))));
        }
        return *found;
    }

    std::shared_ptr<const Predicate> m_filter;
    // Kept sorted by before() and limited to records the filter accepts; placeOf depends on that
    // sorting. The pointers do not own the records, which belong to the context.
    QList<DestinationItem *> m_rows;

private:
    bool accepts(const DestinationItem *record) const
    {
        return !m_filter || m_filter->evaluate(resolverOf(record));
    }

    // List order: by `order`, then as the context holds the records.
    bool before(const DestinationItem *a, const DestinationItem *b) const
    {
        const int compared = compareBySortDescriptors(resolverOf(a), resolverOf(b), byOrder);
        if (compared != 0)
            return compared < 0;
        // With `order` 3 on two records that arrived as numbers 0 and 4, the one numbered 0 comes
        // first. Without this step their sequence would depend on how each row was inserted.
        return m_arrival.value(a) < m_arrival.value(b);
    }

    // Numbers all destinations from 0 in fetch order, including those the filter hides, since a
    // hidden one may be shown later. A null context or a failed fetch leaves the table empty, and
    // records of equal `order` then compare as equal.
    void renumber(ManagedObjectContext *context)
    {
        m_arrival.clear();
        const auto all = context ? context->fetch(DestinationItem::entityName(), nullptr) : std::nullopt;
        qsizetype position = 0;
        for (ManagedObject *object : all.value_or(QList<ManagedObject *>()))
            m_arrival.insert(object, position++);
    }

    // Where record goes among rows (which do not hold it).
    int placeOf(const DestinationItem *record, const QList<DestinationItem *> &rows) const
    {
        // Finds the first row that sorts after the record. For rows with `order` 1, 2, 2, 5 and a
        // latest-arrived record of 2, that is index 3, behind its equals. The search is binary, so
        // rows must already be sorted.
        const auto place = std::upper_bound(rows.cbegin(), rows.cend(), record,
                                            [this](const DestinationItem *a, const DestinationItem *b) { return before(a, b); });
        return int(place - rows.cbegin());
    }

    void insertRow(DestinationItem *record)
    {
        const int row = placeOf(record, m_rows);
        m_model.beginInsertRows({}, row, row);
        m_rows.insert(row, record);
        watchIcon(record);
        m_model.endInsertRows();
    }

    void removeRow(int row)
    {
        m_model.beginRemoveRows({}, row, row);
        // The watch and the cached icon leave together with the row. Both tables are keyed by
        // address, so a leftover entry could be taken for that of a later record created at the
        // same address.
        DestinationItem *record = m_rows.takeAt(row);
        QObject::disconnect(m_iconWatches.take(record));
        m_icons.remove(record);
        m_model.endRemoveRows();
    }

    // Moves the row whose `order` changed to its place; its new row.
    int moveIntoPlace(int row)
    {
        // The search runs on a copy without the record: its changed `order` may leave m_rows
        // unsorted until the move is done, and a binary search needs sorted rows.
        QList<DestinationItem *> others = m_rows;
        DestinationItem *record = others.takeAt(row);
        const int place = placeOf(record, others);
        // Qt refuses a move of a row onto itself, so beginMoveRows must not be reached in this
        // case.
        if (place == row)
            return row;
        // beginMoveRows counts the destination before the row is taken out.
        m_model.beginMoveRows({}, row, row, {}, place > row ? place + 1 : place);
        // QList::move takes the final index, unlike beginMoveRows: taking row 1 to place 3 is
        // announced with destination 4 but carried out as move(1, 3).
        m_rows.move(row, place);
        m_model.endMoveRows();
        return place;
    }

    void watchIcon(DestinationItem *record)
    {
        // Each record must be watched once per stay in the rows: a second insert would overwrite
        // the first handle, and that connection could no longer be cut.
        m_iconWatches.insert(record, QObject::connect(record, &DestinationItem::iconChanged, &m_model,
                                                      [this, record] { iconChanged(record); }));
    }

    DestinationListModel &m_model;
    // Each destination's place in the context's order, for records of equal `order`.
    QHash<const ManagedObject *, qsizetype> m_arrival;
    QHash<const DestinationItem *, QMetaObject::Connection> m_iconWatches;
    // Icons are looked up once per record until it says its icon changed: the lookup may be slow.
    mutable QHash<const DestinationItem *, QVariant> m_icons;
};

DestinationListModel::DestinationListModel(ManagedObjectContext *context, QObject *parent)
    : QAbstractTableModel(parent), m_context(context), m_tracker(std::make_unique<Tracker>(*this))
{
    if (!context)
        return;
    // No view can be attached during construction, so this load needs no reset around it.
    m_tracker->load(context);
    connect(context, &ManagedObjectContext::objectInserted, this, [this](ManagedObject *object) { m_tracker->inserted(object); });
    connect(context, &ManagedObjectContext::objectRemoved, this, [this](ManagedObject *object) { m_tracker->removed(object); });
    connect(context, &ManagedObjectContext::objectValueChanged, this,
            [this](ManagedObject *object, const QString &key) { m_tracker->valueChanged(object, key); });
    connect(context, &QObject::destroyed, this, [this] {
        // The records are gone already: nothing may read them while the views let go of the rows.
        m_contextGone = true;
        // While the reset is being announced, rowCount still gives the old number, but recordAt,
        // rowOf and records already answer as for an empty list because the flag is set.
        beginResetModel();
        m_tracker->clear();
        endResetModel();
    });
}

// Defined here because destroying the unique_ptr needs the complete Tracker, which the header only
// declares.
DestinationListModel::~DestinationListModel() = default;

ManagedObjectContext *DestinationListModel::context() const
{
    return m_context.data();
}

void DestinationListModel::setFilter(std::shared_ptr<const Predicate> filter)
{
    // A new filter rebuilds the rows in one reset instead of row by row, so views lose their
    // selection here. The filter is stored before load, which applies it.
    beginResetModel();
    m_tracker->m_filter = std::move(filter);
    m_tracker->load(m_contextGone ? nullptr : m_context.data());
    endResetModel();
}

DestinationItem *DestinationListModel::recordAt(int row) const
{
    if (m_contextGone || row < 0 || row >= m_tracker->m_rows.size())
        return nullptr;
    return m_tracker->m_rows.at(row);
}

int DestinationListModel::rowOf(const ManagedObject *record) const
{
    if (m_contextGone || !record)
        return -1;
    return int(m_tracker->m_rows.indexOf(record));
}

QList<ManagedObject *> DestinationListModel::records() const
{
    if (m_contextGone)
        return {};
    // Built from iterators because a list of DestinationItem pointers does not convert to a list
    // of ManagedObject pointers, while each single pointer does.
    return {m_tracker->m_rows.cbegin(), m_tracker->m_rows.cend()};
}

int DestinationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tracker->m_rows.size());
}

int DestinationListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DestinationListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    DestinationItem *record = recordAt(index.row());
    if (!record)
        return {};
    // The model's own roles are answered before the column is looked at; the standard Qt roles
    // fall through to the switch on the column.
    switch (role) {
    case RecordRole:
        return QVariant::fromValue<QObject *>(record);
    case RecidRole:
        return record->recid();
    case KindRole:
        return record->type();
    case OrderRole:
        return qlonglong(record->order());
    default:
        break;
    }
    switch (index.column()) {
    case IconColumn:
        if (role == Qt::DecorationRole)
            return m_tracker->icon(record);
        if (role == Qt::ToolTipRole)
            return record->name();
        break;
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
            return record->name();
        break;
    case KindColumn:
        if (role == Qt::DisplayRole)
            return destinationKindName(record->type());
        break;
    case InMenuColumn:
        if (role == Qt::CheckStateRole)
            return record->in_menu() ? Qt::Checked : Qt::Unchecked;
        break;
    default:
        break;
    }
    return {};
}

QVariant DestinationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Name");
        case KindColumn:
            return tr("Kind");
        case InMenuColumn:
            return tr("In Menu");
        default:
            break;
        }
    } else if (role == Qt::ToolTipRole) {
        switch (section) {
        case IconColumn:
            return tr("Icon");
        case InMenuColumn:
            return tr("Offered in the destination chooser and the tray menu");
        default:
            break;
        }
    }
    return {};
}

bool DestinationListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    DestinationItem *record = recordAt(index.row());
    if (!record)
        return false;
    if (index.column() == NameColumn && (role == Qt::EditRole || role == Qt::DisplayRole)) {
        // Trimming precedes the comparison, so typing only spaces around the present name counts
        // as no change: it is accepted, but nothing is written and no undo step arises.
        const QString name = trim(value.toString());
        if (name.isEmpty())
            return false;
        // The edit's signals from the context update the row.
        if (name != record->name())
            record->setName(name);
        return true;
    }
    if (index.column() == InMenuColumn && role == Qt::CheckStateRole) {
        // Qt::Checked is 2, so a partial check state of 1 counts as off.
        const bool on = value.toInt() == Qt::Checked;
        if (on != record->in_menu())
            record->setIn_menu(on);
        return true;
    }
    return false;
}

Qt::ItemFlags DestinationListModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    else if (index.column() == InMenuColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}
