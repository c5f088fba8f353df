/*
 * Runs the program as a real process against a print spool and checks what lands on the desktop,
 * what stays in the spool and what is kept aside as failed. A test drops jobs into a fresh
 * E2EWorld, then announces them by a second program start, a D-Bus call or a write to the trigger
 * file. The work happens in another process, so results are polled with the QTRY macros up to a
 * shared timeout. Delivered files, spool entries, exit codes and the program's log serve as
 * evidence. Some tests replace the session bus address to exercise the paths that work without
 * D-Bus.
 */
#include <QtTest>

#include "e2efixture.h"
#include "support/currentuser.h"

#include <QDBusConnectionInterface>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

// Builds the text of the information file that goes with a job. The title decides the delivered
// name: "Report" is expected on the desktop as Report.pdf. USER carries the current user, matching
// the prefix that the tests put on their own jobs.
QByteArray infoFor(const QString &title, const QString &name = QStringLiteral("copy_to_desktop"))
{
    return QStringLiteral("TITLE=%1\nNAME=%2\nUSER=%3\n").arg(title, name, currentUserName()).toUtf8();
}

QString fileUri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Truncating changes the file even when the new text equals the old, which matters where it stands
// in for touching the trigger. A failed open or a short write yields false, and the file is closed
// on return.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The world's environment with a session bus address where no bus listens.
QProcessEnvironment withoutBus(const E2EWorld &world)
{
    // The address is overridden rather than removed, because D-Bus libraries fall back to other
    // ways of finding a session bus when the variable is unset. The rest of the environment stays,
    // so the program still sees the same folders as the world.
    QProcessEnvironment environment = world.environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + world.sharedDir() + QStringLiteral("/no-bus-here"));
    return environment;
}

// A program of the world started without a bus, its output merged.
bool startWithoutBus(QProcess &program, const E2EWorld &world, const QStringList &arguments)
{
    // Channel mode and environment only take effect if set before start(). Merging lets a test
    // search one stream for a message, whichever channel it was written to.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(withoutBus(world));
    program.start(QStringLiteral(TOLVARAN_EXECUTABLE), arguments);
    return program.waitForStarted(kWaitMs);
}

// Waits until the count stays the same for a while: the batch has come to rest.
qsizetype settledCount(const std::function<qsizetype()> &count)
{
    // Two equal readings 1.5 seconds apart count as settled. Readings of 12, 40 and 40 return 40
    // after two waits; a count that keeps changing until the deadline ends in -1 below.
    QDeadlineTimer deadline(kWaitMs);
    qsizetype last = count();
    while (!deadline.hasExpired()) {
        QTest::qWait(1500);
        const qsizetype now = count();
        if (now == last)
            return now;
        last = now;
    }
    // A value no real count can have, so a caller that checks for more than zero fails instead of
    // taking a moving number for the result.
    return -1;
}

} // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each test
// function or data row. A slot ending in _data supplies the rows for the slot of the same name
// without that ending.
class Test_e2e_delivery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartHandsTheTriggerOver();
    void openCallDelivers();
    void triggerFileAloneDelivers_data();
    void triggerFileAloneDelivers();
    void remoteJobsComeBeforeLocalOnes();
    void stopEndsTheBatchBeforeItsNextJob();
    void failedDeliveryIsKeptAndRetried();
    void jobNeedingTheChooserIsKeptHeadless();
    void serviceEntryDeliversDocumentsInPlace();
    void requestsNobodyHandlesAreErrors();
    void quitSignalQuitsTheNormalWay_data();
    void quitSignalQuitsTheNormalWay();
    void busStartsTheProgramOnDemand();
    void runsByItselfWithoutABus();
    void withoutABusASecondInstanceHandsOverAndExits();
    void leftoversOfEarlierRunsAreRemovedAtStart();

private:
    // Replaced for every test and row, so spool, desktop and bus start afresh and no test depends
    // on what another left behind.
    std::unique_ptr<E2EWorld> m_world;
    // Prefix of the job names that the program should take as this user's own; a job with another
    // prefix has to stay in the spool.
    QString m_me;
};

void Test_e2e_delivery::init()
{
    m_me = currentUserName();
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
}

