/*
 * Holds one record's values in a map and checks each write against the entity's attributes. The
 * typed setters, key-path writes and archiving all end in setValueForKey, which converts the
 * value, drops writes that change nothing and hands the rest to the context. The context comes
 * back through setPrimitiveValue, for first edits as for undo and redo, and that is where the map
 * changes and the signals go out. Reads take values straight from the map, and the typed getters
 * convert them leniently instead of failing.
 */
#include "store/managedobject.h"
#include "foundation/variant_ext.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/propertylist.h"
#include "store/managedobjectcontext.h"
#include "store/persistentstore.h"

#include <QMetaProperty>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>

namespace {

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool || isNumberType(value.typeId());
}

// The numeric value of a stored value as a 64-bit integer: reals are truncated, texts read up to
// the first character that is not part of a leading integer, anything else is 0.
qint64 numericValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return 0;
        // Converting a double outside the 64-bit range is undefined, so values from 9.2e18 up,
        // just below the limit of about 9.223e18, are clamped first.
        return number >= 9.2e18 ? std::numeric_limits<qint64>::max()
            : number <= -9.2e18 ? std::numeric_limits<qint64>::min()
                                : qint64(std::trunc(number));
    }
    if (isNumber(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        qsizetype end = 0;
        if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
            ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
        // "12abc" is cut to "12" and gives 12, and "3.7" gives 3. A lone sign, no digits or a
        // number too large for 64 bits fails the conversion and gives 0.
        bool ok = false;
        const qint64 number = text.left(end).toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}

} // namespace

// Keeps only a pointer to the entity description, which must therefore outlive the record. The
// temporary ID is made once and stays with the record after it is saved.
ManagedObject::ManagedObject(const EntityDescription &entity, ManagedObjectContext *context)
    : m_entity(&entity), m_context(context), m_temporaryID(generateUUID())
{
}

const EntityDescription &ManagedObject::entity() const
{
    return *m_entity;
}

ManagedObjectContext *ManagedObject::managedObjectContext() const
{
    return m_context;
}

QString ManagedObject::objectIDString() const
{
    const PersistentStore *store = m_context ? m_context->persistentStore() : nullptr;
    // The text changes with the first save, when the record gets its key, so one taken earlier no
    // longer matches. It falls back to the temporary form when a saved deletion resets the key to
    // 0.
    if (m_primaryKey > 0 && store)
        return QStringLiteral("x-coredata://%1/%2/p%3").arg(store->identifier(), m_entity->name).arg(m_primaryKey);
    return QStringLiteral("x-coredata:///%1/t%2").arg(m_entity->name, m_temporaryID);
}

QVariant ManagedObject::valueForKey(const QString &key) const
{
    return m_values.value(key);
}

void ManagedObject::setValueForKey(const QVariant &value, const QString &key)
{
    const AttributeDescription *attribute = m_entity->attribute(key);
    if (!attribute) {
        log_line(QStringLiteral("%1 has no attribute %2; value not set").arg(m_entity->name, key));
        return;
    }
    QString problem;
    const std::optional<QVariant> kept = attributeValue(*attribute, value, &problem);
    if (!kept) {
        log_line(QStringLiteral("%1.%2 not set: %3").arg(m_entity->name, key, problem));
        return;
    }
    // Compares the converted value, so a write that ends up the same adds no undo step and emits
    // no signal.
    if (identicalValues(m_values.value(key), *kept))
        return;
    // With a context the change becomes an undo step, unless registration is disabled; without one
    // it is applied directly.
    if (m_context)
        m_context->changeValue(this, key, *kept);
    else
        setPrimitiveValue(key, *kept);
}

QVariant ManagedObject::valueForKeyPath(const QString &keyPath) const
{
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    QVariant value = valueForKey(parts.first());
    // For "config.output_dir" the first part reads the attribute and each further part looks one
    // dictionary deeper. A missing entry ends the loop with an invalid value, as does a part below
    // something that is not a dictionary.
    for (qsizetype i = 1; i < parts.size() && value.isValid(); ++i) {
        if (value.typeId() == QMetaType::QVariantMap)
            value = value.toMap().value(parts[i]);
        else if (value.typeId() == QMetaType::QVariantHash)
            value = value.toHash().value(parts[i]);
        else
            return {};
    }
    return value;
}

