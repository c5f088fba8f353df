/*
 * Translates descriptors to and from the line form used with script children, and flattens
 * argument descriptors into command-line texts. Reading goes from parseResultLines, which checks
 * size and UTF-8 for the whole output, to ResultParser, whose recursive methods take lines through
 * one shared cursor and give up on the first line that does not fit. Writing goes through
 * writeDescriptor, which recurses over the same forms but does not fail: a value it cannot express
 * becomes a null line, so that counts stay right. Both directions share the keyword test and the
 * date limits, counted in seconds from 1904.
 */
#include "scripting/descriptorwire.h"

#include <QDate>
#include <QList>
#include <QStringDecoder>

#include <limits>

namespace {

using namespace descriptor_types;

constexpr qsizetype typeLength = 4;
constexpr FourCharCode keywordKey = fourCharCode("keyw");
constexpr qint64 secondsPerDay = 86400;
// Years that fit the four digits of the date form.
constexpr int firstYear = 1;
constexpr int lastYear = 9999;

// Initialized at run time in order of definition, so this has to stay above earliestDate and
// latestDate, which are computed from it.
const qint64 julianDay1904 = QDate(1904, 1, 1).toJulianDay();

// The text, or nothing when the bytes are not valid UTF-8. Stateless makes a character cut off at
// the end count as an error instead of being held back for a next call.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // A leading byte-order mark is part of the text here, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Converting to QString is what runs the decoder, so hasError can be asked only after this
    // line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Rounds down for a positive divisor, where C++ division rounds toward zero: -1 / 86400 gives 0
// with remainder -1, so the result is -1.
qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Negative for dates before 1904; 1904-01-02 at 00:00:01 gives 86401. The day difference is
// 64-bit, since the seconds up to the year 9999 are far too many for 32 bits.
qint64 secondsSince1904(const QDate &date, int hour, int minute, int second)
{
    return (date.toJulianDay() - julianDay1904) * secondsPerDay + hour * 3600 + minute * 60 + second;
}

const qint64 earliestDate = secondsSince1904(QDate(firstYear, 1, 1), 0, 0, 0);
const qint64 latestDate = secondsSince1904(QDate(lastYear, 12, 31), 23, 59, 59);

// "YYYY-MM-DDTHH:MM:SSZ" for a long date-time within the four-digit years, else nothing.
std::optional<QByteArray> isoDate(qint64 seconds)
{
    if (seconds < earliestDate || seconds > latestDate)
        return std::nullopt;
    // With the day rounded down, the rest lies in 0 to 86399 before 1904 too: -1 splits into day
    // -1 and second 86399, written as 1903-12-31T23:59:59Z.
    const qint64 days = floorDivide(seconds, secondsPerDay);
    const qint64 secondOfDay = seconds - days * secondsPerDay;
    const QDate date = QDate::fromJulianDay(julianDay1904 + days);
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(),
                                int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60))
        .toLatin1();
}

