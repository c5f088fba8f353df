#pragma once

// Renumbering a key such as `order` after records were moved within a sorted list. Elements are
// records of a context; numbers are written through setValueForKey as qlonglong and are unsaved
// changes of that context.

#include "store/context_ext.h"

#include <QList>
#include <QString>

class ManagedObject;
class ManagedObjectContext;

// Every record of the entity, in no defined order; empty when the fetch fails.
QList<ManagedObject *> get_all_entities(ManagedObjectContext *context, const QString &entity);

// all, stably sorted by sort (a key text: that key ascending; nothing: as given), without the moved records.
QList<ManagedObject *> listPrepareReorder(const QList<ManagedObject *> &all, const QList<ManagedObject *> &moved,
                                          const SortSpec &sort);

// Inserts records, in their order, directly after anchor; at the top when anchor is null or not in list.
void listInsertObjectAfter(QList<ManagedObject *> &list, const QList<ManagedObject *> &records, ManagedObject *anchor);
// Inserts records, in their order, directly before anchor; at the top when anchor is null or not in list.
void listInsertObjectBefore(QList<ManagedObject *> &list, const QList<ManagedObject *> &records, ManagedObject *anchor);

// Writes 1, 2, 3 … into key, in list order.
void listStoreOrder(const QList<ManagedObject *> &list, const QString &key);
// As listStoreOrder, then for each record the same for its children: the record's attribute named
// childrenKey, else its object property of that name (a subclass's Q_PROPERTY or a dynamic property),
// holding a QVariantList of records (as QObject*) or a QList<ManagedObject *>; other elements are skipped.
// A list of one child is not numbered, though lists further down are; a record met twice is numbered once.
void listStoreOrderRecursive(const QList<ManagedObject *> &list, const QString &key, const QString &childrenKey);

// Moves records of the entity to stand directly after anchor (null: the top) in the list sorted by
// key in the given direction, then numbers every record of the entity 1…n so that the list reads
// in that order (descending: the bottom record gets 1). When anchor is itself moved, the records go
// where it stood: after the nearest record above it that is not moved, else at the top. Moved records
// that are not records of the entity in context are ignored.
void reorderEntities(ManagedObjectContext *context, const QString &entity, const QList<ManagedObject *> &moved,
                     ManagedObject *anchor, const QString &key, bool ascending);
