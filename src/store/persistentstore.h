#pragma once

#include "foundation/error.h"
#include "store/entitymodel.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// One record as a store file keeps it.
struct StoredRecord
{
    qint64 primaryKey = 0; // 0 for a record the store has not seen yet
    QString entity;
    QVariantMap values;    // non-empty attributes only
};

// What one save hands to the store: it is written whole or not at all.
struct StoreChanges
{
    QList<StoredRecord> inserted; // primary keys are assigned by save()
    QList<StoredRecord> updated;
    QList<qint64> deleted;
};

// A file that keeps the records of a model: the main SQLite store, or a settings file.
class PersistentStore
{
public:
    virtual ~PersistentStore() = default;

    // A stable identifier of the store file, used in record identities.
    virtual QString identifier() const = 0;
    // Every record of the file; false and the error when it cannot be read.
    virtual bool load(QList<StoredRecord> &records, Error *error) = 0;
    // Writes the changes atomically, assigning primary keys to the inserted records in order;
    // on failure the file keeps its previous state.
    virtual bool save(StoreChanges &changes, Error *error) = 0;
};
