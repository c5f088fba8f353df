/*
 * Tests the reader and writer of XML property lists, and the reader of binary ones, with Qt Test.
 * Values pass through propertyListData() and propertyListFromData(), or through their file
 * counterparts, and nested results are compared by difference(), which is stricter about types
 * than QVariant's own comparison. Table-driven tests fetch rows built by the _data function of the
 * same name. Failing inputs are checked twice: for an invalid, empty or false result, and for the
 * warning they log. Log expectations are set up before the call under test, because they act only
 * on messages that come later.
 */
#include "foundation/propertylist.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The exact bytes the writer must put in front of a value; roundTrip() checks for them as a
// prefix. The same text serves as the start of hand-made input, so changing it alters both what is
// expected and what is parsed.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";

// Wraps one encoded value the way the writer does: header, value, line feed, closing tag, line
// feed. realText() compares writer output with this result byte for byte, so the blanks here
// matter even though a parser would skip them.
QByteArray document(const QByteArray &body)
{
    return kHeader + body + "\n</plist>\n";
}

// Milliseconds stay zero, which is what a value read from a property list has, so results can be
// compared with == directly.
QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Where two values differ ("" when they are the same); NaN equals NaN, types must match exactly.
QString difference(const QVariant &a, const QVariant &b, const QString &path = QStringLiteral("/"))
{
    // QVariant's == converts between numeric types, so an int 3 would pass for a qlonglong 3.
    // Comparing the type ids first keeps the reader to the exact types the tests expect.
    if (a.typeId() != b.typeId())
        return QStringLiteral("%1: type %2 vs %3").arg(path, QString::fromLatin1(a.typeName()),
                                                     QString::fromLatin1(b.typeName()));
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // QVariantMap keeps its keys sorted, so two maps with the same keys give equal lists
        // whatever order they were filled in. Once this passes, the lookup by key below cannot
        // miss.
        if (ma.keys() != mb.keys())
            return QStringLiteral("%1: keys %2 vs %3").arg(path, ma.keys().join(u','), mb.keys().join(u','));
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            // The path grows on the way down and the first difference ends the search. A wrong
            // "max" inside "Limits" is reported at /Limits/max/, and a list element is named by
            // its index in the same way.
            const QString inner = difference(it.value(), mb.value(it.key()), path + it.key() + u'/');
            if (!inner.isEmpty())
                return inner;
        }
        return {};
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return QStringLiteral("%1: %2 vs %3 elements").arg(path).arg(la.size()).arg(lb.size());
        for (qsizetype i = 0; i < la.size(); ++i) {
            const QString inner = difference(la[i], lb[i], path + QString::number(i) + u'/');
            if (!inner.isEmpty())
                return inner;
        }
        return {};
    }
    case QMetaType::Double: {
        const double da = a.toDouble(), db = b.toDouble();
        // NaN is unequal to itself, so it needs a test of its own. The == also takes -0.0 and 0.0
        // as equal, so the sign of a zero is not compared.
        if ((std::isnan(da) && std::isnan(db)) || da == db)
            return {};
        // Seventeen significant digits are enough to tell any two different doubles apart, so the
        // two sides never print alike in a failure message.
        return QStringLiteral("%1: %2 vs %3").arg(path).arg(da, 0, 'g', 17).arg(db, 0, 'g', 17);
    }
    default:
        if (a == b)
            return {};
        return QStringLiteral("%1: %2 vs %3").arg(path, a.toString(), b.toString());
    }
}

