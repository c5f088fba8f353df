/*
 * Checks a line-based text form of Apple event descriptors in both directions, and the flattening
 * of an argument list into strings. A line holds a four-character type, a colon and a payload;
 * lists and records give a count there, and their contents follow on further lines. The tests are
 * table-driven: a _data slot fills rows, and Qt Test runs the slot of the same name once per row,
 * which fetches its columns with QFETCH. parseResultLines returns an empty optional for bad input,
 * resultLines writes the form, and one table feeds the writer's output back into the parser.
 * Expected values are built directly as descriptors, independent of the parser.
 */
#include "scripting/descriptorwire.h"

#include "scripting/aeconversion.h"
#include "descriptorbuilders.h"

#include <QtTest>
using namespace descriptor_types;
using namespace descriptor_test;

namespace {

// Takes a list of pairs rather than a map, so the fields are set in the order written in the test
// row.
AEDescriptor recordOf(const QList<std::pair<FourCharCode, AEDescriptor>> &fields)
{
    AEDescriptor record = AEDescriptor::recordDescriptor();
    for (const auto &[keyword, value] : fields)
        record.setDescriptorForKeyword(value, keyword);
    return record;
}

// The time is given in UTC, so the expected instant does not depend on the time zone of the
// machine running the tests.
AEDescriptor dateAt(int year, int month, int day, int hour, int minute, int second)
{
    return AEDescriptor::descriptorWithDate(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC));
}

// Wraps one null descriptor in the given number of one-item lists: a depth of 2 gives list:1,
// list:1, null: on three lines, and 0 gives the null line alone.
QByteArray nestedLists(int depth)
{
    QByteArray lines;
    for (int i = 0; i < depth; ++i)
        lines += "list:1\n";
    return lines + "null:\n";
}

} // namespace

class Test_descriptorwire : public QObject
{
    Q_OBJECT

private slots:
    void parsesEachForm_data();
    void parsesEachForm();
    void garbageIsRejected_data();
    void garbageIsRejected();
    void limitsAreInclusive();
    void writerOutputReadsBack_data();
    void writerOutputReadsBack();
    void writerUsesTheDocumentedLines_data();
    void writerUsesTheDocumentedLines();
    void argumentsAreSpliced_data();
    void argumentsAreSpliced();
};

