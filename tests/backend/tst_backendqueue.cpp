/*
 * Prints through a private cupsd with the backend installed and inspects what arrives: the files
 * in the spool, their information files and the log. One throwaway account owns the jobs of the
 * whole run, while each test gets a new temporary folder, server and queue, so spool and log start
 * out empty. printAndWait() submits a job and waits for its end, and spoolJobs() then lists what
 * was delivered. A job that has ended is not necessarily one that was delivered, so the tests look
 * at the spool or the log as well.
 */
#include "backendworld.h"
#include "e2e/e2efixture.h"
#include "support/testfiles.h"
#include "support/textpdfs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

// The backend behind a real cupsd, printed to with lp as a user prints: what lands in the spool.
class Test_backendqueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyDocumentOfAJobArrives_data();
    void everyDocumentOfAJobArrives();
    void theLogTheBackendStartsIsReadableByAll();
    void theLogSaysWhatWasNotApplied_data();
    void theLogSaysWhatWasNotApplied();
    void aDocumentTheFiltersCannotConvertIsLoggedAsSuch();
    void twoQueuesAtOnceLoseNothing();
    void titlesAndUsersFromLp_data();
    void titlesAndUsersFromLp();

private:
    // This and the two paths built like it dereference m_folder, so they can be used only between
    // init() and cleanup().
    QString shared() const { return m_folder->filePath(u"shared"_s); }
    QString spool() const { return shared() + u"/tolvaran_spool"_s; }
    QString input(const QString &name) const { return m_folder->filePath(u"input/"_s + name); }
    // Prints the files as the test's account with lp's further arguments and waits for the job to
    // end: its id, or 0.
    int printAndWait(const QStringList &files, const QStringList &arguments);
    // The spool's jobs (information files aside), in the order their names were taken.
    QStringList spoolJobs() const;

    static constexpr auto queue = "Print_to_Tolvaran";
    std::unique_ptr<backend_test::ThrowawayAccount> m_owner;
    QString m_account;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Declared after the folder and therefore destroyed before it, the same order that cleanup()
    // follows.
    std::unique_ptr<PrivateCups> m_cups;
};

void Test_backendqueue::initTestCase()
{
    // An empty string means that the server can run; otherwise it is the reason shown for skipping
    // the tests.
    const QString why = PrivateCups::cannotRun();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    m_owner = std::make_unique<backend_test::ThrowawayAccount>(u"tolvaran-q"_s);
    QVERIFY2(m_owner->isValid(), "useradd failed");
    m_account = m_owner->name();
}

void Test_backendqueue::cleanupTestCase()
{
    // Destroying the object removes the account with userdel. If the run was skipped the pointer
    // is null and nothing happens.
    m_owner.reset();
}

