/*
 * Checks which spool files are accepted as print jobs and that what was checked is what gets
 * delivered and removed. Jobs are written to a throwaway spool and then handed to the scanner, to
 * the job loop or directly to a SpoolJob. The tests replace, remove or reshape files at chosen
 * moments and look at the log, the desktop folder and what is left in the spool. A refused job
 * must stay where it is, with a log line as its only effect. IntakeWorld is started once for the
 * class and again before each row.
 */
#include "intake/spoolfile.h"

#include "intakefixture.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace intake_test;
using namespace Qt::StringLiterals;

class Test_spoolfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unsafeJobsAreLeftAlone_data();
    void unsafeJobsAreLeftAlone();
    void trustedOwnersAreTaken_data();
    void trustedOwnersAreTaken();
    void onlyTheCheckedFileIsDeliveredAndRemoved();
    void aSwapBetweenTheLookAndTheOpenIsRefused_data();
    void aSwapBetweenTheLookAndTheOpenIsRefused();
    void aJobGoneBeforeItsTurnLeavesNothingBehind();
    void pathsLeadingOutOfTheSpoolAreLeftAlone_data();
    void pathsLeadingOutOfTheSpoolAreLeftAlone();

private:
    QString work() const { return m_world.work(); }
    // Makes the unsafe kind at path (a job or an information file); false when it cannot be made here.
    bool makeUnsafe(const QString &kind, const QString &path);

    IntakeWorld m_world;
};

void Test_spoolfile::initTestCase()
{
    // QVERIFY leaves only the function it stands in, so the fixture's bool result has to be
    // checked here.
    QVERIFY(m_world.startCase());
}

void Test_spoolfile::init()
{
    QVERIFY(m_world.startTest());
}

void Test_spoolfile::cleanup()
{
    m_world.endTest();
}

// The secret document is written first for every kind, since the links point to it. Its text also
// reads as an information file with a valid destination, so following a link by mistake would lead
// to a delivery that the test can see.
bool Test_spoolfile::makeUnsafe(const QString &kind, const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    const QString secret = work() + u"/secret.pdf"_s;
    writeFile(secret, "NAME=copy_to_desktop\nTITLE=secret\n");
    if (kind == u"link to a document")
        return ::symlink(QFile::encodeName(secret).constData(), target.constData()) == 0;
    if (kind == u"link to a device")
        return ::symlink("/dev/null", target.constData()) == 0;
    if (kind == u"FIFO")
        return ::mkfifo(target.constData(), 0666) == 0;
    // Making a device node needs root. Device 1:3 is the null device on Linux.
    if (kind == u"device")
        return ::geteuid() == 0 && ::mknod(target.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == u"directory")
        return QDir().mkpath(path);
    // A hard link is a plain file with the user's own ownership; its link count of two is what
    // sets it apart from a normal job.
    if (kind == u"hard link")
        return ::link(QFile::encodeName(secret).constData(), target.constData()) == 0;
    // The tester is root in this branch, so user 65534 is certain to be somebody else.
    if (kind == u"another user's file")
        return ::geteuid() == 0 && writeFile(path, "NAME=copy_to_desktop\n") && ::chown(target.constData(), 65534, 65534) == 0;
    // A kind without a branch above answers false, which the caller turns into a skip. A new name
    // in the table therefore needs a branch here to be tested.
    return false;
}

void Test_spoolfile::unsafeJobsAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asInformationFile");
    QTest::addColumn<bool>("byScan");

    const QStringList kinds {u"link to a document"_s, u"link to a device"_s, u"FIFO"_s, u"device"_s,
                             u"directory"_s, u"hard link"_s, u"another user's file"_s};
    // Two roles for the odd file, two ways to reach it and seven kinds give 28 rows.
    for (const bool asInformationFile : {false, true}) {
        for (const bool byScan : {false, true}) {
            for (const QString &kind : kinds) {
                const QString row = (asInformationFile ? u"information file: "_s : u"job: "_s) + kind
                    + (byScan ? u" (scan)"_s : u" (list)"_s);
                QTest::newRow(qPrintable(row)) << kind << asInformationFile << byScan;
            }
        }
    }
}