void Test_descriptorwire::parsesEachForm_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<AEDescriptor>("expected");

    // The count 2 claims the next two descriptors, here one line each.
    QTest::newRow("the example list") << QByteArray("list:2\nutxt:a b\nlong:3\n") << listOf({textOf(QStringLiteral("a b")), number(3)});
    QTest::newRow("without final newline") << QByteArray("long:-7") << number(-7);
    // The C++ literal doubles the backslashes. On the wire this is a\\b\nc\rd\te, which covers the
    // four escapes: backslash, line feed, carriage return and tab.
    QTest::newRow("text escapes") << QByteArray("utxt:a\\\\b\\nc\\rd\\te") << textOf(QStringLiteral("a\\b\nc\rd\te"));
    // Only the first colon ends the type. Later colons and the spaces at both ends belong to the
    // text, so a payload must not be trimmed.
    QTest::newRow("text keeps colons and spaces") << QByteArray("utxt: x:y ") << textOf(QStringLiteral(" x:y "));
    QTest::newRow("empty text") << QByteArray("utxt:\n") << textOf(QString());
    QTest::newRow("non-ASCII text") << QByteArray("utxt:caf\xc3\xa9 \xf0\x9f\x98\x80") << textOf(QStringLiteral("caf\u00e9 \U0001F600"));
    // Many UTF-8 decoders drop a leading byte order mark. Here it is part of the text and has to
    // survive as U+FEFF.
    QTest::newRow("leading BOM kept") << QByteArray("utxt:\xef\xbb\xbfx") << textOf(QStringLiteral("\ufeffx"));
    // This type keeps UTF-8 bytes rather than decoded text, yet the escape is still resolved: the
    // two characters \n become one line feed byte.
    QTest::newRow("utf8 text") << QByteArray("utf8:caf\xc3\xa9\\n") << typed("utf8", "caf\xc3\xa9\n");
    QTest::newRow("long limits") << QByteArray("list:2\nlong:-2147483648\nlong:2147483647") << listOf({number(INT32_MIN), number(INT32_MAX)});
    QTest::newRow("leading zeros") << QByteArray("long:007") << number(7);
    QTest::newRow("shor") << QByteArray("shor:-32768") << typed("shor", hostBytes(qint16(-32768)));
    // The value is 2^32 - 1, which fits the unsigned 32-bit type but would be out of range for
    // long.
    QTest::newRow("magn") << QByteArray("magn:4294967295") << typed("magn", hostBytes(quint32(4294967295u)));
    QTest::newRow("true") << QByteArray("true:") << AEDescriptor::descriptorWithBoolean(true);
    QTest::newRow("fals") << QByteArray("fals:") << AEDescriptor::descriptorWithBoolean(false);
    // The result has type bool with a one-byte payload, unlike the rows above, whose type alone
    // carries the value.
    QTest::newRow("bool:1") << QByteArray("bool:1") << typed("bool", "\1");
    // The size is spelled out because a QByteArray made from the literal "\0" would be empty, not
    // one zero byte.
    QTest::newRow("bool:0") << QByteArray("bool:0") << typed("bool", QByteArray(1, '\0'));
    QTest::newRow("date in UTC") << QByteArray("ldt :2001-01-01T00:00:00Z") << AEDescriptor::descriptorWithLongDateTime(long_date_time::secondsFrom1904To2001);
    // 01:30 on 1 March at two hours ahead of UTC is 23:30 UTC the day before, which is 29 February
    // as 2024 is a leap year.
    QTest::newRow("date with offset") << QByteArray("ldt :2024-03-01T01:30:00+02:00") << dateAt(2024, 2, 29, 23, 30, 0);
    // 19:00 at five hours behind UTC is midnight UTC on 1 January 1904, the instant from which the
    // seconds are counted, hence 0.
    QTest::newRow("date with negative offset") << QByteArray("ldt :1903-12-31T19:00:00-05:00") << AEDescriptor::descriptorWithLongDateTime(0);
    QTest::newRow("earliest date") << QByteArray("ldt :0001-01-01T00:00:00Z") << dateAt(1, 1, 1, 0, 0, 0);
    QTest::newRow("alias") << QByteArray("alis:/tmp/a b.pdf") << AEDescriptor::descriptorWithAliasPath(QStringLiteral("/tmp/a b.pdf"));
    // Paths are taken literally: the backslash and the n stay two characters, whereas utxt would
    // turn them into a line feed.
    QTest::newRow("alias keeps backslashes") << QByteArray("alis:/tmp/a\\n") << AEDescriptor::descriptorWithAliasPath(QStringLiteral("/tmp/a\\n"));
    QTest::newRow("null") << QByteArray("null:\n") << AEDescriptor::nullDescriptor();
    QTest::newRow("empty list") << QByteArray("list:0") << AEDescriptor::listDescriptor();
    QTest::newRow("nested list") << QByteArray("list:2\nlist:1\nutxt:in\nlong:1") << listOf({listOf({textOf(QStringLiteral("in"))}), number(1)});
    QTest::newRow("empty record") << QByteArray("reco:0") << AEDescriptor::recordDescriptor();
    // A record counts fields, not lines: each user field is a text key and a value, so reco:2 is
    // followed by four descriptors. Keys and values end up alternating in a single list under
    // usrf.
    QTest::newRow("user fields collect in usrf")
        << QByteArray("reco:2\nutxt:a\nlong:1\nutxt:b c\nlist:0")
        << recordOf({{userFields, listOf({textOf(QStringLiteral("a")), number(1), textOf(QStringLiteral("b c")), AEDescriptor::listDescriptor()})}});
    QTest::newRow("keyword field") << QByteArray("reco:1\nkeyw:pnam\nutxt:Report") << recordOf({{fourCharCode("pnam"), textOf(QStringLiteral("Report"))}});
    // The trailing space is the fourth character of the keyword, so stripping the line would make
    // it too short.
    QTest::newRow("keyword with a space") << QByteArray("reco:1\nkeyw:ldt \nnull:") << recordOf({{fourCharCode("ldt "), AEDescriptor()}});
    // Three fields, one by keyword and two by text key. The second user field is appended to the
    // list the first one created instead of replacing it.
    QTest::newRow("usrf made where the first user field is")
        << QByteArray("reco:3\nkeyw:pnam\nlong:1\nutxt:k\nlong:2\nutxt:j\nlong:3")
        << recordOf({{fourCharCode("pnam"), number(1)}, {userFields, listOf({textOf(QStringLiteral("k")), number(2), textOf(QStringLiteral("j")), number(3)})}});
    // Both fields use up their count, but only the later value, 2, remains in the record.
    QTest::newRow("a repeated keyword replaces") << QByteArray("reco:2\nkeyw:pnam\nlong:1\nkeyw:pnam\nlong:2") << recordOf({{fourCharCode("pnam"), number(2)}});
    QTest::newRow("escaped user-field key") << QByteArray("reco:1\nutxt:a\\tb\ntrue:")
                                            << recordOf({{userFields, listOf({textOf(QStringLiteral("a\tb")), AEDescriptor::descriptorWithBoolean(true)})}});
}

