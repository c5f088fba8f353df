/*
 * Runs small shell scripts as workflow plug-ins and checks what they receive, what is made of
 * their output and how failures are told. Each script writes the path and content of its input to
 * files in the test world before its own body runs, so those files show whether it ran and on
 * what. Results come back through the workflow engine registered for the class: output paths
 * become deliveries, a failed run becomes an error and a refused one a question. The records are
 * deleted before each test, because some tests rely on their absence.
 */
#include "delivery/pluginfileprocessor.h"

#include "deliveryfixture.h"
#include "foundation/globalenv.h"
#include "foundation/settings.h"
#include "platform/processworkflowengine.h"
#include "platform/workflowengine.h"
#include "support/scriptedmessagesport.h"

#include <QUrl>

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

namespace {

// The text includes the line break and is compared exactly with the question that was asked.
const QString refusal = u"Tolvaran is unable to execute this action\nYou might not have a permission to load 3rd party actions."_s;

} // namespace

class Test_pluginfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workflowGetsTheFile_data();
    void workflowGetsTheFile();
    void bannerCarriesTheWorkflowsOutput_data();
    void bannerCarriesTheWorkflowsOutput();
    void missingPluginIsAnAlert();
    void aProgramOutsideThePluginFoldersNeverRuns_data();
    void aProgramOutsideThePluginFoldersNeverRuns();
    void failedRunIsNotDelivered();
    void refusedWorkflowCanLeadToTheHelpPage_data();
    void refusedWorkflowCanLeadToTheHelpPage();
    void resultPathOfEachKind_data();
    void resultPathOfEachKind();

private:
    // A plug-in in the user's folder that records its input's path and content, then runs body.
    QString plugin(const QString &name, const QByteArray &body, bool executable = true) const
    {
        // f() fills in the plug-in folder. The workflow is a single script file here, not a
        // folder.
        const QString path = f(u"${APP_SUPPORT_PLUGINS}"_s) + u'/' + name + u".workflow"_s;
        const QByteArray record = QFile::encodeName(m_world->path(u"input"_s));
        // The input is recorded before the body, so a body that exits with an error still leaves
        // its trace. The record path stands in single quotes and must not contain one itself.
        // printf adds no line end, so the path can be compared as it is.
        writeFile(path, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\ncat \"$1\" > '" + record + ".content'\n" + body);
        // Without the execute permission the plug-in is found but its run is refused, which is how
        // the help page test gets its case.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            permissions |= QFileDevice::ExeOwner;
        QFile::setPermissions(path, permissions);
        return path;
    }
    QString inputSeen() const { return QString::fromUtf8(readFile(m_world->path(u"input"_s))); }
    QByteArray contentSeen() const { return readFile(m_world->path(u"input.content"_s)); }

    std::unique_ptr<DeliveryWorld> m_world;
    std::unique_ptr<ScriptedMessagesPort> m_port;
    // The engine is registered by its address, so it has to live as long as workflows are run.
    ProcessWorkflowEngine m_engine;
};

void Test_pluginfileprocessor::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
    setWorkflowEngine(&m_engine);
}

void Test_pluginfileprocessor::init()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    // A record from an earlier test would look like a run that never took place in this one.
    QFile::remove(m_world->path(u"input"_s));
    QFile::remove(m_world->path(u"input.content"_s));
}

void Test_pluginfileprocessor::cleanup()
{
    m_port.reset();
    m_world->removeTool(u"xdg-open"_s);
    Settings::standard().removeValue(u"workflow_help_url"_s);
}

void Test_pluginfileprocessor::workflowGetsTheFile_data()
{
    QTest::addColumn<bool>("reusePath");
    QTest::newRow("the prepared file itself") << true;
    QTest::newRow("a copy under the delivered name") << false;
}

void Test_pluginfileprocessor::workflowGetsTheFile()
{
    QFETCH(bool, reusePath);
    plugin(u"Keep"_s, QByteArray());
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-Minutes"_s);
    PluginFileProcessor processor;
    // With the context below, the pattern gives "Minutes (alice).pdf": "%t" takes the title and
    // "%u" the user.
    processor.setName_pattern(u"%t (%u).pdf"_s);
    processor.setContext({{u"TITLE"_s, u"Minutes"_s}, {u"USER"_s, u"alice"_s}});
    processor.setConfig({{u"plugin_name"_s, u"Keep"_s}, {u"reuse_path"_s, reusePath}});
    QVERIFY(processor.processFile(job));
    QCOMPARE(contentSeen(), readFile(job));
    // With the path reused, the workflow gets the job under its raw name and the pattern is not
    // applied. Otherwise it gets a copy in a different folder under the delivered name.
    if (reusePath) {
        QCOMPARE(inputSeen(), job);
    } else {
        QCOMPARE(QFileInfo(inputSeen()).fileName(), u"Minutes (alice).pdf"_s);
        QVERIFY(QFileInfo(inputSeen()).absolutePath() != QFileInfo(job).absolutePath());
    }
    // Nothing was put in a folder of the user's.
    QVERIFY(filesIn(m_world->path(u"home/Desktop"_s)).isEmpty());
    QCOMPARE(m_port->notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, u"Workflow Keepfinished"_s}}));
}

