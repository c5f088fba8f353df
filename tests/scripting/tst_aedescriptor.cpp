/*
 * Checks how AEDescriptor builds, reads back, converts and compares typed values. Where a check
 * has many cases, a _data slot fills a table and QtTest runs the slot of the same name without the
 * suffix once per row, which fetches the columns by name. Rows build their input through
 * AEDescriptor's own factories, or through typed() with raw bytes where a payload of the wrong
 * length or encoding is wanted. A reading or coercion that can't be done is expected to give an
 * empty optional rather than a default value. The slots share no state that one changes for
 * another, so their order is free.
 */
#include "scripting/aedescriptor.h"

#include "scripting/descriptorwire.h"
#include "descriptorbuilders.h"

#include <QtTest>

#include <cstring>
#include <unistd.h>

using namespace descriptor_types;
using namespace descriptor_test;

namespace {

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// Lets one QVariant column hold both outcomes of a reading: a value is wrapped with its type, and
// an empty optional becomes an invalid QVariant. An empty string that was read successfully stays
// a valid QVariant, so it isn't confused with text that couldn't be read.
template<typename T>
QVariant orInvalid(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

class Test_aedescriptor : public QObject
{
    Q_OBJECT

private slots:
    void codesAreBigEndianCharacters();
    void textDecoding_data();
    void textDecoding();
    void integerData_data();
    void integerData();
    void booleanData_data();
    void booleanData();
    void datesCountSecondsFrom1904_data();
    void datesCountSecondsFrom1904();
    void malformedDatesReadAsNothing_data();
    void malformedDatesReadAsNothing();
    void listItemsAreNumberedFromOne();
    void recordFieldsKeepTheirPlace();
    void coercion_data();
    void coercion();
    void aliasResolvesWhenSomethingIsThere();
    void equality_data();
    void equality();

private:
    QTemporaryDir m_dir;
};

// The first character takes the highest byte, so "pnam" is 0x706E616D, which is 1886282093 in
// decimal. Converting back must keep trailing spaces, since "ldt " needs all its four characters.
void Test_aedescriptor::codesAreBigEndianCharacters()
{
    QCOMPARE(fourCharCode("pnam"), FourCharCode(1886282093));
    QCOMPARE(fourCharCodeString(fourCharCode("ldt ")), QStringLiteral("ldt "));
    QCOMPARE(AEDescriptor().descriptorType(), null);
    // The null code is a legitimate value of a type-code descriptor, so it must come back as a
    // filled optional and not as "no type code".
    QCOMPARE(AEDescriptor::descriptorWithTypeCode(null).typeCodeValue(), std::optional<FourCharCode>(null));
}

void Test_aedescriptor::textDecoding_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QVariant>("expected");

    // The word mixes ASCII, a character beyond ASCII and one outside the basic plane. The last
    // takes a surrogate pair in UTF-16 and four bytes in UTF-8, so decoding one unit per character
    // would damage it.
    const QString word = QStringLiteral("caf\u00e9 \U0001F600");
    QTest::newRow("utxt is UTF-16") << AEDescriptor::descriptorWithString(word) << QVariant(word);
    QTest::newRow("utxt empty") << AEDescriptor::descriptorWithString(QString()) << QVariant(QString());
    // Three bytes can't be split into 16-bit units, and the whole text is refused instead of
    // dropping the odd byte.
    QTest::newRow("utxt odd length") << typed("utxt", QByteArray("abc")) << QVariant();
    QTest::newRow("TEXT UTF-8") << typed("TEXT", word.toUtf8()) << QVariant(word);
    QTest::newRow("TEXT Latin-1 fallback") << typed("TEXT", QByteArray("caf\xe9")) << QVariant(QStringLiteral("caf\u00e9"));
    // The length is passed explicitly because QByteArray would otherwise stop at the NUL itself,
    // and the row wouldn't show that the decoder cuts off "junk".
    QTest::newRow("cstr ends at NUL") << typed("cstr", QByteArray("abc\0junk", 8)) << QVariant(QStringLiteral("abc"));
    QTest::newRow("utf8 valid") << typed("utf8", word.toUtf8()) << QVariant(word);
    QTest::newRow("utf8 invalid") << typed("utf8", QByteArray("caf\xe9")) << QVariant();
    // The three bytes EF BB BF are part of the text here and must survive as U+FEFF. A decoder
    // that strips byte order marks by default would return just "x".
    QTest::newRow("utf8 keeps a leading BOM") << typed("utf8", QByteArray("\xef\xbb\xbfx")) << QVariant(QStringLiteral("\ufeffx"));
    QTest::newRow("long is no text") << AEDescriptor::descriptorWithInt32(5) << QVariant();
}

void Test_aedescriptor::textDecoding()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QVariant, expected);
    QCOMPARE(orInvalid(descriptor.stringValue()), expected);
}

