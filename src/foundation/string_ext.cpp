/*
 * Free functions that search, split, escape, decode and hash QString texts, holding nothing
 * between calls, so each result depends on the arguments alone. Pattern functions share one path:
 * a pattern is compiled, the text is copied with its unpaired surrogates replaced, and the offsets
 * found in the copy are used to cut the result from the original. URL encoding and MD5 start from
 * the same UTF-8 conversion, and the URL, XML and HTML decoders share one hex digit reader.
 * Positions count UTF-16 code units and -1 means not found. Where a text result can fail, a null
 * QString means failure and an empty one is a real answer.
 */
#include "foundation/string_ext.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool hasOption(StringSearchOption options, StringSearchOption option)
{
    return (options & option) != StringSearchOption::None;
}

// A successful result is never null, so that null can mean "no result".
QString nonNull(QString s)
{
    return s.isNull() ? u""_s : s;
}

// UTF-8 of the text; an unpaired surrogate becomes U+FFFD (QString::toUtf8 would write "?").
QByteArray utf8Bytes(QStringView s)
{
    QByteArray out;
    // Three bytes per code unit is the upper bound: a surrogate pair takes four bytes but spends
    // two units.
    out.reserve(s.size() * 3);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = s[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(char16_t(cp), s[i + 1].unicode());
            // The low half has been used up here; without this step it would be read again and
            // written as U+FFFD.
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // For example U+20AC gives E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are 2, and
            // the last six are 0x2C.
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The regular-expression engine refuses to search text with unpaired surrogates at all. Putting
// U+FFFD in their place keeps every index, so ranges found here are ranges of the original.
QString matchableText(const QString &s)
{
    // The copy shares its data with s until the first replacement, so well-formed text is scanned
    // but not duplicated.
    QString out = s;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// Compiled pattern, or nothing for a null or invalid one (both find nothing, silently).
std::optional<QRegularExpression> compilePattern(const QString &pattern, bool caseInsensitive)
{
    // Only a null pattern is refused here; an empty one compiles and matches the empty text at the
    // start.
    if (pattern.isNull())
        return std::nullopt;
    // With Unicode properties on, classes such as \w and \d also take letters and digits outside
    // ASCII.
    QRegularExpression::PatternOptions opts = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        opts |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(pattern, opts);
    if (!re.isValid())
        return std::nullopt;
    return re;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Last occurrence of a non-empty needle. Qt 6.4's lastIndexOf, when told to start at the very end,
// looks one code unit past it for a one-unit needle (and finds the terminating NUL), so the start is
// always given as the last place where the needle fits.
qint64 lastIndexIn(QStringView haystack, QStringView needle, Qt::CaseSensitivity cs)
{
    const qsizetype start = haystack.size() - needle.size();
    return start < 0 ? -1 : haystack.lastIndexOf(needle, start, cs);
}

// Searches one text for one needle under fixed options, from any start; the pattern and the
// matchable copy of the text are prepared once, so enumerating stays linear in the matches.
class Finder
{
public:
    // The text and the needle are kept as references, so both must outlive the Finder; a temporary
    // may be passed only when the search ends within the same expression.
    Finder(const QString &text, const QString &needle, StringSearchOption options)
        : m_text(text), m_needle(needle),
          m_cs(hasOption(options, StringSearchOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive),
          m_anchored(hasOption(options, StringSearchOption::Anchored)),
          m_backwards(hasOption(options, StringSearchOption::Backwards)),
          m_regex(hasOption(options, StringSearchOption::RegularExpression))
    {
        if (m_regex && !needle.isEmpty()) {
            // For a null or invalid pattern m_re stays empty, and every later search then answers
            // no match. The subject copy is made only when there is a pattern to run on it.
            m_re = compilePattern(needle, m_cs == Qt::CaseInsensitive);
            if (m_re)
                m_subject = matchableText(text);
        }
    }

    // First occurrence within text[from, end); the rest counts as a text of its own, so "^" and
    // look-behind of a pattern stop at its start.
    StringRange find(qint64 from) const
    {
        // Starting exactly at the end is allowed, since a pattern such as "$" can still match the
        // empty rest there; a literal needle is never empty and so finds nothing.
        const qint64 length = m_text.size();
        if (m_needle.isEmpty() || from < 0 || from > length)
            return {};
        // A pattern search leaves here, so the Backwards option only affects literal needles.
        if (m_regex)
            return findPattern(from);
        const QStringView rest = QStringView(m_text).mid(qsizetype(from));
        const qint64 n = m_needle.size();
        qint64 found = -1;
        // Both anchored cases test one place only: the end of the rest when backwards, its start
        // otherwise. For "ab" in "abcab" from 1 the rest is "bcab", found is 4 - 2 = 2 and the
        // location returned is 1 + 2 = 3.
        if (m_anchored && m_backwards)
            found = rest.endsWith(m_needle, m_cs) ? rest.size() - n : -1;
        else if (m_anchored)
            found = rest.startsWith(m_needle, m_cs) ? 0 : -1;
        else if (m_backwards)
            found = lastIndexIn(rest, m_needle, m_cs);
        else
            found = rest.indexOf(QStringView(m_needle), 0, m_cs);
        if (found < 0)
            return {};
        return {from + found, n};
    }

private:
    StringRange findPattern(qint64 from) const
    {
        if (!m_re)
            return {};
        const QStringView rest = QStringView(m_subject).mid(qsizetype(from));
        QRegularExpression::MatchOptions opts = m_anchored ? QRegularExpression::AnchorAtOffsetMatchOption
                                                           : QRegularExpression::NoMatchOption;
        // The subject holds no unpaired surrogate, so the engine's validity pass (linear in the rest,
        // on every call) can be skipped, unless the rest starts inside a pair, which a pattern
        // matching single code units ("\C") can cause.
        if (rest.isEmpty() || !rest.front().isLowSurrogate())
            opts |= QRegularExpression::DontCheckSubjectStringMatchOption;
        const QRegularExpressionMatch m = m_re->match(rest, 0, QRegularExpression::NormalMatch, opts);
        if (!m.hasMatch())
            return {};
        // The engine counts from the start of the rest, so from is added back to give a position
        // in the whole text.
        return {from + m.capturedStart(0), m.capturedLength(0)};
    }

    const QString &m_text;
    const QString &m_needle;
    Qt::CaseSensitivity m_cs;
    bool m_anchored;
    bool m_backwards;
    bool m_regex;
    // Empty unless a pattern search was asked for with a valid pattern.
    std::optional<QRegularExpression> m_re;
    // The text with unpaired surrogates replaced, index for index the same length as m_text; left
    // empty for literal searches.
    QString m_subject;
};

// Replacement text of one match. "$" and digits name a group ("$0" the whole match), the digits taken
// while they still name an existing group ("$12" with one group is group 1 then "2"); a group that does
// not exist or took no part gives nothing. Backslashes are literal: a template is plain text with
// references, never an escape language.
void appendExpandedTemplate(QString &out, const QString &templ, const QStringView subject,
                            const QRegularExpressionMatch &m, int groupCount)
{
    const qsizetype n = templ.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = templ.at(i);
        // A "$" at the end of the template or before anything but an ASCII digit is copied as it
        // is, so "$$1" gives a "$" followed by group 1.
        if (c != u'$' || i + 1 >= n || !isAsciiDigit(templ.at(i + 1))) {
            out.append(c);
            continue;
        }
        // The first digit always counts; further digits only while they still name a group.
        qsizetype j = i + 1;
        int group = templ.at(j).unicode() - u'0';
        ++j;
        while (j < n && isAsciiDigit(templ.at(j))) {
            // With 12 groups "$123" reads 1, then 12, and stops at 123, giving group 12 followed
            // by "3". Stopping as soon as the number exceeds groupCount also keeps it from
            // overflowing on a long row of digits.
            const int next = group * 10 + (templ.at(j).unicode() - u'0');
            if (next > groupCount)
                break;
            group = next;
            ++j;
        }
        // The first digit is taken unchecked, so the group may still be too large here: "$9" in a
        // pattern with two groups adds nothing.
        if (group <= groupCount && m.hasCaptured(group))
            out.append(subject.mid(m.capturedStart(group), m.capturedLength(group)));
        // The loop's own increment then lands on the first character after the reference.
        i = j - 1;
    }
}

// The characters XML 1.0 allows in a document: tab, line feed and carriage return are the only
// controls below 0x20, and surrogates, U+FFFE and U+FFFF are excluded.
bool isXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD)
        || (cp >= 0x10000 && cp <= 0x10FFFF);
}

} // namespace

// --- Search and comparison ---

qint64 indexOfCharacter(const QString &s, QChar c)
{
    return s.indexOf(c);
}

bool containsCharacter(const QString &s, QChar c)
{
    return s.contains(c);
}

// Counts in one pass over s, with each listed character weighted by how often it is listed.
// "banana" with "aan" gives a weight 2 and n weight 1, so the result is 3 * 2 + 2 * 1 = 8.
qint64 countOfCharacters(const QString &s, const QString &characters)
{
    QHash<char16_t, qint64> weight;
    for (const QChar c : characters)
        ++weight[c.unicode()];
    if (weight.isEmpty())
        return 0;
    qint64 count = 0;
    for (const QChar c : s)
        count += weight.value(c.unicode(), 0);
    return count;
}

// An empty needle counts as not found, whereas QString::indexOf would report it at 0.
qint64 indexOfString(const QString &s, const QString &needle)
{
    return needle.isEmpty() ? -1 : s.indexOf(needle);
}

qint64 lastIndexOfString(const QString &s, const QString &needle)
{
    return needle.isEmpty() ? -1 : lastIndexIn(s, needle, Qt::CaseSensitive);
}

qint64 indexOfString(const QString &s, const QString &needle, StringSearchOption options)
{
    return Finder(s, needle, options).find(0).location;
}

// A start at or past the end answers -1. The start is widened before the comparison, so a large
// unsigned value cannot turn negative and be taken by Qt as counted from the end.
qint64 indexOfString(const QString &s, const QString &needle, quint32 from)
{
    if (needle.isEmpty() || qint64(from) >= s.size())
        return -1;
    return s.indexOf(needle, qsizetype(from));
}

// An empty prefix is no prefix here, although QString::startsWith would accept it; endsWith treats
// an empty suffix alike.
bool startsWith(const QString &s, const QString &prefix)
{
    return !prefix.isEmpty() && s.startsWith(prefix);
}

bool endsWith(const QString &s, const QString &suffix)
{
    return !suffix.isEmpty() && s.endsWith(suffix);
}

// QString comparison treats null and empty as equal, so a null text and "" are not reported as
// different.
bool isNotEqualToString(const QString &s, const QString &other)
{
    return s != other;
}

// A null other equals nothing, not even a null s, while an empty but non-null other does equal a
// null or empty s.
bool isEqualToStringIgnoringCase(const QString &s, const QString &other)
{
    return !other.isNull() && s.compare(other, Qt::CaseInsensitive) == 0;
}

bool isWhitespaceCharacterAtIndex(const QString &s, qint64 index)
{
    // Positions outside the text count as whitespace, so a test of the neighbours of a word also
    // holds at both ends of the text.
    if (index < 0 || index >= s.size())
        return true;
    // QChar::isSpace covers the separator categories plus tab, LF, VT, FF, CR and NEL.
    return s.at(qsizetype(index)).isSpace();
}

// Takes the characters from from up to but not including to. A negative to counts back from the
// end: on "abcdef", 1 and -1 give to = 5 and so "bcde". A negative from is not counted back but
// raised to 0.
QString substring(const QString &s, qint64 from, qint64 to)
{
    const qint64 length = s.size();
    if (to < 0)
        to += length;
    // Clamping must follow the adjustment above, since a to such as -10 on six characters is still
    // negative afterwards and has to become 0, which gives the empty text.
    from = std::clamp<qint64>(from, 0, length);
    to = std::clamp<qint64>(to, 0, length);
    if (to <= from)
        return u""_s;
    return s.mid(qsizetype(from), qsizetype(to - from));
}

// Calls the block for successive matches, each search starting where the last match ended, so "aa"
// in "aaaa" is reported at 0 and 2. With Anchored each match must touch the one before it: "ab" in
// "ababx" gives 0 and 2, then ends. The block ends the walk by setting stop.
void enumerateRangeOfString(const QString &s, const QString &needle, StringSearchOption options,
                            const std::function<void(qint64 location, qint64 length, bool &stop)> &block)
{
    if (!block)
        return;
    const qint64 length = s.size();
    const Finder finder(s, needle, options);
    qint64 position = 0;
    // No search starts at the very end, so "a*" on "ba" reports an empty match at 0 and "a" at 1,
    // but nothing at 2.
    while (position < length) {
        const StringRange r = finder.find(position);
        if (r.location < 0)
            return;
        bool stop = false;
        block(r.location, r.length, stop);
        if (stop)
            return;
        qint64 next = r.location + r.length;
        if (r.length == 0) {
            // An empty match would be found again at the same place: step over one code point.
            next = r.location + 1;
            // An empty match may lie at the end of the text, as with "$"; testing next first keeps
            // both character reads inside the text.
            if (next < length && s.at(qsizetype(r.location)).isHighSurrogate()
                && s.at(qsizetype(next)).isLowSurrogate())
                ++next;
        }
        position = next;
    }
}

// --- Building and splitting ---

QString stringByReplacing(const QString &s, const QString &target, const QString &replacement)
{
    // Qt would insert the replacement around every character for an empty target.
    if (target.isEmpty())
        return s;
    QString out = s;
    return out.replace(target, replacement);
}

QString trim(const QString &s)
{
    // Only these four characters are removed; other Unicode spaces such as a no-break space stay,
    // unlike with QString::trimmed.
    const auto trimmed = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && trimmed(s.at(begin)))
        ++begin;
    while (end > begin && trimmed(s.at(end - 1)))
        --end;
    if (begin == 0 && end == s.size())
        return s;
    return s.mid(begin, end - begin);
}

