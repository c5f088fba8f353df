/*
 * Checks how Qt values become Apple event descriptors and how descriptors become Qt values again,
 * by comparing results with descriptors built by hand. Most tests are tables: a _data function
 * fills the rows and its partner converts one row at a time. In both directions a value of an
 * unsupported kind gives nothing, and inside a list or dictionary it is dropped without leaving a
 * gap. A dictionary travels as a record whose user fields are one flat list of alternating keys
 * and values, which is why many expected values are built with recordWith.
 */
#include "scripting/aeconversion.h"

#include "scripting/descriptorwire.h"
#include "descriptorbuilders.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace descriptor_types;
using namespace descriptor_test;

namespace {

using Result = std::optional<AEDescriptor>;

// Builds a record with the flat key and value list under userFields, plus optional fields under
// their own keywords. The pairs name the keyword first, while setDescriptorForKeyword takes it
// second.
AEDescriptor recordWith(const AEDescriptor &userFieldList, const QList<std::pair<FourCharCode, AEDescriptor>> &fields = {})
{
    AEDescriptor record = AEDescriptor::recordDescriptor();
    record.setDescriptorForKeyword(userFieldList, userFields);
    for (const auto &[keyword, value] : fields)
        record.setDescriptorForKeyword(value, keyword);
    return record;
}

// Fixed in UTC and without milliseconds, so it names the same instant on every machine.
const QDateTime someDate(QDate(2019, 6, 30), QTime(23, 59, 58), Qt::UTC);

} // namespace

class Test_aeconversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valueToDescriptor_data();
    void valueToDescriptor();
    void listElementsOfOtherKindsLeaveNoGap();
    void dictionaryEntriesBecomeUserFields_data();
    void dictionaryEntriesBecomeUserFields();
    void descriptorToValue_data();
    void descriptorToValue();
    void listItemsThatConvertToNothingMoveUp_data();
    void listItemsThatConvertToNothingMoveUp();
    void recordToDictionary_data();
    void recordToDictionary();
    void valuesSurviveTheRoundTrip_data();
    void valuesSurviveTheRoundTrip();

private:
    // Lives as long as the test object and is deleted with it. The alias rows need one path that
    // exists and one that does not.
    QTemporaryDir m_dir;
};

