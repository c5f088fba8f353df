// Batches of jobs through the real program, which is killed with SIGKILL at a random moment and
// started again, over and over; then one run to the end. Every job must still be somewhere: on the
// Desktop (twice at most costs a duplicate, never a loss), in the spool, or in Failed Jobs; and
// whatever stands on the Desktop under a job's name is the whole job.
//
// The environment sets the size of the run (bench/kill_during_batches.sh uses it):
//   TOLVARAN_KILLS       how many times the program is killed (20)
//   TOLVARAN_KILL_BATCH  jobs written before each start (50)
//   TOLVARAN_KILL_SEED   the seed of the kill moments (random, and printed)

#include <QtTest>

#include "e2efixture.h"
#include "support/currentuser.h"

#include <QRandomGenerator>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

const QString jobMarker = QStringLiteral("-D3F2UG-");

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int parameter(const char *name, int fallback)
{
    bool valid = false;
    const int value = qEnvironmentVariableIntValue(name, &valid);
    return valid && value >= 0 ? value : fallback;
}

// Each job names itself in its title and in its bytes, so that every copy of it can be told apart.
QString titleOf(int batch, int number)
{
    return QStringLiteral("Job%1-%2").arg(batch, 4, 10, QLatin1Char('0')).arg(number, 3, 10, QLatin1Char('0'));
}

QByteArray bytesOf(const QString &title)
{
    return "%PDF-1.4\n% " + title.toUtf8() + "\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

// The title of a job in a file name ("Job0001-002.pdf", "Job0001-002 1.pdf", "me-D3F2UG-Job0001-002.pdf");
// empty for any other name.
QString titleIn(const QString &name)
{
    static const QRegularExpression job(QStringLiteral(R"((?:^|-D3F2UG-)(Job\d{4}-\d{3})(?: \d+)?\.pdf$)"));
    const QRegularExpressionMatch match = job.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

struct Tally
{
    int jobs = 0;
    int delivered = 0;
    int deliveredTwice = 0;
    int inSpool = 0;
    int inFailedJobs = 0;
    int lost = 0;
    // Files under a job's name whose bytes are not the job's: a copy cut short that took the name.
    QStringList brokenNames;
    // Hidden copies a kill cut short before they took their name: no delivery, out of the user's sight.
    QStringList hiddenLeftovers;
    // Anything else on the Desktop.
    QStringList otherNames;
    QStringList lostTitles;
};

} // namespace

class Test_e2e_killed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noJobIsLostWhenTheProgramIsKilledDuringBatches();

private:
    // Writes the next batch into the spool; no instance runs meanwhile.
    bool writeBatch();
    int jobsInSpool() const;
    // Starts the program as the backend's trigger does when none runs.
    bool start();
    Tally tally() const;

    std::unique_ptr<E2EWorld> m_world;
    QString m_me;
    int m_batchSize = 50;
    int m_batches = 0;
};

void Test_e2e_killed::init()
{
    m_me = currentUserName();
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
}

void Test_e2e_killed::cleanup()
{
    const QByteArray log = m_world->instanceLog();
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log (last part):\n" << QString::fromUtf8(log.right(20000));
    // The last run quits the normal way, and no run said anything of memory or undefined behaviour.
    const QString problem = m_world->finishInstances();
    m_world.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem.right(20000)));
}

bool Test_e2e_killed::writeBatch()
{
    const int batch = m_batches++;
    for (int number = 0; number < m_batchSize; ++number) {
        const QString title = titleOf(batch, number);
        const QString job = m_world->spoolDir() + QLatin1Char('/') + m_me + jobMarker + title + QStringLiteral(".pdf");
        const QByteArray info = QStringLiteral("TITLE=%1\nNAME=copy_to_desktop\nUSER=%2\n").arg(title, m_me).toUtf8();
        // The information first, as the backend writes them: a job is never seen without it.
        if (!writeText(job + QStringLiteral(".info"), info) || !writeText(job, bytesOf(title)))
            return false;
    }
    return true;
}

