#pragma once

// Short ways to write descriptors in the scripting tests, and their line form in failure messages.

#include "scripting/aedescriptor.h"
#include "scripting/descriptorwire.h"

#include <QtTest>

#include <initializer_list>
#include <optional>

Q_DECLARE_METATYPE(AEDescriptor)
Q_DECLARE_METATYPE(std::optional<AEDescriptor>)

// Failure messages show descriptors in their line form.
inline char *toString(const AEDescriptor &descriptor)
{
    return qstrdup(resultLines(descriptor).constData());
}

namespace descriptor_test {

// The value's bytes in host order, as descriptors hold numbers.
template<typename T>
QByteArray hostBytes(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

inline AEDescriptor textOf(const QString &value)
{
    return AEDescriptor::descriptorWithString(value);
}

inline AEDescriptor number(qint32 value)
{
    return AEDescriptor::descriptorWithInt32(value);
}

inline AEDescriptor typed(const char (&type)[5], const QByteArray &data = {})
{
    return AEDescriptor::descriptorWithDescriptorType(fourCharCode(type), data);
}

inline AEDescriptor listOf(std::initializer_list<AEDescriptor> items)
{
    AEDescriptor list = AEDescriptor::listDescriptor();
    for (const AEDescriptor &item : items)
        list.insertDescriptorAtIndex(item, list.numberOfItems() + 1);
    return list;
}

} // namespace descriptor_test