// Runs before any _data function, so a directory that could not be created stops the run before
// rows are built from its path.
void Test_aeconversion::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Result is an optional, which keeps "converts to nothing" apart from a descriptor that itself
// means null.
void Test_aeconversion::valueToDescriptor_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Result>("expected");

    QTest::newRow("nothing") << QVariant() << Result();
    QTest::newRow("int") << QVariant(42) << Result(number(42));
    QTest::newRow("real drops the fraction") << QVariant(2.7) << Result(number(2));
    // Rounding down would give -3 here.
    QTest::newRow("negative real towards zero") << QVariant(-2.7) << Result(number(-2));
    QTest::newRow("float") << QVariant(7.9f) << Result(number(7));
    // Booleans go out as the integers 1 and 0, not as boolean descriptors, so true comes back as
    // the number 1.
    QTest::newRow("true") << QVariant(true) << Result(number(1));
    QTest::newRow("false") << QVariant(false) << Result(number(0));
    // The value is 2^32 + 5; its low 32 bits are 5.
    QTest::newRow("wide integer keeps low bits") << QVariant(qint64(0x100000005LL)) << Result(number(5));
    // All 32 bits are set, which reads as -1 in a signed 32-bit number.
    QTest::newRow("unsigned beyond int32") << QVariant(quint32(0xFFFFFFFFu)) << Result(number(-1));
    // Reals are clamped to the largest 32-bit value, 2147483647, whereas the integers above wrap.
    QTest::newRow("huge real saturates") << QVariant(1e12) << Result(number(std::numeric_limits<qint32>::max()));
    QTest::newRow("NaN") << QVariant(std::nan("")) << Result(number(0));
    QTest::newRow("text") << QVariant(QStringLiteral("a b")) << Result(textOf(QStringLiteral("a b")));
    // The kind of the value decides, not what the text looks like.
    QTest::newRow("text that looks numeric stays text") << QVariant(QStringLiteral("1")) << Result(textOf(QStringLiteral("1")));
    QTest::newRow("date") << QVariant(someDate) << Result(AEDescriptor::descriptorWithDate(someDate));
    // The variant does hold a date, but an invalid one, and that also gives nothing.
    QTest::newRow("invalid date") << QVariant(QDateTime()) << Result();
    QTest::newRow("dictionary") << QVariant(QVariantMap {{QStringLiteral("a"), 1}})
                                << Result(recordWith(listOf({textOf(QStringLiteral("a")), number(1)})));
    QTest::newRow("list") << QVariant(QVariantList {1, QStringLiteral("x")}) << Result(listOf({number(1), textOf(QStringLiteral("x"))}));
    // A string list is a different variant type from a variant list, yet must give the same kind
    // of descriptor.
    QTest::newRow("string list") << QVariant(QStringList {QStringLiteral("/tmp/a.pdf")}) << Result(listOf({textOf(QStringLiteral("/tmp/a.pdf"))}));
    // A null object has a descriptor of its own at the top level, unlike an empty variant. Lists
    // and dictionaries drop both.
    QTest::newRow("null object") << QVariant::fromValue(nullptr) << Result(AEDescriptor::descriptorWithTypeCode(null));
    // URLs have no outgoing form, although an alias descriptor comes back as a URL.
    QTest::newRow("URL") << QVariant(QUrl(QStringLiteral("file:///tmp/a.pdf"))) << Result();
    QTest::newRow("raw data") << QVariant(QByteArray("abc")) << Result();
}

void Test_aeconversion::valueToDescriptor()
{
    QFETCH(QVariant, value);
    QFETCH(Result, expected);
    QCOMPARE(Object2AppleEvent(value), expected);
}

void Test_aeconversion::listElementsOfOtherKindsLeaveNoGap()
{
    // Of these nine elements five remain: 1, the text, the inner list, the dictionary and the
    // date. The null object, the URL, the empty variant and the raw bytes go, and the rest close
    // up.
    const QVariantList values {1,
                               QVariant::fromValue(nullptr),
                               QStringLiteral("a"),
                               QUrl(QStringLiteral("https://example.org/")),
                               QVariant(),
                               QVariantList {2.5},
                               QVariantMap {{QStringLiteral("k"), true}},
                               QByteArray("raw"),
                               someDate};
    // The inner values follow the same rules as at the top level: 2.5 becomes 2 and true becomes
    // 1.
    const AEDescriptor expected = listOf({number(1), textOf(QStringLiteral("a")), listOf({number(2)}),
                                          recordWith(listOf({textOf(QStringLiteral("k")), number(1)})),
                                          AEDescriptor::descriptorWithDate(someDate)});
    QCOMPARE(Array2AppleEvent(values), expected);
    QCOMPARE(Array2AppleEvent({}), AEDescriptor::listDescriptor());
}