QStringList split(const QString &s, const QString &separators)
{
    return splitUsing(s, separators, false);
}

// Cuts s at every code unit found in separators. Empty pieces are dropped, so "a,,b" at "," gives
// "a" and "b"; when inclusive, each separator is a token of its own and the result is "a", ",",
// ",", "b".
QStringList splitUsing(const QString &s, const QString &separators, bool inclusive)
{
    // Null separators mean line feed, tab and space, whereas empty ones separate nothing and leave
    // a non-empty text as one token.
    const QString seps = separators.isNull() ? u"\n\t "_s : separators;
    // A long separator list would make each step a long scan: look code units up in a table instead.
    std::vector<bool> table;
    if (seps.size() > 8) {
        // One bit for every possible code unit, so the lookup needs no bounds check.
        table.assign(0x10000, false);
        for (const QChar c : seps)
            table[c.unicode()] = true;
    }
    const auto isSeparator = [&](QChar c) { return table.empty() ? seps.contains(c) : bool(table[c.unicode()]); };

    QStringList tokens;
    qsizetype start = 0;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (!isSeparator(c))
            continue;
        if (i > start)
            tokens.append(s.mid(start, i - start));
        if (inclusive)
            tokens.append(QString(c));
        start = i + 1;
    }
    if (n > start)
        tokens.append(s.mid(start));
    return tokens;
}

