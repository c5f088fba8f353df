/*
 * Tests filter predicates written as text, from parsing and evaluation against a record to
 * printing them back, and the sort comparison that reads keys through the same kind of resolver.
 * Table functions fill rows that the matching test functions fetch one at a time; the evaluation
 * table also feeds the round-trip test, so a row added there is checked twice. Parsing has two
 * forms: with an error argument the caller receives the reason, without one a warning is logged,
 * and tests of the second form must announce that warning beforehand. Records are built as nested
 * variant maps and handed over through elementResolver.
 */
#include "foundation/array_ext.h"
#include "foundation/predicate.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Builds the record that the evaluation rows are written against, so changing a value here can
// flip expected results far below. The keys missing and other_missing are deliberately not in it,
// while null is present with a null value and empty is present with an empty text, which lets the
// rows tell the three cases apart.
QVariantMap fixtureRecord()
{
    // A nested map, so that key paths such as config.level have a second level to descend into.
    const QVariantMap config {
        {QStringLiteral("output_dir"), QStringLiteral("file:///home/ana/Desktop")},
        {QStringLiteral("appid"), QStringLiteral("com.apple.Preview")},
        {QStringLiteral("level"), 3},
    };
    return {
        {QStringLiteral("name"), QStringLiteral("Copy to Desktop")},
        {QStringLiteral("recid"), QStringLiteral("copy_to_desktop")},
        {QStringLiteral("type"), QStringLiteral("F")},
        {QStringLiteral("order"), 2},
        {QStringLiteral("in_menu"), true},
        {QStringLiteral("do_compress"), false},
        {QStringLiteral("name_pattern"), QStringLiteral("%t.pdf")},
        {QStringLiteral("ratio"), 1.5},
        {QStringLiteral("negative"), -5},
        {QStringLiteral("largest"), std::numeric_limits<qulonglong>::max()},
        {QStringLiteral("smallest"), std::numeric_limits<qlonglong>::min()},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("null"), QVariant::fromValue(nullptr)},
        {QStringLiteral("accented"), QStringLiteral("Café Crème")},
        {QStringLiteral("quote"), QStringLiteral("It's \"q\"")},
        {QStringLiteral("lines"), QStringLiteral("a\nb\tc")},
        {QStringLiteral("path"), QStringLiteral("C:\\dir")},
        {QStringLiteral("star"), QStringLiteral("a*b")},
        {QStringLiteral("axb"), QStringLiteral("axb")},
        {QStringLiteral("tags"), QStringList {QStringLiteral("pdf"), QStringLiteral("desk")}},
        {QStringLiteral("size"), 10},
        {QStringLiteral("created"), QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc())},
        {QStringLiteral("modified"), QDateTime(QDate(2024, 5, 2), QTime(8, 0), QTimeZone::utc())},
        {QStringLiteral("config"), config},
    };
}

// Matches the whole warning logged for a failed parse. The dot does not match a newline by
// default, so the quoted text has to be on one line as well as the reason. A text that was
// shortened does not fit, because its closing quote is followed by an ellipsis instead of the
// colon.
const QRegularExpression &parseFailureLine()
{
    // Static, so the expression is built on first use and the returned reference stays valid
    // between calls.
    static const QRegularExpression line(QStringLiteral("^unable to parse the predicate \".*\": [^\\n]+$"));
    return line;
}

// Builds a small record for the filter and sort tests. An invalid QVariant for type or order
// leaves that key out altogether, which is how callers get a record with an absent key rather than
// one holding an invalid value.
QVariantMap item(const QString &name, const QVariant &type, const QVariant &order)
{
    QVariantMap map {{QStringLiteral("name"), name}};
    if (type.isValid())
        map.insert(QStringLiteral("type"), type);
    if (order.isValid())
        map.insert(QStringLiteral("order"), order);
    return map;
}

// A QObject whose title is exposed only through the property system, so a filter on title has to
// read a property instead of a map entry.
class Job : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER m_title)

public:
    QString m_title;
};

} // namespace

// Qt Test runs the private slots as tests, and calls a slot with the suffix _data first to fill
// the table for the slot of the same name, which then runs once per row. The names of such a pair
// must therefore stay in step.
class Test_predicate : public QObject
{
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
    void roundTrip_data();
    void roundTrip();
    void canonicalText_data();
    void canonicalText();
    void parseFailures_data();
    void parseFailures();
    void failureLineNamesTheTextOnOneLine();
    void nestingAndLengthBounds();
    void truePredicateAndEmptyResolver();
    void elementFilters();
    void sortsOneKey_data();
    void sortsOneKey();
    void sortsBySeveralKeys();
};

