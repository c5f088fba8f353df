#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// Operations on lists of dynamic values. Two values are equal when both are numbers of the same value
// (1 and 1.0), or of one type and equal (lists and maps element by element); a text never equals a number.
// Where a list argument may be absent, it is passed as a pointer.

// A predicate over one element; an empty function stands for "no filter".
using ListFilter = std::function<bool(const QVariant &element)>;

// The value of key on one element: an entry of a QVariantMap or QVariantHash, or a property of a QObject*;
// a dotted key ("config.output_dir") walks one step per name; "self" is the element itself (unless a map
// has an entry of that name). An invalid QVariant when there is none.
QVariant valueForKey(const QVariant &element, const QString &key);

// A new list sorted by each element's value for key with QVariant::compare, stable; values it cannot order
// (absent ones, values of different types other than two numbers) count as equal and keep their order.
QVariantList sortedArrayUsingKey(const QVariantList &list, const QString &key, bool ascending);

// The elements' text forms (QVariant::toString(); empty for values without one) joined with separator.
QString join(const QVariantList &list, const QString &separator);

// A new list in reverse order.
QVariantList reversedArray(const QVariantList &list);

// The elements in order, later duplicates dropped.
QVariantList arrayWithUniqueValues(const QVariantList &list);

// The elements in order, keeping only the first element for each distinct value of key; elements that
// have no value for key are all kept.
QVariantList arrayWithUniqueValuesForKey(const QVariantList &list, const QString &key);

// Elements of list that are in other, then elements of other that are in list, each value once.
QVariantList objectsCommonToArray(const QVariantList &list, const QVariantList &other);

// Elements of list not in other, then elements of other not in list, duplicates included.
QVariantList objectsNotInCommonToArray(const QVariantList &list, const QVariantList &other);

// How many elements of other are in list (each duplicate in other counts).
qsizetype countObjectsCommonToArray(const QVariantList &list, const QVariantList &other);

// True when every element of other is in list: true for an empty other, false for an absent one.
bool containsAllObjectIn(const QVariantList &list, const QVariantList *other);

// True when at least one element of other is in list; false for an absent other.
bool containsAnyObjectIn(const QVariantList &list, const QVariantList *other);

// The elements that satisfy filter; nullopt when none does or there is no filter.
std::optional<QVariantList> objectsMatching(const QVariantList &list, const ListFilter &filter);

// The first element that satisfies filter; an invalid QVariant when none does or there is no filter.
QVariant firstObjectMatching(const QVariantList &list, const ListFilter &filter);

// True when at least one element satisfies filter; false without a filter.
bool containsObjectMatching(const QVariantList &list, const ListFilter &filter);

// The value of key of each element that satisfies filter, in order (an invalid QVariant where an element
// has none); empty when none does or there is no filter.
QVariantList valueForKey(const QVariantList &list, const QString &key, const ListFilter &filter);

// The first count elements (all of them when the list is shorter; none for a count of 0 or less).
QVariantList topObjects(const QVariantList &list, qint64 count);

// The list as compact JSON (UTF-8); nullopt, after logging "JSONString: error: <why>", when it holds a
// value JSON cannot represent (anything but text, numbers, booleans, null, lists and string-keyed maps,
// or a number that is NaN or infinite).
std::optional<QByteArray> JSONData(const QVariantList &list);

// The same JSON as text.
std::optional<QString> JSONString(const QVariantList &list);