// Reads exactly count ASCII digits; a sign or space fails. The caller must have checked that the
// range lies within the text, as parseIsoDate does by its length test.
std::optional<int> digits(const QByteArray &text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// ISO 8601 "YYYY-MM-DDTHH:MM:SS" then "Z" or "±HH:MM" (RFC 3339's profile, whole seconds).
std::optional<qint64> parseIsoDate(const QByteArray &text)
{
    constexpr qsizetype dateTimeLength = 19;
    // Either 20 characters with Z or 25 with a numeric offset. This test also covers the fixed
    // positions read below.
    if (text.size() != dateTimeLength + 1 && text.size() != dateTimeLength + 6)
        return std::nullopt;
    if (text.at(4) != '-' || text.at(7) != '-' || text.at(10) != 'T' || text.at(13) != ':' || text.at(16) != ':')
        return std::nullopt;
    const std::optional<int> year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const std::optional<int> hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *year < firstYear)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    // QDate turns down days the month lacks, such as 30 February. A leap second written as 60 is
    // refused as well.
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    qint64 offset = 0;
    const char zone = text.at(dateTimeLength);
    if (text.size() == dateTimeLength + 1) {
        if (zone != 'Z')
            return std::nullopt;
    } else {
        if ((zone != '+' && zone != '-') || text.at(dateTimeLength + 3) != ':')
            return std::nullopt;
        const std::optional<int> offsetHours = digits(text, dateTimeLength + 1, 2);
        const std::optional<int> offsetMinutes = digits(text, dateTimeLength + 4, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offset = (*offsetHours * 3600 + *offsetMinutes * 60) * (zone == '-' ? -1 : 1);
    }
    // The written time is ahead of UTC by the offset, so the offset is subtracted:
    // 1904-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
    const qint64 seconds = secondsSince1904(date, *hour, *minute, *second) - offset;
    // The offset can carry a valid date past the limits: 0001-01-01T00:30:00+01:00 falls half an
    // hour before earliestDate, and isoDate could not write it back.
    if (seconds < earliestDate || seconds > latestDate)
        return std::nullopt;
    return seconds;
}

// A decimal number without a plus sign or spaces; nothing when out of [minimum, maximum].
std::optional<qint64> parseDecimal(const QByteArray &text, qint64 minimum, qint64 maximum)
{
    const bool negative = text.startsWith('-');
    qsizetype at = negative ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    // Built without the sign; the quint32 limit below leaves room for -2147483648, whose magnitude
    // is one above the largest qint32.
    qint64 magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text.at(at);
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Leading zeros may come in any number; the value itself stays far from overflowing.
        if (magnitude > qint64(std::numeric_limits<quint32>::max()))
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Undoes escape in one pass from the left, taking each backslash together with the byte after it.
// Two backslashes followed by n thus become one backslash and the letter n, not a line break.
// Bytes are enough to work on, since no byte of a multi-byte UTF-8 character equals a backslash.
std::optional<QByteArray> unescape(const QByteArray &text)
{
    QByteArray plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\\') {
            plain.append(c);
            continue;
        }
        // A backslash at the very end fails the whole text, as does an unknown letter after one.
        if (++i == text.size())
            return std::nullopt;
        switch (text.at(i)) {
        case '\\': plain.append('\\'); break;
        case 'n': plain.append('\n'); break;
        case 'r': plain.append('\r'); break;
        case 't': plain.append('\t'); break;
        default: return std::nullopt;
        }
    }
    return plain;
}

// Keeps a text on one line. The backslash has to be escaped too, or a text holding a backslash and
// an n would come back as a line break.
QByteArray escape(const QByteArray &text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': escaped.append("\\\\"); break;
        case '\n': escaped.append("\\n"); break;
        case '\r': escaped.append("\\r"); break;
        case '\t': escaped.append("\\t"); break;
        default: escaped.append(c);
        }
    }
    return escaped;
}

// Whether all four bytes are printable ASCII, space included. A line break in a keyword would
// split its key line in two. Writer and parser apply the same test, so a keyword that is written
// can also be read.
bool isWritableKeyword(FourCharCode keyword)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(keyword >> shift);
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// Recursive-descent parser over lines cut from text already known to be UTF-8. An object serves
// for one parseAll call, as the cursor does not go back. A failure at any depth passes up as
// nullopt, and what was built so far is dropped.
class ResultParser
{
public:
    explicit ResultParser(QList<QByteArray> lines) : m_lines(std::move(lines)) { }

    std::optional<AEDescriptor> parseAll()
    {
        std::optional<AEDescriptor> descriptor = parseDescriptor(1);
        // Lines left over make the whole output unreadable, so a count that is too small does not
        // cut a list short unnoticed: "list:1" followed by two items is refused.
        if (m_next != m_lines.size())
            return std::nullopt;
        return descriptor;
    }

private:
    struct Line
    {
        FourCharCode type;
        QByteArray payload;
    };

    // Splits the next line into type and payload and moves the cursor on. The size test comes
    // before the look at the colon; "null:" is just long enough and has an empty payload.
    std::optional<Line> takeLine()
    {
        if (m_next >= m_lines.size())
            return std::nullopt;
        const QByteArray &line = m_lines.at(m_next++);
        if (line.size() <= typeLength || line.at(typeLength) != ':')
            return std::nullopt;
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
        // others. The first character lands in the top byte.
        const auto byte = [&](qsizetype i) { return FourCharCode(static_cast<unsigned char>(line.at(i))); };
        return Line {(byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3), line.mid(typeLength + 1)};
    }

    qsizetype remainingLines() const { return m_lines.size() - m_next; }