// Fills the table of predicate texts and the results expected for fixtureRecord. A backslash meant
// for the predicate is doubled in the C++ literal, and one meant for a LIKE or MATCHES pattern is
// doubled once more, since the predicate's own quoting takes a level away.
void Test_predicate::evaluates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // The text doubles as the row's tag, so a failing row shows its predicate. Decoding as UTF-8
    // keeps the accented letters in the literals intact.
    const auto row = [](const char *text, bool expected) { QTest::newRow(text) << QString::fromUtf8(text) << expected; };

    row("TRUEPREDICATE", true);
    row("FALSEPREDICATE", false);
    row("truepredicate", true);

    // equality, as the program writes it
    row("recid == 'copy_to_desktop'", true);
    row("recid = \"copy_to_desktop\"", true);
    row("recid == 'open_in_preview'", false);
    row("recid != 'open_in_preview'", true);
    // The operator <> is another spelling of !=, so this is false for an equal text.
    row("recid <> 'copy_to_desktop'", false);
    row("'F' == type", true);
    row("in_menu == TRUE", true);
    row("type == \"X\" AND in_menu == YES", false);
    row("name == recid", false);

    // ordering
    row("order < 3", true);
    row("order < 2", false);
    row("order <= 2", true);
    // The spellings =< and => mean <= and >=. With order at 2, both 2 <= 1 here and 2 >= 3 below
    // are false.
    row("order =< 1", false);
    row("order > 1", true);
    row("order >= 2", true);
    row("order => 3", false);
    row("2 == order", true);
    row("created < modified", true);
    row("created >= modified", false);
    row("created == created", true);

    // numbers, booleans and texts mixed
    row("order == 2.0", true);
    row("ratio > 1", true);
    row("ratio < 1.5", false);
    row("ratio == 15e-1", true);
    row("ratio == 0.15E+1", true);
    row("in_menu == 1", true);
    // A boolean compares as the number 0 or 1, not as "anything but zero": in_menu is 1, so it
    // equals 1 but not 2. For the same reason order, which is 2, does not equal TRUE below.
    row("in_menu == 2", false);
    row("in_menu > 0", true);
    row("do_compress == NO", true);
    row("do_compress == 0", true);
    row("order == TRUE", false);
    // A number and a text are never converted into each other. They count as unequal, so == is
    // false and != is true, and the ordering operators on such a pair are false in both
    // directions, as the rows for name and 5 show.
    row("order == '2'", false);
    row("order != '2'", true);
    row("name < 5", false);
    row("name > 5", false);
    row("name >= 5", false);
    row("created > 5", false);

    // number literals
    row("config.level == 0x3", true);
    row("order == 0b10", true);
    row("order == 0o2", true);
    row("order == 0X2", true);
    row("negative == -5", true);
    row("negative < -4.5", true);
    row("negative == -0x5", true);
    row("largest == 18446744073709551615", true);
    row("largest == 0xFFFFFFFFFFFFFFFF", true);
    // Integers must be compared exactly. As doubles, 18446744073709551615 and 18446744073709551614
    // both round to 2^64 and this row would fail; the row for smallest and -9223372036854775807
    // guards the negative end in the same way, where both would round to -2^63.
    row("largest > 18446744073709551614", true);
    row("smallest == -9223372036854775808", true);
    row("smallest < -9223372036854775807", true);
    // A decimal literal too large for 64 bits is still accepted and ordered by its size, unlike a
    // hexadecimal one, which parseFailures_data expects to be rejected.
    row("order < 99999999999999999999999", true);

    // nil and absent keys
    row("missing == nil", true);
    // NULL is another word for nil, and an absent key, a present null value and nil itself are all
    // equal to each other.
    row("missing == NULL", true);
    row("missing != nil", false);
    row("nil == missing", true);
    row("missing == other_missing", true);
    row("null == nil", true);
    row("name == nil", false);
    row("name != nil", true);
    row("empty == ''", true);
    // An empty text is a value, so it equals '' but not nil.
    row("empty == nil", false);
    row("missing < 1", false);
    row("missing > 1", false);
    // Ordering against nil is false even where equality holds: missing == nil is true, yet missing
    // <= nil is not. So <= cannot be worked out as "less or equal" without looking at nil first.
    row("missing <= nil", false);
    row("missing >= nil", false);
    row("nil == nil", true);
    row("config.missing == nil", true);
    // Stepping into a key that is absent gives nil again instead of an error.
    row("missing.deeper == nil", true);
    row("config.level == 3", true);

    // string operators and their options
    row("config.output_dir BEGINSWITH 'file://'", true);
    row("name BEGINSWITH 'Copy'", true);
    row("name BEGINSWITH 'copy'", false);
    // The option c ignores case and d ignores accents, and each leaves the other difference in
    // force. That is why 'cafe' with only d fails below on the capital C, and 'cafe crème' with
    // only c fails on the é.
    row("name BEGINSWITH[c] 'copy'", true);
    row("name beginswith[C] 'COPY'", true);
    row("name ENDSWITH 'Desktop'", true);
    row("name ENDSWITH 'desktop'", false);
    row("name ENDSWITH[c] 'desktop'", true);
    row("name CONTAINS 'to'", true);
    row("name CONTAINS 'TO D'", false);
    row("name CONTAINS[c] 'TO D'", true);
    row("name CONTAINS ''", true);
    row("accented CONTAINS 'Cafe'", false);
    row("accented CONTAINS[d] 'Cafe'", true);
    row("accented CONTAINS[d] 'cafe'", false);
    row("accented ==[cd] 'CAFE CREME'", true);
    row("accented ==[dc] 'cafe creme'", true);
    row("accented ==[c] 'cafe crème'", false);
    row("accented ==[c] 'CAFÉ CRÈME'", true);
    row("accented ==[d] 'Cafe Creme'", true);
    // Options apply to ordering too. With case ignored, both texts start with "café " and the next
    // letters decide: c comes before d.
    row("accented <[c] 'CAFÉ D'", true);
    row("name ==[c] 'copy to desktop'", true);
    row("name == 'copy to desktop'", false);
    // The text operators do not turn a number into text, so they are false for order whichever
    // side the number stands on.
    row("order BEGINSWITH '2'", false);
    row("order CONTAINS 2", false);
    row("name CONTAINS 5", false);
    row("missing CONTAINS 'a'", false);
    // A text operator on an absent key gives plain false, not an unknown result, so NOT turns it
    // into true.
    row("NOT missing CONTAINS 'a'", true);
    row("name CONTAINS nil", false);

    // LIKE and MATCHES
    row("name LIKE 'Copy*'", true);
    // LIKE has to cover the whole text, so a pattern without a trailing star fails on "Copy to
    // Desktop". A star stands for zero or more characters, a question mark for exactly one, which
    // is why only the star fits the empty text.
    row("name LIKE 'Copy'", false);
    row("name LIKE '*o*e*'", true);
    row("name LIKE '*'", true);
    row("empty LIKE '*'", true);
    row("empty LIKE '?'", false);
    row("type LIKE '?'", true);
    row("type LIKE '?" "?'", false);
    row("name LIKE[c] '*DESKTOP'", true);
    row("accented LIKE[cd] 'cafe cr?me'", true);
    // The predicate text holds two backslashes, its quoting reduces them to one, and LIKE then
    // reads \* as a real star. So the pattern fits a*b but not axb.
    row("star LIKE 'a\\\\*b'", true);
    row("axb LIKE 'a\\\\*b'", false);
    row("axb LIKE 'a*b'", true);
    row("name_pattern LIKE '%t.*'", true);
    row("recid MATCHES 'copy_.*'", true);
    // MATCHES has to cover the whole text as well, so 'copy' does not fit copy_to_desktop.
    row("recid MATCHES 'copy'", false);
    row("recid MATCHES '(copy|open)_to_.+'", true);
    row("recid MATCHES 'COPY_TO_DESKTOP'", false);
    row("recid MATCHES[c] 'COPY_TO_DESKTOP'", true);
    row("accented MATCHES[d] 'Cafe .*'", true);
    // The \w class has to accept é and è, so the regular expression must work with Unicode
    // letters.
    row("accented MATCHES '\\\\w+ \\\\w+'", true);
    row("order MATCHES '2'", false);
    // The pattern may come from a key and is then known only at evaluation. Here it is "F", which
    // does not fit the whole of recid.
    row("recid MATCHES type", false);

    // lists
    row("type IN {'F', 'D'}", true);
    row("type IN {'O'}", false);
    row("type IN {}", false);
    row("type IN[c] {'f'}", true);
    row("order IN {1, 2}", true);
    row("order IN {'2'}", false);
    row("'pdf' IN tags", true);
    row("'PDF' IN tags", false);
    // On a list, CONTAINS looks for an equal element, not for part of one: 'desk' is an element of
    // tags, while 'de' below is only the start of one.
    row("tags CONTAINS 'desk'", true);
    row("tags CONTAINS[c] 'DESK'", true);
    row("tags CONTAINS 'de'", false);
    // With a text on the right, IN asks whether the left text occurs inside it: F is in FDO but
    // not in DO.
    row("type IN 'FDO'", true);
    row("type IN 'DO'", false);
    row("order IN 2", false);
    row("order BETWEEN {1, 3}", true);
    // Both bounds of BETWEEN are included, so the range from 2 to 2 still holds 2.
    row("order BETWEEN {2, 2}", true);
    row("order BETWEEN {3, 4}", false);
    row("name BETWEEN {'A', 'D'}", true);
    row("missing BETWEEN {1, 3}", false);
    row("{1, 'a'} == {1.0, 'a'}", true);

    // SELF and keys that are keywords
    row("SELF.name == 'Copy to Desktop'", true);
    row("self.config.level == 3", true);
    row("SELF != nil", true);
    row("#size == 10", true);
    // Keywords ignore case but keys do not. The hash marks a key whose name is a keyword, and the
    // record has size, not SIZE, so this key is absent.
    row("#SIZE == nil", true);
    row("config.#first == nil", true);
    row("#name == 'Copy to Desktop'", true);

    // quoting and escapes
    row("quote == 'It\\'s \"q\"'", true);
    row("quote == \"It's \\\"q\\\"\"", true);
    row("lines == 'a\\nb\\tc'", true);
    row("lines == \"a\\u000Ab\\u0009c\"", true);
    row("accented BEGINSWITH 'Caf\\u00e9'", true);
    row("path == 'C:\\\\dir'", true);
    row("'C:\\dir' == 'C:dir'", true); // an unknown escape stands for its character
    row("name_pattern == '%t.pdf'", true);
    row("name == ''", false);

    // precedence, associativity and parentheses
    row("FALSEPREDICATE AND FALSEPREDICATE OR TRUEPREDICATE", true);
    // AND binds tighter than OR, so this is TRUE OR (TRUE AND FALSE), which is true. Reading from
    // left to right would give false, the result of the parenthesised row below.
    row("TRUEPREDICATE OR TRUEPREDICATE AND FALSEPREDICATE", true);
    row("(TRUEPREDICATE OR TRUEPREDICATE) AND FALSEPREDICATE", false);
    // NOT binds tighter than AND: (NOT FALSE) AND FALSE is false, while negating the whole would
    // give true.
    row("NOT FALSEPREDICATE AND FALSEPREDICATE", false);
    row("NOT (FALSEPREDICATE AND FALSEPREDICATE)", true);
    row("NOT TRUEPREDICATE OR TRUEPREDICATE", true);
    row("NOT NOT TRUEPREDICATE", true);
    row("!!TRUEPREDICATE", true);
    // NOT takes in the whole comparison after it, not just the key.
    row("! recid == 'x'", true);
    row("!(recid == 'copy_to_desktop')", false);
    row("type == 'F' && in_menu == YES || order > 5", true);
    row("type == 'O' || order == 2 && in_menu == NO", false);
    row("type == 'O' OR order == 2 AND NOT in_menu == NO", true);
    row("recid == 'copy_to_desktop' and not in_menu == no", true);
    row("((((type == 'F'))))", true);
    row("(type == 'F' OR type == 'D') AND (order > 1 AND order < 3)", true);
    // Added without the helper so that the tag is readable words and not a text with a tab and a
    // line break.
    QTest::newRow("white space") << QStringLiteral("  type\t==\n'F'  ") << true;
}

