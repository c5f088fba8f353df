/*
 * Drives the spool scanner from opened paths to delivered files, in a world of throwaway folders
 * that is set up anew for each test. The end trigger file's path starts a chain of timed scans,
 * packages go to the installer, and other paths go to the job loop as documents. Tests that call
 * processAllFiles or retryAgrain check the result at once, whereas those that use openFiles must
 * let the event loop turn first. What happened is read from the folders, the port's recorded
 * banners and requests, the job loop's signals and captured log lines.
 */
#include "intake/spoolscanner.h"

#include "foundation/modalsession.h"
#include "intakefixture.h"
#include "platform/sessionmonitor.h"

#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

using namespace intake_test;
using namespace Qt::StringLiterals;

namespace {

// Answers the session question with a fixed value for as long as the object lives. The destructor
// installs null, not the monitor that was set before, so two of these must not be nested.
class FixedSession : public SessionMonitor
{
public:
    explicit FixedSession(bool active) : m_active(active) { setSessionMonitor(this); }
    ~FixedSession() override { setSessionMonitor(nullptr); }
    bool isActiveSession() override { return m_active; }

private:
    bool m_active;
};

using Banners = QList<QPair<QString, QString>>;

} // namespace

class Test_spoolscanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aTriggerDeliversTheUsersJob();
    void otherUsersJobsStay();
    void remoteJobsComeFirst();
    void remoteJobsWaitForAnActiveSession();
    void theDefaultDestinationServesJobsWithoutOne();
    void aDefaultThatIsGoneCountsAsNone_data();
    void aDefaultThatIsGoneCountsAsNone();
    void aTriggerDuringTheChainStartsItAgainWhole();
    void aSecondTriggerKeepsTheScanAlreadyDue();
    void pdfJobsBeforePostScriptJobs();
    void aTriggerInAnInactiveSessionDoesNothing();
    void onlyTheExactTriggerPathIsATrigger();
    void packagesGoToTheInstaller_data();
    void packagesGoToTheInstaller();
    void documentsGoThroughTheLoopOnItsNextTurn();
    void reScansComeAfterOneTwoFourAndEightSeconds();
    void aReScanDueDuringAModalQuestionWaitsForIt();
    void retryDeliversKeptJobsThenScans();
    void retryEndsAPendingChain();
    void clearRemovesOnlyFilesOfTheSpool();

private:
    QString work() const { return m_world.work(); }

    // Shared by all tests, but startTest and endTest run around each test and each data row.
    IntakeWorld m_world;
};

void Test_spoolscanner::initTestCase()
{
    QVERIFY(m_world.startCase());
}

void Test_spoolscanner::init()
{
    QVERIFY(m_world.startTest());
}

void Test_spoolscanner::cleanup()
{
    m_world.endTest();
}

void Test_spoolscanner::aTriggerDeliversTheUsersJob()
{
    // NAME gives the destination by its recid, so neither a default nor the chooser is needed.
    const QString job = writeJob(mine(u"Report.pdf"_s), "TITLE=Report\nNAME=copy_to_desktop\n");
    // Only schedules the scan, so the delivery is awaited with QTRY_COMPARE.
    QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
    QTRY_COMPARE(namesIn(desktop()), QStringList {u"Report.pdf"_s});
    QCOMPARE(readFile(desktop() + u"/Report.pdf"_s), pdf(mine(u"Report.pdf"_s)).toUtf8());
    // Delivery takes both files of the job out of the spool, the document and its .info.
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    // The whole list is compared: one banner for the batch, and none for the delivery itself.
    QCOMPARE(m_world.intake().port.notifications, (Banners {{u"Tolvaran"_s, u"processing files"_s}}));
    QCOMPARE(m_world.intake().port.deliveries.size(), 1);
    QCOMPARE(m_world.intake().port.deliveries.constFirst().text, u"File Copied"_s);
    QCOMPARE(m_world.intake().port.deliveries.constFirst().path, desktop() + u"/Report.pdf"_s);
}

void Test_spoolscanner::otherUsersJobsStay()
{
    writeJob(others(u"Report.pdf"_s));
    m_world.intake().scanner.processAllFiles();
    // A scan leaves both files of another user's job where they are and, as checked below, shows
    // no banner.
    QCOMPARE(namesIn(spoolDirectory()), (QStringList {others(u"Report.pdf"_s), others(u"Report.pdf.info"_s)}));
    QCOMPARE(namesIn(desktop()), QStringList());
    QVERIFY(m_world.intake().port.notifications.isEmpty());
}

