/*
 * Stores a type code with either raw bytes or child descriptors, and converts between that form
 * and C++ values. The factory functions write the bytes in host order; the readers check the type
 * code, and the size where it is fixed, before they interpret anything, so malformed data surfaces
 * on reading and not on construction. Coercion reads a value through those readers and writes it
 * again under the new type. A record keeps keywords and values in two vectors that must stay
 * equally long and in the same order.
 */
#include "scripting/aedescriptor.h"

#include "scripting/aeconversion.h"

#include <QStringDecoder>

#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace {

using namespace descriptor_types;

// This and the next two predicates define the families within which coerceToDescriptorType
// converts; a type added to one needs support in the matching reader as well.
bool isTextType(FourCharCode type)
{
    return type == unicodeText || type == text || type == utf8Text || type == cString;
}

bool isIntegerType(FourCharCode type)
{
    return type == int16 || type == int32 || type == uint32;
}

bool isBooleanType(FourCharCode type)
{
    return type == trueValue || type == falseValue || type == boolean;
}

// Demands the exact size, so three bytes under 'long' give nullopt rather than a partial read.
// Copying the bytes avoids reading a T from an address that may not be aligned for it.
template<typename T>
std::optional<T> fixedSizeValue(const QByteArray &data)
{
    if (data.size() != qsizetype(sizeof(T)))
        return std::nullopt;
    T value;
    std::memcpy(&value, data.constData(), sizeof(T));
    return value;
}