// The QVERIFY has to come before the dereference: it leaves the function when the optional is
// empty, so a failed parse is reported instead of reading a value that is not there.
void Test_descriptorwire::parsesEachForm()
{
    QFETCH(QByteArray, lines);
    QFETCH(AEDescriptor, expected);
    const std::optional<AEDescriptor> parsed = parseResultLines(lines);
    QVERIFY(parsed);
    QCOMPARE(*parsed, expected);
}

// Inputs that differ from a valid form mostly in one detail, so a failing row points to the rule
// that was lost. There is no partial result: one bad line rejects the whole text.
void Test_descriptorwire::garbageIsRejected_data()
{
    QTest::addColumn<QByteArray>("lines");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only a newline") << QByteArray("\n");
    QTest::newRow("plain text") << QByteArray("hello world\n");
    QTest::newRow("unknown type") << QByteArray("doub:2.5");
    QTest::newRow("type too short") << QByteArray("utx:a");
    QTest::newRow("no colon") << QByteArray("utxt");
    QTest::newRow("type in other case") << QByteArray("UTXT:a");
    // The text must hold exactly one top-level descriptor; a second one left over after the first
    // is an error, not ignored.
    QTest::newRow("two descriptors") << QByteArray("long:1\nlong:2\n");
    // One final newline is optional, but a second one leaves an empty line behind, which is no
    // descriptor.
    QTest::newRow("two final newlines") << QByteArray("long:1\n\n");
    QTest::newRow("blank line inside") << QByteArray("list:2\nlong:1\n\nlong:2");
    // Lines end at the line feed alone, so the payload here is 1 followed by a carriage return,
    // and that is not a number.
    QTest::newRow("CRLF line ends") << QByteArray("long:1\r\n");
    QTest::newRow("invalid UTF-8") << QByteArray("utxt:caf\xe9");
    // These three bytes would encode U+D800, a lone surrogate, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("utxt:\xed\xa0\x80");
    QTest::newRow("truncated UTF-8") << QByteArray("utxt:\xc3");
    QTest::newRow("BOM before the first line") << QByteArray("\xef\xbb\xbfutxt:a");
    QTest::newRow("unknown escape") << QByteArray("utxt:a\\x");
    QTest::newRow("trailing backslash") << QByteArray("utxt:a\\");
    QTest::newRow("long above range") << QByteArray("long:2147483648");
    QTest::newRow("long below range") << QByteArray("long:-2147483649");
    // This is too large even for a 64-bit integer, so the conversion itself must report the
    // overflow rather than wrap into range.
    QTest::newRow("long huge") << QByteArray("long:99999999999999999999999");
    QTest::newRow("long with plus") << QByteArray("long:+5");
    QTest::newRow("long with space") << QByteArray("long: 5");
    QTest::newRow("long empty") << QByteArray("long:");
    QTest::newRow("long minus only") << QByteArray("long:-");
    QTest::newRow("long fraction") << QByteArray("long:2.7");
    QTest::newRow("shor above range") << QByteArray("shor:32768");
    QTest::newRow("magn negative") << QByteArray("magn:-1");
    QTest::newRow("magn above range") << QByteArray("magn:4294967296");
    QTest::newRow("true with payload") << QByteArray("true:1");
    QTest::newRow("fals with payload") << QByteArray("fals:0");
    QTest::newRow("null with payload") << QByteArray("null:x");
    QTest::newRow("bool 2") << QByteArray("bool:2");
    QTest::newRow("bool empty") << QByteArray("bool:");
    // Without Z or an offset the text does not name a definite instant, so it is refused instead
    // of being read as local time.
    QTest::newRow("date without zone") << QByteArray("ldt :2001-01-01T00:00:00");
    QTest::newRow("date lower-case z") << QByteArray("ldt :2001-01-01T00:00:00z");
    QTest::newRow("date with fraction") << QByteArray("ldt :2001-01-01T00:00:00.5Z");
    QTest::newRow("date with space") << QByteArray("ldt :2001-01-01 00:00:00Z");
    QTest::newRow("date that is not") << QByteArray("ldt :2001-02-29T00:00:00Z");
    QTest::newRow("hour 24") << QByteArray("ldt :2001-01-01T24:00:00Z");
    QTest::newRow("leap second") << QByteArray("ldt :2016-12-31T23:59:60Z");
    QTest::newRow("offset without colon") << QByteArray("ldt :2001-01-01T00:00:00+0200");
    QTest::newRow("offset minutes 60") << QByteArray("ldt :2001-01-01T00:00:00+01:60");
    QTest::newRow("year 0000") << QByteArray("ldt :0000-12-31T00:00:00Z");
    // The written date is in range, but in UTC it is 23:00 on the day before year 1 begins. The
    // range therefore applies after the offset is taken off.
    QTest::newRow("offset before year 1") << QByteArray("ldt :0001-01-01T00:00:00+01:00");
    // The same at the other end: 23:00 at one hour behind UTC is midnight on 1 January 10000.
    QTest::newRow("offset after year 9999") << QByteArray("ldt :9999-12-31T23:00:00-01:00");
    QTest::newRow("relative alias") << QByteArray("alis:tmp/a.pdf");
    QTest::newRow("empty alias") << QByteArray("alis:");
    // The length 13 is passed because the constructor would otherwise stop at the NUL: 5 bytes of
    // type and colon, 6 of path, the NUL and the b.
    QTest::newRow("alias with NUL") << QByteArray("alis:/tmp/a\0b", 13);
    QTest::newRow("count larger than what follows") << QByteArray("list:3\nlong:1\nlong:2");
    // The count is 2^32 - 1 with a single item behind it. It has to fail for lack of lines, so a
    // count must not be believed before the items are read.
    QTest::newRow("huge count") << QByteArray("list:4294967295\nlong:1");
    QTest::newRow("negative count") << QByteArray("list:-1");
    QTest::newRow("count not a number") << QByteArray("list:two\nlong:1\nlong:2");
    QTest::newRow("record short of a value") << QByteArray("reco:1\nutxt:a");
    QTest::newRow("record key of another type") << QByteArray("reco:1\nlong:1\nlong:2");
    QTest::newRow("record keyword too short") << QByteArray("reco:1\nkeyw:abc\nlong:2");
    QTest::newRow("record keyword too long") << QByteArray("reco:1\nkeyw:abcde\nlong:2");
    // Two accented letters make four bytes, so this keyword passes a check of its length in bytes
    // and must fail on its characters.
    QTest::newRow("record keyword not ASCII") << QByteArray("reco:1\nkeyw:\xc3\xa9\xc3\xa9\nlong:2");
    // A tab is ASCII, but still not accepted in a keyword. The writer has to respect this, as its
    // row with an unwritable keyword shows.
    QTest::newRow("record keyword with a tab") << QByteArray("reco:1\nkeyw:ab\tc\nlong:2");
    // The first field sets usrf to a number, so the user field after it has no list to be appended
    // to.
    QTest::newRow("user field after a usrf that is no list") << QByteArray("reco:2\nkeyw:usrf\nlong:1\nutxt:a\nlong:2");
    QTest::newRow("keyw outside a record") << QByteArray("keyw:pnam");
    QTest::newRow("bad item inside a list") << QByteArray("list:2\nlong:1\nlong:x");
    // One level beyond the depth that limitsAreInclusive expects to succeed.
    QTest::newRow("too deep") << nestedLists(descriptor_wire::maxNestingDepth + 1);
    // The payload alone fills the limit, so the five bytes of type and colon put the text over it.
    QTest::newRow("over the size limit") << QByteArray("utxt:") + QByteArray(descriptor_wire::maxResultBytes, 'a');
}