void Test_spoolfile::unsafeJobsAreLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(bool, asInformationFile);
    QFETCH(bool, byScan);

    const QString job = inSpool(mine(u"Report.pdf"_s));
    const QString info = job + u".info"_s;
    // One file of the pair is normal and the other is odd, so a refusal can be traced to the odd
    // one.
    if (asInformationFile) {
        QVERIFY(writeFile(job, pdf(u"job"_s).toUtf8()));
        if (!makeUnsafe(kind, info))
            QSKIP("this kind of file cannot be made here (needs root)");
    } else {
        if (!makeUnsafe(kind, job))
            QSKIP("this kind of file cannot be made here (needs root)");
        QVERIFY(writeFile(info, "NAME=copy_to_desktop\n"));
    }
    // Taken after makeUnsafe, which is what writes the secret document.
    const QByteArray secretBefore = readFile(work() + u"/secret.pdf"_s);

    {
        LogCapture log;
        // The folder scan and an explicit list must behave alike. processPDFFiles still returns
        // true when it leaves a job alone.
        if (byScan)
            m_world.intake().scanner.processAllFiles();
        else
            QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
        // One line for the pair, and it names the job even when the information file is the odd
        // one.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.constFirst().startsWith(u"spool job "_s + job) && log.lines.constFirst().contains(u"left alone"_s),
                 qPrintable(log.lines.constFirst()));
    }
    {
        // Every re-scan meets the entry again; it was said once.
        LogCapture again;
        if (byScan)
            m_world.intake().scanner.processAllFiles();
        else
            QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
        QCOMPARE(again.lines, QStringList());
    }

    // Being left alone means more than not being delivered: both files stay, the job is not kept
    // as failed, nobody is asked for a destination and the linked document is unchanged.
    QVERIFY(present(job));
    QVERIFY(present(info));
    QCOMPARE(namesIn(desktop()), QStringList());
    QVERIFY(m_world.intake().port.deliveries.isEmpty());
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
    QCOMPARE(m_world.intake().port.chooserRequests, 0);
    QCOMPARE(readFile(work() + u"/secret.pdf"_s), secretBefore);
}

void Test_spoolfile::trustedOwnersAreTaken_data()
{
    QTest::addColumn<QString>("owner");
    // No name means that the files keep the owner they were written with.
    QTest::newRow("the user") << QString();
    QTest::newRow("root") << u"root"_s;
    QTest::newRow("the backend's account") << u"lp"_s;
}

void Test_spoolfile::trustedOwnersAreTaken()
{
    QFETCH(QString, owner);
    const QString job = writeJob(mine(u"Report.pdf"_s), "TITLE=Report\nNAME=copy_to_desktop\n");
    if (!owner.isEmpty()) {
        const struct passwd *account = ::getpwnam(owner.toLatin1().constData());
        if (!account)
            QSKIP("no such account here");
        // Without root the row can run only if the wanted account is the tester's own.
        if (::geteuid() != 0 && account->pw_uid != ::geteuid())
            QSKIP("giving files away needs root");
        // The job and its information file change owner together, since both are checked.
        for (const QString &path : {job, job + u".info"_s})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid), 0);
    }

    QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    QCOMPARE(namesIn(desktop()), QStringList {u"Report.pdf"_s});
    QCOMPARE(readFile(desktop() + u"/Report.pdf"_s), pdf(mine(u"Report.pdf"_s)).toUtf8());
    // The information file goes along with the job after a delivery.
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

void Test_spoolfile::onlyTheCheckedFileIsDeliveredAndRemoved()
{
    const QString job = writeJob(mine(u"Report.pdf"_s));
    SpoolJob taken(job);
    // Ready is reached in the constructor, so the checks are over before the swap below.
    QCOMPARE(taken.status(), SpoolJob::Status::Ready);
    QCOMPARE(taken.info().value(u"NAME"_s).toString(), u"copy_to_desktop"_s);

    // Another file takes the name after the checks, as a user sharing the spool could arrange.
    const QString swapped = spoolDirectory() + u"/.swap"_s;
    QVERIFY(writeFile(swapped, "not the job"));
    // The rename puts another file behind the name, while the file that SpoolJob has already taken
    // lives on without it.
    QCOMPARE(::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(job).constData()), 0);

    const QString copy = taken.privateCopy();
    QVERIFY(!copy.isEmpty());
    QCOMPARE(path_basename(copy), mine(u"Report.pdf"_s));
    QVERIFY(!isSpoolPath(copy));
    // The bytes are those of the original job, so the copy is not read through the name again. The
    // copy keeps the job's file name but lies outside the spool.
    QCOMPARE(readFile(copy), pdf(mine(u"Report.pdf"_s)).toUtf8());

    LogCapture log;
    // The name now belongs to a different file, so remove() leaves it and answers false. The
    // information file was not swapped and is still removed.
    QVERIFY(!taken.remove());
    QCOMPARE(log.count(QRegularExpression(u"^spool file .* changed after it was checked, not removed$"_s)), 1);
    QCOMPARE(readFile(job), QByteArray("not the job"));
    QVERIFY(!present(job + u".info"_s));
}

