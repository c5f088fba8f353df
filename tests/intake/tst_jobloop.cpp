/*
 * Runs batches of PDF paths through a JobLoop and checks where each document ends up: delivered,
 * kept among the failed jobs, dropped, or left where it was. A test typically writes its jobs,
 * queues the answers the scripted messages port will give, calls processPDFFiles and then compares
 * folder listings, notifications and log lines. Things that happen in the middle of a batch are
 * staged on the same thread, from handlers of currentFileInfoChanged or from port subclasses that
 * act before they answer. The answers must therefore be queued, and the handlers connected, before
 * the batch starts. A batch that is stopped or taken over makes processPDFFiles return false, even
 * when some of its jobs were delivered.
 */
#include "intake/jobloop.h"

#include "foundation/fileops.h"
#include "foundation/mainloop.h"
#include "foundation/tempdir.h"
#include "intake/handedcopies.h"
#include "intake/jobinfo.h"
#include "intake/manualjobsources.h"
#include "intakefixture.h"

#include <QSignalSpy>
#include <QThread>

#include <unistd.h>

using namespace intake_test;
using namespace Qt::StringLiterals;

class Test_jobloop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void anEmptyListIsNoBatch();
    void theChooserAsksOnceForTheBatch();
    void aDismissedChooserDropsTheJobAndAsksAgain();
    void goingToThePreferencesKeepsTheBatchsJobs();
    void aBatchArrivingWhileTheChooserIsOpenWaitsForTheAnswer();
    void destinationsInOrderOfPrecedence_data();
    void destinationsInOrderOfPrecedence();
    void withNobodyToAskJobsAreKept_data();
    void withNobodyToAskJobsAreKept();
    void aBatchDestinationNamingNoRecordKeepsTheJob();
    void documentsFromElsewhereAreNeverRemoved();
    void aFailedDeliveryIsKeptAndTheBatchGoesOn();
    void aFailedDocumentFromElsewhereStaysWhereItIs();
    void currentFileInfoFollowsTheJob();
    void stopInTheMiddleOfFive();
    void aScanDueBetweenJobsTakesOverTheBatch();
    void aScanDueWhileAJobIsInHandWaits();
    void aVanishedJobGoesToNoProcessor();
    void aCancelledSavePanelKeepsTheJobAndSaysSo();
    void aDestinationChangedDuringTheBatchServesTheNextJob();
    void aHandedCopyGoesOnceItsJobIsOver_data();
    void aHandedCopyGoesOnceItsJobIsOver();
    void aKeptCopyStaysUntilFailedJobsLetsItGo();
    void aStoppedBatchLetsItsCopiesGo();
    void copiesOfABatchAScanTookOverWaitForTheirTurn();

private:
    QString work() const { return m_world.work(); }
    QStringList writeJobs(int count, const QByteArray &info = "");
    // Listings are compared whole, so a stray or second copy on the desktop fails a test just as a
    // missing one does.
    QStringList deliveredNames() const { return namesIn(desktop()); }
    static QStringList documents(int count, const QString &suffix = u".pdf"_s);

    // One world serves the whole run; init and cleanup bracket each test with startTest and
    // endTest, so what a test queues or counts is meant for that test alone.
    IntakeWorld m_world;
};

void Test_jobloop::initTestCase()
{
    QVERIFY(m_world.startCase());
}

void Test_jobloop::init()
{
    QVERIFY(m_world.startTest());
}

void Test_jobloop::cleanup()
{
    m_world.endTest();
}

// documents(3) gives Job1.pdf, Job2.pdf, Job3.pdf. These lists are compared with folder listings
// in name order, so keep the count below ten: Job10.pdf would sort before Job2.pdf.
QStringList Test_jobloop::documents(int count, const QString &suffix)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << u"Job%1"_s.arg(i) + suffix;
    return names;
}

// The paths come back in number order, so jobs.at(1) is Job2. The files carry the name made by
// mine(), while the delivered ones are expected under the plain name.
QStringList Test_jobloop::writeJobs(int count, const QByteArray &info)
{
    QStringList paths;
    for (const QString &document : documents(count))
        paths << writeJob(mine(document), info);
    return paths;
}

void Test_jobloop::anEmptyListIsNoBatch()
{
    // The spy is connected before the call, so even a loop that switched on and straight off again
    // would be caught.
    QSignalSpy running(&m_world.intake().jobLoop, &JobLoop::runningChanged);
    QVERIFY(!m_world.intake().jobLoop.processPDFFiles({}));
    QVERIFY(running.isEmpty());
}

void Test_jobloop::theChooserAsksOnceForTheBatch()
{
    const QStringList jobs = writeJobs(3);
    // One answer for three jobs: the choice has to be remembered for the rest of the batch, or the
    // second job would ask again.
    m_world.intake().port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s);

    QVERIFY(m_world.intake().jobLoop.processPDFFiles(jobs));
    QCOMPARE(m_world.intake().port.chooserRequests, 1);
    QCOMPARE(deliveredNames(), documents(3));
    // A job's content is built from its own spool name, so this shows that Job2.pdf on the desktop
    // really came from the second job and was not swapped with another.
    QCOMPARE(readFile(desktop() + u"/Job2.pdf"_s), pdf(mine(u"Job2.pdf"_s)).toUtf8());
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    QVERIFY(!m_world.intake().jobLoop.running());
}

