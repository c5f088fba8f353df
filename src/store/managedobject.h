#pragma once

#include "store/entitymodel.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

class ManagedObjectContext;

// One record of an entity, owned by its context. Values are read and written by key
// ("name") or key path ("config.output_dir"); every write is an undoable change of the context.
class ManagedObject : public QObject
{
    Q_OBJECT

public:
    ManagedObject(const EntityDescription &entity, ManagedObjectContext *context);

    const EntityDescription &entity() const;
    ManagedObjectContext *managedObjectContext() const;

    // The record's identity as a URI text: "x-coredata://<store id>/<entity>/p<key>" once saved,
    // "x-coredata:///<entity>/t<uuid>" before.
    QString objectIDString() const;

    // The value of an attribute; invalid when empty. An unknown key reads as invalid, and writing one
    // is refused with a log line.
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QVariant &value, const QString &key);
    // Dotted paths reach into dictionary attributes: "config.output_dir".
    QVariant valueForKeyPath(const QString &keyPath) const;
    void setValueForKeyPath(const QVariant &value, const QString &keyPath);

    void setInteger(qint64 value, const QString &key);
    void setInteger64(qint64 value, const QString &key);
    void setBool(bool value, const QString &key);
    qint64 integerForKey(const QString &key) const;
    qint64 integer64ForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    // Stores any property-list value as its serialised bytes; an invalid value empties the attribute.
    void archiveObject(const QVariant &object, const QString &key);
    QVariant unarchiveObjectForKey(const QString &key) const;
    // Every non-empty attribute under its name.
    QVariantMap objectAsDictionary() const;

signals:
    void valueChanged(const QString &key);

protected:
    // Called after every change of an attribute's value (edits, undo, redo), after valueChanged; emits
    // the notify signal of the property named as the attribute, if the record class declares one.
    virtual void didChangeValueForKey(const QString &key);

private:
    friend class ManagedObjectContext;

    // Sets the value without recording an undo step; the context's edits and undo commands end here.
    void setPrimitiveValue(const QString &key, const QVariant &value);

    const EntityDescription *m_entity;
    ManagedObjectContext *m_context;
    QVariantMap m_values;
    // What the store file holds for this record, to tell changed records from unchanged ones.
    QVariantMap m_committedValues;
    qint64 m_primaryKey = 0;      // 0 while the store file has no row for the record
    QString m_temporaryID;
    bool m_live = false;          // inserted (or loaded) and not deleted
};