void Test_spoolscanner::remoteJobsComeFirst()
{
    const QString remoteFolder = work() + u"/from-the-network"_s;
    m_world.intake().addFolderDestination(u"network"_s, u"Network"_s, remoteFolder);
    // The remote job carries no NAME, so this setting decides where it goes.
    m_world.intake().settings.setValue(u"remote_destination_name"_s, u"network"_s);
    writeJob(mine(u"Local.pdf"_s));
    writeJob(u"remote:phone-Remote.pdf"_s, "TITLE=Remote\n");

    // The first pass takes only the remote job, although a local one is waiting too; the local job
    // needs the second pass below.
    m_world.intake().scanner.processAllFiles();
    QCOMPARE(namesIn(remoteFolder), QStringList {u"Remote.pdf"_s});
    QCOMPARE(namesIn(desktop()), QStringList());
    QCOMPARE(namesIn(spoolDirectory()), (QStringList {mine(u"Local.pdf"_s), mine(u"Local.pdf.info"_s)}));
    QCOMPARE(m_world.intake().port.notifications, (Banners {{u"Tolvaran"_s, u"processing files printed remotely"_s}}));

    m_world.intake().scanner.processAllFiles();
    QCOMPARE(namesIn(desktop()), QStringList {u"Local.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    QCOMPARE(m_world.intake().port.notifications.constLast(), qMakePair(u"Tolvaran"_s, u"processing files"_s));
}

void Test_spoolscanner::remoteJobsWaitForAnActiveSession()
{
    // Holds back remote jobs only: a direct processAllFiles still delivers the user's own job.
    // Refusing all work in an inactive session is up to the trigger path, tested further down.
    const FixedSession inactive(false);
    writeJob(mine(u"Local.pdf"_s));
    writeJob(u"remote:phone-Remote.pdf"_s);
    m_world.intake().scanner.processAllFiles();
    QCOMPARE(namesIn(desktop()), QStringList {u"Local.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), (QStringList {u"remote:phone-Remote.pdf"_s, u"remote:phone-Remote.pdf.info"_s}));
}

void Test_spoolscanner::theDefaultDestinationServesJobsWithoutOne()
{
    // Here the default is given by the destination's name, while other tests use its recid; either
    // form works.
    m_world.intake().settings.setValue(u"destination_name"_s, u"Copy to Desktop"_s);
    writeJob(mine(u"Report.pdf"_s), "TITLE=Report\n");
    m_world.intake().scanner.processAllFiles();
    // Shows that the default answered for the job without the chooser being asked.
    QCOMPARE(m_world.intake().port.chooserRequests, 0);
    QCOMPARE(namesIn(desktop()), QStringList {u"Report.pdf"_s});
}

void Test_spoolscanner::aDefaultThatIsGoneCountsAsNone_data()
{
    QTest::addColumn<bool>("chooser");
    QTest::newRow("the chooser asks") << true;
    QTest::newRow("nobody to ask: kept") << false;
}

void Test_spoolscanner::aDefaultThatIsGoneCountsAsNone()
{
    QFETCH(bool, chooser);
    m_world.intake().settings.setValue(u"destination_name"_s, u"Deleted Folder"_s);
    m_world.intake().port.chooserAvailable = chooser;
    // One answer for each of the two jobs. The row without a chooser leaves both unused.
    m_world.intake().port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s) << DestinationChoice::chosen(u"copy_to_desktop"_s);
    LogCapture log;

    // Empty info means no NAME, so the job depends on the default destination, which doesn't
    // exist.
    writeJob(mine(u"First.pdf"_s), "");
    m_world.intake().scanner.processAllFiles();
    writeJob(mine(u"Second.pdf"_s), "");
    m_world.intake().scanner.processAllFiles();

    // Two jobs meet the missing default, but the log reports it just once.
    QCOMPARE(log.count(QRegularExpression(u"^the default destination Deleted Folder \\(destination_name\\) is gone"_s)), 1);
    // A missing default is not remembered as a choice: each job asks again if there is a chooser.
    QCOMPARE(m_world.intake().port.chooserRequests, chooser ? 2 : 0);
    if (chooser) {
        QCOMPARE(namesIn(desktop()), (QStringList {u"First.pdf"_s, u"Second.pdf"_s}));
        QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
    } else {
        QCOMPARE(namesIn(desktop()), QStringList());
        // With nobody to ask, the jobs are neither delivered nor dropped but kept among the failed
        // ones.
        QCOMPARE(m_world.intake().failedJobs.jobs().size(), 2);
        QCOMPARE(log.count(QRegularExpression(u"not delivered \\(no destination\\)"_s)), 2);
    }
}

void Test_spoolscanner::aTriggerDuringTheChainStartsItAgainWhole()
{
    writeJob(mine(u"Early.pdf"_s));
    LogCapture log;
    // The backend's Open and the trigger file's watch both answer one job: a second trigger
    // while the first scan is under way.
    bool triggeredAgain = false;
    connect(&m_world.intake().jobLoop, &JobLoop::runningChanged, this, [&](bool running) {
        // The flag limits this to the first batch; otherwise the batch that takes Late.pdf would
        // start yet another chain.
        if (running && !triggeredAgain) {
            triggeredAgain = true;
            QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
        }
    });
    QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
    QTRY_VERIFY(triggeredAgain);
    // The chain after the second trigger scans at 0.1, 1.1, 3.1, 7.1 and 15.1 seconds: a job
    // written at 12 seconds is taken by its last scan.
    QTimer::singleShot(12000, this, [] { writeJob(mine(u"Late.pdf"_s)); });
    // The last scan comes about 15 seconds after the second trigger, so the default timeout of
    // QTRY_VERIFY would be too short.
    QTRY_VERIFY_WITH_TIMEOUT(namesIn(desktop()).contains(u"Late.pdf"_s), 30000);

    QStringList reruns;
    for (const QString &line : std::as_const(log.lines))
        if (line.startsWith(u"try rerun in "_s))
            reruns << line;
    // Each delay appears exactly once. If the interrupted chain went on beside the new one, some
    // lines would show up twice.
    QCOMPARE(reruns, (QStringList {u"try rerun in 1"_s, u"try rerun in 2"_s, u"try rerun in 4"_s, u"try rerun in 8"_s}));
    QCOMPARE(namesIn(desktop()), (QStringList {u"Early.pdf"_s, u"Late.pdf"_s}));
}

void Test_spoolscanner::aSecondTriggerKeepsTheScanAlreadyDue()
{
    SpoolScanner &scanner = m_world.intake().scanner;
    // -1 means that no scan is pending.
    QCOMPARE(scanner.nextScanInMs(), -1);
    QVERIFY(scanner.openFiles({endTriggerFile()}));
    const int due = scanner.nextScanInMs();
    QVERIFY(due >= 0 && due <= SpoolScanner::triggerDelayMs);
    // The trigger file's watch reports the same job a moment after the backend's call.
    QTest::qWait(20);
    const int stillDue = scanner.nextScanInMs();
    QVERIFY(scanner.openFiles({endTriggerFile()}));
    QVERIFY(scanner.nextScanInMs() <= stillDue);

    // A pending re-scan a second away gives way to the new trigger's scan.
    writeJob(mine(u"Report.pdf"_s));
    QTRY_VERIFY(namesIn(desktop()).contains(u"Report.pdf"_s));
    // The first scan has run and the next is about a second away, longer than a trigger's delay.
    QTRY_VERIFY(scanner.nextScanInMs() > SpoolScanner::triggerDelayMs);
    QVERIFY(scanner.openFiles({endTriggerFile()}));
    // The trigger brings the scan forward, where the one above left a nearer scan alone. In both
    // cases the earlier time wins.
    QVERIFY(scanner.nextScanInMs() <= SpoolScanner::triggerDelayMs);
}

void Test_spoolscanner::pdfJobsBeforePostScriptJobs()
{
    // The expected order: PDF before PostScript, and by name within each group. Sorting all names
    // together would give a.pdf, a.ps, b.pdf, b.ps instead.
    const QStringList order {mine(u"a.pdf"_s), mine(u"b.pdf"_s), mine(u"a.ps"_s), mine(u"b.ps"_s)};
    // Written in the order b.ps, b.pdf, a.ps, a.pdf, so processing by time of arrival would fail
    // as well.
    for (const QString &name : {order.at(3), order.at(1), order.at(2), order.at(0)})
        writeJob(name);
    QStringList seen;
    connect(&m_world.intake().jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        // The signal can also carry an empty map, which names no job and is skipped.
        if (!info.isEmpty())
            seen << path_basename(info.value(u"path"_s).toString());
    });
    m_world.intake().scanner.processAllFiles();
    QCOMPARE(seen, order);
}

void Test_spoolscanner::aTriggerInAnInactiveSessionDoesNothing()
{
    const FixedSession inactive(false);
    writeJob(mine(u"Report.pdf"_s));
    bool arrived = false;
    // The callback is expected even though the trigger is refused: the arrival is reported, only
    // the processing is left out.
    m_world.intake().scanner.setFilesArrived([&] { arrived = true; });
    {
        // Captures just this one call, so the log can be compared as a whole.
        LogCapture log;
        QVERIFY(!m_world.intake().scanner.openFiles({endTriggerFile()}));
        QCOMPARE(log.lines, QStringList {u"the user session is not active (using fast user switching?), do not process changes"_s});
    }
    QVERIFY(arrived);
    // 0 means that no chain of re-scans is under way.
    QCOMPARE(m_world.intake().scanner.rerunTimer(), 0);
    // Three times the trigger delay: a scan scheduled by mistake would have run by now and emptied
    // the spool.
    QTest::qWait(3 * SpoolScanner::triggerDelayMs);
    QCOMPARE(namesIn(spoolDirectory()).size(), 2);
}

void Test_spoolscanner::onlyTheExactTriggerPathIsATrigger()
{
    writeJob(mine(u"Report.pdf"_s));
    // The same file named another way is a document like any other.
    const QString otherSpelling = sharedDirectory() + u"/./.tolvaran_trigger_file_end"_s;
    QVERIFY(writeFile(endTriggerFile(), "x"));
    QVERIFY(m_world.intake().scanner.openFiles({otherSpelling}));
    // Being asked for a destination shows that the path was treated as a document.
    QTRY_COMPARE(m_world.intake().port.chooserRequests, 1);
    QCOMPARE(m_world.intake().scanner.rerunTimer(), 0);
    QCOMPARE(namesIn(spoolDirectory()).size(), 2);
    // The document handling must leave the trigger file in place.
    QVERIFY(present(endTriggerFile()));
}

void Test_spoolscanner::packagesGoToTheInstaller_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("installed");
    // The package comes first, so only it is handed over; the PDF beside it goes nowhere, as the
    // count of zero chooser requests shows.
    QTest::newRow("a plug-in") << QStringList {u"/tmp/Grey.tolplugin"_s, u"/tmp/x.pdf"_s} << u"/tmp/Grey.tolplugin"_s;
    QTest::newRow("a filter") << QStringList {u"/tmp/Sepia.tolfilter"_s} << u"/tmp/Sepia.tolfilter"_s;
    // With a PDF in front, both paths count as documents, the plug-in included, and the chooser is
    // asked twice.
    QTest::newRow("only the first path decides") << QStringList {u"/tmp/x.pdf"_s, u"/tmp/Grey.tolplugin"_s} << QString();
    QTest::newRow("case matters") << QStringList {u"/tmp/Grey.TOLPLUGIN"_s} << QString();
}

void Test_spoolscanner::packagesGoToTheInstaller()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, installed);
    QStringList handed;
    m_world.intake().scanner.setInstallPluginFile([&](const QString &path) { handed << path; });
    QVERIFY(m_world.intake().scanner.openFiles(paths));
    // Turns the event loop once, in case the hand-over is queued.
    QTest::qWait(0);
    QCOMPARE(handed, installed.isEmpty() ? QStringList() : QStringList {installed});
    // Whatever is no package goes to the job loop, which asks where it should go.
    QTRY_COMPARE(m_world.intake().port.chooserRequests, installed.isEmpty() ? paths.size() : 0);
}

