/*
 * Runs small shell scripts through ProcessWorkflowEngine and checks the results, errors, files and
 * processes they leave behind. A test has writeWorkflow() put a script into m_dir, hands its path
 * and the inputs to m_engine.run(), and examines the WorkflowResult. Where the result can't show
 * enough, the script writes a side file, such as its arguments, its working folder or a process
 * number, which the test reads afterwards. initTestCase() redirects the configuration and runtime
 * folders before the engine first runs, and cleanup() drops the time limit that a test may have
 * set.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "foundation/settings.h"
#include "foundation/tempdir.h"
#include "platform/processworkflowengine.h"

#include <csignal>
#include <unistd.h>

namespace {

// The two shapes a workflow takes on disk: File is the script itself at "name.workflow", Folder is
// a folder of that name with the script inside as "run".
enum class Form { File, Folder };

// A process is gone when it has left the process table or is a zombie waiting for its reaper.
bool processGone(qint64 pid)
{
    // The entry can't be opened once the number has left the process table, so a failed open
    // counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain spaces or ')', so the search runs from the end. In "4711 (sleep) Z 1" the last ')'
    // is at index 11 and the state at 13, hence the 2 added below.
    const qsizetype afterName = line.lastIndexOf(')');
    // A process that ends between the open and the read leaves an empty line. The index is then
    // -1, and that counts as gone too.
    return afterName < 0 || line.mid(afterName + 2, 1) == "Z";
}

} // namespace

// Lets QTest carry a Form in a data column. It stands outside the unnamed namespace because the
// macro specialises a Qt template, which has to happen at global scope.
Q_DECLARE_METATYPE(Form)

class Test_processworkflowengine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void results_data();
    void results();
    void folderForm();
    void argumentsArriveIntact();
    void relativePathsLandInAFreshWorkingFolder();
    void environmentNamesResources();
    void workingFolderIsKeptOnlyForResults_data();
    void workingFolderIsKeptOnlyForResults();
    void failures_data();
    void failures();
    void notExecutableIsRefused_data();
    void notExecutableIsRefused();
    void hungWorkflowIsStoppedWithItsChildren_data();
    void hungWorkflowIsStoppedWithItsChildren();
    void floodedOutputIsCapped();
    void standardInputIsClosed();

private:
    // Returns the path to hand to run(), which for Form::Folder is the folder and not the program
    // in it. The path is empty if the folder or the script can't be created.
    QString writeWorkflow(const QString &name, const QByteArray &body, Form form = Form::File, bool executable = true);

    // These folders last as long as the test object and are deleted with it. m_config and
    // m_runtime stand in for the user's own folders, m_dir holds the scripts and the files they
    // record.
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QTemporaryDir m_dir;
    // One engine serves the whole run, so the tests also show that a failed or stopped workflow
    // doesn't spoil the next one.
    ProcessWorkflowEngine m_engine;
};

void Test_processworkflowengine::initTestCase()
{
    QVERIFY(m_config.isValid() && m_runtime.isValid() && m_dir.isValid());
    // Before the settings store and the private temporary folder are first used.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    Settings::standard().removeValue(QStringLiteral("workflow_timeout"));
}

// QTest calls this after each data row, even when a check has returned early, so the two-second
// limit of the hung workflow can't reach other tests.
void Test_processworkflowengine::cleanup()
{
    Settings::standard().removeValue(QStringLiteral("workflow_timeout"));
}

QString Test_processworkflowengine::writeWorkflow(const QString &name, const QByteArray &body, Form form, bool executable)
{
    const QString workflow = m_dir.filePath(name + QStringLiteral(".workflow"));
    QString program = workflow;
    if (form == Form::Folder) {
        if (!QDir().mkpath(workflow))
            return {};
        program = workflow + QStringLiteral("/run");
    }
    // Truncating matters because rows reuse names: a shorter script would otherwise keep the tail
    // of the longer one before it.
    QFile file(program);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // A body with its own "#!" line stays as it is, which lets a row name an interpreter that
    // doesn't exist. Other bodies become /bin/sh scripts.
    file.write(body.startsWith("#!") ? body : "#!/bin/sh\n" + body);
    // Closing flushes the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    // The set replaces the file's old permissions, so a script rewritten with executable = false
    // loses an execute bit from an earlier row.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
    return workflow;
}

void Test_processworkflowengine::results_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("paths in order") << QByteArray("echo /tmp/first.pdf; echo '/tmp/second one.pdf'\n")
                                    << QVariantList {QStringLiteral("/tmp/first.pdf"), QStringLiteral("/tmp/second one.pdf")};
    // A line with a file URL arrives as a QUrl with "%20" decoded to a space, while a plain path
    // stays a string. The expected QVariant types differ accordingly.
    QTest::newRow("file URL") << QByteArray("echo 'file:///tmp/a%20b.pdf'\n")
                              << QVariantList {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"))};
    QTest::newRow("URL and path mixed") << QByteArray("echo file:///tmp/x.pdf; echo /tmp/y.pdf\n")
                                        << QVariantList {QUrl::fromLocalFile(QStringLiteral("/tmp/x.pdf")),
                                                         QStringLiteral("/tmp/y.pdf")};
    // The doubled backslashes leave "\n" for the shell's printf to expand. Lines of nothing but
    // spaces are dropped like empty ones, so one item remains out of five lines.
    QTest::newRow("empty lines ignored") << QByteArray("printf '\\n\\n/tmp/z.pdf\\n  \\n\\n'\n")
                                         << QVariantList {QStringLiteral("/tmp/z.pdf")};
    QTest::newRow("line ends CRLF") << QByteArray("printf '/tmp/w.pdf\\r\\n'\n") << QVariantList {QStringLiteral("/tmp/w.pdf")};
    QTest::newRow("last line unterminated") << QByteArray("printf /tmp/v.pdf\n") << QVariantList {QStringLiteral("/tmp/v.pdf")};
    QTest::newRow("prints nothing") << QByteArray("exit 0\n") << QVariantList {};
}

void Test_processworkflowengine::results()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariantList, expected);
    const WorkflowResult result = m_engine.run(writeWorkflow(QStringLiteral("results"), body), {QStringLiteral("/tmp/in.pdf")});
    QVERIFY2(!result.isError(), qPrintable(result.error().description));
    // The kind is List whatever the number of items, including the row that prints nothing.
    QCOMPARE(result.kind(), WorkflowResult::Kind::List);
    QCOMPARE(result.value().toList(), expected);
}

void Test_processworkflowengine::folderForm()
{
    // The script prints its first argument back, so the one check covers both finding "run" in the
    // folder and passing the input on to it.
    const QString workflow = writeWorkflow(QStringLiteral("Folder form"), "printf '%s\\n' \"$1\"\n", Form::Folder);
    const WorkflowResult result = m_engine.run(workflow, {QStringLiteral("/tmp/input.pdf")});
    QVERIFY2(!result.isError(), qPrintable(result.error().description));
    QCOMPARE(result.value().toList(), QVariantList {QStringLiteral("/tmp/input.pdf")});
}

void Test_processworkflowengine::argumentsArriveIntact()
{
    const QString record = m_dir.filePath(QStringLiteral("arguments"));
    // printf repeats its format for each argument, which ends every one with a NUL, the one byte
    // an argument can't contain. Line breaks as separators would be ambiguous.
    const QString workflow = writeWorkflow(QStringLiteral("args"), "printf '%s\\0' \"$@\" > '" + QFile::encodeName(record) + "'\n");
    // A shell that parsed these again would split at the spaces, run the commands or expand the
    // "*". The leading dash and the accented letters test option handling and file name encoding.
    const QStringList inputs {QStringLiteral("/tmp/with spaces/My Report.pdf"), QStringLiteral("-n leading dash.pdf"),
                              QStringLiteral("$(touch /tmp/never) `id` ; | & '\" *.pdf"), QStringLiteral("caf\u00e9 \u00fcber.pdf")};
    const WorkflowResult result = m_engine.run(workflow, inputs);
    QVERIFY2(!result.isError(), qPrintable(result.error().description));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray recorded = file.readAll();
    QVERIFY(recorded.endsWith('\0'));
    // Without dropping the final NUL, split() would return an empty fifth argument after the four
    // real ones.
    recorded.chop(1);
    QStringList received;
    for (const QByteArray &argument : recorded.split('\0'))
        received << QFile::decodeName(argument);
    QCOMPARE(received, inputs);
}

void Test_processworkflowengine::relativePathsLandInAFreshWorkingFolder()
{
    // The script prints a bare "out.pdf", so the engine has to turn it into an absolute path below
    // the folder the script ran in.
    const QString workflow = writeWorkflow(QStringLiteral("relative"), "echo made > out.pdf; echo out.pdf\n");
    const WorkflowResult first = m_engine.run(workflow, {});
    const WorkflowResult second = m_engine.run(workflow, {});
    QVERIFY(!first.isError() && !second.isError());
    const QString firstPath = first.value().toList().value(0).toString();
    const QString secondPath = second.value().toList().value(0).toString();
    QVERIFY2(firstPath.startsWith(private_temp_dir() + QLatin1Char('/')), qPrintable(firstPath));
    QVERIFY(firstPath.endsWith(QLatin1String("/out.pdf")));
    QVERIFY(QFileInfo(firstPath).isFile());
    QVERIFY(QFileInfo(secondPath).isFile());
    // Both runs write the same file name. With a shared folder the second output would overwrite
    // the first while a caller still held its path.
    QVERIFY(QFileInfo(firstPath).absolutePath() != QFileInfo(secondPath).absolutePath());
}

void Test_processworkflowengine::environmentNamesResources()
{
    const QString workflow = writeWorkflow(QStringLiteral("environment"), "printf '%s\\n' \"$TOLVARAN_RESOURCES\" \"$HOME\"\n");
    const WorkflowResult result = m_engine.run(workflow, {});
    QVERIFY(!result.isError());
    // Both printed lines are absolute paths and come back as list items. HOME is cleaned for the
    // comparison, so "/home/me/" in the environment is expected as "/home/me".
    QCOMPARE(result.value().toList(),
             (QVariantList {f(QStringLiteral("${APP_RESOURCES}")), QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")))}));
}

void Test_processworkflowengine::workingFolderIsKeptOnlyForResults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("kept");
    // The folder outlives the run just when the run succeeds and one of its results lies inside. A
    // path elsewhere, a non-zero exit or a death by signal each lets the folder go, even if a file
    // was written there.
    QTest::newRow("output inside") << QByteArray("echo x > out.pdf; echo out.pdf\n") << true;
    QTest::newRow("nothing inside") << QByteArray("echo /tmp/elsewhere.pdf\n") << false;
    QTest::newRow("failed with output") << QByteArray("echo x > out.pdf; echo out.pdf; exit 1\n") << false;
    QTest::newRow("crashed") << QByteArray("echo x > out.pdf; kill -KILL $$\n") << false;
}

void Test_processworkflowengine::workingFolderIsKeptOnlyForResults()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    const QString record = m_dir.filePath(QStringLiteral("working-folder"));
    // The folder is recorded before the body runs, so the path is known even when the body fails
    // or kills its own shell.
    const QString workflow = writeWorkflow(QStringLiteral("keeper"), "pwd > '" + QFile::encodeName(record) + "'\n" + body);
    // The result is ignored on purpose, as two of the rows are meant to fail.
    m_engine.run(workflow, {});
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString folder = QFile::decodeName(file.readAll().trimmed());
    QVERIFY(folder.startsWith(private_temp_dir() + QLatin1Char('/')));
    QCOMPARE(QFileInfo::exists(folder), kept);
}

void Test_processworkflowengine::failures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Form>("form");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("description");

    // Standard output doesn't count once the exit status is non-zero. The description is the last
    // line on standard error that isn't blank, here "the reason" and not the empty line after it.
    QTest::newRow("exit status, last stderr line") << QByteArray("echo /tmp/ignored.pdf; printf 'first\\nthe reason\\n\\n' >&2; exit 3\n")
                                                   << Form::File << qint64(3) << QStringLiteral("the reason");
    QTest::newRow("exit status, silent") << QByteArray("exit 4\n") << Form::File << qint64(4)
                                         << QStringLiteral("exited with status 4");
    QTest::newRow("folder form exit") << QByteArray("echo broken >&2; exit 1\n") << Form::Folder << qint64(1)
                                      << QStringLiteral("broken");
    // "$$" is the shell's own process number, so the script itself dies by the signal. With
    // SIGSEGV as 11 the text ends in "signal 11", and the workflow's name comes from the first
    // word of the row's name.
    QTest::newRow("crash") << QByteArray("kill -SEGV $$\n") << Form::File << workflow_errors::crashed
                           << QStringLiteral("crash.workflow was ended by signal %1").arg(SIGSEGV);
    // The wording of a failed start is left open, so the empty description here means that the
    // text isn't compared.
    QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/interpreter\n") << Form::File
                                         << workflow_errors::failedToStart << QString();
}

void Test_processworkflowengine::failures()
{
    QFETCH(QByteArray, body);
    QFETCH(Form, form);
    QFETCH(qint64, code);
    QFETCH(QString, description);
    // The first word of the row's name becomes the file name, for instance "exit status, silent"
    // gives "exit". The folder row starts with a different word, so its folder doesn't collide
    // with a script file of the same path.
    const QString name = QString::fromUtf8(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0);
    const WorkflowResult result = m_engine.run(writeWorkflow(name, body, form), {QStringLiteral("/tmp/in.pdf")});
    QVERIFY(result.isError());
    QCOMPARE(result.error().domain, QStringLiteral("workflow"));
    QCOMPARE(result.error().code, code);
    if (!description.isEmpty())
        QCOMPARE(result.error().description, description);
    // Also covers the row without an expected text: an error has to tell the user something.
    QVERIFY(!result.error().description.isEmpty());
}

void Test_processworkflowengine::notExecutableIsRefused_data()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("file") << Form::File;
    QTest::newRow("folder") << Form::Folder;
}

void Test_processworkflowengine::notExecutableIsRefused()
{
    QFETCH(Form, form);
    const QString marker = m_dir.filePath(QStringLiteral("ran"));
    // The script would create the marker if it ran, for instance by way of "sh script", which
    // needs no execute bit.
    const QString workflow = writeWorkflow(QStringLiteral("plain"), "touch '" + QFile::encodeName(marker) + "'\n", form, false);
    const WorkflowResult result = m_engine.run(workflow, {});
    QVERIFY(result.isError());
    // A refusal carries its own domain and code, so callers can tell it from the "workflow" errors
    // that a started or missing workflow gives.
    QCOMPARE(result.error().domain, QStringLiteral("com.apple.Automator"));
    QCOMPARE(result.error().code, qint64(-222));
    QVERIFY(!QFile::exists(marker));

    // Neither a missing workflow nor a folder without its program is a refusal.
    QVERIFY(QFile::remove(form == Form::File ? workflow : workflow + QStringLiteral("/run")));
    const WorkflowResult missing = m_engine.run(workflow, {});
    QCOMPARE(missing.error().domain, QStringLiteral("workflow"));
    QCOMPARE(missing.error().code, workflow_errors::notFound);
}

void Test_processworkflowengine::hungWorkflowIsStoppedWithItsChildren_data()
{
    QTest::addColumn<QByteArray>("prologue");
    QTest::newRow("stops on SIGTERM") << QByteArray();
    // An ignored signal stays ignored in the programs a shell starts, so here neither the shell
    // nor its sleeps end on SIGTERM. Stopping them takes a signal that can't be ignored.
    QTest::newRow("ignores SIGTERM") << QByteArray("trap '' TERM\n");
}

void Test_processworkflowengine::hungWorkflowIsStoppedWithItsChildren()
{
    QFETCH(QByteArray, prologue);
    // Long enough for the script to note its child's number even on a loaded machine.
    Settings::standard().setValue(QStringLiteral("workflow_timeout"), 2);
    const QString pidFile = m_dir.filePath(QStringLiteral("grandchild.pid"));
    // A number left by the previous row could otherwise pass for the one of this run.
    QFile::remove(pidFile);
    // The background sleep is a grandchild of this process and "$!" is its number. The endless
    // loop keeps the shell itself busy, so the run ends by the time limit alone.
    const QString workflow = writeWorkflow(QStringLiteral("hung"), prologue + "sleep 600 &\necho $! > '" + QFile::encodeName(pidFile)
                                                                           + "'\nwhile :; do sleep 1; done\n");
    // This has to come before run(). QTest fails the test if the announced warning doesn't appear,
    // so it is a check as well as a silencer.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^workflow .*hung.workflow ran longer than 2 seconds")));
    const WorkflowResult result = m_engine.run(workflow, {});
    QVERIFY(result.isError());
    QCOMPARE(result.error().domain, QStringLiteral("workflow"));
    QCOMPARE(result.error().code, workflow_errors::timedOut);
    QVERIFY2(result.error().description.contains(QLatin1String("timed out")), qPrintable(result.error().description));

    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    // toLongLong() gives 0 for an empty or broken file, and polling that number would prove
    // nothing.
    QVERIFY(grandchild > 0);
    // The orphan is reaped by whoever adopts it, on its own schedule.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 10000);
}

void Test_processworkflowengine::floodedOutputIsCapped()
{
    // Each stream gets 8 MB, far more than a pipe holds, so the script reaches its last lines only
    // if the engine keeps reading both past its limit. The reason comes last, which means the end
    // of standard error must be kept.
    const QString workflow = writeWorkflow(QStringLiteral("chatty"),
                                           "echo /tmp/first.pdf\n"
                                           "yes /tmp/another-line.pdf | head -c 8000000\n"
                                           "yes 'noise on stderr' | head -c 8000000 >&2\n"
                                           "echo 'the real reason' >&2\n"
                                           "exit 2\n");
    const WorkflowResult failed = m_engine.run(workflow, {});
    QVERIFY(failed.isError());
    QCOMPARE(failed.error().description, QStringLiteral("the real reason"));

    // The same name again, so this script replaces the failing one.
    const QString succeeding = writeWorkflow(QStringLiteral("chatty"), "echo /tmp/first.pdf\nyes /tmp/another-line.pdf | head -c 8000000\n");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^workflow .*chatty.workflow printed more than")));
    const WorkflowResult result = m_engine.run(succeeding, {});
    QVERIFY(!result.isError());
    const QVariantList items = result.value().toList();
    QCOMPARE(items.first().toString(), QStringLiteral("/tmp/first.pdf"));
    qsizetype kept = 0;
    for (const QVariant &item : items) {
        // The cap must not leave a fragment that starts in the middle of a line, as that would
        // look like a relative path.
        QCOMPARE(item.toString().left(5), QStringLiteral("/tmp/"));
        // The 1 stands for the line break, so "/tmp/first.pdf" counts as 15.
        kept += item.toString().size() + 1;
    }
    QVERIFY(kept <= ProcessWorkflowEngine::outputLimit);
    // The lower bound catches a cap that throws away far more than the excess.
    QVERIFY(kept > ProcessWorkflowEngine::outputLimit / 2);
}

void Test_processworkflowengine::standardInputIsClosed()
{
    // cat returns at once when its input is at an end. With an open input it would wait, and the
    // path after it wouldn't be printed before the time limit.
    const WorkflowResult result = m_engine.run(writeWorkflow(QStringLiteral("reader"), "cat; echo /tmp/after-input.pdf\n"), {});
    QVERIFY(!result.isError());
    QCOMPARE(result.value().toList(), QVariantList {QStringLiteral("/tmp/after-input.pdf")});
}

// The tests need an event loop but no display, hence the main function without a GUI. The moc file
// is included because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(Test_processworkflowengine)
#include "tst_processworkflowengine.moc"