// The payload size must match the type exactly: a long of two or eight bytes is refused even
// though its number, 3, would fit. The magn rows sit on both sides of the int32 limit: 2147483647
// is the largest value that can be returned, while 4000000000 has to give nothing instead of
// wrapping round to a negative number.
void Test_aedescriptor::integerData_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("long") << AEDescriptor::descriptorWithInt32(-7) << QVariant(qint32(-7));
    QTest::newRow("long short data") << typed("long", hostBytes(qint16(3))) << QVariant();
    QTest::newRow("long long data") << typed("long", hostBytes(qint64(3))) << QVariant();
    QTest::newRow("shor") << typed("shor", hostBytes(qint16(-300))) << QVariant(qint32(-300));
    QTest::newRow("shor 4 bytes") << typed("shor", hostBytes(qint32(1))) << QVariant();
    QTest::newRow("magn in range") << typed("magn", hostBytes(quint32(2147483647))) << QVariant(qint32(2147483647));
    QTest::newRow("magn beyond int32") << typed("magn", hostBytes(quint32(4000000000u))) << QVariant();
    QTest::newRow("text is no number") << AEDescriptor::descriptorWithString(QStringLiteral("12")) << QVariant();
}

void Test_aedescriptor::integerData()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QVariant, expected);
    QCOMPARE(orInvalid(descriptor.int32Value()), expected);
}

// Truth can be carried by the type itself (true, fals) or by the one-byte payload of bool, so a
// bool without its byte has no value. A long of 1 isn't taken as true.
void Test_aedescriptor::booleanData_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("true") << AEDescriptor::descriptorWithBoolean(true) << QVariant(true);
    QTest::newRow("fals") << AEDescriptor::descriptorWithBoolean(false) << QVariant(false);
    QTest::newRow("bool 1") << typed("bool", QByteArray(1, '\1')) << QVariant(true);
    QTest::newRow("bool 0") << typed("bool", QByteArray(1, '\0')) << QVariant(false);
    QTest::newRow("bool without data") << typed("bool", QByteArray()) << QVariant();
    QTest::newRow("long is no boolean") << AEDescriptor::descriptorWithInt32(1) << QVariant();
}

void Test_aedescriptor::booleanData()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(QVariant, expected);
    QCOMPARE(orInvalid(descriptor.booleanValue()), expected);
}

// Each row gives the date to store, the count of seconds expected in the payload, and the date
// expected on reading. The last differs from the first where precision or the time zone is lost on
// the way.
void Test_aedescriptor::datesCountSecondsFrom1904_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QDateTime>("readBack");

    QTest::newRow("epoch") << utc(1904, 1, 1) << qint64(0) << utc(1904, 1, 1);
    QTest::newRow("2001 reference") << utc(2001, 1, 1) << long_date_time::secondsFrom1904To2001 << utc(2001, 1, 1);
    QTest::newRow("before 1904") << utc(1903, 12, 31, 23, 59, 59) << qint64(-1) << utc(1903, 12, 31, 23, 59, 59);
    // The 999 milliseconds are cut, not rounded up: 3792052800 is exactly noon on 29 February
    // 2024.
    QTest::newRow("fraction dropped") << utc(2024, 2, 29, 12, 0, 0, 999)
                                      << qint64(3792052800) << utc(2024, 2, 29, 12);
    // The instant is -0.5 seconds from the epoch and must become -1. Integer division that
    // truncates towards zero would give 0 and move the date forward into 1904, so the count has to
    // be floored.
    QTest::newRow("fraction before 1904 rounds down") << utc(1903, 12, 31, 23, 59, 59, 500) << qint64(-1)
                                                       << utc(1903, 12, 31, 23, 59, 59);
    // 02:00 at an offset of 7200 seconds is midnight UTC, so the stored count equals that of the
    // 2001 reference row.
    QTest::newRow("offset time is the same instant")
        << QDateTime(QDate(2001, 1, 1), QTime(2, 0), Qt::OffsetFromUTC, 7200) << long_date_time::secondsFrom1904To2001
        << utc(2001, 1, 1);
}