void Test_aeconversion::dictionaryEntriesBecomeUserFields_data()
{
    QTest::addColumn<QVariantMap>("dictionary");
    QTest::addColumn<AEDescriptor>("expected");

    QTest::newRow("one entry") << QVariantMap {{QStringLiteral("a"), 1}} << recordWith(listOf({textOf(QStringLiteral("a")), number(1)}));
    // The user field list is present even when it has no entries, so the record is not empty.
    QTest::newRow("empty") << QVariantMap {} << recordWith(AEDescriptor::listDescriptor());
    // QMap sorts its keys, so "a" comes first although "b" is written first.
    QTest::newRow("in the map's key order") << QVariantMap {{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}}
                                            << recordWith(listOf({textOf(QStringLiteral("a")), textOf(QStringLiteral("x")),
                                                                  textOf(QStringLiteral("b")), number(2)}));
    // The key has to go together with its value. A key left alone in the flat list would shift
    // each later pair by one, so that keys would be read as values.
    QTest::newRow("other kinds skipped with their key")
        << QVariantMap {{QStringLiteral("url"), QUrl(QStringLiteral("file:///x"))},
                        {QStringLiteral("null"), QVariant::fromValue(nullptr)},
                        {QStringLiteral("none"), QVariant()},
                        {QStringLiteral("n"), 3}}
        << recordWith(listOf({textOf(QStringLiteral("n")), number(3)}));
    QTest::newRow("nested") << QVariantMap {{QStringLiteral("m"), QVariantMap {}}, {QStringLiteral("l"), QVariantList {someDate}}}
                            << recordWith(listOf({textOf(QStringLiteral("l")), listOf({AEDescriptor::descriptorWithDate(someDate)}),
                                                  textOf(QStringLiteral("m")), recordWith(AEDescriptor::listDescriptor())}));
    // This is the decimal form of the keyword 'pnam', which recordToDictionary uses for keyword
    // fields. Going out, such a key is not turned back into a keyword.
    QTest::newRow("numeric-looking keys stay user fields")
        << QVariantMap {{QStringLiteral("1886282093"), 1}} << recordWith(listOf({textOf(QStringLiteral("1886282093")), number(1)}));
}

void Test_aeconversion::dictionaryEntriesBecomeUserFields()
{
    QFETCH(QVariantMap, dictionary);
    QFETCH(AEDescriptor, expected);
    const AEDescriptor record = Dictionary2AppleEvent(dictionary);
    QCOMPARE(record, expected);
    // However many entries the dictionary has, the record holds one field, the user field list.
    QCOMPARE(record.numberOfItems(), 1);
}

void Test_aeconversion::descriptorToValue_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QVariant>("expected");

    // Opening the file for writing creates it empty. The alias row only needs the path to exist.
    const QString existing = m_dir.filePath(QStringLiteral("here.pdf"));
    QFile file(existing);
    file.open(QIODevice::WriteOnly);
    file.close();
    // Numbers are stored in host byte order, so the rows below copy the bytes straight from these
    // variables.
    const qint16 shortValue = -3;
    const quint32 unsignedValue = 77;
    const double real = 2.5;

    QTest::newRow("utxt") << textOf(QStringLiteral("t")) << QVariant(QStringLiteral("t"));
    QTest::newRow("TEXT") << typed("TEXT", "t") << QVariant(QStringLiteral("t"));
    // Two UTF-8 bytes that make the one character U+00E9.
    QTest::newRow("utf8") << typed("utf8", "\xc3\xa9") << QVariant(QStringLiteral("\u00e9"));
    // The explicit length keeps the closing zero byte in the data; it must not show up in the
    // text.
    QTest::newRow("cstr") << typed("cstr", QByteArray("t\0", 2)) << QVariant(QStringLiteral("t"));
    // One byte is only half of a UTF-16 unit.
    QTest::newRow("malformed utxt") << typed("utxt", "t") << QVariant();
    QTest::newRow("true") << AEDescriptor::descriptorWithBoolean(true) << QVariant(true);
    QTest::newRow("fals") << AEDescriptor::descriptorWithBoolean(false) << QVariant(false);
    QTest::newRow("bool") << typed("bool", "\1") << QVariant(true);
    QTest::newRow("long") << number(-9) << QVariant(-9);
    // Short and unsigned numbers both come back as a plain int, and the partner function checks
    // the type too.
    QTest::newRow("shor") << typed("shor", QByteArray(reinterpret_cast<const char *>(&shortValue), 2)) << QVariant(-3);
    QTest::newRow("magn") << typed("magn", QByteArray(reinterpret_cast<const char *>(&unsignedValue), 4)) << QVariant(77);
    // Two bytes where a 32-bit number needs four: the result is nothing, not a partly filled
    // number.
    QTest::newRow("short long data") << typed("long", "\1\2") << QVariant();
    QTest::newRow("list") << listOf({number(1)}) << QVariant(QVariantList {1});
    QTest::newRow("record") << recordWith(listOf({textOf(QStringLiteral("a")), number(1)})) << QVariant(QVariantMap {{QStringLiteral("a"), 1}});
    QTest::newRow("ldt") << AEDescriptor::descriptorWithDate(someDate) << QVariant(someDate);
    // The trailing space belongs to the type code, which is four characters long.
    QTest::newRow("short ldt") << typed("ldt ", "1234") << QVariant();
    QTest::newRow("alis to an existing file") << AEDescriptor::descriptorWithAliasPath(existing) << QVariant(QUrl::fromLocalFile(existing));
    // An alias gives a URL only while its file exists; this path was never created.
    QTest::newRow("alis to nothing") << AEDescriptor::descriptorWithAliasPath(m_dir.filePath(QStringLiteral("gone.pdf"))) << QVariant();
    QTest::newRow("null") << AEDescriptor::nullDescriptor() << QVariant();
    QTest::newRow("null type code") << AEDescriptor::descriptorWithTypeCode(null) << QVariant();
    // Reals convert in one direction only: a double goes out as an integer, but a real descriptor
    // gives nothing.
    QTest::newRow("real") << typed("doub", QByteArray(reinterpret_cast<const char *>(&real), 8)) << QVariant();
    QTest::newRow("file URL") << typed("furl", "file:///tmp") << QVariant();
}