void Test_pluginfileprocessor::bannerCarriesTheWorkflowsOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("banner");
    // The script only prints the paths and creates no files, so the result is taken from the text
    // alone. Of two lines, the first one counts.
    QTest::newRow("two files") << QByteArray("echo \"$PWD/page-1.png\"\necho \"$PWD/page-2.png\"\n") << u"page-1.png"_s;
    // The URL has to be decoded, turning "out%20put.txt" into "out put.txt".
    QTest::newRow("a file URL") << QByteArray("echo \"file://$PWD/out%20put.txt\"\n") << u"out put.txt"_s;
}

void Test_pluginfileprocessor::bannerCarriesTheWorkflowsOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, banner);
    plugin(u"Pages"_s, output);
    PluginFileProcessor processor;
    processor.setConfig({{u"plugin_name"_s, u"Pages"_s}});
    QVERIFY(processor.processFile(m_world->job(u"jobs"_s, u"doc.pdf"_s)));
    // Two printed files still make one delivery.
    QCOMPARE(m_port->deliveries.size(), 1);
    QCOMPARE(m_port->deliveries.first().text, u"Workflow Pagesfinished"_s);
    QCOMPARE(QFileInfo(m_port->deliveries.first().path).fileName(), banner);
    QVERIFY(QFileInfo(m_port->deliveries.first().path).isAbsolute());
    // The result file is now what the workflow made, not the document it was given.
    QCOMPARE(processor.resultFile(), m_port->deliveries.first().path);
}

void Test_pluginfileprocessor::missingPluginIsAnAlert()
{
    PluginFileProcessor processor;
    processor.setConfig({{u"plugin_name"_s, u"Nowhere"_s}});
    // The alert names the plug-in as it was configured.
    QVERIFY(!processor.processFile(m_world->job(u"jobs"_s, u"doc.pdf"_s)));
    QCOMPARE(m_port->alerts, QStringList {u"no plugin found for Nowhere"_s});
    QVERIFY(m_port->notifications.isEmpty());
}

void Test_pluginfileprocessor::aProgramOutsideThePluginFoldersNeverRuns_data()
{
    QTest::addColumn<QString>("folder"); // where the program lies, below the world's root
    QTest::newRow("an executable elsewhere") << u"elsewhere"_s;
    QTest::newRow("a workflow elsewhere") << u"elsewhere/Keep.workflow"_s;
}

void Test_pluginfileprocessor::aProgramOutsideThePluginFoldersNeverRuns()
{
    QFETCH(QString, folder);
    // The same program in the user's folder runs (and would record its input).
    const QString inFolder = plugin(u"Keep"_s, QByteArray());
    // The first row becomes "elsewhere/run-me"; the second is used as it stands, so the workflow
    // ending alone does not open the way.
    const QString foreign = m_world->path(folder.endsWith(u".workflow"_s) ? folder : folder + u"/run-me"_s);
    QVERIFY(QDir().mkpath(QFileInfo(foreign).path()));
    QVERIFY(QFile::copy(inFolder, foreign));
    // The copy gets the same permissions as the original, so its place is the only reason left to
    // turn it down.
    QVERIFY(QFile::setPermissions(foreign, QFile::permissions(inFolder)));

    PluginFileProcessor processor;
    processor.setConfig({{u"plugin_name"_s, foreign}});
    QVERIFY(!processor.processFile(m_world->job(u"jobs"_s, u"doc.pdf"_s)));
    QCOMPARE(m_port->alerts, QStringList {u"no plugin found for "_s + foreign});
    // The copied script writes to the same record file, so a run from the foreign place would show
    // here.
    QVERIFY(!QFileInfo::exists(m_world->path(u"input"_s)));

    // The same processor now accepts a full path, because this one leads into the plug-in folder.
    // This shows that the refusal above was not about paths as such.
    processor.setConfig({{u"plugin_name"_s, inFolder}});
    QVERIFY(processor.processFile(m_world->job(u"jobs"_s, u"doc2.pdf"_s)));
    QVERIFY(QFileInfo::exists(m_world->path(u"input"_s)));
}