// Uses the parse form that hands back the reason, so a row that does not parse fails with that
// reason instead of only a null pointer.
void Test_predicate::evaluates()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);

    QString error;
    const std::shared_ptr<const Predicate> predicate = Predicate::parse(text, error);
    QVERIFY2(predicate, qPrintable(error));
    QCOMPARE(predicate->evaluate(elementResolver(fixtureRecord())), expected);
}

void Test_predicate::roundTrip_data()
{
    evaluates_data();
}

// Prints the parsed predicate, parses that text again and expects the same result on the record.
// This catches printing that loses an operator, an option, an escape or a needed parenthesis.
void Test_predicate::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);

    const std::shared_ptr<const Predicate> original = Predicate::parse(text);
    QVERIFY(original);
    QString error;
    const std::shared_ptr<const Predicate> again = Predicate::parse(original->text(), error);
    QVERIFY2(again, qPrintable(original->text() + QStringLiteral(": ") + error));
    QCOMPARE(again->evaluate(elementResolver(fixtureRecord())), expected);
    // Compares the two printed texts and not the input, since printing may respell it: recid = 'x'
    // comes back with == and double quotes. Printing must settle after one pass.
    QCOMPARE(again->text(), original->text());
}

// Pairs an input with the exact text it prints as. Keywords come out in capitals, alternative
// operators in one spelling, texts in double quotes, and parentheses only where precedence needs
// them.
void Test_predicate::canonicalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("equality") << "recid = 'copy_to_desktop'" << "recid == \"copy_to_desktop\"";
    // Needs no spaces between tokens: =< must be read as one operator before the 2, and ! followed
    // by c as a negation rather than the start of !=.
    QTest::newRow("symbols") << "a=1&&b=<2||!c<>3" << "a == 1 AND b <= 2 OR NOT c != 3";
    QTest::newRow("grouping kept") << "(a == 1 or b == 2) and c => 3" << "(a == 1 OR b == 2) AND c >= 3";
    // The parentheses around the AND can go because AND binds tighter than OR. In the row above
    // they surround an OR under an AND, so dropping them would change the meaning.
    QTest::newRow("grouping dropped") << "((a == 1)) or (b == 2 and c == 3)" << "a == 1 OR b == 2 AND c == 3";
    QTest::newRow("not over a group") << "not (a == 1 and b == 2)" << "NOT (a == 1 AND b == 2)";
    QTest::newRow("options") << "name contains[dc] 'x'" << "name CONTAINS[cd] \"x\"";
    QTest::newRow("booleans") << "a == yes OR b == No" << "a == TRUE OR b == FALSE";
    QTest::newRow("keyword key") << "#size == nil AND config.#in == 1" << "#size == nil AND config.#in == 1";
    // The hash is printed only where the name is a keyword, so #name loses it while #size and #in
    // keep it.
    QTest::newRow("escaped plain key") << "#name == 1" << "name == 1";
    // SELF on its own stays, but as a prefix of a key path it adds nothing and is dropped.
    QTest::newRow("self") << "SELF != NULL AND SELF.name == 1" << "SELF != nil AND name == 1";
    QTest::newRow("escapes") << "x == 'a\"b\\\\c\\n\\u0001'" << "x == \"a\\\"b\\\\c\\n\\u0001\"";
    // The base of a literal is not kept, so 0x10 prints as 16, but 2.000 keeps a decimal place as
    // 2.0 and does not turn into the integer 2.
    QTest::newRow("numbers") << "x == 1.5 OR x == 0x10 OR x == -0 OR x == 1e20 OR x == 2.000" << "x == 1.5 OR x == 16 OR x == 0 OR x == 1e+20 OR x == 2.0";
    QTest::newRow("list") << "type IN {'F','D'} AND n BETWEEN {1,2}" << "type IN {\"F\", \"D\"} AND n BETWEEN {1, 2}";
    QTest::newRow("constant predicates") << "truepredicate OR falsepredicate" << "TRUEPREDICATE OR FALSEPREDICATE";
}