void Test_e2e_delivery::cleanup()
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    // Every instance quits the normal way, and says nothing of memory or undefined behaviour.
    const QString problem = m_world->finishInstances();
    // QVERIFY2 returns from the function when it fails, so the world is torn down first. The
    // problem text lives in a local string and outlasts it.
    m_world.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void Test_e2e_delivery::secondStartHandsTheTriggerOver()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    const QString job = m_me + QStringLiteral("-D3F2UG-Report.pdf");
    QVERIFY(world.writeJob(job, infoFor(QStringLiteral("Report"))));
    // Another user's job in the same spool: the trigger must neither deliver nor remove it, so
    // this pair is all that remains there afterwards.
    const QString foreign = QStringLiteral("someoneelse-D3F2UG-Other.pdf");
    QVERIFY(world.writeJob(foreign, infoFor(QStringLiteral("Other"))));

    QByteArray output;
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}, &output), 0);

    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(world.spoolEntries(), (QStringList {foreign, foreign + QStringLiteral(".info")}), kWaitMs);
    QFile deliveredFile(world.desktopDir() + QStringLiteral("/Report.pdf"));
    QVERIFY(deliveredFile.open(QIODevice::ReadOnly));
    // The header shows that the content arrived, not merely a file of the right name.
    QVERIFY(deliveredFile.readAll().startsWith("%PDF-1.4"));
    // The running instance did the work and still owns the name.
    QCOMPARE(world.nameOwnerPid(), world.instance().processId());
    // The log travels through a pipe and can lag behind the file, so it is polled as well.
    QTRY_COMPARE_WITH_TIMEOUT(deliveredPaths(world.instanceLog()), QStringList {world.desktopDir() + QStringLiteral("/Report.pdf")},
                              kWaitMs);
}

