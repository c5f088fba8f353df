/*
 * Runs the real program with destinations that hand a job on to something outside it: an xdg-email
 * command, or a queue of a private CUPS server. A test puts the outside part in place first, then
 * starts the instance, imports one destination, writes a job into the spool and runs the program
 * again with --trigger. That order matters, because a process gets its PATH and CUPS_SERVER when
 * it starts. What happened is read from outside: the recorded arguments, the print server's own
 * job list, the spool, the Failed Jobs folder and the instance's log.
 */
#include <QtTest>

#include "e2edestinations.h"
#include "e2efixture.h"
#include "support/scopedenvironment.h"
#include "support/textpdfs.h"

#include <memory>

using namespace e2e_destinations;
using namespace Qt::StringLiterals;

namespace {

// The limit of each polling wait. The QTRY macros go on as soon as their condition holds, so a
// large value costs time only when a test is about to fail.
constexpr int kWaitMs = 60000;

// ipptool's request for every attribute of one job.
const QByteArray jobAttributesTest = "{\n"
                                     "  OPERATION Get-Job-Attributes\n"
                                     "  GROUP operation-attributes-tag\n"
                                     "  ATTR charset attributes-charset utf-8\n"
                                     "  ATTR naturalLanguage attributes-natural-language en\n"
                                     "  ATTR uri printer-uri $uri\n"
                                     "  ATTR integer job-id $job\n"
                                     "  ATTR name requesting-user-name $user\n"
                                     "  ATTR keyword requested-attributes all\n"
                                     "  STATUS successful-ok\n"
                                     "}\n";

} // namespace

class Test_e2e_mailandprint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mailOpensAMessageWithThePdfAttached();
    void aRecipientWithShellCharactersIsRefused_data();
    void aRecipientWithShellCharactersIsRefused();
    void printOnSendsTheJobToTheQueueWithItsOptions();
    void printOnRefusesOurOwnQueueAndMissingOnes_data();
    void printOnRefusesOurOwnQueueAndMissingOnes();

private:
    // Beside the shared folder, not inside it.
    QString tools() const { return m_world->sharedDir() + u"/../tools"_s; }
    // One name for two files: the arguments stand in it, and the copy of the attachment in the
    // same name with ".pdf" added.
    QString record() const { return tools() + u"/xdg-email.args"_s; }
    void addMailOpener();
    bool writePdfJob(const QString &title, const QString &destination) const;
    bool startPrintServer();

    // Made before the world and released after it, so that the world's whole life lies within it.
    std::unique_ptr<ScopedEnvironment> m_environment;
    std::unique_ptr<E2EWorld> m_world;
    // Null except in the tests that print, and null there too when startPrintServer() finds that
    // cupsd cannot run.
    std::unique_ptr<PrivateCups> m_cups;
};

void Test_e2e_mailandprint::init()
{
    m_environment = std::make_unique<ScopedEnvironment>();
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
}

// The checks that can fail come last: QVERIFY2 returns from the function, and an earlier return
// would skip the resets and leave this test's world to the next one.
void Test_e2e_mailandprint::cleanup()
{
    // The log has to be read while the world still exists.
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    const QString problem = m_world->finishInstances();
    m_world.reset();
    // The print server goes after the program that may still be talking to it.
    m_cups.reset();
    m_environment.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A stand-in for the desktop's mail opener on the program's PATH: it writes its arguments, one a
// line, and keeps a copy of the file it was to attach, as a mail program reads it.
void Test_e2e_mailandprint::addMailOpener()
{
    QVERIFY(QDir().mkpath(tools()));
    const QString script = tools() + u"/xdg-email"_s;
    // The quoted "$@" keeps an argument with spaces on one line, so "Quarterly report" counts as
    // one. The arguments are written before the loop copies the attachment, so whoever sees the
    // .pdf can already read the list.
    const QByteArray body = "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" > '" + QFile::encodeName(record()) + "'\n"
                            "while [ $# -gt 0 ]; do\n"
                            "  if [ \"$1\" = --attach ]; then cp \"$2\" '" + QFile::encodeName(record()) + ".pdf'; fi\n"
                            "  shift\n"
                            "done\n";
    QVERIFY(test_support::writeFile(script, body));
    // Without the execute bit the script would be passed over in the search of PATH.
    QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The program's environment is this one's, as its world sets it.
    m_environment->set("PATH", QFile::encodeName(tools()) + ':' + qgetenv("PATH"));
}

// The title is also the text of the PDF's only page, so a delivered file shows which job it came
// from. "Minutes" gives a PDF under jobName("Minutes.pdf") and its information under that name
// with ".info" added; the title in the information has no extension.
bool Test_e2e_mailandprint::writePdfJob(const QString &title, const QString &destination) const
{
    const QString job = m_world->spoolDir() + u"/"_s + jobName(title + u".pdf"_s);
    return test_support::writeTextPdf(job, {title}) && test_support::writeFile(job + u".info"_s, infoFor(title, destination));
}

void Test_e2e_mailandprint::mailOpensAMessageWithThePdfAttached()
{
    E2EWorld &world = *m_world;
    addMailOpener();
    QVERIFY(world.startInstance());
    QCOMPARE(importDestinations(world, {{u"mail"_s, u"M"_s, {{u"recipient"_s, u"ann@example.org"_s}}}}), 0);
    QVERIFY(writePdfJob(u"Quarterly report"_s, u"mail"_s));
    // The end of this run is not taken as the end of the delivery; the checks after it poll for
    // the result.
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);

    // Waits for the copy and not for the argument list, because the script makes the copy last.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record() + u".pdf"_s), kWaitMs);
    // Trimming drops the last line's newline, which would otherwise give an empty seventh item.
    // The six are --utf8, --subject, the title, --attach, the path and the recipient.
    const QStringList arguments = QString::fromUtf8(test_support::readFile(record())).trimmed().split(u'\n');
    QCOMPARE(arguments.size(), 6);
    QCOMPARE(arguments.mid(0, 4), (QStringList {u"--utf8"_s, u"--subject"_s, u"Quarterly report"_s, u"--attach"_s}));
    QCOMPARE(arguments.at(5), u"ann@example.org"_s);
    // The attachment is the job's PDF, named by the destination's pattern, and it outlives the job.
    const QString attachment = arguments.at(4);
    QCOMPARE(QFileInfo(attachment).fileName(), u"Quarterly report.pdf"_s);
    QVERIFY(QFileInfo::exists(attachment));
    QCOMPARE(test_support::pdfPageTexts(record() + u".pdf"_s), QStringList {u"Quarterly report"_s});
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    QVERIFY(QDir(world.failedJobsDir()).entryList(QDir::Files).isEmpty());
}