void Test_predicate::canonicalText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const std::shared_ptr<const Predicate> predicate = Predicate::parse(text);
    QVERIFY(predicate);
    QCOMPARE(predicate->text(), expected);
}

// Pairs a text that must be rejected with a fragment of the reason. Only the fragment is compared,
// so the rest of the message may be reworded freely.
void Test_predicate::parseFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << "" << "empty predicate";
    QTest::newRow("blank") << " \t " << "empty predicate";
    QTest::newRow("format argument") << "recid == %@" << "format arguments are not supported";
    QTest::newRow("variable") << "recid == $NAME" << "variables are not supported";
    QTest::newRow("no right operand") << "recid ==" << "expected a value";
    QTest::newRow("no left operand") << "== 'x'" << "expected a value";
    QTest::newRow("bare key") << "recid" << "expected a comparison operator";
    QTest::newRow("bare value") << "TRUE" << "expected a comparison operator";
    QTest::newRow("dangling AND") << "recid == 'x' AND" << "expected a value";
    QTest::newRow("unclosed parenthesis") << "(recid == 'x'" << "expected ')'";
    QTest::newRow("extra parenthesis") << "recid == 'x')" << "unexpected ')'";
    QTest::newRow("empty parentheses") << "()" << "expected a value";
    QTest::newRow("unterminated text") << "recid == 'copy" << "unterminated quoted text";
    QTest::newRow("escape at the end") << "recid == 'copy\\" << "unterminated quoted text";
    QTest::newRow("short unicode escape") << "name == 'a\\u12'" << "four hexadecimal digits";
    QTest::newRow("unknown option") << "name ==[x] 'a'" << "unknown comparison option 'x'";
    QTest::newRow("unclosed option") << "name ==[c 'a'" << "unknown comparison option";
    // Options must follow the operator directly; after a space the bracket is an unexpected
    // character.
    QTest::newRow("option after space") << "name == [c] 'a'" << "unexpected character '['";
    QTest::newRow("malformed number") << "order == 12abc" << "malformed number";
    QTest::newRow("hex without digits") << "order == 0x" << "malformed number";
    QTest::newRow("bad binary digit") << "order == 0b102" << "malformed number";
    // This is 2^64, one more than the largest unsigned 64-bit value, which fixtureRecord holds
    // under largest and the evaluation rows accept.
    QTest::newRow("huge hex") << "order == 0x10000000000000000" << "number out of range";
    QTest::newRow("infinite decimal") << "order == 1e999" << "number out of range";
    QTest::newRow("exponent without digits") << "order == 1e" << "malformed number";
    QTest::newRow("aggregate operator") << "ANY tags == 'a'" << "unsupported keyword ANY";
    QTest::newRow("keyword as key") << "in == 1" << "unsupported keyword IN";
    QTest::newRow("keyword after dot") << "config.size == 1" << "write #size";
    QTest::newRow("keyword as operator") << "tags ALL 'a'" << "unsupported keyword ALL";
    QTest::newRow("two values") << "name == 'a' 'b'" << "unexpected quoted text";
    QTest::newRow("two predicates") << "TRUEPREDICATE TRUEPREDICATE" << "unexpected 'TRUEPREDICATE'";
    // A pattern written as a literal is checked while parsing, so the mistake shows up before any
    // record is evaluated. The number of BETWEEN bounds is checked at the same stage.
    QTest::newRow("invalid pattern") << "name MATCHES '('" << "invalid regular expression";
    QTest::newRow("short range") << "order BETWEEN {1}" << "BETWEEN needs a list of two values";
    QTest::newRow("range of one value") << "order BETWEEN 5" << "BETWEEN needs a list of two values";
    QTest::newRow("unclosed list") << "name IN {1, 2" << "expected ',' or '}'";
    QTest::newRow("key path operator") << "tags.@count == 2" << "unexpected character '@'";
    QTest::newRow("lone hash") << "# == 1" << "'#' must be followed by a key name";
    QTest::newRow("single ampersand") << "a == 1 & b == 2" << "unexpected character '&'";
    QTest::newRow("single bar") << "a == 1 | b == 2" << "unexpected character '|'";
    // The space makes two operators, so the second = stands where a value should be.
    QTest::newRow("split operator") << "name = = 'a'" << "expected a value";
    QTest::newRow("dot at the end") << "SELF. == 1" << "expected a key name";
    QTest::newRow("double dot") << "config..x == 1" << "expected a key name";
    QTest::newRow("lone NOT") << "NOT" << "expected a value";
    QTest::newRow("control character") << "a == 1 \x01" << "unexpected character U+0001";
}

