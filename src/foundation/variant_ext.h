#pragma once

#include <QMetaType>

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