void Test_aedescriptor::datesCountSecondsFrom1904()
{
    QFETCH(QDateTime, date);
    QFETCH(qint64, seconds);
    QFETCH(QDateTime, readBack);

    const AEDescriptor descriptor = AEDescriptor::descriptorWithDate(date);
    QCOMPARE(descriptor.descriptorType(), longDateTime);
    QCOMPARE(descriptor.data(), hostBytes(seconds));
    const std::optional<QDateTime> value = descriptor.dateValue();
    QVERIFY(value);
    QCOMPARE(*value, readBack);
    // QDateTime's equality compares instants and would accept the same moment in another time
    // zone, so the UTC spec needs a check of its own.
    QCOMPARE(value->timeSpec(), Qt::UTC);
}

// The extreme counts have the right size but lie far outside what QDateTime can represent, so
// reading them must fail instead of overflowing. The text row shows that a string which looks like
// a date isn't parsed.
void Test_aedescriptor::malformedDatesReadAsNothing_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");

    QTest::newRow("4 bytes") << typed("ldt ", hostBytes(qint32(0)));
    QTest::newRow("beyond any calendar") << AEDescriptor::descriptorWithLongDateTime(std::numeric_limits<qint64>::max());
    QTest::newRow("far before") << AEDescriptor::descriptorWithLongDateTime(std::numeric_limits<qint64>::min());
    QTest::newRow("text") << AEDescriptor::descriptorWithString(QStringLiteral("2001-01-01T00:00:00Z"));
}

void Test_aedescriptor::malformedDatesReadAsNothing()
{
    QFETCH(AEDescriptor, descriptor);
    QVERIFY(!descriptor.dateValue());
    // The other direction: an invalid QDateTime has no count of seconds and becomes the null
    // descriptor. This doesn't depend on the row.
    QVERIFY(AEDescriptor::descriptorWithDate(QDateTime()) == AEDescriptor::nullDescriptor());
}

// Indexes start at 1. The three insertions give [b], then [b, c], because 5 is past the end, then
// [a, b, c], because inserting at 1 shifts the rest. Reading at 0 or past the last item gives
// nothing.
void Test_aedescriptor::listItemsAreNumberedFromOne()
{
    const AEDescriptor a = AEDescriptor::descriptorWithString(QStringLiteral("a"));
    const AEDescriptor b = AEDescriptor::descriptorWithString(QStringLiteral("b"));
    const AEDescriptor c = AEDescriptor::descriptorWithString(QStringLiteral("c"));
    AEDescriptor list = AEDescriptor::listDescriptor();
    list.insertDescriptorAtIndex(b, 1);
    list.insertDescriptorAtIndex(c, 5); // past the end: appended
    list.insertDescriptorAtIndex(a, 1); // before the first
    QCOMPARE(list.numberOfItems(), 3);
    QCOMPARE(list.descriptorAtIndex(1), std::optional<AEDescriptor>(a));
    QCOMPARE(list.descriptorAtIndex(2), std::optional<AEDescriptor>(b));
    QCOMPARE(list.descriptorAtIndex(3), std::optional<AEDescriptor>(c));
    QVERIFY(!list.descriptorAtIndex(0));
    QVERIFY(!list.descriptorAtIndex(4));

    // Inserting into a descriptor that isn't a list leaves it unchanged: it still equals the
    // original and reports no items.
    AEDescriptor text = a;
    text.insertDescriptorAtIndex(b, 1);
    QCOMPARE(text, a);
    QCOMPARE(text.numberOfItems(), 0);
}

// Setting a keyword that is already present replaces the value in place. After 1, 2 and 3 are set,
// with pnam used twice, the record has two fields, and pnam is still the first but now holds 3.
// Asking for the keyword at an index past the end gives 0.
void Test_aedescriptor::recordFieldsKeepTheirPlace()
{
    AEDescriptor record = AEDescriptor::recordDescriptor();
    record.setDescriptorForKeyword(AEDescriptor::descriptorWithInt32(1), fourCharCode("pnam"));
    record.setDescriptorForKeyword(AEDescriptor::descriptorWithInt32(2), userFields);
    record.setDescriptorForKeyword(AEDescriptor::descriptorWithInt32(3), fourCharCode("pnam"));

    QCOMPARE(record.numberOfItems(), 2);
    QCOMPARE(record.keywordForDescriptorAtIndex(1), fourCharCode("pnam"));
    QCOMPARE(record.keywordForDescriptorAtIndex(2), userFields);
    QCOMPARE(record.keywordForDescriptorAtIndex(3), FourCharCode(0));
    QCOMPARE(record.descriptorAtIndex(1), std::optional<AEDescriptor>(AEDescriptor::descriptorWithInt32(3)));
    QCOMPARE(record.descriptorForKeyword(fourCharCode("pnam")), std::optional<AEDescriptor>(AEDescriptor::descriptorWithInt32(3)));
    QVERIFY(!record.descriptorForKeyword(fourCharCode("xxxx")));
}