// A dismissal counts for one job only. Job1 is dropped without being kept as failed, Job2 asks
// again, and the answer given then also serves Job3, which makes two requests for three jobs.
void Test_jobloop::aDismissedChooserDropsTheJobAndAsksAgain()
{
    const QStringList jobs = writeJobs(3);
    m_world.intake().port.destinationAnswers << DestinationChoice::dismissed() << DestinationChoice::chosen(u"copy_to_desktop"_s);

    QVERIFY(m_world.intake().jobLoop.processPDFFiles(jobs));
    QCOMPARE(m_world.intake().port.chooserRequests, 2);
    QCOMPARE(deliveredNames(), (QStringList {u"Job2.pdf"_s, u"Job3.pdf"_s}));
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
}

void Test_jobloop::goingToThePreferencesKeepsTheBatchsJobs()
{
    const QStringList jobs = writeJobs(3);
    // The middle job names its own destination and is delivered; the others wait for the user.
    QVERIFY(writeFile(jobs.at(1) + u".info"_s, "NAME=copy_to_desktop\n"));
    // The second answer must still be queued when the first batch ends; it is there for the retry
    // further down.
    m_world.intake().port.destinationAnswers << DestinationChoice::postponed() << DestinationChoice::chosen(u"copy_to_desktop"_s);

    QVERIFY(m_world.intake().jobLoop.processPDFFiles(jobs));
    // Asked once: the chooser does not come back over the preferences for the next job.
    QCOMPARE(m_world.intake().port.chooserRequests, 1);
    // A job that names its own destination never needs the chooser, so the postponement doesn't
    // hold it back.
    QCOMPARE(deliveredNames(), QStringList {u"Job2.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    const QString kept = FailedJobs().folder() + u"/"_s;
    // Unlike a dismissal, a postponement is remembered for the whole batch: Job1 and Job3 are both
    // moved from the spool to the failed jobs, though only Job1 asked.
    QCOMPARE(m_world.intake().failedJobs.jobs(), (QStringList {kept + mine(u"Job1.pdf"_s), kept + mine(u"Job3.pdf"_s)}));
    QVERIFY(m_world.intake().port.notifications.constLast().second.contains(u"no destination chosen"_s));

    // Retry asks again, and the answer delivers them.
    QVERIFY(m_world.intake().jobLoop.processPDFFiles(m_world.intake().failedJobs.jobs()));
    // The count runs on from the first batch: one request then and one now, shared by both kept
    // jobs. The postponement ended with the batch it was given in.
    QCOMPARE(m_world.intake().port.chooserRequests, 2);
    QCOMPARE(deliveredNames(), documents(3));
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
}

namespace {

// A user at the chooser while a batch comes over the bus: the batch is asked for from inside the
// chooser's loop.
class BusyChooserPort : public ScriptedMessagesPort
{
public:
    // Runs once, at the first opening of the chooser.
    std::function<void()> whileOpen;
    DestinationChoice chooseDestination() override
    {
        // The callback is emptied before it is called, so a later opening, such as the one for the
        // waiting batch, doesn't start it again. It runs ahead of the base class, which counts the
        // request and hands out the answer, so inside it the chooser has not been counted yet.
        if (whileOpen)
            std::exchange(whileOpen, {})();
        return ScriptedMessagesPort::chooseDestination();
    }
};

} // namespace

void Test_jobloop::aBatchArrivingWhileTheChooserIsOpenWaitsForTheAnswer()
{
    const QStringList first = writeJobs(2);
    const QString document = work() + u"/papers/Later.pdf"_s;
    QVERIFY(writeFile(document, pdf(u"later"_s).toUtf8()));
    BusyChooserPort port;
    // The first answer is for the running batch, the second for the one that arrives meanwhile.
    // Dismissing the second keeps Later.pdf off the desktop, so the listing stays the same to the
    // end.
    port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s) << DestinationChoice::dismissed();
    JobLoop &loop = m_world.intake().jobLoop;
    // Both start at values the checks below reject, so the test also fails if the callback never
    // ran.
    bool nestedAnswer = true;
    int requestsWhenNested = -1;
    port.whileOpen = [&] {
        requestsWhenNested = port.chooserRequests;
        nestedAnswer = loop.processPDFFiles({document});
    };

    QVERIFY(loop.processPDFFiles(first));
    // Not run inside the chooser: the first batch went on with the answer for both its jobs.
    QVERIFY(!nestedAnswer);
    // Zero, because the callback runs before the base class counts the opening it belongs to.
    QCOMPARE(requestsWhenNested, 0);
    QCOMPARE(deliveredNames(), documents(2));
    // Still one when the call returns: the waiting batch has not started, as it needs a pass of
    // the event loop that only the QTRY checks below provide.
    QCOMPARE(port.chooserRequests, 1);

    // Then, from the loop, the waiting batch runs and asks for its own destination.
    QTRY_COMPARE(port.chooserRequests, 2);
    QTRY_VERIFY(!loop.running());
    // The local port has to stay in place until the waiting batch has asked its question, and has
    // to be replaced before it goes out of scope.
    setMessagesPort(&m_world.intake().port);
    // A dismissed job from the spool is removed, but this document lies outside it and must
    // survive the same answer.
    QVERIFY(present(document));
    QCOMPARE(deliveredNames(), documents(2));
}

void Test_jobloop::destinationsInOrderOfPrecedence_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("batchDestination");
    QTest::addColumn<QString>("folder");

    // The batch points at the desktop here, so a loop that let the batch win would leave the file
    // in the wrong folder.
    QTest::newRow("the job's own destination over the batch's") << QByteArray("NAME=elsewhere\n") << u"copy_to_desktop"_s << u"elsewhere"_s;
    // The record's id is lower case and its name is capitalised, so this matches by name, with the
    // blanks around the value ignored. With no batch destination there is nothing else to fall
    // back on.
    QTest::newRow("the job's destination by name") << QByteArray("NAME = Elsewhere \n") << QString() << u"elsewhere"_s;
    // An unknown name in the job is passed over rather than treated as a failure, and the batch's
    // destination is itself found by name here, not by id.
    QTest::newRow("an unknown name: the batch's") << QByteArray("NAME=Nowhere\n") << u"Elsewhere"_s << u"elsewhere"_s;
    QTest::newRow("no information: the batch's") << QByteArray() << u"elsewhere"_s << u"elsewhere"_s;
}

