/*
 * Runs the real program in a private E2EWorld and checks how it treats a watched folder and its
 * delivery history. Each test gets a new world from init(), and settings are written only while no
 * instance runs, so an instance finds them at its start. The tests then follow the program from
 * outside, through its log, the delivered files and the output of its history command. cleanup()
 * ends the instances and turns a problem they report into a failure.
 */
#include <QtTest>

#include "e2edestinations.h"
#include "e2efixture.h"
#include "support/textpdfs.h"

#include <QSettings>

#include <memory>

using namespace e2e_destinations;
using namespace Qt::StringLiterals;

namespace {

// An upper bound, not a delay: the QTRY macros return as soon as their condition holds, so the
// full minute passes only in a failing run.
constexpr int kWaitMs = 60000;

} // namespace

class Test_e2e_watchedfolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aFileWrittenSlowlyIsDeliveredOnceWhenComplete();
    void aRemovedFolderIsNoLongerWatched();
    void theHistoryKeepsNoneWhenAskedTo();

private:
    // The path still contains "..", so the tests clean it before they store it as a setting.
    QString inbox() const { return m_world->sharedDir() + u"/../Inbox"_s; }
    // Settings written before the program starts, as the preferences would have left them.
    void setSettings(const QVariantMap &values) const;

    std::unique_ptr<E2EWorld> m_world;
};

void Test_e2e_watchedfolder::init()
{
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    // The folder has to exist before an instance starts to watch it; mkpath also succeeds when it
    // is already there.
    QVERIFY(QDir().mkpath(inbox()));
}

void Test_e2e_watchedfolder::cleanup()
{
    // The log has to be read here, because the world that holds it is destroyed below.
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    const QString problem = m_world->finishInstances();
    // The world goes before the check, since a failing QVERIFY2 returns at once and would skip the
    // reset.
    m_world.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void Test_e2e_watchedfolder::setSettings(const QVariantMap &values) const
{
    // QSettings writes its values at the latest in its destructor, so they are in the file when
    // this function returns.
    QSettings settings(m_world->sharedDir() + u"/../config/mendrel/Tolvaran.conf"_s, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

void Test_e2e_watchedfolder::aFileWrittenSlowlyIsDeliveredOnceWhenComplete()
{
    E2EWorld &world = *m_world;
    setSettings({{u"watched_folder"_s, QDir::cleanPath(inbox())}, {u"watched_folder_destination"_s, u"copy_to_desktop"_s}});
    QVERIFY(world.startInstance());
    // Without this wait the file could appear before the watch is in place, and the test would no
    // longer cover a file that grows under watch.
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("watching "), kWaitMs);

    // Made outside the inbox, so that only the slow copy below is ever seen there.
    const QString made = world.sharedDir() + u"/../Scan.pdf"_s;
    QVERIFY(test_support::writeTextPdf(made, {u"Scanned"_s, u"Pages"_s}));
    const QByteArray whole = test_support::readFile(made);
    QFile file(inbox() + u"/Scan.pdf"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Rounded up to give at most four pieces: 1000 bytes make a step of 251 and pieces of 251,
    // 251, 251 and 247.
    const qsizetype step = whole.size() / 4 + 1;
    for (qsizetype at = 0; at < whole.size(); at += step) {
        QCOMPARE(file.write(whole.mid(at, step)), qMin(step, whole.size() - at));
        // Moves the piece out of QFile's own buffer, so that the file on disk really grows with
        // each round.
        QVERIFY(file.flush());
        // Longer than the quiet period: the open file is still not taken.
        QTest::qWait(1500);
        // This holds after the last piece too, when the content is complete and only the close is
        // outstanding.
        QVERIFY(world.delivered().isEmpty());
    }
    file.close();

    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {u"Scan.pdf"_s}, kWaitMs);
    QCOMPARE(test_support::readFile(world.desktopDir() + u"/Scan.pdf"_s), whole);
    // Folders are listed as well, so a leftover of any kind beside Done fails the comparison.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(inbox()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList {u"Done"_s}, kWaitMs);
    QCOMPARE(test_support::readFile(inbox() + u"/Done/Scan.pdf"_s), whole);
    QByteArray history;
    QCOMPARE(world.runProgram({u"history"_s}, &history), 0);
    QVERIFY2(history.contains("\tCopy to Desktop\tScan\t" + QFile::encodeName(world.desktopDir()) + "/Scan.pdf\n"), history.constData());
    // Delivered once: nothing came of the move into Done.
    QTest::qWait(2500);
    QCOMPARE(world.delivered(), QStringList {u"Scan.pdf"_s});
}

void Test_e2e_watchedfolder::aRemovedFolderIsNoLongerWatched()
{
    E2EWorld &world = *m_world;
    setSettings({{u"watched_folder"_s, QDir::cleanPath(inbox())}});
    QVERIFY(world.startInstance());
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("watching "), kWaitMs);
    QVERIFY(QDir(inbox()).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("is gone (it was removed), it is no longer watched"), kWaitMs);
    // The user is told, in the banner that the headless program logs.
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("is no longer watched: it was removed."), kWaitMs);
}

void Test_e2e_watchedfolder::theHistoryKeepsNoneWhenAskedTo()
{
    E2EWorld &world = *m_world;
    const auto deliver = [&world](const QString &title) {
        QVERIFY(world.writeJob(jobName(title + u".pdf"_s), infoFor(title, u"copy_to_desktop"_s)));
        QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(world.delivered().contains(title + u".pdf"_s), kWaitMs);
    };
    // A failed command gives a text of its own, so it cannot pass for an empty history.
    const auto history = [&world] {
        QByteArray output;
        return world.runProgram({u"history"_s}, &output) == 0 ? output : QByteArray("<failed>");
    };
    QVERIFY(world.startInstance());
    deliver(u"First"_s);
    // Polled, because the file can be on the desktop before its line is in the history.
    QTRY_COMPARE_WITH_TIMEOUT(history().count('\n'), 1, kWaitMs);
    world.instance().terminate();
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    QCOMPARE(world.instance().exitCode(), 0);

    // The first run left a line for First, so the empty history at the end covers old entries as
    // well as new ones.
    setSettings({{u"keep_history"_s, false}});
    QVERIFY(world.startInstance());
    deliver(u"Second"_s);
    // Once the third is there, the second's delivery has long been reported.
    deliver(u"Third"_s);
    QCOMPARE(history(), QByteArray());
}

QTEST_MAIN(Test_e2e_watchedfolder)
#include "tst_e2e_watchedfolder.moc"