// The one log line a failure must produce, and no other.
void expectOneLogLine(const QString &pattern)
{
    // An ignored message is used up by one matching warning, and the test fails if it never
    // arrives. The catch-all below then sees only what is left over: a second copy of the same
    // line, or any other warning, fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(pattern));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Makes any warning a failure until the current test function or data row ends. It has to come
// before the call under test, since warnings already printed are not looked at again.
void expectNoLogLine()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Writes the lowest `size` bytes of the value, highest of them first: 0x0102 with size 2 gives 01
// 02. Higher bytes are dropped silently, so the caller has to choose a size that holds the value.
void appendBigEndian(QByteArray &out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A binary property list made of the given object encodings, in order; refSize must match the
// references the encodings hold.
QByteArray binaryList(const QList<QByteArray> &objects, int refSize = 1, quint64 top = 0)
{
    // The result is the 8-byte header, the objects, the table of their offsets and a 32-byte
    // trailer. For the single object "\x51x" that means the object at 8, the table at 10, the
    // trailer from 11 to 42 and 43 bytes in all; malformedBinary_data() patches bytes by these
    // positions.
    QByteArray out = "bplist00";
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(quint64(out.size()));
        out += object;
    }
    // The size at this point is where the table will start, which lies beyond each object's
    // offset, so a width that holds it holds them all. With 300 bytes so far, two-byte entries are
    // used.
    const int offsetSize = out.size() > 0xFFFF ? 4 : out.size() > 0xFF ? 2 : 1;
    const quint64 tableOffset = quint64(out.size());
    for (const quint64 offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // The trailer: six zero bytes, the two widths, then object count, top object and table offset
    // at 8 bytes each, 32 bytes in total. Counted from the end of the file, the reference size is
    // at 25, the last byte of the top index at 9 and the last byte of the table offset at 1.
    out += QByteArray(6, '\0');
    out += char(offsetSize);
    out += char(refSize);
    appendBigEndian(out, quint64(objects.size()), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

// Builds encodings that contain zero bytes. A QByteArray made from a plain string literal stops at
// the first zero, so {0xA1, 0} could not be written as "\xA1\x00". Each value is cut to its low 8
// bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// The depth counts containers, not values: nested(0) is the bare string and nested(2) is a list in
// a list around it. That is the count the limit kPropertyListMaxDepth is tested against.
QVariant nested(int depth)
{
    QVariant value = QStringLiteral("bottom");
    for (int i = 0; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// The innermost array is empty, so a depth of n means exactly n open containers and no value
// inside them.
QByteArray nestedArrays(int depth)
{
    return document(QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth));
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like a test with
// _data added is not a test itself; it fills the table, and the test then runs once per row. A new
// test has to be declared here to be run.
class Test_propertylist : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void exactText();
    void dataLines_data();
    void dataLines();
    void realText_data();
    void realText();
    void macOSDocument();
    void minimalDocuments_data();
    void minimalDocuments();
    void scalars_data();
    void scalars();
    void malformed_data();
    void malformed();
    void unwritable_data();
    void unwritable();
    void binaryDocument();
    void binaryLimits();
    void malformedBinary_data();
    void malformedBinary();
    void infoPlist();
    void fileRoundTrip();
    void missingFileIsQuiet();
    void oversizedFileIsRefused();
    void unwritablePath();
};

// Rows made by same() must come back unchanged. The others show how the writer narrows the many
// QVariant types to those a property list has, so that reading gives a different type or value
// than was written.
void Test_propertylist::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    const auto same = [](const char *name, const QVariant &value) { QTest::newRow(name) << value << value; };
    same("string", QStringLiteral("Print to Tolvaran"));
    same("empty string", QString());
    same("markup characters", QStringLiteral("<a href=\"x\">&amp; 'q' ]]></a>"));
    // A carriage return written as it is would be read back as a line feed, because XML normalizes
    // line ends in text. This row passes only if the writer encodes it in a form that escapes that
    // step; macOSDocument() shows the folding of plain ones.
    same("line breaks and tabs", QStringLiteral("one\r\ntwo\rthree\n\tfour"));
    same("non-ASCII", QStringLiteral("Grüße, 東京, 😀"));
    same("surrounding blanks", QStringLiteral("  padded \n"));
    same("integer", QVariant(qlonglong(42)));
    same("negative integer", QVariant(qlonglong(-7)));
    same("INT64_MIN", QVariant(qlonglong(std::numeric_limits<qint64>::min())));
    same("INT64_MAX", QVariant(qlonglong(std::numeric_limits<qint64>::max())));
    // Too large for a signed 64-bit integer, so it comes back as qulonglong. The small qulonglong
    // 5 below comes back as qlonglong: the type read depends on the magnitude, not on what was
    // written.
    same("UINT64_MAX", QVariant(qulonglong(std::numeric_limits<quint64>::max())));
    QTest::newRow("int") << QVariant(int(-3)) << QVariant(qlonglong(-3));
    QTest::newRow("uint") << QVariant(uint(4000000000u)) << QVariant(qlonglong(4000000000LL));
    QTest::newRow("small qulonglong") << QVariant(qulonglong(5)) << QVariant(qlonglong(5));
    QTest::newRow("short") << QVariant::fromValue(short(-2)) << QVariant(qlonglong(-2));
    QTest::newRow("unsigned char") << QVariant::fromValue(uchar(200)) << QVariant(qlonglong(200));
    QTest::newRow("unsigned long") << QVariant::fromValue(ulong(7)) << QVariant(qlonglong(7));
    same("true", QVariant(true));
    same("false", QVariant(false));
    same("real", QVariant(0.1));
    same("huge real", QVariant(1.7976931348623157e308));
    same("smallest subnormal", QVariant(4.9406564584124654e-324));
    same("negative real", QVariant(-2.5e-7));
    same("NaN", QVariant(std::numeric_limits<double>::quiet_NaN()));
    same("infinity", QVariant(std::numeric_limits<double>::infinity()));
    same("minus infinity", QVariant(-std::numeric_limits<double>::infinity()));
    QTest::newRow("float") << QVariant(0.5f) << QVariant(0.5);
    QTest::newRow("negative zero") << QVariant(-0.0) << QVariant(0.0);
    same("date", QVariant(utc(2026, 12, 18, 10, 0, 0)));
    same("first year", QVariant(utc(1, 1, 1, 0, 0, 0)));
    same("last year", QVariant(utc(9999, 12, 31, 23, 59, 59)));
    // 11:00 at an offset of 3600 seconds is 10:00 in UTC. Dates are stored in UTC to the whole
    // second, so the original offset is lost here, as the 678 milliseconds are in the next row.
    QTest::newRow("date with offset") << QVariant(QDateTime(QDate(2026, 12, 18), QTime(11, 0), Qt::OffsetFromUTC, 3600))
                                      << QVariant(utc(2026, 12, 18, 10, 0, 0));
    QTest::newRow("date with milliseconds") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC))
                                            << QVariant(utc(2026, 1, 2, 3, 4, 5));
    QTest::newRow("day") << QVariant(QDate(2026, 12, 18)) << QVariant(utc(2026, 12, 18, 0, 0, 0));
    same("empty data", QVariant(QByteArray()));
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    same("every byte", QVariant(allBytes));
    same("empty dict", QVariant(QVariantMap()));
    same("empty array", QVariant(QVariantList()));
    // Covers an empty key and a key made of markup characters as well as keys given out of order.
    same("dict", QVariant(QVariantMap{{QStringLiteral("b"), 1LL}, {QStringLiteral("a"), QStringLiteral("x")},
                                      {QString(), true}, {QStringLiteral("<&>"), QVariantList{}}}));
    QTest::newRow("hash") << QVariant(QVariantHash{{QStringLiteral("z"), 1}, {QStringLiteral("y"), false}})
                          << QVariant(QVariantMap{{QStringLiteral("z"), 1LL}, {QStringLiteral("y"), false}});
    same("mixed array", QVariant(QVariantList{1LL, QStringLiteral("two"), 3.5, QByteArray("4"), QVariantMap{},
                                              QVariantList{false, QVariantList{}}}));
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                 << QVariant(QVariantList{QStringLiteral("a"), QStringLiteral("b")});
    // The URL is stored as its encoded text, so the blank becomes %20, and it is read back as a
    // plain string.
    QTest::newRow("url") << QVariant(QUrl(QStringLiteral("http://example.com/a b?q=1")))
                         << QVariant(QStringLiteral("http://example.com/a%20b?q=1"));
    // The last depth that is accepted. One container more is refused by the writer in unwritable()
    // and by the XML reader in malformed().
    same("deepest nesting", nested(kPropertyListMaxDepth));
}

// Goes through both directions in one step, so an error that writer and reader share would not
// show. exactText(), dataLines() and realText() therefore pin down the written bytes, and
// scalars() the reading.
void Test_propertylist::roundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    expectNoLogLine();
    const QByteArray xml = propertyListData(value);
    QVERIFY(xml.startsWith(kHeader));
    QCOMPARE(difference(propertyListFromData(xml), expected), QString());
}

void Test_propertylist::exactText()
{
    // The keys are listed out of order on purpose of no check here but come out sorted, since the
    // map sorts them: Blob first, Unsigned last. The blob needs its explicit length 4, because its
    // first byte is zero.
    const QVariantMap value{
        {QStringLiteral("Name"), QStringLiteral("Tolvaran & \"Co\" <1>")},
        {QStringLiteral("Count"), 3},
        {QStringLiteral("Enabled"), true},
        {QStringLiteral("Ratio"), 0.5},
        {QStringLiteral("Created"), utc(2026, 12, 18, 10, 0, 0)},
        {QStringLiteral("Blob"), QByteArray("\x00\x01\x02\x03", 4)},
        {QStringLiteral("List"), QVariantList{QStringLiteral("a"), false, QVariantList{}}},
        {QStringLiteral("Empty"), QVariantMap()},
        {QStringLiteral("Unsigned"), qulonglong(18446744073709551615ULL)},
    };
    // Fixes the layout: one tab per level with the outermost <dict> at none, base64 lines at the
    // same indentation as their <data> tag, empty containers as a single tag, and quotes in text
    // left unescaped while &, < and > are not.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                "<plist version=\"1.0\">\n"
                                "<dict>\n"
                                "\t<key>Blob</key>\n"
                                "\t<data>\n"
                                "\tAAECAw==\n"
                                "\t</data>\n"
                                "\t<key>Count</key>\n"
                                "\t<integer>3</integer>\n"
                                "\t<key>Created</key>\n"
                                "\t<date>2026-12-18T10:00:00Z</date>\n"
                                "\t<key>Empty</key>\n"
                                "\t<dict/>\n"
                                "\t<key>Enabled</key>\n"
                                "\t<true/>\n"
                                "\t<key>List</key>\n"
                                "\t<array>\n"
                                "\t\t<string>a</string>\n"
                                "\t\t<false/>\n"
                                "\t\t<array/>\n"
                                "\t</array>\n"
                                "\t<key>Name</key>\n"
                                "\t<string>Tolvaran &amp; \"Co\" &lt;1&gt;</string>\n"
                                "\t<key>Ratio</key>\n"
                                "\t<real>0.5</real>\n"
                                "\t<key>Unsigned</key>\n"
                                "\t<integer>18446744073709551615</integer>\n"
                                "</dict>\n"
                                "</plist>\n";
    QCOMPARE(propertyListData(value), expected);
}

// Base64 turns 3 bytes into 4 characters and a line holds 76 columns, less 8 for each tab of
// indentation. 57 bytes give 76 characters, one full line; 58 give 80, so 76 and 4. One tab leaves
// 68 columns, hence 68 and 8.
void Test_propertylist::dataLines_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<QList<int>>("lineLengths");

    QTest::newRow("empty at top") << 0 << 0 << QList<int>{};
    QTest::newRow("one full line at top") << 0 << 57 << QList<int>{76};
    QTest::newRow("wraps at 76") << 0 << 58 << QList<int>{76, 4};
    QTest::newRow("one tab costs 8") << 1 << 57 << QList<int>{68, 8};
    // At most 8 tabs are counted, so the width never falls below 76 - 64 = 12. The 20 bytes make
    // 28 characters, split into 12, 12 and 4; counting all 10 tabs would leave a negative width.
    QTest::newRow("indentation counted up to 8 tabs") << 10 << 20 << QList<int>{12, 12, 4};
}

