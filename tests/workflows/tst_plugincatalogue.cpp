/*
 * Exercises PluginCatalogue against folders, a session bus and an opener program of the test's
 * own: how it lists workflows, installs the samples, adds records and opens folders or the help
 * page. initTestCase() puts these surroundings in place through environment variables, so it has
 * to finish before a catalogue is used. init() then clears workflow folders, recorded launches,
 * shown folders and the help setting, because all tests share them. Most tests fill folders with
 * makeWorkflow(), call the catalogue and read its lists back. What leaves the process is seen from
 * the other end, by the fake file manager or in the files the opener writes.
 */
#include "workflows/plugincatalogue.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/settings.h"
#include "platform/processworkflowengine.h"
#include "store/context_ext.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "support/fakefilemanager.h"
#include "support/recordedopener.h"
#include "support/privatebus.h"
#include "support/throwawayfolders.h"
#include "workflows/workfloweditors.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Creates missing parent folders first, since opening a file does not. A failed check in here
// marks the running test as failed but returns only from this helper, so the caller still goes on.
void writeFile(const QString &path, const QByteArray &contents, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();
    // Adds the owner's execute right to the rights the new file already has.
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// A file that cannot be opened reads as empty, the same as an empty file.
// installPutsEverySampleInPlace() therefore asks whether the file is there before it compares
// contents.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A workflow in the folder: "Name" is an executable file, "Name/" a folder holding its "run".
void makeWorkflow(const QString &folder, const QString &entry)
{
    // The slash only marks the kind and is cut off: "Shipped/" becomes Shipped.workflow/run, while
    // "Beta" becomes the single file Beta.workflow.
    if (entry.endsWith(u'/'))
        writeFile(folder + u'/' + entry.chopped(1) + u".workflow/run"_s, "#!/bin/sh\necho \"$1\"\n", true);
    else
        writeFile(folder + u'/' + entry + u".workflow"_s, "#!/bin/sh\necho \"$1\"\n", true);
}

} // namespace

class Test_plugincatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pluginList_data();
    void pluginList();
    void filterList_data();
    void filterList();
    void listsAnnounceOnlyChanges();
    void refreshUpdatesTheAttachedEditors();

    void installPutsEverySampleInPlace();
    void installRestoresDeletedSamplesAndKeepsTheUsers_data();
    void installRestoresDeletedSamplesAndKeepsTheUsers();
    void installFailuresAreSilent_data();
    void installFailuresAreSilent();
    void installedSampleRuns();

    void addWorkflow_data();
    void addWorkflow();
    void addWorkflowIsOneUndoStep();
    void addWorkflowWithoutAContext();

    void goToFolders_data();
    void goToFolders();
    void goToActionIntegration();

private:
    QString path(const QString &name) const { return m_root.filePath(name); }
    QString resources() const { return path(u"resources"_s); }
    QList<QStringList> openerCalls(int count);

    QTemporaryDir m_root;
    QString m_calls;
    std::unique_ptr<PrivateBus> m_bus;
    // A connection object cannot be made without a name, so this one stands unconnected until
    // initTestCase() replaces it.
    QDBusConnection m_fileManagerBus {QString()};
    FakeFileManager m_fileManager;
};