void ManagedObject::setValueForKeyPath(const QVariant &value, const QString &keyPath)
{
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    if (parts.size() == 1) {
        setValueForKey(value, keyPath);
        return;
    }
    const AttributeDescription *attribute = m_entity->attribute(parts.first());
    if (!attribute || (attribute->type != AttributeType::Dictionary && attribute->type != AttributeType::Transformable)) {
        log_line(QStringLiteral("%1.%2 is not a dictionary; %3 not set").arg(m_entity->name, parts.first(), keyPath));
        return;
    }
    // Rebuild the dictionaries along the path, so that the attribute changes in one undoable step.
    const std::function<bool(QVariantMap &, qsizetype)> setIn = [&](QVariantMap &map, qsizetype index) {
        const QString &part = parts[index];
        if (index == parts.size() - 1) {
            // An invalid value removes the last entry; the dictionaries around it stay, even if
            // empty.
            if (value.isValid())
                map.insert(part, value);
            else
                map.remove(part);
            return true;
        }
        const QVariant inner = map.value(part);
        if (inner.isValid() && inner.typeId() != QMetaType::QVariantMap && inner.typeId() != QMetaType::QVariantHash)
            return false;
        // A missing level starts as an empty dictionary: setting "config.a.b" to 1 on an empty
        // config stores {a: {b: 1}}.
        QVariantMap innerMap = inner.toMap();
        if (!setIn(innerMap, index + 1))
            return false;
        map.insert(part, innerMap);
        return true;
    };
    const QVariant current = valueForKey(parts.first());
    if (current.isValid() && current.typeId() != QMetaType::QVariantMap && current.typeId() != QMetaType::QVariantHash) {
        log_line(QStringLiteral("%1.%2 holds no dictionary; %3 not set").arg(m_entity->name, parts.first(), keyPath));
        return;
    }
    QVariantMap map = current.toMap();
    // Starts at 1 because part 0 is the attribute itself.
    if (!setIn(map, 1)) {
        log_line(QStringLiteral("%1: a value on the way to %2 is not a dictionary; not set").arg(m_entity->name, keyPath));
        return;
    }
    setValueForKey(map, parts.first());
}

void ManagedObject::setInteger(qint64 value, const QString &key)
{
    setValueForKey(QVariant(qlonglong(value)), key);
}

void ManagedObject::setInteger64(qint64 value, const QString &key)
{
    setValueForKey(QVariant(qlonglong(value)), key);
}

void ManagedObject::setBool(bool value, const QString &key)
{
    setValueForKey(QVariant(value), key);
}

qint64 ManagedObject::integerForKey(const QString &key) const
{
    return numericValue(valueForKey(key));
}

qint64 ManagedObject::integer64ForKey(const QString &key) const
{
    return numericValue(valueForKey(key));
}

bool ManagedObject::boolForKey(const QString &key) const
{
    const QVariant value = valueForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Reals are tested here because numericValue would truncate 0.5 to 0 and read it as false.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble() != 0;
    if (value.typeId() == QMetaType::QString) {
        // As a text's boolean value reads: a leading Y, y, T or t, or a non-zero integer.
        const QString text = value.toString().trimmed();
        if (!text.isEmpty() && QStringLiteral("YyTt").contains(text[0]))
            return true;
    }
    return numericValue(value) != 0;
}

void ManagedObject::archiveObject(const QVariant &object, const QString &key)
{
    if (!object.isValid()) {
        setValueForKey(QVariant(), key);
        return;
    }
    const QByteArray bytes = propertyListData(object);
    // Empty bytes count as failure, and the attribute then keeps its earlier value.
    if (bytes.isEmpty()) {
        log_line(QStringLiteral("%1.%2 not set: the value cannot be archived").arg(m_entity->name, key));
        return;
    }
    setValueForKey(QVariant(bytes), key);
}

QVariant ManagedObject::unarchiveObjectForKey(const QString &key) const
{
    const QVariant stored = valueForKey(key);
    // Anything but non-empty bytes reads as invalid, so a value that was not stored as bytes is
    // not parsed.
    if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray().isEmpty())
        return {};
    return propertyListFromData(stored.toByteArray());
}

QVariantMap ManagedObject::objectAsDictionary() const
{
    QVariantMap dictionary;
    for (const AttributeDescription &attribute : m_entity->attributes) {
        const QVariant value = m_values.value(attribute.name);
        if (value.isValid())
            dictionary.insert(attribute.name, value);
    }
    return dictionary;
}

void ManagedObject::didChangeValueForKey(const QString &key)
{
    const QMetaObject *meta = metaObject();
    // An unknown name gives -1, which the check below rejects together with QObject's own
    // properties.
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    // Only properties of record classes: QObject's own (objectName) are not attributes.
    if (index < QObject::staticMetaObject.propertyCount())
        return;
    const QMetaProperty property = meta->property(index);
    if (property.hasNotifySignal())
        property.notifySignal().invoke(this, Qt::DirectConnection);
}

void ManagedObject::setPrimitiveValue(const QString &key, const QVariant &value)
{
    // Empty attributes have no entry at all. isUpdated compares whole maps, so an invalid entry
    // left here could make an emptied attribute differ from one that was never set.
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
    // Signals follow the change, so a listener that reads the record sees the new value.
    emit valueChanged(key);
    didChangeValueForKey(key);
}