void Test_propertylist::dataLines()
{
    QFETCH(int, depth);
    QFETCH(int, byteCount);
    QFETCH(QList<int>, lineLengths);

    QVariant value = QByteArray(byteCount, 'x');
    // Each list around the data adds one level, so the <data> tag ends up indented by `depth`
    // tabs.
    for (int i = 0; i < depth; ++i)
        value = QVariantList{value};
    const QByteArray xml = propertyListData(value);
    const QByteArray tabs(depth, '\t');
    const qsizetype open = xml.indexOf(tabs + "<data>\n");
    const qsizetype close = xml.indexOf(tabs + "</data>\n");
    QVERIFY(open >= 0 && close > open);
    // Skips the tabs and the 7 characters of "<data>\n", and stops before the indentation of the
    // closing tag. For empty data the closing tag follows at once and the length is 0.
    const QByteArray body = xml.mid(open + depth + 7, close - open - depth - 7);
    QList<int> lengths;
    for (const QByteArray &line : body.split('\n')) {
        // The body ends with a line feed, so split() yields an empty last piece that is not a line
        // of base64.
        if (line.isEmpty())
            continue;
        // Exactly `depth` tabs are required, no more: data lines are indented like their tag, not
        // one level deeper.
        QVERIFY(line.startsWith(tabs) && line.at(depth) != '\t');
        lengths.append(int(line.size()) - depth);
    }
    QCOMPARE(lengths, lineLengths);
}

// Finite values are written with 17 significant digits, so that reading gives the identical
// double; 0.1 therefore appears as 0.10000000000000001. Whole numbers have no decimal point,
// except zero, which is written as 0.0.
void Test_propertylist::realText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("seventeen digits") << 0.1 << QByteArray("0.10000000000000001");
    QTest::newRow("whole") << 3.0 << QByteArray("3");
    QTest::newRow("zero") << 0.0 << QByteArray("0.0");
    QTest::newRow("exponent") << 1e20 << QByteArray("1e+20");
    QTest::newRow("small exponent") << -1.5e-7 << QByteArray("-1.4999999999999999e-07");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("+infinity");
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << QByteArray("-infinity");
}

void Test_propertylist::realText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(propertyListData(value), document("<real>" + text + "</real>"));
}