void Test_plugincatalogue::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Comes first, so that the user folders asked for later lie under the temporary root and not
    // in the home of whoever runs the test.
    useThrowawayFolders(m_root);

    // Resources of the test's own: the real samples and information file, shipped folders filled per test.
    QVERIFY(QDir().mkpath(resources()));
    const QString source = QStringLiteral(TOLVARAN_SOURCE_RESOURCES);
    // Copies are used because the tests change this folder: they fill its PlugIns and Filters and
    // for a while rename SampleFilters.
    for (const QString &entry : {u"Info.plist"_s, u"SamplePlugins"_s, u"SampleFilters"_s})
        QVERIFY(cp_file(source + u'/' + entry, QUrl::fromLocalFile(resources() + u'/' + entry)));
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(resources()));
    // Shows that the variable has taken effect before a test relies on it.
    QCOMPARE(f(u"${APP_RESOURCES}"_s), resources());

    // The opener records each argument list it gets, NUL-separated, one file per launch.
    m_calls = path(u"calls"_s);
    QVERIFY(QDir().mkpath(m_calls));
    QVERIFY(test_support::writeRecordingProgram(path(u"bin/xdg-open"_s), m_calls));
    // The test's folder goes in front, so its xdg-open is found before an installed one. The rest
    // of the path stays, since a later test needs to find gs.
    qputenv("PATH", QFile::encodeName(path(u"bin"_s)) + ':' + qgetenv("PATH"));

    m_bus = std::make_unique<PrivateBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    // Qt keeps its session bus connection once it is made, so the address has to be in place
    // before the first use of that bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    m_fileManagerBus = m_bus->connect(u"file-manager"_s);
    // The object is put up before the service name is claimed, so a caller that finds the name
    // also finds the object behind it.
    QVERIFY(m_fileManagerBus.registerObject(u"/org/freedesktop/FileManager1"_s, &m_fileManager,
                                            QDBusConnection::ExportAllSlots));
    QVERIFY(m_fileManagerBus.registerService(u"org.freedesktop.FileManager1"_s));
}

void Test_plugincatalogue::init()
{
    for (const QString &folder : {PluginCatalogue::userPluginFolder(), resources() + u"/PlugIns"_s,
                                  resources() + u"/Filters"_s, m_calls}) {
        rm_file(folder);
    }
    // The loop above removed this folder along with its recordings; the opener needs it back to
    // write one file per launch.
    QVERIFY(QDir().mkpath(m_calls));
    m_fileManager.shown.clear();
    // goToActionIntegration() starts from a missing setting, so a value left behind would break
    // its first half.
    Settings::standard().removeValue(PluginCatalogue::actionIntegrationHelpKey());
}

// Undoes the set-up backwards: the object leaves the connection, the connection is dropped, and
// only then does the bus go.
void Test_plugincatalogue::cleanupTestCase()
{
    m_fileManagerBus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    m_fileManagerBus = QDBusConnection(QString());
    m_bus.reset();
}

QList<QStringList> Test_plugincatalogue::openerCalls(int count)
{
    return test_support::recordedCalls(m_calls, count);
}

void Test_plugincatalogue::pluginList_data()
{
    QTest::addColumn<QStringList>("shipped");
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("shipped sorted, separator, user sorted")
        << QStringList {u"Beta"_s, u"Alpha"_s} << QStringList {u"Zed"_s, u"Mid"_s}
        << QStringList {u"Alpha"_s, u"Beta"_s, u"---"_s, u"Mid"_s, u"Zed"_s};
    // The shipped entry gives way to the user's, so "Same" moves from the first part of the list
    // to the second.
    QTest::newRow("a user plug-in named like a shipped one is listed once, in the user part")
        << QStringList {u"Same"_s, u"Alpha"_s} << QStringList {u"Same"_s}
        << QStringList {u"Alpha"_s, u"---"_s, u"Same"_s};
    QTest::newRow("no user plug-ins: no separator")
        << QStringList {u"Beta"_s, u"Alpha"_s} << QStringList {} << QStringList {u"Alpha"_s, u"Beta"_s};
    QTest::newRow("no shipped plug-ins: no separator")
        << QStringList {} << QStringList {u"b"_s, u"A"_s} << QStringList {u"A"_s, u"b"_s};
    // The separator depends on what is left after duplicates are taken out. The only shipped
    // plug-in is replaced here, so the first part is empty and a separator would have nothing
    // above it.
    QTest::newRow("every shipped one replaced: no separator")
        << QStringList {u"X"_s} << QStringList {u"X"_s} << QStringList {u"X"_s};
    // Order goes by character code, where capitals come before small letters: "Banana" stands
    // ahead of "apple".
    QTest::newRow("sorted case-sensitively, capitals first")
        << QStringList {} << QStringList {u"apple"_s, u"Banana"_s, u"Apple"_s}
        << QStringList {u"Apple"_s, u"Banana"_s, u"apple"_s};
    QTest::newRow("folder workflows count; hidden ones and other files do not")
        << QStringList {u"Shipped/"_s} << QStringList {u"Folder/"_s, u".hidden"_s, u"File"_s}
        << QStringList {u"Shipped"_s, u"---"_s, u"File"_s, u"Folder"_s};
    // Names have to be taken literally. Read as a pattern, "[draft]" would stand for a single
    // letter out of that set and the workflow would not match its own name.
    QTest::newRow("names with glob characters and spaces")
        << QStringList {} << QStringList {u"[draft] *one*"_s, u"a?b"_s}
        << QStringList {u"[draft] *one*"_s, u"a?b"_s};
    // Folders are only made along with a workflow, so with both lists empty neither folder exists.
    QTest::newRow("no folders at all") << QStringList {} << QStringList {} << QStringList {};
}