void Test_spoolscanner::documentsGoThroughTheLoopOnItsNextTurn()
{
    const QString document = work() + u"/letter.pdf"_s;
    QVERIFY(writeFile(document, pdf(u"letter"_s).toUtf8()));
    // Sets a default that would fit, so the chooser request counted below proves that opened
    // documents pass it by.
    m_world.intake().settings.setValue(u"destination_name"_s, u"copy_to_desktop"_s);
    m_world.intake().port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s);

    QVERIFY(m_world.intake().scanner.openFiles({document}));
    // Nothing may be delivered inside openFiles itself; the job loop starts once control is back
    // in the event loop.
    QCOMPARE(namesIn(desktop()), QStringList());
    QTRY_COMPARE(namesIn(desktop()), QStringList {u"letter.pdf"_s});
    // Opened documents have no default destination: the chooser was asked.
    QCOMPARE(m_world.intake().port.chooserRequests, 1);
    // Unlike a spooled job, an opened document is left where it was, with its content unchanged.
    QCOMPARE(readFile(document), pdf(u"letter"_s).toUtf8());
}

void Test_spoolscanner::reScansComeAfterOneTwoFourAndEightSeconds()
{
    writeJob(mine(u"Early.pdf"_s));
    LogCapture log;
    QElapsedTimer clock;
    QList<qint64> batches;
    // The loop runs only for scans that find a job, so five scans give just two entries here: one
    // for Early.pdf and one for Late.pdf.
    connect(&m_world.intake().jobLoop, &JobLoop::runningChanged, this, [&](bool running) {
        if (running)
            batches << clock.elapsed();
    });
    // A job that arrives between the fourth and the fifth scan is taken by the fifth.
    QTimer::singleShot(10000, this, [] { writeJob(mine(u"Late.pdf"_s)); });

    clock.start();
    QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
    QTRY_VERIFY_WITH_TIMEOUT(batches.size() == 2, 30000);
    // Leaves time for the fifth scan to finish and for a fifth "try rerun in" line to appear,
    // should one be logged by mistake.
    QTest::qWait(1500);

    QStringList reruns;
    for (const QString &line : std::as_const(log.lines))
        if (line.startsWith(u"try rerun in "_s))
            reruns << line;
    QCOMPARE(reruns, (QStringList {u"try rerun in 1"_s, u"try rerun in 2"_s, u"try rerun in 4"_s, u"try rerun in 8"_s}));
    // The value doubles with every scheduled re-scan: 1, 2, 4, 8, then 16. At 16 the chain ends,
    // so no scan is scheduled with that delay.
    QCOMPARE(m_world.intake().scanner.rerunTimer(), 16);
    QCOMPARE(batches.size(), 2);
    QCOMPARE(namesIn(desktop()), (QStringList {u"Early.pdf"_s, u"Late.pdf"_s}));

    // Scans at 0.1, 1.1, 3.1, 7.1 and 15.1 seconds; timers never fire early, and this machine
    // may be slow, so the upper bounds are loose.
    const QList<qint64> expected {100, 1100, 3100, 7100};
    for (int i = 0; i < expected.size(); ++i) {
        // Entries of times and lines correspond by index. Each rerun text occurs once, as compared
        // above, so indexOf finds the right line.
        const qint64 at = log.times.at(log.lines.indexOf(reruns.at(i)));
        QVERIFY2(at >= expected.at(i) - 5 && at <= expected.at(i) + 1500, qPrintable(u"scan %1 at %2 ms"_s.arg(i + 1).arg(at)));
    }
    QVERIFY2(batches.at(0) >= 95 && batches.at(0) <= 1600, qPrintable(QString::number(batches.at(0))));
    QVERIFY2(batches.at(1) >= 15095 && batches.at(1) <= 16600, qPrintable(QString::number(batches.at(1))));
}