void Test_jobloop::destinationsInOrderOfPrecedence()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, batchDestination);
    QFETCH(QString, folder);
    const QString elsewhere = work() + u"/elsewhere"_s;
    m_world.intake().addFolderDestination(u"elsewhere"_s, u"Elsewhere"_s, elsewhere);

    const QString job = writeJob(mine(u"Report.pdf"_s), info);
    QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}, batchDestination));
    // No answer is queued in this test; a destination from the job or from the batch must settle
    // the matter without a question.
    QCOMPARE(m_world.intake().port.chooserRequests, 0);
    QCOMPARE(namesIn(folder == u"elsewhere" ? elsewhere : desktop()), QStringList {u"Report.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

void Test_jobloop::withNobodyToAskJobsAreKept_data()
{
    QTest::addColumn<bool>("headless");
    QTest::newRow("a port without a chooser") << false;
    QTest::newRow("the headless port") << true;
}

void Test_jobloop::withNobodyToAskJobsAreKept()
{
    QFETCH(bool, headless);
    const QStringList jobs = writeJobs(3, "TITLE=Minutes\nUSER=alice\n");
    // Set in both rows, but it matters only in the first: in the other the world's port is
    // replaced altogether.
    m_world.intake().port.chooserAvailable = false;
    LogCapture log;
    // Passing a null port puts the headless one in use, whose notifications go to the log. That is
    // why the checks at the end look in a different place for each row.
    if (headless)
        setMessagesPort(nullptr);

    QVERIFY(m_world.intake().jobLoop.processPDFFiles(jobs));
    // Put back before the checks, so that the rest of the test and its cleanup run with the
    // world's own port.
    setMessagesPort(&m_world.intake().port);

    QCOMPARE(m_world.intake().port.chooserRequests, 0);
    QCOMPARE(deliveredNames(), QStringList());
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    const QString kept = FailedJobs().folder();
    // Each kept job takes its information file along, so three jobs make six files.
    QCOMPARE(namesIn(kept), (QStringList {mine(u"Job1.pdf"_s), mine(u"Job1.pdf.info"_s), mine(u"Job2.pdf"_s),
                                          mine(u"Job2.pdf.info"_s), mine(u"Job3.pdf"_s), mine(u"Job3.pdf.info"_s)}));
    QCOMPARE(readFile(kept + u"/"_s + mine(u"Job3.pdf"_s)), pdf(mine(u"Job3.pdf"_s)).toUtf8());
    QCOMPARE(read_info(kept + u"/"_s + mine(u"Job3.pdf.info"_s)),
             (QVariantMap {{u"TITLE"_s, u"Minutes"_s}, {u"USER"_s, u"alice"_s}}));
    // The reason is logged once per job, whichever port is in use.
    QCOMPARE(log.count(QRegularExpression(u"^job .* not delivered \\(no destination\\), kept as "_s)), 3);
    if (headless) {
        QCOMPARE(log.count(QRegularExpression(u"Delivery failed.*Minutes.*no destination"_s)), 3);
    } else {
        QCOMPARE(m_world.intake().port.notifications.size(), 3);
        QCOMPARE(m_world.intake().port.notifications.constFirst().first, u"Delivery failed"_s);
        QVERIFY(m_world.intake().port.notifications.constFirst().second.contains(u"\"Minutes\": no destination"_s));
    }
}

// An unknown name in a job falls through to the batch's destination, but an unknown batch
// destination ends the search. The chooser is not opened as a substitute; the job is kept instead.
void Test_jobloop::aBatchDestinationNamingNoRecordKeepsTheJob()
{
    const QString job = writeJob(mine(u"Report.pdf"_s), "");
    QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}, u"deleted_destination"_s));
    QCOMPARE(m_world.intake().port.chooserRequests, 0);
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList {FailedJobs().folder() + u"/"_s + mine(u"Report.pdf"_s)});
}

void Test_jobloop::documentsFromElsewhereAreNeverRemoved()
{
    const QString named = work() + u"/papers/named.pdf"_s;
    QVERIFY(writeFile(named, pdf(u"named"_s).toUtf8()));
    // An information file beside a document is read outside the spool as well: it gives this one
    // its destination and its title.
    QVERIFY(writeFile(named + u".info"_s, "NAME=copy_to_desktop\nTITLE=Named\n"));
    const QString unnamed = work() + u"/papers/unnamed.pdf"_s;
    QVERIFY(writeFile(unnamed, pdf(u"unnamed"_s).toUtf8()));
    m_world.intake().port.destinationAnswers << DestinationChoice::dismissed();

    QVERIFY(m_world.intake().jobLoop.processPDFFiles({named, unnamed}));
    QCOMPARE(m_world.intake().port.chooserRequests, 1);
    // The title decides the delivered name: named.pdf with TITLE=Named arrives as Named.pdf.
    QCOMPARE(deliveredNames(), QStringList {u"Named.pdf"_s});
    // Neither delivery nor dismissal removes a document the spool doesn't own, nor the information
    // file beside it.
    QCOMPARE(namesIn(work() + u"/papers"_s), (QStringList {u"named.pdf"_s, u"named.pdf.info"_s, u"unnamed.pdf"_s}));
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
}