void Test_plugincatalogue::pluginList()
{
    QFETCH(QStringList, shipped);
    QFETCH(QStringList, user);
    QFETCH(QStringList, expected);

    for (const QString &name : shipped)
        makeWorkflow(resources() + u"/PlugIns"_s, name);
    for (const QString &name : user)
        makeWorkflow(PluginCatalogue::userPluginFolder(), name);
    // Written only next to user workflows. In the other rows it would create the user folder and
    // spoil the case of there being none.
    if (!user.isEmpty())
        writeFile(PluginCatalogue::userPluginFolder() + u"/notes.txt"_s, "not a workflow");

    PluginCatalogue catalogue;
    catalogue.refreshPluginList();
    QCOMPARE(catalogue.allPluginFiles(), expected);
}

void Test_plugincatalogue::filterList_data()
{
    QTest::addColumn<QStringList>("shipped");
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<QStringList>("expected");

    // Lower-case names, so that the listing order is the same in every locale.
    QTest::newRow("the user's in listing order, then the shipped ones; no separator")
        << QStringList {u"mid"_s, u"beta"_s} << QStringList {u"zeta"_s, u"alpha"_s}
        << QStringList {u"alpha"_s, u"zeta"_s, u"beta"_s, u"mid"_s};
    // The user's "b" leads and the shipped "b" is dropped, leaving "a" and "c" after it. Plug-ins
    // are arranged the other way round, with the shipped ones first.
    QTest::newRow("a name in both appears once, at the user's place")
        << QStringList {u"a"_s, u"b"_s, u"c"_s} << QStringList {u"b"_s}
        << QStringList {u"b"_s, u"a"_s, u"c"_s};
    QTest::newRow("only shipped ones") << QStringList {u"b/"_s, u"a"_s} << QStringList {} << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("no folders at all") << QStringList {} << QStringList {} << QStringList {};
}

void Test_plugincatalogue::filterList()
{
    QFETCH(QStringList, shipped);
    QFETCH(QStringList, user);
    QFETCH(QStringList, expected);

    for (const QString &name : shipped)
        makeWorkflow(resources() + u"/Filters"_s, name);
    for (const QString &name : user)
        makeWorkflow(PluginCatalogue::userFilterFolder(), name);

    PluginCatalogue catalogue;
    catalogue.refreshPluginList();
    QCOMPARE(catalogue.allFilterFiles(), expected);
    // Reads the list by its property name as well, the way code that goes through the meta-object
    // system gets it.
    QCOMPARE(catalogue.property("allFilterFiles").toStringList(), expected);
}

void Test_plugincatalogue::listsAnnounceOnlyChanges()
{
    PluginCatalogue catalogue;
    QSignalSpy plugins(&catalogue, &PluginCatalogue::allPluginFilesChanged);
    QSignalSpy filters(&catalogue, &PluginCatalogue::allFilterFilesChanged);

    makeWorkflow(PluginCatalogue::userPluginFolder(), u"Mine"_s);
    catalogue.refreshPluginList();
    // Nothing changed on disk since the last refresh, so this one has to stay silent: the count
    // remains 1.
    catalogue.refreshPluginList();
    QCOMPARE(plugins.count(), 1);
    QCOMPARE(filters.count(), 0);

    // The same name as the plug-in on purpose: the two lists are compared and announced
    // separately, so only the filter signal fires now.
    makeWorkflow(PluginCatalogue::userFilterFolder(), u"Mine"_s);
    catalogue.refreshPluginList();
    QCOMPARE(plugins.count(), 1);
    QCOMPARE(filters.count(), 1);
}

