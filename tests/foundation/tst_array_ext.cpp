/*
 * Checks the list helpers: lookup by key path, sorting, removal of duplicates, set operations,
 * filters, and the conversion to JSON and path text. Results mostly pass through names(), which
 * shows the order of records, or typed(), which also shows the type of each value. A test with a
 * _data partner runs once for each row of that table. One rule returns in many cases: 1 and 1.0
 * are equal, while the text "1" equals neither.
 */
#include "foundation/array_ext.h"
#include "foundation/indexpath_ext.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>

namespace {

// The order is a QVariant, so that a test can mix whole numbers, fractions and even lists under
// the same key.
QVariantMap record(const QString &name, const QVariant &order)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("order"), order}};
}

// Reduces records to their names, which makes an expected order easy to read. It relies on
// valueForKey, so a fault there shows up in the sorting tests too; an element without a name would
// give an empty string.
QStringList names(const QVariantList &list)
{
    QStringList result;
    for (const QVariant &element : list)
        result.append(valueForKey(element, QStringLiteral("name")).toString());
    return result;
}

// Appends one number at a time, so ints({}) is an empty list and each element is stored as an int.
QVariantList ints(std::initializer_list<int> values)
{
    QVariantList list;
    for (const int value : values)
        list.append(value);
    return list;
}

// The elements with their types: QCOMPARE on QVariant lists would take the text "1" for the number 1.
QStringList typed(const QVariantList &list)
{
    QStringList result;
    for (const QVariant &element : list) {
        // An inner list is expanded by recursion, because toString() on a list gives no text: {1,
        // "x"} becomes (int:1 QString:x).
        const QString value = element.typeId() == QMetaType::QVariantList
            ? QLatin1Char('(') + typed(element.toList()).join(QLatin1Char(' ')) + QLatin1Char(')')
            : element.toString();
        // The type goes in front of the value: 1 gives int:1, 1.0 gives double:1 and the text
        // gives QString:1, three different strings.
        result.append(QLatin1String(element.metaType().name()) + QLatin1Char(':') + value);
    }
    return result;
}

// A QObject whose values can be reached only by property name, as valueForKey has to do it. The
// config map lets a key path start at an object and go on into a map.
class Job : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(QVariantMap config MEMBER m_config)

public:
    QString m_title;
    QVariantMap m_config;
};

} // namespace

class Test_array_ext : public QObject
{
    Q_OBJECT

private slots:
    void valueForKeyOnElements();
    void sortIsStableBothWays();
    void sortByKeyPathAndUnorderedValues();
    void joinAndReverse();
    void uniqueValues();
    void uniqueValuesForKey();
    void setOperations_data();
    void setOperations();
    void containsAllAndAny_data();
    void containsAllAndAny();
    void filters();
    void topObjects_data();
    void topObjects();
    void json_data();
    void json();
    void jsonFailures_data();
    void jsonFailures();
    void pathAsString_data();
    void pathAsString();
};

void Test_array_ext::valueForKeyOnElements()
{
    Job job;
    job.m_title = QStringLiteral("Report");
    job.m_config = {{QStringLiteral("output_dir"), QStringLiteral("~/Desktop")}};
    // The same object is wrapped twice, as QObject pointer and as Job pointer. The two variants
    // have different types, and the lookup has to accept both.
    const QVariant object = QVariant::fromValue(static_cast<QObject *>(&job));
    const QVariant derived = QVariant::fromValue(&job);
    // A hash inside a map, so that one key path crosses both kinds of container.
    const QVariantMap nested{{QStringLiteral("config"), QVariantHash{{QStringLiteral("output_dir"), QStringLiteral("/srv")}}}};

    QCOMPARE(valueForKey(object, QStringLiteral("title")), QVariant(QStringLiteral("Report")));
    QCOMPARE(valueForKey(derived, QStringLiteral("title")), QVariant(QStringLiteral("Report")));
    QCOMPARE(valueForKey(object, QStringLiteral("config.output_dir")), QVariant(QStringLiteral("~/Desktop")));
    QCOMPARE(valueForKey(nested, QStringLiteral("config.output_dir")), QVariant(QStringLiteral("/srv")));
    // The path breaks off at "missing" with one more key to go; the result is an invalid value, as
    // for an unknown property or a null object.
    QVERIFY(!valueForKey(nested, QStringLiteral("config.missing.deeper")).isValid());
    QVERIFY(!valueForKey(object, QStringLiteral("nosuchproperty")).isValid());
    QVERIFY(!valueForKey(QVariant::fromValue(static_cast<QObject *>(nullptr)), QStringLiteral("title")).isValid());
    QVERIFY(!valueForKey(QVariant(42), QStringLiteral("name")).isValid());
    // On a plain value "self" means the value itself, which is how lists of numbers or texts are
    // sorted further down.
    QCOMPARE(valueForKey(QVariant(42), QStringLiteral("self")), QVariant(42));
    // A map that has a key named "self" gives the value of that key, not the whole map.
    QCOMPARE(valueForKey(QVariantMap{{QStringLiteral("self"), 1}}, QStringLiteral("self")), QVariant(1));
}