int Test_e2e_killed::jobsInSpool() const
{
    return int(QDir(m_world->spoolDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
}

bool Test_e2e_killed::start()
{
    QProcess &program = m_world->instance();
    // What the run before said is kept: the sanitizers' reports of every run are looked for at the end.
    if (program.isOpen())
        m_world->instanceLog();
    program.setProcessEnvironment(m_world->environment());
    program.start(QStringLiteral(TOLVARAN_EXECUTABLE), {QStringLiteral("--trigger")});
    return program.waitForStarted(kWaitMs);
}

Tally Test_e2e_killed::tally() const
{
    QMap<QString, int> delivered;
    QSet<QString> inSpool;
    QSet<QString> inFailedJobs;
    Tally tally;
    const QDir desktop(m_world->desktopDir());
    for (const QString &name : desktop.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString title = titleIn(name);
        const QString described = QStringLiteral("%1 (%2 bytes)").arg(name).arg(QFileInfo(desktop.filePath(name)).size());
        if (name.startsWith(QLatin1Char('.')))
            tally.hiddenLeftovers << described;
        else if (title.isEmpty())
            tally.otherNames << described;
        else if (readText(desktop.filePath(name)) == bytesOf(title))
            ++delivered[title];
        else
            tally.brokenNames << described;
    }
    for (const QString &name : QDir(m_world->spoolDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files))
        inSpool.insert(titleIn(name));
    for (const QString &name : QDir(m_world->failedJobsDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files))
        inFailedJobs.insert(titleIn(name));

    for (int batch = 0; batch < m_batches; ++batch) {
        for (int number = 0; number < m_batchSize; ++number) {
            const QString title = titleOf(batch, number);
            ++tally.jobs;
            const int copies = delivered.value(title);
            if (copies > 0)
                ++tally.delivered;
            if (copies > 1)
                ++tally.deliveredTwice;
            if (inSpool.contains(title))
                ++tally.inSpool;
            if (inFailedJobs.contains(title))
                ++tally.inFailedJobs;
            if (copies == 0 && !inSpool.contains(title) && !inFailedJobs.contains(title)) {
                ++tally.lost;
                tally.lostTitles << title;
            }
        }
    }
    return tally;
}

void Test_e2e_killed::noJobIsLostWhenTheProgramIsKilledDuringBatches()
{
    E2EWorld &world = *m_world;
    const int kills = parameter("TOLVARAN_KILLS", 20);
    m_batchSize = std::clamp(parameter("TOLVARAN_KILL_BATCH", 50), 1, 999);
    const quint32 seed = qEnvironmentVariableIsSet("TOLVARAN_KILL_SEED")
        ? quint32(qEnvironmentVariable("TOLVARAN_KILL_SEED").toUInt())
        : QRandomGenerator::system()->generate();
    qInfo().noquote() << QStringLiteral("seed %1 (TOLVARAN_KILL_SEED=%1 repeats this run's kill moments)").arg(seed);
    QRandomGenerator random(seed);

    // A first batch to the end tells how long a start and a job take on this machine, so that the
    // kill moments spread over the whole of a run, start-up included, whatever the build's speed.
    QVERIFY(writeBatch());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(start());
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceOwnsName(), kWaitMs);
    const qint64 startupMs = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(jobsInSpool() == 0, kWaitMs);
    const qint64 perJobMs = std::max<qint64>(1, (clock.elapsed() - startupMs) / m_batchSize);
    world.instance().terminate();
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    QCOMPARE(world.instance().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!world.instanceOwnsName(), kWaitMs);

    int killedBeforeItsName = 0;
    for (int kill = 0; kill < kills; ++kill) {
        QVERIFY(writeBatch());
        const qint64 span = startupMs + perJobMs * jobsInSpool();
        const int moment = int(random.bounded(quint32(span + span / 5 + 1)));
        QVERIFY(start());
        QProcess &program = world.instance();
        QTest::qWait(moment);
        QVERIFY2(program.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the program ended by itself before kill %1").arg(kill + 1)));
        if (!world.instanceOwnsName())
            ++killedBeforeItsName;
        QVERIFY(::kill(pid_t(program.processId()), SIGKILL) == 0);
        QVERIFY(program.waitForFinished(kWaitMs));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        // The next start must find the name free, as after a real crash.
        QTRY_VERIFY_WITH_TIMEOUT(!world.instanceOwnsName(), kWaitMs);
    }

    // The last run goes to the end.
    QVERIFY(start());
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceOwnsName(), kWaitMs);
    QDeadlineTimer deadline(kWaitMs + perJobMs * 10 * jobsInSpool());
    while (jobsInSpool() > 0 && !deadline.hasExpired() && world.instance().state() == QProcess::Running)
        QTest::qWait(50);
    QCOMPARE(world.instance().state(), QProcess::Running);

    const Tally figures = tally();
    qInfo().noquote() << QStringLiteral("figures: jobs=%1 kills=%2 killed before owning the bus name=%3 delivered=%4 "
                                        "delivered twice=%5 in spool=%6 in Failed Jobs=%7 lost=%8 incomplete "
                                        "copies=%9 hidden leftovers=%10 other files=%11 seed=%12")
                             .arg(figures.jobs)
                             .arg(kills)
                             .arg(killedBeforeItsName)
                             .arg(figures.delivered)
                             .arg(figures.deliveredTwice)
                             .arg(figures.inSpool)
                             .arg(figures.inFailedJobs)
                             .arg(figures.lost)
                             .arg(figures.brokenNames.size())
                             .arg(figures.hiddenLeftovers.size())
                             .arg(figures.otherNames.size())
                             .arg(seed);
    if (!figures.brokenNames.isEmpty())
        qInfo().noquote() << "incomplete copies:" << figures.brokenNames.join(QStringLiteral(", "));
    if (!figures.hiddenLeftovers.isEmpty())
        qInfo().noquote() << "hidden leftovers:" << figures.hiddenLeftovers.join(QStringLiteral(", "));
    if (!figures.otherNames.isEmpty())
        qInfo().noquote() << "other files:" << figures.otherNames.join(QStringLiteral(", "));
    QVERIFY2(figures.brokenNames.isEmpty(),
             qPrintable(QStringLiteral("incomplete copies under a job's name: ") + figures.brokenNames.join(QStringLiteral(", "))));
    QVERIFY2(figures.lost == 0, qPrintable(QStringLiteral("lost: ") + figures.lostTitles.join(QLatin1Char(' '))));

    // Once the last run has ended the normal way, nothing of any run is left in its private folder.
    world.instance().terminate();
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    QCOMPARE(world.instance().exitStatus(), QProcess::NormalExit);
    QCOMPARE(world.instance().exitCode(), 0);
    const QString privateFolder = world.environment().value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/tolvaran");
    const QStringList left = QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList {QStringLiteral("instance.lock")});
}

QTEST_GUILESS_MAIN(Test_e2e_killed)
#include "tst_e2e_killed.moc"