void Test_plugincatalogue::refreshUpdatesTheAttachedEditors()
{
    PluginCatalogue catalogue;
    // The editors are declared after the catalogue and so are destroyed before it, while it still
    // knows them.
    PluginEditor plugins;
    FilterEditor filters;
    catalogue.setPluginEditor(&plugins);
    catalogue.setFilterEditor(&filters);
    // Attaching works in both directions: the editor can name its catalogue without being told
    // separately.
    QCOMPARE(plugins.catalogue(), &catalogue);
    QCOMPARE(filters.catalogue(), &catalogue);

    makeWorkflow(PluginCatalogue::userPluginFolder(), u"Mine"_s);
    makeWorkflow(PluginCatalogue::userFilterFolder(), u"Theirs"_s);
    // One refresh reaches both editors, each with entries of its own kind only.
    catalogue.refreshPluginList();
    QCOMPARE(plugins.plugins().size(), 1);
    QCOMPARE(plugins.plugins().first().toMap().value(u"name"_s), u"Mine"_s);
    QCOMPARE(filters.filters().size(), 1);
    QCOMPARE(filters.filters().first().toMap().value(u"name"_s), u"Theirs"_s);

    // An editor that has gone is simply no longer refreshed.
    {
        PluginEditor shortLived;
        catalogue.setPluginEditor(&shortLived);
    }
    // No check follows because coming through the call is the result: the catalogue must not reach
    // for the editor destroyed at the end of the block.
    catalogue.refreshPluginList();
}

void Test_plugincatalogue::installPutsEverySampleInPlace()
{
    PluginCatalogue catalogue;
    catalogue.installWorkflows();

    // Pairs each sample with the name it is installed under. Several are renamed on the way, for
    // example FlattenPlugin, which becomes "Save as Flat PDF".
    const struct
    {
        QString source;
        QString installed;
    } expected[] = {
        {u"SamplePlugins/SaveAsImage.workflow"_s, PluginCatalogue::userPluginFolder() + u"/Save as Image.workflow"_s},
        {u"SamplePlugins/SaveAsText.workflow"_s, PluginCatalogue::userPluginFolder() + u"/Save as Text.workflow"_s},
        {u"SamplePlugins/SaveAsWebPage.workflow"_s, PluginCatalogue::userPluginFolder() + u"/Save as WebPage.workflow"_s},
        {u"SamplePlugins/FlattenPlugin.workflow"_s, PluginCatalogue::userPluginFolder() + u"/Save as Flat PDF.workflow"_s},
        {u"SampleFilters/Monochrome.workflow"_s, PluginCatalogue::userFilterFolder() + u"/Monochrome.workflow"_s},
        {u"SampleFilters/CMYK color.workflow"_s, PluginCatalogue::userFilterFolder() + u"/CMYK color.workflow"_s},
        {u"SampleFilters/Grayscale color.workflow"_s, PluginCatalogue::userFilterFolder() + u"/Grayscale color.workflow"_s},
        {u"SampleFilters/PDF X-3.workflow"_s, PluginCatalogue::userFilterFolder() + u"/PDF X-3.workflow"_s},
        {u"SampleFilters/FlattenFilter.workflow"_s, PluginCatalogue::userFilterFolder() + u"/Flatten PDF.workflow"_s},
    };
    for (const auto &sample : expected) {
        const QFileInfo installed(sample.installed);
        QVERIFY2(installed.isFile(), qPrintable(sample.installed));
        // Workflows are started as programs, so a copy with the right contents but without the
        // execute right would be of no use.
        QVERIFY2(installed.isExecutable(), qPrintable(sample.installed));
        QCOMPARE(readAll(sample.installed), readAll(resources() + u'/' + sample.source));
    }
    // The table only shows that the expected files are there; the counts also catch one too many.
    QCOMPARE(QDir(PluginCatalogue::userPluginFolder()).entryList(QDir::Files).size(), 4);
    QCOMPARE(QDir(PluginCatalogue::userFilterFolder()).entryList(QDir::Files).size(), 5);

    // The lists were rebuilt with what was installed.
    QCOMPARE(catalogue.allPluginFiles(),
             (QStringList {u"Save as Flat PDF"_s, u"Save as Image"_s, u"Save as Text"_s, u"Save as WebPage"_s}));
    // Filters are checked by number and by one name, because their order follows the folder
    // listing, which can vary with the locale.
    QCOMPARE(catalogue.allFilterFiles().size(), 5);
    QVERIFY(catalogue.allFilterFiles().contains(u"Flatten PDF"_s));
}