void Test_backendqueue::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // QTemporaryDir makes its folder accessible to its owner alone; this opens it, so that other
    // accounts can reach the spool inside.
    QVERIFY(backend_test::makeSharedFolders(m_folder->path(), shared(), spool()));
    QVERIFY(test_support::writeTextPdf(input(u"first.pdf"_s), {u"one"_s, u"two"_s, u"three"_s}));
    QVERIFY(test_support::writeTextPdf(input(u"second.pdf"_s), {u"four"_s}));
    QVERIFY(test_support::writeFile(input(u"notes.txt"_s), "Shopping list\n- bread\n"));
    QVERIFY(test_support::writeFile(input(u"drawing.ps"_s), "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                                              "72 720 moveto (drawn) show showpage\n"));
    // cupsd's filters run as lp and read the files from its own spool, so these only need reading by root.
    m_cups = std::make_unique<PrivateCups>();
    QVERIFY(m_cups->addBackend(u"tolvaran"_s, QStringLiteral(TOLVARAN_BACKEND)));
    // The backend is pointed at this test's folder. Nothing here creates no-such.conf or no-bus,
    // so neither a configuration nor a session bus of the machine can influence the outcome.
    QVERIFY2(m_cups->start({{u"TOLVARAN_SHARED_DIR"_s, shared()},
                            {u"TOLVARAN_BACKEND_CONF"_s, m_folder->filePath(u"no-such.conf"_s)},
                            {u"TOLVARAN_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_folder->filePath(u"no-bus"_s)}}),
             qPrintable(m_cups->error()));
    QVERIFY2(m_cups->addQueue(QString::fromLatin1(queue), u"tolvaran:/"_s, QStringLiteral(TOLVARAN_PPD), u"Print to Tolvaran"_s),
             qPrintable(m_cups->error()));
}

void Test_backendqueue::cleanup()
{
    // The server goes first, because its backend writes into the folder that is removed next.
    m_cups.reset();
    m_folder.reset();
}

// The list must not be empty, since its last file is taken without a check. A result of 0 stands
// both for a job that was not accepted and for one that did not end within a minute; a job the
// backend refused still returns its id.
int Test_backendqueue::printAndWait(const QStringList &files, const QStringList &arguments)
{
    QStringList all = QStringList {u"-U"_s, m_account} + arguments;
    // print() takes a single file, so all but the last travel with the arguments: for first.pdf
    // and second.pdf, first.pdf is appended here and second.pdf is passed by itself.
    for (qsizetype i = 0; i + 1 < files.size(); ++i)
        all << files.at(i);
    const int id = m_cups->print(QString::fromLatin1(queue), files.constLast(), all);
    if (id == 0)
        return 0;
    QDeadlineTimer deadline(60000);
    while (!m_cups->jobEnded(QString::fromLatin1(queue), id) && !deadline.hasExpired())
        QTest::qWait(50);
    // Asked once more because the loop may have stopped at the deadline; a job that ended at that
    // very moment still counts.
    return m_cups->jobEnded(QString::fromLatin1(queue), id) ? id : 0;
}

QStringList Test_backendqueue::spoolJobs() const
{
    QStringList jobs;
    // Hidden entries are included, so a temporary file left behind shows up as an unexpected job.
    for (const QString &entry : QDir(spool()).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!entry.endsWith(u".info"_s))
            jobs << entry;
    }
    // "Job.pdf" was taken before "Job (2).pdf", which sorts first by name.
    std::sort(jobs.begin(), jobs.end(), [](const QString &a, const QString &b) {
        // The shorter name comes first, and names of equal length go alphabetically. That puts
        // "Job (9).pdf" before "Job (10).pdf", where plain sorting would not. It gives the order
        // of arrival only among jobs that share a title.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return jobs;
}

void Test_backendqueue::everyDocumentOfAJobArrives_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("arguments");
    // For each job in the spool, in order: the input it must equal byte for byte, or "" for a
    // PDF cupsd made (a banner page, a converted text).
    QTest::addColumn<QStringList>("expected");

    const QString first = u"first.pdf"_s;
    const QString second = u"second.pdf"_s;
    QTest::newRow("one PDF") << QStringList {first} << QStringList() << QStringList {first};
    QTest::newRow("two PDFs") << QStringList {first, second} << QStringList() << QStringList {first, second};
    QTest::newRow("a PDF and a text") << QStringList {first, u"notes.txt"_s} << QStringList() << QStringList {first, QString()};
    QTest::newRow("PostScript") << QStringList {u"drawing.ps"_s} << QStringList() << QStringList {QString()};
    // A banner is a document of the job like any other, so it takes the plain name and the PDF
    // printed after it becomes number 2.
    QTest::newRow("a banner page before") << QStringList {first} << QStringList {u"-o"_s, u"job-sheets=standard"_s}
                                          << QStringList {QString(), first};
    QTest::newRow("banner pages around") << QStringList {second} << QStringList {u"-o"_s, u"job-sheets=standard,standard"_s}
                                         << QStringList {QString(), second, QString()};
}

void Test_backendqueue::everyDocumentOfAJobArrives()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QStringList paths;
    for (const QString &file : files)
        paths << input(file);
    const int id = printAndWait(paths, arguments + QStringList {u"-t"_s, u"Job"_s});
    QVERIFY2(id != 0, test_support::readFile(m_cups->errorLog()).right(3000).constData());

    const QStringList jobs = spoolJobs();
    QStringList names;
    // The first document has no number and the second gets " (2)", hence i + 1.
    for (qsizetype i = 0; i < expected.size(); ++i)
        names << m_account + u"-D3F2UG-Job"_s + (i == 0 ? QString() : u" (%1)"_s.arg(i + 1)) + u".pdf"_s;
    // Comparing the whole lists also catches surplus documents, and it guarantees that both lists
    // are equally long for the loop below.
    QCOMPARE(jobs, names);
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const QByteArray written = test_support::readFile(spool() + u'/' + jobs.at(i));
        if (expected.at(i).isEmpty())
            QVERIFY2(written.startsWith("%PDF-"), qPrintable(jobs.at(i)));
        else
            QVERIFY2(written == test_support::readFile(input(expected.at(i))), qPrintable(jobs.at(i)));
        const QByteArray info = test_support::readFile(spool() + u'/' + jobs.at(i) + u".info"_s);
        // The line break belongs to the search text: without it, job 1 would also be found in
        // JOBID=12. All documents of a job carry the same title and id.
        QVERIFY2(info.contains("TITLE=Job\n") && info.contains("JOBID=" + QByteArray::number(id) + '\n'), info.constData());
    }
}

void Test_backendqueue::theLogTheBackendStartsIsReadableByAll()
{
    const QString log = shared() + u"/tolvaran.log"_s;
    // Makes sure that the mode examined below is that of a log the backend has just created.
    QVERIFY(!QFile::exists(log));
    QVERIFY(printAndWait({input(u"second.pdf"_s)}, {u"-t"_s, u"Logged"_s}) != 0);
    struct stat status;
    // lstat() does not follow links, so a symbolic link in the log's place would be examined
    // itself.
    QCOMPARE(::lstat(QFile::encodeName(log).constData(), &status), 0);
    QCOMPARE(status.st_uid, uid_t(0));
    // Every user's log window reads it; cupsd starts the backend with a umask of 077.
    QCOMPARE(status.st_mode & 07777, mode_t(0644));
    QVERIFY(test_support::readFile(log).contains("\"Logged\" -> " + (m_account + u"-D3F2UG-Logged.pdf"_s).toUtf8()));
}

void Test_backendqueue::theLogSaysWhatWasNotApplied_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said"); // empty: nothing is said

    QTest::newRow("a PDF as it is") << u"first.pdf"_s << QStringList() << QByteArray();
    QTest::newRow("a PDF laid out")
        << u"first.pdf"_s
        << QStringList {u"-n"_s, u"3"_s, u"-P"_s, u"2-3"_s, u"-o"_s, u"number-up=2"_s, u"-o"_s, u"landscape"_s}
        << QByteArray("; passed on as printed, without copies=3 page-ranges=2-3 number-up=2 landscape=true");
    QTest::newRow("a PostScript page fitted") << u"drawing.ps"_s << QStringList {u"-o"_s, u"fit-to-page"_s}
                                              << QByteArray("; passed on as printed, without fit-to-page=true");
    // CUPS turns text into landscape pages itself, but prints all of them.
    QTest::newRow("a text in landscape") << u"notes.txt"_s << QStringList {u"-P"_s, u"1"_s, u"-o"_s, u"landscape"_s}
                                         << QByteArray("; passed on as printed, without page-ranges=1;");
}

void Test_backendqueue::theLogSaysWhatWasNotApplied()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QVERIFY(printAndWait({input(file)}, arguments + QStringList {u"-t"_s, u"Laid out"_s}) != 0);
    QCOMPARE(spoolJobs().size(), 1);
    const QByteArray log = test_support::readFile(shared() + u"/tolvaran.log"_s);
    QVERIFY2(log.contains("\"Laid out\" -> "), log.constData());
    // Every text contains the empty one, so a row that expects silence has to look for the absence
    // of the phrase.
    if (said.isEmpty())
        QVERIFY2(!log.contains("passed on as printed"), log.constData());
    else
        QVERIFY2(log.contains(said), log.constData());
}

