/*
 * Checks the string functions of foundation/string_ext.h: searching, splitting, escaping, regular
 * expressions, digests and shell words. Most tests come in pairs: a _data() slot fills a table,
 * then Qt Test calls the slot of the same name once per row, and QFETCH reads that row's cells by
 * column name. Positions and lengths count UTF-16 code units, so a character outside the basic
 * plane takes two. How a failure is reported depends on the function: -1, false, a null string, an
 * empty list, a default range or an optional without a value.
 */
#include "foundation/string_ext.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Opt = StringSearchOption;

// A high surrogate without its partner. QString can hold it although it is not well-formed UTF-16,
// so the rows using it show what each function does when text cannot be converted exactly.
QString loneHigh()
{
    return QString(QChar(0xD800));
}

QString grinning() // two code units
{
    return u"\U0001F600"_s;
}

// One range as reported to the enumeration callback. The defaulted comparison is what lets
// QCOMPARE compare whole lists of them.
struct Occurrence
{
    qint64 location;
    qint64 length;
    friend bool operator==(const Occurrence &, const Occurrence &) = default;
};

// Runs the enumeration and keeps each reported range in the order of the calls. The default
// stopAfter of -1 can never equal a list size, so the enumeration then runs to its own end.
QList<Occurrence> occurrences(const QString &s, const QString &needle, StringSearchOption options, int stopAfter = -1)
{
    QList<Occurrence> found;
    enumerateRangeOfString(s, needle, options, [&](qint64 location, qint64 length, bool &stop) {
        found.append({location, length});
        // Tested after the append, so the occurrence that triggers the stop is still in the
        // result: with stopAfter 2 the list ends up with two entries.
        if (found.size() == stopAfter)
            stop = true;
    });
    return found;
}

} // namespace

// Test columns carry their cells through Qt's meta-type system, so these types have to be known to
// it before a table uses them. The macro belongs at global scope, outside the namespaces.
Q_DECLARE_METATYPE(StringSearchOption)
Q_DECLARE_METATYPE(StringRange)
Q_DECLARE_METATYPE(QList<Occurrence>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace QTest {
// Gives a failed comparison a readable form, such as "2,2" for location and length. Qt Test frees
// the returned text with delete[], so it must come from qstrdup() or another new[] allocation.
template<>
char *toString(const Occurrence &o)
{
    return qstrdup(QByteArray::number(o.location) + ',' + QByteArray::number(o.length));
}
template<>
char *toString(const StringRange &r)
{
    return qstrdup(QByteArray::number(r.location) + ',' + QByteArray::number(r.length));
}
} // namespace QTest

// Qt Test finds the tests through the meta-object, as private slots; a function declared outside
// that section would compile but not run. A slot ending in _data is called only to fill the table
// of its partner. The class has no fields, so no test depends on what another left behind.
class Test_string_ext : public QObject
{
    Q_OBJECT

private slots:
    void shellWords_data();
    void shellWords();
    void characters();
    void indexOfString_data();
    void indexOfString();
    void indexOfStringFrom_data();
    void indexOfStringFrom();
    void indexOfStringOptions_data();
    void indexOfStringOptions();
    void prefixAndSuffix();
    void equality();
    void whitespaceAtIndex_data();
    void whitespaceAtIndex();
    void substring_data();
    void substring();
    void enumerate_data();
    void enumerate();
    void enumerateStops();

    void replacing_data();
    void replacing();
    void trim_data();
    void trim();
    void split_data();
    void split();
    void normalizeNL();
    void capitalizedFirstChar_data();
    void capitalizedFirstChar();
    void uuid();

    void urlEncode_data();
    void urlEncode();
    void decodeURL_data();
    void decodeURL();
    void urlRoundTrip();
    void xmlEncode();
    void decodeXML_data();
    void decodeXML();
    void escapeHTML_data();
    void escapeHTML();
    void unescapeHTML_data();
    void unescapeHTML();

    void matches_data();
    void matches();
    void matchFirst_data();
    void matchFirst();
    void matchAll_data();
    void matchAll();
    void rangeMatching_data();
    void rangeMatching();
    void replaceRegExp_data();
    void replaceRegExp();

    void md5_data();
    void md5();
};

// --- Search and comparison ---

void Test_string_ext::characters()
{
    // The first n is at 2, the second at 4. A missing character and a null text both give -1, and
    // case counts: b is found, B is not.
    QCOMPARE(indexOfCharacter(u"banana"_s, u'n'), 2);
    QCOMPARE(indexOfCharacter(u"banana"_s, u'x'), -1);
    QCOMPARE(indexOfCharacter(QString(), u'x'), -1);
    QVERIFY(containsCharacter(u"banana"_s, u'b'));
    QVERIFY(!containsCharacter(u"banana"_s, u'B'));
    // Three a, two n; the argument's repeated a counts the receiver's a twice.
    QCOMPARE(countOfCharacters(u"banana"_s, u"an"_s), 5);
    // The sum is 3 + 3, so the argument is not reduced to a set; a caller who wants each character
    // counted once must pass it once.
    QCOMPARE(countOfCharacters(u"banana"_s, u"aa"_s), 6);
    QCOMPARE(countOfCharacters(u"banana"_s, QString()), 0);
}

void Test_string_ext::indexOfString_data()
{
    // Cells must have exactly the type of their column. Qt Test checks this at run time, which is
    // why the rows write qint64(1) rather than a plain 1.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::newRow("twice") << u"abcabc"_s << u"bc"_s << qint64(1) << qint64(4);
    QTest::newRow("at the end") << u"xxab"_s << u"ab"_s << qint64(2) << qint64(2);
    QTest::newRow("case-sensitive") << u"ABC"_s << u"b"_s << qint64(-1) << qint64(-1);
    // Empty and null needles are never found. QString::indexOf() would instead report an empty
    // needle at 0, so the two are not interchangeable.
    QTest::newRow("empty needle") << u"abc"_s << u""_s << qint64(-1) << qint64(-1);
    QTest::newRow("null needle") << u"abc"_s << QString() << qint64(-1) << qint64(-1);
    QTest::newRow("longer needle") << u"ab"_s << u"abc"_s << qint64(-1) << qint64(-1);
    // QString keeps a terminating NUL behind its text. The search must stop at the length, 2, and
    // not take that terminator for a match; the next row shows that a NUL within the text is
    // found.
    QTest::newRow("NUL is not past the end") << u"ab"_s << QString(QChar(0)) << qint64(-1) << qint64(-1);
    QTest::newRow("NUL inside") << u"a\0b"_s << QString(QChar(0)) << qint64(1) << qint64(1);
    QTest::newRow("after surrogate pair") << (grinning() + u"x"_s) << u"x"_s << qint64(2) << qint64(2);
}

void Test_string_ext::indexOfString()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    // Inside the class the plain name means the test slot, which takes no arguments. The leading
    // :: reaches the function under test, here and wherever a slot shares its name.
    QCOMPARE(::indexOfString(text, needle), first);
    QCOMPARE(lastIndexOfString(text, needle), last);
}