void Test_aedescriptor::coercion_data()
{
    QTest::addColumn<AEDescriptor>("descriptor");
    QTest::addColumn<FourCharCode>("type");
    QTest::addColumn<std::optional<AEDescriptor>>("expected");

    // The local names text and record hide the type codes of the same name, which is why the rows
    // below spell those out with descriptor_types::.
    const AEDescriptor text = AEDescriptor::descriptorWithString(QStringLiteral("caf\u00e9"));
    const AEDescriptor number = AEDescriptor::descriptorWithInt32(-5);
    AEDescriptor record = AEDescriptor::recordDescriptor();
    record.setDescriptorForKeyword(number, fourCharCode("pnam"));
    const AEDescriptor date = AEDescriptor::descriptorWithLongDateTime(0);
    using Result = std::optional<AEDescriptor>;

    // Anything that isn't a list is wrapped as its single item, and a record is wrapped whole, not
    // split into its fields. There is no way back: neither a list nor a number becomes a record.
    QTest::newRow("text to list") << text << list << Result(listOf({text}));
    QTest::newRow("record to list") << record << list << Result(listOf({record}));
    QTest::newRow("list stays") << listOf({text}) << list << Result(listOf({text}));
    QTest::newRow("record stays") << record << descriptor_types::record << Result(record);
    QTest::newRow("list to record") << listOf({text}) << descriptor_types::record << Result();
    QTest::newRow("number to record") << number << descriptor_types::record << Result();
    QTest::newRow("date stays") << date << longDateTime << Result(date);
    QTest::newRow("text to date") << text << longDateTime << Result();
    QTest::newRow("number to date") << number << longDateTime << Result();
    // Text types convert by decoding and encoding again, so the bytes change: TEXT is written as
    // UTF-8, and the NUL of a cstr isn't carried over. Input that can't be decoded makes the
    // coercion fail.
    QTest::newRow("utxt to TEXT") << text << descriptor_types::text << Result(typed("TEXT", "caf\xc3\xa9"));
    QTest::newRow("Latin-1 TEXT to utxt") << typed("TEXT", "caf\xe9") << unicodeText << Result(text);
    QTest::newRow("cstr to utf8") << typed("cstr", QByteArray("ab\0", 3)) << utf8Text << Result(typed("utf8", "ab"));
    QTest::newRow("invalid utf8 to utxt") << typed("utf8", "\xff") << unicodeText << Result();
    QTest::newRow("text to number") << AEDescriptor::descriptorWithString(QStringLiteral("5")) << int32 << Result();
    // Integers are converted by value and only when the target can hold it: -5 fits a shor, but
    // 70000 is above 32767, -5 has no unsigned form, and 3000000000 is above 2147483647. Numbers
    // and texts don't convert into each other.
    QTest::newRow("long to shor") << number << int16 << Result(typed("shor", hostBytes(qint16(-5))));
    QTest::newRow("long beyond shor") << AEDescriptor::descriptorWithInt32(70000) << int16 << Result();
    QTest::newRow("negative to magn") << number << uint32 << Result();
    QTest::newRow("shor to magn") << typed("shor", hostBytes(qint16(9))) << uint32 << Result(typed("magn", hostBytes(quint32(9))));
    QTest::newRow("large magn to long") << typed("magn", hostBytes(quint32(3000000000u))) << int32 << Result();
    QTest::newRow("malformed long to shor") << typed("long", "\1") << int16 << Result();
    QTest::newRow("true to bool") << AEDescriptor::descriptorWithBoolean(true) << boolean << Result(typed("bool", "\1"));
    QTest::newRow("bool 0 to fals") << typed("bool", QByteArray(1, '\0')) << falseValue << Result(AEDescriptor::descriptorWithBoolean(false));
    QTest::newRow("number to text") << number << unicodeText << Result();
}