QString normalizeNL(const QString &s)
{
    QString out = s;
    // Pairs must go first: replacing single carriage returns before them would turn each "\r\n"
    // into two line feeds.
    out.replace(u"\r\n"_s, u"\n"_s);
    out.replace(u'\r', u'\n');
    return out;
}

// Only the first code point changes and the rest keeps its case. A surrogate pair is joined first,
// because neither half has a case mapping of its own.
QString capitalizedFirstChar(const QString &s)
{
    if (s.isEmpty())
        return s;
    qsizetype firstLength = 1;
    char32_t first = s.at(0).unicode();
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) {
        first = QChar::surrogateToUcs4(s.at(0), s.at(1));
        firstLength = 2;
    }
    // Title case differs from upper case for a few letters: U+01C6 becomes U+01C5 here, not
    // U+01C4.
    const char32_t title = QChar::toTitleCase(first);
    return QString::fromUcs4(&title, 1) + s.mid(firstLength);
}

QString stringByGeneratingUUID()
{
    // Qt writes the digits in lower case, hence the conversion.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// --- Escaping and encoding ---

QString URLEncodedString(const QString &s)
{
    // RFC 3986 section 2.3 unreserved and section 2.2 reserved, less the four that carry meaning in
    // a query ("?", "=", "&", "+") and the three that cannot stand in a path: "#" would start a
    // fragment, "[" and "]" belong to hosts only. Encoded names then always link to their file.
    static constexpr std::string_view kept = "-._~:/@!$'()*,;";
    static constexpr char hex[] = "0123456789ABCDEF";
    // Escapes stand for UTF-8 bytes, not characters, so "é?" becomes "%C3%A9%3F". "%" is not among
    // the kept characters, so encoding a text twice escapes its escapes.
    const QByteArray bytes = utf8Bytes(s);
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and the shift below would
        // index before the start of hex.
        const auto b = static_cast<unsigned char>(ch);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || (b < 0x80 && kept.find(char(b)) != std::string_view::npos);
        if (keep) {
            out.append(QLatin1Char(ch));
        } else {
            out.append(u'%');
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return nonNull(out);
}

QString stringURLEncoded(const QString &s)
{
    return URLEncodedString(s);
}

// Strict decoding: a cut-off escape, a non-hexadecimal digit or bytes that are not UTF-8 make the
// whole result null, so "100%" gives null. A "+" stays a plus sign and is not read as a space.
QString decodeURL(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (s.at(i) != u'%') {
            out.append(s.at(i));
            ++i;
            continue;
        }
        // A run of consecutive escapes is one byte sequence: a character's bytes may not be split by
        // literal text.
        QByteArray bytes;
        while (i < n && s.at(i) == u'%') {
            if (i + 2 >= n)
                return QString();
            const int high = hexDigitValue(s.at(i + 1));
            const int low = hexDigitValue(s.at(i + 2));
            if (high < 0 || low < 0)
                return QString();
            bytes.append(char(high * 16 + low));
            i += 3;
        }
        // Stateless makes a sequence cut short at the end of the run an error instead of something
        // kept for a next call, so "%C3" alone is refused. The other flag keeps a leading U+FEFF
        // as a character.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The type has to be spelled out: decode returns an object that converts only when made
        // into a QString, and hasError below is meaningful only after that.
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError())
            return QString();
        out.append(decoded);
    }
    return nonNull(out);
}