// Checks both parse forms on the same text: the first must return null and fill in the reason, the
// second must return null and log.
void Test_predicate::parseFailures()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    QString error;
    QVERIFY(!Predicate::parse(text, error));
    QVERIFY2(error.contains(reason), qPrintable(error));

    // Turns any further warning into a failure, while the one announced on the next line is let
    // through and must arrive. Together they hold the logging form to a single warning per failed
    // parse.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QTest::ignoreMessage(QtWarningMsg, parseFailureLine());
    QVERIFY(!Predicate::parse(text));
}

void Test_predicate::failureLineNamesTheTextOnOneLine()
{
    // Positions count from zero: "recid == " takes up 0 to 8, so the percent sign is at 9.
    QTest::ignoreMessage(QtWarningMsg, "unable to parse the predicate \"recid == %@\": format arguments are not "
                                       "supported (format the text before parsing) at position 9");
    QVERIFY(!Predicate::parse(QStringLiteral("recid == %@")));

    // The expected line shows the newline as a backslash and an n, which keeps the log entry on
    // one line. The position still counts it as one character, so the end of the text is at 8.
    QTest::ignoreMessage(QtWarningMsg,
                         "unable to parse the predicate \"type ==\\n\": expected a value but found end of text at position 8");
    QVERIFY(!Predicate::parse(QStringLiteral("type ==\n")));

    const QString longText = QStringLiteral("name == ") + QString(500, u'x');
    // A long text is cut to 120 characters in the log: the 8 of "name == " plus 112 of the 500 x,
    // followed by an ellipsis. The reason still refers to the end of the full text, where the AND
    // lacks its right side.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to parse the predicate \"name == x{112}\"…: "
                                                                         "expected a value but found end of text")));
    QVERIFY(!Predicate::parse(longText + QStringLiteral(" AND")));
}

