#pragma once

#include "foundation/htmlentities.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <QtGlobal>

#include <functional>
#include <span>

// Text helpers over QString, shared conventions:
// - indices and lengths count UTF-16 code units; -1 means not found; an empty needle is never found;
// - a null QString argument reads as empty text; where a result can be "none" it is a null QString,
//   and every other result of that function is non-null (possibly empty);
// - unpaired surrogates never stop an operation: UTF-8 output writes them as U+FFFD, and regular
//   expressions see U+FFFD in their place while ranges and captured text refer to the original.

// Search options with the numeric values of Cocoa's string-search options, so option words from
// scripts keep their meaning (convert with StringSearchOption(word)); Literal changes nothing here,
// since every search compares code units.
enum class StringSearchOption : quint32 {
    None = 0,
    CaseInsensitive = 1,
    Literal = 2,
    Backwards = 4,
    Anchored = 8,
    RegularExpression = 1024,
};
constexpr StringSearchOption operator|(StringSearchOption a, StringSearchOption b)
{
    return StringSearchOption(quint32(a) | quint32(b));
}
constexpr StringSearchOption operator&(StringSearchOption a, StringSearchOption b)
{
    return StringSearchOption(quint32(a) & quint32(b));
}

// A stretch of text; location -1 (length 0) when nothing was found.
struct StringRange
{
    qint64 location = -1;
    qint64 length = 0;
    friend bool operator==(const StringRange &, const StringRange &) = default;
};

// --- Search and comparison ---

// Index of the first occurrence of the code unit `c`, or -1.
qint64 indexOfCharacter(const QString &s, QChar c);
// True when the code unit `c` occurs in `s`.
bool containsCharacter(const QString &s, QChar c);
// How many code units of `s` equal a code unit of `characters`; one listed twice counts twice.
qint64 countOfCharacters(const QString &s, const QString &characters);
// Index of the first literal, case-sensitive occurrence of `needle`, or -1.
qint64 indexOfString(const QString &s, const QString &needle);
// Index of the last literal, case-sensitive occurrence of `needle`, or -1.
qint64 lastIndexOfString(const QString &s, const QString &needle);
// First (Backwards: last) occurrence; Anchored: at the start (Backwards: the end); patterns ignore Backwards.
qint64 indexOfString(const QString &s, const QString &needle, StringSearchOption options);
// Index (from the start of `s`) of the first occurrence at or after `from`; -1 also when `from` >= the length.
qint64 indexOfString(const QString &s, const QString &needle, quint32 from);
// Literal prefix test; false for an empty prefix.
bool startsWith(const QString &s, const QString &prefix);
// Literal suffix test; false for an empty suffix.
bool endsWith(const QString &s, const QString &suffix);
// Negation of exact equality (null and empty are equal).
bool isNotEqualToString(const QString &s, const QString &other);
// Equality under Unicode case folding; false when `other` is null.
bool isEqualToStringIgnoringCase(const QString &s, const QString &other);
// True when the code unit at `index` is white space or a line break, and for any index outside the text.
bool isWhitespaceCharacterAtIndex(const QString &s, qint64 index);
// Code units [from, to), a negative `to` counting back from the end (-1 drops the last); clamped to the text.
QString substring(const QString &s, qint64 from, qint64 to);
// Calls `block` per occurrence, each search in the rest after the previous one (an empty match steps one code point).
void enumerateRangeOfString(const QString &s, const QString &needle, StringSearchOption options,
                            const std::function<void(qint64 location, qint64 length, bool &stop)> &block);

// --- Building and splitting ---

// Every literal occurrence of `target` replaced left to right, no rescanning; an empty target changes nothing.
QString stringByReplacing(const QString &s, const QString &target, const QString &replacement);
// `s` without leading and trailing space, tab, line feed and carriage return (only these four).
QString trim(const QString &s);
// splitUsing(s, separators, false).
QStringList split(const QString &s, const QString &separators = QString());
// Non-empty tokens between separator code units (null: LF, tab, space); `inclusive` adds each separator in place.
QStringList splitUsing(const QString &s, const QString &separators, bool inclusive);
// Every CR LF, then every remaining CR, replaced by LF.
QString normalizeNL(const QString &s);
// The first code point in title case, then the rest unchanged.
QString capitalizedFirstChar(const QString &s);
// A new random UUID: 36 characters, 8-4-4-4-12 upper-case hexadecimal digits.
QString stringByGeneratingUUID();

// --- Escaping and encoding ---

// "%XX" (upper-case hex) per UTF-8 byte, except RFC 3986 unreserved and reserved characters other than ?=&+.
QString URLEncodedString(const QString &s);
// The same as URLEncodedString(s).
QString stringURLEncoded(const QString &s);
// "%XX" escapes decoded as UTF-8; null when a "%" lacks two hex digits or the bytes are not strict UTF-8.
QString decodeURL(const QString &s);
// "&", "<", ">", '"' and "'" replaced by "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;".
QString XMLEncodedString(const QString &s);
// The same as XMLEncodedString(s).
QString stringXMLEncoded(const QString &s);
// The five XML entities and "&#N;"/"&#xH;" references to XML characters replaced in one pass; the rest kept.
QString decodeXML(const QString &s);
// Code units named in `table` (sorted by code) become entities; with `escapingUnicode` others above 127 "&#N;".
QString stringByEscapingHTMLUsingTable(const QString &s, std::span<const HtmlEntity> table, bool escapingUnicode);
// Escaping with markupHtmlEntities(); everything else kept.
QString stringByEscapingForHTML(const QString &s);
// Escaping with fullHtmlEntities() and numeric references: pure ASCII.
QString stringByEscapingForAsciiHTML(const QString &s);
// Full-table entities and references to 1..65534 of 4..10 units, "&"s last to first, ";" before the next "&".
QString stringByUnescapingFromHTML(const QString &s);

// --- Regular expressions (Perl-compatible syntax, Unicode character classes) ---

// True when `pattern` matches anywhere, ignoring case; false for a null or invalid pattern.
bool matches(const QString &s, const QString &pattern);
// First case-insensitive match: group 1 if the pattern has groups, else all; null if none or group 1 took no part.
QString matchFirst(const QString &s, const QString &pattern);
// Per case-insensitive match the whole match then each group that took part; empty means none (never empty else).
QStringList matchAll(const QString &s, const QString &pattern);
// Range of the first case-sensitive match; location -1 when none or the pattern is null or invalid.
StringRange rangeMatching(const QString &s, const QString &pattern);
// Case-insensitive matches replaced by `templ` ("$N" a group, all else literal); null for a null or invalid pattern.
QString stringByReplacingRegExpPattern(const QString &s, const QString &pattern, const QString &templ);

// --- Command lines ---

// The words of a command line as a POSIX shell splits them, without expanding anything: blanks
// separate words; '…' keeps everything literally; "…" keeps everything but \\ \" \$ \` and an
// escaped line feed; a backslash outside quotes keeps the next character. None for an unclosed
// quote or a trailing backslash.
std::optional<QStringList> splitShellWords(const QString &commandLine);

// --- Digests ---

// MD5 of the UTF-8 bytes of `s` up to the first NUL, as 32 lower-case hexadecimal digits.
QString md5HexDigest(const QString &s);

// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(QChar c);