void Test_jobloop::aFailedDeliveryIsKeptAndTheBatchGoesOn()
{
    // A file where the destination's folder should be: nothing can be delivered there.
    const QString blocked = work() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "in the way"));
    m_world.intake().addFolderDestination(u"blocked"_s, u"Blocked"_s, blocked);
    // The failing job goes first, so the delivery of the other one proves that the batch went on
    // after the failure.
    const QString failing = writeJob(mine(u"Report.pdf"_s), "TITLE=Report\nNAME=blocked\n");
    const QString fine = writeJob(mine(u"Other.pdf"_s), "NAME=copy_to_desktop\n");

    QVERIFY(m_world.intake().jobLoop.processPDFFiles({failing, fine}));
    QCOMPARE(deliveredNames(), QStringList {u"Other.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    const QString kept = FailedJobs().folder() + u"/"_s + mine(u"Report.pdf"_s);
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList {kept});
    QCOMPARE(readFile(kept), pdf(mine(u"Report.pdf"_s)).toUtf8());
    // The information file is kept byte for byte, so a retry finds the same title and the same
    // destination as the first attempt.
    QCOMPARE(readFile(kept + u".info"_s), QByteArray("TITLE=Report\nNAME=blocked\n"));
    // Kept jobs are people's documents, so neither group nor others may read the folder.
    QCOMPARE(QFileInfo(FailedJobs().folder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    QCOMPARE(m_world.intake().port.notifications.size(), 1);
    QCOMPARE(m_world.intake().port.notifications.constFirst().first, u"Delivery failed"_s);
    QVERIFY(m_world.intake().port.notifications.constFirst().second.contains(u"\"Report\""_s));
}

void Test_jobloop::aFailedDocumentFromElsewhereStaysWhereItIs()
{
    const QString blocked = work() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "in the way"));
    m_world.intake().addFolderDestination(u"blocked"_s, u"Blocked"_s, blocked);
    const QString document = work() + u"/papers/letter.pdf"_s;
    QVERIFY(writeFile(document, pdf(u"letter"_s).toUtf8()));

    QVERIFY(m_world.intake().jobLoop.processPDFFiles({document}, u"blocked"_s));
    QCOMPARE(readFile(document), pdf(u"letter"_s).toUtf8());
    // The document is still in the user's own folder, so there is nothing to rescue: the failure
    // is only notified and no second copy is made.
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
    QCOMPARE(m_world.intake().port.notifications.size(), 1);
    QCOMPARE(m_world.intake().port.notifications.constFirst().first, u"Delivery failed"_s);
    // Without an information file the title is the file's name without its suffix.
    QVERIFY(m_world.intake().port.notifications.constFirst().second.contains(u"\"letter\""_s));
}

void Test_jobloop::currentFileInfoFollowsTheJob()
{
    const QString titled = writeJob(mine(u"Report.pdf"_s), "TITLE=Quarterly\nNAME=copy_to_desktop\n");
    const QString untitled = writeJob(mine(u"Notes.pdf"_s));
    QList<QVariantMap> seen;
    QList<bool> runningSeen;
    connect(&m_world.intake().jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        seen << info;
        runningSeen << m_world.intake().jobLoop.running();
        // The getter has to agree with the signal at the moment it is emitted, so a listener may
        // use either. The empty signal that ends a job is left out of this check.
        if (!info.isEmpty())
            QCOMPARE(m_world.intake().jobLoop.currentFileInfo(), info);
    });

    QVERIFY(m_world.intake().jobLoop.processPDFFiles({titled, untitled}));
    const QVariantMap none;
    // Two jobs give four signals: the information of each, then an empty map when it is over. The
    // untitled job falls back on its file name without the suffix.
    QCOMPARE(seen, (QList<QVariantMap> {{{u"path"_s, titled}, {u"title"_s, u"Quarterly"_s}}, none,
                                        {{u"path"_s, untitled}, {u"title"_s, mine(u"Notes"_s)}}, none}));
    // Running is still true at the last, empty signal: the information is cleared first and the
    // loop reports its end afterwards.
    QCOMPARE(runningSeen, (QList<bool> {true, true, true, true}));
    QCOMPARE(m_world.intake().jobLoop.currentFileInfo(), none);
    QVERIFY(!m_world.intake().jobLoop.running());
}

