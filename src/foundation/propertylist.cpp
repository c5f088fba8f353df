/*
 * Turns property lists, XML or binary, into QVariant trees and writes such trees back as XML.
 * Input starting with "bplist" goes to a recursive binary reader, the rest to a streaming XML
 * reader that keeps its open containers on a stack of its own. Readers and writer stop at the
 * first problem and store it as text, which parse and serialise log under the source's name. The
 * caller then gets an invalid QVariant, an empty byte array or false, with no partial result. All
 * three share one nesting limit and the date range of years 1 to 9999.
 */
#include "foundation/propertylist.h"

#include "foundation/log.h"
#include "foundation/string_ext.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// The binary form counts dates from 2001-01-01 UTC, while QDateTime counts from 1970. Between them
// lie 31 years with 8 leap days: 11323 days of 86400 seconds.
constexpr qint64 kSecondsFrom1970To2001 = 978307200;

// A binary list may reference one container from many parents, so a few hundred bytes can describe
// billions of values. Expansion is bounded per input byte and overall.
constexpr qint64 kBinaryValuesPerByte = 16;
// The smaller of the two bounds wins: a 100-byte list may expand to 1600 values, and from 512 KiB
// of input on this cap decides.
constexpr qint64 kBinaryMaxValues = 8 * 1024 * 1024;

constexpr qint64 kFileReadChunk = 1024 * 1024;

// Problems quote at most this much of the offending text.
constexpr qsizetype kQuotedTextLength = 40;

// An empty source stands for data that came from memory and has no path to name.
QString sourceLabel(const QString &source)
{
    return source.isEmpty() ? QStringLiteral("property list") : QStringLiteral("property list ") + source;
}

// One line, whatever the quoted text or the path holds.
void report(const QString &source, const QString &problem)
{
    QString line = sourceLabel(source) + QStringLiteral(": ") + problem;
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    log_line(line);
}

// The cut counts UTF-16 units: a text of 40 is shown whole, one of 41 loses its last unit to the
// ellipsis.
QString quoted(QStringView text)
{
    if (text.size() <= kQuotedTextLength)
        return u'"' + text.toString() + u'"';
    return u'"' + text.left(kQuotedTextLength).toString() + QStringLiteral("…\"");
}