void Test_e2e_delivery::openCallDelivers()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Report.pdf"), infoFor(QStringLiteral("Report"))));
    // Open takes a list of URIs and a map of platform data. Naming the trigger file's URI makes
    // the program process the spool instead of delivering that file as a document; this test never
    // writes the trigger file itself.
    const QDBusMessage reply = world.callApplication(QStringLiteral("Open"), {QStringList {fileUri(world.endTrigger())}, QVariantMap()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
}

void Test_e2e_delivery::triggerFileAloneDelivers_data()
{
    // The rows cover the ways a path can change: an existing file rewritten in place, a file
    // appearing where none was, and an existing file swapped for another.
    QTest::addColumn<bool>("existsBefore");
    QTest::addColumn<bool>("replaced"); // by a new file renamed over it, as atomic writers do
    QTest::newRow("touched") << true << false;
    QTest::newRow("created") << false << false;
    QTest::newRow("replaced") << true << true;
}

void Test_e2e_delivery::triggerFileAloneDelivers()
{
    QFETCH(bool, existsBefore);
    QFETCH(bool, replaced);
    E2EWorld &world = *m_world;
    // Written before the start, so that the program begins with the trigger file already present
    // in the rows that ask for it.
    if (existsBefore)
        QVERIFY(writeText(world.endTrigger(), "x"));
    QVERIFY(world.startInstance());
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Report.pdf"), infoFor(QStringLiteral("Report"))));

    if (replaced) {
        // Renaming puts a different file under the same path. A watch tied only to the old file
        // would see no write to the new one, so this row needs the program to notice the
        // replacement itself. The job must arrive without any D-Bus call.
        const QString fresh = world.sharedDir() + QStringLiteral("/.trigger.new");
        QVERIFY(writeText(fresh, "x"));
        QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(world.endTrigger()).constData()) == 0);
    } else {
        QVERIFY(writeText(world.endTrigger(), "x"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
}

void Test_e2e_delivery::remoteJobsComeBeforeLocalOnes()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    // The local job sorts first in the spool; the network's jobs go first all the same.
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Local.pdf"), infoFor(QStringLiteral("Local"))));
    // This name carries the "remote:" prefix in place of a user name, which is what sets the job
    // apart from the local one.
    QVERIFY(world.writeJob(QStringLiteral("remote:Remote.pdf"), infoFor(QStringLiteral("Remote"))));
    QCOMPARE(world.callApplication(QStringLiteral("Open"), {QStringList {fileUri(world.endTrigger())}, QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);

    // This list is in name order and says nothing of which file came first; the order is proved by
    // the log below.
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), (QStringList {QStringLiteral("Local.pdf"), QStringLiteral("Remote.pdf")}), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    // The banner is logged just after the file lands.
    QTRY_COMPARE_WITH_TIMEOUT(deliveredPaths(world.instanceLog()),
                              (QStringList {world.desktopDir() + QStringLiteral("/Remote.pdf"), world.desktopDir() + QStringLiteral("/Local.pdf")}),
                              kWaitMs);
    const QByteArray log = world.instanceLog();
    // The closing quote in the second search text keeps it from matching inside the longer remote
    // message.
    QVERIFY(log.indexOf("text=\"processing files printed remotely\"") < log.indexOf("text=\"processing files\""));
}

void Test_e2e_delivery::stopEndsTheBatchBeforeItsNextJob()
{
    E2EWorld &world = *m_world;
    // Enough jobs that the stop request can arrive while many are still waiting.
    constexpr int jobs = 1000;
    for (int i = 0; i < jobs; ++i) {
        // Padding to four digits gives names of equal length, such as Job0007 for 7. The titles
        // hold no space, so a space in a delivered name can later be taken as the mark of a
        // numbered copy.
        const QString title = QStringLiteral("Job%1").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-") + title + QStringLiteral(".pdf"), infoFor(title)));
    }
    QVERIFY(world.startInstance());
    // Retry scans once, without re-scans that would carry on after the stop.
    QCOMPARE(world.callApplication(QStringLiteral("ActivateAction"), {QStringLiteral("retry"), QVariantList(), QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);
    QDeadlineTimer deadline(kWaitMs);
    // Polls every millisecond so that the stop goes out as soon as possible after the first
    // delivery. On a timeout the loop just ends, and the check for more than zero deliveries below
    // reports it.
    while (world.delivered().isEmpty() && !deadline.hasExpired())
        QTest::qWait(1);
    QCOMPARE(world.callApplication(QStringLiteral("ActivateAction"), {QStringLiteral("stop"), QVariantList(), QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);

    // A job under way when the stop arrives may still finish, so the count is taken only once it
    // has stopped rising.
    const qsizetype delivered = settledCount([&world] { return world.delivered().size(); });
    QVERIFY2(delivered > 0 && delivered < jobs, qPrintable(QString::number(delivered)));
    // An undelivered job leaves two spool entries, the document and its information file. With 40
    // delivered, 2 * (1000 - 40) = 1920 entries must remain; any other number means a job was lost
    // or half removed.
    QCOMPARE(world.spoolEntries().size(), 2 * (jobs - delivered));
    // Each job went once: no second copy under a numbered name.
    for (const QString &name : world.delivered())
        QVERIFY2(!name.contains(QLatin1Char(' ')), qPrintable(name));

    // Stopped jobs wait in the spool itself, so one more retry has to bring the total to exactly
    // 1000 and empty it.
    QCOMPARE(world.callApplication(QStringLiteral("ActivateAction"), {QStringLiteral("retry"), QVariantList(), QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered().size(), qsizetype(jobs), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
}

void Test_e2e_delivery::failedDeliveryIsKeptAndRetried()
{
    E2EWorld &world = *m_world;
    // A file where the Desktop folder should be: the copy cannot be made.
    QVERIFY(QDir(world.desktopDir()).removeRecursively());
    QVERIFY(writeText(world.desktopDir(), "not a folder"));
    QVERIFY(world.startInstance());
    const QString job = m_me + QStringLiteral("-D3F2UG-Report.pdf");
    QVERIFY(world.writeJob(job, infoFor(QStringLiteral("Report"))));
    // Exit code 0 only says that the trigger was handed over. The delivery fails later, in the
    // running instance, and shows up in its folder of failed jobs and its log.
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}), 0);

    // The information file has to be kept with the document under its matching name, since the
    // retry needs it to deliver as Report.pdf again.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList(QDir::Files), (QStringList {job, job + QStringLiteral(".info")}),
                              kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("Delivery failed"), kWaitMs);

    // The plain file has to go first: mkpath() cannot create a folder where a file of that name
    // exists.
    QVERIFY(QFile::remove(world.desktopDir()));
    QVERIFY(QDir().mkpath(world.desktopDir()));
    QCOMPARE(world.callApplication(QStringLiteral("ActivateAction"), {QStringLiteral("retry"), QVariantList(), QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList(QDir::Files).isEmpty(), kWaitMs);
}

void Test_e2e_delivery::jobNeedingTheChooserIsKeptHeadless()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    const QString job = m_me + QStringLiteral("-D3F2UG-Untitled.pdf");
    QVERIFY(world.writeJob(job)); // no information file, no default destination: only the chooser could tell
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}), 0);
    // A job without a known destination ends up among the failed ones rather than waiting in the
    // spool for an answer that cannot come.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList(QDir::Files).contains(job), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    QVERIFY(world.delivered().isEmpty());
}

void Test_e2e_delivery::serviceEntryDeliversDocumentsInPlace()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    // A folder apart from the spool, removed with its contents when the test returns, so the
    // checks that the documents still exist must come before that.
    QTemporaryDir documents;
    const QString paper = documents.filePath(QStringLiteral("Paper.pdf"));
    QVERIFY(writeText(paper, "%PDF-1.4\n%%EOF\n"));
    // An information file beside a document names its destination, as the spool's do.
    QVERIFY(writeText(paper + QStringLiteral(".info"), infoFor(QStringLiteral("Paper"))));
    QCOMPARE(world.runProgram({QStringLiteral("--service"), paper}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Paper.pdf")}, kWaitMs);
    // Documents from elsewhere are never removed.
    QVERIFY(QFileInfo::exists(paper));
    QVERIFY(QFileInfo::exists(paper + QStringLiteral(".info")));
}

void Test_e2e_delivery::requestsNobodyHandlesAreErrors()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    // No action of this name exists. The caller must get a D-Bus error back rather than a silent
    // success, and likewise for the web address below, which is no local file.
    const QDBusMessage action = world.callApplication(QStringLiteral("ActivateAction"), {QStringLiteral("fly"), QVariantList(), QVariantMap()});
    QCOMPARE(action.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage location = world.callApplication(QStringLiteral("Open"), {QStringList {QStringLiteral("https://example.org/a.pdf")}, QVariantMap()});
    QCOMPARE(location.type(), QDBusMessage::ErrorMessage);
    QVERIFY(location.errorMessage().contains(QStringLiteral("error handling this URL")));
    // Refusing a request must not bring the instance down.
    QCOMPARE(world.instance().state(), QProcess::Running);
}

void Test_e2e_delivery::quitSignalQuitsTheNormalWay_data()
{
    QTest::addColumn<int>("signo");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void Test_e2e_delivery::quitSignalQuitsTheNormalWay()
{
    QFETCH(int, signo);
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Report.pdf"), infoFor(QStringLiteral("Report"))));
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);

    // QProcess::terminate() sends only SIGTERM on Unix, so the signal of the row is sent directly.
    QVERIFY(::kill(pid_t(world.instance().processId()), signo) == 0);
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    // NormalExit tells a handled signal from a process that the signal killed, which would be
    // reported as CrashExit.
    QCOMPARE(world.instance().exitStatus(), QProcess::NormalExit);
    QCOMPARE(world.instance().exitCode(), 0);
    QVERIFY(world.instanceLog().contains(QByteArray("quitting on signal ") + QByteArray::number(signo)));
    // The settings reached the disk on the way out, the installation stamp among them.
    QFile settings(world.settingsFile());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("app_tm_seed="));
    // The bus drops the name once it notices the closed connection, which can be a moment after
    // the process has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!world.instanceOwnsName(), kWaitMs);
}

void Test_e2e_delivery::busStartsTheProgramOnDemand()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.installServiceFile());
    // The bus has been running since init(), before the service file was installed. The reload
    // makes it read its service folders again.
    QDBusMessage reload = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    QCOMPARE(world.bus().call(reload).type(), QDBusMessage::ReplyMessage);
    // Nobody may own the name yet; otherwise the Open call would reach a running program and prove
    // nothing about starting on demand.
    QVERIFY(!world.instanceOwnsName());
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Report.pdf"), infoFor(QStringLiteral("Report"))));

    const QDBusMessage reply = world.callApplication(QStringLiteral("Open"), {QStringList {fileUri(world.endTrigger())}, QVariantMap()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    // The bus launched this process, not the fixture's startInstance(), so its pid is asked of the
    // bus and the test stops it itself. The pid must be positive because kill() takes zero and
    // negative values as process groups.
    const qint64 started = world.nameOwnerPid();
    QVERIFY(started > 0);
    QVERIFY(E2EWorld::stopProcess(started, SIGTERM));
}

void Test_e2e_delivery::runsByItselfWithoutABus()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Report.pdf"), infoFor(QStringLiteral("Report"))));
    QProcess program;
    // With no bus and no other instance to hand over to, the process started with --trigger does
    // the delivery itself and then stays running.
    QVERIFY(startWithoutBus(program, world, {QStringLiteral("--trigger")}));
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);

    // Still there, watching the trigger file for the next job.
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Second.pdf"), infoFor(QStringLiteral("Second"))));
    QVERIFY(writeText(world.endTrigger(), "x"));
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), (QStringList {QStringLiteral("Report.pdf"), QStringLiteral("Second.pdf")}), kWaitMs);

    program.terminate();
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Read after the process has finished, so the output is complete; the merged channels make the
    // message findable on either stream.
    QVERIFY(program.readAll().contains("no session bus"));
}