void Test_array_ext::sortIsStableBothWays()
{
    // Two pairs share an order, a and c with 2, b and e with 1. The 1.5 of d must fall between the
    // whole numbers, so a comparison cut to integers would fail.
    const QVariantList list{record(QStringLiteral("a"), 2), record(QStringLiteral("b"), 1),
                            record(QStringLiteral("c"), 2), record(QStringLiteral("d"), 1.5),
                            record(QStringLiteral("e"), 1)};
    QCOMPARE(names(sortedArrayUsingKey(list, QStringLiteral("order"), true)),
             QStringList({QStringLiteral("b"), QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("a"), QStringLiteral("c")}));
    // Descending is not the ascending result read backwards: that would give c, a, d, e, b.
    // Elements with equal keys keep their order from the list in both directions.
    QCOMPARE(names(sortedArrayUsingKey(list, QStringLiteral("order"), false)),
             QStringList({QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("e")}));
}

void Test_array_ext::sortByKeyPathAndUnorderedValues()
{
    const auto withConfig = [](const QString &name, const QVariant &dir) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("config"), QVariantMap{{QStringLiteral("output_dir"), dir}}}};
    };
    const QVariantList list{withConfig(QStringLiteral("x"), QStringLiteral("/b")),
                            withConfig(QStringLiteral("y"), QStringLiteral("/a")),
                            withConfig(QStringLiteral("z"), QStringLiteral("/c"))};
    // The keys /b, /a, /c lie one level down, so the sort must follow the whole path to arrive at
    // y, x, z.
    QCOMPARE(names(sortedArrayUsingKey(list, QStringLiteral("config.output_dir"), true)),
             QStringList({QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("z")}));

    // None of these values can be ordered against the others: the list keeps its order.
    const QVariantList unordered{QVariantMap{{QStringLiteral("name"), QStringLiteral("p")}},
                                 record(QStringLiteral("q"), QVariantList{1}),
                                 QVariantMap{{QStringLiteral("name"), QStringLiteral("r")}}};
    // p and r have no order at all and q holds a list, so no pair may count as smaller, whichever
    // direction is asked for.
    QCOMPARE(names(sortedArrayUsingKey(unordered, QStringLiteral("order"), true)), QStringList({QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")}));
    QCOMPARE(names(sortedArrayUsingKey(unordered, QStringLiteral("order"), false)), QStringList({QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")}));

    QCOMPARE(sortedArrayUsingKey({QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("self"), true),
             QVariantList({QStringLiteral("a"), QStringLiteral("b")}));
    // A number in text is text: not ordered against numbers.
    QCOMPARE(typed(sortedArrayUsingKey({QStringLiteral("10"), 9}, QStringLiteral("self"), false)),
             typed({QStringLiteral("10"), 9}));
    // The two directions catch different mistakes. Reading "10" as a number would put 9 first
    // here, and comparing both as text would put 9 first in the descending case above.
    QCOMPARE(typed(sortedArrayUsingKey({QStringLiteral("10"), 9}, QStringLiteral("self"), true)),
             typed({QStringLiteral("10"), 9}));
}

void Test_array_ext::joinAndReverse()
{
    const QVariantList list{QStringLiteral("a"), 2, 2.5};
    QCOMPARE(join(list, QStringLiteral(", ")), QStringLiteral("a, 2, 2.5"));
    // An empty list gives an empty text, with no stray separator.
    QCOMPARE(join({}, QStringLiteral(",")), QString());
    QCOMPARE(typed(reversedArray(list)), typed({2.5, 2, QStringLiteral("a")}));
    QCOMPARE(reversedArray({}), QVariantList());
}

void Test_array_ext::uniqueValues()
{
    // 1 and 1.0 are the same number; the text "1" is not.
    const QVariantList list{1, QStringLiteral("1"), 2, 1.0, QStringLiteral("1"), 3, 2};
    // The first of equal values stays in its place. The 1.0 is dropped as a repeat of 1, and
    // typed() proves that the int was kept and not the double.
    QCOMPARE(typed(arrayWithUniqueValues(list)), typed({1, QStringLiteral("1"), 2, 3}));
}

void Test_array_ext::uniqueValuesForKey()
{
    const QVariantList list{record(QStringLiteral("a"), 1), record(QStringLiteral("b"), 2),
                            QVariantMap{{QStringLiteral("name"), QStringLiteral("no order 1")}},
                            record(QStringLiteral("c"), 1),
                            QVariantMap{{QStringLiteral("name"), QStringLiteral("no order 2")}},
                            record(QStringLiteral("d"), 2)};
    // c repeats the 1 of a, and d repeats the 2 of b, so both go. Elements without the key do not
    // count as duplicates of each other, so both of them stay.
    QCOMPARE(names(arrayWithUniqueValuesForKey(list, QStringLiteral("order"))),
             QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("no order 1"), QStringLiteral("no order 2")}));
}

void Test_array_ext::setOperations_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<QVariantList>("other");
    QTest::addColumn<QVariantList>("common");
    QTest::addColumn<QVariantList>("notInCommon");
    QTest::addColumn<qsizetype>("count");

    // The common list names 2 once and follows the order of the receiver, while the count of 3
    // includes both of its 2s and the 4. What is not in common keeps its duplicates, first those
    // of the receiver (1, 3), then those of the argument (5, 5).
    QTest::newRow("overlap with duplicates")
        << ints({1, 2, 2, 3, 4}) << ints({4, 2, 5, 5, 2}) << ints({2, 4}) << ints({1, 3, 5, 5}) << qsizetype(3);
    QTest::newRow("disjoint") << ints({1, 2}) << ints({3}) << ints({}) << ints({1, 2, 3}) << qsizetype(0);
    // With nothing to compare against, the receiver comes back whole, and its repeated 1 is not
    // merged.
    QTest::newRow("empty argument") << ints({1, 1}) << ints({}) << ints({}) << ints({1, 1}) << qsizetype(0);
    QTest::newRow("empty receiver") << ints({}) << ints({7}) << ints({}) << ints({7}) << qsizetype(0);
    // The argument holds the number as 1.0, but the common list must hold the int 1 of the
    // receiver.
    QTest::newRow("mixed types") << QVariantList{1, QStringLiteral("a")} << QVariantList{QStringLiteral("a"), 1.0}
                                 << QVariantList{1, QStringLiteral("a")} << QVariantList() << qsizetype(2);
    // Neither "2" and 2 nor "01" and 1 match, so all four elements are left over.
    QTest::newRow("numbers in text are not numbers")
        << QVariantList{1, QStringLiteral("2")} << QVariantList{QStringLiteral("01"), 2}
        << QVariantList() << QVariantList{1, QStringLiteral("2"), QStringLiteral("01"), 2} << qsizetype(0);
    // Inner lists wrapped in QVariant: a braced list of one list is a copy of it to some compilers.
    QTest::newRow("nested lists")
        << QVariantList{QVariant(QVariantList{1, QStringLiteral("x")})}
        << QVariantList{QVariant(QVariantList{1.0, QStringLiteral("x")}), QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("x")})}
        << QVariantList{QVariant(QVariantList{1, QStringLiteral("x")})}
        << QVariantList{QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("x")})} << qsizetype(1);
}

