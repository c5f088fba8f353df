/*
 * Runs the real program on a private X server, gives it a spool job that carries only a title, and
 * answers the window that asks for a destination with keystrokes. Each data row gets its own bus,
 * X server, driver and folders from init(), and cleanup() ends the program before its display
 * goes. In between, the test imports two folder destinations, triggers the spool, finds the window
 * through xdotool and sends the row's keys. What counts as the result is where the job's file lies
 * afterwards: in a destination folder, among the failed jobs or nowhere.
 */
#include <QtTest>

#include "e2efixture.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"
#include "driverinstall.h"
#include "support/currentuser.h"
#include "support/privatexserver.h"

#include <memory>
#include <optional>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

} // namespace

// The chooser of the real program on an X server of the test's own, driven by the keyboard as a
// user would: a job without a destination comes through the spool trigger.
class Test_e2e_chooser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answerDecidesTheJob_data();
    void answerDecidesTheJob();

private:
    // Runs xdotool on the test's display: its output, none when it failed.
    std::optional<QByteArray> xdotool(const QStringList &arguments);
    // Its output trimmed, empty when it failed.
    QByteArray xdotoolText(const QStringList &arguments) { return xdotool(arguments).value_or(QByteArray()).trimmed(); }
    QString folder(const QString &name) const { return m_folders->filePath(name); }

    std::unique_ptr<E2EWorld> m_world;
    std::unique_ptr<PrivateXServer> m_x;
    // Not reset by cleanup(): the next init() replaces it, and the previous row's folders are
    // removed from disk at that point.
    std::unique_ptr<QTemporaryDir> m_folders;
};

void Test_e2e_chooser::init()
{
    // Checked before anything is made, so a skip leaves m_world empty and cleanup() has nothing to
    // stop.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (scripts/setup.sh --test)");
    m_folders = std::make_unique<QTemporaryDir>();
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    m_x = std::make_unique<PrivateXServer>();
    QVERIFY(m_x->start());
    m_world->setDisplay(m_x->display());
    QVERIFY(installDriverUnder(m_folders->filePath(QStringLiteral("driver")), kWaitMs));
    m_world->setDriverRoot(m_folders->filePath(QStringLiteral("driver")));
    QVERIFY(QDir().mkpath(folder(QStringLiteral("alpha"))) && QDir().mkpath(folder(QStringLiteral("beta"))));
}