void Test_e2e_delivery::withoutABusASecondInstanceHandsOverAndExits()
{
    E2EWorld &world = *m_world;
    const QProcessEnvironment environment = withoutBus(world);
    QProcess first;
    QVERIFY(startWithoutBus(first, world, {QStringLiteral("--agent")}));
    // Up once it watches the trigger file: it then delivers what the trigger announces.
    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Warmup.pdf"), infoFor(QStringLiteral("Warmup"))));
    // The lock file shows that the first instance has claimed its place, but not yet that it
    // watches the trigger file, hence the next step.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/tolvaran/instance.lock")), kWaitMs);
    // The comma expression rewrites the trigger on each polling round, since a write made before
    // the watch exists would go unnoticed. The extra parentheses keep the macro from splitting it
    // into two arguments.
    QTRY_VERIFY_WITH_TIMEOUT((writeText(world.endTrigger(), "x"), world.delivered().contains(QStringLiteral("Warmup.pdf"))), kWaitMs);

    QVERIFY(world.writeJob(m_me + QStringLiteral("-D3F2UG-Report.pdf"), infoFor(QStringLiteral("Report"))));
    QByteArray output;
    // Both processes get the same XDG_RUNTIME_DIR, and so the same lock file, because the
    // environment is a copy of the world's. The second one is to announce the job through the
    // trigger file and leave with code 0.
    QCOMPARE(world.runProgram({QStringLiteral("--agent")}, &output, environment), 0);
    QVERIFY2(output.contains("another Tolvaran is running: it was told through the trigger file"), output.constData());
    QCOMPARE(output.count("another Tolvaran is running"), 1);
    // The first one took the job the second announced, and is the only one there.
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), (QStringList {QStringLiteral("Report.pdf"), QStringLiteral("Warmup.pdf")}), kWaitMs);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(kWaitMs));
    QCOMPARE(first.exitCode(), 0);
}