// The %1 stands for the marker file's path, filled in by the test. With the first row, a shell
// that read the recipient as a command line would create that file.
void Test_e2e_mailandprint::aRecipientWithShellCharactersIsRefused_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::newRow("a command after it") << u"ann@example.org; touch %1"_s;
    QTest::newRow("a command substitution") << u"$(touch %1)@example.org"_s;
    QTest::newRow("a second header line") << u"ann@example.org\nBcc: eve@example.org"_s;
}

void Test_e2e_mailandprint::aRecipientWithShellCharactersIsRefused()
{
    QFETCH(QString, recipient);
    E2EWorld &world = *m_world;
    addMailOpener();
    const QString marker = world.sharedDir() + u"/../ran"_s;
    QVERIFY(world.startInstance());
    // The import takes the recipient as it is and returns 0; the refusal is expected at delivery.
    QCOMPARE(importDestinations(world, {{u"mail"_s, u"M"_s, {{u"recipient"_s, recipient.arg(marker)}}}}), 0);
    QVERIFY(writePdfJob(u"Report"_s, u"mail"_s));
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);

    // Kept as a failed delivery, and nothing ran.
    const QString job = jobName(u"Report.pdf"_s);
    // The listing is sorted by name, so the job comes before its ".info".
    QTRY_COMPARE_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList(QDir::Files), (QStringList {job, job + u".info"_s}), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("e-mail destination refused"), kWaitMs);
    // These absences mean something only now that the refusal is in the log; checked earlier, they
    // would hold simply because nothing had happened yet.
    QVERIFY(!QFileInfo::exists(record()));
    QVERIFY(!QFileInfo::exists(marker));
}

// The chain stops at the first step that fails. The backend is added before the server starts, and
// the queues once it runs, the first of them through that backend's tolvaran:/ address.
bool Test_e2e_mailandprint::startPrintServer()
{
    if (!PrivateCups::cannotRun().isEmpty())
        return false;
    // Kept in the member even when a later step fails, so that the caller can still show its
    // error().
    m_cups = std::make_unique<PrivateCups>();
    return m_cups->addBackend(u"tolvaran"_s, QStringLiteral(TOLVARAN_BACKEND)) && m_cups->start()
        && m_cups->addQueue(u"Print_to_Tolvaran"_s, u"tolvaran:/"_s, QStringLiteral(TOLVARAN_PPD))
        && m_cups->addQueue(u"Office"_s, u"cups-pdf:/"_s, u"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"_s)
        // A queue that prints to ours shared on the network.
        && m_cups->addQueue(u"Loop"_s, u"ipp://localhost:631/printers/Print_to_Tolvaran"_s,
                            QStringLiteral(TOLVARAN_PPD));
}