void Test_string_ext::indexOfStringFrom_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    // The start is unsigned, so it cannot count back from the end as a negative start does in
    // QString::indexOf().
    QTest::addColumn<quint32>("from");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("from zero") << u"abcabc"_s << u"abc"_s << 0u << qint64(0);
    QTest::newRow("occurrence at start") << u"abcabc"_s << u"abc"_s << 3u << qint64(3);
    // The occurrence at 0 lies before the start and is skipped. The result 3 counts from the
    // beginning of the text, not from the start position, which would give 2.
    QTest::newRow("skips earlier") << u"abcabc"_s << u"abc"_s << 1u << qint64(3);
    QTest::newRow("none after start") << u"abcabc"_s << u"abc"_s << 4u << qint64(-1);
    QTest::newRow("start at length") << u"abc"_s << u"c"_s << 3u << qint64(-1);
    // The value fits an unsigned 32-bit number but not a signed one: narrowed to int it would
    // become -294967296, and a search that counts negative starts from the end could then find the
    // c.
    QTest::newRow("start beyond length") << u"abc"_s << u"c"_s << 4000000000u << qint64(-1);
    QTest::newRow("empty text") << u""_s << u"a"_s << 0u << qint64(-1);
}

void Test_string_ext::indexOfStringFrom()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(quint32, from);
    QFETCH(qint64, expected);
    QCOMPARE(::indexOfString(text, needle, from), expected);
}

void Test_string_ext::indexOfStringOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<StringSearchOption>("options");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("none") << u"aXbx"_s << u"x"_s << Opt::None << qint64(3);
    QTest::newRow("literal changes nothing") << u"aXbx"_s << u"x"_s << Opt::Literal << qint64(3);
    // Ignoring case moves the answer from 3 to 1, because the X now counts.
    QTest::newRow("case-insensitive") << u"aXbx"_s << u"x"_s << Opt::CaseInsensitive << qint64(1);
    // The folding covers more than ASCII: É and é are treated as the same letter.
    QTest::newRow("case-insensitive non-ASCII") << u"xÉx"_s << u"é"_s << Opt::CaseInsensitive << qint64(1);
    // Backwards selects the last occurrence, but its position is still counted from the front.
    QTest::newRow("backwards") << u"xax"_s << u"x"_s << Opt::Backwards << qint64(2);
    // The result separates the two options: with case respected, the last x would be at 0.
    QTest::newRow("backwards case-insensitive") << u"xaX"_s << u"x"_s << (Opt::Backwards | Opt::CaseInsensitive)
                                                << qint64(2);
    QTest::newRow("backwards, NUL is not past the end") << u"ab"_s << QString(QChar(0)) << Opt::Backwards
                                                        << qint64(-1);
    // The match ends exactly at the end of the text; a backward search starting one position too
    // early would return 1.
    QTest::newRow("backwards case-insensitive at the end") << u"abB"_s << u"b"_s
                                                           << (Opt::Backwards | Opt::CaseInsensitive) << qint64(2);
    QTest::newRow("anchored hit") << u"abc"_s << u"ab"_s << Opt::Anchored << qint64(0);
    QTest::newRow("anchored miss") << u"cab"_s << u"ab"_s << Opt::Anchored << qint64(-1);
    // Together the two options anchor the needle to the end. It has to start at 4 - 2 = 2, and it
    // does.
    QTest::newRow("anchored backwards") << u"abab"_s << u"ab"_s << (Opt::Anchored | Opt::Backwards) << qint64(2);
    // Here the only allowed position is 3 - 2 = 1, where "ba" stands. The "ab" at 0 does not
    // count, so nothing is found.
    QTest::newRow("anchored backwards miss") << u"aba"_s << u"ab"_s << (Opt::Anchored | Opt::Backwards)
                                             << qint64(-1);
    // The options form a bit word, so a number with several bits set, here 1u | 4u = 5, can be
    // cast in one step.
    QTest::newRow("raw option word") << u"aXbx"_s << u"x"_s << StringSearchOption(1u | 4u) << qint64(3);
    QTest::newRow("regex") << u"ab12"_s << u"\\d+"_s << Opt::RegularExpression << qint64(2);
    // A regular expression respects case here unless told otherwise, unlike matches() and
    // matchFirst(), which ignore it without being asked.
    QTest::newRow("regex case-sensitive") << u"aB"_s << u"b"_s << Opt::RegularExpression << qint64(-1);
    QTest::newRow("regex case-insensitive") << u"aB"_s << u"b"_s
                                            << (Opt::RegularExpression | Opt::CaseInsensitive) << qint64(1);
    QTest::newRow("regex anchored") << u"a1"_s << u"\\d"_s << (Opt::RegularExpression | Opt::Anchored)
                                    << qint64(-1);
    // A pattern that does not compile gives the same -1 as a pattern without a match, so the
    // caller cannot tell them apart from the result.
    QTest::newRow("regex invalid") << u"a(b"_s << u"("_s << Opt::RegularExpression << qint64(-1);
    // A regular expression engine in Unicode mode may refuse ill-formed UTF-16 as a whole. The
    // search must still work on such text and count the surrogate as one unit, which puts b at 2.
    QTest::newRow("regex over unpaired surrogate") << (loneHigh() + u"ab"_s) << u"b"_s << Opt::RegularExpression
                                                   << qint64(2);
    QTest::newRow("empty needle") << u"abc"_s << u""_s << Opt::None << qint64(-1);
}

void Test_string_ext::indexOfStringOptions()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(StringSearchOption, options);
    QFETCH(qint64, expected);
    QCOMPARE(::indexOfString(text, needle, options), expected);
}

void Test_string_ext::prefixAndSuffix()
{
    QVERIFY(startsWith(u"report.pdf"_s, u"rep"_s));
    QVERIFY(!startsWith(u"report.pdf"_s, u"Rep"_s));
    QVERIFY(endsWith(u"report.pdf"_s, u".pdf"_s));
    QVERIFY(!endsWith(u"report.pdf"_s, u".PDF"_s));
    QVERIFY(!startsWith(u"ab"_s, u"abc"_s));
    // An empty text is never found, as for indexOfString.
    QVERIFY(!startsWith(u"abc"_s, u""_s));
    // QString's own startsWith() and endsWith() answer true for an empty argument, so replacing
    // one kind of call with the other changes the outcome.
    QVERIFY(!endsWith(u"abc"_s, QString()));
}

