#include "store/managedobjectcontext.h"

#include "foundation/log.h"
#include "store/destinationitem.h"
#include "store/managedobject.h"

#include <QCoreApplication>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

// One attribute's change: undo puts the earlier value back.
class ManagedObjectContext::ValueCommand : public QUndoCommand
{
public:
    ValueCommand(ManagedObjectContext *context, ManagedObject *object, const QString &key, QVariant before,
                 QVariant after)
        : QUndoCommand(QCoreApplication::translate("ManagedObjectContext", "Change %1").arg(key)),
          m_context(context), m_object(object), m_key(key), m_before(std::move(before)), m_after(std::move(after))
    {
    }

    void undo() override { m_context->applyValue(m_object, m_key, m_before); }
    void redo() override { m_context->applyValue(m_object, m_key, m_after); }

private:
    ManagedObjectContext *m_context;
    ManagedObject *m_object;
    QString m_key;
    QVariant m_before;
    QVariant m_after;
};

// An insertion (live) or a deletion (not live): undo gives the record its earlier life back.
class ManagedObjectContext::LifeCommand : public QUndoCommand
{
public:
    LifeCommand(ManagedObjectContext *context, ManagedObject *object, bool live)
        : QUndoCommand(QStringLiteral("%1 %2").arg(live ? QStringLiteral("Insert") : QStringLiteral("Delete"),
                                                   object->entity().name)),
          m_context(context), m_object(object), m_live(live)
    {
    }

    // One class serves both directions: undoing an insertion does what a deletion does, and the
    // reverse.
    void undo() override { m_context->setLive(m_object, !m_live); }
    void redo() override { m_context->setLive(m_object, m_live); }

private:
    ManagedObjectContext *m_context;
    ManagedObject *m_object;
    bool m_live;
};

ManagedObjectContext::ManagedObjectContext(const ManagedObjectModel &model, std::unique_ptr<PersistentStore> store,
                                           QObject *parent)
    : QObject(parent), m_model(model), m_store(std::move(store)), m_undoStack(std::make_unique<QUndoStack>())
{
    // Having no store is not a load error, but fetches then give nullopt and saves fail.
    if (!m_store)
        return;
    QList<StoredRecord> records;
    Error error;
    if (m_store->load(records, &error)) {
        adoptRecords(records);
    } else {
        // After a failed load the store is dropped, so a later save cannot write over a file whose
        // records were not read. The error is kept for loadError().
        m_loadError = error;
        m_store.reset();
    }
}

// Takes records that were already read, so nothing is loaded here and no load error can arise.
// Without a store they are ignored.
ManagedObjectContext::ManagedObjectContext(const ManagedObjectModel &model, std::unique_ptr<PersistentStore> store,
                                           const QList<StoredRecord> &loadedRecords, QObject *parent)
    : QObject(parent), m_model(model), m_store(std::move(store)), m_undoStack(std::make_unique<QUndoStack>())
{
    if (m_store)
        adoptRecords(loadedRecords);
}

ManagedObjectContext::~ManagedObjectContext()
{
    // The commands point at the records; they go first.
    m_undoStack.reset();
    m_objects.clear();
}

const ManagedObjectModel &ManagedObjectContext::model() const
{
    return m_model;
}

bool ManagedObjectContext::hasStore() const
{
    return m_store != nullptr;
}

PersistentStore *ManagedObjectContext::persistentStore() const
{
    return m_store.get();
}

std::optional<Error> ManagedObjectContext::loadError() const
{
    return m_loadError;
}

void ManagedObjectContext::adoptRecords(const QList<StoredRecord> &records)
{
    for (const StoredRecord &record : records) {
        const EntityDescription *entity = m_model.entity(record.entity);
        if (!entity) {
            log_line(QStringLiteral("store record of unknown entity %1 skipped").arg(record.entity));
            continue;
        }
        std::unique_ptr<ManagedObject> object = makeObject(*entity);
        // Values go straight into the map, with no undo step and no signal. Those the model has no
        // attribute for are left out, as are invalid ones, since an empty attribute has no entry.
        for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
            if (entity->attribute(it.key()) && it.value().isValid())
                object->m_values.insert(it.key(), it.value());
        }
        // Equal maps and a non-zero key make the record count as unchanged until its first edit.
        object->m_committedValues = object->m_values;
        object->m_primaryKey = record.primaryKey;
        object->m_live = true;
        m_objects.push_back(std::move(object));
    }
}

std::unique_ptr<ManagedObject> ManagedObjectContext::makeObject(const EntityDescription &entity)
{
    // The entity's name picks the record class; other entities get the plain ManagedObject.
    if (entity.name == DestinationItem::entityName())
        return std::make_unique<DestinationItem>(entity, this);
    return std::make_unique<ManagedObject>(entity, this);
}