void Test_plugincatalogue::installRestoresDeletedSamplesAndKeepsTheUsers_data()
{
    QTest::addColumn<QString>("occupant"); // what the user put at "Flatten PDF.workflow"

    QTest::newRow("changed file") << u"file"_s;
    QTest::newRow("folder workflow of the user") << u"folder"_s;
    QTest::newRow("dangling symbolic link") << u"link"_s;
}

void Test_plugincatalogue::installRestoresDeletedSamplesAndKeepsTheUsers()
{
    QFETCH(QString, occupant);

    PluginCatalogue catalogue;
    catalogue.installWorkflows();
    const QString filters = PluginCatalogue::userFilterFolder();
    const QString monochrome = filters + u"/Monochrome.workflow"_s;
    const QString flatten = filters + u"/Flatten PDF.workflow"_s;
    // Both samples are deleted, but only the place of Flatten PDF is taken again below. The next
    // install therefore has one sample to restore and one place to leave alone.
    QVERIFY(QFile::remove(monochrome));
    QVERIFY(QFile::remove(flatten));
    if (occupant == u"file"_s)
        writeFile(flatten, "#!/bin/sh\necho mine\n", true);
    else if (occupant == u"folder"_s)
        writeFile(flatten + u"/run"_s, "#!/bin/sh\necho mine\n", true);
    else
        QVERIFY(QFile::link(path(u"nowhere"_s), flatten));

    // The next start.
    PluginCatalogue next;
    next.installWorkflows();
    QCOMPARE(readAll(monochrome), readAll(resources() + u"/SampleFilters/Monochrome.workflow"_s));
    QVERIFY(QFileInfo(monochrome).isExecutable());
    if (occupant == u"file"_s) {
        QCOMPARE(readAll(flatten), QByteArray("#!/bin/sh\necho mine\n"));
    } else if (occupant == u"folder"_s) {
        // Copying a sample onto an existing folder could drop it inside, so the folder must still
        // hold nothing but its own file.
        QCOMPARE(QDir(flatten).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {u"run"_s});
    } else {
        // A dangling link looks like a missing file to a check that follows links. A copy made on
        // that ground would go through the link and create its target, so the target must still be
        // absent and the link unchanged.
        QCOMPARE(QFileInfo(flatten).symLinkTarget(), path(u"nowhere"_s));
        QVERIFY(!QFileInfo::exists(path(u"nowhere"_s)));
    }
}

void Test_plugincatalogue::installFailuresAreSilent_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("the filter samples are missing") << u"no samples"_s;
    QTest::newRow("a file stands where the filter folder belongs") << u"file for folder"_s;
}