void Test_e2e_mailandprint::printOnSendsTheJobToTheQueueWithItsOptions()
{
    if (const QString why = PrivateCups::cannotRun(); !why.isEmpty())
        QSKIP(qPrintable(u"printing through a private cupsd cannot run here: "_s + why));
    // The Office queue is made from this PPD, so without it the test is skipped instead of failing
    // in the set-up.
    if (!QFileInfo::exists(u"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"_s))
        QSKIP("cups-pdf is not installed (package printer-driver-cups-pdf)");
    QVERIFY2(startPrintServer(), qPrintable(m_cups ? m_cups->error() : QString()));
    E2EWorld &world = *m_world;
    // CUPS clients read this variable to find their server. It is set before the instance starts,
    // so that the job goes to the private one.
    m_environment->set("CUPS_SERVER", QFile::encodeName(m_cups->socket()));
    QVERIFY(world.startInstance());
    QCOMPARE(importDestinations(world, {{u"office"_s, u"P"_s,
                                         {{u"queue"_s, u"Office"_s}, {u"copies"_s, 2}, {u"sides"_s, u"two-sided-long-edge"_s},
                                          {u"media"_s, u"A5"_s}}}}),
             0);
    QVERIFY(writePdfJob(u"Minutes"_s, u"office"_s));
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);

    QByteArray jobs;
    // The comma expression runs lpstat again at each poll and yields only whether the job is
    // listed. "-W all" includes finished jobs, which lpstat leaves out by default, and the space
    // after "Office-1" keeps Office-10 from matching.
    QTRY_VERIFY_WITH_TIMEOUT((m_cups->run(u"lpstat"_s, {u"-W"_s, u"all"_s, u"-l"_s, u"-o"_s, u"Office"_s}, &jobs), jobs.contains("Office-1 ")),
                             kWaitMs);
    const QString request = m_cups->folder() + u"/job-attributes.test"_s;
    QVERIFY(test_support::writeFile(request, jobAttributesTest));
    // The socket's path stands where a host name would, so its slashes must be encoded: /run/x
    // becomes %2Frun%2Fx. Otherwise the first slash would end the host part.
    const QString printer = u"ipp://"_s + QString::fromLatin1(QUrl::toPercentEncoding(m_cups->socket())) + u"/printers/Office"_s;
    QByteArray attributes;
    // The -d options fill $job and $user in the request. The job's number is 1 because the server
    // is new and this test prints once.
    QCOMPARE(m_cups->run(u"ipptool"_s, {u"-tv"_s, u"-d"_s, u"job=1"_s, u"-d"_s, u"user="_s + currentUserName(), printer, request}, &attributes), 0);
    QVERIFY2(attributes.contains("copies (integer) = 2"), attributes.constData());
    QVERIFY2(attributes.contains("sides (keyword) = two-sided-long-edge"), attributes.constData());
    QVERIFY2(attributes.contains("media (keyword) = A5"), attributes.constData());
    QVERIFY2(attributes.contains("job-name (nameWithoutLanguage) = Minutes"), attributes.constData());
    // Nothing went to our own queue.
    QByteArray ours;
    m_cups->run(u"lpstat"_s, {u"-W"_s, u"all"_s, u"-o"_s, u"Print_to_Tolvaran"_s}, &ours);
    QVERIFY2(ours.trimmed().isEmpty(), ours.constData());
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("PDF sent to the printer Office"), kWaitMs);
}

void Test_e2e_mailandprint::printOnRefusesOurOwnQueueAndMissingOnes_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QByteArray>("logged");
    // Each row pairs a queue with the words of its own reason, so a refusal for another reason
    // does not pass.
    QTest::newRow("our queue") << u"Print_to_Tolvaran"_s << QByteArray("is Tolvaran's own printer");
    QTest::newRow("a queue printing to ours") << u"Loop"_s << QByteArray("prints to Tolvaran itself");
    QTest::newRow("no such queue") << u"Nowhere"_s << QByteArray("There is no printer “Nowhere”.");
}

void Test_e2e_mailandprint::printOnRefusesOurOwnQueueAndMissingOnes()
{
    QFETCH(QString, queue);
    QFETCH(QByteArray, logged);
    if (const QString why = PrivateCups::cannotRun(); !why.isEmpty())
        QSKIP(qPrintable(u"printing through a private cupsd cannot run here: "_s + why));
    QVERIFY2(startPrintServer(), qPrintable(m_cups ? m_cups->error() : QString()));
    E2EWorld &world = *m_world;
    m_environment->set("CUPS_SERVER", QFile::encodeName(m_cups->socket()));
    QVERIFY(world.startInstance());
    QCOMPARE(importDestinations(world, {{u"printer"_s, u"P"_s, {{u"queue"_s, queue}}}}), 0);
    QVERIFY(writePdfJob(u"Minutes"_s, u"printer"_s));
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);

    const QString job = jobName(u"Minutes.pdf"_s);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList(QDir::Files), (QStringList {job, job + u".info"_s}), kWaitMs);
    // The prefix is shared by the rows, the second text belongs to this one; both must be there.
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("print-on destination refused: ") && world.instanceLog().contains(logged),
                             kWaitMs);
    QByteArray jobs;
    // With no queue named, -o lists the jobs of every queue, so one that slipped into Loop or
    // Office would show up as well.
    m_cups->run(u"lpstat"_s, {u"-W"_s, u"all"_s, u"-o"_s}, &jobs);
    QVERIFY2(jobs.trimmed().isEmpty(), jobs.constData());
}

QTEST_MAIN(Test_e2e_mailandprint)
#include "tst_e2e_mailandprint.moc"