void Test_string_ext::equality()
{
    QVERIFY(isNotEqualToString(u"a"_s, u"A"_s));
    QVERIFY(!isNotEqualToString(u"a"_s, u"a"_s));
    QVERIFY(isEqualToStringIgnoringCase(u"ÉtÉ"_s, u"été"_s));
    QVERIFY(!isEqualToStringIgnoringCase(u"abc"_s, u"abd"_s));
    // The order of arguments matters. A null second argument is equal to nothing, not even to an
    // empty text, while a null first argument counts as empty, as the next check shows.
    QVERIFY(!isEqualToStringIgnoringCase(u""_s, QString()));
    QVERIFY(isEqualToStringIgnoringCase(QString(), u""_s));
}

void Test_string_ext::whitespaceAtIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("expected");
    // Eight code units, indexes 0 to 7: the last escape is a form feed followed by the letter b.
    // The rows below point at one position each.
    const QString text = u"a \t\n\u00A0\u2028\fb"_s;
    QTest::newRow("letter") << text << qint64(0) << false;
    QTest::newRow("space") << text << qint64(1) << true;
    QTest::newRow("tab") << text << qint64(2) << true;
    QTest::newRow("line feed") << text << qint64(3) << true;
    // A no-break space is whitespace here, although trim() leaves it in place. The two functions
    // work with different sets.
    QTest::newRow("no-break space") << text << qint64(4) << true;
    QTest::newRow("line separator") << text << qint64(5) << true;
    QTest::newRow("form feed") << text << qint64(6) << true;
    QTest::newRow("last letter") << text << qint64(7) << false;
    // Positions outside the text count as whitespace, on both sides. A caller can look at the
    // neighbour of the first or last character to find a word boundary without a range check of
    // its own.
    QTest::newRow("at the end") << text << qint64(8) << true;
    QTest::newRow("far beyond") << text << qint64(1000) << true;
    QTest::newRow("negative") << text << qint64(-1) << true;
    QTest::newRow("empty text") << u""_s << qint64(0) << true;
}

void Test_string_ext::whitespaceAtIndex()
{
    QFETCH(QString, text);
    QFETCH(qint64, index);
    QFETCH(bool, expected);
    QCOMPARE(isWhitespaceCharacterAtIndex(text, index), expected);
}

void Test_string_ext::substring_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("expected");
    // A negative end counts back from the length: 6 - 1 = 5, so the result covers indexes 2 to 4.
    // The end itself is not included.
    QTest::newRow("to counts back") << u"abcdef"_s << qint64(2) << qint64(-1) << u"cde"_s;
    QTest::newRow("plain range") << u"abcdef"_s << qint64(1) << qint64(3) << u"bc"_s;
    QTest::newRow("to is the length") << u"abcdef"_s << qint64(4) << qint64(6) << u"ef"_s;
    // An end before the start gives an empty text; the two are not swapped.
    QTest::newRow("to before from") << u"abcdef"_s << qint64(4) << qint64(2) << u""_s;
    QTest::newRow("to past the end") << u"abcdef"_s << qint64(4) << qint64(100) << u"ef"_s;
    // Only the end counts back. A negative start is raised to 0, giving "ab"; read as 6 - 3 = 3 it
    // would lie behind the end 2 and give nothing.
    QTest::newRow("negative from") << u"abcdef"_s << qint64(-3) << qint64(2) << u"ab"_s;
    QTest::newRow("to far back") << u"abcdef"_s << qint64(0) << qint64(-100) << u""_s;
    // The distance between these limits does not fit in 64 bits, so both must be brought into the
    // range 0 to 3 before a length is computed from them.
    QTest::newRow("extremes") << u"abc"_s << std::numeric_limits<qint64>::min()
                              << std::numeric_limits<qint64>::max() << u"abc"_s;
}

void Test_string_ext::substring()
{
    QFETCH(QString, text);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, expected);
    QCOMPARE(::substring(text, from, to), expected);
}

void Test_string_ext::enumerate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<StringSearchOption>("options");
    QTest::addColumn<QList<Occurrence>>("expected");
    // The search resumes behind each match: after {0, 2} it continues at 2, so the overlapping
    // occurrence at 1 is not reported.
    QTest::newRow("literal, non-overlapping") << u"aaaa"_s << u"aa"_s << Opt::None
                                              << QList<Occurrence>{{0, 2}, {2, 2}};
    QTest::newRow("case-insensitive") << u"xAxa"_s << u"a"_s << Opt::CaseInsensitive
                                      << QList<Occurrence>{{1, 1}, {3, 1}};
    // Each search covers the rest of the text: backwards finds the last one, then nothing is left.
    QTest::newRow("backwards") << u"abab"_s << u"ab"_s << Opt::Backwards << QList<Occurrence>{{2, 2}};
    // Each rest of the text must begin with the needle. That holds at 0 and 2, but at 4 stands x,
    // which ends the run; the "ab" at 5 is never reached.
    QTest::newRow("anchored runs") << u"ababxab"_s << u"ab"_s << Opt::Anchored
                                   << QList<Occurrence>{{0, 2}, {2, 2}};
    QTest::newRow("regex") << u"a1b22"_s << u"\\d+"_s << Opt::RegularExpression
                           << QList<Occurrence>{{1, 1}, {3, 2}};
    // "^" holds at the start of each rest.
    QTest::newRow("regex caret per rest") << u"aaa"_s << u"^a"_s << Opt::RegularExpression
                                          << QList<Occurrence>{{0, 1}, {1, 1}, {2, 1}};
    // An empty match would leave the search where it is, so it moves on by one position. It ends
    // when no text is left, so there is no {2, 0}; matchAll() does report that last empty match
    // for the same input.
    QTest::newRow("regex empty matches advance") << u"ab"_s << u"x*"_s << Opt::RegularExpression
                                                 << QList<Occurrence>{{0, 0}, {1, 0}};
    // The step after an empty match must not land at 1, in the middle of the surrogate pair, so
    // the next report is at 2.
    QTest::newRow("empty match steps over a pair") << (grinning() + u"a"_s) << u"x*"_s << Opt::RegularExpression
                                                   << QList<Occurrence>{{0, 0}, {2, 0}};
    QTest::newRow("none") << u"abc"_s << u"z"_s << Opt::None << QList<Occurrence>{};
    QTest::newRow("empty needle") << u"abc"_s << u""_s << Opt::None << QList<Occurrence>{};
    // The pattern could match an empty text, but with no text to search the callback is not
    // called.
    QTest::newRow("empty text") << u""_s << u"x*"_s << Opt::RegularExpression << QList<Occurrence>{};
    QTest::newRow("invalid pattern") << u"abc"_s << u"[a"_s << Opt::RegularExpression << QList<Occurrence>{};
}