void Test_plugincatalogue::installFailuresAreSilent()
{
    QFETCH(QString, fault);

    // The samples are moved aside and not deleted, since the tests that follow need them again.
    const QString samples = resources() + u"/SampleFilters"_s;
    const QString aside = resources() + u"/SampleFilters.aside"_s;
    if (fault == u"no samples"_s)
        QVERIFY(QDir().rename(samples, aside));
    else
        writeFile(PluginCatalogue::userFilterFolder(), "in the way");

    PluginCatalogue catalogue;
    // From here on a warning of any wording fails the test. It is set after the preparation, so it
    // covers the catalogue's work.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    catalogue.installWorkflows();
    // The surroundings are repaired before anything is compared. A failed comparison leaves the
    // function at once and would otherwise pass the damage on to later tests.
    if (fault == u"no samples"_s)
        QVERIFY(QDir().rename(aside, samples));
    else
        QVERIFY(QFile::remove(PluginCatalogue::userFilterFolder()));

    // The plug-ins went in all the same.
    QCOMPARE(catalogue.allPluginFiles().size(), 4);
    // The trouble with the filters stays with the filters: their list is empty while the four
    // plug-ins are listed.
    QCOMPARE(catalogue.allFilterFiles(), QStringList {});
}

void Test_plugincatalogue::installedSampleRuns()
{
    PluginCatalogue catalogue;
    catalogue.installWorkflows();

    // The space in the name shows that the path reaches the sample as one argument.
    const QString input = path(u"in/tiny page.pdf"_s);
    // One page with a filled blue square, which gs turns into the PDF that the filter is given.
    writeFile(path(u"in/page.ps"_s), "0 0 1 setrgbcolor 72 72 200 200 rectfill showpage\n");
    QProcess gs;
    gs.start(u"gs"_s, {u"-q"_s, u"-dSAFER"_s, u"-dBATCH"_s, u"-dNOPAUSE"_s, u"-sDEVICE=pdfwrite"_s,
                       u"-sOutputFile="_s + input, path(u"in/page.ps"_s)});
    // Waits without a time limit, so a slow machine does not fail the test.
    QVERIFY(gs.waitForFinished(-1));
    QCOMPARE(gs.exitCode(), 0);

    ProcessWorkflowEngine engine;
    // Runs the installed copy through the real engine, so its execute right and the script itself
    // are both put to use.
    const WorkflowResult result = engine.run(PluginCatalogue::userFilterFolder() + u"/Grayscale color.workflow"_s, {input});
    QVERIFY2(!result.isError(), qPrintable(result.error().summary()));
    const QVariantList outputs = result.value().toList();
    QCOMPARE(outputs.size(), 1);
    const QString output = outputs.first().toString();
    // Only the leading mark of a PDF is checked, not whether the colours were converted.
    QVERIFY2(readAll(output).startsWith("%PDF-"), qPrintable(output));
}

void Test_plugincatalogue::addWorkflow_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain title") << u"Save as Text"_s << u"Save as Text"_s;
    // Space, tab, carriage return and line feed are taken off both ends.
    QTest::newRow("white space trimmed from the name only") << u" \t\r\nSave as Image \n"_s << u"Save as Image"_s;
    // A no-break space and an em space count as white space to QString::trimmed(), so a name cut
    // with that function would lose them and fail this row.
    QTest::newRow("other white space stays") << u"\u00a0Odd\u2003"_s << u"\u00a0Odd\u2003"_s;
}

void Test_plugincatalogue::addWorkflow()
{
    QFETCH(QString, title);
    QFETCH(QString, name);

    DestinationStore store(path(u"store-add"_s));
    ManagedObjectContext *context = store.managedObjectContext();
    QVERIFY(context);

    PluginCatalogue catalogue;
    QSignalSpy selections(&catalogue, &PluginCatalogue::selectRecordRequested);
    ManagedObject *record = catalogue.addWorkflow(title, context);
    QVERIFY(record);
    // The same title a second time has to give a second record with an identifier of its own, not
    // the first one again.
    ManagedObject *other = catalogue.addWorkflow(title, context);

    QCOMPARE(record->valueForKey(u"name"_s).toString(), name);
    QCOMPARE(record->valueForKey(u"type"_s).toString(), u"X"_s);
    QCOMPARE(record->boolForKey(u"in_menu"_s), true);
    QCOMPARE(record->integerForKey(u"order"_s), 0);
    QCOMPARE(record->valueForKey(u"name_pattern"_s).toString(), u"%t.pdf"_s);
    // The configuration keeps the title untouched, while the name above is trimmed. For the second
    // row the two differ by the white space at both ends.
    QCOMPARE(record->valueForKey(u"config"_s).toMap(), (QVariantMap {{u"plugin_name"_s, title}}));
    const QString recid = record->valueForKey(u"recid"_s).toString();
    // Capital hexadecimal digits in groups of 8, 4, 4, 4 and 12, without the braces that QUuid
    // writes by default.
    QVERIFY2(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s).match(recid).hasMatch(),
             qPrintable(recid));
    QVERIFY(other->valueForKey(u"recid"_s).toString() != recid);
    QCOMPARE(entities(context, u"Destination"_s, "type == 'X'")->size(), 2);

    // The selection follows on the event loop, not before the caller has gone on.
    QCOMPARE(selections.count(), 0);
    // Waiting runs the event loop, which delivers both requests, in the order in which the records
    // were added.
    QTRY_COMPARE(selections.count(), 2);
    QCOMPARE(selections.at(0).at(0).value<ManagedObject *>(), record);
    QCOMPARE(selections.at(1).at(0).value<ManagedObject *>(), other);
}