ManagedObject *ManagedObjectContext::insertNewObject(const QString &entityName)
{
    const EntityDescription *entity = m_model.entity(entityName);
    if (!entity) {
        log_line(QStringLiteral("no entity %1 to insert a record of").arg(entityName));
        return nullptr;
    }
    std::unique_ptr<ManagedObject> created = makeObject(*entity);
    // Defaults are set before the record goes live and outside the undo stack, so one undo takes
    // back the whole insertion.
    for (const AttributeDescription &attribute : entity->attributes) {
        if (attribute.defaultValue.isValid())
            created->m_values.insert(attribute.name, attribute.defaultValue);
    }
    ManagedObject *object = created.get();
    m_objects.push_back(std::move(created));
    // The new record is not live yet; either branch makes it so before it is returned. If the
    // insertion is undone, it stays in m_objects with key 0 and save passes over it.
    if (m_undoDisabled > 0)
        setLive(object, true);
    else
        m_undoStack->push(new LifeCommand(this, object, true));
    return object;
}

void ManagedObjectContext::deleteObject(ManagedObject *object)
{
    // Skipping records that are not live makes a repeated deletion harmless and keeps an empty
    // step off the undo stack.
    if (!object || object->m_context != this || !object->m_live)
        return;
    if (m_undoDisabled > 0)
        setLive(object, false);
    else
        m_undoStack->push(new LifeCommand(this, object, false));
}

void ManagedObjectContext::deleteObjects(const QList<ManagedObject *> &objects)
{
    if (m_undoDisabled > 0 || objects.size() < 2) {
        for (ManagedObject *object : objects)
            deleteObject(object);
        return;
    }
    m_undoStack->beginMacro(QCoreApplication::translate("ManagedObjectContext", "Delete %1 records").arg(objects.size()));
    for (ManagedObject *object : objects)
        deleteObject(object);
    m_undoStack->endMacro();
}

void ManagedObjectContext::changeValue(ManagedObject *object, const QString &key, const QVariant &value)
{
    if (m_undoDisabled > 0)
        applyValue(object, key, value);
    else
        m_undoStack->push(new ValueCommand(this, object, key, object->m_values.value(key), value));
}

void ManagedObjectContext::applyValue(ManagedObject *object, const QString &key, const QVariant &value)
{
    object->setPrimitiveValue(key, value);
    if (object->m_live)
        emit objectValueChanged(object, key);
    emit objectsChanged();
}

void ManagedObjectContext::setLive(ManagedObject *object, bool live)
{
    if (object->m_live == live)
        return;
    object->m_live = live;
    if (live)
        emit objectInserted(object);
    else
        emit objectRemoved(object);
    emit objectsChanged();
}

bool ManagedObjectContext::isInserted(const ManagedObject *object) const
{
    // Live flag and key together give the state: live with key 0 is inserted, live with a key is
    // updated if its values differ, not live with a key is deleted. Not live with key 0 is an
    // undone insertion or a deletion already saved, and needs no writing.
    return object->m_live && object->m_primaryKey == 0;
}

bool ManagedObjectContext::isUpdated(const ManagedObject *object) const
{
    // Comparing values, not counting edits, means a record changed and then changed back is not
    // written. A change of type alone, such as 1 to true, does count.
    return object->m_live && object->m_primaryKey != 0
        && !identicalValues(QVariant(object->m_values), QVariant(object->m_committedValues));
}

bool ManagedObjectContext::isDeleted(const ManagedObject *object) const
{
    return !object->m_live && object->m_primaryKey != 0;
}

std::optional<QList<ManagedObject *>> ManagedObjectContext::fetch(const QString &entityName, const Predicate *filter,
                                                                  const QList<SortDescriptor> &sorts) const
{
    // Nullopt tells a fetch that could not run from one that found nothing, which gives an empty
    // list.
    if (!m_store || !m_model.entity(entityName))
        return std::nullopt;
    QList<ManagedObject *> found;
    for (const std::unique_ptr<ManagedObject> &object : m_objects) {
        if (!object->m_live || object->m_entity->name != entityName)
            continue;
        ManagedObject *candidate = object.get();
        if (filter && !filter->evaluate([candidate](const QString &keyPath) { return candidate->valueForKeyPath(keyPath); }))
            continue;
        found.append(candidate);
    }
    if (!sorts.isEmpty()) {
        // Records that compare equal keep their order in m_objects: loaded ones first, then
        // inserted ones.
        std::stable_sort(found.begin(), found.end(), [&sorts](ManagedObject *left, ManagedObject *right) {
            return compareBySortDescriptors([left](const QString &keyPath) { return left->valueForKeyPath(keyPath); },
                                            [right](const QString &keyPath) { return right->valueForKeyPath(keyPath); },
                                            sorts)
                < 0;
        });
    }
    return found;
}

