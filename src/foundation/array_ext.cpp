/*
 * Provides list operations on QVariant values: lookup by key, sorting, set-like combination,
 * filtering and JSON writing. Equality goes through sameValue() and ordering through orderOf(),
 * both resting on comparable(), so a number and a text do not match. Results are new lists and the
 * arguments stay unchanged; a key that is not found gives an invalid variant, not an error.
 * Membership is a linear search, so the set-like functions slow down with the product of the list
 * sizes.
 */
#include "foundation/array_ext.h"
#include "foundation/variant_ext.h"

#include "foundation/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// An entry or property of the given name wins over the special name "self", which gives back the
// element itself only when the lookup found nothing. A number or a text has no entries, so "self"
// is the one key that works on it.
QVariant valueForSingleKey(const QVariant &element, const QString &key)
{
    switch (element.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = element.toMap();
        const auto it = map.constFind(key);
        if (it != map.cend())
            return *it;
        break;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = element.toHash();
        const auto it = hash.constFind(key);
        if (it != hash.cend())
            return *it;
        break;
    }
    default:
        // Each QObject class has its own pointer type id, so a type flag is tested here instead of
        // a case label. A null pointer skips the property lookup and goes on to the "self" test.
        if (element.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            if (const QObject *object = element.value<QObject *>()) {
                const QVariant property = object->property(key.toUtf8().constData());
                if (property.isValid())
                    return property;
            }
        }
        break;
    }
    if (key == QLatin1String("self"))
        return element;
    return QVariant();
}

bool isNumber(const QVariant &value)
{
    return isNumberType(value.typeId());
}

// Numbers compare by value whatever their type; any other values only against their own type.
// QVariant alone would turn texts into numbers (1 equal to "01"), which no list operation wants.
bool comparable(const QVariant &a, const QVariant &b)
{
    // Two invalid values share a type, so isValid() is what refuses them. An int 1 and a double
    // 1.0 are comparable, an int 1 and the text "1" are not.
    return a.metaType() == b.metaType() ? a.isValid() : isNumber(a) && isNumber(b);
}

// Declared ahead because sameEntries() and sameValue() call each other for containers within
// containers.
bool sameValue(const QVariant &a, const QVariant &b);

template <typename Map>
bool sameEntries(const Map &a, const Map &b)
{
    // With equal sizes and unique keys, finding every key of one side in the other is enough; no
    // search the other way is needed.
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !sameValue(it.value(), other.value()))
            return false;
    }
    return true;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Has to come before comparable(), which refuses invalid values: here two of them count as the
    // same, and one beside a valid value does not.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (!comparable(a, b))
        return false;
    switch (a.typeId()) {
    // Containers are walked with sameValue() so that its rules hold at every depth: [1] equals
    // [1.0] but not ["1"]. Lists of different lengths are unequal, because std::equal is given
    // both ends.
    case QMetaType::QVariantList: {
        const QVariantList first = a.toList();
        const QVariantList second = b.toList();
        return std::equal(first.cbegin(), first.cend(), second.cbegin(), second.cend(), sameValue);
    }
    case QMetaType::QVariantMap:
        return sameEntries(a.toMap(), b.toMap());
    case QMetaType::QVariantHash:
        return sameEntries(a.toHash(), b.toHash());
    default:
        return a == b;
    }
}

bool containsValue(const QVariantList &list, const QVariant &value)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const QVariant &element) { return sameValue(element, value); });
}

QPartialOrdering orderOf(const QVariant &a, const QVariant &b)
{
    return comparable(a, b) ? QVariant::compare(a, b) : QPartialOrdering::Unordered;
}