void Test_plugincatalogue::addWorkflowIsOneUndoStep()
{
    DestinationStore store(path(u"store-undo"_s));
    ManagedObjectContext *context = store.managedObjectContext();
    QVERIFY(context);
    // A new store may already hold destinations, so the test compares with this number and not
    // with zero.
    const qsizetype before = entities(context, u"Destination"_s, "TRUEPREDICATE")->size();

    PluginCatalogue catalogue;
    QVERIFY(catalogue.addWorkflow(u"Save as Text"_s, context));
    QCOMPARE(entities(context, u"Destination"_s, "TRUEPREDICATE")->size(), before + 1);
    // Adding sets several values on the record, yet a single undo has to take all of it back. The
    // last check confirms that no further step is left on the stack.
    context->undoManager()->undo();
    QCOMPARE(entities(context, u"Destination"_s, "TRUEPREDICATE")->size(), before);
    QVERIFY(!context->undoManager()->canUndo());
}

void Test_plugincatalogue::addWorkflowWithoutAContext()
{
    PluginCatalogue catalogue;
    QCOMPARE(catalogue.addWorkflow(u"Save as Text"_s, nullptr), nullptr);
}

void Test_plugincatalogue::goToFolders_data()
{
    QTest::addColumn<bool>("filters");
    QTest::addColumn<QString>("folder");

    // Rows are built after initTestCase() has run, so these are already the redirected folders.
    QTest::newRow("plug-ins") << false << PluginCatalogue::userPluginFolder();
    QTest::newRow("filters") << true << PluginCatalogue::userFilterFolder();
}

void Test_plugincatalogue::goToFolders()
{
    QFETCH(bool, filters);
    QFETCH(QString, folder);

    PluginCatalogue catalogue;
    if (filters)
        catalogue.goToFilters();
    else
        catalogue.goToPlugins();
    // The request travels over the bus and the fake answers from this thread's event loop, so the
    // test has to keep that loop running while it waits.
    QTRY_COMPARE(m_fileManager.shown.size(), 1);
    // The file manager is handed addresses, not paths, with special characters percent-encoded.
    QCOMPARE(m_fileManager.shown.first(), QStringList {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    // init() had removed the plug-in folder, so going to it must also have created it.
    QVERIFY(QFileInfo(folder).isDir());
}

void Test_plugincatalogue::goToActionIntegration()
{
    PluginCatalogue catalogue;
    QTest::ignoreMessage(QtWarningMsg, "no help page to open: the setting action_integration_help_url is not set");
    catalogue.goToActionIntegration();

    // The setting is looked up at each call: the same catalogue that found none before now opens
    // the address.
    Settings::standard().setValue(PluginCatalogue::actionIntegrationHelpKey(), u"https://example.org/help/actions"_s);
    catalogue.goToActionIntegration();
    // Only the call made with the address was recorded.
    QCOMPARE(openerCalls(1), QList<QStringList> {QStringList {u"https://example.org/help/actions"_s}});
}

// Bus calls and the delayed selection need an event loop but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(Test_plugincatalogue)
#include "tst_plugincatalogue.moc"
