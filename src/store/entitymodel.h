#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The kinds of value an attribute holds, and so how the stores keep it.
enum class AttributeType {
    String,        // QString
    Integer64,     // qlonglong
    Boolean,       // bool
    Dictionary,    // QVariantMap of texts, numbers, booleans, lists and dictionaries
    Image,         // PNG bytes (QByteArray)
    Transformable, // any property-list value
};

struct AttributeDescription
{
    QString name;
    AttributeType type = AttributeType::String;
    QVariant defaultValue; // invalid: the attribute starts empty
};

struct EntityDescription
{
    QString name;
    QList<AttributeDescription> attributes;

    const AttributeDescription *attribute(const QString &name) const;
};

// The record model: its entities and their attributes. Versions only ever add attributes, so a
// store written by an older version opens with the new attributes empty.
class ManagedObjectModel
{
public:
    // The "Destinations" model: the entity "Destination" and its attributes.
    static const ManagedObjectModel &destinations();

    int version() const { return m_version; }
    const QList<EntityDescription> &entities() const { return m_entities; }
    const EntityDescription *entity(const QString &name) const;

    ManagedObjectModel(int version, QList<EntityDescription> entities);

private:
    int m_version;
    QList<EntityDescription> m_entities;
};

// The value in the form the attribute keeps it: texts as QString, integers as qlonglong, booleans as
// bool, dictionaries and carried values as the property-list reader gives them back (so a value reads
// the same before and after a save), images as PNG bytes. An invalid value stays invalid (empty).
// Nullopt, with the reason in problem, when the value cannot be kept in that attribute.
std::optional<QVariant> attributeValue(const AttributeDescription &attribute, const QVariant &value,
                                       QString *problem = nullptr);

// Equal values of the same types, all the way into lists and dictionaries. QVariant's own == converts
// (1 == true == 1.0 == "1"), which would hide a change of a value's type from the store.
bool identicalValues(const QVariant &left, const QVariant &right);