// Converts one value the way a JSON writer may, or says why it cannot.
bool toJsonValue(const QVariant &value, QJsonValue &json, QString &error)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        json = QJsonValue(QJsonValue::Null);
        return true;
    case QMetaType::Bool:
        json = value.toBool();
        return true;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Every type in this group fits a signed 64-bit integer, so nothing is rounded.
        json = value.toLongLong();
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Beyond the signed range only a double can hold the number, at the price of precision:
        // 2^64 - 1 is written as 2^64.
        if (number <= qulonglong(std::numeric_limits<qint64>::max()))
            json = qint64(number);
        else
            json = double(number);
        return true;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no notation for NaN or infinity. Refusing them here fails the whole write,
        // where Qt would put null in their place.
        if (std::isnan(number)) {
            error = QStringLiteral("Invalid number value (NaN) in JSON write");
            return false;
        }
        if (std::isinf(number)) {
            error = QStringLiteral("Invalid number value (infinite) in JSON write");
            return false;
        }
        json = number;
        return true;
    }
    case QMetaType::QString:
        json = value.toString();
        return true;
    case QMetaType::QStringList:
        json = QJsonArray::fromStringList(value.toStringList());
        return true;
    case QMetaType::QVariantList: {
        QJsonArray array;
        const QVariantList list = value.toList();
        for (const QVariant &element : list) {
            QJsonValue converted;
            // The first element that cannot be written ends the conversion at every level, and
            // error keeps that element's reason.
            if (!toJsonValue(element, converted, error))
                return false;
            array.append(converted);
        }
        json = array;
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QJsonObject object;
        // Generic because maps and hashes have different iterator types. QJsonObject keeps its
        // keys sorted, so a hash's arbitrary order does not reach the output.
        const auto insertAll = [&](const auto &entries) {
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                QJsonValue converted;
                if (!toJsonValue(it.value(), converted, error))
                    return false;
                object.insert(it.key(), converted);
            }
            return true;
        };
        const bool converted = value.typeId() == QMetaType::QVariantMap ? insertAll(value.toMap())
                                                                        : insertAll(value.toHash());
        if (!converted)
            return false;
        json = object;
        return true;
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
        json = QJsonValue::fromVariant(value);
        return true;
    default:
        error = QStringLiteral("Invalid type in JSON write (%1)").arg(QLatin1String(value.metaType().name()));
        return false;
    }
}

} // namespace

// Follows a dotted path one name at a time: "author.name" looks up "author" in the element, then
// "name" in what that gave. The first name not found ends the walk with an invalid value. Because
// every dot splits, an entry whose own key contains a dot is not reachable.
QVariant valueForKey(const QVariant &element, const QString &key)
{
    QVariant value = element;
    for (const QString &name : key.split(u'.')) {
        value = valueForSingleKey(value, name);
        if (!value.isValid())
            break;
    }
    return value;
}

QVariantList sortedArrayUsingKey(const QVariantList &list, const QString &key, bool ascending)
{
    // Each key is looked up once, before sorting, so that the comparisons need not walk the path
    // again.
    QVariantList keys;
    keys.reserve(list.size());
    for (const QVariant &element : list)
        keys.append(valueForKey(element, key));

    // Positions are sorted rather than elements, since the keys lie in a separate list: keys 3, 1,
    // 2 in ascending order give the positions 1, 2, 0, from which the result is gathered.
    QList<qsizetype> order(list.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Descending order asks for Greater instead of reversing an ascending result, so elements with
    // equal keys keep their original order both ways.
    const QPartialOrdering before = ascending ? QPartialOrdering::Less : QPartialOrdering::Greater;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return orderOf(keys.at(a), keys.at(b)) == before;
    });

    QVariantList sorted;
    sorted.reserve(list.size());
    for (const qsizetype index : order)
        sorted.append(list.at(index));
    return sorted;
}

QString join(const QVariantList &list, const QString &separator)
{
    QStringList texts;
    texts.reserve(list.size());
    // An element with no text form adds an empty text but keeps its separator: "a", a map and "b"
    // joined with "," give "a,,b".
    for (const QVariant &element : list)
        texts.append(element.toString());
    return texts.join(separator);
}

QVariantList reversedArray(const QVariantList &list)
{
    return QVariantList(list.crbegin(), list.crend());
}

// The first of several equal values stays, with its own type: 1, 1.0, "1" become 1, "1".
QVariantList arrayWithUniqueValues(const QVariantList &list)
{
    QVariantList unique;
    for (const QVariant &element : list) {
        if (!containsValue(unique, element))
            unique.append(element);
    }
    return unique;
}

QVariantList arrayWithUniqueValuesForKey(const QVariantList &list, const QString &key)
{
    QVariantList unique;
    QVariantList seen;
    for (const QVariant &element : list) {
        const QVariant value = valueForKey(element, key);
        // Elements without the key are all kept. Two invalid values count as the same, so without
        // this branch only the first of them would remain.
        if (!value.isValid()) {
            unique.append(element);
        } else if (!containsValue(seen, value)) {
            seen.append(value);
            unique.append(element);
        }
    }
    return unique;
}