// Pins the nesting and length limits at their exact edges, with the largest accepted input and one
// step beyond it. The numbers 256 and 65536 are written out in the expected messages, so they must
// change along with kPredicateMaxDepth and kPredicateMaxLength.
void Test_predicate::nestingAndLengthBounds()
{
    const auto nested = [](const QString &open, const QString &inner, const QString &close, int levels) {
        return open.repeated(levels) + inner + close.repeated(levels);
    };
    const QString comparison = QStringLiteral("order == 2");
    const QString error = QStringLiteral("nested more than 256 levels deep");
    const QVariantMap record = fixtureRecord();

    QString reason;
    // Parentheses, NOT and list braces share one limit, so each goes through the same checks. NOT
    // has no closing part and the list needs a left operand, hence the empty strings and the
    // prefix.
    for (const auto &[prefix, open, inner, close] :
         {std::tuple {QString(), QStringLiteral("("), comparison, QStringLiteral(")")},
          std::tuple {QString(), QStringLiteral("NOT "), comparison, QString()},
          std::tuple {QStringLiteral("order IN "), QStringLiteral("{"), QStringLiteral("2"), QStringLiteral("}")}}) {
        const std::shared_ptr<const Predicate> deepest =
            Predicate::parse(prefix + nested(open, inner, close, kPredicateMaxDepth), reason);
        QVERIFY2(deepest, qPrintable(open + reason));
        // The printed form of the deepest accepted predicate must itself be accepted, or a
        // predicate could be printed but not read back.
        QVERIFY(Predicate::parse(deepest->text()));
        QVERIFY(!Predicate::parse(prefix + nested(open, inner, close, kPredicateMaxDepth + 1), reason));
        QVERIFY2(reason.contains(error), qPrintable(reason));
    }
    // "!(" is two levels, so half as many fit.
    QVERIFY(Predicate::parse(nested(QStringLiteral("!("), comparison, QStringLiteral(")"), kPredicateMaxDepth / 2),
                             reason));
    // With a limit of 256, 128 repeats make exactly 256 levels and pass, while 129 make 258 and
    // fail.
    QVERIFY(!Predicate::parse(nested(QStringLiteral("!("), comparison, QStringLiteral(")"), kPredicateMaxDepth / 2 + 1),
                              reason));

    // Long flat chains are not nesting.
    const QString chain = QStringList(4000, comparison).join(QStringLiteral(" AND "));
    // The chain is 4000 × 10 + 3999 × 5 = 59995 characters, below the length limit, so a failure
    // here would point to the chain being counted as depth.
    const std::shared_ptr<const Predicate> flat = Predicate::parse(chain, reason);
    QVERIFY2(flat, qPrintable(reason));
    QVERIFY(flat->evaluate(elementResolver(record)));

    const QString prefix = QStringLiteral("name == '");
    // Leaves room for the 9 characters of the prefix and the closing quote, so the text is exactly
    // as long as the limit.
    const QString longest = prefix + QString(kPredicateMaxLength - prefix.size() - 1, u'x') + u'\'';
    QCOMPARE(longest.size(), kPredicateMaxLength);
    QVERIFY(Predicate::parse(longest, reason));
    // One trailing space is enough to go over, so the length is measured on the text as given,
    // white space included.
    QVERIFY(!Predicate::parse(longest + u' ', reason));
    QVERIFY2(reason.contains(QStringLiteral("longer than 65536 characters")), qPrintable(reason));
}

void Test_predicate::truePredicateAndEmptyResolver()
{
    const std::shared_ptr<const Predicate> all = Predicate::truePredicate();
    QVERIFY(all);
    QVERIFY(all->evaluate(KeyPathResolver()));
    QCOMPARE(all->text(), QStringLiteral("TRUEPREDICATE"));

    // Without a resolver every key is absent.
    QVERIFY(Predicate::parse(QStringLiteral("recid == nil AND SELF == nil"))->evaluate(KeyPathResolver()));
    // The key is nil without a resolver, and nil does not equal a text, so the result is false and
    // evaluation still works.
    QVERIFY(!Predicate::parse(QStringLiteral("recid == 'x'"))->evaluate(KeyPathResolver()));
}