void Test_array_ext::setOperations()
{
    QFETCH(QVariantList, list);
    QFETCH(QVariantList, other);
    QFETCH(QVariantList, common);
    QFETCH(QVariantList, notInCommon);
    QFETCH(qsizetype, count);
    // Compared through typed(), since a plain comparison would accept 1.0 where the int 1 of the
    // receiver is expected.
    QCOMPARE(typed(objectsCommonToArray(list, other)), typed(common));
    QCOMPARE(typed(objectsNotInCommonToArray(list, other)), typed(notInCommon));
    QCOMPARE(countObjectsCommonToArray(list, other), count);
}

void Test_array_ext::containsAllAndAny_data()
{
    QTest::addColumn<QVariantList>("other");
    // When set, the test passes a null pointer and ignores the list in the first column.
    QTest::addColumn<bool>("absent");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("any");
    // A missing list and an empty one differ: null contains nothing to confirm and gives false,
    // while all elements of an empty list are trivially found, which gives true.
    QTest::newRow("absent") << QVariantList() << true << false << false;
    QTest::newRow("empty") << QVariantList() << false << true << false;
    // The argument repeats 3 although the tested list has it once; repeats need no partner of
    // their own.
    QTest::newRow("all in") << ints({3, 1, 3}) << false << true << true;
    QTest::newRow("some in") << ints({3, 9}) << false << false << true;
    QTest::newRow("none in") << ints({8, 9}) << false << false << false;
}