void Test_descriptorwire::garbageIsRejected()
{
    QFETCH(QByteArray, lines);
    QVERIFY(!parseResultLines(lines));
}

void Test_descriptorwire::limitsAreInclusive()
{
    const std::optional<AEDescriptor> deepest = parseResultLines(nestedLists(descriptor_wire::maxNestingDepth));
    QVERIFY(deepest);
    AEDescriptor innermost = *deepest;
    // Items are counted from 1. Each step replaces a list by its one item, so after
    // maxNestingDepth steps the null in the middle must be left.
    for (int depth = 0; depth < descriptor_wire::maxNestingDepth; ++depth)
        innermost = *innermost.descriptorAtIndex(1);
    QCOMPARE(innermost, AEDescriptor::nullDescriptor());

    // The 6 bytes taken off are the five of the type and colon and the final newline, which counts
    // towards the limit too. The text is therefore exactly as large as allowed.
    const QByteArray largest = QByteArray("utxt:") + QByteArray(descriptor_wire::maxResultBytes - 6, 'a') + '\n';
    QCOMPARE(largest.size(), descriptor_wire::maxResultBytes);
    const std::optional<AEDescriptor> text = parseResultLines(largest);
    QVERIFY(text);
    QCOMPARE(text->stringValue()->size(), descriptor_wire::maxResultBytes - 6);
}