void Test_jobloop::stopInTheMiddleOfFive()
{
    const QStringList jobs = writeJobs(5, "NAME=copy_to_desktop\n");
    // The user presses Stop while the second job is being delivered.
    connect(&m_world.intake().jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        if (info.value(u"path"_s) == jobs.at(1))
            m_world.intake().scanner.stopProcessing();
    });

    // Stop doesn't interrupt the job in hand. It is asked for as Job2 begins, Job2 is still
    // delivered, and the call returns false because three jobs were not handled.
    QVERIFY(!m_world.intake().jobLoop.processPDFFiles(jobs, u"copy_to_desktop"_s));
    QVERIFY(!m_world.intake().jobLoop.running());
    QCOMPARE(deliveredNames(), documents(2));
    QStringList left;
    // mid(2) skips Job1 and Job2, leaving Job3 to Job5, each still in the spool with its
    // information file.
    for (const QString &document : documents(5).mid(2))
        left << mine(document) << mine(document + u".info"_s);
    QCOMPARE(namesIn(spoolDirectory()), left);

    // The next scan takes the rest.
    disconnect(&m_world.intake().jobLoop, nullptr, this, nullptr);
    // The jobs left behind name their own destination, so the scan can deliver them without the
    // batch destination that was given to the stopped call.
    m_world.intake().scanner.processAllFiles();
    QCOMPARE(deliveredNames(), documents(5));
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

void Test_jobloop::aScanDueBetweenJobsTakesOverTheBatch()
{
    const QStringList jobs = writeJobs(5, "NAME=copy_to_desktop\n");
    // A trigger arrives while the second job is delivered, and that delivery takes longer than the
    // scan's delay: the scan comes due in the pass before the third job.
    connect(&m_world.intake().jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        if (info.value(u"path"_s) == jobs.at(1)) {
            QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
            // msleep blocks the thread without running events, so the scan's timer can only fire
            // once the loop next processes events, which is after this job.
            QThread::msleep(3 * SpoolScanner::triggerDelayMs);
        }
    });
    QSignalSpy running(&m_world.intake().jobLoop, &JobLoop::runningChanged);

    // False, although all five jobs are delivered: the scan found the last three in the spool and
    // they went out as its batch, not as this one.
    QVERIFY(!m_world.intake().jobLoop.processPDFFiles(jobs));
    // Every job handed over once: no second copy of any.
    QCOMPARE(deliveredNames(), documents(5));
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    QCOMPARE(m_world.intake().port.notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, u"processing files"_s}}));
    // One change to running and one back: the loop doesn't appear idle between the old batch and
    // the one that replaces it.
    QCOMPARE(running.size(), 2);
}

void Test_jobloop::aScanDueWhileAJobIsInHandWaits()
{
    const QStringList jobs = writeJobs(5, "NAME=copy_to_desktop\n");
    QStringList deliveredDuringTheWait;
    // The second job's delivery waits on the main loop (as a processor polling for a device
    // does) past the scan's delay; the scan must not take the job it is in the middle of.
    connect(&m_world.intake().jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        if (info.value(u"path"_s) == jobs.at(1)) {
            QVERIFY(m_world.intake().scanner.openFiles({endTriggerFile()}));
            // Unlike msleep this keeps the event loop turning, so the scan's timer fires while the
            // second job is in hand. The division turns milliseconds into seconds and needs the
            // 1000.0: were the delay 300 ms, 900 / 1000.0 gives 0.9, where whole numbers would
            // give 0.
            sleep_main_loop(3 * SpoolScanner::triggerDelayMs / 1000.0);
            deliveredDuringTheWait = deliveredNames();
        }
    });

    QVERIFY(!m_world.intake().jobLoop.processPDFFiles(jobs));
    // The signal comes before the job's own delivery, so after the wait only Job1 may be there. A
    // second file would mean that the scan had started work in the middle of this job.
    QCOMPARE(deliveredDuringTheWait, documents(1));
    QCOMPARE(deliveredNames(), documents(5));
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

namespace {

// A user at the chooser while someone else plants a link at the job's shared name.
class PlantingPort : public ScriptedMessagesPort
{
public:
    // linkAt is the name at which the link is made, linkTo the file it points to.
    QString linkAt;
    QString linkTo;
    // The link is made before the answer is returned, so it is in place when the loop goes on to
    // the next job. A repeated call would change nothing, as symlink fails on a name that exists.
    DestinationChoice chooseDestination() override
    {
        ::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(linkAt).constData());
        return ScriptedMessagesPort::chooseDestination();
    }
};

} // namespace

void Test_jobloop::aVanishedJobGoesToNoProcessor()
{
    const QString secret = work() + u"/private/diary.pdf"_s;
    QVERIFY(writeFile(secret, pdf(u"diary"_s).toUtf8()));
    // This job has no destination given by the batch, so it is the one that opens the chooser, and
    // the link is planted before the vanished job's turn.
    const QString before = writeJob(mine(u"Before.pdf"_s));
    // Cleared, all but its information file, before its turn.
    const QString vanished = inSpool(mine(u"Gone.pdf"_s));
    // Only the information file exists when the batch starts. By the job's turn its name exists
    // again, as a link to a readable PDF, so a check that simply followed the name would find a
    // document and deliver the diary.
    QVERIFY(writeFile(vanished + u".info"_s, "TITLE=Gone\n"));
    const QString after = writeJob(mine(u"After.pdf"_s), "");
    PlantingPort port;
    port.linkAt = vanished;
    port.linkTo = secret;
    port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s);
    LogCapture log;

    QVERIFY(m_world.intake().jobLoop.processPDFFiles({before, vanished, after}));
    setMessagesPort(&m_world.intake().port);

    QCOMPARE(deliveredNames(), (QStringList {u"After.pdf"_s, u"Before.pdf"_s}));
    // The answer given for the first job also serves the last, so the vanished job in between
    // neither asks nor upsets what the batch remembers.
    QCOMPARE(port.chooserRequests, 1);
    QCOMPARE(log.count(QRegularExpression(u"^spool job .*Gone\\.pdf is gone, nothing to deliver$"_s)), 1);
    // The information file left behind is the job's own and is cleared away with it.
    QVERIFY(!present(vanished + u".info"_s));
    // The link planted while the chooser was open is a stranger's: left where it is, never read.
    QVERIFY(QFileInfo(vanished).isSymLink());
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
    QVERIFY(port.notifications.isEmpty() || port.notifications.constFirst().first != u"Delivery failed"_s);
}

