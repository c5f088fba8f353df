/*
 * Checks what happens to jobs that could not be delivered: how they are kept, named, retried and
 * cleared. Several tests place a plain file where a destination needs its folder, run a job from
 * the spool into that failure, and look at the Failed Jobs folder; unblock then clears the way so
 * that retryAgrain can deliver. Others call keep or keepCopy directly to reach cases that a normal
 * run does not produce. The fixture removes the Failed Jobs folder before each test, so what is
 * found there comes from the test itself.
 */
#include "intake/failedjobs.h"

#include "intake/jobinfo.h"
#include "intake/spoolfile.h"
#include "intakefixture.h"

#include <cstdio>

using namespace intake_test;
using namespace Qt::StringLiterals;

class Test_failedjobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptJobsNeverReplaceEachOther();
    void aRenamedJobKeepsItsTitle_data();
    void aRenamedJobKeepsItsTitle();
    void aRemoteJobIsRetriedWithTheRemoteDestination();
    void aJobThatCannotBeKeptStaysInTheSpool();
    void aJobWhoseSpoolEntryCannotGoIsNotKeptTwice();
    void clearingRemovesTheKeptJobsAndNothingElse();
    void aCopyIsKeptBesideTheKeptJobs_data();
    void aCopyIsKeptBesideTheKeptJobs();

private:
    QString work() const { return m_world.work(); }
    // A temporary FailedJobs will do, because the folder is the same for each instance.
    QString kept(const QString &name) const { return FailedJobs().folder() + u"/"_s + name; }
    // A destination that cannot deliver until unblock() is called.
    void addBlockedDestination();
    // Removes only the obstacle; the retry that follows creates the folder. A failed check returns
    // from this helper alone, so the calling test runs on, marked as failed.
    void unblock() { QVERIFY(QFile::remove(work() + u"/blocked"_s)); }

    IntakeWorld m_world;
};

void Test_failedjobs::initTestCase()
{
    // When this fails, Qt Test runs none of the tests, so they can rely on the root folder.
    QVERIFY(m_world.startCase());
}

void Test_failedjobs::init()
{
    QVERIFY(m_world.startTest());
}

void Test_failedjobs::cleanup()
{
    m_world.endTest();
}

// The destination's output folder is the path of this plain file, so no folder can be made there
// and each delivery fails. NAME=blocked in an information file selects it by its record id.
void Test_failedjobs::addBlockedDestination()
{
    QVERIFY(writeFile(work() + u"/blocked"_s, "in the way"));
    m_world.intake().addFolderDestination(u"blocked"_s, u"Blocked"_s, work() + u"/blocked"_s);
}

void Test_failedjobs::keptJobsNeverReplaceEachOther()
{
    addBlockedDestination();
    const QString name = mine(u"Report.pdf"_s);
    // The jobs run one after another because they share one spool name; each has to leave the
    // spool before the next is written.
    for (const QByteArray &content : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        const QString job = writeJob(name, "TITLE=Report\nNAME=blocked\n");
        // Replaces the text writeJob put in, so the three kept files can be told apart by content.
        QVERIFY(writeFile(job, content));
        // True although the delivery fails: a job that was dealt with by keeping it counts as
        // processed.
        QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    }
    const QString second = mine(u"Report 1.pdf"_s);
    const QString third = mine(u"Report 2.pdf"_s);
    QStringList jobs = m_world.intake().failedJobs.jobs();
    // The order of jobs() is not relied on. Sorted, "Report 1.pdf" and "Report 2.pdf" come before
    // "Report.pdf", because a space sorts before a full stop.
    jobs.sort();
    QCOMPARE(jobs, (QStringList {kept(second), kept(third), kept(name)}));
    QCOMPARE(readFile(kept(name)), QByteArray("first"));
    QCOMPARE(readFile(kept(second)), QByteArray("second"));
    QCOMPARE(readFile(kept(third)), QByteArray("third"));
    // The information file follows its job to the new name, here "Report 2.pdf.info".
    QCOMPARE(readFile(kept(third) + u".info"_s), QByteArray("TITLE=Report\nNAME=blocked\n"));

    unblock();
    m_world.intake().scanner.retryAgrain();
    // All three have the title Report, and so the same wanted file name, yet none overwrites
    // another at the destination either.
    QCOMPARE(namesIn(work() + u"/blocked"_s).size(), 3);
    QCOMPARE(namesIn(FailedJobs().folder()), QStringList());
}

// None of these jobs has a TITLE, so the title comes from the file name, and a number added on
// keeping would show up in it. The row without a final line feed covers a title line being run on
// to NAME=blocked. The screen capture has a title that is not its file name.
void Test_failedjobs::aRenamedJobKeepsItsTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("title");
    QTest::newRow("titled by its name") << mine(u"Report.pdf"_s) << QByteArray("NAME=blocked\n") << mine(u"Report"_s);
    QTest::newRow("information without a final line feed") << mine(u"Report.pdf"_s) << QByteArray("NAME=blocked") << mine(u"Report"_s);
    QTest::newRow("a screen capture") << u"4711-D3F2UG-ScreenShot.pdf"_s << QByteArray("NAME=blocked\n") << u"Current Screenshot"_s;
}