void Test_aeconversion::descriptorToValue()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QVariant, expected);
    const QVariant value = AppleEvent2Object(descriptor);
    // Compared separately because variants holding different number types can be equal: an int 77
    // equals an unsigned 77, so the comparison below would let a wrong type through.
    QCOMPARE(value.metaType(), expected.metaType());
    QCOMPARE(value, expected);
}

void Test_aeconversion::listItemsThatConvertToNothingMoveUp_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QVariantList>("expected");

    const double real = 2.5;
    // Used throughout the rows as an item that converts to nothing.
    const AEDescriptor realNumber = typed("doub", QByteArray(reinterpret_cast<const char *>(&real), 8));
    QTest::newRow("text, real, text") << listOf({textOf(QStringLiteral("a")), realNumber, textOf(QStringLiteral("b"))})
                                      << QVariantList {QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("null items") << listOf({AEDescriptor::nullDescriptor(), number(1), AEDescriptor::descriptorWithTypeCode(null)})
                                << QVariantList {1};
    // The inner list loses its only item but is itself a value, so it stays as an empty list.
    QTest::newRow("nested") << listOf({listOf({realNumber}), listOf({number(2)})}) << QVariantList {QVariantList {}, QVariantList {2}};
    QTest::newRow("empty list") << AEDescriptor::listDescriptor() << QVariantList {};
    // A descriptor that is not a list is treated as a list holding just itself. If it converts to
    // nothing, as in the next row, the list is empty.
    QTest::newRow("a single value is a one-item list") << textOf(QStringLiteral("only")) << QVariantList {QStringLiteral("only")};
    QTest::newRow("a single nothing is an empty list") << realNumber << QVariantList {};
}

void Test_aeconversion::listItemsThatConvertToNothingMoveUp()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QVariantList, expected);
    QCOMPARE(AppleEvent2Array(descriptor), expected);
    // The descriptor's own method must agree with the free function.
    QCOMPARE(descriptor.arrayValue(), expected);
}