void Test_backendqueue::aDocumentTheFiltersCannotConvertIsLoggedAsSuch()
{
    QVERIFY(test_support::writeFile(input(u"broken.ps"_s), "%!PS\n/nothing-defines-this exec\n"));
    QVERIFY(printAndWait({input(u"broken.ps"_s)}, {u"-t"_s, u"Broken"_s}) != 0);
    // Lists entries of every kind, so neither an empty job nor an information file or a hidden
    // temporary file may be left over.
    QCOMPARE(QDir(spool()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const QByteArray log = test_support::readFile(shared() + u"/tolvaran.log"_s);
    QVERIFY2(log.contains("\"Broken\" failed: the job is empty: CUPS's filters could not convert the document"),
             log.constData());
}

void Test_backendqueue::twoQueuesAtOnceLoseNothing()
{
    const QString other = u"Print_to_Tolvaran_too"_s;
    QVERIFY2(m_cups->addQueue(other, u"tolvaran:/"_s, QStringLiteral(TOLVARAN_PPD), u"Print to Tolvaran too"_s),
             qPrintable(m_cups->error()));
    // Large enough that the two backends write at the same time, all under one title.
    QByteArray large = test_support::readFile(input(u"first.pdf"_s));
    large.append(QByteArray(8 * 1024 * 1024, ' '));
    QVERIFY(test_support::writeFile(input(u"large.pdf"_s), large));
    constexpr int perQueue = 6;
    QList<QPair<QString, int>> jobs;
    for (int i = 0; i < perQueue; ++i) {
        for (const QString &name : {QString::fromLatin1(queue), other}) {
            // Submits without waiting, unlike printAndWait(), which would let one job finish
            // before the next begins. The two queues take turns, six jobs each.
            const int id = m_cups->print(name, input(u"large.pdf"_s), {u"-U"_s, m_account, u"-t"_s, u"Same"_s});
            QVERIFY(id != 0);
            jobs.append({name, id});
        }
    }
    for (const auto &[name, id] : std::as_const(jobs))
        QTRY_VERIFY_WITH_TIMEOUT(m_cups->jobEnded(name, id), 60000);
    const QStringList written = spoolJobs();
    // All twelve jobs have the same title and account, so two backends choosing the same name
    // would show here as a missing file.
    QCOMPARE(written.size(), 2 * perQueue);
    QStringList ids;
    for (const QString &job : written) {
        // Compares complete contents, which exposes a file that was cut short or mixed with
        // another job's data.
        QVERIFY2(test_support::readFile(spool() + u'/' + job) == large, qPrintable(job));
        const QByteArray info = test_support::readFile(spool() + u'/' + job + u".info"_s);
        const qsizetype at = info.indexOf("JOBID=");
        QVERIFY2(at >= 0, info.constData());
        // Skips the six characters of "JOBID=" and takes the rest of that line.
        ids << QString::fromLatin1(info.mid(at + 6).split('\n').constFirst());
    }
    ids.removeDuplicates();
    // Twelve different ids prove that each job arrived once; one delivered twice in place of
    // another would pass the count of files above.
    QCOMPARE(ids.size(), 2 * perQueue);
    QCOMPARE(QDir(spool()).entryList(QDir::Files | QDir::Hidden).filter(u".tolvaran-"_s), QStringList());
}

void Test_backendqueue::titlesAndUsersFromLp_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("user"); // empty: the test's account
    QTest::addColumn<QString>("named"); // the job's title in the spool; empty: refused
    QTest::addColumn<QByteArray>("logged");

    const QString unicode = u"Ünïcødé “quoted” \"dq\" 'sq' 日本語 😀"_s;
    QTest::newRow("unicode and quotes") << unicode << QString() << unicode << (u"\""_s + unicode + u"\" -> "_s).toUtf8();
    // The expected title has an underscore for each slash and lacks the leading dots, so it stays
    // a single file name inside the spool.
    QTest::newRow("a climb out of the spool") << u"../../etc/passwd"_s << QString() << u"_.._etc_passwd"_s
                                              << QByteArray("\"_.._etc_passwd\" -> ");
    // cupsd itself refuses a name with a line break and names the job Untitled.
    QTest::newRow("a line break") << u"one\ntwo"_s << QString() << u"Untitled"_s << QByteArray("\"Untitled\" -> ");
    // Refused jobs have an empty third column: the test then expects an empty spool and the reason
    // in the log.
    QTest::newRow("a user with a space") << u"Spaced"_s << u"john smith"_s << QString()
                                         << QByteArray("from john smith@localhost \"Spaced\" failed: \"john smith\" is not a local account");
    QTest::newRow("a unicode user") << u"Accented"_s << u"jösé"_s << QString()
                                    << QByteArray("\"Accented\" failed: \"jösé\" is not a local account");
}

void Test_backendqueue::titlesAndUsersFromLp()
{
    QFETCH(QString, title);
    QFETCH(QString, user);
    QFETCH(QString, named);
    QFETCH(QByteArray, logged);
    // lp's own -U comes first; a later one wins.
    QStringList arguments {u"-t"_s, title};
    if (!user.isEmpty())
        arguments << u"-U"_s << user;
    // Holds for the refused users as well: their jobs are accepted by lp and come to an end, only
    // without a file.
    QVERIFY(printAndWait({input(u"second.pdf"_s)}, arguments) != 0);
    const QByteArray log = test_support::readFile(shared() + u"/tolvaran.log"_s);
    // Checked before the two outcomes part, since delivered and refused jobs both leave a line in
    // the log.
    QVERIFY2(log.contains(logged), log.constData());
    if (named.isEmpty()) {
        QCOMPARE(spoolJobs(), QStringList());
        return;
    }
    const QString name = m_account + u"-D3F2UG-"_s + named + u".pdf"_s;
    QCOMPARE(spoolJobs(), QStringList {name});
    // The information file must hold the same title as the file name, in UTF-8 and up to the end
    // of the line.
    QVERIFY(test_support::readFile(spool() + u'/' + name + u".info"_s).contains("TITLE=" + named.toUtf8() + '\n'));
}

QTEST_MAIN(Test_backendqueue)
#include "tst_backendqueue.moc"
