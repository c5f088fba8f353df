#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// What kind of number a QVariant holds, judged by its type alone: Qt 6's own conversions also
// treat texts such as "1" as numbers, which is too loose for comparisons and stored values.

// Every C++ integer type; bool is not one.
constexpr bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

constexpr bool isRealType(int typeId)
{
    return typeId == QMetaType::Float || typeId == QMetaType::Double;
}

constexpr bool isNumberType(int typeId)
{
    return isIntegerType(typeId) || isRealType(typeId);
}

// An absent value: invalid, or holding a null.
inline bool isNothing(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// A list's first element (nothing for an empty list); any other value stands for itself. Callers
// that take "an object or a list of them" act on the first.
inline QVariant firstOfList(const QVariant &value)
{
    if (value.userType() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QVariant() : list.constFirst();
    }
    if (value.userType() == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        return list.isEmpty() ? QVariant() : QVariant(list.constFirst());
    }
    return value;
}