void Test_failedjobs::aRenamedJobKeepsItsTitle()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, info);
    QFETCH(QString, title);
    addBlockedDestination();
    // The name is taken in the folder, so the kept job gets another.
    QVERIFY(writeFile(kept(name), "earlier"));

    const QString job = writeJob(name, info);
    QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    QStringList jobs = m_world.intake().failedJobs.jobs();
    // The file placed beforehand counts as a job too, even without an information file; taking it
    // out leaves the renamed one.
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs.removeOne(kept(name)));
    const QString renamed = jobs.constFirst();
    const QVariantMap keptInfo = read_info(renamed + u".info"_s);
    // Has to be exactly "blocked", or a retry would no longer find the destination.
    QCOMPARE(keptInfo.value(u"NAME"_s).toString(), u"blocked"_s);
    QCOMPARE(job_title(renamed, keptInfo), title);
}

void Test_failedjobs::aRemoteJobIsRetriedWithTheRemoteDestination()
{
    addBlockedDestination();
    // The job names no destination, so a default decides. The two defaults differ, and only the
    // remote one is blocked, which shows which of them was used.
    m_world.intake().settings.setValue(u"remote_destination_name"_s, u"blocked"_s);
    m_world.intake().settings.setValue(u"destination_name"_s, u"copy_to_desktop"_s);
    writeJob(u"remote:phone-Remote.pdf"_s, "TITLE=Remote\n");
    m_world.intake().scanner.processAllFiles();
    // The kept name still begins with "remote:", which is what lets the retry treat it as a remote
    // job.
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList {kept(u"remote:phone-Remote.pdf"_s)});

    unblock();
    m_world.intake().scanner.retryAgrain();
    QCOMPARE(namesIn(work() + u"/blocked"_s), QStringList {u"Remote.pdf"_s});
    // An empty desktop shows that the retry did not fall back to the ordinary default.
    QCOMPARE(namesIn(desktop()), QStringList());
}

void Test_failedjobs::aJobThatCannotBeKeptStaysInTheSpool()
{
    addBlockedDestination();
    // Where the folder should be, a file: nothing can be kept.
    QVERIFY(QDir().mkpath(path_dirname(FailedJobs().folder())));
    QVERIFY(writeFile(FailedJobs().folder(), "not a folder"));
    const QString job = writeJob(mine(u"Report.pdf"_s), "TITLE=Report\nNAME=blocked\n");

    LogCapture log;
    QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    QCOMPARE(log.count(QRegularExpression(u"^unable to keep failed job "_s)), 1);
    // Both the job and its information file stay, so the job can still be delivered from the
    // spool.
    QCOMPARE(namesIn(spoolDirectory()), (QStringList {mine(u"Report.pdf"_s), mine(u"Report.pdf.info"_s)}));
    QCOMPARE(m_world.intake().port.notifications.constLast().first, u"Delivery failed"_s);
    // The user must not be told that the job was kept when it was not.
    QVERIFY(!m_world.intake().port.notifications.constLast().second.contains(u"kept"_s));
    // startTest clears this path as a folder, which does not remove a plain file, so it would be
    // in the way of the tests that follow.
    QVERIFY(QFile::remove(FailedJobs().folder()));
}

void Test_failedjobs::aJobWhoseSpoolEntryCannotGoIsNotKeptTwice()
{
    const QString job = writeJob(mine(u"Report.pdf"_s), "TITLE=Report\n");
    // The job is checked here, while the spool name still belongs to the original file.
    SpoolJob taken(job);
    QCOMPARE(taken.status(), SpoolJob::Status::Ready);
    // The name now holds another file: the checked job cannot be removed from the spool, so a
    // kept copy would make it delivered twice, once from each place.
    const QString swapped = spoolDirectory() + u"/.swap"_s;
    QVERIFY(writeFile(swapped, "someone else's"));
    // The C function replaces an existing target in one step, whereas QFile::rename refuses to.
    // The name then leads to a different file from the one checked.
    QCOMPARE(::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(job).constData()), 0);

    LogCapture log;
    // An empty path means that nothing was kept.
    QCOMPARE(m_world.intake().failedJobs.keep(taken, u"Report"_s, FailedJobs::deliveryFailedReason()), QString());
    QCOMPARE(log.count(QRegularExpression(u"changed after it was checked, not removed$"_s)), 1);
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
    // No half-finished or hidden copy may remain after the refusal.
    QCOMPARE(namesIn(FailedJobs().folder()), QStringList());
    QCOMPARE(readFile(job), QByteArray("someone else's"));
}