ManagedObject *ManagedObjectContext::objectWithIDString(const QString &uri) const
{
    static const QString scheme = QStringLiteral("x-coredata://");
    if (!uri.startsWith(scheme))
        return nullptr;
    const QStringList parts = uri.mid(scheme.size()).split(QLatin1Char('/'));
    // The last part needs its kind letter and at least one character after it.
    if (parts.size() != 3 || parts[2].size() < 2)
        return nullptr;
    const QString &storeID = parts[0];
    const QString &entityName = parts[1];
    const QChar kind = parts[2].front();
    const QString reference = parts[2].mid(1);
    qint64 primaryKey = 0;
    if (storeID.isEmpty()) {
        if (kind != u't')
            return nullptr;
    } else {
        bool ok = false;
        primaryKey = reference.toLongLong(&ok);
        if (kind != u'p' || !ok || primaryKey <= 0 || !m_store || storeID != m_store->identifier())
            return nullptr;
    }
    for (const std::unique_ptr<ManagedObject> &object : m_objects) {
        if (!object->m_live || object->m_entity->name != entityName)
            continue;
        // primaryKey is still 0 for a temporary reference, which matches only while the record has
        // no row in the store.
        if (primaryKey > 0 ? object->m_primaryKey == primaryKey
                           : object->m_primaryKey == 0 && object->m_temporaryID == reference)
            return object.get();
    }
    return nullptr;
}

bool ManagedObjectContext::hasChanges() const
{
    // Looks at the records and not at the undo stack, so changes made with undo disabled count
    // too.
    return std::any_of(m_objects.cbegin(), m_objects.cend(), [this](const std::unique_ptr<ManagedObject> &object) {
        return isInserted(object.get()) || isUpdated(object.get()) || isDeleted(object.get());
    });
}

bool ManagedObjectContext::save(Error *error)
{
    if (!m_store) {
        if (error) {
            *error = Error {QStringLiteral("NSCocoaErrorDomain"), 134060, QCoreApplication::translate("ManagedObjectContext", "The changes could not be saved."),
                            QCoreApplication::translate("ManagedObjectContext", "There is no store file to save them to."), {}};
        }
        return false;
    }
    StoreChanges changes;
    QList<ManagedObject *> inserted;
    QList<ManagedObject *> deleted;
    for (const std::unique_ptr<ManagedObject> &object : m_objects) {
        if (isInserted(object.get())) {
            changes.inserted.append(StoredRecord {0, object->m_entity->name, object->m_values});
            inserted.append(object.get());
        } else if (isUpdated(object.get())) {
            changes.updated.append(StoredRecord {object->m_primaryKey, object->m_entity->name, object->m_values});
        } else if (isDeleted(object.get())) {
            changes.deleted.append(object->m_primaryKey);
            deleted.append(object.get());
        }
    }
    if (changes.inserted.isEmpty() && changes.updated.isEmpty() && changes.deleted.isEmpty()) {
        m_undoStack->setClean();
        return true;
    }
    Error failure;
    if (!m_store->save(changes, &failure)) {
        if (error)
            *error = failure;
        return false;
    }
    for (qsizetype i = 0; i < inserted.size(); ++i)
        inserted[i]->m_primaryKey = changes.inserted[i].primaryKey;
    for (ManagedObject *object : deleted) {
        object->m_primaryKey = 0;
        object->m_committedValues.clear();
    }
    for (const std::unique_ptr<ManagedObject> &object : m_objects) {
        if (object->m_live)
            object->m_committedValues = object->m_values;
    }
    m_undoStack->setClean();
    return true;
}

void ManagedObjectContext::registerEditor(QObject *owner, Editor commit)
{
    // An owner has one editor at most, and registering again replaces it. Editors without an owner
    // add up instead.
    m_editors.removeIf([owner](const RegisteredEditor &editor) { return owner && editor.owner == owner; });
    m_editors.append(RegisteredEditor {owner, std::move(commit)});
    if (owner) {
        connect(owner, &QObject::destroyed, this, [this, owner] {
            // The owner is being destroyed here, so its pointer is only compared and not followed.
            m_editors.removeIf([owner](const RegisteredEditor &editor) { return editor.owner == owner; });
        });
    }
}

bool ManagedObjectContext::commitEditing()
{
    // A commit may register or remove editors; work on a copy.
    const QList<RegisteredEditor> editors = m_editors;
    bool committed = true;
    for (const RegisteredEditor &editor : editors) {
        // A refusal does not stop the loop: every editor gets its turn, and one refusal makes the
        // result false. An entry without a commit function counts as done.
        if (editor.commit && !editor.commit())
            committed = false;
    }
    return committed;
}

QUndoStack *ManagedObjectContext::undoManager() const
{
    // The context keeps ownership; the pointer is valid only as long as the context.
    return m_undoStack.get();
}

void ManagedObjectContext::disableUndoRegistration()
{
    // A counter lets calls nest: after two disables and one enable, changes still leave no undo
    // step.
    ++m_undoDisabled;
}

void ManagedObjectContext::enableUndoRegistration()
{
    // A surplus enable is ignored; a negative count would swallow the next disable.
    if (m_undoDisabled > 0)
        --m_undoDisabled;
}