// XML counts exactly these four as white space. QChar::isSpace would also accept a no-break space,
// and a number padded with one would then pass.
bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Narrows the view without copying, so the result lives no longer than the caller's text.
QStringView trimmedXmlSpace(QStringView text)
{
    while (!text.isEmpty() && isXmlSpace(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isXmlSpace(text.back()))
        text.chop(1);
    return text;
}

bool isBlank(QStringView text)
{
    return trimmedXmlSpace(text).isEmpty();
}

// Decimal or "0x" hexadecimal with an optional sign, from INT64_MIN to UINT64_MAX.
std::optional<QVariant> parseInteger(QStringView text)
{
    text = trimmedXmlSpace(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // More than two characters are needed, so a bare "0x" stays decimal and is refused at the x.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigitValue(c);
        // The digit helper also knows a to f, so the test against the base is what refuses "1a" as
        // a decimal number.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Tests for overflow before it happens. With 1844674407370955161 read so far, a 5 still
        // fits and gives UINT64_MAX, while for a 6 the right side drops to 1844674407370955160 and
        // the number is refused.
        if (value > (kMax - quint64(digit)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    constexpr quint64 kSignedMax = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (value > kSignedMax + 1)
            return std::nullopt;
        // INT64_MIN has no positive counterpart in qint64, so its magnitude cannot be converted
        // and negated like the others and gets its own case.
        const qint64 result = value == kSignedMax + 1 ? std::numeric_limits<qint64>::min() : -qint64(value);
        return QVariant(qlonglong(result));
    }
    // Unsigned is used just for values a qint64 cannot hold, so callers meet one integer type for
    // all ordinary numbers.
    if (value > kSignedMax)
        return QVariant(qulonglong(value));
    return QVariant(qlonglong(value));
}

// Ordinary decimal forms, and the names macOS uses for the special values ("nan", "+infinity", "-inf" …).
std::optional<double> parseReal(QStringView text)
{
    text = trimmedXmlSpace(text);
    // from_chars takes a minus but no plus, so one plus is dropped here. When a second sign
    // follows, the plus stays and makes "+-5" fail instead of reading as -5.
    if (text.size() > 1 && text.front() == u'+' && text[1] != u'-' && text[1] != u'+')
        text = text.mid(1);
    const QByteArray ascii = text.toUtf8();
    double value = 0;
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text must be used up: "0x10" stops after the 0 and "1.5 kg" after the 5, and both
    // are refused. Numbers too large for a double, such as 1e400, come back as an error.
    if (error != std::errc() || stop != end || ascii.isEmpty())
        return std::nullopt;
    return value;
}

// Reads exactly count ASCII digits. Signs, spaces and digits of other scripts fail, and so does a
// text that ends early. After a failure out may hold part of the number.
bool readDigits(QStringView text, qsizetype pos, int count, int &out)
{
    if (pos + count > text.size())
        return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t u = text[pos + i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        out = out * 10 + (u - u'0');
    }
    return true;
}

// The XML form has four digits for the year, so the readers refuse the same dates that the writer
// could not write back.
bool writableDate(const QDateTime &utc)
{
    return utc.isValid() && utc.date().year() >= 1 && utc.date().year() <= 9999;
}

// "YYYY-MM-DDTHH:MM:SS", optional fraction (dropped: the format holds whole seconds), then "Z" or an offset.
std::optional<QDateTime> parseDate(QStringView text)
{
    text = trimmedXmlSpace(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test has to come before the indexing that follows it, which relies on 20
    // characters: 19 for date and time, and at least a Z.
    if (!readDigits(text, 0, 4, year) || text.size() < 20 || text[4] != u'-' || !readDigits(text, 5, 2, month)
        || text[7] != u'-' || !readDigits(text, 8, 2, day) || text[10] != u'T' || !readDigits(text, 11, 2, hour)
        || text[13] != u':' || !readDigits(text, 14, 2, minute) || text[16] != u':'
        || !readDigits(text, 17, 2, second))
        return std::nullopt;
    qsizetype pos = 19;
    if (pos < text.size() && text[pos] == u'.') {
        // A point needs at least one digit after it, so "12:00:00.Z" is refused.
        const qsizetype digits = ++pos;
        while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 0x80)
            ++pos;
        if (pos == digits)
            return std::nullopt;
    }
    if (pos >= text.size())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text[pos] == u'Z') {
        ++pos;
    } else if (text[pos] == u'+' || text[pos] == u'-') {
        const int sign = text[pos] == u'-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, pos + 1, 2, offsetHours))
            return std::nullopt;
        // The minutes and the colon before them are optional: +02, +0200 and +02:00 all give 7200
        // seconds.
        pos += 3;
        if (pos < text.size() && text[pos] == u':')
            ++pos;
        if (pos < text.size()) {
            if (!readDigits(text, pos, 2, offsetMinutes))
                return std::nullopt;
            pos += 2;
        }
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // readDigits checked just the form. QDate refuses 30 February here, and QTime refuses second
    // 60, so leap seconds do not parse.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A positive offset means local time is ahead of UTC, so it is subtracted:
    // 2024-03-01T01:30:00+02:00 becomes 2024-02-29T23:30:00Z. The year range is tested after this
    // shift, which can carry 9999-12-31T23:30:00-01:00 into year 10000.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    if (!writableDate(utc))
        return std::nullopt;
    return utc;
}

// Base64 with any XML white space between the characters.
std::optional<QByteArray> parseData(QStringView text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (isXmlSpace(c))
            continue;
        // The cast to char below would cut U+0141 down to 0x41, the letter A, and let it pass as
        // Base64.
        if (c.unicode() >= 0x80)
            return std::nullopt;
        compact.append(char(c.unicode()));
    }
    // Four Base64 characters hold three bytes, so a single one left over carries six bits and
    // cannot make a byte.
    if (compact.size() % 4 == 1)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// ---------------------------------------------------------------------------------------------------
// XML reading

class XmlReader
{
public:
    explicit XmlReader(const QByteArray &data) : m_xml(data) {}

    // The root value, or nullopt with problem() set.
    std::optional<QVariant> read();
    const QString &problem() const { return m_problem; }

private:
    // One open container. A dict fills map and an array fills list. The key waits here while its
    // value is read, even when that value is a container whose own frame sits above this one.
    struct Frame
    {
        bool isDict = false;
        QVariantList list;
        QVariantMap map;
        QString key;
        // Kept apart from key because an empty key is accepted and would otherwise look like no
        // key at all.
        bool hasKey = false;
    };

    bool fail(const QString &what);
    bool failXml();
    bool startElement(QStringView name);
    bool endContainer();
    bool checkValueSlot(QStringView name);
    bool readText(QStringView element, QString &text);
    bool readScalar(QStringView name, QVariant &value);
    void deliver(QVariant value);

    QXmlStreamReader m_xml;
    std::vector<Frame> m_stack;
    QVariant m_root;
    // Set by deliver once the outermost value is complete. read uses it to refuse a second value,
    // and a plist element without one.
    bool m_haveRoot = false;
    QString m_problem;
};

// Always returns false, so a caller can record the problem and leave in one statement. The
// position is where the stream reader stands at the call, so the call must come before reading on.
bool XmlReader::fail(const QString &what)
{
    // One pass: the problem may quote text holding "%2".
    m_problem = QStringLiteral("%1 at line %2, column %3")
                    .arg(what, QString::number(m_xml.lineNumber()), QString::number(m_xml.columnNumber()));
    return false;
}

bool XmlReader::failXml()
{
    return fail(QStringLiteral("not well-formed XML (%1)").arg(m_xml.errorString()));
}

// Takes one token per turn and lets startElement and endContainer change m_stack. Nested
// containers are frames on that stack and not nested calls, so deep input costs heap and not call
// stack.
std::optional<QVariant> XmlReader::read()
{
    bool inPlist = false;
    for (;;) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::Invalid:
            failXml();
            return std::nullopt;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::DTD:
            // Entities are refused outright: nothing macOS writes declares one, and expanding them is
            // how small documents become large ones.
            if (m_xml.dtdName() != u"plist") {
                fail(QStringLiteral("document type is %1, not plist").arg(quoted(m_xml.dtdName())));
                return std::nullopt;
            }
            if (!m_xml.entityDeclarations().isEmpty()) {
                fail(QStringLiteral("the document type declares entities"));
                return std::nullopt;
            }
            break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("undeclared entity &%1;").arg(m_xml.name()));
            return std::nullopt;
        case QXmlStreamReader::Characters:
            // Indentation between elements arrives as white-space tokens and is skipped. CDATA is
            // refused here even when it is blank.
            if (m_xml.isCDATA() || !m_xml.isWhitespace()) {
                fail(m_stack.empty() ? QStringLiteral("text outside a value in <plist>")
                                     : QStringLiteral("text inside <%1>")
                                           .arg(m_stack.back().isDict ? u"dict" : u"array"));
                return std::nullopt;
            }
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = m_xml.qualifiedName();
            if (!inPlist) {
                if (name != u"plist") {
                    fail(QStringLiteral("root element is <%1>, not <plist>").arg(name));
                    return std::nullopt;
                }
                inPlist = true;
                break;
            }
            // With no container open, a start tag after a delivered root begins a second value.
            if (m_stack.empty() && m_haveRoot) {
                fail(QStringLiteral("more than one value in <plist>"));
                return std::nullopt;
            }
            if (!startElement(name))
                return std::nullopt;
            break;
        }
        case QXmlStreamReader::EndElement:
            // readText has already consumed the end tags of scalars and keys. One that arrives
            // here closes the innermost container or, when none is open, the plist element itself.
            if (!m_stack.empty()) {
                if (!endContainer())
                    return std::nullopt;
                break;
            }
            if (!m_haveRoot) {
                fail(QStringLiteral("<plist> holds no value"));
                return std::nullopt;
            }
            break;
        case QXmlStreamReader::EndDocument:
            // The stream reader reports the end only after the root element closed and nothing but
            // comments, processing instructions and white space followed it.
            return m_root;
        }
    }
}

