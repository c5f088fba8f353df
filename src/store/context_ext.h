#pragma once

#include "foundation/predicate.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class ManagedObject;
class ManagedObjectContext;

// A filter given as a parsed predicate or as predicate text (parsed here; a text that does not
// parse makes the operation fail as a fetch error does).
class Filter
{
public:
    Filter(const QString &text);
    Filter(const char *text);
    Filter(std::shared_ptr<const Predicate> predicate);

    // Null when the text does not parse.
    std::shared_ptr<const Predicate> predicate() const;

private:
    std::shared_ptr<const Predicate> m_predicate;
};

// A sort given as nothing, a key (ascending), one descriptor or a list of them.
class SortSpec
{
public:
    SortSpec() = default;
    SortSpec(const QString &key);
    SortSpec(const char *key);
    SortSpec(const SortDescriptor &descriptor);
    SortSpec(const QList<SortDescriptor> &descriptors);

    const QList<SortDescriptor> &descriptors() const { return m_descriptors; }

private:
    QList<SortDescriptor> m_descriptors;
};

// The query and edit operations every part of the program uses on a context. Fetch errors are
// not reported: list operations give nullopt, first… null, contains… false, delete… 0.
ManagedObject *insertNewEntity(ManagedObjectContext *context, const QString &entity);
std::optional<QList<ManagedObject *>> entities(ManagedObjectContext *context, const QString &entity, const Filter &filter);
std::optional<QList<ManagedObject *>> entities(ManagedObjectContext *context, const QString &entity, const Filter &filter,
                                               const SortSpec &sort);
ManagedObject *firstEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter);
ManagedObject *firstEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter, const SortSpec &sort);
// The first matching record, else a new empty one (the filter's values are not written into it);
// null, inserting nothing, when the fetch fails.
ManagedObject *insertOrUpdateEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter);
bool containsEntity(ManagedObjectContext *context, const QString &entity, const Filter &filter);
// Deletes every matching record from the context, as one undo step; how many.
qint64 deleteEntities(ManagedObjectContext *context, const QString &entity, const Filter &filter);
ManagedObject *objectWithIDString(ManagedObjectContext *context, const QString &uri);