template<typename T>
QByteArray fixedSizeData(T value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

// Decodes without replacement characters slipping through: one bad sequence rejects the whole
// text. Stateless makes a sequence cut off at the end count as an error instead of being held back
// for a next call.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // A leading byte-order mark is text like any other here, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Decoding takes place on conversion to QString, so the result must be given that type before
    // hasError is asked.
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// Latin-1 maps every byte to a character, so this cannot fail: a lone byte 0xE9 is invalid UTF-8
// and reads as "é".
QString utf8OrLatin1(const QByteArray &bytes)
{
    if (std::optional<QString> decoded = strictUtf8(bytes))
        return *decoded;
    return QString::fromLatin1(bytes);
}

QByteArray utf16Data(const QString &text)
{
    // Neither a byte-order mark nor a terminator is written; "Hi" gives 4 bytes.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

// Rounds down for a positive divisor, where C++ division rounds towards zero: -1500 / 1000 is -1
// with remainder -500, so the result is -2.
qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

QString fourCharCodeString(FourCharCode code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    // The explicit length keeps zero bytes in the code as characters.
    return QString::fromLatin1(bytes, 4);
}

AEDescriptor::AEDescriptor() : m_type(null) { }

AEDescriptor::AEDescriptor(FourCharCode type, QByteArray data) : m_type(type), m_data(std::move(data)) { }

AEDescriptor AEDescriptor::nullDescriptor()
{
    return AEDescriptor();
}

AEDescriptor AEDescriptor::descriptorWithDescriptorType(FourCharCode type, const QByteArray &data)
{
    return AEDescriptor(type, data);
}

AEDescriptor AEDescriptor::descriptorWithString(const QString &value)
{
    return AEDescriptor(unicodeText, utf16Data(value));
}

AEDescriptor AEDescriptor::descriptorWithInt32(qint32 value)
{
    return AEDescriptor(int32, fixedSizeData(value));
}

AEDescriptor AEDescriptor::descriptorWithBoolean(bool value)
{
    return AEDescriptor(value ? trueValue : falseValue, {});
}

AEDescriptor AEDescriptor::descriptorWithTypeCode(FourCharCode code)
{
    return AEDescriptor(typeCode, fixedSizeData(code));
}

AEDescriptor AEDescriptor::descriptorWithDate(const QDateTime &date)
{
    if (!date.isValid())
        return nullDescriptor();
    // Rounding down keeps times before 1970 in the right second: 1.5 s before 1970 becomes -2 and
    // is stored as 2082844798.
    return descriptorWithLongDateTime(floorDivide(date.toMSecsSinceEpoch(), 1000) + long_date_time::secondsFrom1904To1970);
}

AEDescriptor AEDescriptor::descriptorWithLongDateTime(qint64 secondsSince1904)
{
    return AEDescriptor(longDateTime, fixedSizeData(secondsSince1904));
}

AEDescriptor AEDescriptor::descriptorWithAliasPath(const QString &absolutePath)
{
    // The path is stored unchecked; whether it is absolute and exists is tested when fileURLValue
    // reads it.
    return AEDescriptor(alias, absolutePath.toUtf8());
}

AEDescriptor AEDescriptor::listDescriptor()
{
    return AEDescriptor(list, {});
}

AEDescriptor AEDescriptor::recordDescriptor()
{
    return AEDescriptor(record, {});
}

int AEDescriptor::numberOfItems() const
{
    if (!isList() && !isRecord())
        return 0;
    return int(m_items.size());
}

std::optional<AEDescriptor> AEDescriptor::descriptorAtIndex(int index) const
{
    // numberOfItems is 0 for anything but a list or record, so this range check also turns those
    // away.
    if (index < 1 || index > numberOfItems())
        return std::nullopt;
    return m_items[size_t(index - 1)];
}

void AEDescriptor::insertDescriptorAtIndex(const AEDescriptor &descriptor, int index)
{
    if (!isList())
        return;
    if (index < 1 || index > numberOfItems())
        m_items.push_back(descriptor);
    else
        m_items.insert(m_items.begin() + (index - 1), descriptor);
}

FourCharCode AEDescriptor::keywordForDescriptorAtIndex(int index) const
{
    if (!isRecord() || index < 1 || index > numberOfItems())
        return 0;
    return m_keywords[size_t(index - 1)];
}

std::optional<AEDescriptor> AEDescriptor::descriptorForKeyword(FourCharCode keyword) const
{
    if (!isRecord())
        return std::nullopt;
    for (size_t i = 0; i < m_keywords.size(); ++i) {
        if (m_keywords[i] == keyword)
            return m_items[i];
    }
    return std::nullopt;
}

void AEDescriptor::setDescriptorForKeyword(const AEDescriptor &descriptor, FourCharCode keyword)
{
    if (!isRecord())
        return;
    for (size_t i = 0; i < m_keywords.size(); ++i) {
        if (m_keywords[i] == keyword) {
            // Overwriting in place keeps each keyword unique and the field at its first position.
            m_items[i] = descriptor;
            return;
        }
    }
    // Both vectors grow together; the index lookups rely on a keyword and its value sharing one
    // position.
    m_keywords.push_back(keyword);
    m_items.push_back(descriptor);
}

std::optional<AEDescriptor> AEDescriptor::coerceToDescriptorType(FourCharCode type) const
{
    // Asking for the current type returns a copy without looking at the data, so malformed bytes
    // pass through here. Coming first, it also keeps a list from being wrapped in another list.
    if (type == m_type)
        return *this;
    if (type == list) {
        AEDescriptor wrapped = listDescriptor();
        wrapped.insertDescriptorAtIndex(*this, 1);
        return wrapped;
    }
    if (isTextType(type) && isTextType(m_type)) {
        const std::optional<QString> value = stringValue();
        if (!value)
            return std::nullopt;
        return AEDescriptor(type, type == unicodeText ? utf16Data(*value) : value->toUtf8());
    }
    if (isIntegerType(type) && isIntegerType(m_type)) {
        // 64 bits hold both the signed and the unsigned 32-bit range, so the limits below compare
        // without wrapping.
        std::optional<qint64> value;
        // Unsigned values have their own reader because int32Value refuses those above 2147483647.
        if (m_type == uint32) {
            if (const std::optional<quint32> unsignedValue = uint32Value())
                value = *unsignedValue;
        } else if (const std::optional<qint32> signedValue = int32Value()) {
            value = *signedValue;
        }
        if (!value)
            return std::nullopt;
        // A value outside the target's range falls through to nullopt instead of being cut: 40000
        // fits 'long' and 'magn' but not 'shor', and -1 does not fit 'magn'.
        if (type == int16 && *value >= std::numeric_limits<qint16>::min() && *value <= std::numeric_limits<qint16>::max())
            return AEDescriptor(type, fixedSizeData(qint16(*value)));
        if (type == int32 && *value >= std::numeric_limits<qint32>::min() && *value <= std::numeric_limits<qint32>::max())
            return AEDescriptor(type, fixedSizeData(qint32(*value)));
        if (type == uint32 && *value >= 0)
            return AEDescriptor(type, fixedSizeData(quint32(*value)));
        return std::nullopt;
    }
    if (isBooleanType(type) && isBooleanType(m_type)) {
        const std::optional<bool> value = booleanValue();
        if (!value)
            return std::nullopt;
        if (type == boolean)
            return AEDescriptor(type, QByteArray(1, *value ? '\1' : '\0'));
        // 'true' and 'fals' carry the value in the type itself, so a true value can become 'true'
        // but asking for it as 'fals' fails.
        if ((type == trueValue) == *value)
            return descriptorWithBoolean(*value);
    }
    return std::nullopt;
}

std::optional<QString> AEDescriptor::stringValue() const
{
    switch (m_type) {
    case unicodeText: {
        // UTF-16 units take two bytes each, so an odd count cannot be text.
        if (m_data.size() % 2 != 0)
            return std::nullopt;
        QString value(m_data.size() / 2, Qt::Uninitialized);
        std::memcpy(value.data(), m_data.constData(), size_t(m_data.size()));
        return value;
    }
    case utf8Text:
        return strictUtf8(m_data);
    case text:
        return utf8OrLatin1(m_data);
    case cString: {
        // Without a NUL the whole data is the text, which is how coerceToDescriptorType writes
        // this type.
        const qsizetype end = m_data.indexOf('\0');
        return utf8OrLatin1(end < 0 ? m_data : m_data.left(end));
    }
    default:
        return std::nullopt;
    }
}

std::optional<qint32> AEDescriptor::int32Value() const
{
    switch (m_type) {
    case int16:
        if (const std::optional<qint16> value = fixedSizeValue<qint16>(m_data))
            return *value;
        return std::nullopt;
    case int32:
        return fixedSizeValue<qint32>(m_data);
    case uint32:
        if (const std::optional<quint32> value = fixedSizeValue<quint32>(m_data);
            value && *value <= quint32(std::numeric_limits<qint32>::max()))
            return qint32(*value);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<quint32> AEDescriptor::uint32Value() const
{
    if (m_type != uint32)
        return std::nullopt;
    return fixedSizeValue<quint32>(m_data);
}

std::optional<bool> AEDescriptor::booleanValue() const
{
    switch (m_type) {
    case trueValue:
        return true;
    case falseValue:
        return false;
    case boolean:
        if (const std::optional<quint8> value = fixedSizeValue<quint8>(m_data))
            return *value != 0;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<qint64> AEDescriptor::longDateTimeValue() const
{
    if (m_type != longDateTime)
        return std::nullopt;
    return fixedSizeValue<qint64>(m_data);
}

std::optional<QDateTime> AEDescriptor::dateValue() const
{
    const std::optional<qint64> seconds = longDateTimeValue();
    // Beyond this the milliseconds Qt counts in would overflow.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000 - long_date_time::secondsFrom1904To1970;
    // Guards both signs: at -limit, subtracting the 1904 offset lands exactly on the lowest second
    // count whose milliseconds still fit 64 bits.
    if (!seconds || *seconds > limit || *seconds < -limit)
        return std::nullopt;
    const QDateTime date = QDateTime::fromSecsSinceEpoch(*seconds - long_date_time::secondsFrom1904To1970, Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<FourCharCode> AEDescriptor::typeCodeValue() const
{
    if (m_type != typeCode)
        return std::nullopt;
    return fixedSizeValue<FourCharCode>(m_data);
}

std::optional<QUrl> AEDescriptor::fileURLValue() const
{
    // An embedded NUL must be refused, since lstat would stop there and test a shorter path than
    // the URL names.
    if (m_type != alias || !m_data.startsWith('/') || m_data.contains('\0'))
        return std::nullopt;
    const std::optional<QString> path = strictUtf8(m_data);
    struct stat status;
    // lstat examines a symbolic link itself instead of following it, so the link's target need not
    // exist.
    if (!path || ::lstat(m_data.constData(), &status) != 0)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

QVariantList AEDescriptor::arrayValue() const
{
    return AppleEvent2Array(*this);
}

QVariantMap AEDescriptor::dictionaryValue() const
{
    return AppleEvent2Dictionary(*this);
}

bool operator==(const AEDescriptor &a, const AEDescriptor &b)
{
    // Compares representation, not meaning: 5 as 'shor' differs from 5 as 'long', and records with
    // the same fields in another order differ. Nested items are compared recursively.
    return a.m_type == b.m_type && a.m_data == b.m_data && a.m_keywords == b.m_keywords && a.m_items == b.m_items;
}
