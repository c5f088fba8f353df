/*
 * Short helpers to find, insert and delete entities in a managed object context, with filters and
 * sort orders that convert from plain text. The lookups all end in the sorted entities() call,
 * which tells a fetch that could not run (no value) from one that matched nothing (an empty list).
 * The helpers built on it reduce that difference to a null pointer, false or zero.
 */
#include "store/context_ext.h"

#include "store/managedobject.h"
#include "store/managedobjectcontext.h"


Filter::Filter(const QString &text) : m_predicate(Predicate::parse(text))
{
}

Filter::Filter(const char *text) : Filter(QString::fromUtf8(text))
{
}

// The predicate may be null; entities() then returns no value without fetching.
Filter::Filter(std::shared_ptr<const Predicate> predicate) : m_predicate(std::move(predicate))
{
}

std::shared_ptr<const Predicate> Filter::predicate() const
{
    return m_predicate;
}

SortSpec::SortSpec(const QString &key)
{
    // An empty key means no sort descriptor at all, the same as a default SortSpec.
    if (!key.isEmpty())
        m_descriptors.append(SortDescriptor {key, true});
}

SortSpec::SortSpec(const char *key) : SortSpec(QString::fromUtf8(key))
{
}

SortSpec::SortSpec(const SortDescriptor &descriptor) : m_descriptors {descriptor}
{
}

SortSpec::SortSpec(const QList<SortDescriptor> &descriptors) : m_descriptors(descriptors)
{
}

ManagedObject *insertNewEntity(ManagedObjectContext *context, const QString &entity)
{
    return context ? context->insertNewObject(entity) : nullptr;
}

std::optional<QList<ManagedObject *>> entities(ManagedObjectContext *context, const QString &entity, const Filter &filter)
{
    return entities(context, entity, filter, SortSpec());
}

std::optional<QList<ManagedObject *>> entities(ManagedObjectContext *context, const QString &entity, const Filter &filter,
                                               const SortSpec &sort)
{
    // The local shared pointer keeps the predicate alive while fetch() uses the raw one.
    const std::shared_ptr<const Predicate> predicate = filter.predicate();
    if (!context || !predicate)
        return std::nullopt;
    return context->fetch(entity, predicate.get(), sort.descriptors());
}

ManagedObject *firstEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter)
{
    // Without a sort order, which match comes first is up to fetch().
    return firstEntity(context, entity, filter, SortSpec());
}

ManagedObject *firstEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter, const SortSpec &sort)
{
    const std::optional<QList<ManagedObject *>> found = entities(context, entity, filter, sort);
    // Null means no match or a failed fetch; callers that must tell them apart need entities().
    return found && !found->isEmpty() ? found->first() : nullptr;
}

// An existing match is returned as it is, and a new object gets no values from the filter, so the
// caller fills in both.
ManagedObject *insertOrUpdateEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter)
{
    const std::optional<QList<ManagedObject *>> found = entities(context, entity, filter);
    // A failed fetch must not lead to an insert, which could duplicate an entity that exists. It
    // also covers a null context, so the line below can use it.
    if (!found)
        return nullptr;
    return found->isEmpty() ? context->insertNewObject(entity) : found->first();
}

bool containsEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter)
{
    const std::optional<QList<ManagedObject *>> found = entities(context, entity, filter);
    // False also covers a fetch that failed, so it does not prove that the entity is absent.
    return found && !found->isEmpty();
}

// Returns how many objects were passed on for deletion: 3 for three matches, 0 for none or for a
// failed fetch.
qint64 deleteEntities(ManagedObjectContext *context, const QString &entity, const Filter &filter)
{
    const std::optional<QList<ManagedObject *>> found = entities(context, entity, filter);
    if (!found || found->isEmpty())
        return 0;
    context->deleteObjects(*found);
    // Only the list is counted here; its pointers are not followed after the deletion.
    return found->size();
}

ManagedObject *objectWithIDString(ManagedObjectContext *context, const QString &uri)
{
    return context ? context->objectWithIDString(uri) : nullptr;
}