void Test_descriptorwire::writerOutputReadsBack_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");

    // The path holds the four characters that need escaping, the date lies before 1904 and so
    // before second zero, and the list ends in an empty list and an empty dictionary, which must
    // stay distinct.
    const std::optional<AEDescriptor> mixed = Object2AppleEvent(QVariantMap {
        {QStringLiteral("path"), QStringLiteral("/tmp/a\\b\n\tc\r")},
        {QStringLiteral("when"), QDateTime(QDate(1850, 7, 14), QTime(8, 9, 10), Qt::UTC)},
        {QStringLiteral("list"), QVariantList {1, -2, QVariantList {}, QVariantMap {}}},
    });
    QTest::newRow("converted dictionary") << *mixed;
    // 4000000000 does not fit a signed 32-bit number, and the last date is the final second that a
    // four-digit year can express.
    QTest::newRow("every scalar") << listOf({textOf(QStringLiteral("\u00e9\U0001F600")), typed("utf8", "x\\y"), typed("shor", hostBytes(qint16(-1))),
                                             typed("magn", hostBytes(quint32(4000000000u))), AEDescriptor::descriptorWithBoolean(true),
                                             AEDescriptor::descriptorWithBoolean(false), typed("bool", QByteArray(1, '\0')),
                                             AEDescriptor::descriptorWithAliasPath(QStringLiteral("/tmp/x y")), AEDescriptor(),
                                             dateAt(9999, 12, 31, 23, 59, 59)});
    QTest::newRow("keyword and user fields") << recordOf({{fourCharCode("pnam"), number(1)},
                                                          {userFields, listOf({textOf(QStringLiteral("k")), number(2)})},
                                                          {fourCharCode("kind"), AEDescriptor()}});
    // Written as user fields, an empty list would produce no lines and be lost on reading, so the
    // writer has to name usrf as a keyword.
    QTest::newRow("empty usrf stays a keyword field") << recordOf({{userFields, AEDescriptor::listDescriptor()}});
    // A lone key has no value to pair with, so this list cannot be written as user fields either.
    QTest::newRow("odd usrf stays a keyword field") << recordOf({{userFields, listOf({textOf(QStringLiteral("k"))})}});
    // A number where a user field's key belongs is rejected by the parser, so the pair may not be
    // written in that form.
    QTest::newRow("usrf with a number key") << recordOf({{userFields, listOf({number(1), number(2)})}});
    QTest::newRow("usrf that is no list") << recordOf({{userFields, number(3)}});
}