void Test_spoolscanner::aReScanDueDuringAModalQuestionWaitsForIt()
{
    writeJob(mine(u"Report.pdf"_s));
    {
        // The question counts as open while this object lives; the end of the block closes it.
        const ModalSession question;
        QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
        // The question's nested loop turns; the scan that came due meanwhile does not start.
        QTest::qWait(5 * SpoolScanner::triggerDelayMs);
        // The delay has passed five times over, yet the job must still be in the spool, both files
        // of it.
        QCOMPARE(namesIn(desktop()), QStringList());
        QCOMPARE(namesIn(spoolDirectory()).size(), 2);
    }
    // No new trigger is given: after the question closes, the scanner must come back to the job by
    // itself.
    QTRY_COMPARE(namesIn(desktop()), QStringList {u"Report.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

void Test_spoolscanner::retryDeliversKeptJobsThenScans()
{
    const QString blocked = work() + u"/blocked"_s;
    // A plain file stands at the path of the destination folder, so the folder can't be created
    // and the delivery fails.
    QVERIFY(writeFile(blocked, "in the way"));
    m_world.intake().addFolderDestination(u"blocked"_s, u"Blocked"_s, blocked);
    writeJob(mine(u"Report.pdf"_s), "TITLE=Report\nNAME=blocked\n");

    m_world.intake().scanner.processAllFiles();
    // A kept job keeps its spool file name and only changes folder.
    const QString kept = FailedJobs().folder() + u"/"_s + mine(u"Report.pdf"_s);
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList {kept});
    QCOMPARE(m_world.intake().port.notifications.constLast().first, u"Delivery failed"_s);
    QVERIFY(m_world.intake().port.notifications.constLast().second.contains(u"\"Report\""_s));

    // Still blocked: the job stays kept, once.
    m_world.intake().scanner.retryAgrain();
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList {kept});
    // Two names are one job, the document and its .info. A retry that fails again must not add a
    // second copy.
    QCOMPARE(namesIn(FailedJobs().folder()).size(), 2);

    // The cause is gone; a new job waits in the spool as well.
    QVERIFY(QFile::remove(blocked));
    writeJob(mine(u"Other.pdf"_s));
    QStringList order;
    connect(&m_world.intake().jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        if (!info.isEmpty())
            order << info.value(u"path"_s).toString();
    });
    m_world.intake().scanner.retryAgrain();
    // Full paths show both the order and the origin: the kept job comes from the failed jobs'
    // folder first, then the new one from the spool.
    QCOMPARE(order, (QStringList {kept, inSpool(mine(u"Other.pdf"_s))}));
    QCOMPARE(namesIn(blocked), QStringList {u"Report.pdf"_s});
    QCOMPARE(readFile(blocked + u"/Report.pdf"_s), pdf(mine(u"Report.pdf"_s)).toUtf8());
    QCOMPARE(namesIn(desktop()), QStringList {u"Other.pdf"_s});
    QCOMPARE(namesIn(FailedJobs().folder()), QStringList());
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

void Test_spoolscanner::retryEndsAPendingChain()
{
    LogCapture log;
    QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
    // Reached once the first scan has run: it scheduled the re-scan after 1 second and doubled the
    // value to 2.
    QTRY_COMPARE(m_world.intake().scanner.rerunTimer(), 2);
    m_world.intake().scanner.retryAgrain();
    // The retry sets the value to 0 but doesn't stop the timer that is already running.
    QCOMPARE(m_world.intake().scanner.rerunTimer(), 0);
    // The re-scan scheduled before the retry still runs, and schedules nothing more.
    writeJob(mine(u"Report.pdf"_s));
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(desktop()), QStringList {u"Report.pdf"_s}, 5000);
    QTest::qWait(2500);
    // The one line comes from the scan before the retry. The re-scan that delivered the job must
    // not have logged another.
    QCOMPARE(log.count(QRegularExpression(u"^try rerun in "_s)), 1);
}

