/*
 * Tests a watched folder that hands finished PDF files on as copies and moves the originals into
 * "Done" once their job is delivered. Most tests use the WatchedFolder made in init(), whose
 * callback records copy and destination in m_handed, and play the job loop's part themselves
 * through deliveredAs(). One test connects a real JobLoop instead, so that the whole round trip is
 * covered. Timing matters throughout: a file is taken only after it has rested for the quiet
 * period, so the tests wait on signals with a generous limit.
 */
#include "intake/watchedfolder.h"

#include "intakefixture.h"
#include "support/textpdfs.h"

#include <QSignalSpy>

#include <unistd.h>

using namespace intake_test;
using namespace Qt::StringLiterals;

namespace {

// Milliseconds. The quiet period is kept short so that the tests run fast, while the wait limit
// only bounds a failing test.
constexpr int quiet = 200;
constexpr int waitMs = 20000;

// Makes the PDF under a hidden name, reads it back and deletes it. Callers pass the work folder,
// not the watched one inside it, so the helper's own file is never a candidate for being taken.
QByteArray pdfBytes(const QString &folder, const QString &word)
{
    const QString path = folder + u"/.made-"_s + word + u".pdf"_s;
    test_support::writeTextPdf(path, {word});
    const QByteArray bytes = readFile(path);
    QFile::remove(path);
    return bytes;
}

} // namespace

class Test_watchedfolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aFileWrittenInPiecesIsTakenOnceWhenComplete_data();
    void aFileWrittenInPiecesIsTakenOnceWhenComplete();
    void takenFilesGoThroughTheJobLoopAndIntoDone();
    void aFailedFileStaysAndIsTakenAgainOnceChanged();
    void onlyPdfFilesOfTheFolderItselfAreTaken();
    void filesThereBeforeTheWatchAreTaken();
    void aRemovedFolderEndsTheWatch();
    void aFolderThatIsNoneCannotBeWatched();

private:
    QString watched() const { return m_world.work() + u"/Inbox"_s; }
    // Stands in for the job loop by reporting a result for a handed-over copy. The report names
    // the copy, not the original, so WatchedFolder has to find the original from it.
    void deliveredAs(DeliveryReport::Result result, const QString &copy);

    IntakeWorld m_world;
    std::unique_ptr<WatchedFolder> m_folder;
    // The copies handed over, with the destination they were for.
    QList<std::pair<QString, QString>> m_handed;
};

void Test_watchedfolder::initTestCase()
{
    QVERIFY(m_world.startCase());
}

void Test_watchedfolder::init()
{
    QVERIFY(m_world.startTest());
    QVERIFY(QDir().mkpath(watched()));
    // Qt Test runs all the test functions on one object, so copies recorded by the previous test
    // would otherwise still be here.
    m_handed.clear();
    m_folder = std::make_unique<WatchedFolder>([this](const QString &copy, const QString &destination) {
        m_handed << std::pair(copy, destination);
    });
    m_folder->setQuietPeriod(quiet);
}

void Test_watchedfolder::cleanup()
{
    // The watcher goes first, so that it does not see the world's clean-up as changes in its
    // folder.
    m_folder.reset();
    m_world.endTest();
}

void Test_watchedfolder::deliveredAs(DeliveryReport::Result result, const QString &copy)
{
    DeliveryReport report;
    report.jobPath = copy;
    report.result = result;
    m_folder->jobFinished(report);
}

void Test_watchedfolder::aFileWrittenInPiecesIsTakenOnceWhenComplete_data()
{
    QTest::addColumn<bool>("keptOpen");
    QTest::addColumn<int>("pause");
    // A writer holding the file open may pause as long as it likes; one closing it after every
    // piece must come back within the quiet period.
    QTest::newRow("kept open, long pauses") << true << 3 * quiet;
    // Pauses of 50 ms against a quiet period of 200 ms, so the closed file never rests long enough
    // to count as complete. The row above pauses for 600 ms, which only the open file handle
    // excuses.
    QTest::newRow("opened for every piece, short pauses") << false << quiet / 4;
}