void Test_e2e_chooser::cleanup()
{
    if (!m_world)
        return;
    // The log is read through m_world, so it has to be printed before the reset below.
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    // The verdict is kept in a string until the end because a failing QVERIFY2 returns at once and
    // would leave out the two resets.
    const QString problem = m_world->finishInstances();
    m_world.reset();
    m_x.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// DISPLAY is changed for the child process alone; the test's own environment stays as it is. A
// search that finds nothing and a call that fails both end as empty text in xdotoolText(), which
// is what the polling loops test for.
std::optional<QByteArray> Test_e2e_chooser::xdotool(const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_x->display());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    // waitForFinished() is false on a timeout and also when the tool could not be started, so both
    // give no output.
    if (!tool.waitForFinished(kWaitMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

void Test_e2e_chooser::answerDecidesTheJob_data()
{
    // The keys are sent in this order; deliveredTo names the folder that must receive the PDF,
    // empty for none; kept says whether the job must end up among the failed jobs.
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("deliveredTo");
    QTest::addColumn<bool>("kept");

    // One step right of alpha is beta, because the import below gives alpha order -20 and beta
    // -10.
    QTest::newRow("the second destination") << QStringList {QStringLiteral("Right"), QStringLiteral("Return")} << QStringLiteral("beta") << false;
    QTest::newRow("Escape removes the job") << QStringList {QStringLiteral("Escape")} << QString() << false;
    QTest::newRow("Preferences keeps the job") << QStringList {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")} << QString() << true;
}

void Test_e2e_chooser::answerDecidesTheJob()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, deliveredTo);
    QFETCH(bool, kept);
    E2EWorld &world = *m_world;

    // Two folder destinations ahead of the system ones in the menu.
    const QString settingsFile = m_folders->filePath(QStringLiteral("Two.tolvaran-settings"));
    {
        // The block ends the context before the program is asked to import the same file.
        const std::unique_ptr<ManagedObjectContext> settings = makeAuxManagedObjectContext(settingsFile);
        int order = -20;
        for (const char *name : {"alpha", "beta"}) {
            ManagedObject *record = settings->insertNewObject(QStringLiteral("Destination"));
            record->setValueForKey(QString::fromLatin1(name), QStringLiteral("recid"));
            record->setValueForKey(QString::fromLatin1(name).toUpper(), QStringLiteral("name"));
            record->setValueForKey(QStringLiteral("F"), QStringLiteral("type"));
            record->setValueForKey(order, QStringLiteral("order"));
            record->setValueForKey(true, QStringLiteral("in_menu"));
            // With the job's title this gives Report.pdf, the name looked for in the folder
            // further down.
            record->setValueForKey(QStringLiteral("%t.pdf"), QStringLiteral("name_pattern"));
            record->setValueForKey(QVariantMap {{QStringLiteral("output_dir"), QUrl::fromLocalFile(folder(QString::fromLatin1(name))).toString()}},
                                   QStringLiteral("config"));
            order += 10;
        }
        QVERIFY(settings->save());
    }
    QVERIFY(world.startInstance());
    QCOMPARE(world.runProgram({QStringLiteral("import"), settingsFile}), 0);

    // The name is used again at the end: a kept job has to appear in the failed jobs folder under
    // exactly this name.
    const QString job = currentUserName() + QStringLiteral("-D3F2UG-Report.pdf");
    QVERIFY(world.writeJob(job, "TITLE=Report\n"));
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}), 0);

    // Found by its title, as accessibility tools and people find it.
    QByteArray window;
    // The assignment sits inside the polled condition, so window holds the ids of the last try.
    // The search prints one id per line, which is why the first line is taken below.
    QTRY_VERIFY_WITH_TIMEOUT(!(window = xdotoolText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Choose Destination$")})).isEmpty(),
                             kWaitMs);
    // It has the keyboard: the keys go to the focused window, not to a window named.
    const QByteArray focused = xdotoolText({QStringLiteral("getwindowfocus")});
    QCOMPARE(focused, window.split('\n').constFirst());
    const QByteArray geometry = xdotoolText({QStringLiteral("getwindowgeometry"), QString::fromLatin1(window.split('\n').constFirst())});
    // Alpha, Beta and the two system destinations: 4 x 1.
    QVERIFY2(geometry.contains("Geometry: 552x168"), geometry.constData());
    QVERIFY(xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys));

    QTRY_VERIFY_WITH_TIMEOUT(xdotoolText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Choose Destination$")}).isEmpty(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    // Listed once the spool is empty, so the job has already been dealt with. The rows that lose
    // the job use this list; the row that keeps it polls the folder afresh.
    const QStringList failed = QDir(world.failedJobsDir()).entryList(QDir::Files);
    if (!deliveredTo.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder(deliveredTo)).entryList(QDir::Files), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    const QString other = deliveredTo == QLatin1String("beta") ? QStringLiteral("alpha") : QStringLiteral("beta");
    QCOMPARE(QDir(folder(other)).entryList(QDir::Files), QStringList());
    QVERIFY(world.delivered().isEmpty());
    if (kept) {
        QTRY_VERIFY_WITH_TIMEOUT(QDir(world.failedJobsDir()).entryList(QDir::Files).contains(job), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("no destination chosen"), kWaitMs);
    } else {
        QVERIFY2(!failed.contains(job), qPrintable(failed.join(QStringLiteral(", "))));
    }
}

// The test itself opens no window and needs no display; the program and xdotool are told of the
// private one.
QTEST_GUILESS_MAIN(Test_e2e_chooser)
#include "tst_e2e_chooser.moc"