void Test_spoolscanner::clearRemovesOnlyFilesOfTheSpool()
{
    // Three jobs of different origin, the user's own, another user's and a remote one: clearQueue
    // removes them all, with their .info files.
    writeJob(mine(u"Mine.pdf"_s));
    writeJob(others(u"Theirs.ps"_s));
    writeJob(u"remote:phone-Remote.pdf"_s);
    const QString outside = work() + u"/keep.pdf"_s;
    QVERIFY(writeFile(outside, "outside"));
    const QString spool = spoolDirectory();
    // From here on come entries that must survive: a symbolic link, a folder with a file in it, a
    // FIFO and a hidden file. Two of them are named like PDF jobs, so the name alone must not
    // decide.
    QCOMPARE(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(spool + u"/link.pdf"_s).constData()), 0);
    QVERIFY(writeFile(spool + u"/folder/inside.pdf"_s, "inside"));
    QCOMPARE(::mkfifo(QFile::encodeName(spool + u"/fifo.pdf"_s).constData(), 0600), 0);
    QVERIFY(writeFile(spool + u"/.hidden"_s, "hidden"));

    m_world.intake().scanner.clearQueue();
    QCOMPARE(namesIn(spool), (QStringList {u".hidden"_s, u"fifo.pdf"_s, u"folder"_s, u"link.pdf"_s}));
    // The link is neither removed nor followed: the file it points to, outside the spool, is
    // unchanged.
    QCOMPARE(readFile(outside), QByteArray("outside"));
    QCOMPARE(readFile(spool + u"/folder/inside.pdf"_s), QByteArray("inside"));
}

QTEST_GUILESS_MAIN(Test_spoolscanner)
#include "tst_spoolscanner.moc"