void Test_array_ext::containsAllAndAny()
{
    QFETCH(QVariantList, other);
    QFETCH(bool, absent);
    QFETCH(bool, all);
    QFETCH(bool, any);
    const QVariantList list = ints({1, 2, 3});
    const QVariantList *argument = absent ? nullptr : &other;
    QCOMPARE(containsAllObjectIn(list, argument), all);
    QCOMPARE(containsAnyObjectIn(list, argument), any);
}

void Test_array_ext::filters()
{
    // The third record has an order but no name, so it passes the filter and then has no value for
    // the name.
    const QVariantList list{record(QStringLiteral("a"), 1), record(QStringLiteral("b"), 5),
                            QVariantMap{{QStringLiteral("order"), 7}}, record(QStringLiteral("d"), 2)};
    const ListFilter above1 = [](const QVariant &element) {
        return valueForKey(element, QStringLiteral("order")).toInt() > 1;
    };
    const ListFilter never = [](const QVariant &) { return false; };
    // A filter with no function in it. It must be accepted and treated like one that matches
    // nothing.
    const ListFilter none;

    QCOMPARE(objectsMatching(list, above1), QVariantList({list.at(1), list.at(2), list.at(3)}));
    // No match is reported as no value at all, not as an empty list; the filtered valueForKey
    // below gives an empty list instead.
    QCOMPARE(objectsMatching(list, never), std::nullopt);
    QCOMPARE(objectsMatching(list, none), std::nullopt);

    // First means first in the list: b with 5 is returned, although a later record has 7.
    QCOMPARE(firstObjectMatching(list, above1), list.at(1));
    QVERIFY(!firstObjectMatching(list, never).isValid());
    QVERIFY(!firstObjectMatching(list, none).isValid());

    QVERIFY(containsObjectMatching(list, above1));
    QVERIFY(!containsObjectMatching(list, never));
    QVERIFY(!containsObjectMatching(list, none));

    // The element without a name keeps its place as an invalid value.
    QCOMPARE(valueForKey(list, QStringLiteral("name"), above1),
             QVariantList({QStringLiteral("b"), QVariant(), QStringLiteral("d")}));
    QCOMPARE(valueForKey(list, QStringLiteral("name"), never), QVariantList());
    QCOMPARE(valueForKey(list, QStringLiteral("name"), none), QVariantList());
}

void Test_array_ext::topObjects_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QVariantList>("expected");
    QTest::newRow("fewer than the list") << qint64(2) << ints({1, 2});
    QTest::newRow("exactly the list") << qint64(4) << ints({1, 2, 3, 4});
    QTest::newRow("more than the list") << qint64(10) << ints({1, 2, 3, 4});
    // Guards against a count cut to 32 bits: this value would become -1 and the result would be
    // empty, as in the negative row.
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << ints({1, 2, 3, 4});
    QTest::newRow("zero") << qint64(0) << ints({});
    QTest::newRow("negative") << qint64(-3) << ints({});
}