void Test_jobloop::aCancelledSavePanelKeepsTheJobAndSaysSo()
{
    DestinationItem *asking = m_world.intake().addFolderDestination(u"asking"_s, u"Asking"_s, work() + u"/out"_s);
    QVariantMap config = asking->config();
    // The key is spelled this way in the configuration and has to match exactly. With it set, the
    // destination asks for a path through the port before it saves.
    config.insert(u"ask_to_confim"_s, true);
    asking->setConfig(config);
    const QString job = writeJob(mine(u"Report.pdf"_s), "TITLE=Report\nNAME=asking\n");

    // No path is queued for the save panel, which the scripted port treats as the user cancelling
    // it.
    QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    QCOMPARE(m_world.intake().port.panels.size(), 1);
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList {FailedJobs().folder() + u"/"_s + mine(u"Report.pdf"_s)});
    // The whole list is compared: a cancelled panel gives this one message under the job's title,
    // and no "Delivery failed" beside it.
    QCOMPARE(m_world.intake().port.notifications,
             (QList<QPair<QString, QString>> {{u"Report"_s, u"not delivered: cancelled, kept in Failed Jobs"_s}}));
}

namespace {

// A user at the save panel while the destinations are edited elsewhere.
class EditingPort : public ScriptedMessagesPort
{
public:
    // Runs once, while the first save panel is open, at which point the first job has already been
    // given its destination.
    std::function<void()> edit;
    std::optional<QString> chooseSavePath(const QString &proposed, const QString &fileType) override
    {
        // Emptied before the call, so a second panel would not repeat the edit and add another
        // record under the same id.
        if (edit)
            std::exchange(edit, nullptr)();
        return ScriptedMessagesPort::chooseSavePath(proposed, fileType);
    }
};

} // namespace