void Test_string_ext::enumerate()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(StringSearchOption, options);
    QFETCH(QList<Occurrence>, expected);
    QCOMPARE(occurrences(text, needle, options), expected);
}

void Test_string_ext::enumerateStops()
{
    // The text has an a at 0, 2, 4 and 6; setting stop during the second call prevents the other
    // two. The extra parentheses keep the macro from splitting its argument at the commas inside
    // the braces.
    QCOMPARE(occurrences(u"a a a a"_s, u"a"_s, Opt::None, 2), (QList<Occurrence>{{0, 1}, {2, 1}}));
    enumerateRangeOfString(u"abc"_s, u"a"_s, Opt::None, {}); // no block: nothing to call
}

// --- Building and splitting ---

void Test_string_ext::replacing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << u"a-b-c"_s << u"-"_s << u"+"_s << u"a+b+c"_s;
    // Inserted text is not searched again. Each of the two letters is replaced once, giving four;
    // rescanning would find new targets without end.
    QTest::newRow("no rescanning") << u"aa"_s << u"a"_s << u"aa"_s << u"aaaa"_s;
    // The match at 0 uses up two letters, and the single one left over is too short for another.
    QTest::newRow("left to right") << u"aaa"_s << u"aa"_s << u"b"_s << u"ba"_s;
    QTest::newRow("case-sensitive") << u"aA"_s << u"a"_s << u"x"_s << u"xA"_s;
    // An empty target leaves the text alone, where QString::replace() would insert the replacement
    // around each character.
    QTest::newRow("empty target") << u"abc"_s << u""_s << u"x"_s << u"abc"_s;
    QTest::newRow("null replacement deletes") << u"abc"_s << u"b"_s << QString() << u"ac"_s;
}

void Test_string_ext::replacing()
{
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(stringByReplacing(text, target, replacement), expected);
}

void Test_string_ext::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The set is space, tab, carriage return and line feed. QString::trimmed() would also remove
    // the no-break space, form feed and vertical tab that the rows below expect to survive.
    QTest::newRow("the four") << u" \t\r\n name \n\r\t "_s << u"name"_s;
    QTest::newRow("inner kept") << u"  a b  "_s << u"a b"_s;
    QTest::newRow("no-break space kept") << u"\u00A0name "_s << u"\u00A0name"_s;
    QTest::newRow("form feed kept") << u"\fname\v"_s << u"\fname\v"_s;
    QTest::newRow("only blanks") << u" \t\n\r"_s << u""_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void Test_string_ext::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::trim(text), expected);
}

void Test_string_ext::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separators");
    QTest::addColumn<QStringList>("plain");
    QTest::addColumn<QStringList>("inclusive");
    // The plain result drops separators and the empty pieces between them. The inclusive one
    // returns each separator as an item of its own, the doubled comma as two, but still adds no
    // empty piece.
    QTest::newRow("runs and trailing") << u"a,,b,"_s << u","_s << QStringList{u"a"_s, u"b"_s}
                                       << QStringList{u"a"_s, u","_s, u","_s, u"b"_s, u","_s};
    QTest::newRow("default separators") << u"a b\t\tc\n"_s << QString() << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                        << QStringList{u"a"_s, u" "_s, u"b"_s, u"\t"_s, u"\t"_s, u"c"_s, u"\n"_s};
    // The default set has no carriage return, so text with CR LF line ends keeps a CR on its
    // pieces. Calling normalizeNL() first avoids that.
    QTest::newRow("default keeps CR") << u"a\r\nb"_s << QString() << QStringList{u"a\r"_s, u"b"_s}
                                      << QStringList{u"a\r"_s, u"\n"_s, u"b"_s};
    QTest::newRow("leading separator") << u";a"_s << u";,"_s << QStringList{u"a"_s}
                                       << QStringList{u";"_s, u"a"_s};
    QTest::newRow("several separators") << u"a;b,c"_s << u";,"_s << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                        << QStringList{u"a"_s, u";"_s, u"b"_s, u","_s, u"c"_s};
    // Each character of the list separates by itself. The minus between / and + has no range
    // meaning, as it would inside a regular expression's brackets.
    QTest::newRow("long separator list") << u"a,b;c:d|e/f-g+h*i"_s << u",;:|/-+*="_s
                                         << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s,
                                                        u"h"_s, u"i"_s}
                                         << QStringList{u"a"_s, u","_s, u"b"_s, u";"_s, u"c"_s, u":"_s, u"d"_s,
                                                        u"|"_s, u"e"_s, u"/"_s, u"f"_s, u"-"_s, u"g"_s, u"+"_s,
                                                        u"h"_s, u"*"_s, u"i"_s};
    // An empty separator list is not the same as a null one: null selects the default set, empty
    // means that nothing separates, and the text stays in one piece despite its space.
    QTest::newRow("no separators given") << u"a b"_s << u""_s << QStringList{u"a b"_s} << QStringList{u"a b"_s};
    QTest::newRow("only separators") << u",,"_s << u","_s << QStringList{} << QStringList{u","_s, u","_s};
    QTest::newRow("empty text") << u""_s << u","_s << QStringList{} << QStringList{};
}

void Test_string_ext::split()
{
    QFETCH(QString, text);
    QFETCH(QString, separators);
    QFETCH(QStringList, plain);
    QFETCH(QStringList, inclusive);
    QCOMPARE(::split(text, separators), plain);
    // Three ways in must agree: split() and splitUsing() without separators return the same list
    // for each row.
    QCOMPARE(splitUsing(text, separators, false), plain);
    QCOMPARE(splitUsing(text, separators, true), inclusive);
    // The call without a separator argument uses the default set, so it can be compared only in
    // rows whose expectation was written for that set.
    if (separators.isNull())
        QCOMPARE(::split(text), plain);
}

void Test_string_ext::normalizeNL()
{
    // Each kind of line end becomes one LF. A CR LF pair shrinks to one unit, so positions taken
    // before the call may no longer fit the result.
    QCOMPARE(::normalizeNL(u"a\r\nb\rc\nd"_s), u"a\nb\nc\nd"_s);
    // CR LF pairs first: CR CR LF is two line ends, LF CR is two as well.
    QCOMPARE(::normalizeNL(u"\r\r\n\n\r"_s), u"\n\n\n\n"_s);
    QCOMPARE(::normalizeNL(u""_s), u""_s);
}

