#pragma once

#include "foundation/error.h"
#include "foundation/predicate.h"
#include "store/entitymodel.h"
#include "store/persistentstore.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ManagedObject;
class QUndoStack;

// The editing context: every record of its store in memory, with inserted, changed and deleted
// records held until save(). Edits are undoable through undoManager().
class ManagedObjectContext : public QObject
{
    Q_OBJECT

public:
    // A context over a store (loaded at once); without a store, or when loading fails, the context
    // holds no records, its fetches find nothing and save() fails.
    ManagedObjectContext(const ManagedObjectModel &model, std::unique_ptr<PersistentStore> store,
                         QObject *parent = nullptr);
    // A context over a store whose records the caller has already loaded.
    ManagedObjectContext(const ManagedObjectModel &model, std::unique_ptr<PersistentStore> store,
                         const QList<StoredRecord> &loadedRecords, QObject *parent = nullptr);
    ~ManagedObjectContext() override;

    const ManagedObjectModel &model() const;
    bool hasStore() const;
    // The store the context loads from and saves to; null when it has none.
    PersistentStore *persistentStore() const;
    // Why the store could not be loaded, if it could not.
    std::optional<Error> loadError() const;

    // A new empty record of the entity (attributes at the model's defaults); null for an unknown entity.
    ManagedObject *insertNewObject(const QString &entityName);
    void deleteObject(ManagedObject *object);
    // Deletes the records as one undo step.
    void deleteObjects(const QList<ManagedObject *> &objects);

    // The records of the entity that match (null filter: all), sorted; nullopt when the fetch fails
    // (unknown entity, no store).
    std::optional<QList<ManagedObject *>> fetch(const QString &entityName, const Predicate *filter,
                                                const QList<SortDescriptor> &sorts = {}) const;

    ManagedObject *objectWithIDString(const QString &uri) const;

    bool hasChanges() const;
    // Writes inserted, changed and deleted records to the store in one step; on failure the error
    // is set, the file keeps its previous state and the changes stay here.
    bool save(Error *error = nullptr);

    // Controls bound to records register here so that pending edits are committed before a save;
    // false when one of them could not commit.
    using Editor = std::function<bool()>;
    void registerEditor(QObject *owner, Editor commit);
    bool commitEditing();

    QUndoStack *undoManager() const;
    // While disabled (calls nest), edits, inserts and deletions are made without undo steps.
    void disableUndoRegistration();
    void enableUndoRegistration();

signals:
    // Records were inserted, deleted or changed (edits, undo and redo alike).
    void objectsChanged();
    // Record by record, whatever caused the change (an edit, an import, undo or redo), each before
    // the objectsChanged of the same change:
    // a record came in: inserted, or back by undo of its deletion (or redo of its insertion);
    void objectInserted(ManagedObject *object);
    // a record went: deleted, or its insertion undone;
    void objectRemoved(ManagedObject *object);
    // an attribute of a record in the context changed (not sent for a deleted record's values).
    void objectValueChanged(ManagedObject *object, const QString &key);

private:
    friend class ManagedObject;
    class ValueCommand;
    class LifeCommand;

    void adoptRecords(const QList<StoredRecord> &records);
    std::unique_ptr<ManagedObject> makeObject(const EntityDescription &entity);
    // Entry points of ManagedObject's writes and of the undo commands.
    void changeValue(ManagedObject *object, const QString &key, const QVariant &value);
    void applyValue(ManagedObject *object, const QString &key, const QVariant &value);
    void setLive(ManagedObject *object, bool live);
    bool isInserted(const ManagedObject *object) const;
    bool isUpdated(const ManagedObject *object) const;
    bool isDeleted(const ManagedObject *object) const;

    const ManagedObjectModel &m_model;
    std::unique_ptr<PersistentStore> m_store;
    std::optional<Error> m_loadError;
    // Every record the context has held, loaded ones first, in the order they arrived: deleted records
    // stay (not live) so that undo can bring them back and pointers held elsewhere stay valid.
    std::vector<std::unique_ptr<ManagedObject>> m_objects;
    std::unique_ptr<QUndoStack> m_undoStack;
    int m_undoDisabled = 0;
    struct RegisteredEditor
    {
        QObject *owner;
        Editor commit;
    };
    QList<RegisteredEditor> m_editors;
};