// Each common value appears once, as it stands in the first list: [1, 2, 2] and [2.0, 3] give [2]
// with the integer.
QVariantList objectsCommonToArray(const QVariantList &list, const QVariantList &other)
{
    QVariantList common;
    for (const QVariant &element : list) {
        if (containsValue(other, element) && !containsValue(common, element))
            common.append(element);
    }
    for (const QVariant &element : other) {
        if (containsValue(list, element) && !containsValue(common, element))
            common.append(element);
    }
    return common;
}

// Repeats are kept here, unlike in the common list: [1, 1, 2] and [2, 3] give [1, 1, 3].
QVariantList objectsNotInCommonToArray(const QVariantList &list, const QVariantList &other)
{
    QVariantList different;
    for (const QVariant &element : list) {
        if (!containsValue(other, element))
            different.append(element);
    }
    for (const QVariant &element : other) {
        if (!containsValue(list, element))
            different.append(element);
    }
    return different;
}

// Counts elements of the second list, repeats included, so the order of the arguments matters: [1]
// with [1, 1] gives 2, the other way round 1.
qsizetype countObjectsCommonToArray(const QVariantList &list, const QVariantList &other)
{
    return std::count_if(other.cbegin(), other.cend(),
                         [&](const QVariant &element) { return containsValue(list, element); });
}

// A null pointer gives false, but an empty list gives true, since nothing in it is missing.
bool containsAllObjectIn(const QVariantList &list, const QVariantList *other)
{
    return other
        && std::all_of(other->cbegin(), other->cend(),
                       [&](const QVariant &element) { return containsValue(list, element); });
}

// Here a null pointer and an empty list both give false.
bool containsAnyObjectIn(const QVariantList &list, const QVariantList *other)
{
    return other
        && std::any_of(other->cbegin(), other->cend(),
                       [&](const QVariant &element) { return containsValue(list, element); });
}

// A missing filter and a filter without matches both give nullopt, so a returned list has at least
// one element.
std::optional<QVariantList> objectsMatching(const QVariantList &list, const ListFilter &filter)
{
    if (!filter)
        return std::nullopt;
    QVariantList matching;
    std::copy_if(list.cbegin(), list.cend(), std::back_inserter(matching), filter);
    if (matching.isEmpty())
        return std::nullopt;
    return matching;
}

// An invalid variant means no match; a matching element that is itself invalid looks the same to
// the caller.
QVariant firstObjectMatching(const QVariantList &list, const ListFilter &filter)
{
    if (!filter)
        return QVariant();
    const auto it = std::find_if(list.cbegin(), list.cend(), filter);
    return it == list.cend() ? QVariant() : *it;
}

// A missing filter matches nothing, in line with the other filter functions.
bool containsObjectMatching(const QVariantList &list, const ListFilter &filter)
{
    return filter && std::any_of(list.cbegin(), list.cend(), filter);
}

// Gives one value per matching element, in list order, with an invalid variant where the key is
// missing. The result's length is therefore the number of matches.
QVariantList valueForKey(const QVariantList &list, const QString &key, const ListFilter &filter)
{
    QVariantList values;
    const std::optional<QVariantList> matching = objectsMatching(list, filter);
    if (!matching)
        return values;
    values.reserve(matching->size());
    for (const QVariant &element : *matching)
        values.append(valueForKey(element, key));
    return values;
}

QVariantList topObjects(const QVariantList &list, qint64 count)
{
    if (count <= 0)
        return QVariantList();
    // first() may not be asked for more than the list holds, hence the minimum: a count of 5 on
    // two elements gives both.
    return list.first(std::min<qint64>(count, list.size()));
}

std::optional<QByteArray> JSONData(const QVariantList &list)
{
    QJsonValue json;
    QString error;
    if (!toJsonValue(QVariant(list), json, error)) {
        log_line(QStringLiteral("JSONString: error: %1").arg(error));
        return std::nullopt;
    }
    // The value is sure to be an array, because a list was converted; an empty list is written as
    // [].
    return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
}

// The failure was already logged by JSONData(), so it is only passed on. toJson() produces UTF-8,
// which is why the bytes are decoded as such.
std::optional<QString> JSONString(const QVariantList &list)
{
    const std::optional<QByteArray> data = JSONData(list);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}