// Each character is looked at once, so the "&" of an entity just written is not escaped again:
// "a<b & c" becomes "a&lt;b &amp; c". Characters XML forbids pass through unchanged.
QString XMLEncodedString(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&': out.append(u"&amp;"); break;
        case u'<': out.append(u"&lt;"); break;
        case u'>': out.append(u"&gt;"); break;
        case u'"': out.append(u"&quot;"); break;
        case u'\'': out.append(u"&apos;"); break;
        default: out.append(c);
        }
    }
    return out;
}

QString stringXMLEncoded(const QString &s)
{
    return XMLEncodedString(s);
}

// Decodes the five predefined entities and numeric references in one pass. Output is not read
// again, so "&amp;lt;" becomes "&lt;" and not "<". Whatever is not a valid reference stays in the
// text as it was.
QString decodeXML(const QString &s)
{
    static constexpr std::pair<std::u16string_view, char16_t> predefined[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''},
    };
    const QStringView text(s);
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'&') {
            out.append(text[i]);
            ++i;
            continue;
        }
        const QStringView rest = text.mid(i);
        bool replaced = false;
        for (const auto &[entity, code] : predefined) {
            if (rest.startsWith(QStringView(entity))) {
                out.append(QChar(code));
                i += qsizetype(entity.size());
                replaced = true;
                break;
            }
        }
        // The shortest numeric reference, such as "&#9;", has four units, which also makes rest[2]
        // readable. Only a lower-case "x" marks hexadecimal, as in XML.
        if (!replaced && rest.size() >= 4 && rest[1] == u'#') {
            const bool isHex = rest[2] == u'x';
            const int base = isHex ? 16 : 10;
            qsizetype j = isHex ? 3 : 2;
            const qsizetype digitsStart = j;
            char32_t value = 0;
            bool inRange = true;
            while (j < rest.size()) {
                const int d = hexDigitValue(rest[j]);
                if (d < 0 || d >= base)
                    break;
                // Leading zeros are allowed in any number; a value past the last code point is not.
                value = value * char32_t(base) + char32_t(d);
                // Checking after every digit keeps the next step within 32 bits, as 0x10FFFF * 16
                // + 15 still fits.
                if (value > 0x10FFFF) {
                    inRange = false;
                    break;
                }
                ++j;
            }
            // For "&#x41;" the digits give 65 and j stops at 5 on the ";", so six units are
            // consumed. No digits, no ";" or a forbidden character such as "&#0;" leaves the
            // reference undecoded.
            if (inRange && j > digitsStart && j < rest.size() && rest[j] == u';' && isXmlChar(value)) {
                out.append(QString::fromUcs4(&value, 1));
                i += j + 1;
                replaced = true;
            }
        }
        // Only the "&" is copied; the text after it goes through the loop as ordinary characters.
        if (!replaced) {
            out.append(u'&');
            ++i;
        }
    }
    return out;
}