void Test_string_ext::capitalizedFirstChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter") << u"hello World"_s << u"Hello World"_s;
    QTest::newRow("rest unchanged") << u"hELLO"_s << u"HELLO"_s;
    QTest::newRow("digit") << u"1abc"_s << u"1abc"_s;
    // U+01C6 is one character that shows two letters. Its title-case form U+01C5 enlarges only the
    // first of them, while toUpper() would give U+01C4.
    QTest::newRow("title case, not upper case") << u"\u01C6x"_s << u"\u01C5x"_s;
    // This letter is a surrogate pair, so both units must be read as one character before its case
    // can be changed.
    QTest::newRow("outside the basic plane") << u"\U00010428a"_s << u"\U00010400a"_s;
    // The surrogate counts as the first character and has no case; the a behind it is not
    // capitalised in its place.
    QTest::newRow("unpaired surrogate") << (loneHigh() + u"a"_s) << (loneHigh() + u"a"_s);
    QTest::newRow("empty") << u""_s << u""_s;
}

void Test_string_ext::capitalizedFirstChar()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::capitalizedFirstChar(text), expected);
}

void Test_string_ext::uuid()
{
    // Upper-case digits without braces, 36 characters in all. QUuid::toString() by default gives
    // lower case in braces, so its result would not fit as it is.
    static const QRegularExpression form(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    const QString a = stringByGeneratingUUID();
    const QString b = stringByGeneratingUUID();
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != b);
}

// --- Escaping and encoding ---

void Test_string_ext::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The slash and colon stay, so a whole path can be encoded in one call, while ?, =, & and +
    // are escaped so that they do not act as query syntax. This also means that a slash inside a
    // name is not protected.
    QTest::newRow("query characters escaped, path kept") << u"a ?=&+/:b"_s << u"a%20%3F%3D%26%2B/:b"_s;
    QTest::newRow("unreserved kept") << u"AZaz09-._~"_s << u"AZaz09-._~"_s;
    QTest::newRow("other reserved kept") << u"@!$'()*,;"_s << u"@!$'()*,;"_s;
    QTest::newRow("fragment and host characters escaped") << u"a#1[2]"_s << u"a%231%5B2%5D"_s;
    // The percent sign is escaped as well; otherwise a literal "%41" in a name would come back
    // from decoding as A.
    QTest::newRow("unsafe ASCII") << u"\"<>%\\^`{|}"_s << u"%22%3C%3E%25%5C%5E%60%7B%7C%7D"_s;
    QTest::newRow("controls") << u"\n\t\x7f"_s << u"%0A%09%7F"_s;
    QTest::newRow("NUL") << QString(QChar(0)) << u"%00"_s;
    // The escapes stand for UTF-8 bytes, not code units: U+00E9 becomes the two bytes C3 A9.
    QTest::newRow("two-byte") << u"é"_s << u"%C3%A9"_s;
    QTest::newRow("outside the basic plane") << grinning() << u"%F0%9F%98%80"_s;
    // An unpaired surrogate has no UTF-8 form and is replaced by U+FFFD, bytes EF BF BD. Decoding
    // cannot restore it.
    QTest::newRow("unpaired surrogate") << loneHigh() << u"%EF%BF%BD"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void Test_string_ext::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(URLEncodedString(text), expected);
    QCOMPARE(stringURLEncoded(text), expected);
}

void Test_string_ext::decodeURL_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // null: no result
    QTest::newRow("space") << u"a%20b"_s << u"a b"_s;
    QTest::newRow("lower-case hex") << u"%c3%a9"_s << u"é"_s;
    QTest::newRow("four bytes") << u"%F0%9F%98%80"_s << grinning();
    // Only percent escapes are decoded. Unescaped non-ASCII text passes through, and a plus sign
    // stays a plus instead of turning into a space.
    QTest::newRow("plain text kept") << u"é+x"_s << u"é+x"_s;
    QTest::newRow("NUL") << u"%00"_s << QString(QChar(0));
    // A UTF-8 conversion that skips a leading byte-order mark would lose this character.
    QTest::newRow("byte-order mark kept") << u"%EF%BB%BFa"_s << u"\uFEFFa"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("truncated sequence") << u"%C3"_s << QString();
    // The x separates the bytes C3 and A9, which would only form é side by side. One bad sequence
    // makes the whole result null; no partial text is returned.
    QTest::newRow("sequence split by text") << u"%C3x%A9"_s << QString();
    QTest::newRow("lone continuation byte") << u"%A9"_s << QString();
    // C0 80 is a two-byte spelling of NUL, which UTF-8 forbids. The two rows below are likewise
    // well-shaped but stand for values outside its range: U+D800 and U+110000.
    QTest::newRow("overlong") << u"%C0%80"_s << QString();
    QTest::newRow("encoded surrogate") << u"%ED%A0%80"_s << QString();
    QTest::newRow("beyond U+10FFFF") << u"%F4%90%80%80"_s << QString();
    QTest::newRow("not hex") << u"%zz"_s << QString();
    QTest::newRow("one digit at the end") << u"a%4"_s << QString();
    QTest::newRow("percent at the end") << u"a%"_s << QString();
}

void Test_string_ext::decodeURL()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString decoded = ::decodeURL(text);
    // QCOMPARE treats a null and an empty QString as equal, so a failure reported as null has to
    // be checked separately.
    QCOMPARE(decoded.isNull(), expected.isNull());
    QCOMPARE(decoded, expected);
}

void Test_string_ext::urlRoundTrip()
{
    const QString name = u"Report ?=&+ 100% <é> \U0001F600.pdf"_s;
    // The round trip holds for well-formed text. The sample mixes a bare percent sign, query
    // characters, a two-byte letter and a surrogate pair.
    QCOMPARE(::decodeURL(URLEncodedString(name)), name);
}

void Test_string_ext::xmlEncode()
{
    // The five characters special to XML become named entities, and é stays as it is. An ampersand
    // is escaped once, so the entities created for the other characters are not changed again.
    const QString text = u"a&b<c>d\"e'f é"_s;
    const QString encoded = u"a&amp;b&lt;c&gt;d&quot;e&apos;f é"_s;
    QCOMPARE(XMLEncodedString(text), encoded);
    QCOMPARE(stringXMLEncoded(text), encoded);
    QCOMPARE(::decodeXML(encoded), text);
    QCOMPARE(XMLEncodedString(u""_s), u""_s);
}