// Inside a dict a value needs a waiting key; in an array or at the top there is nothing to wait
// for. The test runs before the value is read, so the reported position is that of its start tag.
bool XmlReader::checkValueSlot(QStringView name)
{
    if (!m_stack.empty() && m_stack.back().isDict && !m_stack.back().hasKey)
        return fail(QStringLiteral("<%1> without a key in <dict>").arg(name));
    return true;
}

bool XmlReader::startElement(QStringView name)
{
    if (name == u"dict" || name == u"array") {
        if (!checkValueSlot(name))
            return false;
        // The stack holds the containers already open, so nesting exactly kPropertyListMaxDepth
        // deep is read and one level more is refused.
        if (m_stack.size() >= size_t(kPropertyListMaxDepth))
            return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
        Frame frame;
        frame.isDict = name == u"dict";
        m_stack.push_back(std::move(frame));
        return true;
    }
    if (name == u"key") {
        if (m_stack.empty() || !m_stack.back().isDict)
            return fail(QStringLiteral("<key> outside a <dict>"));
        Frame &top = m_stack.back();
        if (top.hasKey)
            return fail(QStringLiteral("key %1 without a value").arg(quoted(top.key)));
        QString key;
        if (!readText(u"key", key))
            return false;
        top.key = std::move(key);
        top.hasKey = true;
        return true;
    }
    if (!checkValueSlot(name))
        return false;
    QVariant value;
    if (!readScalar(name, value))
        return false;
    deliver(std::move(value));
    return true;
}

bool XmlReader::endContainer()
{
    // The frame leaves the stack before deliver runs, because deliver puts the value into whatever
    // is then on top: the parent, or the root when nothing is left.
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    if (frame.isDict && frame.hasKey)
        return fail(QStringLiteral("key %1 without a value").arg(quoted(frame.key)));
    deliver(frame.isDict ? QVariant(std::move(frame.map)) : QVariant(std::move(frame.list)));
    return true;
}

void XmlReader::deliver(QVariant value)
{
    if (m_stack.empty()) {
        m_root = std::move(value);
        m_haveRoot = true;
        return;
    }
    Frame &top = m_stack.back();
    if (top.isDict) {
        // A repeated key keeps its last value, as on macOS.
        top.map.insert(top.key, std::move(value));
        // The key is used up, so a second value straight after this one fails in checkValueSlot.
        top.key.clear();
        top.hasKey = false;
    } else {
        top.list.append(std::move(value));
    }
}

// Collects text up to and including the element's end tag. The text can come in pieces, so it is
// appended: "ab", a comment and "cd" give "abcd". A nested element is an error, since keys and
// scalars hold nothing but text.
bool XmlReader::readText(QStringView element, QString &text)
{
    const QString owner = element.toString();
    for (;;) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += m_xml.text();
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::StartElement:
            return fail(QStringLiteral("element <%1> inside <%2>").arg(m_xml.qualifiedName(), owner));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("undeclared entity &%1;").arg(m_xml.name()));
        case QXmlStreamReader::Invalid:
            return failXml();
        default:
            return fail(QStringLiteral("unexpected content inside <%1>").arg(owner));
        }
    }
}