// Reads one document that uses many forms the writer does not produce. The values must still
// arrive with the usual types: 0x7FFF as a qlonglong of 32767, the character references &#x41; and
// &#66; as "AB", and <true></true> like <true/>.
void Test_propertylist::macOSDocument()
{
    // As an editor on macOS leaves a file: CRLF line ends, comments, entities, CDATA, hex integers.
    const QByteArray xml = QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
        "<!-- exported settings -->\r\n"
        "<plist version=\"1.0\">\r\n"
        "<dict>\r\n"
        "\t<key>HOME_PAGE</key>\r\n"
        "\t<string>http://localhost:8080/?a=1&amp;b=2</string>\r\n"
        "\t<!-- a comment between a key and its value is allowed -->\r\n"
        "\t<key>Limits</key>\r\n"
        "\t<dict>\r\n"
        "\t\t<key>max</key>\r\n"
        "\t\t<integer>0x7FFF</integer>\r\n"
        "\t\t<key>min</key>\r\n"
        "\t\t<integer>-12</integer>\r\n"
        "\t\t<key>scale</key>\r\n"
        "\t\t<real>+infinity</real>\r\n"
        "\t\t<key>unset</key>\r\n"
        "\t\t<real>nan</real>\r\n"
        "\t</dict>\r\n"
        "\t<key>Icon</key>\r\n"
        "\t<data>\r\n"
        "\tiVBORw0KGgo=\r\n"
        "\t</data>\r\n"
        "\t<key>Recent</key>\r\n"
        "\t<array>\r\n"
        "\t\t<string>&lt;Desktop&gt; &#x41;&#66;</string>\r\n"
        "\t\t<string><![CDATA[<raw> & text]]></string>\r\n"
        "\t\t<string/>\r\n"
        "\t\t<date>2026-12-18T10:00:00Z</date>\r\n"
        "\t\t<true></true>\r\n"
        "\t\t<false/>\r\n"
        "\t\t<array/>\r\n"
        "\t</array>\r\n"
        "\t<key>Title</key>\r\n"
        "\t<string>first\r\nsecond</string>\r\n"
        "</dict>\r\n"
        "</plist>\r\n");
    // One of the values is NaN, which makes a plain == on the maps fail even when they agree; the
    // comparison has to go through difference().
    const QVariantMap expected{
        {QStringLiteral("HOME_PAGE"), QStringLiteral("http://localhost:8080/?a=1&b=2")},
        {QStringLiteral("Limits"), QVariantMap{{QStringLiteral("max"), 0x7FFFLL},
                                               {QStringLiteral("min"), -12LL},
                                               {QStringLiteral("scale"), std::numeric_limits<double>::infinity()},
                                               {QStringLiteral("unset"), std::numeric_limits<double>::quiet_NaN()}}},
        {QStringLiteral("Icon"), QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {QStringLiteral("Recent"), QVariantList{QStringLiteral("<Desktop> AB"), QStringLiteral("<raw> & text"), QString(),
                                                utc(2026, 12, 18, 10, 0, 0), true, false, QVariantList{}}},
        // XML reads a line break in text as a line feed.
        {QStringLiteral("Title"), QStringLiteral("first\nsecond")},
    };
    expectNoLogLine();
    QCOMPARE(difference(propertyListFromData(xml), expected), QString());
}

void Test_propertylist::minimalDocuments_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("no declaration, no DOCTYPE") << QByteArray("<plist><string>x</string></plist>")
                                                << QVariant(QStringLiteral("x"));
    QTest::newRow("DOCTYPE only") << QByteArray("<!DOCTYPE plist><plist version=\"1.0\"><true/></plist>")
                                  << QVariant(true);
    // A comment inside <integer> splits its text into " 5 " and " ". The reader has to skip the
    // comment, join the pieces and trim the blanks to get 5.
    QTest::newRow("comments and blanks everywhere")
        << QByteArray("<!-- a --> <plist> <!-- b --> <array> <!-- c --> <integer> 5 <!-- d --> </integer> "
                      "</array> <!-- e --> </plist> <!-- f -->\n\n")
        << QVariant(QVariantList{5LL});
    QTest::newRow("processing instruction") << QByteArray("<plist><?editor keep?><false/></plist>") << QVariant(false);
    // A duplicate key is accepted without a warning and the later value replaces the earlier one,
    // so the dict ends up with a single entry, 2.
    QTest::newRow("repeated key keeps the last value")
        << QByteArray("<plist><dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict></plist>")
        << QVariant(QVariantMap{{QStringLiteral("k"), 2LL}});
    // The mark FF FE announces little-endian UTF-16, the order in which a little-endian host
    // stores the u"" literal. The length is given as 33 code units of 2 bytes, because the zero
    // high byte of the first letter would otherwise end the string.
    QTest::newRow("UTF-16 with byte order mark")
        << (QByteArray("\xFF\xFE", 2)
            + QByteArray(reinterpret_cast<const char *>(u"<plist><string>é</string></plist>"), 33 * 2))
        << QVariant(QStringLiteral("é"));
}

void Test_propertylist::minimalDocuments()
{
    QFETCH(QByteArray, xml);
    QFETCH(QVariant, expected);
    expectNoLogLine();
    QCOMPARE(difference(propertyListFromData(xml), expected), QString());
}