void Test_string_ext::decodeXML_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("five entities") << u"&lt;&gt;&amp;&quot;&apos;"_s << u"<>&\"'"_s;
    // The result of one replacement is not read again: a second pass would turn the remaining
    // entity into a bare < and change the meaning of text that was escaped twice.
    QTest::newRow("one pass only") << u"&amp;lt;"_s << u"&lt;"_s;
    QTest::newRow("decimal") << u"&#65;&#0065;"_s << u"AA"_s;
    QTest::newRow("hex") << u"&#x42;&#x1F600;"_s << (u"B"_s + grinning());
    // XML knows only the lower-case x for hexadecimal references, so this one stays;
    // stringByUnescapingFromHTML() accepts both.
    QTest::newRow("upper-case X is not XML") << u"&#X42;"_s << u"&#X42;"_s;
    // References to values that XML does not allow are copied unchanged instead of being dropped
    // or making the call fail, as malformed input does in decodeURL().
    QTest::newRow("not an XML character") << u"&#0;&#xD800;&#xFFFE;&#x110000;"_s
                                          << u"&#0;&#xD800;&#xFFFE;&#x110000;"_s;
    // The number is larger than 64 bits can hold. It must be recognised as too large and not wrap
    // round to some valid character.
    QTest::newRow("huge number") << u"&#99999999999999999999;"_s << u"&#99999999999999999999;"_s;
    QTest::newRow("no digits") << u"&#;&#x;"_s << u"&#;&#x;"_s;
    QTest::newRow("no semicolon") << u"&#65 &amp"_s << u"&#65 &amp"_s;
    QTest::newRow("HTML entity kept") << u"&eacute;"_s << u"&eacute;"_s;
    QTest::newRow("lone ampersand") << u"a & b&"_s << u"a & b&"_s;
}

void Test_string_ext::decodeXML()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::decodeXML(text), expected);
}

void Test_string_ext::escapeHTML_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("forHtml");
    QTest::addColumn<QString>("forAscii");
    QTest::newRow("named in both tables") << u"<\u20AC"_s << u"&lt;&euro;"_s << u"&lt;&euro;"_s;
    // The same letter tells the two functions apart: the first leaves non-ASCII characters without
    // a table entry alone, the second has to produce pure ASCII and uses a name where it has one.
    QTest::newRow("named in the full table only") << u"é"_s << u"é"_s << u"&eacute;"_s;
    // Without a name the ASCII form falls back to the decimal value, 0x101 = 257.
    QTest::newRow("no name") << u"\u0101"_s << u"\u0101"_s << u"&#257;"_s;
    // Escaping works on single code units, so the pair D83D DE00 becomes two references, 55357 and
    // 56832. Reading them back needs a decoder that accepts surrogate values, as
    // stringByUnescapingFromHTML() does.
    QTest::newRow("two code units") << grinning() << grinning() << u"&#55357;&#56832;"_s;
    QTest::newRow("apostrophe and quote") << u"'\""_s << u"&apos;&quot;"_s << u"&apos;&quot;"_s;
    QTest::newRow("ASCII kept") << u"a;#1"_s << u"a;#1"_s << u"a;#1"_s;
    QTest::newRow("DEL is not above 127") << u"\x7f"_s << u"\x7f"_s << u"\x7f"_s;
    QTest::newRow("empty") << u""_s << u""_s << u""_s;
}

void Test_string_ext::escapeHTML()
{
    QFETCH(QString, text);
    QFETCH(QString, forHtml);
    QFETCH(QString, forAscii);
    QCOMPARE(stringByEscapingForHTML(text), forHtml);
    QCOMPARE(stringByEscapingForAsciiHTML(text), forAscii);
    // A table need not name anything: then only the numeric form remains.
    const QString numericOnly = stringByEscapingHTMLUsingTable(text, {}, true);
    // The numeric references alone must lead back to the text. This holds for the rows above
    // because none of them contains an ampersand that unescaping could take for the start of an
    // entity.
    QCOMPARE(stringByUnescapingFromHTML(numericOnly), text);
}

void Test_string_ext::unescapeHTML_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("decimal") << u"&#65;"_s << u"A"_s;
    QTest::newRow("hex") << u"&#x42;"_s << u"B"_s;
    QTest::newRow("hex upper-case X") << u"&#X42;"_s << u"B"_s;
    QTest::newRow("hex digits any case") << u"&#xaB;"_s << u"\u00AB"_s;
    QTest::newRow("named") << u"&amp;&hellip;"_s << u"&\u2026"_s;
    // Ten characters with the ampersand and the semicolon, the longest form that is still looked
    // at. The later row with twelve is left alone although its number is a plain 65.
    QTest::newRow("longest name") << u"&thetasym;"_s << u"\u03D1"_s;
    // Four characters are the least that can be an entity, so "&a;" with three is not even tried.
    QTest::newRow("shortest candidate") << u"&#1;"_s << QString(QChar(1));
    // The accepted numbers run from 1 to 65534; the rows for 0 and 65535 lie just outside and stay
    // as written.
    QTest::newRow("highest value") << u"&#65534;"_s << QString(QChar(0xFFFE));
    // Surrogate values are accepted one by one. Two neighbouring references can therefore build a
    // pair again, which the ASCII escaping relies on.
    QTest::newRow("surrogate code unit") << u"&#xD800;"_s << loneHigh();
    QTest::newRow("leading zeros") << u"&#0065;"_s << u"A"_s;
    QTest::newRow("in text") << u"a &lt;b&gt; c"_s << u"a <b> c"_s;
    QTest::newRow("not rescanned") << u"&amp;lt;"_s << u"&lt;"_s;
    QTest::newRow("65535") << u"&#65535;"_s << u"&#65535;"_s;
    QTest::newRow("zero") << u"&#0;"_s << u"&#0;"_s;
    // At nine characters it is short enough, but 0x1F600 is above 65534, so it stays; decodeXML()
    // would turn it into the character.
    QTest::newRow("above the basic plane") << u"&#x1F600;"_s << u"&#x1F600;"_s;
    QTest::newRow("longer than 10") << u"&#000000065;"_s << u"&#000000065;"_s;
    QTest::newRow("upper-case AMP") << u"&AMP;"_s << u"&AMP;"_s;
    // An ampersand met before the semicolon ends the first candidate. It is copied as text and the
    // scan starts afresh at the second one, so the valid entity is not lost.
    QTest::newRow("semicolon beyond the next ampersand") << u"&amp &lt;"_s << u"&amp <"_s;
    QTest::newRow("first semicolon decides") << u"&lt;x;"_s << u"<x;"_s;
    QTest::newRow("too short") << u"&;&a;"_s << u"&;&a;"_s;
    QTest::newRow("empty hex") << u"&#x;"_s << u"&#x;"_s;
    // Number parsers often allow a sign or blanks. Here only digits may follow the # or the x, so
    // these forms remain text.
    QTest::newRow("sign") << u"&#+65;"_s << u"&#+65;"_s;
    QTest::newRow("space") << u"&#x 41;"_s << u"&#x 41;"_s;
    QTest::newRow("not decimal") << u"&#6a;"_s << u"&#6a;"_s;
    QTest::newRow("no semicolon") << u"&#65 and &amp"_s << u"&#65 and &amp"_s;
    QTest::newRow("unknown name") << u"&bogus;"_s << u"&bogus;"_s;
    QTest::newRow("trailing ampersand") << u"a&"_s << u"a&"_s;
    QTest::newRow("no ampersand") << u"plain; text"_s << u"plain; text"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void Test_string_ext::unescapeHTML()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(stringByUnescapingFromHTML(text), expected);
}

