/*
 * Checks DestinationCounters, which keeps one running number per destination in a JSON file.
 * take() uses up the next number and records it, while peek() only tells it. Instances on the same
 * file go on from each other's numbers, and a damaged file makes counting start again at 1 with a
 * warning.
 */
#include <QtTest>

#include "store/destinationcounters.h"
#include "support/testfiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using test_support::readFile;
using test_support::writeFile;

class Test_destinationcounters : public QObject
{
    Q_OBJECT

private slots:
    void countsOnPerDestinationAcrossReaders();
    void damagedFileStartsAgainAtOne_data();
    void damagedFileStartsAgainAtOne();
};

void Test_destinationcounters::countsOnPerDestinationAcrossReaders()
{
    QTemporaryDir folder;
    // The folder of the file is made when the first number is taken.
    const QString file = folder.filePath(u"not yet/Counters.json"_s);
    DestinationCounters counters(file);
    QCOMPARE(counters.peek(u"a"_s), 1);
    QCOMPARE(counters.take(u"a"_s), 1);
    QCOMPARE(counters.take(u"a"_s), 2);
    QCOMPARE(counters.take(u"b"_s), 1);
    QCOMPARE(counters.peek(u"a"_s), 3);
    QCOMPARE(counters.peek(u"a"_s), 3);
    QCOMPARE(DestinationCounters(file).take(u"a"_s), 3);
    // The other instance has written the file for "a" in between; "b", last taken as 1, must still
    // go on at 2.
    QCOMPARE(counters.take(u"b"_s), 2);
}

void Test_destinationcounters::damagedFileStartsAgainAtOne_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"a\": 4");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("a list") << QByteArray("[4]");
    QTest::newRow("a text value") << QByteArray("{\"a\": \"4\"}");
    QTest::newRow("a negative value") << QByteArray("{\"a\": -4}");
    // Cutting this to 4 would make the next number 5, so the expected 1 shows that fractions are
    // refused.
    QTest::newRow("a fraction") << QByteArray("{\"a\": 4.5}");
    // The value of "a" is sound here, yet one bad neighbour makes the whole file count as damaged.
    QTest::newRow("another destination's value") << QByteArray("{\"a\": 4, \"b\": null}");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
}

void Test_destinationcounters::damagedFileStartsAgainAtOne()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"Counters.json"_s);
    QVERIFY(writeFile(file, content));
    DestinationCounters counters(file);
    // peek() already answers 1 on the damaged content; the warning is expected from the take()
    // that follows.
    QCOMPARE(counters.peek(u"a"_s), 1);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(u"the counters file %1 is damaged, counters start again at 1"_s.arg(file)));
    QCOMPARE(counters.take(u"a"_s), 1);
    // Replaced by a sound file: no second complaint, and counting goes on.
    QTest::failOnWarning(QRegularExpression(u"damaged"_s));
    QCOMPARE(counters.take(u"a"_s), 2);
    // The file holds the last number taken, not the next one: 2 after taking 1 and 2.
    QCOMPARE(QJsonDocument::fromJson(readFile(file)).object().value(u"a"_s).toInt(), 2);
}

QTEST_GUILESS_MAIN(Test_destinationcounters)
#include "tst_destinationcounters.moc"