// The name is settled first, so an unknown element fails before its content is read. The text is
// then read in one place for all kinds and handed to the parser for that kind.
bool XmlReader::readScalar(QStringView name, QVariant &value)
{
    enum class Kind { String, Integer, Real, Date, Data, True, False };
    Kind kind;
    if (name == u"string")
        kind = Kind::String;
    else if (name == u"integer")
        kind = Kind::Integer;
    else if (name == u"real")
        kind = Kind::Real;
    else if (name == u"date")
        kind = Kind::Date;
    else if (name == u"data")
        kind = Kind::Data;
    else if (name == u"true")
        kind = Kind::True;
    else if (name == u"false")
        kind = Kind::False;
    else
        return fail(QStringLiteral("unknown element <%1>").arg(name));

    // The name is a view into the stream reader's current token, which readText moves past, so the
    // messages need a copy.
    const QString element = name.toString();
    QString text;
    if (!readText(element, text))
        return false;
    switch (kind) {
    case Kind::String:
        // Strings keep their white space as it stands, while the parsers for the other kinds trim
        // or skip it.
        value = std::move(text);
        return true;
    case Kind::Integer:
        if (auto number = parseInteger(text)) {
            value = std::move(*number);
            return true;
        }
        return fail(QStringLiteral("malformed or out-of-range integer %1").arg(quoted(trimmedXmlSpace(text))));
    case Kind::Real:
        if (auto number = parseReal(text)) {
            value = *number;
            return true;
        }
        return fail(QStringLiteral("malformed real %1").arg(quoted(trimmedXmlSpace(text))));
    case Kind::Date:
        if (auto date = parseDate(text)) {
            value = *date;
            return true;
        }
        return fail(QStringLiteral("malformed date %1").arg(quoted(trimmedXmlSpace(text))));
    case Kind::Data:
        if (auto bytes = parseData(text)) {
            value = std::move(*bytes);
            return true;
        }
        return fail(QStringLiteral("malformed base64 in <data>"));
    case Kind::True:
    case Kind::False:
        // The self-closing form and an empty pair of tags both arrive as blank text.
        if (!isBlank(text))
            return fail(QStringLiteral("text inside <%1>").arg(element));
        value = kind == Kind::True;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Binary reading ("bplist00"): every offset, count and reference is checked against the buffer before use.

class BinaryReader
{
public:
    // Borrows the buffer without copying it, so data must outlive the reader.
    explicit BinaryReader(const QByteArray &data)
        : m_bytes(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {
    }

    std::optional<QVariant> read();
    const QString &problem() const { return m_problem; }

private:
    bool fail(const QString &what, quint64 offset);
    quint64 bigEndian(quint64 pos, int size) const;
    // Written as a subtraction because pos + length could wrap around 64 bits. With the objects
    // ending at 100 and pos at 90, a length of 10 fits and a huge one fails.
    bool fits(quint64 pos, quint64 length) const { return pos <= m_objectsEnd && length <= m_objectsEnd - pos; }
    bool objectOffset(quint64 ref, quint64 objectOfRef, quint64 &offset);
    bool readCount(quint64 &pos, int info, quint64 objectStart, quint64 &count);
    bool readObject(quint64 ref, quint64 referrer, int depth, QVariant &out);
    bool readArray(quint64 pos, quint64 count, int depth, QVariant &out);
    bool readDict(quint64 pos, quint64 count, int depth, QVariant &out);

    const uchar *m_bytes;
    quint64 m_size;
    quint64 m_objectsEnd = 0;  // the offset table follows the objects
    quint64 m_objectCount = 0;
    quint64 m_tableOffset = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    qint64 m_valuesLeft = 0;
    QSet<quint64> m_openContainers;  // references on the current path, to refuse cycles
    QString m_problem;
};

bool BinaryReader::fail(const QString &what, quint64 offset)
{
    m_problem = QStringLiteral("malformed binary property list: %1 at byte offset %2").arg(what, QString::number(offset));
    return false;
}

// The bytes 01 02 give 0x0102, which is 258. Nothing is checked here: the caller must know that
// size bytes lie in the buffer and that size is at most 8.
quint64 BinaryReader::bigEndian(quint64 pos, int size) const
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | m_bytes[pos + quint64(i)];
    return value;
}

std::optional<QVariant> BinaryReader::read()
{
    constexpr quint64 kHeaderSize = 8;
    constexpr quint64 kTrailerSize = 32;
    if (m_size < 6 || std::memcmp(m_bytes, "bplist", 6) != 0) {
        fail(QStringLiteral("no header"), 0);
        return std::nullopt;
    }
    if (m_size < kHeaderSize || std::memcmp(m_bytes + 6, "00", 2) != 0) {
        fail(QStringLiteral("unsupported version"), 6);
        return std::nullopt;
    }
    // A header, one object byte and the trailer take 41 bytes. Without this test the subtraction
    // below would wrap around for input shorter than the trailer.
    if (m_size < kHeaderSize + 1 + kTrailerSize) {
        fail(QStringLiteral("too short for a trailer"), m_size);
        return std::nullopt;
    }
    const quint64 trailer = m_size - kTrailerSize;
    // The trailer is found from the end of the data, and its fields by position: one byte for the
    // width of an offset, one for the width of a reference, then three 8-byte numbers.
    m_offsetSize = m_bytes[trailer + 6];
    m_refSize = m_bytes[trailer + 7];
    m_objectCount = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    m_tableOffset = bigEndian(trailer + 24, 8);
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
        fail(QStringLiteral("offset or reference size out of range"), trailer + 6);
        return std::nullopt;
    }
    if (m_objectCount < 1 || top >= m_objectCount) {
        fail(QStringLiteral("object count or top object out of range"), trailer + 8);
        return std::nullopt;
    }
    // The table must start after at least one object byte and end before the trailer. Dividing the
    // room avoids a product that could wrap: 8 bytes of table with 2-byte offsets allow 4 objects.
    // Later lookups of a valid reference rely on this and do not check the table again.
    if (m_tableOffset <= kHeaderSize || m_tableOffset >= trailer
        || m_objectCount > (trailer - m_tableOffset) / quint64(m_offsetSize)) {
        fail(QStringLiteral("offset table out of range"), trailer + 24);
        return std::nullopt;
    }
    // The bounds checks on objects compare against this end, so it has to be set before the first
    // readObject.
    m_objectsEnd = m_tableOffset;
    m_valuesLeft = std::min<qint64>(kBinaryMaxValues, qint64(m_size) * kBinaryValuesPerByte);
    QVariant root;
    // The top reference is stored at trailer + 16, so that is the place to name if it proves bad.
    if (!readObject(top, trailer + 16, 0, root))
        return std::nullopt;
    return root;
}

// Turns an object number into the position of its marker byte. On success that lies after the
// 8-byte header and before the table, so the marker can be read at once. With the table at 200 and
// 2-byte offsets, object 3 has its entry at 206.
bool BinaryReader::objectOffset(quint64 ref, quint64 referrer, quint64 &offset)
{
    if (ref >= m_objectCount)
        return fail(QStringLiteral("object reference %1 out of range").arg(ref), referrer);
    const quint64 entry = m_tableOffset + ref * quint64(m_offsetSize);
    offset = bigEndian(entry, m_offsetSize);
    if (offset < 8 || offset >= m_objectsEnd)
        return fail(QStringLiteral("object offset out of range"), entry);
    return true;
}

// A low half of 0 to 14 is the count itself; 15 says that an integer object with the count
// follows. For the bytes 5F 10 14 the marker 10 announces one byte, the count is 0x14 or 20, and
// pos moves on by 2 to the first character.
bool BinaryReader::readCount(quint64 &pos, int info, quint64 objectStart, quint64 &count)
{
    if (info != 0xF) {
        count = quint64(info);
        return true;
    }
    // The length must be an integer object of 1, 2, 4 or 8 bytes, since bigEndian returns 64 bits.
    if (!fits(pos, 1) || (m_bytes[pos] >> 4) != 0x1 || (m_bytes[pos] & 0xF) > 3)
        return fail(QStringLiteral("malformed length"), objectStart);
    const int size = 1 << (m_bytes[pos] & 0xF);
    if (!fits(pos + 1, quint64(size)))
        return fail(QStringLiteral("truncated length"), objectStart);
    count = bigEndian(pos + 1, size);
    pos += 1 + quint64(size);
    return true;
}

// Decodes one object into out. For containers it calls readArray or readDict, which call back here
// with depth + 1 for their content. The referrer is the byte position that holds the reference,
// named in errors about the reference itself.
bool BinaryReader::readObject(quint64 ref, quint64 referrer, int depth, QVariant &out)
{
    // Counted per visit and not per object: a string referenced from ten places costs ten. This
    // bounds sharing that doubles at each level, which the cycle test lets through.
    if (--m_valuesLeft < 0)
        return fail(QStringLiteral("shared objects expand to too many values"), referrer);
    quint64 start = 0;
    if (!objectOffset(ref, referrer, start))
        return false;
    // The high four bits are the type and the low four a size or count: 0x5A is an ASCII string of
    // 10 characters.
    const int type = m_bytes[start] >> 4;
    const int info = m_bytes[start] & 0xF;
    quint64 pos = start + 1;
    switch (type) {
    case 0x0:
        // 0x08 is false and 0x09 is true. Other objects of this type, null among them, are
        // refused.
        if (info == 0x8 || info == 0x9) {
            out = info == 0x9;
            return true;
        }
        return fail(QStringLiteral("unsupported object 0x%1").arg(m_bytes[start], 2, 16, QChar(u'0')), start);
    case 0x1: {
        if (info > 4 || !fits(pos, quint64(1) << info))
            return fail(QStringLiteral("malformed integer"), start);
        // These widths are unsigned, so the single byte 0xFF is 255. A negative number needs at
        // least 8 bytes, where two's complement applies.
        if (info <= 2) {
            out = qlonglong(bigEndian(pos, 1 << info));
        } else if (info == 3) {
            out = qlonglong(qint64(bigEndian(pos, 8)));
        } else {
            // 128-bit: macOS uses it for values above INT64_MAX; anything wider than 64 bits is refused.
            const quint64 high = bigEndian(pos, 8);
            const quint64 low = bigEndian(pos + 8, 8);
            // When the high half is 0, this bit decides between the two QVariant types: 2^63 comes
            // out unsigned, 2^63 - 1 signed. When the high half is all ones it is plain sign
            // extension, accepted just when the low half is negative by itself.
            const bool lowIsNegative = (low >> 63) != 0;
            if (high == 0)
                out = lowIsNegative ? QVariant(qulonglong(low)) : QVariant(qlonglong(low));
            else if (high == std::numeric_limits<quint64>::max() && lowIsNegative)
                out = qlonglong(qint64(low));
            else
                return fail(QStringLiteral("integer out of range"), start);
        }
        return true;
    }
    case 0x2:
        if (info == 2 && fits(pos, 4)) {
            // bigEndian gives the bits as a host integer, so copying them into the float is
            // enough, whatever the byte order of the machine.
            const quint32 bits = quint32(bigEndian(pos, 4));
            float value;
            std::memcpy(&value, &bits, sizeof value);
            out = double(value);
            return true;
        }
        if (info == 3 && fits(pos, 8)) {
            const quint64 bits = bigEndian(pos, 8);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            out = value;
            return true;
        }
        return fail(QStringLiteral("malformed real"), start);
    case 0x3: {
        if (info != 3 || !fits(pos, 8))
            return fail(QStringLiteral("malformed date"), start);
        const quint64 bits = bigEndian(pos, 8);
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        // Outside years 1 to 9999 either way; checked before converting to an integer.
        constexpr double kLimit = 400.0e9;
        if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit)
            return fail(QStringLiteral("date out of range"), start);
        // floor goes towards the past on both sides of 2001: -0.5 becomes second -1, which is
        // 2000-12-31T23:59:59Z. A plain cast would round it up to midnight.
        const QDateTime date = QDateTime::fromSecsSinceEpoch(qint64(std::floor(seconds)) + kSecondsFrom1970To2001, Qt::UTC);
        if (!writableDate(date))
            return fail(QStringLiteral("date out of range"), start);
        out = date;
        return true;
    }
    case 0x4: {
        quint64 count = 0;
        if (!readCount(pos, info, start, count))
            return false;
        // Passing this test also keeps count within the size of the buffer, so the conversion to
        // qsizetype cannot overflow.
        if (!fits(pos, count))
            return fail(QStringLiteral("data runs past the objects"), start);
        out = QByteArray(reinterpret_cast<const char *>(m_bytes + pos), qsizetype(count));
        return true;
    }
    case 0x5: {
        quint64 count = 0;
        if (!readCount(pos, info, start, count))
            return false;
        if (!fits(pos, count))
            return fail(QStringLiteral("string runs past the objects"), start);
        // Latin-1 decoding would turn bytes from 0x80 up into other characters without complaint,
        // so they are refused first. Below that ASCII and Latin-1 agree.
        for (quint64 i = 0; i < count; ++i) {
            if (m_bytes[pos + i] >= 0x80)
                return fail(QStringLiteral("non-ASCII byte in an ASCII string"), pos + i);
        }
        out = QString::fromLatin1(reinterpret_cast<const char *>(m_bytes + pos), qsizetype(count));
        return true;
    }
    case 0x6: {
        quint64 count = 0;
        if (!readCount(pos, info, start, count))
            return false;
        // The count is in UTF-16 units of two bytes. Halving the room instead of doubling the
        // count avoids overflow: 9 bytes left allow 4 units.
        if (count > (m_objectsEnd - std::min(pos, m_objectsEnd)) / 2)
            return fail(QStringLiteral("string runs past the objects"), start);
        // The loop sets all units, so filling them beforehand would be wasted. A surrogate pair is
        // simply carried over as two units.
        QString text(qsizetype(count), Qt::Uninitialized);
        for (quint64 i = 0; i < count; ++i)
            text[qsizetype(i)] = QChar(char16_t(bigEndian(pos + 2 * i, 2)));
        out = std::move(text);
        return true;
    }
    case 0xA:
    case 0xD: {
        quint64 count = 0;
        if (!readCount(pos, info, start, count))
            return false;
        if (depth >= kPropertyListMaxDepth)
            return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth), start);
        const quint64 refsPerEntry = type == 0xD ? 2 : 1;
        // A dict entry takes two references and an array element one. With 2-byte references and
        // 10 bytes left, a dict can have 2 entries and an array 5 elements. readArray and readDict
        // rely on this and compute their positions unchecked.
        if (count > (m_objectsEnd - std::min(pos, m_objectsEnd)) / (quint64(m_refSize) * refsPerEntry))
            return fail(QStringLiteral("container runs past the objects"), start);
        if (m_openContainers.contains(ref))
            return fail(QStringLiteral("container contains itself"), start);
        // Held just while the content is read. A container used twice side by side passes, because
        // the first visit has removed it by the time of the second.
        m_openContainers.insert(ref);
        const bool ok = type == 0xA ? readArray(pos, count, depth, out) : readDict(pos, count, depth, out);
        m_openContainers.remove(ref);
        return ok;
    }
    default:
        // UIDs (keyed archives), sets and the newer types have no property-list counterpart.
        return fail(QStringLiteral("unsupported object 0x%1").arg(m_bytes[start], 2, 16, QChar(u'0')), start);
    }
}