void Test_descriptorwire::writerOutputReadsBack()
{
    QFETCH(AEDescriptor, descriptor);
    const QByteArray lines = resultLines(descriptor);
    QVERIFY(lines.endsWith('\n'));
    const std::optional<AEDescriptor> parsed = parseResultLines(lines);
    // The written lines serve as the failure message, since a parse failure says nothing about
    // where it happened.
    QVERIFY2(parsed, lines.constData());
    QCOMPARE(*parsed, descriptor);
}

// Pins the exact bytes. Reading back what was written would not notice a change made to the writer
// and the parser alike.
void Test_descriptorwire::writerUsesTheDocumentedLines_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("the example list") << listOf({textOf(QStringLiteral("a b")), number(3)}) << QByteArray("list:2\nutxt:a b\nlong:3\n");
    QTest::newRow("escapes") << textOf(QStringLiteral("a\\b\nc")) << QByteArray("utxt:a\\\\b\\nc\n");
    // The offset is 7200 seconds, so 02:00 local time is midnight UTC; dates are written in UTC
    // with Z whatever zone they came from.
    QTest::newRow("date in UTC") << AEDescriptor::descriptorWithDate(QDateTime(QDate(2001, 1, 1), QTime(2, 0), Qt::OffsetFromUTC, 7200))
                                 << QByteArray("ldt :2001-01-01T00:00:00Z\n");
    QTest::newRow("record") << *Object2AppleEvent(QVariantMap {{QStringLiteral("a"), 1}}) << QByteArray("reco:1\nutxt:a\nlong:1\n");
    QTest::newRow("keyword field") << recordOf({{fourCharCode("pnam"), textOf(QStringLiteral("x"))}}) << QByteArray("reco:1\nkeyw:pnam\nutxt:x\n");
    // The single byte 0xE9 is decoded to U+00E9 and written as the UTF-8 bytes C3 A9, so the type
    // changes from TEXT to utxt.
    QTest::newRow("TEXT as utxt") << typed("TEXT", "caf\xe9") << QByteArray("utxt:caf\xc3\xa9\n");
    QTest::newRow("null type code as null") << AEDescriptor::descriptorWithTypeCode(null) << QByteArray("null:\n");
    // A value without a line form becomes null instead of being dropped, which keeps an item's
    // place and the count of the list around it right.
    QTest::newRow("real as null") << typed("doub", hostBytes(2.5)) << QByteArray("null:\n");
    // The payload is one byte where long needs four.
    QTest::newRow("malformed long as null") << typed("long", "\1") << QByteArray("null:\n");
    QTest::newRow("date beyond four-digit years as null") << dateAt(10000, 1, 1, 0, 0, 0) << QByteArray("null:\n");
    // Paths are not escaped, so a line break inside one would split the line and corrupt what
    // follows.
    QTest::newRow("path with a line break as null") << AEDescriptor::descriptorWithAliasPath(QStringLiteral("/tmp/a\nb")) << QByteArray("null:\n");
    // A field whose keyword the parser would reject is omitted with its value, and the count
    // covers what is written: 1, not 2.
    QTest::newRow("unwritable keyword left out") << recordOf({{fourCharCode("a\tbc"), number(1)}, {fourCharCode("pnam"), number(2)}})
                                                 << QByteArray("reco:1\nkeyw:pnam\nlong:2\n");
}