// The table is asked first, and a code unit above 127 without an entry becomes a decimal reference
// only when escapingUnicode is set: U+20AC would be written "&#8364;". Otherwise it is copied.
QString stringByEscapingHTMLUsingTable(const QString &s, std::span<const HtmlEntity> table, bool escapingUnicode)
{
    if (s.isEmpty())
        return s;
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (const HtmlEntity *e = findHtmlEntity(table, c.unicode())) {
            out.append(QStringView(e->entity));
        } else if (escapingUnicode && c.unicode() > 127) {
            out.append(u"&#"_s + QString::number(c.unicode()) + u';');
        } else {
            out.append(c);
        }
    }
    return out;
}

QString stringByEscapingForHTML(const QString &s)
{
    return stringByEscapingHTMLUsingTable(s, markupHtmlEntities(), false);
}

QString stringByEscapingForAsciiHTML(const QString &s)
{
    return stringByEscapingHTMLUsingTable(s, fullHtmlEntities(), true);
}

// Decodes named and numeric references by walking from the last "&" to the first, then builds the
// result once. An unknown or malformed reference is left as it stands, and a text with nothing to
// replace is returned as is.
QString stringByUnescapingFromHTML(const QString &s)
{
    const QStringView text(s);
    qsizetype amp = text.lastIndexOf(u'&');
    if (amp < 0)
        return s;

    // Replacements are found right to left on the original text; they never overlap, since each
    // candidate ends before the "&" examined just before it.
    struct Replacement
    {
        qsizetype start;
        qsizetype length;
        char16_t code;
    };
    std::vector<Replacement> replacements;
    constexpr qsizetype shortest = 4; // "&lt;"
    constexpr qsizetype longest = 10; // "&thetasym;"
    qsizetype regionEnd = text.size();
    while (amp >= 0) {
        // Only the first ";" of the region counts; one further away than `longest` rules the "&" out.
        const qsizetype searchEnd = std::min(regionEnd, amp + longest);
        const qsizetype semicolon = text.mid(amp, searchEnd - amp).indexOf(u';');
        if (semicolon >= 0) {
            const qsizetype length = semicolon + 1;
            const QStringView candidate = text.mid(amp, length);
            if (length >= shortest && length <= longest) {
                std::optional<char16_t> code;
                if (candidate[1] == u'#') {
                    const bool isHex = candidate[2] == u'x' || candidate[2] == u'X';
                    // The candidate has at least four units and ends in ";", so cutting that off
                    // is always possible; "&#x;" leaves no digits and is refused.
                    const QStringView digits = candidate.mid(isHex ? 3 : 2).chopped(1);
                    const int base = isHex ? 16 : 10;
                    qint64 value = 0;
                    bool ok = !digits.isEmpty();
                    for (const QChar d : digits) {
                        const int v = hexDigitValue(d);
                        if (v < 0 || v >= base) {
                            ok = false;
                            break;
                        }
                        value = value * base + v; // at most 7 digits: cannot overflow
                    }
                    // The result has to fit a single code unit, so "&#0;", "&#65535;" and anything
                    // larger stay undecoded.
                    if (ok && value >= 1 && value <= 65534)
                        code = char16_t(value);
                } else {
                    for (const HtmlEntity &e : fullHtmlEntities()) {
                        // Names are compared exactly, including their case, with "&" and ";" as
                        // part of the entity.
                        if (candidate == QStringView(e.entity)) {
                            code = e.code;
                            break;
                        }
                    }
                }
                if (code)
                    replacements.push_back({amp, length, *code});
            }
        }
        // The next candidate must close before this "&": in "&&lt;" the first "&" finds no ";" in
        // its region and stays, giving "&<".
        regionEnd = amp;
        amp = amp > 0 ? text.first(amp).lastIndexOf(u'&') : -1;
    }
    if (replacements.empty())
        return s;

    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    // The replacements were stored right to left, so walking them backwards gives text order.
    // "x&lt;y&gt;z" holds starts 6 and 1: from 1 come "x" and "<" with copied at 5, from 6 come
    // "y" and ">" with copied at 10, and the tail is "z".
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        out.append(text.mid(copied, it->start - copied));
        out.append(QChar(it->code));
        copied = it->start + it->length;
    }
    out.append(text.mid(copied));
    return out;
}

