/*
 * Turns a move within a sorted list into numbers stored on the records, which a later sort by the
 * same key reads back. reorderEntities runs the whole path: fetch the entity's records, sort them,
 * take the moved ones out, put them back beside the anchor and number the result. The list steps
 * work on plain record pointers and change no record; only the final numbering writes to them.
 * storeOrderRecursive extends that numbering to trees of records.
 */
#include "store/listordering.h"

#include "foundation/predicate.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"

#include <QSet>

#include <algorithm>

namespace {

KeyPathResolver resolverFor(const ManagedObject *record)
{
    return [record](const QString &keyPath) { return record->valueForKeyPath(keyPath); };
}

void insertAt(QList<ManagedObject *> &list, qsizetype position, const QList<ManagedObject *> &records)
{
    // Advancing position keeps the records in their own order: B, C put into A, D at 1 gives A, B,
    // C, D, where a fixed position would give A, C, B, D.
    for (ManagedObject *record : records)
        list.insert(position++, record);
}

void storeNumber(ManagedObject *record, qlonglong number, const QString &key)
{
    // setValueForKey drops a number identical to the stored one, so renumbering adds undo steps
    // only for records whose number changes.
    record->setValueForKey(QVariant(number), key);
}

QList<ManagedObject *> childrenOf(const ManagedObject *record, const QString &childrenKey)
{
    // Attributes hold only property-list values, so children live in an object property.
    const QVariant value = record->entity().attribute(childrenKey) ? record->valueForKey(childrenKey)
                                                                   : record->property(childrenKey.toUtf8().constData());
    QList<ManagedObject *> children;
    if (value.metaType() == QMetaType::fromType<QList<ManagedObject *>>()) {
        children = value.value<QList<ManagedObject *>>();
        children.removeAll(nullptr);
    } else if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant &element : list) {
            if (ManagedObject *child = qobject_cast<ManagedObject *>(element.value<QObject *>()))
                children.append(child);
        }
    }
    return children;
}

// Each list counts from 1 again, while seen is shared by all levels of the tree.
void storeOrderRecursive(const QList<ManagedObject *> &list, const QString &key, const QString &childrenKey,
                         bool numberThisList, QSet<const ManagedObject *> &seen)
{
    qlonglong number = 0;
    for (ManagedObject *record : list) {
        // A record listed among its own descendants would otherwise recurse without end.
        if (seen.contains(record))
            continue;
        seen.insert(record);
        // Counting after the seen check leaves no gap: A, A, B gives A 1 and B 2.
        if (numberThisList)
            storeNumber(record, ++number, key);
        const QList<ManagedObject *> children = childrenOf(record, childrenKey);
        if (!children.isEmpty())
            storeOrderRecursive(children, key, childrenKey, children.size() > 1, seen);
    }
}

} // namespace

QList<ManagedObject *> get_all_entities(ManagedObjectContext *context, const QString &entity)
{
    if (!context)
        return {};
    return entities(context, entity, Filter("TRUEPREDICATE")).value_or(QList<ManagedObject *>());
}

QList<ManagedObject *> listPrepareReorder(const QList<ManagedObject *> &all, const QList<ManagedObject *> &moved,
                                          const SortSpec &sort)
{
    const QSet<ManagedObject *> movedSet(moved.cbegin(), moved.cend());
    QList<ManagedObject *> list;
    list.reserve(all.size());
    for (ManagedObject *record : all) {
        if (!movedSet.contains(record))
            list.append(record);
    }
    const QList<SortDescriptor> &descriptors = sort.descriptors();
    if (!descriptors.isEmpty()) {
        // A stable sort keeps records with equal keys in the order they had in all.
        std::stable_sort(list.begin(), list.end(), [&descriptors](const ManagedObject *a, const ManagedObject *b) {
            return compareBySortDescriptors(resolverFor(a), resolverFor(b), descriptors) < 0;
        });
    }
    return list;
}

void listInsertObjectAfter(QList<ManagedObject *> &list, const QList<ManagedObject *> &records, ManagedObject *anchor)
{
    const qsizetype index = anchor ? list.indexOf(anchor) : -1;
    // A missing anchor gives index -1 and so position 0; an anchor at 2 gives 3 here, but 2 in
    // listInsertObjectBefore.
    insertAt(list, index < 0 ? 0 : index + 1, records);
}

void listInsertObjectBefore(QList<ManagedObject *> &list, const QList<ManagedObject *> &records, ManagedObject *anchor)
{
    const qsizetype index = anchor ? list.indexOf(anchor) : -1;
    insertAt(list, index < 0 ? 0 : index, records);
}

void listStoreOrder(const QList<ManagedObject *> &list, const QString &key)
{
    qlonglong number = 0;
    for (ManagedObject *record : list)
        storeNumber(record, ++number, key);
}

void listStoreOrderRecursive(const QList<ManagedObject *> &list, const QString &key, const QString &childrenKey)
{
    QSet<const ManagedObject *> seen;
    storeOrderRecursive(list, key, childrenKey, true, seen);
}

void reorderEntities(ManagedObjectContext *context, const QString &entity, const QList<ManagedObject *> &moved,
                     ManagedObject *anchor, const QString &key, bool ascending)
{
    const QList<ManagedObject *> sorted = listPrepareReorder(get_all_entities(context, entity), {},
                                                             SortDescriptor{key, ascending});
    // Follows the order of moved, not of the sorted list, and drops repeats, which would otherwise
    // be inserted twice.
    QList<ManagedObject *> movedRecords;
    for (ManagedObject *record : moved) {
        if (sorted.contains(record) && !movedRecords.contains(record))
            movedRecords.append(record);
    }

    // The user dropped the records where the anchor stands; when the anchor moves with them, that
    // place is after the closest record above it that stays.
    if (anchor && movedRecords.contains(anchor)) {
        ManagedObject *stays = nullptr;
        // With A, B, C, D, moving B and C onto C walks up past B to A, so the order stays A, B, C,
        // D. If no record above stays, the anchor becomes null, meaning the top.
        for (qsizetype i = sorted.indexOf(anchor) - 1; i >= 0 && !stays; --i) {
            if (!movedRecords.contains(sorted.at(i)))
                stays = sorted.at(i);
        }
        anchor = stays;
    }

    QList<ManagedObject *> list = listPrepareReorder(sorted, movedRecords, SortSpec());
    listInsertObjectAfter(list, movedRecords, anchor);
    // Numbers rise from 1, so a descending list is numbered from its bottom: X, Y, Z gives Z 1, Y
    // 2, X 3, and sorting by falling number shows X, Y, Z again.
    if (!ascending)
        std::reverse(list.begin(), list.end());
    listStoreOrder(list, key);
}