bool BinaryReader::readArray(quint64 pos, quint64 count, int depth, QVariant &out)
{
    QVariantList list;
    // Reserves no more than the values still allowed, so a large count with little budget left
    // does not claim memory for elements that can never be read.
    list.reserve(qsizetype(std::min<quint64>(count, quint64(std::max<qint64>(m_valuesLeft, 0)))));
    for (quint64 i = 0; i < count; ++i) {
        const quint64 refPos = pos + i * quint64(m_refSize);
        QVariant element;
        if (!readObject(bigEndian(refPos, m_refSize), refPos, depth + 1, element))
            return false;
        list.append(std::move(element));
    }
    out = std::move(list);
    return true;
}

bool BinaryReader::readDict(quint64 pos, quint64 count, int depth, QVariant &out)
{
    QVariantMap map;
    // The key references all come first, then the value references. With pos 20, 1-byte references
    // and 3 entries, keys lie at 20 to 22 and values at 23 to 25, so 21 pairs with 24.
    const quint64 valuesPos = pos + count * quint64(m_refSize);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 keyPos = pos + i * quint64(m_refSize);
        QVariant key;
        if (!readObject(bigEndian(keyPos, m_refSize), keyPos, depth + 1, key))
            return false;
        // Without this test toString would quietly turn a number into a key, 5 into "5".
        if (key.typeId() != QMetaType::QString)
            return fail(QStringLiteral("dictionary key is not a string"), keyPos);
        const quint64 valuePos = valuesPos + i * quint64(m_refSize);
        QVariant value;
        if (!readObject(bigEndian(valuePos, m_refSize), valuePos, depth + 1, value))
            return false;
        // A repeated key keeps its last value, as in the XML reader.
        map.insert(key.toString(), std::move(value));
    }
    out = std::move(map);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// XML writing. By hand rather than through QXmlStreamWriter, which escapes '"' (macOS does not) and
