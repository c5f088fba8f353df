#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

// A 32-bit type code or keyword written as four characters, the first in the highest byte.
using FourCharCode = quint32;

constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(static_cast<unsigned char>(code[0])) << 24) | (FourCharCode(static_cast<unsigned char>(code[1])) << 16)
        | (FourCharCode(static_cast<unsigned char>(code[2])) << 8) | FourCharCode(static_cast<unsigned char>(code[3]));
}

// The four characters of a code (each byte as Latin-1), for wire text and messages.
QString fourCharCodeString(FourCharCode code);

namespace descriptor_types {
constexpr FourCharCode unicodeText = fourCharCode("utxt");
constexpr FourCharCode text = fourCharCode("TEXT");
constexpr FourCharCode utf8Text = fourCharCode("utf8");
constexpr FourCharCode cString = fourCharCode("cstr");
constexpr FourCharCode trueValue = fourCharCode("true");
constexpr FourCharCode falseValue = fourCharCode("fals");
constexpr FourCharCode boolean = fourCharCode("bool");
constexpr FourCharCode int16 = fourCharCode("shor");
constexpr FourCharCode int32 = fourCharCode("long");
constexpr FourCharCode uint32 = fourCharCode("magn");
constexpr FourCharCode list = fourCharCode("list");
constexpr FourCharCode record = fourCharCode("reco");
constexpr FourCharCode longDateTime = fourCharCode("ldt ");
constexpr FourCharCode alias = fourCharCode("alis");
constexpr FourCharCode null = fourCharCode("null");
constexpr FourCharCode typeCode = fourCharCode("type");
// Keyword of a record's user-field list: key text and value, alternately, from item 1.
constexpr FourCharCode userFields = fourCharCode("usrf");
} // namespace descriptor_types

// Long date-times count whole seconds from 1904-01-01 00:00:00 GMT.
namespace long_date_time {
constexpr qint64 secondsFrom1904To1970 = 2082844800;
constexpr qint64 secondsFrom1904To2001 = 3061152000;
} // namespace long_date_time

// A typed value crossing to and from scripts: a type code with data bytes, a list of descriptors
// (items numbered from 1) or a record of descriptors keyed by keywords (fields numbered from 1 in
// the order they were first set). Multi-byte data is in host byte order, as the scripting
// protocol keeps it. A default-constructed descriptor is the null descriptor.
class AEDescriptor
{
public:
    AEDescriptor();

    static AEDescriptor nullDescriptor();
    // Data is taken as is; for 'list' and 'reco' use the list and record constructors instead.
    static AEDescriptor descriptorWithDescriptorType(FourCharCode type, const QByteArray &data);
    // 'utxt', UTF-16 in host order.
    static AEDescriptor descriptorWithString(const QString &text);
    static AEDescriptor descriptorWithInt32(qint32 value);
    // 'true' or 'fals', without data.
    static AEDescriptor descriptorWithBoolean(bool value);
    // A 'type' descriptor holding the code, such as 'null' for the null object.
    static AEDescriptor descriptorWithTypeCode(FourCharCode code);
    // 'ldt ' for the date, in whole seconds (rounded down); an invalid date gives the null descriptor.
    static AEDescriptor descriptorWithDate(const QDateTime &date);
    // 'ldt ' holding the seconds since 1904-01-01 00:00:00 GMT.
    static AEDescriptor descriptorWithLongDateTime(qint64 secondsSince1904);
    // 'alis' for a file-system location: the UTF-8 bytes of the path.
    static AEDescriptor descriptorWithAliasPath(const QString &absolutePath);
    static AEDescriptor listDescriptor();
    static AEDescriptor recordDescriptor();

    FourCharCode descriptorType() const { return m_type; }
    QByteArray data() const { return m_data; }
    bool isList() const { return m_type == descriptor_types::list; }
    bool isRecord() const { return m_type == descriptor_types::record; }

    // Items of a list, fields of a record, 0 for anything else.
    int numberOfItems() const;
    // The list item or record field value at index (from 1); nullopt when out of range.
    std::optional<AEDescriptor> descriptorAtIndex(int index) const;
    // Inserts into a list before the item at index (from 1); an index past the end (or 0 and
    // below) appends. Does nothing on a descriptor that is not a list.
    void insertDescriptorAtIndex(const AEDescriptor &descriptor, int index);

    // The keyword of the record field at index (from 1); 0 when out of range or not a record.
    FourCharCode keywordForDescriptorAtIndex(int index) const;
    std::optional<AEDescriptor> descriptorForKeyword(FourCharCode keyword) const;
    // Replaces the field's value in place, or appends a new field. Does nothing on a non-record.
    void setDescriptorForKeyword(const AEDescriptor &descriptor, FourCharCode keyword);

    // The same value under another type, when the pair can be converted: anything becomes a
    // one-item list, text types convert among each other, integer types among each other (in
    // range), boolean types among each other; records and dates only stay what they are.
    std::optional<AEDescriptor> coerceToDescriptorType(FourCharCode type) const;

    // 'TEXT' and 'cstr' read as UTF-8 when valid, else Latin-1; 'cstr' ends at its first NUL.
    std::optional<QString> stringValue() const;
    std::optional<qint32> int32Value() const;
    // 'magn' only, keeping values above the signed range.
    std::optional<quint32> uint32Value() const;
    std::optional<bool> booleanValue() const;
    // Seconds since 1904-01-01 00:00:00 GMT held by a 'ldt ' descriptor (8 bytes).
    std::optional<qint64> longDateTimeValue() const;
    // The 'ldt ' value as a UTC date.
    std::optional<QDateTime> dateValue() const;
    // A 'type' descriptor's code.
    std::optional<FourCharCode> typeCodeValue() const;
    // An 'alis' resolved: the file URL of its absolute path when something exists there (a
    // dangling symbolic link counts), else nothing.
    std::optional<QUrl> fileURLValue() const;

    // The list converted item by item (AppleEvent2Array).
    QVariantList arrayValue() const;
    // The record converted field by field (AppleEvent2Dictionary).
    QVariantMap dictionaryValue() const;

    // Same type and same content: data for plain descriptors, items or fields in order for
    // lists and records.
    friend bool operator==(const AEDescriptor &a, const AEDescriptor &b);

private:
    AEDescriptor(FourCharCode type, QByteArray data);

    FourCharCode m_type;
    QByteArray m_data;
    // List items, or record field values parallel to m_keywords.
    std::vector<AEDescriptor> m_items;
    std::vector<FourCharCode> m_keywords;
};