// Covers the spellings accepted within one element. Surrounding blanks are dropped for numbers and
// data but kept for strings, and the element name alone decides the type: <real>5</real> gives a
// double, not an integer.
void Test_propertylist::scalars_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("integer blanks") << QByteArray("<integer>\n 42 \t</integer>") << QVariant(42LL);
    QTest::newRow("integer plus") << QByteArray("<integer>+7</integer>") << QVariant(7LL);
    QTest::newRow("integer minus zero") << QByteArray("<integer>-0</integer>") << QVariant(0LL);
    QTest::newRow("integer leading zeros") << QByteArray("<integer>007</integer>") << QVariant(7LL);
    QTest::newRow("integer hex") << QByteArray("<integer>0xfF</integer>") << QVariant(255LL);
    QTest::newRow("integer negative hex") << QByteArray("<integer>-0x10</integer>") << QVariant(-16LL);
    // 9223372036854775808 is 2^63, one more than the signed maximum, so the expected type changes
    // to qulonglong. The same digits with a minus sign are the lowest signed value and stay a
    // qlonglong, although the number without its sign does not fit that type.
    QTest::newRow("integer above INT64_MAX")
        << QByteArray("<integer>9223372036854775808</integer>") << QVariant(qulonglong(9223372036854775808ULL));
    QTest::newRow("integer INT64_MIN")
        << QByteArray("<integer>-9223372036854775808</integer>") << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("real integer form") << QByteArray("<real>5</real>") << QVariant(5.0);
    QTest::newRow("real exponent") << QByteArray("<real>-2.5E-3</real>") << QVariant(-0.0025);
    QTest::newRow("real leading point") << QByteArray("<real>.5</real>") << QVariant(0.5);
    QTest::newRow("real trailing point") << QByteArray("<real>5.</real>") << QVariant(5.0);
    QTest::newRow("real plus and blanks") << QByteArray("<real> +1.25 </real>") << QVariant(1.25);
    QTest::newRow("real inf") << QByteArray("<real>inf</real>") << QVariant(std::numeric_limits<double>::infinity());
    QTest::newRow("real -inf") << QByteArray("<real>-inf</real>") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("real -infinity")
        << QByteArray("<real>-infinity</real>") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("real NaN") << QByteArray("<real>NaN</real>") << QVariant(std::numeric_limits<double>::quiet_NaN());
    // The offset is subtracted to reach UTC: 12:30 minus 2:30 is 10:00. In the next row 23:00 at
    // -0100 becomes midnight of the following day, which is also the next year, and the offset has
    // no colon.
    QTest::newRow("date offset") << QByteArray("<date>2026-12-18T12:30:00+02:30</date>")
                                 << QVariant(utc(2026, 12, 18, 10, 0, 0));
    QTest::newRow("date negative offset") << QByteArray("<date>2026-12-31T23:00:00-0100</date>")
                                          << QVariant(utc(2027, 1, 1, 0, 0, 0));
    // The fraction is cut off, not rounded: .999 does not move the time on to 10:00:01.
    QTest::newRow("date fraction dropped") << QByteArray("<date>2026-12-18T10:00:00.999Z</date>")
                                           << QVariant(utc(2026, 12, 18, 10, 0, 0));
    QTest::newRow("data broken into lines")
        << QByteArray("<data>\n\t\tSGVs\n\t\tbG8=\n\t</data>") << QVariant(QByteArray("Hello"));
    // Three characters without the trailing = still hold two whole bytes, so missing padding is
    // accepted. A single left-over character is not, as malformed() checks.
    QTest::newRow("data without padding") << QByteArray("<data>SGk</data>") << QVariant(QByteArray("Hi"));
    QTest::newRow("empty data element") << QByteArray("<data/>") << QVariant(QByteArray());
    QTest::newRow("string keeps blanks") << QByteArray("<string> a  b </string>") << QVariant(QStringLiteral(" a  b "));
    QTest::newRow("true with blanks") << QByteArray("<true> </true>") << QVariant(true);
}

void Test_propertylist::scalars()
{
    QFETCH(QByteArray, element);
    QFETCH(QVariant, expected);
    expectNoLogLine();
    QCOMPARE(difference(propertyListFromData(document(element)), expected), QString());
}

// Each row pairs an input with a fragment of the expected warning. The fragment is plain text;
// malformed() escapes it before it becomes part of a pattern, so characters such as < or ? need no
// care here.
void Test_propertylist::malformed_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("problem");

    const auto row = [](const char *name, const QByteArray &xml, const char *problem) {
        QTest::newRow(name) << xml << QString::fromUtf8(problem);
    };
    row("empty input", QByteArray(), "not well-formed XML");
    row("not XML", "Tolvaran settings", "not well-formed XML");
    row("unclosed element", document("<dict>"), "not well-formed XML");
    row("mismatched tags", document("<array></dict>"), "not well-formed XML");
    row("wrong root", "<dict><key>a</key><true/></dict>", "root element is <dict>, not <plist>");
    row("other document type", "<!DOCTYPE html><plist><true/></plist>", "document type is \"html\", not plist");
    row("empty plist", document(""), "<plist> holds no value");
    row("two values", document("<true/><false/>"), "more than one value in <plist>");
    row("key without a value", document("<dict><key>a</key></dict>"), "key \"a\" without a value");
    // The message names the first key, the one left without a value, not the second key where the
    // reader notices it.
    row("two keys in a row", document("<dict><key>a</key><key>b</key><true/></dict>"), "key \"a\" without a value");
    row("value without a key", document("<dict><string>x</string></dict>"), "<string> without a key in <dict>");
    row("container without a key", document("<dict><array/></dict>"), "<array> without a key in <dict>");
    row("key outside a dict", document("<array><key>a</key></array>"), "<key> outside a <dict>");
    row("key as the root", document("<key>a</key>"), "<key> outside a <dict>");
    row("unknown element", document("<array><nil/></array>"), "unknown element <nil>");
    row("prefixed element", document("<x:dict xmlns:x=\"urn:x\"/>"), "unknown element <x:dict>");
    row("text in a dict", document("<dict>loose</dict>"), "text inside <dict>");
    row("text in an array", document("<array><true/>loose</array>"), "text inside <array>");
    // Plain blanks between elements are allowed, as other documents here show, but a CDATA section
    // counts as text even when it holds a single blank.
    row("CDATA in an array", document("<array><![CDATA[ ]]></array>"), "text inside <array>");
    row("text beside the value", document("loose<true/>"), "text outside a value in <plist>");
    row("element in a string", document("<string>a<b/>c</string>"), "element <b> inside <string>");
    row("text in true", document("<true>yes</true>"), "text inside <true>");
    row("trailing garbage", document("<true/>") + "garbage", "not well-formed XML");
    row("second root", document("<true/>") + "<plist><true/></plist>", "not well-formed XML");
    row("integer with letters", document("<integer>12a</integer>"), "malformed or out-of-range integer \"12a\"");
    row("empty integer", document("<integer/>"), "malformed or out-of-range integer \"\"");
    row("integer above UINT64_MAX", document("<integer>18446744073709551616</integer>"),
        "malformed or out-of-range integer");
    row("integer below INT64_MIN", document("<integer>-9223372036854775809</integer>"),
        "malformed or out-of-range integer");
    row("real with two points", document("<real>1.2.3</real>"), "malformed real \"1.2.3\"");
    // The number is well formed but larger than a double can hold. It is refused instead of being
    // turned into infinity, which has spellings of its own.
    row("real out of range", document("<real>1e400</real>"), "malformed real");
    row("empty real", document("<real></real>"), "malformed real");
    row("date without zone", document("<date>2026-12-18T10:00:00</date>"), "malformed date");
    row("date month 13", document("<date>2026-13-01T00:00:00Z</date>"), "malformed date");
    row("date only", document("<date>2026-12-18</date>"), "malformed date");
    // The year limit applies after conversion to UTC: 23:00 at -02:00 is 01:00 on the first day of
    // year 10000.
    row("date beyond year 9999", document("<date>9999-12-31T23:00:00-02:00</date>"), "malformed date");
    row("bad base64", document("<data>@@@@</data>"), "malformed base64 in <data>");
    // Five characters leave one over after a group of four. It carries only 6 bits, too few for a
    // byte, so no padding could complete it.
    row("base64 of impossible length", document("<data>QUJDR</data>"), "malformed base64 in <data>");
    // Entities that refer to others multiply: b is ten times the ten characters of a, and further
    // levels would grow by the same factor. The declaration itself is refused, so the row below
    // fails too although its entity is never used.
    row("entity declaration",
        "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<plist><string>&b;</string></plist>",
        "the document type declares entities");
    row("parameter entity", "<!DOCTYPE plist [<!ENTITY % p \"x\">]><plist><true/></plist>",
        "the document type declares entities");
    row("undeclared entity", kHeader + "<string>&secret;</string></plist>", "undeclared entity &secret;");
    row("control character", document("<string>a&#1;b</string>"), "not well-formed XML");
    row("nesting beyond the limit", nestedArrays(kPropertyListMaxDepth + 1), "containers nested deeper than 512");
    // The key is quoted in the message as it stands. If the text were put in before another
    // placeholder is filled, the %2 in the key would be taken for one and replaced.
    row("key quoting a placeholder", document("<dict><key>%2</key></dict>"), "key \"%2\" without a value");
    // The line break appears as ? in the message, so that text from the input cannot split the
    // warning into two log lines.
    row("key with a line break stays one line", document("<dict><key>a\nb</key></dict>"), "key \"a?b\" without a value");
}