    // Reads one complete descriptor, including the items below a list or record. Only parseList
    // and parseRecord test depth, so a plain value may sit one level below the deepest list
    // allowed.
    std::optional<AEDescriptor> parseDescriptor(int depth)
    {
        const std::optional<Line> line = takeLine();
        if (!line)
            return std::nullopt;
        const QByteArray &payload = line->payload;
        switch (line->type) {
        case unicodeText:
        case utf8Text: {
            const std::optional<QByteArray> plain = unescape(payload);
            if (!plain)
                return std::nullopt;
            if (line->type == utf8Text)
                return AEDescriptor::descriptorWithDescriptorType(utf8Text, *plain);
            // Dereferenced without a test: parseResultLines has checked the whole output as UTF-8,
            // and neither cutting at ASCII characters nor undoing ASCII escapes can break a
            // character.
            return AEDescriptor::descriptorWithString(*decodeUtf8(*plain));
        }
        case int32:
            if (const std::optional<qint64> value = parseDecimal(payload, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
                return AEDescriptor::descriptorWithInt32(qint32(*value));
            return std::nullopt;
        case int16:
            if (const std::optional<qint64> value = parseDecimal(payload, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max())) {
                // The descriptor's data is the number's bytes in the machine's own byte order.
                const qint16 shortValue = qint16(*value);
                return AEDescriptor::descriptorWithDescriptorType(int16, QByteArray(reinterpret_cast<const char *>(&shortValue), sizeof shortValue));
            }
            return std::nullopt;
        case uint32:
            if (const std::optional<qint64> value = parseDecimal(payload, 0, std::numeric_limits<quint32>::max())) {
                const quint32 unsignedValue = quint32(*value);
                return AEDescriptor::descriptorWithDescriptorType(uint32, QByteArray(reinterpret_cast<const char *>(&unsignedValue), sizeof unsignedValue));
            }
            return std::nullopt;
        case trueValue:
        case falseValue:
            if (!payload.isEmpty())
                return std::nullopt;
            return AEDescriptor::descriptorWithBoolean(line->type == trueValue);
        case boolean:
            if (payload != "0" && payload != "1")
                return std::nullopt;
            return AEDescriptor::descriptorWithDescriptorType(boolean, QByteArray(1, payload == "1" ? '\1' : '\0'));
        case longDateTime:
            if (const std::optional<qint64> seconds = parseIsoDate(payload))
                return AEDescriptor::descriptorWithLongDateTime(*seconds);
            return std::nullopt;
        // No unescape here: a backslash in a path stands for itself, and a line break cannot occur
        // because it ends the line.
        case alias:
            if (!payload.startsWith('/') || payload.contains('\0'))
                return std::nullopt;
            return AEDescriptor::descriptorWithDescriptorType(alias, payload);
        case null:
            if (!payload.isEmpty())
                return std::nullopt;
            return AEDescriptor::nullDescriptor();
        case list:
            return parseList(payload, depth);
        case record:
            return parseRecord(payload, depth);
        default:
            return std::nullopt;
        }
    }

    std::optional<AEDescriptor> parseList(const QByteArray &countText, int depth)
    {
        // Each item takes at least one line, so a count above the lines left is refused before an
        // item is read. parseDecimal accepts "-0" as 0, hence the separate test for the sign.
        const std::optional<qint64> count = parseDecimal(countText, 0, remainingLines());
        if (!count || countText.startsWith('-') || depth > descriptor_wire::maxNestingDepth)
            return std::nullopt;
        AEDescriptor descriptor = AEDescriptor::listDescriptor();
        for (qint64 i = 1; i <= *count; ++i) {
            const std::optional<AEDescriptor> item = parseDescriptor(depth + 1);
            if (!item)
                return std::nullopt;
            descriptor.insertDescriptorAtIndex(*item, int(i));
        }
        return descriptor;
    }

    std::optional<AEDescriptor> parseRecord(const QByteArray &countText, int depth)
    {
        // A pair takes at least two lines, key and value: with five lines left, a count of three
        // is refused at once.
        const std::optional<qint64> count = parseDecimal(countText, 0, remainingLines() / 2);
        if (!count || countText.startsWith('-') || depth > descriptor_wire::maxNestingDepth)
            return std::nullopt;
        AEDescriptor descriptor = AEDescriptor::recordDescriptor();
        for (qint64 i = 0; i < *count; ++i) {
            const std::optional<Line> key = takeLine();
            if (!key)
                return std::nullopt;
            if (key->type == keywordKey) {
                if (key->payload.size() != typeLength)
                    return std::nullopt;
                const QByteArray &code = key->payload;
                const auto byte = [&](qsizetype at) { return FourCharCode(static_cast<unsigned char>(code.at(at))); };
                const FourCharCode keyword = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
                const std::optional<AEDescriptor> value = parseDescriptor(depth + 1);
                if (!isWritableKeyword(keyword) || !value)
                    return std::nullopt;
                descriptor.setDescriptorForKeyword(*value, keyword);
                continue;
            }
            if (key->type != unicodeText)
                return std::nullopt;
            const std::optional<QByteArray> keyText = unescape(key->payload);
            const std::optional<AEDescriptor> value = parseDescriptor(depth + 1);
            if (!keyText || !value)
                return std::nullopt;
            // User fields collect in the record's 'usrf' list, made where the first one appears.
            AEDescriptor fields = descriptor.descriptorForKeyword(userFields).value_or(AEDescriptor::listDescriptor());
            // An earlier "keyw:usrf" line may have put something other than a list there, and user
            // fields cannot be added to that.
            if (!fields.isList())
                return std::nullopt;
            // Key and value go in side by side at the end. Starting from an empty list, keys sit
            // at odd positions and values at even ones, the layout that hasUserFieldForm tests and
            // writeDescriptor walks.
            fields.insertDescriptorAtIndex(AEDescriptor::descriptorWithString(*decodeUtf8(*keyText)), fields.numberOfItems() + 1);
            fields.insertDescriptorAtIndex(*value, fields.numberOfItems() + 1);
            descriptor.setDescriptorForKeyword(fields, userFields);
        }
        return descriptor;
    }

    QList<QByteArray> m_lines;
    // Index of the next unread line, moved only by takeLine. All levels of the recursion share it,
    // so after a nested list its parent goes on at the right line.
    qsizetype m_next = 0;
};

// Whether a 'usrf' value can be written as user fields; writeDescriptor relies on this when it
// dereferences each key's text. An empty list is turned down because it would yield no pair, and
// the field would vanish from the record.
bool hasUserFieldForm(const AEDescriptor &fields)
{
    if (!fields.isList() || fields.numberOfItems() == 0 || fields.numberOfItems() % 2 != 0)
        return false;
    for (int i = 1; i <= fields.numberOfItems(); i += 2) {
        const AEDescriptor key = *fields.descriptorAtIndex(i);
        if (key.descriptorType() != unicodeText || !key.stringValue())
            return false;
    }
    return true;
}

// The type must have four characters, and the payload must hold no raw line break; callers escape
// or check it beforehand.
void appendLine(QByteArray &out, const char *type, const QByteArray &payload = {})
{
    out.append(type, typeLength);
    out.append(':');
    out.append(payload);
    out.append('\n');
}

// Appends exactly one complete descriptor. A case that can write its value returns; the others
// break out to the null line at the end, so a list's announced count and a key's need for a value
// are met even then.
void writeDescriptor(const AEDescriptor &descriptor, QByteArray &out)
{
    switch (descriptor.descriptorType()) {
    // All three come out as "utxt", so the difference between them is lost on reading back.
    case unicodeText:
    case text:
    case cString:
        if (const std::optional<QString> value = descriptor.stringValue())
            return appendLine(out, "utxt", escape(value->toUtf8()));
        break;
    case utf8Text:
        if (descriptor.stringValue())
            return appendLine(out, "utf8", escape(descriptor.data()));
        break;
    case int16:
        if (const std::optional<qint32> value = descriptor.int32Value())
            return appendLine(out, "shor", QByteArray::number(*value));
        break;
    case int32:
        if (const std::optional<qint32> value = descriptor.int32Value())
            return appendLine(out, "long", QByteArray::number(*value));
        break;
    case uint32:
        if (const std::optional<quint32> value = descriptor.uint32Value())
            return appendLine(out, "magn", QByteArray::number(*value));
        break;
    case trueValue:
        return appendLine(out, "true");
    case falseValue:
        return appendLine(out, "fals");
    case boolean:
        if (const std::optional<bool> value = descriptor.booleanValue())
            return appendLine(out, "bool", *value ? "1" : "0");
        break;
    case longDateTime:
        if (const std::optional<qint64> seconds = descriptor.longDateTimeValue()) {
            if (const std::optional<QByteArray> date = isoDate(*seconds))
                return appendLine(out, "ldt ", *date);
        }
        break;
    case alias: {
        const QByteArray path = descriptor.data();
        // The path goes out unescaped, so a line break would split the line. One that is not UTF-8
        // would make parseResultLines refuse the whole output.
        if (path.startsWith('/') && !path.contains('\n') && !path.contains('\0') && decodeUtf8(path))
            return appendLine(out, "alis", path);
        break;
    }
    case list:
        appendLine(out, "list", QByteArray::number(descriptor.numberOfItems()));
        for (int i = 1; i <= descriptor.numberOfItems(); ++i)
            writeDescriptor(*descriptor.descriptorAtIndex(i), out);
        return;
    case record: {
        // Written into a buffer first: the pair count leads, and unwritable keywords drop out.
        QByteArray pairs;
        int count = 0;
        for (int i = 1; i <= descriptor.numberOfItems(); ++i) {
            const FourCharCode keyword = descriptor.keywordForDescriptorAtIndex(i);
            const AEDescriptor value = *descriptor.descriptorAtIndex(i);
            // Each user field counts as a pair of its own: a 'usrf' list of four items plus one
            // keyword field gives "reco:3".
            if (keyword == userFields && hasUserFieldForm(value)) {
                for (int k = 1; k <= value.numberOfItems(); k += 2) {
                    appendLine(pairs, "utxt", escape(value.descriptorAtIndex(k)->stringValue()->toUtf8()));
                    writeDescriptor(*value.descriptorAtIndex(k + 1), pairs);
                    ++count;
                }
            } else if (isWritableKeyword(keyword)) {
                appendLine(pairs, "keyw", fourCharCodeString(keyword).toLatin1());
                writeDescriptor(value, pairs);
                ++count;
            }
        }
        appendLine(out, "reco", QByteArray::number(count));
        out.append(pairs);
        return;
    }
    default:
        break;
    }
    appendLine(out, "null");
}

// The text of one plain value. Where there is none to give, the result is an empty text, so the
// argument keeps its place and those after it do not shift.
QString argumentText(const AEDescriptor &descriptor)
{
    switch (descriptor.descriptorType()) {
    case unicodeText:
    case text:
    case utf8Text:
    case cString:
        return descriptor.stringValue().value_or(QString());
    case int16:
    case int32:
        if (const std::optional<qint32> value = descriptor.int32Value())
            return QString::number(*value);
        return {};
    case uint32:
        if (const std::optional<quint32> value = descriptor.uint32Value())
            return QString::number(*value);
        return {};
    case trueValue:
    case falseValue:
    case boolean:
        if (const std::optional<bool> value = descriptor.booleanValue())
            return *value ? QStringLiteral("1") : QStringLiteral("0");
        return {};
    case longDateTime:
        if (const std::optional<qint64> seconds = descriptor.longDateTimeValue())
            return QString::fromLatin1(isoDate(*seconds).value_or(QByteArray()));
        return {};
    default:
        return {};
    }
}

// Walks depth first: a list of 1 and a nested list of 2 and 3 gives the arguments 1, 2, 3. An
// empty list adds no argument at all, while a null descriptor adds an empty one.
void appendArguments(const AEDescriptor &descriptor, QStringList &arguments)
{
    if (descriptor.isList()) {
        for (int i = 1; i <= descriptor.numberOfItems(); ++i)
            appendArguments(*descriptor.descriptorAtIndex(i), arguments);
        return;
    }
    if (descriptor.isRecord()) {
        for (int i = 1; i <= descriptor.numberOfItems(); ++i) {
            const FourCharCode keyword = descriptor.keywordForDescriptorAtIndex(i);
            const AEDescriptor value = *descriptor.descriptorAtIndex(i);
            // This list already alternates keys and values, so splicing it in gives the pairs, and
            // the keyword 'usrf' itself is left out.
            if (keyword == userFields && value.isList()) {
                appendArguments(value, arguments);
                continue;
            }
            arguments.append(fourCharCodeString(keyword));
            // A value that is a list of two numbers puts two arguments after the key, not one.
            appendArguments(value, arguments);
        }
        return;
    }
    arguments.append(argumentText(descriptor));
}

} // namespace

QStringList argumentsForDescriptor(const AEDescriptor &argumentList)
{
    QStringList arguments;
    appendArguments(argumentList, arguments);
    return arguments;
}

std::optional<AEDescriptor> parseResultLines(const QByteArray &output)
{
    if (output.isEmpty() || output.size() > descriptor_wire::maxResultBytes || !decodeUtf8(output))
        return std::nullopt;
    QByteArray body = output;
    // Only one final line break is dropped. A second one leaves an empty line that belongs to no
    // descriptor, so "true:" with two line breaks is refused.
    if (body.endsWith('\n'))
        body.chop(1);
    return ResultParser(body.split('\n')).parseAll();
}

QByteArray resultLines(const AEDescriptor &descriptor)
{
    QByteArray out;
    writeDescriptor(descriptor, out);
    return out;
}
