/*
 * Runs DeliveryHistory against real files in temporary folders: what one instance wrote is read
 * back by a second, the length is held to the capacity, failures are kept, and a file that is no
 * database is set aside. Test entries derive their time, title and path from one number, so a
 * check can rebuild the entry it expects. Adding is separate from writing: a read sees a waiting
 * entry at once, while changed() comes later through the event loop, so a test that counts signals
 * has to let the loop run.
 */
#include <QtTest>

#include "store/deliveryhistory.h"
#include "support/testfiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Times rise by one second per step, so delivery(3) is at 08:00:03 and adding in order of n also
// adds in order of time.
HistoryEntry delivery(int n)
{
    HistoryEntry entry;
    entry.time = QDateTime(QDate(2024, 3, 5), QTime(8, 0)).addSecs(n);
    entry.title = u"Job %1"_s.arg(n);
    entry.destinationId = u"copy_to_desktop"_s;
    entry.destinationName = u"Copy to Desktop"_s;
    entry.resultPath = u"/home/alice/Desktop/Job %1.pdf"_s.arg(n);
    return entry;
}

QStringList titlesOf(const QList<HistoryEntry> &entries)
{
    QStringList titles;
    for (const HistoryEntry &entry : entries)
        titles << entry.title;
    return titles;
}

} // namespace

class Test_deliveryhistory : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheNewestFirstAcrossReaders();
    void keepsNoMoreThanItsCapacity();
    void aFailureIsKeptWithItsReason();
    void aFileThatIsNoHistoryIsMovedAside_data();
    void aFileThatIsNoHistoryIsMovedAside();
};

void Test_deliveryhistory::keepsTheNewestFirstAcrossReaders()
{
    QTemporaryDir folder;
    // Nothing here creates the "store" folder, so the history has to make it itself.
    const QString file = folder.filePath(u"store/History.sqlite"_s);
    {
        DeliveryHistory history(file);
        QVERIFY(history.entries().isEmpty());
        QSignalSpy changed(&history, &DeliveryHistory::changed);
        QVERIFY(history.add(delivery(1)));
        QVERIFY(history.add(delivery(2)));
        // A burst is written once, a moment later.
        QCOMPARE(changed.size(), 0);
        QVERIFY(changed.wait());
        QCOMPARE(changed.size(), 1);
        // The end of the history writes what still waits.
        QVERIFY(history.add(delivery(3)));
    }
    DeliveryHistory again(file);
    const QList<HistoryEntry> entries = again.entries();
    QCOMPARE(titlesOf(entries), (QStringList {u"Job 3"_s, u"Job 2"_s, u"Job 1"_s}));
    const HistoryEntry &newest = entries.constFirst();
    QCOMPARE(newest.time, delivery(3).time);
    QCOMPARE(newest.resultPath, delivery(3).resultPath);
    QCOMPARE(newest.destinationName, u"Copy to Desktop"_s);
    QVERIFY(newest.delivered());
    QVERIFY(newest.id > entries.constLast().id);
    QCOMPARE(again.entry(newest.id)->title, u"Job 3"_s);
    // An id that no entry has must give a result that tests false, not a neighbouring entry.
    QVERIFY(!again.entry(newest.id + 100));

    again.clear();
    QVERIFY(again.entries().isEmpty());
    QVERIFY(again.isEmpty());
    // A read sees what waits at once; the views hear of it on the loop's next turn.
    QSignalSpy changed(&again, &DeliveryHistory::changed);
    QVERIFY(again.add(delivery(4)));
    QVERIFY(!again.isEmpty());
    QCOMPARE(titlesOf(again.entries()), QStringList {u"Job 4"_s});
    QCOMPARE(changed.size(), 0);
    QTRY_COMPARE(changed.size(), 1);
    // Nothing waits any more: no second write.
    QTest::qWait(DeliveryHistory::writeDelayMs * 2);
    // Twice the write delay has passed with the loop running, so a stray second write would have
    // raised the count to 2.
    QCOMPARE(changed.size(), 1);
}

void Test_deliveryhistory::keepsNoMoreThanItsCapacity()
{
    QTemporaryDir folder;
    DeliveryHistory history(folder.filePath(u"History.sqlite"_s));
    // Five too many, so entries 1 to 5 must drop out and Job 6 becomes the oldest, whatever the
    // capacity is.
    const int total = DeliveryHistory::capacity + 5;
    for (int n = 1; n <= total; ++n)
        QVERIFY(history.add(delivery(n)));
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), DeliveryHistory::capacity);
    QCOMPARE(entries.constFirst().title, u"Job %1"_s.arg(total));
    QCOMPARE(entries.constLast().title, u"Job 6"_s);
}

void Test_deliveryhistory::aFailureIsKeptWithItsReason()
{
    QTemporaryDir folder;
    DeliveryHistory history(folder.filePath(u"History.sqlite"_s));
    HistoryEntry failed = delivery(1);
    failed.resultPath.clear();
    failed.failure = u"delivery failed"_s;
    // Texts are values, never SQL.
    failed.title = u"Robert'); DROP TABLE deliveries;--"_s;
    QVERIFY(history.add(failed));
    // The later delivery pushes the failed one to the end of the list, where constLast() finds it.
    QVERIFY(history.add(delivery(2)));
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.constLast().title, failed.title);
    QCOMPARE(entries.constLast().failure, u"delivery failed"_s);
    QVERIFY(!entries.constLast().delivered());
}

void Test_deliveryhistory::aFileThatIsNoHistoryIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("not a database at all\n");
    // The length is given because the text holds a zero byte, where QByteArray would otherwise
    // stop. It counts 15 characters, the zero, 0x10 and the literal's own terminator: 18.
    QTest::newRow("half an SQLite header") << QByteArray("SQLite format 3\0\x10", 18);
}

void Test_deliveryhistory::aFileThatIsNoHistoryIsMovedAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"History.sqlite"_s);
    QVERIFY(test_support::writeFile(file, content));
    DeliveryHistory history(file);
    // Set after the constructor because the warning is expected from the first read. The test also
    // fails if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(u"the delivery history %1 cannot be read, it is kept as %1.damaged and a new one begun"_s.arg(file)));
    QVERIFY(history.entries().isEmpty());
    QVERIFY(history.add(delivery(1)));
    QCOMPARE(titlesOf(history.entries()), QStringList {u"Job 1"_s});
    QCOMPARE(test_support::readFile(file + u".damaged"_s), content);
}

// The delayed write needs an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(Test_deliveryhistory)
#include "tst_deliveryhistory.moc"