void Test_propertylist::malformed()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, problem);
    // The pattern is anchored at both ends and demands a line and column at the close. A dot does
    // not match a line feed, so a message broken over two lines would not match either.
    expectOneLogLine(QStringLiteral("^property list: .*%1.* at line \\d+, column \\d+$")
                         .arg(QRegularExpression::escape(problem)));
    // Failure is an invalid QVariant, which stays distinct from an empty dict, array or string
    // that was read correctly.
    QVERIFY(!propertyListFromData(xml).isValid());
}

// Values the writer has to refuse: types with no counterpart in a property list, characters XML
// 1.0 cannot hold even as references, and dates outside the four-digit years.
void Test_propertylist::unwritable_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("problem");

    QTest::newRow("invalid") << QVariant() << QStringLiteral("cannot write an invalid value");
    QTest::newRow("object pointer") << QVariant::fromValue(static_cast<QObject *>(this))
                                    << QStringLiteral("cannot write a value of type QObject*");
    // One bad value deep inside makes the whole write fail; it is not left out of the dict.
    QTest::newRow("invalid inside a dict") << QVariant(QVariantMap{{QStringLiteral("a"), QVariant()}})
                                           << QStringLiteral("cannot write an invalid value");
    QTest::newRow("size") << QVariant(QSize(1, 2)) << QStringLiteral("cannot write a value of type QSize");
    QTest::newRow("control character") << QVariant(QStringLiteral("a\x01")) << QStringLiteral("U+0001");
    QTest::newRow("lone surrogate in a key")
        << QVariant(QVariantMap{{QString(QChar(0xD800)), 1}}) << QStringLiteral("U+D800");
    QTest::newRow("noncharacter") << QVariant(QString(QChar(0xFFFE))) << QStringLiteral("U+FFFE");
    QTest::newRow("invalid date") << QVariant(QDateTime()) << QStringLiteral("cannot write an invalid date");
    // This is a valid QDateTime, so it is the range check and not the validity check of the row
    // above that refuses it.
    QTest::newRow("year 10000") << QVariant(utc(10000, 1, 1, 0, 0, 0)) << QStringLiteral("outside years 1 to 9999");
    QTest::newRow("nesting beyond the limit") << nested(kPropertyListMaxDepth + 1)
                                              << QStringLiteral("containers nested deeper than 512");
}

// The output must be empty, not the part written before the bad value was met. There is no
// position to report when writing, so the pattern ends after the problem.
void Test_propertylist::unwritable()
{
    QFETCH(QVariant, value);
    QFETCH(QString, problem);
    expectOneLogLine(QStringLiteral("^property list: .*%1").arg(QRegularExpression::escape(problem)));
    QCOMPARE(propertyListData(value), QByteArray());
}

void Test_propertylist::binaryDocument()
{
    // Made by Python's plistlib, whose binary writer lays lists out as macOS does (UTF-16 for non-ASCII text, a
    // 16-byte integer for values above INT64_MAX, dates as seconds since 2001).
    const QByteArray binary = QByteArray::fromHex(
        "62706c6973743030da0102030405060708090a0b0c0d0e121314151617536269"
        "6754626c6f6255636f756e74546c697374546e616d65536e6567536f6666526f"
        "6e55726174696f547768656e140000000000000000ffffffffffffffff440001"
        "feff102aa30f10116400630061006600e9d0a058546f6c766172616e13ffffff"
        "fffffffffb0809233fd00000000000003341c86a9dd0000000081d21262c3136"
        "3a3e41474c5d6264687172737c85868790000000000000010100000000000000"
        "1800000000000000000000000000000099");
    // The types matter as much as the values: the 16-byte integer becomes a qulonglong, the
    // shorter ones a qlonglong, and the date a UTC date and time.
    const QVariantMap expected{
        {QStringLiteral("name"), QStringLiteral("Tolvaran")},
        {QStringLiteral("count"), 42LL},
        {QStringLiteral("neg"), -5LL},
        {QStringLiteral("big"), qulonglong(18446744073709551615ULL)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("on"), true},
        {QStringLiteral("off"), false},
        {QStringLiteral("when"), utc(2026, 12, 18, 10, 0, 0)},
        {QStringLiteral("blob"), QByteArray("\x00\x01\xfe\xff", 4)},
        {QStringLiteral("list"), QVariantList{QStringLiteral("café"), QVariantMap(), QVariantList()}},
    };
    expectNoLogLine();
    QCOMPARE(difference(propertyListFromData(binary), expected), QString());
}