// The batch looks its destinations up once, but an edit made while it runs is seen by its next job.
void Test_jobloop::aDestinationChangedDuringTheBatchServesTheNextJob()
{
    // Asking for a path is what opens the save panel, and the panel is the moment in the first
    // delivery at which the edit can be made.
    DestinationItem *first = m_world.intake().addFolderDestination(u"target"_s, u"First"_s, work() + u"/first"_s);
    QVariantMap config = first->config();
    config.insert(u"ask_to_confim"_s, true);
    first->setConfig(config);
    const QStringList jobs {writeJob(mine(u"One.pdf"_s), "TITLE=One\nNAME=target\n"),
                            writeJob(mine(u"Two.pdf"_s), "TITLE=Two\nNAME=target\n")};
    EditingPort port;
    port.pathAnswers << work() + u"/chosen/One.pdf"_s;
    // The folder for the chosen path is made here, so the delivery of the first job doesn't depend
    // on anyone else creating it.
    QVERIFY(QDir().mkpath(work() + u"/chosen"_s));
    port.edit = [&] {
        // The record the first job went to gives its recid to a new one.
        first->setRecid(u"retired"_s);
        // From here the id "target" belongs to a record with another folder, and one that doesn't
        // ask for a path.
        m_world.intake().addFolderDestination(u"target"_s, u"Second"_s, work() + u"/second"_s);
    };
    setMessagesPort(&port);

    QVERIFY(m_world.intake().jobLoop.processPDFFiles(jobs));
    setMessagesPort(&m_world.intake().port);
    // One panel for two jobs: the second went to the new record. Had the batch held on to the old
    // one, it would have asked again.
    QCOMPARE(port.panels.size(), 1);
    // The first job still ends where the user chose, although its record lost its id while the
    // panel was open.
    QCOMPARE(namesIn(work() + u"/chosen"_s), QStringList {u"One.pdf"_s});
    QCOMPARE(namesIn(work() + u"/second"_s), QStringList {u"Two.pdf"_s});
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

namespace {

// Says which answer a row queues. It travels through the data table as an int and is cast back in
// the test.
enum class Chooser { NotAsked, Dismissed, Postponed, Collect };

} // namespace

void Test_jobloop::aHandedCopyGoesOnceItsJobIsOver_data()
{
    QTest::addColumn<QString>("batchDestination");
    QTest::addColumn<int>("chooser");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QStringList>("delivered");
    // The kept column is true only where the user may still want the document: after a failure and
    // after a postponement. Delivered, dismissed and collected jobs are over, and their copy goes.
    QTest::newRow("delivered") << u"copy_to_desktop"_s << int(Chooser::NotAsked) << false << QStringList {u"letter.pdf"_s};
    QTest::newRow("dismissed in the chooser") << QString() << int(Chooser::Dismissed) << false << QStringList();
    // Nothing is expected on the desktop although the answer names it: a collected job goes to the
    // collector instead of being delivered.
    QTest::newRow("collected") << QString() << int(Chooser::Collect) << false << QStringList();
    QTest::newRow("failed at its destination") << u"blocked"_s << int(Chooser::NotAsked) << true << QStringList();
    QTest::newRow("put off in the chooser") << QString() << int(Chooser::Postponed) << true << QStringList();
}

void Test_jobloop::aHandedCopyGoesOnceItsJobIsOver()
{
    QFETCH(QString, batchDestination);
    QFETCH(int, chooser);
    QFETCH(bool, kept);
    QFETCH(QStringList, delivered);
    Intake &intake = m_world.intake();
    const QString blocked = work() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "in the way"));
    intake.addFolderDestination(u"blocked"_s, u"Blocked"_s, blocked);
    switch (Chooser(chooser)) {
    case Chooser::NotAsked:
        break;
    case Chooser::Dismissed:
        intake.port.destinationAnswers << DestinationChoice::dismissed();
        break;
    case Chooser::Postponed:
        intake.port.destinationAnswers << DestinationChoice::postponed();
        break;
    case Chooser::Collect:
        intake.port.destinationAnswers << DestinationChoice::chosenToCollect(u"copy_to_desktop"_s);
        break;
    }
    QStringList collected;
    // The collector stands in for whoever gathers jobs. It picks a path from the number collected
    // so far, collected-0 for the first, and its result tells the loop whether the copy was made.
    intake.jobLoop.setJobCollector([&collected, this](const JobLoop::CollectRequest &request) {
        const QString target = work() + u"/collected-"_s + QString::number(collected.size());
        collected << target;
        return request.copyTo(target);
    });
    // Two documents of the same name, the second copied into a subfolder of the batch's folder.
    const QString letter = work() + u"/papers/letter.pdf"_s;
    const QString other = work() + u"/other papers/letter.pdf"_s;
    QVERIFY(writeFile(letter, pdf(u"letter"_s).toUtf8()));
    QVERIFY(writeFile(other, pdf(u"other letter"_s).toUtf8()));
    // The copies come back in the order of the originals, and both must keep the name letter.pdf,
    // which is why the second needs a subfolder.
    const QStringList copies = make_temp_fl({letter, other});
    QCOMPARE(copies.size(), 2);
    const QString batchFolder = path_dirname(copies.constFirst());
    QCOMPARE(path_dirname(batchFolder), private_temp_dir());
    // A copy in the subfolder has to be recognised too, not just one lying directly in the batch's
    // folder.
    QVERIFY(is_handed_copy(copies.constLast()));

    // Only the first copy is processed, so that the second can show that cleaning up stops at what
    // belongs to the finished job.
    QVERIFY(intake.jobLoop.processPDFFiles({copies.constFirst()}, batchDestination));
    QVERIFY(!present(copies.constFirst()));
    // The batch's other copy keeps the folder.
    QVERIFY(present(copies.constLast()));
    // The loop forgets the path as well as removing the file, so a later file at the same path
    // would not be taken for a copy of ours.
    QVERIFY(!is_handed_copy(copies.constFirst()));
    QCOMPARE(deliveredNames(), delivered);
    QCOMPARE(collected.size(), Chooser(chooser) == Chooser::Collect ? 1 : 0);
    for (const QString &held : std::as_const(collected))
        QCOMPARE(readFile(held), pdf(u"letter"_s).toUtf8());
    // The user's documents are as they were.
    QCOMPARE(readFile(letter), pdf(u"letter"_s).toUtf8());
    QCOMPARE(readFile(other), pdf(u"other letter"_s).toUtf8());
    const QString keptPath = FailedJobs().folder() + u"/letter.pdf"_s;
    QCOMPARE(intake.failedJobs.jobs(), kept ? QStringList {keptPath} : QStringList());
    if (kept) {
        QCOMPARE(readFile(keptPath), pdf(u"letter"_s).toUtf8());
        // The original had no information file; one is written for the kept copy so that its title
        // is not lost.
        QCOMPARE(read_info(keptPath + u".info"_s).value(u"TITLE"_s).toString(), u"letter"_s);
        QVERIFY(intake.port.notifications.constLast().second.contains(u"kept in Failed Jobs"_s));
    }

    // The last copy of the batch takes its folders with it.
    intake.port.destinationAnswers.clear();
    QVERIFY(intake.jobLoop.processPDFFiles({copies.constLast()}, u"copy_to_desktop"_s));
    // The second copy's subfolder and the batch's folder both go once nothing is left in them.
    QVERIFY(!present(batchFolder));
    QCOMPARE(readFile(other), pdf(u"other letter"_s).toUtf8());
}