void Test_descriptorwire::writerUsesTheDocumentedLines()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QByteArray, expected);
    QCOMPARE(resultLines(descriptor), expected);
}

void Test_descriptorwire::argumentsAreSpliced_data()
{
    QTest::addColumn<AEDescriptor>("argumentList");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no arguments") << AEDescriptor::listDescriptor() << QStringList {};
    QTest::newRow("text and numbers") << listOf({textOf(QStringLiteral("a b")), number(-7), typed("shor", hostBytes(qint16(2))),
                                                 typed("magn", hostBytes(quint32(4000000000u)))})
                                      << QStringList {QStringLiteral("a b"), QStringLiteral("-7"), QStringLiteral("2"), QStringLiteral("4000000000")};
    // The cstr payload is two bytes, c and its closing NUL; the NUL must not reach the argument.
    QTest::newRow("other texts") << listOf({typed("TEXT", "caf\xe9"), typed("utf8", "\xc3\xa9"), typed("cstr", QByteArray("c\0", 2))})
                                 << QStringList {QStringLiteral("caf\u00e9"), QStringLiteral("\u00e9"), QStringLiteral("c")};
    QTest::newRow("booleans") << listOf({AEDescriptor::descriptorWithBoolean(true), AEDescriptor::descriptorWithBoolean(false), typed("bool", "\1")})
                              << QStringList {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")};
    QTest::newRow("date") << listOf({dateAt(2020, 5, 6, 7, 8, 9)}) << QStringList {QStringLiteral("2020-05-06T07:08:09Z")};
    QTest::newRow("a one-item list holding a path is the path")
        << listOf({listOf({textOf(QStringLiteral("/tmp/x.pdf"))})}) << QStringList {QStringLiteral("/tmp/x.pdf")};
    // Lists are flattened depth first, so the 1 two levels down comes before the 2 beside it and
    // the outer 3 stays last.
    QTest::newRow("nested lists spliced in order") << listOf({textOf(QStringLiteral("a")), listOf({listOf({number(1)}), number(2)}), number(3)})
                                                   << QStringList {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    // User fields give key and value without the name usrf, while another keyword appears as its
    // four characters. A list as value is spliced as well, so b is followed by both 2 and 3.
    QTest::newRow("record as key value")
        << listOf({recordOf({{userFields, listOf({textOf(QStringLiteral("a")), number(1), textOf(QStringLiteral("b")), listOf({number(2), number(3)})})},
                             {fourCharCode("pnam"), textOf(QStringLiteral("x"))}})})
        << QStringList {QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("3"),
                        QStringLiteral("pnam"), QStringLiteral("x")};
    // Each of the five items yields an empty string rather than nothing, so the arguments after it
    // would keep their positions. An alias is among them: its path is not passed on.
    QTest::newRow("null object and others empty")
        << listOf({AEDescriptor::descriptorWithTypeCode(null), AEDescriptor(), typed("doub", hostBytes(2.5)), typed("long", "\1"),
                   AEDescriptor::descriptorWithAliasPath(QStringLiteral("/tmp"))})
        << QStringList {QString(), QString(), QString(), QString(), QString()};
}

void Test_descriptorwire::argumentsAreSpliced()
{
    QFETCH(AEDescriptor, argumentList);
    QFETCH(QStringList, expected);
    QCOMPARE(argumentsForDescriptor(argumentList), expected);
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(Test_descriptorwire)
#include "tst_descriptorwire.moc"