void Test_array_ext::topObjects()
{
    QFETCH(qint64, count);
    QFETCH(QVariantList, expected);
    // The :: is needed because the test method has the same name and would hide the function it
    // tests.
    QCOMPARE(::topObjects(ints({1, 2, 3, 4}), count), expected);
}

void Test_array_ext::json_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<QString>("json");
    QTest::newRow("empty") << QVariantList() << QStringLiteral("[]");
    // Covers the quote that needs escaping, a whole number written without a fraction, and an
    // invalid QVariant that becomes null.
    QTest::newRow("scalars") << QVariantList{QStringLiteral("a\"b"), 1, -2.5, true, QVariant()}
                             << QStringLiteral("[\"a\\\"b\",1,-2.5,true,null]");
    // A QStringList inside the list has to come out as an array, just like a QVariantList.
    QTest::newRow("nested") << QVariantList{QVariantMap{{QStringLiteral("k"), QVariantList{1, 2}}},
                                            QStringList{QStringLiteral("x")}}
                            << QStringLiteral("[{\"k\":[1,2]},[\"x\"]]");
    // This is 2^53 + 1, the first whole number a double cannot hold. A detour through double would
    // print 9007199254740992.
    QTest::newRow("big integer stays exact") << QVariantList{qint64(9007199254740993)}
                                             << QStringLiteral("[9007199254740993]");
    QTest::newRow("non-ASCII text") << QVariantList{QStringLiteral("caf\u00e9 \u20ac")}
                                    << QStringLiteral("[\"caf\u00e9 \u20ac\"]");
}

void Test_array_ext::json()
{
    QFETCH(QVariantList, list);
    QFETCH(QString, json);
    QCOMPARE(JSONString(list), json);
    // The byte form must be the same text in UTF-8, so for the non-ASCII row it is longer than the
    // string has characters.
    QCOMPARE(JSONData(list), json.toUtf8());
}

void Test_array_ext::jsonFailures_data()
{
    QTest::addColumn<QVariantList>("list");
    // The test object itself serves as a value that has no JSON form.
    QTest::newRow("object") << QVariantList{QVariant::fromValue(static_cast<QObject *>(this))};
    // The bad number sits in a list in a map in the list: one such value at any of these depths
    // makes the whole conversion fail. JSON has no way to write NaN or infinity.
    QTest::newRow("NaN deep inside") << QVariantList{QVariantMap{
        {QStringLiteral("k"), QVariantList{std::numeric_limits<double>::quiet_NaN()}}}};
    QTest::newRow("infinity") << QVariantList{std::numeric_limits<double>::infinity()};
    QTest::newRow("bytes") << QVariantList{QByteArray("raw")};
}

void Test_array_ext::jsonFailures()
{
    QFETCH(QVariantList, list);
    // Demands some text after "error: ", so a warning without a reason fails the test.
    const QRegularExpression logged(QStringLiteral("^JSONString: error: \\S.*"));
    // One call covers one message, and a message that never comes fails the test. That is why it
    // is repeated before the second conversion.
    QTest::ignoreMessage(QtWarningMsg, logged);
    QCOMPARE(JSONData(list), std::nullopt);
    QTest::ignoreMessage(QtWarningMsg, logged);
    QCOMPARE(JSONString(list), std::nullopt);
}

void Test_array_ext::pathAsString_data()
{
    QTest::addColumn<QList<qint64>>("indexes");
    QTest::addColumn<QString>("path");
    // A slash follows each index, the last one included.
    QTest::newRow("three") << QList<qint64>{1, 4, 2} << QStringLiteral("1/4/2/");
    QTest::newRow("one") << QList<qint64>{0} << QStringLiteral("0/");
    // No index means no slash either: the result is empty, not "/".
    QTest::newRow("empty") << QList<qint64>{} << QString();
}

void Test_array_ext::pathAsString()
{
    QFETCH(QList<qint64>, indexes);
    QFETCH(QString, path);
    // Again the :: reaches the free function behind the test method of the same name.
    QCOMPARE(::pathAsString(indexes), path);
}

// The tests need no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(Test_array_ext)
#include "tst_array_ext.moc"
