#pragma once

#include "store/context_ext.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <memory>

class DestinationItem;
class ManagedObject;
class ManagedObjectContext;

// The destinations of a context as a table, sorted by `order` ascending (equal numbers keep the
// order in which the context holds the records), optionally only those a filter lets through. It
// follows the context record by record: an insert, a deletion, a change of a shown attribute or of
// the position (edits, undo and redo, imports, requests over the bus) becomes one row insert,
// removal, move or data change, so views keep their selection and an open in-place editor.
class DestinationListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { IconColumn, NameColumn, KindColumn, InMenuColumn, ColumnCount };
    enum Role {
        // The record (DestinationItem *, as QObject *).
        RecordRole = Qt::UserRole + 1,
        RecidRole,
        KindRole, // the kind code ("F", "O" …)
        OrderRole,
    };

    // context may be null (an empty list) and may go away; the model then empties itself.
    explicit DestinationListModel(ManagedObjectContext *context, QObject *parent = nullptr);
    ~DestinationListModel() override;

    // The context followed; null without one and once it is gone.
    ManagedObjectContext *context() const;
    // Rows shown from now on: those the filter lets through (null: every destination).
    void setFilter(std::shared_ptr<const Predicate> filter);

    // Record lookups; null or -1 outside the list.
    DestinationItem *recordAt(int row) const;
    int rowOf(const ManagedObject *record) const;
    QList<ManagedObject *> records() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Icon column: Qt::DecorationRole the record's icon as a QIcon (none without one), so that
    // views draw it at their icon size; name column: display and edit the name; kind column: the
    // kind's display name (destinationkinds.h); in-menu column: a check box (Qt::CheckStateRole).
    // The roles of Role answer in every column.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The name is edited in place (a blank name is refused, the text is trimmed) and in_menu
    // toggled; each is one undoable edit of the context.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    class Tracker;
    QPointer<ManagedObjectContext> m_context;
    bool m_contextGone = false;
    std::unique_ptr<Tracker> m_tracker;
};