// Checks that a predicate works as an element filter over a list of mixed elements. The last
// element is a bare text with no keys, so it must drop out of key comparisons and yet be reachable
// through SELF.
void Test_predicate::elementFilters()
{
    const QVariantList list {
        item(QStringLiteral("Copy to Desktop"), QStringLiteral("F"), 2),
        item(QStringLiteral("Open in Preview"), QStringLiteral("O"), 1),
        item(QStringLiteral("Send"), QStringLiteral("F"), QVariant()),
        QStringLiteral("Copy"),
    };
    const std::optional<QVariantList> folders = objectsMatching(list, elementFilter(QStringLiteral("type == 'F'")));
    QVERIFY(folders);
    // The two records of type F remain in list order, so "Send" is the second.
    QCOMPARE(folders->size(), 2);
    QCOMPARE(valueForKey(folders->at(1), QStringLiteral("name")).toString(), QStringLiteral("Send"));

    QCOMPARE(firstObjectMatching(list, elementFilter(QStringLiteral("order == nil AND name != nil"))),
             list.at(2));
    // The first record has a name starting with "Co", but SELF is the map itself and not a text,
    // so only the bare text "Copy" matches.
    QCOMPARE(firstObjectMatching(list, elementFilter(QStringLiteral("SELF BEGINSWITH 'Co'"))), list.at(3));

    Job job;
    job.m_title = QStringLiteral("Report");
    // The cast makes the variant hold a QObject pointer instead of a Job pointer, which is the
    // general type for property lookup.
    QVERIFY(elementFilter(QStringLiteral("title ENDSWITH 'port'"))(QVariant::fromValue(static_cast<QObject *>(&job))));

    // No predicate gives an empty filter that tests false, and a text that does not parse does the
    // same after its warning. Callers can check the filter before using it.
    QVERIFY(!elementFilter(std::shared_ptr<const Predicate>()));
    QTest::ignoreMessage(QtWarningMsg, parseFailureLine());
    QVERIFY(!elementFilter(QStringLiteral("type ==")));
}

// Pairs two values with the sign expected from comparing them under one key. Only the smaller,
// equal or greater outcome matters, and 0 covers values that are equal as well as values that
// cannot be ordered.
void Test_predicate::sortsOneKey_data()
{
    QTest::addColumn<QVariant>("left");
    QTest::addColumn<QVariant>("right");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<int>("expected");

    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
    QTest::newRow("integers") << QVariant(1) << QVariant(2) << true << -1;
    QTest::newRow("integers descending") << QVariant(1) << QVariant(2) << false << 1;
    QTest::newRow("equal integers") << QVariant(7) << QVariant(qlonglong(7)) << true << 0;
    QTest::newRow("integer and double") << QVariant(qlonglong(2)) << QVariant(2.5) << true << -1;
    QTest::newRow("double and integer") << QVariant(3.0) << QVariant(qlonglong(2)) << true << 1;
    QTest::newRow("same value") << QVariant(2) << QVariant(2.0) << true << 0;
    // The left value is 2^53 + 1, which a double cannot hold; converting it would round it to the
    // right value and give 0. The expected 1 demands an exact comparison of integer and double.
    QTest::newRow("large integers") << QVariant(qlonglong(9007199254740993)) << QVariant(9007199254740992.0) << true
                                    << 1;
    QTest::newRow("booleans") << QVariant(false) << QVariant(true) << true << -1;
    QTest::newRow("boolean and integer") << QVariant(true) << QVariant(0) << true << 1;
    QTest::newRow("texts") << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("b")) << true << -1;
    // Texts are ordered by character code, so the capital B (66) comes before the small a (97).
    QTest::newRow("texts are case-sensitive") << QVariant(QStringLiteral("B")) << QVariant(QStringLiteral("a")) << true
                                              << -1;
    QTest::newRow("equal texts") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("abc")) << true << 0;
    QTest::newRow("absent first") << QVariant() << QVariant(1) << true << -1;
    QTest::newRow("absent first of texts") << QVariant(QStringLiteral("a")) << QVariant() << true << 1;
    // Descending order flips the absent value along with the rest: it sorts before 1 when
    // ascending and after it here.
    QTest::newRow("absent last descending") << QVariant() << QVariant(1) << false << 1;
    QTest::newRow("both absent") << QVariant() << QVariant::fromValue(nullptr) << true << 0;
    QTest::newRow("null is absent") << QVariant::fromValue(nullptr) << QVariant(QStringLiteral("a")) << true << -1;
    // A null QString is still a text, so it counts as present and sorts after an absent value.
    QTest::newRow("empty text is present") << QVariant() << QVariant(QString()) << true << -1;
    QTest::newRow("dates") << QVariant(noon) << QVariant(noon.addSecs(1)) << true << -1;
    QTest::newRow("same instant in another zone")
        << QVariant(noon) << QVariant(noon.toTimeZone(QTimeZone(3600 * 5))) << true << 0;
    QTest::newRow("date and date-time") << QVariant(QDate(2024, 5, 2)) << QVariant(noon) << true << 1;
    // Text and number have no order between them even when the text looks like a number, so the
    // comparison gives a tie. The remaining rows expect the same for a number and a date, for two
    // lists and for NaN.
    QTest::newRow("text and number") << QVariant(QStringLiteral("1")) << QVariant(2) << true << 0;
    QTest::newRow("number and date") << QVariant(5) << QVariant(noon) << false << 0;
    QTest::newRow("lists") << QVariant(QVariantList {1}) << QVariant(QVariantList {2}) << true << 0;
    QTest::newRow("not a number") << QVariant(std::nan("")) << QVariant(1) << true << 0;
}