// writes a carriage return as is (a reader then sees a line feed).

class XmlWriter
{
public:
    // Output grows while the value is walked, so after a failure bytes() holds the start of a torn
    // document and must not be used.
    bool writeDocument(const QVariant &value);
    const QByteArray &bytes() const { return m_out; }
    const QString &problem() const { return m_problem; }

private:
    bool fail(const QString &what)
    {
        m_problem = what;
        return false;
    }
    void indent(int level) { m_out.append(qsizetype(level), '\t'); }
    bool appendText(const QString &text);
    bool writeValue(const QVariant &value, int level);
    bool writeDict(const QVariantMap &map, int level);
    bool writeArray(const QVariantList &list, int level);
    void writeData(const QByteArray &data, int level);
    bool writeDate(const QDateTime &date);
    void writeReal(double value);

    QByteArray m_out;
    QString m_problem;
};

bool XmlWriter::writeDocument(const QVariant &value)
{
    m_out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\">\n");
    if (!writeValue(value, 0))
        return false;
    m_out += "</plist>\n";
    return true;
}

// Escapes one text for element content. It fails on characters that XML 1.0 cannot hold even in
// escaped form, such as U+0000, because a reader would reject the whole document.
bool XmlWriter::appendText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool allowed = (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) || c == u'\t' || c == u'\n' || c == u'\r';
        // A low surrogate met here has no partner, since the branch for pairs below steps over the
        // low half of a valid pair.
        if (!allowed || QChar::isLowSurrogate(c)
            || (QChar::isHighSurrogate(c) && (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())))
            return fail(QStringLiteral("text holds U+%1, which XML cannot carry")
                            .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0')));
        if (QChar::isHighSurrogate(c)) {
            escaped += text[i];
            escaped += text[++i];
            continue;
        }
        switch (c) {
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'\r':
            escaped += QStringLiteral("&#13;");
            break;
        default:
            escaped += QChar(c);
        }
    }
    m_out += escaped.toUtf8();
    return true;
}