void Test_aeconversion::recordToDictionary_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QVariantMap>("expected");

    const double real = 2.5;
    const AEDescriptor realNumber = typed("doub", QByteArray(reinterpret_cast<const char *>(&real), 8));
    const AEDescriptor a = textOf(QStringLiteral("a"));
    const AEDescriptor b = textOf(QStringLiteral("b"));

    QTest::newRow("user fields") << recordWith(listOf({a, number(1)})) << QVariantMap {{QStringLiteral("a"), 1}};
    // The list is read in pairs: a and 1 form one, and b is left without a value.
    QTest::newRow("odd user-field list ignores the unpaired key") << recordWith(listOf({a, number(1), b}))
                                                                  << QVariantMap {{QStringLiteral("a"), 1}};
    // A pair counts only if both halves convert. When one half fails, both are skipped and reading
    // goes on at the next pair, so b still gets 2.
    QTest::newRow("pair with an unconvertible value") << recordWith(listOf({a, realNumber, b, number(2)}))
                                                      << QVariantMap {{QStringLiteral("b"), 2}};
    QTest::newRow("pair with an unconvertible key") << recordWith(listOf({realNumber, number(1), b, number(2)}))
                                                    << QVariantMap {{QStringLiteral("b"), 2}};
    // Dictionary keys are text, so the number 5 becomes "5".
    QTest::newRow("number key as decimal text") << recordWith(listOf({number(5), a}))
                                                << QVariantMap {{QStringLiteral("5"), QStringLiteral("a")}};
    // The four characters p, n, a and m are the bytes 0x70 0x6e 0x61 0x6d, which read as one
    // number give 1886282093.
    QTest::newRow("keyword field under its number")
        << recordWith(AEDescriptor::listDescriptor(), {{fourCharCode("pnam"), textOf(QStringLiteral("Report"))}})
        << QVariantMap {{QStringLiteral("1886282093"), QStringLiteral("Report")}};
    QTest::newRow("keyword field converting to nothing")
        << recordWith(listOf({a, number(1)}), {{fourCharCode("pnam"), realNumber}}) << QVariantMap {{QStringLiteral("a"), 1}};
    // Both sources end up in one dictionary, and the real inside the nested list is dropped there
    // as well.
    QTest::newRow("user and keyword fields together")
        << recordWith(listOf({a, listOf({number(1), realNumber})}), {{fourCharCode("kind"), AEDescriptor::descriptorWithBoolean(true)}})
        << QVariantMap {{QStringLiteral("a"), QVariantList {1}}, {QString::number(fourCharCode("kind")), true}};
    // A single text in place of the list is not read as a one-item list, unlike in
    // AppleEvent2Array.
    QTest::newRow("user-field list not a list") << recordWith(a) << QVariantMap {};
    QTest::newRow("not a record") << listOf({a, number(1)}) << QVariantMap {};
}

void Test_aeconversion::recordToDictionary()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QVariantMap, expected);
    QCOMPARE(AppleEvent2Dictionary(descriptor), expected);
    QCOMPARE(descriptor.dictionaryValue(), expected);
}

// Holds only kinds that come back unchanged. Booleans and reals are left out because they return
// as integers, and URLs because they have no outgoing form.
void Test_aeconversion::valuesSurviveTheRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("the dictionary {a: 1}") << QVariant(QVariantMap {{QStringLiteral("a"), 1}});
    QTest::newRow("nested values") << QVariant(QVariantMap {
        {QStringLiteral("when"), someDate},
        {QStringLiteral("items"), QVariantList {QStringLiteral("x"), -4, QVariantMap {{QStringLiteral("deep"), QStringLiteral("\u00e9")}}}},
        {QStringLiteral("empty"), QVariantMap {}}});
    QTest::newRow("list of texts") << QVariant(QVariantList {QStringLiteral(""), QStringLiteral("line\nbreak")});
}

void Test_aeconversion::valuesSurviveTheRoundTrip()
{
    QFETCH(QVariant, value);
    const std::optional<AEDescriptor> descriptor = Object2AppleEvent(value);
    // Must come before the dereference below, since the conversion may give nothing.
    QVERIFY(descriptor);
    QCOMPARE(AppleEvent2Object(*descriptor), value);
}

// Runs without a GUI application, so this test needs no display.
QTEST_GUILESS_MAIN(Test_aeconversion)
#include "tst_aeconversion.moc"