// --- Regular expressions ---

void Test_string_ext::matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("expected");
    // The pattern may match anywhere; to test the whole text it needs its own anchors.
    QTest::newRow("anywhere") << u"xxabcxx"_s << u"a.c"_s << true;
    QTest::newRow("case-insensitive") << u"ABC"_s << u"abc"_s << true;
    QTest::newRow("case-insensitive non-ASCII") << u"É"_s << u"é"_s << true;
    QTest::newRow("word character is Unicode") << u"é"_s << u"\\w"_s << true;
    QTest::newRow("no word character") << u"-+"_s << u"\\w"_s << false;
    QTest::newRow("subject with unpaired surrogate") << (loneHigh() + u"abc"_s) << u"abc"_s << true;
    // Invalid and null patterns answer false, just like a pattern that finds nothing.
    QTest::newRow("invalid") << u"abc"_s << u"(a"_s << false;
    QTest::newRow("null") << u"abc"_s << QString() << false;
}

void Test_string_ext::matches()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, expected);
    QCOMPARE(::matches(text, pattern), expected);
}

void Test_string_ext::matchFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected"); // null: no result
    // With a group in the pattern the result is group 1, here 12 without its unit; without groups
    // it is the whole match, as in the next row.
    QTest::newRow("group 1, ignoring case") << u"width: 12PX"_s << u"(\\d+)px"_s << u"12"_s;
    QTest::newRow("whole match without groups") << u"a12b"_s << u"\\d+"_s << u"12"_s;
    QTest::newRow("first of several") << u"1x 2x"_s << u"(\\d)x"_s << u"1"_s;
    // The group matched, but with no characters, so the result is empty. In the next row it was
    // skipped altogether and the result is null; callers can tell these cases apart only with
    // isNull().
    QTest::newRow("empty group took part") << u"b"_s << u"(a*)b"_s << u""_s;
    QTest::newRow("group 1 did not take part") << u"b"_s << u"(a)?b"_s << QString();
    QTest::newRow("no match") << u"abc"_s << u"\\d"_s << QString();
    QTest::newRow("null pattern") << u"abc"_s << QString() << QString();
    QTest::newRow("invalid pattern") << u"abc"_s << u"a("_s << QString();
    // The surrogate must be returned as it was in the text, not as U+FFFD, even if the matching
    // itself has to work on a substitute.
    QTest::newRow("kept as written") << (loneHigh() + u"ab"_s) << u"^(.)a"_s << loneHigh();
}

void Test_string_ext::matchFirst()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    const QString found = ::matchFirst(text, pattern);
    QCOMPARE(found.isNull(), expected.isNull());
    QCOMPARE(found, expected);
}

void Test_string_ext::matchAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // The list is flat: each match adds its whole text and then its groups. The second match skips
    // the optional group and adds no placeholder, so it contributes two items against three, and
    // the list cannot be read with a fixed step.
    QTest::newRow("whole then groups") << u"1X 2"_s << u"(\\d)(x)?"_s
                                       << QStringList{u"1X"_s, u"1"_s, u"X"_s, u"2"_s, u"2"_s};
    QTest::newRow("no groups") << u"a1b22"_s << u"\\d+"_s << QStringList{u"1"_s, u"22"_s};
    // Empty matches at 0, 1 and also at the end, 2, give three items.
    QTest::newRow("empty matches") << u"ab"_s << u"x*"_s << QStringList{u""_s, u""_s, u""_s};
    QTest::newRow("no match") << u"abc"_s << u"\\d"_s << QStringList{};
    QTest::newRow("invalid") << u"abc"_s << u"["_s << QStringList{};
    QTest::newRow("null") << u"abc"_s << QString() << QStringList{};
}

void Test_string_ext::matchAll()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    QCOMPARE(::matchAll(text, pattern), expected);
}

void Test_string_ext::rangeMatching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<StringRange>("expected");
    // Case is respected: ignoring it, the match would be the two letters from 1 on.
    QTest::newRow("case-sensitive") << u"abB"_s << u"B+"_s << StringRange{2, 1};
    QTest::newRow("after a pair") << (grinning() + u"12"_s) << u"\\d+"_s << StringRange{2, 2};
    QTest::newRow("empty match") << u"abc"_s << u"x*"_s << StringRange{0, 0};
    // The same default range answers for no match, an invalid pattern and a null pattern.
    QTest::newRow("none") << u"abc"_s << u"A"_s << StringRange{};
    QTest::newRow("invalid") << u"abc"_s << u"*"_s << StringRange{};
    QTest::newRow("null") << u"abc"_s << QString() << StringRange{};
}

void Test_string_ext::rangeMatching()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(StringRange, expected);
    QCOMPARE(::rangeMatching(text, pattern), expected);
}