// Compares the pair in both directions. Sorting relies on the swapped call giving the opposite
// sign, or a tie both times.
void Test_predicate::sortsOneKey()
{
    QFETCH(QVariant, left);
    QFETCH(QVariant, right);
    QFETCH(bool, ascending);
    QFETCH(int, expected);

    // The returned resolver holds its own copy of the value and answers only the key k; other keys
    // are absent.
    const auto resolverFor = [](const QVariant &value) {
        return [value](const QString &key) { return key == QLatin1String("k") ? value : QVariant(); };
    };
    const QList<SortDescriptor> descriptors {{QStringLiteral("k"), ascending}};
    const int order = compareBySortDescriptors(resolverFor(left), resolverFor(right), descriptors);
    // Reduces the result to -1, 0 or 1, so the comparison is free to return any magnitude.
    QCOMPARE((order > 0) - (order < 0), expected);
    const int reversed = compareBySortDescriptors(resolverFor(right), resolverFor(left), descriptors);
    QCOMPARE((reversed > 0) - (reversed < 0), -expected);
}

void Test_predicate::sortsBySeveralKeys()
{
    // The input order is chosen so that ties show: i stands before b, and both are F with order 1,
    // one as int and one as qlonglong. Only the name key can put b first.
    const QVariantList records {
        item(QStringLiteral("a"), QStringLiteral("O"), 1),
        item(QStringLiteral("i"), QStringLiteral("F"), 1),
        item(QStringLiteral("c"), QStringLiteral("F"), 3),
        item(QStringLiteral("d"), QVariant(), 5),
        item(QStringLiteral("f"), QStringLiteral("F"), QVariant()),
        item(QStringLiteral("g"), QStringLiteral("F"), 2.5),
        item(QStringLiteral("b"), QStringLiteral("F"), qlonglong(1)),
    };
    // Takes the list by value, so sorting leaves the caller's records in input order for the next
    // check.
    const auto sortedNames = [](QVariantList list, const QList<SortDescriptor> &descriptors) {
        // The sort must be stable, because a comparison of 0 leaves the order to the input, which
        // the mixed list below depends on.
        std::stable_sort(list.begin(), list.end(), [&](const QVariant &left, const QVariant &right) {
            return compareBySortDescriptors(elementResolver(left), elementResolver(right), descriptors) < 0;
        });
        QStringList names;
        for (const QVariant &record : list)
            names.append(valueForKey(record, QStringLiteral("name")).toString());
        return names;
    };

    // No type sorts first; among "F" the orders descend with the absent one last; the name breaks the tie.
    QCOMPARE(sortedNames(records, {{QStringLiteral("type"), true}, {QStringLiteral("order"), false},
                                   {QStringLiteral("name"), true}}),
             QStringList({QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("f"), QStringLiteral("a")}));
    // The absent order puts f first. Then i, b and a tie on 1 and follow by descending name, and
    // after them come g with 2.5, c with 3 and d with 5.
    QCOMPARE(sortedNames(records, {{QStringLiteral("order"), true}, {QStringLiteral("name"), false}}),
             QStringList({QStringLiteral("f"), QStringLiteral("i"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("g"), QStringLiteral("c"), QStringLiteral("d")}));

    // Values of kinds that cannot be ordered against each other keep their order, either way round.
    const QVariantList mixed {
        item(QStringLiteral("text"), QVariant(), QStringLiteral("x")),
        item(QStringLiteral("list"), QVariant(), QVariantList {1}),
        item(QStringLiteral("number"), QVariant(), 5),
        item(QStringLiteral("date"), QVariant(), QDate(2024, 1, 1)),
    };
    const QStringList inputOrder {QStringLiteral("text"), QStringLiteral("list"), QStringLiteral("number"), QStringLiteral("date")};
    QCOMPARE(sortedNames(mixed, {{QStringLiteral("order"), true}}), inputOrder);
    // Descending must not reverse ties, so the result is the same input order again.
    QCOMPARE(sortedNames(mixed, {{QStringLiteral("order"), false}}), inputOrder);

    // With no descriptors nothing decides, so records that differ in name and type still compare
    // as equal.
    QCOMPARE(compareBySortDescriptors(elementResolver(records.at(0)), elementResolver(records.at(1)), {}), 0);
}

// Runs the tests on a QCoreApplication, without a GUI. The moc file has to be included below
// because the classes with Q_OBJECT are defined in a source file and not in a header.
QTEST_GUILESS_MAIN(Test_predicate)
#include "tst_predicate.moc"