void Test_pluginfileprocessor::failedRunIsNotDelivered()
{
    // Both the exit code and the text on standard error must reach the error that is shown.
    plugin(u"Broken"_s, "echo 'cannot read the document' >&2\nexit 3\n");
    PluginFileProcessor processor;
    processor.setConfig({{u"plugin_name"_s, u"Broken"_s}});
    QVERIFY(!processor.processFile(m_world->job(u"jobs"_s, u"doc.pdf"_s)));
    QCOMPARE(m_port->errors.size(), 1);
    QCOMPARE(m_port->errors.first().code, 3);
    QVERIFY(m_port->errors.first().summary().contains(u"cannot read the document"_s));
    QVERIFY(m_port->notifications.isEmpty());
    QVERIFY(m_port->deliveries.isEmpty());
}

void Test_pluginfileprocessor::refusedWorkflowCanLeadToTheHelpPage_data()
{
    QTest::addColumn<bool>("findOutMore");
    QTest::newRow("Find Out More...") << true;
    QTest::newRow("Continue") << false;
}

void Test_pluginfileprocessor::refusedWorkflowCanLeadToTheHelpPage()
{
    QFETCH(bool, findOutMore);
    m_world->addTool(u"xdg-open"_s);
    Settings::standard().setValue(u"workflow_help_url"_s, u"https://help.example/actions?from=tolvaran"_s);
    // The script is written without the execute permission, which leads to the refusal.
    plugin(u"Foreign"_s, QByteArray(), false);
    // The answer has to be queued before the run, since the question is asked during it. True
    // stands for "Find Out More..." and false for "Continue".
    m_port->questionAnswers.enqueue(findOutMore);
    PluginFileProcessor processor;
    processor.setConfig({{u"plugin_name"_s, u"Foreign"_s}});
    // The delivery fails with either answer; the choice only decides whether the help page opens.
    QVERIFY(!processor.processFile(m_world->job(u"jobs"_s, u"doc.pdf"_s)));
    QCOMPARE(m_port->questions, QStringList {refusal});
    QCOMPARE(m_port->shown.last().defaultButton, u"Continue"_s);
    QCOMPARE(m_port->shown.last().otherButton, u"Find Out More..."_s);
    QVERIFY(m_port->notifications.isEmpty());
    // The page is opened by a separate program, so its argument is waited for, with the query part
    // of the address intact.
    if (findOutMore)
        QTRY_COMPARE(m_world->argumentsOf(u"xdg-open"_s), QStringList {u"https://help.example/actions?from=tolvaran"_s});
    else
        QVERIFY(m_world->argumentsOf(u"xdg-open"_s).isEmpty());
}

void Test_pluginfileprocessor::resultPathOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("path");
    const QVariant url = QUrl::fromLocalFile(u"/out/a b.png"_s);
    // Of several entries the first is taken, and a URL is turned into a local path with its space
    // kept.
    QTest::newRow("list of URLs") << 0 << QVariant(QVariantList {url, QUrl::fromLocalFile(u"/out/2.png"_s)}) << u"/out/a b.png"_s;
    QTest::newRow("list of paths") << 0 << QVariant(QVariantList {u"/out/1.txt"_s}) << u"/out/1.txt"_s;
    QTest::newRow("empty list") << 0 << QVariant(QVariantList {}) << QString();
    // A number in a variant can be converted to text, so the entry's type has to be looked at;
    // otherwise "1" would pass for a path.
    QTest::newRow("list of numbers") << 0 << QVariant(QVariantList {1, 2}) << QString();
    QTest::newRow("URL") << 1 << url << u"/out/a b.png"_s;
    QTest::newRow("text") << 2 << QVariant(u"/out/t.html"_s) << u"/out/t.html"_s;
    // A descriptor may hold a list, which is then treated like a plain one, or a single value that
    // is no path at all.
    QTest::newRow("descriptor list") << 3 << QVariant(QVariantList {u"/out/d.pdf"_s}) << u"/out/d.pdf"_s;
    QTest::newRow("descriptor number") << 3 << QVariant(7) << QString();
    QTest::newRow("nothing") << 4 << QVariant() << QString();
}

void Test_pluginfileprocessor::resultPathOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, path);
    WorkflowResult result;
    // These numbers belong to the table above only and pick the way the result is built. Any other
    // value leaves the result as it was constructed, which must give an empty path.
    switch (kind) {
    case 0:
        result = WorkflowResult::list(value.toList());
        break;
    case 1:
        result = WorkflowResult::url(value.toUrl());
        break;
    case 2:
        result = WorkflowResult::text(value.toString());
        break;
    case 3:
        result = WorkflowResult::descriptor(value);
        break;
    default:
        break;
    }
    QCOMPARE(PluginFileProcessor::resultPathOf(result), path);
}

QTEST_GUILESS_MAIN(Test_pluginfileprocessor)
#include "tst_pluginfileprocessor.moc"