void Test_aedescriptor::coercion()
{
    QFETCH(AEDescriptor, descriptor);
    QFETCH(FourCharCode, type);
    QFETCH(std::optional<AEDescriptor>, expected);
    QCOMPARE(descriptor.coerceToDescriptorType(type), expected);
}

// An alias gives a URL only if its path is absolute and something exists there, be it a file or a
// folder.
void Test_aedescriptor::aliasResolvesWhenSomethingIsThere()
{
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("r\u00e9sum\u00e9 1.pdf"));
    QFile created(file);
    QVERIFY(created.open(QIODevice::WriteOnly));
    created.close();
    const QString dangling = m_dir.filePath(QStringLiteral("dangling"));
    // The link points at nothing, yet the link itself is there and must count. An existence check
    // that follows links, as QFile::exists() does, would report it missing.
    QVERIFY(::symlink("/nonexistent/target", QFile::encodeName(dangling).constData()) == 0);

    QCOMPARE(AEDescriptor::descriptorWithAliasPath(file).fileURLValue(), std::optional<QUrl>(QUrl::fromLocalFile(file)));
    QCOMPARE(AEDescriptor::descriptorWithAliasPath(m_dir.path()).fileURLValue(), std::optional<QUrl>(QUrl::fromLocalFile(m_dir.path())));
    QCOMPARE(AEDescriptor::descriptorWithAliasPath(dangling).fileURLValue(), std::optional<QUrl>(QUrl::fromLocalFile(dangling)));
    QVERIFY(!AEDescriptor::descriptorWithAliasPath(m_dir.filePath(QStringLiteral("missing"))).fileURLValue());
    QVERIFY(!AEDescriptor::descriptorWithAliasPath(QStringLiteral("relative/path")).fileURLValue());
    // The path exists, but a text descriptor isn't an alias, so the type decides and not the
    // content.
    QVERIFY(!AEDescriptor::descriptorWithString(file).fileURLValue());
}

// Type, payload, item order, field order and keywords all count. An empty list therefore differs
// from an empty record, and the long 1 differs from the magn 1 even though their four bytes are
// the same.
void Test_aedescriptor::equality_data()
{
    QTest::addColumn<AEDescriptor>("a");
    QTest::addColumn<AEDescriptor>("b");
    QTest::addColumn<bool>("equal");

    const AEDescriptor one = AEDescriptor::descriptorWithInt32(1);
    const AEDescriptor two = AEDescriptor::descriptorWithInt32(2);
    AEDescriptor named = AEDescriptor::recordDescriptor();
    named.setDescriptorForKeyword(one, fourCharCode("pnam"));
    AEDescriptor renamed = AEDescriptor::recordDescriptor();
    renamed.setDescriptorForKeyword(one, fourCharCode("pALL"));
    AEDescriptor twoFields = named;
    twoFields.setDescriptorForKeyword(two, fourCharCode("kind"));
    AEDescriptor swapped = AEDescriptor::recordDescriptor();
    swapped.setDescriptorForKeyword(two, fourCharCode("kind"));
    swapped.setDescriptorForKeyword(one, fourCharCode("pnam"));

    QTest::newRow("same number") << one << AEDescriptor::descriptorWithInt32(1) << true;
    QTest::newRow("other number") << one << two << false;
    QTest::newRow("same bytes, other type") << one << typed("magn", hostBytes(quint32(1))) << false;
    QTest::newRow("nested lists") << listOf({listOf({one})}) << listOf({listOf({one})}) << true;
    QTest::newRow("item order") << listOf({one, two}) << listOf({two, one}) << false;
    QTest::newRow("empty list, empty record") << AEDescriptor::listDescriptor() << AEDescriptor::recordDescriptor() << false;
    QTest::newRow("keyword differs") << named << renamed << false;
    QTest::newRow("field order") << twoFields << swapped << false;
    QTest::newRow("null and null type code") << AEDescriptor() << AEDescriptor::descriptorWithTypeCode(null) << false;
}

void Test_aedescriptor::equality()
{
    QFETCH(AEDescriptor, a);
    QFETCH(AEDescriptor, b);
    QFETCH(bool, equal);
    // Compared both ways round, so a rule that looks at just one side, such as its item count, is
    // caught.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
}

// A QCoreApplication is enough here, so the tests run without a display. The moc include has to
// stay below, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(Test_aedescriptor)
#include "tst_aedescriptor.moc"