// --- Regular expressions ---

bool matches(const QString &s, const QString &pattern)
{
    const auto re = compilePattern(pattern, true);
    return re && re->match(matchableText(s)).hasMatch();
}

// Gives the first group when the pattern has groups, else the whole match: "(\d+)px" on "12px
// 34px" gives "12". Null means no match or a first group that took no part, while a group that
// matched nothing gives an empty text.
QString matchFirst(const QString &s, const QString &pattern)
{
    const auto re = compilePattern(pattern, true);
    if (!re)
        return QString();
    const QRegularExpressionMatch m = re->match(matchableText(s));
    if (!m.hasMatch())
        return QString();
    const int group = re->captureCount() > 0 ? 1 : 0;
    if (!m.hasCaptured(group))
        return QString();
    return nonNull(s.mid(m.capturedStart(group), m.capturedLength(group)));
}

// Returns one flat list: for each match the whole match, then its groups. Groups that took no part
// are left out, so the number of entries per match can vary: "(a)(b)?" on "ab a" gives "ab", "a",
// "b", "a", "a".
QStringList matchAll(const QString &s, const QString &pattern)
{
    const auto re = compilePattern(pattern, true);
    if (!re)
        return {};
    QStringList out;
    const int groups = re->captureCount();
    QRegularExpressionMatchIterator it = re->globalMatch(matchableText(s));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        for (int g = 0; g <= groups; ++g) {
            if (m.hasCaptured(g))
                out.append(nonNull(s.mid(m.capturedStart(g), m.capturedLength(g))));
        }
    }
    return out;
}

