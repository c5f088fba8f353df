/*
 * Turns QVariant values into descriptors and back, recursing through nested lists and
 * dictionaries. On the way out Object2AppleEvent picks a descriptor by the value's type and passes
 * containers on; their elements come back to it through elementDescriptor. On the way in
 * AppleEvent2Object picks by type code and recurses in the same way. A value that cannot be
 * converted is nullopt outwards and an invalid QVariant inwards, and the container functions drop
 * such elements instead of failing as a whole.
 */
#include "scripting/aeconversion.h"

#include "foundation/variant_ext.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

using namespace descriptor_types;

bool isUnsignedIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

qint32 int32Of(const QVariant &number)
{
    const int typeId = number.metaType().id();
    if (typeId == QMetaType::Bool)
        return number.toBool() ? 1 : 0;
    if (isRealType(typeId)) {
        const double value = std::trunc(number.toDouble());
        // NaN compares false with both limits below and would reach the cast, which is undefined
        // for it.
        if (std::isnan(value))
            return 0;
        // Both limits are exact as doubles. Clamping has to come before the cast, because
        // converting an out-of-range double to an integer is undefined; infinities end here too.
        if (value >= double(std::numeric_limits<qint32>::max()))
            return std::numeric_limits<qint32>::max();
        if (value <= double(std::numeric_limits<qint32>::min()))
            return std::numeric_limits<qint32>::min();
        return qint32(value);
    }
    // Wider integers keep their low 32 bits, as a C conversion would.
    if (isUnsignedIntegerType(typeId))
        return static_cast<qint32>(number.toULongLong());
    return static_cast<qint32>(number.toLongLong());
}

// The kinds a list element or dictionary value may be; the null object is not among them.
std::optional<AEDescriptor> elementDescriptor(const QVariant &value)
{
    // At top level the null object becomes a 'type' descriptor, but inside a container it is
    // dropped, so the test must come before the call.
    if (value.metaType().id() == QMetaType::Nullptr)
        return std::nullopt;
    return Object2AppleEvent(value);
}

// Dictionary keys are texts; numbers (booleans too) go in as their decimal text.
std::optional<QString> keyText(const QVariant &key)
{
    // Keys arrive here from AppleEvent2Object, which returns every integer type as int, so no
    // wider integer needs a case.
    switch (key.metaType().id()) {
    case QMetaType::QString:
        return key.toString();
    case QMetaType::Bool:
        return key.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
        return QString::number(key.toInt());
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<AEDescriptor> Object2AppleEvent(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    const int typeId = value.metaType().id();
    // Booleans travel as 'long' too, so true sent out and converted back is the int 1, not a bool.
    if (typeId == QMetaType::Bool || isNumberType(typeId))
        return AEDescriptor::descriptorWithInt32(int32Of(value));
    switch (typeId) {
    case QMetaType::QString:
        return AEDescriptor::descriptorWithString(value.toString());
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // descriptorWithDate would answer an invalid date with the null descriptor; checking first
        // makes it nothing instead.
        if (!date.isValid())
            return std::nullopt;
        return AEDescriptor::descriptorWithDate(date);
    }
    case QMetaType::QVariantMap:
        return Dictionary2AppleEvent(value.toMap());
    case QMetaType::QVariantList:
        return Array2AppleEvent(value.toList());
    // A string list is a metatype of its own, so it is rewrapped to share the list path.
    case QMetaType::QStringList: {
        QVariantList items;
        for (const QString &item : value.toStringList())
            items.append(item);
        return Array2AppleEvent(items);
    }
    case QMetaType::Nullptr:
        return AEDescriptor::descriptorWithTypeCode(null);
    default:
        return std::nullopt;
    }
}

AEDescriptor Array2AppleEvent(const QVariantList &list)
{
    AEDescriptor descriptor = AEDescriptor::listDescriptor();
    for (const QVariant &element : list) {
        // Counting the items already stored gives an append position without gaps: [1, nullptr,
        // "a"] becomes two items, with "a" as item 2.
        if (const std::optional<AEDescriptor> item = elementDescriptor(element))
            descriptor.insertDescriptorAtIndex(*item, descriptor.numberOfItems() + 1);
    }
    return descriptor;
}

AEDescriptor Dictionary2AppleEvent(const QVariantMap &dictionary)
{
    AEDescriptor record = AEDescriptor::recordDescriptor();
    AEDescriptor fields = AEDescriptor::listDescriptor();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        // The value is converted before its key is written. Pairs are told apart by position
        // alone, so a key without a value would shift every pair after it.
        const std::optional<AEDescriptor> value = elementDescriptor(it.value());
        if (!value)
            continue;
        fields.insertDescriptorAtIndex(AEDescriptor::descriptorWithString(it.key()), fields.numberOfItems() + 1);
        fields.insertDescriptorAtIndex(*value, fields.numberOfItems() + 1);
    }
    // The record stores a copy of the list, so this has to follow the loop. An empty dictionary
    // still gets its empty user-field list.
    record.setDescriptorForKeyword(fields, userFields);
    return record;
}

