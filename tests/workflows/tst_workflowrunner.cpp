/*
 * Checks how execute_filter(), filter_url() and plugin_url() find a workflow by name, run it, and
 * report what went wrong. The tests write small shell scripts into user and shipped folders below
 * one temporary folder, and either the process engine runs them or a FixedEngine answers in its
 * place. A failed filter hands back the input path, so the returned path alone seldom settles a
 * case, and the tests also read the messages collected by the ScriptedMessagesPort. The
 * environment has to point into the temporary folder before any path is expanded. After that,
 * every test function and data row gets a new port and starts from emptied workflow folders.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "foundation/settings.h"
#include "platform/processworkflowengine.h"
#include "support/scriptedmessagesport.h"
#include "workflows/workflowrunner.h"


#include <stdexcept>

namespace {

// Receives the addresses the desktop would open in a browser.
// An engine that gives one fixed result, or throws, to reach the result kinds and failures that
// the process engine never produces.
class FixedEngine : public WorkflowEngine
{
public:
    // StdException and Other are separate because a handler can read a message from the first,
    // while the thrown int carries none and can only be met by a catch-all.
    enum class Throw { No, StdException, Other };

    WorkflowResult result;
    Throw throws = Throw::No;
    // Paths passed to run(), in call order. A test can tell from it that the engine was really
    // reached and not bypassed by an earlier failure.
    QStringList ran;

    WorkflowResult run(const QString &workflowPath, const QStringList &) override
    {
        // Recorded before the throws below, so a call that ends in an exception is counted too.
        ran << workflowPath;
        if (throws == Throw::StdException)
            throw std::runtime_error("descriptor conversion failed");
        if (throws == Throw::Other)
            throw 42;
        return result;
    }
};

} // namespace

// Both types travel through QTest data columns, which keep their values by metatype. The macro has
// to stand at global scope, hence its place after the unnamed namespace closes.
Q_DECLARE_METATYPE(WorkflowResult)
Q_DECLARE_METATYPE(FixedEngine::Throw)

class Test_workflowrunner : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase() once, then for each test function its _data() function, and
    // init() and cleanup() around every single row. A _data() function may therefore use m_root
    // and input(), but m_port is null while it runs.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void noFilter_data();
    void noFilter();
    void capitalNoneIsLookedUp();
    void userFilterShadowsShippedOne();
    void results_data();
    void results();
    void otherKindsOfResult_data();
    void otherKindsOfResult();
    void engineErrorIsShown();
    void refusalAsksAQuestion_data();
    void refusalAsksAQuestion();
    void nameWithSlashIsNoName_data();
    void nameWithSlashIsNoName();
    void exceptionsAreCaught_data();
    void exceptionsAreCaught();
    void pluginUrl_data();
    void pluginUrl();

private:
    QString writeWorkflow(const QString &folder, const QString &name, const QByteArray &body, bool executable = true);
    // The space in the name is deliberate: a script or engine that fails to quote the path would
    // split it in two.
    QString input() const { return m_root.filePath(QStringLiteral("input file.pdf")); }

    // Everything the tests write lies below this folder, which is deleted together with the test
    // object.
    QTemporaryDir m_root;
    // Lies inside m_userPlugins as its "Filters" subfolder, so a plug-in name with a slash could
    // reach a filter. The shipped folders are siblings below the resources folder instead.
    QString m_userFilters;
    QString m_shippedFilters;
    QString m_userPlugins;
    QString m_shippedPlugins;
    // The engine in use by default. It is registered by address, so cleanupTestCase() withdraws it
    // before this object goes away.
    ProcessWorkflowEngine m_engine;
    // Where the stand-in desktop opener writes the addresses it was given, one a line.
    QString m_opened;
    // Holds a port only between init() and cleanup(), so messages of one row cannot show up in the
    // next.
    std::unique_ptr<ScriptedMessagesPort> m_port;
};

void Test_workflowrunner::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Before the first use of the path variables, the settings store and the temporary folder.
    const QString resources = m_root.filePath(QStringLiteral("resources"));
    QVERIFY(QDir().mkpath(resources));
    // TOLVARAN_SOURCE_RESOURCES has to be a string literal supplied by the build, as it is joined
    // to the file name by literal concatenation.
    QVERIFY(QFile::copy(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/Info.plist"), resources + QStringLiteral("/Info.plist")));
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(resources));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("runtime"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("runtime"))));

    // f() expands the variable using the environment set above; calling it earlier would give the
    // user's real folder.
    m_userPlugins = f(QStringLiteral("${APP_SUPPORT_PLUGINS}"));
    // Guards the user's own data: cleanup() deletes every *.workflow entry in this folder. If the
    // check fails, QtTest runs none of the test functions, and so no cleanup() either.
    QVERIFY(m_userPlugins.startsWith(m_root.path()));
    m_userFilters = m_userPlugins + QStringLiteral("/Filters");
    m_shippedFilters = resources + QStringLiteral("/Filters");
    m_shippedPlugins = resources + QStringLiteral("/PlugIns");
    for (const QString &folder : {m_userFilters, m_shippedFilters, m_shippedPlugins})
        QVERIFY(QDir().mkpath(folder));

    QFile file(input());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    setWorkflowEngine(&m_engine);

    // The desktop's opener, as a program on PATH that notes what it was asked to open.
    const QString tools = m_root.filePath(QStringLiteral("tools"));
    m_opened = m_root.filePath(QStringLiteral("opened"));
    QVERIFY(QDir().mkpath(tools));
    QFile opener(tools + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    // Appends one line per call, so two openings would show up as two lines. The single quotes
    // keep the shell from splitting or expanding the record's path.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(m_opened) + "'\n");
    // Closed before it can be run, so that the text is on disk and the system does not refuse to
    // execute a file still open for writing.
    opener.close();
    QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("PATH", QFile::encodeName(tools) + ":/usr/bin:/bin");
}

void Test_workflowrunner::init()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
}

void Test_workflowrunner::cleanup()
{
    m_port.reset();
    // A test may have registered a FixedEngine that was local to it and is gone by now. Restoring
    // the engine here and not in the test also covers a test that returned early from a failed
    // check.
    setWorkflowEngine(&m_engine);
    // The setting outlives a single test, so an address stored by refusalAsksAQuestion() would
    // otherwise carry over.
    Settings::standard().removeValue(QStringLiteral("workflow_help_url"));
    QFile::remove(m_opened);
    // Workflows may be plain files, as writeWorkflow() makes them, or folders, as pluginUrl()
    // makes them. The name pattern spares the "Filters" folder inside m_userPlugins, which later
    // tests still need.
    for (const QString &folder : {m_userFilters, m_shippedFilters, m_userPlugins, m_shippedPlugins}) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList({QStringLiteral("*.workflow")}, QDir::Files | QDir::Dirs))
            entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
    }
}

void Test_workflowrunner::cleanupTestCase()
{
    setWorkflowEngine(nullptr);
}

// Creates or overwrites a workflow as one shell script and returns its path, or an empty string if
// the file can't be opened. The body needs no interpreter line, since that is put in front here.
// With executable false the file gets only owner read and write, which is how
// refusalAsksAQuestion() provokes a refusal.
QString Test_workflowrunner::writeWorkflow(const QString &folder, const QString &name, const QByteArray &body, bool executable)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".workflow");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
    return path;
}

void Test_workflowrunner::noFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("none") << QStringLiteral("none");
}

// The script prints /tmp, an existing folder, which would count as a valid result. Getting the
// input path back, with no "processing..." notification, thus shows that the name was recognised
// before any lookup.
void Test_workflowrunner::noFilter()
{
    QFETCH(QString, name);
    // Even a workflow of that very name is not run.
    writeWorkflow(m_userFilters, QStringLiteral("none"), "echo /tmp\n");
    QCOMPARE(execute_filter(input(), name), input());
    QVERIFY(m_port->notifications.isEmpty());
    QVERIFY(m_port->alerts.isEmpty());
}

// The special name is matched by case: "None" is treated as an ordinary filter name. The
// notification is sent before the lookup fails, so both it and the alert are expected.
void Test_workflowrunner::capitalNoneIsLookedUp()
{
    QCOMPARE(execute_filter(input(), QStringLiteral("None")), input());
    QCOMPARE(m_port->notifications, (QList<QPair<QString, QString>> {{QStringLiteral("processing..."), QStringLiteral("applying filter None")}}));
    QCOMPARE(m_port->alerts, QStringList {QStringLiteral("no filter plugin found for None")});
}

// Runs in two stages with the same name. First only the shipped script exists and must be found;
// then a user script is added and must win at once, which also shows that the earlier lookup isn't
// remembered. The differing output names reveal which script ran.
void Test_workflowrunner::userFilterShadowsShippedOne()
{
    const QString shipped = writeWorkflow(m_shippedFilters, QStringLiteral("Shade"), "echo shipped > shipped.pdf; echo \"$PWD/shipped.pdf\"\n");
    QCOMPARE(filter_url(QStringLiteral("Shade")), QUrl::fromLocalFile(shipped));
    QVERIFY(execute_filter(input(), QStringLiteral("Shade")).endsWith(QLatin1String("/shipped.pdf")));

    const QString user = writeWorkflow(m_userFilters, QStringLiteral("Shade"), "echo user > user.pdf; echo \"$PWD/user.pdf\"\n");
    QCOMPARE(filter_url(QStringLiteral("Shade")), QUrl::fromLocalFile(user));
    const QString output = execute_filter(input(), QStringLiteral("Shade"));
    QVERIFY2(output.endsWith(QLatin1String("/user.pdf")), qPrintable(output));
    QVERIFY(m_port->alerts.isEmpty());
}

void Test_workflowrunner::results_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outputName"); // empty: the filter gave no file

    QTest::newRow("string path") << QByteArray("cp \"$1\" out.pdf; echo \"$PWD/out.pdf\"\n") << QStringLiteral("out.pdf");
    // The %20 has to be decoded: the URL ends in out%20put.pdf, while the file on disk is "out
    // put.pdf".
    QTest::newRow("file URL") << QByteArray("cp \"$1\" 'out put.pdf'; echo \"file://$PWD/out%20put.pdf\"\n")
                              << QStringLiteral("out put.pdf");
    // The script prints a bare name, yet results() demands an absolute path that exists, so the
    // name must be resolved against the folder the script ran in.
    QTest::newRow("relative path") << QByteArray("cp \"$1\" rel.pdf; echo rel.pdf\n") << QStringLiteral("rel.pdf");
    QTest::newRow("a folder counts") << QByteArray("mkdir pages; echo \"$PWD/pages\"\n") << QStringLiteral("pages");
    // The second line names the input, which does exist. The row still expects failure, so a good
    // later element doesn't make up for a bad first one.
    QTest::newRow("first element decides") << QByteArray("echo /nonexistent/a.pdf; echo \"$1\"\n") << QString();
    QTest::newRow("missing file") << QByteArray("echo /nonexistent/out.pdf\n") << QString();
    QTest::newRow("empty list") << QByteArray("exit 0\n") << QString();
    QTest::newRow("non-file URL") << QByteArray("echo file://example.org/out.pdf\n") << QString();
}

// An empty outputName means failure: the input path comes back along with exactly one alert.
// Otherwise there must be no alert, and the output must be an existing absolute path with the
// expected last component.
void Test_workflowrunner::results()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, outputName);
    writeWorkflow(m_userFilters, QStringLiteral("Result"), body);
    const QString output = execute_filter(input(), QStringLiteral("Result"));
    if (outputName.isEmpty()) {
        QCOMPARE(output, input());
        QCOMPARE(m_port->alerts,
                 QStringList {QStringLiteral("The filter Result didn't return any file. Process returned with error (null)")});
        return;
    }
    QVERIFY(m_port->alerts.isEmpty());
    QCOMPARE(QFileInfo(output).fileName(), outputName);
    QVERIFY(QFileInfo(output).isAbsolute());
    QVERIFY(QFileInfo::exists(output));
}

// Most rows wrap the same existing file, so what decides is the kind of result and not whether the
// file is there. Bare text succeeds where a bare URL fails, and within a descriptor only a list
// holding a URL succeeds.
void Test_workflowrunner::otherKindsOfResult_data()
{
    const QString existing = input();
    const QUrl existingUrl = QUrl::fromLocalFile(existing);
    QTest::addColumn<WorkflowResult>("result");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("text naming a file") << WorkflowResult::text(existing) << true;
    QTest::newRow("text naming nothing") << WorkflowResult::text(QStringLiteral("/nonexistent.pdf")) << false;
    QTest::newRow("bare URL") << WorkflowResult::url(existingUrl) << false;
    QTest::newRow("nothing") << WorkflowResult::nothing() << false;
    QTest::newRow("descriptor: list of URL") << WorkflowResult::descriptor(QVariantList {existingUrl}) << true;
    QTest::newRow("descriptor: list of text") << WorkflowResult::descriptor(QVariantList {existing}) << false;
    QTest::newRow("descriptor: bare URL") << WorkflowResult::descriptor(existingUrl) << false;
    QTest::newRow("descriptor: bare text") << WorkflowResult::descriptor(existing) << false;
    QTest::newRow("descriptor: empty list") << WorkflowResult::descriptor(QVariantList {}) << false;
    QTest::newRow("list of number") << WorkflowResult::list({42}) << false;
}

void Test_workflowrunner::otherKindsOfResult()
{
    QFETCH(WorkflowResult, result);
    QFETCH(bool, succeeds);
    // Needed only so that the lookup finds something; the FixedEngine never runs the script.
    writeWorkflow(m_userFilters, QStringLiteral("Kinds"), "exit 0\n");
    // The result is the input file itself, so success shows only by the absent alert.
    FixedEngine engine;
    engine.result = result;
    setWorkflowEngine(&engine);
    QCOMPARE(execute_filter(input(), QStringLiteral("Kinds")), input());
    // Without this check, a filter that was skipped silently would look like a success, since it
    // too would give the input path and no alert.
    QCOMPARE(engine.ran.size(), 1);
    QCOMPARE(m_port->alerts.isEmpty(), succeeds);
}

// A script that exits with 3 must arrive as an error with code 3 and with its standard error as
// the description, without the newline that echo adds. It goes to the error channel alone, not to
// alerts or questions.
void Test_workflowrunner::engineErrorIsShown()
{
    writeWorkflow(m_userFilters, QStringLiteral("Broken"), "echo 'gs: cannot open input' >&2; exit 3\n");
    QCOMPARE(execute_filter(input(), QStringLiteral("Broken")), input());
    QVERIFY(m_port->alerts.isEmpty());
    QVERIFY(m_port->questions.isEmpty());
    QCOMPARE(m_port->errors.size(), 1);
    QCOMPARE(m_port->errors.first().domain, QStringLiteral("workflow"));
    QCOMPARE(m_port->errors.first().code, qint64(3));
    QCOMPARE(m_port->errors.first().description, QStringLiteral("gs: cannot open input"));
}

void Test_workflowrunner::refusalAsksAQuestion_data()
{
    QTest::addColumn<bool>("findOutMore");
    QTest::addColumn<QString>("helpUrl");
    QTest::addColumn<QList<QUrl>>("opened");

    const QString help = QStringLiteral("https://help.example.org/workflow-actions");
    QTest::newRow("Continue") << false << help << QList<QUrl> {};
    QTest::newRow("Find Out More...") << true << help << QList<QUrl> {QUrl(help)};
    QTest::newRow("Find Out More... without address") << true << QString() << QList<QUrl> {};
}

void Test_workflowrunner::refusalAsksAQuestion()
{
    QFETCH(bool, findOutMore);
    QFETCH(QString, helpUrl);
    QFETCH(QList<QUrl>, opened);
    Settings::standard().setValue(QStringLiteral("workflow_help_url"), helpUrl);
    // Queued before the filter runs, because the question is asked and answered during
    // execute_filter(). True stands for "Find Out More...".
    m_port->questionAnswers.enqueue(findOutMore);

    // Written without the execute permission. Had it run all the same, the result would be /tmp
    // and not the input path.
    writeWorkflow(m_userFilters, QStringLiteral("Foreign"), "echo /tmp\n", false);
    QCOMPARE(execute_filter(input(), QStringLiteral("Foreign")), input());
    QCOMPARE(m_port->questions, QStringList {QStringLiteral("Tolvaran is unable to execute this action\n"
                                                            "You might not have a permission to load 3rd party actions.")});
    QVERIFY(m_port->alerts.isEmpty());
    QVERIFY(m_port->errors.isEmpty());
    QStringList expected;
    for (const QUrl &url : opened)
        expected << url.toString();
    // A record that can't be opened reads as an empty list, since the file doesn't exist until the
    // opener has been called.
    const auto openedNow = [this] {
        QFile record(m_opened);
        return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                : QStringList();
    };
    // The opener is a separate process that may still be running when execute_filter() returns, so
    // the record is polled until it matches or the time runs out.
    QTRY_COMPARE(openedNow(), expected);
}

void Test_workflowrunner::nameWithSlashIsNoName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("climbs out") << QStringLiteral("../../../../Escape");
    QTest::newRow("absolute") << m_root.filePath(QStringLiteral("Escape"));
    QTest::newRow("subfolder") << QStringLiteral("sub/Escape");
}

void Test_workflowrunner::nameWithSlashIsNoName()
{
    QFETCH(QString, name);
    const QString marker = m_root.filePath(QStringLiteral("escaped"));
    // Leaves a trace if it ever runs. It also prints the input path, so the returned path would
    // look the same either way and only the marker and the alert tell.
    const QByteArray body = "touch '" + QFile::encodeName(marker) + "'; echo \"$1\"\n";
    // Real workflows wherever the name would lead.
    writeWorkflow(m_root.path(), QStringLiteral("Escape"), body);
    QVERIFY(QDir().mkpath(m_userFilters + QStringLiteral("/sub")));
    writeWorkflow(m_userFilters + QStringLiteral("/sub"), QStringLiteral("Escape"), body);
    // Makes sure the name really leads to a workflow; otherwise the test would pass merely because
    // nothing was there. The first form covers the climbing and subfolder rows, the second the
    // absolute one. The climbing row depends on the user filters folder lying four levels below
    // m_root.
    QVERIFY(QFileInfo::exists(m_userFilters + QLatin1Char('/') + name + QStringLiteral(".workflow"))
            || QFileInfo::exists(name + QStringLiteral(".workflow")));

    QVERIFY(filter_url(name).isEmpty());
    QCOMPARE(execute_filter(input(), name), input());
    QCOMPARE(m_port->alerts, QStringList {QStringLiteral("no filter plugin found for %1").arg(name)});
    QVERIFY(!QFile::exists(marker));
    // cleanup() looks only for *.workflow entries directly in its folders, so it would leave this
    // subfolder behind.
    QDir(m_userFilters + QStringLiteral("/sub")).removeRecursively();
}

void Test_workflowrunner::exceptionsAreCaught_data()
{
    QTest::addColumn<FixedEngine::Throw>("throws");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("std::exception") << FixedEngine::Throw::StdException
                                    << QStringLiteral("filter Thrower error descriptor conversion failed");
    QTest::newRow("anything else") << FixedEngine::Throw::Other << QStringLiteral("filter Thrower error unknown exception");
}

// Either exception must end inside execute_filter(), giving the input path, one log line and one
// alert. The alert is the same for both rows; only the log tells them apart, with the text of
// what() or "unknown exception".
void Test_workflowrunner::exceptionsAreCaught()
{
    QFETCH(FixedEngine::Throw, throws);
    QFETCH(QString, logLine);
    writeWorkflow(m_userFilters, QStringLiteral("Thrower"), "exit 0\n");
    FixedEngine engine;
    engine.throws = throws;
    setWorkflowEngine(&engine);
    // Has to come before the call that logs. It also acts as a check, because QtTest fails the
    // test if this exact warning never appears.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(logLine));
    QCOMPARE(execute_filter(input(), QStringLiteral("Thrower")), input());
    QCOMPARE(m_port->alerts, QStringList {QStringLiteral("The filter Thrower didn't return any file due to an error")});
}

void Test_workflowrunner::pluginUrl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("where"); // "as named", "user", "shipped" or empty for none

    // A path outside the plug-in folders names nothing, whatever is there.
    QTest::newRow("absolute path elsewhere") << m_root.filePath(QStringLiteral("Elsewhere/Save as Text.workflow")) << QString();
    QTest::newRow("path with a variable elsewhere") << QStringLiteral("${APP_SUPPORT}/../../Elsewhere/Save as Text.workflow")
                                                    << QString();
    QTest::newRow("a program elsewhere") << QStringLiteral("/bin/sh") << QString();
    QTest::newRow("path of a user plug-in") << QStringLiteral("${APP_SUPPORT_PLUGINS}/Save as Text.workflow")
                                            << QStringLiteral("as named");
    QTest::newRow("path of a shipped plug-in") << QStringLiteral("${APP_RESOURCES}/PlugIns/Shipped Only.workflow")
                                               << QStringLiteral("as named");
    // The user folder holds a plug-in of the same name, but a full path means that very file:
    // shadowing applies to bare names only.
    QTest::newRow("path of a shipped plug-in the user replaced")
        << QStringLiteral("${APP_RESOURCES}/PlugIns/Save as Text.workflow") << QStringLiteral("as named");
    QTest::newRow("path leading out of the plug-in folder")
        << QStringLiteral("${APP_SUPPORT_PLUGINS}/../../Elsewhere/Save as Text.workflow") << QString();
    QTest::newRow("user plug-in first") << QStringLiteral("Save as Text") << QStringLiteral("user");
    QTest::newRow("shipped plug-in") << QStringLiteral("Shipped Only") << QStringLiteral("shipped");
    QTest::newRow("missing") << QStringLiteral("Nowhere") << QString();
    QTest::newRow("absolute path, missing") << m_root.filePath(QStringLiteral("Elsewhere/Gone.workflow")) << QString();
    // pluginUrl() creates exactly this workflow below the user plug-ins folder, so the row can't
    // pass merely because the target is missing.
    QTest::newRow("name with a folder") << QStringLiteral("Filters/Save as Text") << QString();
}

// Sets up the same folders for every row: "Save as Text" exists in the user, shipped, filter and
// outside folders, "Shipped Only" just among the shipped ones. A wrong choice therefore finds a
// real workflow and gives a different URL.
void Test_workflowrunner::pluginUrl()
{
    QFETCH(QString, name);
    QFETCH(QString, where);
    const QString elsewhere = m_root.filePath(QStringLiteral("Elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/Save as Text.workflow")));
    QVERIFY(QDir().mkpath(m_userPlugins + QStringLiteral("/Save as Text.workflow")));
    QVERIFY(QDir().mkpath(m_shippedPlugins + QStringLiteral("/Save as Text.workflow")));
    QVERIFY(QDir().mkpath(m_shippedPlugins + QStringLiteral("/Shipped Only.workflow")));
    QVERIFY(QDir().mkpath(m_userFilters + QStringLiteral("/Save as Text.workflow")));

    QString expected;
    if (where == QLatin1String("as named"))
        expected = QDir::cleanPath(f(name));
    else if (where == QLatin1String("user"))
        expected = m_userPlugins + QLatin1Char('/') + name + QStringLiteral(".workflow");
    else if (where == QLatin1String("shipped"))
        expected = m_shippedPlugins + QLatin1Char('/') + name + QStringLiteral(".workflow");
    QCOMPARE(plugin_url(name), expected.isEmpty() ? QUrl() : QUrl::fromLocalFile(expected));
    // This folder is not among those that cleanup() empties.
    QDir(elsewhere).removeRecursively();
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(Test_workflowrunner)
#include "tst_workflowrunner.moc"