// Containers are handed on before the indentation, because writeDict and writeArray write their
// own. The choice goes by the stored type and not by what could be converted, so the string "12"
// stays a string.
bool XmlWriter::writeValue(const QVariant &value, int level)
{
    const int type = value.typeId();
    switch (type) {
    case QMetaType::QVariantMap:
        return writeDict(value.toMap(), level);
    case QMetaType::QVariantHash: {
        // The order of a hash can differ between runs. Sorting through a map makes equal values
        // give equal documents.
        QVariantMap sorted;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return writeDict(sorted, level);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return writeArray(value.toList(), level);
    default:
        break;
    }

    indent(level);
    switch (type) {
    case QMetaType::QString:
        m_out += "<string>";
        if (!appendText(value.toString()))
            return false;
        m_out += "</string>\n";
        return true;
    case QMetaType::QUrl:
        m_out += "<string>";
        // The format has no element for URLs, so this one comes back as a plain string when read.
        if (!appendText(value.toUrl().toString(QUrl::FullyEncoded)))
            return false;
        m_out += "</string>\n";
        return true;
    case QMetaType::Bool:
        m_out += value.toBool() ? "<true/>\n" : "<false/>\n";
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        m_out += "<integer>" + QByteArray::number(value.toLongLong()) + "</integer>\n";
        return true;
    // Kept apart from the signed types because toLongLong would turn values above INT64_MAX
    // negative.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        m_out += "<integer>" + QByteArray::number(value.toULongLong()) + "</integer>\n";
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        writeReal(value.toDouble());
        return true;
    case QMetaType::QDateTime:
        return writeDate(value.toDateTime());
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        // A date without a time becomes midnight UTC. An invalid one is passed on as an invalid
        // QDateTime, so that writeDate reports it.
        return writeDate(date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime());
    }
    case QMetaType::QByteArray:
        writeData(value.toByteArray(), level);
        return true;
    default:
        // The format has no null, so one invalid value fails the whole document instead of being
        // left out.
        if (!value.isValid())
            return fail(QStringLiteral("cannot write an invalid value"));
        return fail(QStringLiteral("cannot write a value of type %1").arg(QString::fromLatin1(value.typeName())));
    }
}

bool XmlWriter::writeDict(const QVariantMap &map, int level)
{
    // The level counts the containers around this one, as the depth in the readers does, so
    // nesting accepted here can also be read back.
    if (level >= kPropertyListMaxDepth)
        return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
    indent(level);
    if (map.isEmpty()) {
        m_out += "<dict/>\n";
        return true;
    }
    m_out += "<dict>\n";
    // QVariantMap orders keys by UTF-16 code units, as macOS sorts them.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        indent(level + 1);
        m_out += "<key>";
        if (!appendText(it.key()))
            return false;
        m_out += "</key>\n";
        if (!writeValue(it.value(), level + 1))
            return false;
    }
    indent(level);
    m_out += "</dict>\n";
    return true;
}