void Test_watchedfolder::aFileWrittenInPiecesIsTakenOnceWhenComplete()
{
    QFETCH(bool, keptOpen);
    QFETCH(int, pause);
    LogCapture log;
    QVERIFY(m_folder->watch(watched(), u"binder"_s));
    QSignalSpy taken(m_folder.get(), &WatchedFolder::fileTaken);
    const QByteArray whole = pdfBytes(m_world.work(), u"Slow"_s);
    const QString path = watched() + u"/Slow.pdf"_s;
    constexpr int pieces = 5;
    // Rounding up keeps the count at five or fewer: 1000 bytes give steps of 201, four full pieces
    // and a last one of 196.
    const qsizetype step = whole.size() / pieces + 1;

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (qsizetype at = 0; at < whole.size(); at += step) {
        // The first piece uses the handle opened above; later ones reopen in append mode so that
        // earlier pieces are kept.
        if (!keptOpen && !file.isOpen())
            QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(whole.mid(at, step)), qMin(step, whole.size() - at));
        QVERIFY(file.flush());
        if (!keptOpen)
            file.close();
        // Nothing is taken while the file is being written.
        QTest::qWait(pause);
        QCOMPARE(taken.size(), 0);
    }
    file.close();

    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 1, waitMs);
    QCOMPARE(m_handed.size(), 1);
    const auto [copy, destination] = m_handed.constFirst();
    QCOMPARE(destination, u"binder"_s);
    QCOMPARE(readFile(copy), whole);
    // The signal names the original in the watched folder, whereas the callback was given the path
    // of a copy.
    QCOMPARE(taken.constFirst().at(0).toString(), path);

    deliveredAs(DeliveryReport::Result::Delivered, copy);
    // No waiting here: the original has to be moved by the time jobFinished() returns.
    QCOMPARE(namesIn(watched()), QStringList {u"Done"_s});
    QCOMPARE(readFile(watched() + u"/Done/Slow.pdf"_s), whole);
    // Once taken, once moved: the move itself is no new file.
    QTest::qWait(3 * quiet);
    QCOMPARE(taken.size(), 1);
}

void Test_watchedfolder::takenFilesGoThroughTheJobLoopAndIntoDone()
{
    const QString output = m_world.work() + u"/Binder"_s;
    m_world.intake().addFolderDestination(u"binder"_s, u"Binder"_s, output);
    JobLoop &loop = m_world.intake().jobLoop;
    WatchedFolder folder([&loop](const QString &copy, const QString &destination) { loop.processPDFFiles({copy}, destination); });
    folder.setQuietPeriod(quiet);
    // Closes the circle: the loop's report goes back to the folder, which then moves the original.
    // Without this connection fileDone would not come.
    connect(&loop, &JobLoop::jobFinished, &folder, &WatchedFolder::jobFinished);
    QSignalSpy done(&folder, &WatchedFolder::fileDone);
    QVERIFY(folder.watch(watched(), u"Binder"_s));

    // One there already in Done: the original never replaces it.
    const QByteArray earlier = pdfBytes(m_world.work(), u"Earlier"_s);
    QVERIFY(writeFile(watched() + u"/Done/Minutes.pdf"_s, earlier));
    const QByteArray minutes = pdfBytes(m_world.work(), u"Minutes"_s);
    QVERIFY(writeFile(watched() + u"/Minutes.pdf"_s, minutes));

    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, waitMs);
    QCOMPARE(namesIn(output), QStringList {u"Minutes.pdf"_s});
    QCOMPARE(readFile(output + u"/Minutes.pdf"_s), minutes);
    // The name is already in use, so the newcomer gets a number before its suffix and the earlier
    // file keeps both its name and its content.
    QCOMPARE(namesIn(watched() + u"/Done"_s), (QStringList {u"Minutes 1.pdf"_s, u"Minutes.pdf"_s}));
    QCOMPARE(readFile(watched() + u"/Done/Minutes 1.pdf"_s), minutes);
    QCOMPARE(readFile(watched() + u"/Done/Minutes.pdf"_s), earlier);
    QCOMPARE(namesIn(watched()), QStringList {u"Done"_s});
}