void Test_spoolfile::aSwapBetweenTheLookAndTheOpenIsRefused_data()
{
    QTest::addColumn<bool>("throughTheLoop");
    QTest::newRow("the job") << false;
    QTest::newRow("through the job loop") << true;
}

void Test_spoolfile::aSwapBetweenTheLookAndTheOpenIsRefused()
{
    QFETCH(bool, throughTheLoop);
    const QString job = writeJob(mine(u"Report.pdf"_s));
    // A plain file of ours, so that only the check of what was opened against what was looked at
    // can tell it from the job.
    const QString swapped = spoolDirectory() + u"/.swap"_s;
    QVERIFY(writeFile(swapped, "%PDF-1.4 not the job"));
    // The hook runs between the two steps of taking a file. It checks the name because the swap
    // can be made only once and must hit the job, not another file that is opened.
    SpoolJob::setBetweenLookAndOpen([&](const QString &name) {
        if (name == mine(u"Report.pdf"_s))
            QCOMPARE(::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(job).constData()), 0);
    });
    LogCapture log;
    if (throughTheLoop) {
        QVERIFY(m_world.intake().jobLoop.processPDFFiles({job}));
    } else {
        SpoolJob taken(job);
        // A refused job gives neither a copy nor a removal, so a caller that overlooks the status
        // still gets no content.
        QCOMPARE(taken.status(), SpoolJob::Status::Refused);
        QVERIFY(taken.privateCopy().isEmpty());
        QVERIFY(!taken.remove());
    }
    // The hook is set for the class, not for one job, and refers to local variables of this test,
    // so it must be cleared before they go.
    SpoolJob::setBetweenLookAndOpen({});
    QCOMPARE(log.count(QRegularExpression(u"^spool job .* left alone: it was replaced while it was opened$"_s)), 1);
    QCOMPARE(namesIn(desktop()), QStringList());
    // The file that took the name stays with its content, and so does the information file.
    QCOMPARE(readFile(job), QByteArray("%PDF-1.4 not the job"));
    QVERIFY(present(job + u".info"_s));
    QCOMPARE(m_world.intake().failedJobs.jobs(), QStringList());
}

void Test_spoolfile::aJobGoneBeforeItsTurnLeavesNothingBehind()
{
    const QString job = writeJob(mine(u"Report.pdf"_s));
    // Only the job goes; its information file is left over, which is the case tested here.
    QVERIFY(QFile::remove(job));
    {
        SpoolJob taken(job);
        QCOMPARE(taken.status(), SpoolJob::Status::Missing);
        QVERIFY(taken.privateCopy().isEmpty());
        // With the job already gone there is nothing to refuse, so remove() succeeds and clears
        // the leftover information file.
        QVERIFY(taken.remove());
    }
    QCOMPARE(namesIn(spoolDirectory()), QStringList());
}

void Test_spoolfile::pathsLeadingOutOfTheSpoolAreLeftAlone_data()
{
    QTest::addColumn<QString>("relative");
    // Both paths begin with the spool folder's text but do not name a direct entry of it: one
    // leads to the parent, the other to a subfolder.
    QTest::newRow("up and out") << u"/../outside.pdf"_s;
    QTest::newRow("into a folder of the spool") << u"/folder/inside.pdf"_s;
}

void Test_spoolfile::pathsLeadingOutOfTheSpoolAreLeftAlone()
{
    QFETCH(QString, relative);
    // Named by its text as if it were in the spool, so that the job loop would remove it.
    const QString path = spoolDirectory() + relative;
    QVERIFY(writeFile(path, pdf(u"elsewhere"_s).toUtf8()));
    QVERIFY(writeFile(path + u".info"_s, "NAME=copy_to_desktop\n"));
    QVERIFY(isSpoolPath(path));
    {
        LogCapture log;
        // isSpoolPath has just accepted the path, so the refusal has to come from a stricter check
        // when the job is taken.
        QVERIFY(m_world.intake().jobLoop.processPDFFiles({path}));
        QCOMPARE(log.count(QRegularExpression(u"^spool job .* left alone: not a file of the spool folder$"_s)), 1);
        QCOMPARE(log.lines.size(), 1);
    }
    QCOMPARE(readFile(path), pdf(u"elsewhere"_s).toUtf8());
    QVERIFY(present(path + u".info"_s));
    QCOMPARE(namesIn(desktop()), QStringList());
}

QTEST_GUILESS_MAIN(Test_spoolfile)
#include "tst_spoolfile.moc"