QVariant AppleEvent2Object(const AEDescriptor &descriptor)
{
    switch (descriptor.descriptorType()) {
    case unicodeText:
    case text:
    case utf8Text:
    case cString:
        if (const std::optional<QString> value = descriptor.stringValue())
            return *value;
        return {};
    case trueValue:
    case falseValue:
    case boolean:
        if (const std::optional<bool> value = descriptor.booleanValue())
            return *value;
        return {};
    case int16:
    case int32:
    case uint32:
        // An unsigned value above 2147483647 has no int32Value and so converts to nothing.
        if (const std::optional<qint32> value = descriptor.int32Value())
            return int(*value);
        return {};
    case list:
        return AppleEvent2Array(descriptor);
    case record:
        return AppleEvent2Dictionary(descriptor);
    case longDateTime:
        if (const std::optional<QDateTime> value = descriptor.dateValue())
            return *value;
        return {};
    case alias:
        // This looks at the file system, so the same descriptor can give a URL now and nothing
        // once the file is gone.
        if (const std::optional<QUrl> value = descriptor.fileURLValue())
            return *value;
        return {};
    default:
        return {};
    }
}

QVariantList AppleEvent2Array(const AEDescriptor &descriptor)
{
    QVariantList values;
    const std::optional<AEDescriptor> items = descriptor.coerceToDescriptorType(list);
    if (!items)
        return values;
    for (int i = 1; i <= items->numberOfItems(); ++i) {
        // The index stays within 1 to numberOfItems, so the optional is filled and can be
        // dereferenced unchecked.
        const QVariant value = AppleEvent2Object(*items->descriptorAtIndex(i));
        if (value.isValid())
            values.append(value);
    }
    return values;
}

QVariantMap AppleEvent2Dictionary(const AEDescriptor &descriptor)
{
    QVariantMap dictionary;
    // The constant is qualified because the variable being declared already hides its short name.
    const std::optional<AEDescriptor> record = descriptor.coerceToDescriptorType(descriptor_types::record);
    if (!record)
        return dictionary;
    for (int i = 1; i <= record->numberOfItems(); ++i) {
        const FourCharCode keyword = record->keywordForDescriptorAtIndex(i);
        const AEDescriptor field = *record->descriptorAtIndex(i);
        if (keyword == userFields) {
            const std::optional<AEDescriptor> pairs = field.coerceToDescriptorType(list);
            // Steps over whole pairs: with five items k takes 1 and 3, and 5 stops because item 6
            // is absent. A field that is not a list is wrapped as one item and so yields no pair.
            for (int k = 1; pairs && k + 1 <= pairs->numberOfItems(); k += 2) {
                const std::optional<QString> key = keyText(AppleEvent2Object(*pairs->descriptorAtIndex(k)));
                const QVariant value = AppleEvent2Object(*pairs->descriptorAtIndex(k + 1));
                // Inserting replaces an equal key, so the later of two duplicates wins, also
                // between a user field and a keyword's decimal text.
                if (key && value.isValid())
                    dictionary.insert(*key, value);
            }
            continue;
        }
        const QVariant value = AppleEvent2Object(field);
        if (value.isValid())
            dictionary.insert(QString::number(keyword), value);
    }
    return dictionary;
}