bool XmlWriter::writeArray(const QVariantList &list, int level)
{
    if (level >= kPropertyListMaxDepth)
        return fail(QStringLiteral("containers nested deeper than %1").arg(kPropertyListMaxDepth));
    indent(level);
    if (list.isEmpty()) {
        m_out += "<array/>\n";
        return true;
    }
    m_out += "<array>\n";
    for (const QVariant &element : list) {
        if (!writeValue(element, level + 1))
            return false;
    }
    indent(level);
    m_out += "</array>\n";
    return true;
}

void XmlWriter::writeData(const QByteArray &data, int level)
{
    // Lines of 76 characters less 8 for each tab of indentation, indentation counted up to 8 tabs.
    const int lineLength = 76 - 8 * std::min(level, 8);
    const QByteArray encoded = data.toBase64();
    m_out += "<data>\n";
    // At level 2 a line has 60 characters, and from level 8 on it has 12, so the loop always moves
    // forward. When the data is read, parseData skips the tabs and line breaks added here.
    for (qsizetype pos = 0; pos < encoded.size(); pos += lineLength) {
        indent(level);
        m_out.append(encoded.constData() + pos, std::min<qsizetype>(lineLength, encoded.size() - pos));
        m_out += '\n';
    }
    indent(level);
    m_out += "</data>\n";
}

bool XmlWriter::writeDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    if (!date.isValid())
        return fail(QStringLiteral("cannot write an invalid date"));
    if (!writableDate(utc))
        return fail(QStringLiteral("date %1 is outside years 1 to 9999").arg(utc.toString(Qt::ISODate)));
    const QDate day = utc.date();
    const QTime time = utc.time();
    // The year must be padded, since parseDate reads exactly four digits: year 33 is written as
    // 0033. Milliseconds are dropped, as the readers drop fractions.
    m_out += "<date>"
        + QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(), day.day(), time.hour(),
                            time.minute(), time.second())
              .toLatin1()
        + "</date>\n";
    return true;
}

void XmlWriter::writeReal(double value)
{
    m_out += "<real>";
    if (std::isnan(value)) {
        // parseReal reads these names back, after dropping the plus of "+infinity".
        m_out += "nan";
    } else if (std::isinf(value)) {
        m_out += value > 0 ? "+infinity" : "-infinity";
    } else if (value == 0) {
        // Negative zero equals 0 as well and is written without its sign.
        m_out += "0.0";
    } else {
        // printf's "%.17g", which macOS uses, without the C library's locale.
        char buffer[64];
        // 17 significant digits are enough to read back the same double, though 0.1 is written as
        // 0.10000000000000001. The longest results take 24 characters, well within the buffer.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
        m_out.append(buffer, result.ptr - buffer);
    }
    m_out += "</real>\n";
}

// The first six bytes choose the reader, and there is no second try: a binary list of an unknown
// version fails as binary and is not read as XML.
QVariant parse(const QByteArray &data, const QString &source)
{
    if (data.startsWith("bplist")) {
        BinaryReader reader(data);
        if (auto value = reader.read())
            return std::move(*value);
        report(source, reader.problem());
        return {};
    }
    XmlReader reader(data);
    if (auto value = reader.read())
        return std::move(*value);
    report(source, reader.problem());
    return {};
}

// An empty result can stand for failure because a finished document holds at least its header
// lines.
QByteArray serialise(const QVariant &value, const QString &source)
{
    XmlWriter writer;
    if (!writer.writeDocument(value)) {
        report(source, writer.problem());
        return {};
    }
    return writer.bytes();
}

}  // namespace

QVariant propertyListFromData(const QByteArray &data)
{
    return parse(data, QString());
}

QByteArray propertyListData(const QVariant &value)
{
    return serialise(value, QString());
}

QVariant readPropertyListFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is not logged, while one that exists but cannot be opened is. The caller
        // gets an invalid QVariant in both cases.
        if (QFileInfo::exists(path))
            report(path, QStringLiteral("unable to open (%1)").arg(file.errorString()));
        return {};
    }
    const QString tooLarge = QStringLiteral("larger than %1 bytes, not read").arg(kPropertyListMaxFileSize);
    // Spares reading a regular file that is already over the cap. The loop tests again, because
    // size() can be 0 for a device and a file can grow meanwhile.
    if (file.size() > kPropertyListMaxFileSize) {
        report(path, tooLarge);
        return {};
    }
    // In chunks, so that a device that never ends is stopped at the cap.
    QByteArray data;
    for (;;) {
        const QByteArray chunk = file.read(kFileReadChunk);
        if (chunk.isEmpty())
            break;
        data += chunk;
        // Tested after each chunk, so the data held exceeds the cap by one chunk at most.
        if (data.size() > kPropertyListMaxFileSize) {
            report(path, tooLarge);
            return {};
        }
    }
    // read returns an empty array at the end of the file and on an error alike, so the loop stops
    // the same way for both. Without this test a partly read file would be parsed.
    if (file.error() != QFileDevice::NoError) {
        report(path, QStringLiteral("unable to read (%1)").arg(file.errorString()));
        return {};
    }
    return parse(data, path);
}

bool writePropertyListFile(const QString &path, const QVariant &value)
{
    // Serialising comes before the file is opened, so a value that cannot be written leaves the
    // existing file alone.
    const QByteArray bytes = serialise(value, path);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and commit puts it in place of the old one. A failed
    // open or a short write ends the condition before commit runs, so the old content stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        report(path, QStringLiteral("unable to write (%1)").arg(file.errorString()));
        return false;
    }
    return true;
}