void Test_jobloop::aKeptCopyStaysUntilFailedJobsLetsItGo()
{
    Intake &intake = m_world.intake();
    const QString letter = work() + u"/papers/letter.pdf"_s;
    QVERIFY(writeFile(letter, pdf(u"letter"_s).toUtf8()));
    intake.port.destinationAnswers << DestinationChoice::postponed();
    QVERIFY(intake.jobLoop.processPDFFiles(make_temp_fl({letter})));
    const QString keptPath = FailedJobs().folder() + u"/letter.pdf"_s;
    QCOMPARE(intake.failedJobs.jobs(), QStringList {keptPath});

    // Retried and dismissed, or failing again, it stays kept, as any kept job does.
    intake.port.destinationAnswers << DestinationChoice::dismissed();
    // Dismissing drops a new job, but a job already kept stays where it is, so the same answer has
    // a different effect on a retry.
    intake.scanner.retryAgrain();
    QCOMPARE(intake.failedJobs.jobs(), QStringList {keptPath});
    const QString blocked = work() + u"/blocked"_s;
    QVERIFY(writeFile(blocked, "in the way"));
    intake.addFolderDestination(u"blocked"_s, u"Blocked"_s, blocked);
    intake.port.destinationAnswers << DestinationChoice::chosen(u"blocked"_s);
    intake.scanner.retryAgrain();
    // A kept job that fails again is not moved or copied a second time: the list still holds the
    // one path.
    QCOMPARE(intake.failedJobs.jobs(), QStringList {keptPath});
    QCOMPARE(readFile(keptPath), pdf(u"letter"_s).toUtf8());

    // A retry that delivers it lets it go.
    intake.port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s);
    intake.scanner.retryAgrain();
    QCOMPARE(deliveredNames(), QStringList {u"letter.pdf"_s});
    QCOMPARE(readFile(desktop() + u"/letter.pdf"_s), pdf(u"letter"_s).toUtf8());
    QCOMPARE(intake.failedJobs.jobs(), QStringList());
    // The listing of the folder itself is checked as well as jobs(), so an information file left
    // behind would show up.
    QCOMPARE(namesIn(FailedJobs().folder()), QStringList());
    QCOMPARE(readFile(letter), pdf(u"letter"_s).toUtf8());
}

void Test_jobloop::aStoppedBatchLetsItsCopiesGo()
{
    Intake &intake = m_world.intake();
    QStringList originals;
    for (const QString &document : documents(3)) {
        originals << work() + u"/papers/"_s + document;
        QVERIFY(writeFile(originals.constLast(), pdf(document).toUtf8()));
    }
    // A document of the user's own that lies in the private folder is no copy of ours.
    const QString own = private_temp_dir() + u"/own.pdf"_s;
    QVERIFY(writeFile(own, pdf(u"own"_s).toUtf8()));
    // The user's own file is put into the same batch as the copies, so the loop has to tell them
    // apart by more than the folder they lie under.
    const QStringList copies = make_temp_fl(originals) << own;
    connect(&intake.jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        if (info.value(u"path"_s) == copies.at(0))
            intake.scanner.stopProcessing();
    });

    QVERIFY(!intake.jobLoop.processPDFFiles(copies, u"copy_to_desktop"_s));
    QCOMPARE(deliveredNames(), documents(1));
    // The two copies that were never delivered go too, and are not kept as failed: the originals
    // are untouched, so nothing is lost. Spool jobs of a stopped batch stay for the next scan
    // instead.
    QVERIFY(!present(path_dirname(copies.constFirst())));
    QCOMPARE(intake.failedJobs.jobs(), QStringList());
    for (const QString &original : std::as_const(originals))
        QVERIFY(present(original));
    QCOMPARE(readFile(own), pdf(u"own"_s).toUtf8());

    // Delivered, it stays too.
    disconnect(&intake.jobLoop, nullptr, this, nullptr);
    QVERIFY(intake.jobLoop.processPDFFiles({own}, u"copy_to_desktop"_s));
    QCOMPARE(readFile(own), pdf(u"own"_s).toUtf8());
    QVERIFY(rm_file(own));
}

void Test_jobloop::copiesOfABatchAScanTookOverWaitForTheirTurn()
{
    Intake &intake = m_world.intake();
    QStringList originals;
    for (const QString &document : {u"Letter1.pdf"_s, u"Letter2.pdf"_s, u"Letter3.pdf"_s}) {
        originals << work() + u"/papers/"_s + document;
        QVERIFY(writeFile(originals.constLast(), pdf(document).toUtf8()));
    }
    const QStringList copies = make_temp_fl(originals);
    // A job is printed while the first copy is delivered, and its scan comes due before the second.
    connect(&intake.jobLoop, &JobLoop::currentFileInfoChanged, this, [&](const QVariantMap &info) {
        if (info.value(u"path"_s) == copies.at(0)) {
            // The job is written before the trigger is sent, so the scan is sure to find it in the
            // spool.
            writeJob(mine(u"Report.pdf"_s));
            QVERIFY(intake.scanner.openFiles({endTriggerFile()}));
            QThread::msleep(3 * SpoolScanner::triggerDelayMs);
        }
    });

    QVERIFY(!intake.jobLoop.processPDFFiles(copies, u"copy_to_desktop"_s));
    // The scan sees only the spool, so it delivers the report but can't pick up the two remaining
    // copies. The loop has to hold them until the scan's batch is over.
    QCOMPARE(deliveredNames(), (QStringList {u"Letter1.pdf"_s, u"Report.pdf"_s}));
    // The rest of the batch goes once the scan's batch is over, once each.
    QTRY_COMPARE(deliveredNames(), (QStringList {u"Letter1.pdf"_s, u"Letter2.pdf"_s, u"Letter3.pdf"_s, u"Report.pdf"_s}));
    QCOMPARE(readFile(desktop() + u"/Letter3.pdf"_s), pdf(u"Letter3.pdf"_s).toUtf8());
    // The last letter can appear on the desktop before the loop has finished with its copy, so
    // wait for the loop to end before checking that the folder is gone.
    QTRY_VERIFY(!intake.jobLoop.running());
    QVERIFY(!present(path_dirname(copies.constFirst())));
    QCOMPARE(intake.failedJobs.jobs(), QStringList());
}

// Runs without a GUI but with an application object, which the timers and the QTRY checks need for
// their event loop.
QTEST_GUILESS_MAIN(Test_jobloop)
#include "tst_jobloop.moc"