void Test_failedjobs::clearingRemovesTheKeptJobsAndNothingElse()
{
    addBlockedDestination();
    for (const QString &title : {u"Report"_s, u"Letter"_s}) {
        // The title goes into the file name as well, so the two jobs do not compete for one kept
        // name.
        const QString job = writeJob(mine(title + u".pdf"_s), "TITLE=" + title.toUtf8() + "\nNAME=blocked\n");
        QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    }
    FailedJobs &failed = m_world.intake().failedJobs;
    QCOMPARE(failed.jobs().size(), 2);
    const QString folder = failed.folder();
    // Beside the jobs: an information file whose job is gone, a folder of the user's, and a link
    // to a file elsewhere, which must survive whatever happens to the link.
    QVERIFY(writeFile(folder + u"/Orphan.pdf.info"_s, "TITLE=Orphan\n"));
    QVERIFY(QDir(folder).mkpath(u"Notes"_s));
    QVERIFY(writeFile(folder + u"/Notes/keep.txt"_s, "mine"));
    QVERIFY(writeFile(work() + u"/elsewhere.pdf"_s, "not a kept job"));
    QVERIFY(QFile::link(work() + u"/elsewhere.pdf"_s, folder + u"/Linked.pdf"_s));

    // Counts jobs only: the orphaned information file is removed as well, but does not make it 3.
    QCOMPARE(failed.clear(), 2);
    // Neither the link nor the folder is listed as a job, although both are still there.
    QCOMPARE(failed.jobs(), QStringList());
    QCOMPARE(namesIn(folder), (QStringList {u"Linked.pdf"_s, u"Notes"_s}));
    QCOMPARE(readFile(folder + u"/Notes/keep.txt"_s), QByteArray("mine"));
    QCOMPARE(readFile(work() + u"/elsewhere.pdf"_s), QByteArray("not a kept job"));
    QCOMPARE(failed.clear(), 0);
}

void Test_failedjobs::aCopyIsKeptBesideTheKeptJobs_data()
{
    // The test reads this by its beginning and its end: "file, name taken" both writes the copy
    // and occupies the name.
    QTest::addColumn<QString>("kind"); // what lies at the copy's path
    QTest::addColumn<QString>("keptName"); // empty: not kept
    QTest::newRow("a copy") << u"file"_s << u"letter.pdf"_s;
    QTest::newRow("a copy whose name is kept already") << u"file, name taken"_s << u"letter 1.pdf"_s;
    QTest::newRow("a link to another file") << u"link"_s << QString();
    QTest::newRow("a folder") << u"folder"_s << QString();
    QTest::newRow("nothing") << u"nothing"_s << QString();
}

void Test_failedjobs::aCopyIsKeptBesideTheKeptJobs()
{
    QFETCH(QString, kind);
    QFETCH(QString, keptName);
    const QString copy = work() + u"/copies/letter.pdf"_s;
    const QString elsewhere = work() + u"/secret.pdf"_s;
    QVERIFY(writeFile(elsewhere, "someone's secret"));
    QVERIFY(QDir().mkpath(work() + u"/copies"_s));
    // The kind "nothing" matches no branch, so the path stays empty.
    if (kind.startsWith(u"file"_s))
        QVERIFY(writeFile(copy, pdf(u"letter"_s).toUtf8()));
    else if (kind == u"link"_s)
        QVERIFY(QFile::link(elsewhere, copy));
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkpath(copy));
    if (kind.endsWith(u"taken"_s)) {
        QVERIFY(writeFile(kept(u"letter.pdf"_s), "kept before"));
        QVERIFY(writeFile(kept(u"letter.pdf.info"_s), "TITLE=Earlier\n"));
    }
    FailedJobs &failedJobs = m_world.intake().failedJobs;
    LogCapture log;

    // The title has a line feed on purpose. Information files hold one entry per line, so it has
    // to become a space or the rest of the title would be cut off as a line of its own.
    const QString result = failedJobs.keepCopy(copy, u"Letter\nto the Bank"_s, FailedJobs::deliveryFailedReason());

    QCOMPARE(result, keptName.isEmpty() ? QString() : kept(keptName));
    // In the refused rows this asks about an empty path, which must not count as kept.
    QCOMPARE(failedJobs.contains(result), !keptName.isEmpty());
    if (!keptName.isEmpty()) {
        QCOMPARE(readFile(result), pdf(u"letter"_s).toUtf8());
        QCOMPARE(readFile(result + u".info"_s), QByteArray("TITLE=Letter to the Bank\n"));
        QCOMPARE(job_title(result, read_info(result + u".info"_s)), u"Letter to the Bank"_s);
        // The kept copy may hold private text, so neither the group nor others may read it.
        QCOMPARE(QFileInfo(result).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        // The copy belongs to whoever made it.
        QVERIFY(present(copy));
    } else {
        QCOMPARE(log.count(QRegularExpression(u"^unable to keep the copy "_s)), 1);
        QVERIFY(!namesIn(FailedJobs().folder()).contains(u"letter.pdf"_s));
    }
    // In the link row this shows that the target was not altered through the link, just as its
    // content must not end up among the kept jobs.
    QCOMPARE(readFile(elsewhere), QByteArray("someone's secret"));
    if (kind.endsWith(u"taken"_s))
        QCOMPARE(readFile(kept(u"letter.pdf"_s)), QByteArray("kept before"));
}

// These tests need no windows or fonts, so a plain QCoreApplication is enough and no display is
// required.
QTEST_GUILESS_MAIN(Test_failedjobs)
#include "tst_failedjobs.moc"