void Test_propertylist::binaryLimits()
{
    expectNoLogLine();
    // One string shared by every element is fine while the expansion stays small.
    QByteArray shared = bytes({0xAF, 0x10, 100});
    shared += QByteArray(100, '\x01');
    const QVariant value = propertyListFromData(binaryList({shared, "\x51x"}));
    QCOMPARE(value.toList().size(), 100);
    QCOMPARE(value.toList().last(), QVariant(QStringLiteral("x")));

    // The deepest nesting that is read, with two-byte references.
    QList<QByteArray> chain;
    // Object i is an array of one element that refers to object i + 1, so each adds a level. A
    // one-byte reference ends at 255; with two bytes, i = 255 refers to 256 as 01 00. The last
    // array refers to the `true` appended after the loop.
    for (int i = 0; i < kPropertyListMaxDepth; ++i)
        chain.append(bytes({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
    chain.append("\x09");
    QCOMPARE(difference(propertyListFromData(binaryList(chain, 2)), [] {
                 QVariant v = true;
                 for (int i = 0; i < kPropertyListMaxDepth; ++i)
                     v = QVariantList{v};
                 return v;
             }()),
             QString());
}

void Test_propertylist::malformedBinary_data()
{
    QTest::addColumn<QByteArray>("binary");
    QTest::addColumn<QString>("problem");

    // A correct list of 43 bytes that the following rows damage one byte at a time, so that each
    // reaches one particular check of the reader. The damaged bytes are addressed from the end,
    // where the trailer fields have fixed places.
    const QByteArray valid = binaryList({"\x51x"});
    QTest::newRow("other version") << QByteArray("bplist15") + valid.mid(8) << QStringLiteral("unsupported version");
    QTest::newRow("header only") << QByteArray("bplist00") << QStringLiteral("too short for a trailer");
    QTest::newRow("truncated") << valid.chopped(1) << QStringLiteral("");
    QByteArray wideRefs = valid;
    // The reference size in the trailer, 1 in the correct list.
    wideRefs[wideRefs.size() - 25] = 9;
    QTest::newRow("reference size 9") << wideRefs << QStringLiteral("offset or reference size out of range");
    QByteArray topBeyond = valid;
    // The lowest byte of the top object's index. There is only object 0, so index 1 is already one
    // too many.
    topBeyond[topBeyond.size() - 9] = 1;
    QTest::newRow("top object beyond the count") << topBeyond << QStringLiteral("top object out of range");
    QByteArray tableBeyond = valid;
    // The lowest byte of the table offset: 127 lies outside a file of 43 bytes.
    tableBeyond[tableBeyond.size() - 1] = char(0x7F);
    QTest::newRow("offset table beyond the end") << tableBeyond << QStringLiteral("offset table out of range");
    QByteArray objectInTable = valid;
    objectInTable[10] = 10;  // the one offset now points at the table itself
    QTest::newRow("object offset in the table") << objectInTable << QStringLiteral("object offset out of range");
    // An array of one element that refers to object 5, while the list has only object 0.
    QTest::newRow("reference out of range") << binaryList({"\xA1\x05"})
                                            << QStringLiteral("object reference 5 out of range");
    QTest::newRow("array containing itself") << binaryList({bytes({0xA1, 0})})
                                             << QStringLiteral("container contains itself");
    // Object 0 is an array holding object 1, a dict whose key is object 2 and whose value is
    // object 0 again. The loop spans two container types, so a check for direct self-reference
    // would not find it.
    QTest::newRow("cycle through a dict") << binaryList({"\xA1\x01", bytes({0xD1, 2, 0}), "\x51k"})
                                          << QStringLiteral("container contains itself");
    // The string claims 255 characters and only 2 follow. The UTF-16 row below claims 4 units,
    // which are 8 bytes, and has 2 bytes.
    QTest::newRow("string past the end") << binaryList({bytes({0x5F, 0x10, 0xFF}) + "ab"})
                                         << QStringLiteral("string runs past the objects");
    QTest::newRow("UTF-16 string past the end") << binaryList({bytes({0x64, 0, 0x41})})
                                                << QStringLiteral("string runs past the objects");
    // The length is the largest signed 64-bit number. Adding it to an offset would overflow, so a
    // bounds check has to compare it with the bytes that remain.
    QTest::newRow("data past the end")
        << binaryList({bytes({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})})
        << QStringLiteral("data runs past the objects");
    QTest::newRow("array past the end") << binaryList({bytes({0xA9, 0})})
                                        << QStringLiteral("container runs past the objects");
    // A low digit F must be followed by an integer object that gives the length; here a string
    // marker stands in its place.
    QTest::newRow("malformed length") << binaryList({"\x5F\x51"}) << QStringLiteral("malformed length");
    QTest::newRow("non-ASCII in an ASCII string") << binaryList({"\x51\xE9"})
                                                  << QStringLiteral("non-ASCII byte in an ASCII string");
    QTest::newRow("integer key") << binaryList({bytes({0xD1, 1, 1}), bytes({0x10, 1})})
                                 << QStringLiteral("dictionary key is not a string");
    // The low digit of an integer marker is a power of two: 5 means 2^5 = 32 bytes, more than the
    // 16 the format's large integers use. In the next row 4 means 16 bytes, and the value 2^120 is
    // too large for 64 bits.
    QTest::newRow("integer of 32 bytes") << binaryList({QByteArray("\x15") + QByteArray(32, '\0')})
                                        << QStringLiteral("malformed integer");
    QTest::newRow("128-bit integer out of range") << binaryList({QByteArray("\x14\x01") + QByteArray(15, '\0')})
                                                  << QStringLiteral("integer out of range");
    QTest::newRow("real of 2 bytes") << binaryList({bytes({0x21, 0, 0})}) << QStringLiteral("malformed real");
    // The eight bytes are the double for positive infinity, which gives no point in time.
    QTest::newRow("date not finite") << binaryList({bytes({0x33, 0x7F, 0xF0, 0, 0, 0, 0, 0, 0})})
                                     << QStringLiteral("date out of range");
    QTest::newRow("null") << binaryList({bytes({0x00})}) << QStringLiteral("unsupported object 0x00");
    QTest::newRow("keyed-archive UID") << binaryList({"\x80\x01"}) << QStringLiteral("unsupported object 0x80");
    QTest::newRow("set") << binaryList({"\xC0"}) << QStringLiteral("unsupported object 0xc0");

    // Each array holds the next one twice: 2^40 values from a few hundred bytes.
    QList<QByteArray> doubling;
    // The nesting is only 40 deep and no array contains itself, so neither of those checks stops
    // this input. Only a limit on the number of values produced does.
    for (int i = 0; i < 40; ++i)
        doubling.append(bytes({0xA2, i + 1, i + 1}));
    doubling.append("\x09");
    QTest::newRow("shared containers expanding") << binaryList(doubling)
                                                 << QStringLiteral("shared objects expand to too many values");
    QList<QByteArray> chain;
    // The <= makes one array more than binaryLimits() uses, which is the first depth to be
    // refused.
    for (int i = 0; i <= kPropertyListMaxDepth; ++i)
        chain.append(bytes({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
    chain.append("\x09");
    QTest::newRow("nesting beyond the limit") << binaryList(chain, 2)
                                              << QStringLiteral("containers nested deeper than 512");
}

// The prefix and the byte offset tell these warnings from those of the XML reader, so a binary
// input that was parsed as XML by mistake would fail here even with an invalid result.
void Test_propertylist::malformedBinary()
{
    QFETCH(QByteArray, binary);
    QFETCH(QString, problem);
    expectOneLogLine(QStringLiteral("^property list: malformed binary property list: .*%1.* at byte offset \\d+$")
                         .arg(QRegularExpression::escape(problem)));
    QVERIFY(!propertyListFromData(binary).isValid());
}

void Test_propertylist::infoPlist()
{
    expectNoLogLine();
    // TOLVARAN_SOURCE_RESOURCES has to be defined by the build as a string literal, since it is
    // joined with the file name at compile time. The test only reads there.
    const QVariant info = readPropertyListFile(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/Info.plist"));
    QCOMPARE(info.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = info.toMap();
    QCOMPARE(map.value(QStringLiteral("CFBundleName")), QVariant(QStringLiteral("Tolvaran")));
    QCOMPARE(map.value(QStringLiteral("CFBundleIdentifier")), QVariant(QStringLiteral("com.mendrel.Tolvaran")));
    QCOMPARE(map.value(QStringLiteral("MYGlobalEnv")).typeId(), QMetaType::QVariantMap);

    const QVariant defaults = readPropertyListFile(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/Defaults.plist"));
    QCOMPARE(defaults.typeId(), QMetaType::QVariantMap);
}

void Test_propertylist::fileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Settings.plist"));
    const QVariantMap value{{QStringLiteral("do_compress"), true}, {QStringLiteral("order"), 3LL},
                            {QStringLiteral("name_pattern"), QStringLiteral("%t.pdf")}};
    expectNoLogLine();
    QVERIFY(writePropertyListFile(path, value));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must hold exactly what propertyListData() returns, with nothing added, so the tests
    // of the text also cover files.
    QCOMPARE(file.readAll(), propertyListData(value));
    QCOMPARE(difference(readPropertyListFile(path), value), QString());

    // Replacing keeps no temporary file behind.
    QVERIFY(writePropertyListFile(path, QVariantList{}));
    // The new content is shorter and of another type, so bytes left over from the first version
    // would make the file unreadable or the comparison fail.
    QCOMPARE(readPropertyListFile(path), QVariant(QVariantList{}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Settings.plist")});
}

// A file that does not exist gives an invalid value like a damaged one, but without a warning, so
// a caller can treat it as "no settings yet" without filling the log.
void Test_propertylist::missingFileIsQuiet()
{
    QTemporaryDir dir;
    expectNoLogLine();
    QVERIFY(!readPropertyListFile(dir.filePath(QStringLiteral("Defaults.plist"))).isValid());
}

void Test_propertylist::oversizedFileIsRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size to be refused. The file is no property list
    // either, so a warning about its size, and not about its content, shows that the size is
    // checked first.
    QVERIFY(file.resize(kPropertyListMaxFileSize + 1));  // sparse: costs no disk
    file.close();
    expectOneLogLine(QStringLiteral("^property list .*big\\.plist: larger than %1 bytes").arg(kPropertyListMaxFileSize));
    QVERIFY(!readPropertyListFile(path).isValid());
}

void Test_propertylist::unwritablePath()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/Settings.plist"));
    // The parent directory does not exist. Writing has to fail with one warning and must not
    // create the directory or the file.
    expectOneLogLine(QStringLiteral("^property list .*Settings\\.plist: unable to write"));
    QVERIFY(!writePropertyListFile(path, QVariantMap()));
    QVERIFY(!QFileInfo::exists(path));

    const QString other = dir.filePath(QStringLiteral("Other.plist"));
    // The earlier catch-all for warnings is still active in this function, so the second expected
    // message is added on its own.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^property list .*Other\\.plist: cannot write an invalid value")));
    QVERIFY(!writePropertyListFile(other, QVariant()));
    // The directory is writable this time and the value is at fault. No empty or partial file may
    // be left behind, which could replace good settings.
    QVERIFY(!QFileInfo::exists(other));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(Test_propertylist)
#include "tst_propertylist.moc"