void Test_e2e_delivery::leftoversOfEarlierRunsAreRemovedAtStart()
{
    E2EWorld &world = *m_world;
    const QString privateFolder = world.environment().value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/tolvaran");
    // Three leftovers are planted at the top level: this folder with a file in it, a plain file
    // and a link. The folder counts once whatever it holds, which gives the 3 entries expected in
    // the log.
    QVERIFY(QDir().mkpath(privateFolder + QStringLiteral("/812345678.tmp")));
    QVERIFY(QFile::setPermissions(privateFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(writeText(privateFolder + QStringLiteral("/812345678.tmp/") + m_me + QStringLiteral("-D3F2UG-Copy.pdf"), "%PDF-1.4\n"));
    QVERIFY(writeText(privateFolder + QStringLiteral("/812345679.tmp"), "left"));
    // A link is removed, never followed.
    const QString outside = world.sharedDir() + QStringLiteral("/kept.txt");
    QVERIFY(writeText(outside, "kept"));
    // The link leads to the shared folder that holds kept.txt. A removal that followed it would
    // delete that file, which the check after the start would show.
    QVERIFY(QFile::link(world.sharedDir(), privateFolder + QStringLiteral("/link")));

    QVERIFY(world.startInstance());
    // Hidden and System widen the listing to dot files and to entries such as dangling links, so
    // nothing can remain unseen beside the lock file.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                              QStringList {QStringLiteral("instance.lock")}, kWaitMs);
    QVERIFY(QFileInfo::exists(outside));
    // The log line may reach the pipe a moment after the folder is clean.
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("removed 3 entries that earlier runs left in the private temporary folder"),
                             kWaitMs);

    // What the running instance uses stays when it is started again.
    QVERIFY(writeText(privateFolder + QStringLiteral("/in-use.tmp"), "mine"));
    // This start meets a running instance and must exit without cleaning, since the files now in
    // the folder may belong to that instance.
    QCOMPARE(world.runProgram({QStringLiteral("--agent")}), 0);
    QVERIFY(QFileInfo::exists(privateFolder + QStringLiteral("/in-use.tmp")));
}

// The guiless main creates a QCoreApplication: there is an event loop for the polling and the
// D-Bus calls, but no display is needed. The moc output is included below because the Q_OBJECT
// class is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(Test_e2e_delivery)
#include "tst_e2e_delivery.moc"