void Test_watchedfolder::aFailedFileStaysAndIsTakenAgainOnceChanged()
{
    QVERIFY(m_folder->watch(watched(), QString()));
    QSignalSpy taken(m_folder.get(), &WatchedFolder::fileTaken);
    const QString path = watched() + u"/Report.pdf"_s;
    QVERIFY(writeFile(path, pdfBytes(m_world.work(), u"First"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 1, waitMs);
    // After a failure the original stays where it is, so that it can be corrected and picked up
    // again.
    deliveredAs(DeliveryReport::Result::Failed, m_handed.constLast().first);
    QVERIFY(QFileInfo::exists(path));

    // Looked at again (another file arrives) but unchanged: not taken again.
    QVERIFY(writeFile(watched() + u"/Other.pdf"_s, pdfBytes(m_world.work(), u"Other"_s)));
    // The count separates the cases: had the unchanged Report.pdf been taken again as well, it
    // would go beyond two or the last entry would differ.
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 2, waitMs);
    QCOMPARE(taken.constLast().at(0).toString(), watched() + u"/Other.pdf"_s);
    deliveredAs(DeliveryReport::Result::Delivered, m_handed.constLast().first);

    QVERIFY(writeFile(path, pdfBytes(m_world.work(), u"Second"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 3, waitMs);
    QCOMPARE(taken.constLast().at(0).toString(), path);
    // Reading the text of the copy shows that the new content was handed over, not a leftover of
    // the first attempt.
    QCOMPARE(test_support::pdfPageTexts(m_handed.constLast().first), QStringList {u"Second"_s});
}

void Test_watchedfolder::onlyPdfFilesOfTheFolderItselfAreTaken()
{
    QVERIFY(m_folder->watch(watched(), QString()));
    QSignalSpy taken(m_folder.get(), &WatchedFolder::fileTaken);
    // The same valid PDF content is used throughout, so a file can be passed over only for its
    // name, its place or for being a link.
    const QByteArray bytes = pdfBytes(m_world.work(), u"Any"_s);
    QVERIFY(writeFile(watched() + u"/notes.txt"_s, bytes));
    QVERIFY(writeFile(watched() + u"/.partial.pdf"_s, bytes));
    QVERIFY(writeFile(watched() + u"/Sub/inner.pdf"_s, bytes));
    QVERIFY(writeFile(m_world.work() + u"/outside.pdf"_s, bytes));
    QVERIFY(QFile::link(m_world.work() + u"/outside.pdf"_s, watched() + u"/link.pdf"_s));
    // Written last: once it is taken, the others have rested longer and were not.
    QVERIFY(writeFile(watched() + u"/Scan.PDF"_s, bytes));
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 1, waitMs);
    // The upper-case suffix counts as PDF too.
    QCOMPARE(taken.constFirst().at(0).toString(), watched() + u"/Scan.PDF"_s);
}

void Test_watchedfolder::filesThereBeforeTheWatchAreTaken()
{
    QVERIFY(writeFile(watched() + u"/Waiting.pdf"_s, pdfBytes(m_world.work(), u"Waiting"_s)));
    // Attached before watch(), so that a file taken during the first look at the folder would not
    // be missed. Nothing is written afterwards, so the watch has to find the file by itself.
    QSignalSpy taken(m_folder.get(), &WatchedFolder::fileTaken);
    QVERIFY(m_folder->watch(watched(), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 1, waitMs);
}

void Test_watchedfolder::aRemovedFolderEndsTheWatch()
{
    QVERIFY(m_folder->watch(watched(), QString()));
    QSignalSpy ended(m_folder.get(), &WatchedFolder::watchEnded);
    LogCapture log;
    QVERIFY(QDir(watched()).removeRecursively());
    QVERIFY(ended.wait(waitMs));
    QCOMPARE(ended.constFirst().at(0).toString(), watched());
    QVERIFY(!m_folder->isWatching());
    // Exactly one line is expected, although removing a folder with its content can cause several
    // change notices.
    QCOMPARE(log.count(QRegularExpression(u"^the watched folder .*/Inbox is gone \\(it was removed\\), it is no longer watched$"_s)), 1);
    QCOMPARE(m_world.intake().port.notifications.constLast(),
             (QPair<QString, QString> {u"Tolvaran"_s, u"The watched folder “%1” is no longer watched: it was removed."_s.arg(watched())}));
    // A folder of the same name made again is not watched by itself.
    QVERIFY(QDir().mkpath(watched()));
    QVERIFY(!m_folder->isWatching());
}

void Test_watchedfolder::aFolderThatIsNoneCannotBeWatched()
{
    LogCapture log;
    QVERIFY(writeFile(m_world.work() + u"/file"_s, "x"));
    QVERIFY(!m_folder->watch(m_world.work() + u"/file"_s, QString()));
    QVERIFY(!m_folder->watch(m_world.work() + u"/missing"_s, QString()));
    // A relative path is refused as well, with the same message as a file or a missing folder.
    QVERIFY(!m_folder->watch(u"relative/folder"_s, QString()));
    QVERIFY(!m_folder->isWatching());
    QCOMPARE(log.count(QRegularExpression(u"cannot be watched: it is not a folder$"_s)), 3);
    // One notification for each refused call, which also relies on the list being empty when a
    // test starts.
    QCOMPARE(m_world.intake().port.notifications.size(), 3);
}

// Unlike the guiless variant, this creates a GUI application object when Qt GUI is linked in, so a
// platform plugin must be available, such as the offscreen one on a machine without a display.
QTEST_MAIN(Test_watchedfolder)
#include "tst_watchedfolder.moc"