StringRange rangeMatching(const QString &s, const QString &pattern)
{
    // Case matters here, unlike in the other pattern functions of this group.
    const auto re = compilePattern(pattern, false);
    if (!re)
        return {};
    const QRegularExpressionMatch m = re->match(matchableText(s));
    if (!m.hasMatch())
        return {};
    return {m.capturedStart(0), m.capturedLength(0)};
}

// Copies the text between matches and expands the template for each match: "(\w+) (\w+)" with "$2,
// $1" turns "John Smith" into "Smith, John". Without a match the text comes back unchanged; a null
// or invalid pattern gives null.
QString stringByReplacingRegExpPattern(const QString &s, const QString &pattern, const QString &templ)
{
    const auto re = compilePattern(pattern, true);
    if (!re)
        return QString();
    const int groups = re->captureCount();
    QString out;
    out.reserve(s.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = re->globalMatch(matchableText(s));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(s).mid(copied, m.capturedStart(0) - copied));
        // The groups are cut from s, not from the searched copy, so unpaired surrogates inside a
        // match survive.
        appendExpandedTemplate(out, templ, s, m, groups);
        copied = m.capturedEnd(0);
    }
    out.append(QStringView(s).mid(copied));
    return nonNull(out);
}

// --- Digests ---

QString md5HexDigest(const QString &s)
{
    QByteArray bytes = utf8Bytes(s);
    // Only the bytes before the first NUL are hashed, as for a C string, so a text with an
    // embedded NUL has the digest of the part before it.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Returns 0 to 15 for an ASCII hexadecimal digit of either case, else -1. Callers reading decimal
// must also refuse values of 10 and above.
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Splits a command line by shell quoting rules without expanding anything: "$", "*" and "|" are
// ordinary characters. Adjacent quoted and plain parts form one word, so a "b c"d gives the two
// words a and b cd. An unclosed quote or a final backslash outside quotes gives no result at all,
// which differs from the empty list of a blank line.
std::optional<QStringList> splitShellWords(const QString &commandLine)
{
    enum class Quote { None, Single, Double };
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that '' yields an empty word while a run of blanks
    // yields none.
    bool inWord = false;
    Quote quote = Quote::None;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        switch (quote) {
        case Quote::Single:
            // Inside single quotes a backslash is an ordinary character, and nothing but the next
            // single quote ends them.
            if (c == u'\'')
                quote = Quote::None;
            else
                word += c;
            continue;
        case Quote::Double:
            if (c == u'"') {
                quote = Quote::None;
            } else if (c == u'\\' && i + 1 < commandLine.size()
                       && QStringView(u"\\\"$`\n").contains(commandLine.at(i + 1))) {
                // Inside double quotes a backslash is dropped only before one of the five
                // characters above; before any other it stays in the word. An escaped line feed
                // disappears together with its backslash.
                if (commandLine.at(++i) != u'\n')
                    word += commandLine.at(i);
            } else {
                word += c;
            }
            continue;
        case Quote::None:
            break;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        if (c == u'\\') {
            if (++i >= commandLine.size())
                return std::nullopt;
            // An escaped line feed joins lines and is no character of any word.
            if (commandLine.at(i) != u'\n') {
                word += commandLine.at(i);
                inWord = true;
            }
            continue;
        }
        // Set before the quote is examined, so an opening quote alone already starts a word.
        inWord = true;
        if (c == u'\'') {
            quote = Quote::Single;
        } else if (c == u'"') {
            quote = Quote::Double;
        } else {
            word += c;
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}
