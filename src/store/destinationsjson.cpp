/*
 * Exports destination records as JSON without changing them. destinationsAsJson() fetches the
 * records in order and walks the attributes their model lists, handing each held value to
 * jsonValueOf(), which calls itself for the contents of dictionaries and lists.
 */
#include "store/destinationsjson.h"

#include "store/context_ext.h"
#include "store/managedobject.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QUrl>

QJsonValue jsonValueOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QImage: {
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return QJsonValue::Null;
        // The PNG is written to memory; the buffer only points at the array, so the array has to
        // outlive it.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QString::fromLatin1(png.toBase64());
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), jsonValueOf(it.value()));
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        // toList() also turns a string list into variants, so both list types share this loop.
        for (const QVariant &item : value.toList())
            array.append(jsonValueOf(item));
        return array;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QJsonArray destinationsAsJson(ManagedObjectContext *context)
{
    QJsonArray list;
    // A failed fetch gives nullopt, which becomes an empty list below; the caller cannot tell it
    // from a store without destinations.
    const auto records = entities(context, QStringLiteral("Destination"), Filter("TRUEPREDICATE"), SortSpec("order"));
    for (ManagedObject *record : records.value_or(QList<ManagedObject *>())) {
        QJsonObject object;
        for (const AttributeDescription &attribute : record->entity().attributes) {
            const QVariant value = record->valueForKey(attribute.name);
            // Absent attributes are left out rather than written as null. Values of false and 0
            // are held values and do appear.
            if (value.isValid() && !value.isNull())
                object.insert(attribute.name, jsonValueOf(value));
        }
        list.append(object);
    }
    return list;
}