void Test_string_ext::replaceRegExp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("expected"); // null: no result
    QTest::newRow("groups swapped") << u"ann@host, bob@box"_s << u"(\\w+)@(\\w+)"_s << u"$2:$1"_s
                                    << u"host:ann, box:bob"_s;
    QTest::newRow("ignoring case") << u"aAa"_s << u"a"_s << u"x"_s << u"xxx"_s;
    QTest::newRow("whole match") << u"ab"_s << u"b"_s << u"[$0]"_s << u"a[b]"_s;
    // The pattern has one group, so $12 is read as $1 followed by the text 2. With eleven groups,
    // as in the next row, two digits are taken together and $11 gives k.
    QTest::newRow("digits beyond the groups are text") << u"ab"_s << u"(b)"_s << u"$12"_s << u"ab2"_s;
    QTest::newRow("two-digit group") << u"abcdefghijk"_s << u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"_s << u"$11$10"_s
                                     << u"kj"_s;
    // A reference to a missing or unused group inserts nothing; the text around it stays.
    QTest::newRow("group that does not exist") << u"ab"_s << u"b"_s << u"<$9>"_s << u"a<>"_s;
    QTest::newRow("group that did not take part") << u"b"_s << u"(a)?b"_s << u"<$1>"_s << u"<>"_s;
    QTest::newRow("backslash stays literal") << u"ab"_s << u"(b)"_s << u"\\1\\$1\\"_s << u"a\\1\\b\\"_s;
    QTest::newRow("dollar without digit") << u"ab"_s << u"b"_s << u"$x$"_s << u"a$x$"_s;
    // U+0661 is a digit to QChar::isDigit(), but only ASCII digits may name a group.
    QTest::newRow("non-ASCII digit is text") << u"ab"_s << u"(b)"_s << u"$\u0661"_s << u"a$\u0661"_s;
    // An empty match stands before each letter and at the end, so three dashes are inserted and no
    // letter is lost.
    QTest::newRow("empty matches") << u"ab"_s << u"x*"_s << u"-"_s << u"-a-b-"_s;
    QTest::newRow("no match") << u"abc"_s << u"\\d"_s << u"x"_s << u"abc"_s;
    QTest::newRow("empty text") << u""_s << u"a"_s << u"x"_s << u""_s;
    // A null text is treated as empty, and the result is empty but not null, because null is kept
    // for patterns that are null or do not compile.
    QTest::newRow("null text") << QString() << u"a"_s << u"x"_s << u""_s;
    QTest::newRow("unpaired surrogate kept") << (loneHigh() + u"a"_s) << u"a"_s << u"b"_s << (loneHigh() + u"b"_s);
    QTest::newRow("invalid") << u"abc"_s << u"(?<"_s << u"x"_s << QString();
    QTest::newRow("null pattern") << u"abc"_s << QString() << u"x"_s << QString();
}

void Test_string_ext::replaceRegExp()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, templ);
    QFETCH(QString, expected);
    const QString replaced = stringByReplacingRegExpPattern(text, pattern, templ);
    QCOMPARE(replaced.isNull(), expected.isNull());
    QCOMPARE(replaced, expected);
}

// --- Digests ---

void Test_string_ext::md5_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << u""_s << u"d41d8cd98f00b204e9800998ecf8427e"_s;
    QTest::newRow("null") << QString() << u"d41d8cd98f00b204e9800998ecf8427e"_s;
    QTest::newRow("abc") << u"abc"_s << u"900150983cd24fb0d6963f7d28e17f72"_s;
    // Hashing ends at the first NUL, so the digest equals that of "abc". Texts that differ only
    // behind a NUL cannot be told apart by it.
    QTest::newRow("stops at NUL") << u"abc\0def"_s << u"900150983cd24fb0d6963f7d28e17f72"_s;
    QTest::newRow("UTF-8 bytes") << u"é"_s << u"66ddcd97cfdeabb2f6fb8a999b4bc76f"_s;
    QTest::newRow("four-byte character") << grinning() << u"2a02eac39d716a70ecf37579185927b6"_s;
    // The text is hashed as UTF-8 with U+FFFD in place of the surrogate, so another unpaired
    // surrogate in the same position would give the same digest.
    QTest::newRow("unpaired surrogate as U+FFFD") << (loneHigh() + u"a"_s) << u"d985ca5b568d8ab15a0bccf6156e0817"_s;
}

void Test_string_ext::md5()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(md5HexDigest(text), expected);
}

void Test_string_ext::shellWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<QStringList>>("words");
    using W = std::optional<QStringList>;
    // A line without words is a success with an empty list. W() without a value is kept for lines
    // that end inside a quote or after a lone backslash.
    QTest::newRow("empty") << QString() << W(QStringList());
    QTest::newRow("blanks only") << QStringLiteral(" \t\n ") << W(QStringList());
    QTest::newRow("plain words") << QStringLiteral("  send  --to\tann ") << W(QStringList {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("ann")});
    QTest::newRow("single quotes keep all") << QStringLiteral("a 'b \\ \"c\" $x'") << W(QStringList {QStringLiteral("a"), QStringLiteral("b \\ \"c\" $x")});
    // Between double quotes a backslash escapes only the double quote, itself, the dollar and the
    // backtick. Before any other character it stays, so \n remains two characters and does not
    // become a line feed.
    QTest::newRow("double quotes escape four") << QStringLiteral("\"a\\\"b\\\\c\\$d\\`e\\nf\"") << W(QStringList {QStringLiteral("a\"b\\c$d`e\\nf")});
    // Quotes do not end a word; only blanks outside them do, so the three parts form one argument.
    QTest::newRow("quotes join a word") << QStringLiteral("pre'mid dle'\"post\"") << W(QStringList {QStringLiteral("premid dlepost")});
    // A pair of quotes makes a word even with nothing in it, so an empty argument keeps its place
    // in the list.
    QTest::newRow("empty quoted word") << QStringLiteral("a '' \"\"") << W(QStringList {QStringLiteral("a"), QString(), QString()});
    QTest::newRow("backslash outside") << QStringLiteral("a\\ b \\'c") << W(QStringList {QStringLiteral("a b"), QStringLiteral("'c")});
    // A backslash and the line feed after it vanish together: a and b join, and the second one,
    // standing between blanks, adds no empty word.
    QTest::newRow("escaped line feed") << QStringLiteral("a\\\nb \\\n c") << W(QStringList {QStringLiteral("ab"), QStringLiteral("c")});
    // Only the quoting rules of a shell apply. Substitutions, the tilde and the asterisk remain
    // text, and the blank inside the parentheses still splits.
    QTest::newRow("nothing is expanded") << QStringLiteral("$(touch x) `id` ~ *") << W(QStringList {QStringLiteral("$(touch"), QStringLiteral("x)"), QStringLiteral("`id`"), QStringLiteral("~"), QStringLiteral("*")});
    QTest::newRow("unclosed single") << QStringLiteral("a 'b") << W();
    // The last quote is escaped and belongs to the word, so the opening one is never closed.
    QTest::newRow("unclosed double") << QStringLiteral("a \"b\\\"") << W();
    QTest::newRow("trailing backslash") << QStringLiteral("a \\") << W();
}

void Test_string_ext::shellWords()
{
    QFETCH(QString, line);
    QFETCH(std::optional<QStringList>, words);
    QCOMPARE(splitShellWords(line), words);
}

QTEST_GUILESS_MAIN(Test_string_ext)
#include "tst_string_ext.moc"
