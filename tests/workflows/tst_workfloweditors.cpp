/*
 * Runs the plug-in editor and the filter editor on real files in a temporary tree and checks which
 * workflows they list, which removals they carry out or refuse, and which paths they hand to the
 * desktop. Table-driven cases go through a small adapter that picks the editor from a kind string.
 * The user folders, the resources folder and PATH are redirected once, before an editor is made,
 * and the folders are emptied again before each row. Launches are seen through a recording
 * xdg-open on PATH, whose files are read back as argument lists.
 */
#include "workflows/workfloweditors.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "support/recordedopener.h"
#include "support/throwawayfolders.h"
#include "workflows/plugincatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A failed QVERIFY in here records the failure and leaves only this helper, so the calling test
// still runs on. The execute bit is set on plain text files too, so a file that an editor leaves
// out or refuses is not left out for want of that bit.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// Gives an empty array for a file that cannot be opened, so comparing the result with known
// non-empty contents also fails when the file has been deleted.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "Name" makes an executable file "Name.workflow", "Name/" a folder workflow with a nested tree.
QString makeWorkflow(const QString &folder, const QString &entry)
{
    // The trailing slash is cut before the suffix is added: "ant/" becomes the folder
    // "ant.workflow", while "mid" becomes the file "mid.workflow".
    if (entry.endsWith(u'/')) {
        const QString workflow = folder + u'/' + entry.chopped(1) + u".workflow"_s;
        writeFile(workflow + u"/run"_s, "#!/bin/sh\n");
        // The nested file keeps the folder from being removable by a plain rmdir, so a removal has
        // to be recursive to succeed.
        writeFile(workflow + u"/data/deeper/notes.txt"_s, "kept with the workflow");
        return workflow;
    }
    const QString workflow = folder + u'/' + entry + u".workflow"_s;
    writeFile(workflow, "#!/bin/sh\n");
    return workflow;
}

// Keeps the order of the entries, because the listing tests compare order as well. An entry
// without a name shows up as an empty string instead of being skipped.
QStringList names(const QVariantList &entries)
{
    QStringList result;
    for (const QVariant &entry : entries)
        result << entry.toMap().value(u"name"_s).toString();
    return result;
}

// The two editors behind one interface, so that a table can run the same case on either.
struct EditorUnderTest
{
    std::unique_ptr<WorkflowEditor> editor;
    QString folder;

    QVariantList list() const
    {
        // qobject_cast gives null for a FilterEditor. The static_cast after it is valid only
        // because editorFor() makes no third kind of editor; a new kind needs its own branch in
        // all three methods.
        if (auto *plugins = qobject_cast<PluginEditor *>(editor.get()))
            return plugins->plugins();
        return static_cast<FilterEditor *>(editor.get())->filters();
    }
    void remove(const QString &path) const
    {
        if (auto *plugins = qobject_cast<PluginEditor *>(editor.get()))
            plugins->removePlugin(path);
        else
            static_cast<FilterEditor *>(editor.get())->removeFilter(path);
    }
    void editName(const QString &name) const
    {
        if (auto *plugins = qobject_cast<PluginEditor *>(editor.get()))
            plugins->editPluginName(name);
        else
            static_cast<FilterEditor *>(editor.get())->editFilterName(name);
    }
};

// Any kind other than "plug-ins" gives the filter editor, a misspelt one included. The folder is
// worked out from the path variable and not asked of the editor, so the tests compare the editor
// with an independent value.
EditorUnderTest editorFor(const QString &kind)
{
    if (kind == u"plug-ins"_s)
        return {std::make_unique<PluginEditor>(), f(u"${APP_SUPPORT_PLUGINS}"_s)};
    // The filter folder lies inside the plug-in folder. The two editors therefore share part of a
    // tree, and each must keep to the direct children of its own folder.
    return {std::make_unique<FilterEditor>(), f(u"${APP_SUPPORT_PLUGINS}/Filters"_s)};
}

} // namespace

// Qt Test calls a _data function once, before init() runs for the first row, and init() again
// before each further row. Data functions may therefore build paths, but files they made in the
// emptied folders would be gone by the time the test runs.
class Test_workfloweditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void lists_data();
    void lists();
    void showEditorRefreshesAndAsksForTheWindow();

    void removal_data();
    void removal();
    void removalOfWhatIsGoneStillRefreshes();
    void removalOutsideTheFolderIsRefused_data();
    void removalOutsideTheFolderIsRefused();
    void removingALinkLeavesItsTarget_data();
    void removingALinkLeavesItsTarget();
    void removalRefreshesTheCatalogue();

    void editName_data();
    void editName();
    void editPath();

private:
    QString path(const QString &name) const { return m_root.filePath(name); }
    QList<QStringList> openerCalls(int count);

    QTemporaryDir m_root;
    QString m_calls;
};

void Test_workfloweditors::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    QVERIFY(QDir().mkpath(path(u"resources"_s)));
    QVERIFY(QFile::copy(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/Info.plist"), path(u"resources/Info.plist"_s)));
    // Set before the first editor exists, like the folder redirection above, so that path
    // variables expanded later lead into the temporary tree.
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(path(u"resources"_s)));

    // The opener records each argument list it gets, NUL-separated, one file per launch.
    m_calls = path(u"calls"_s);
    QVERIFY(test_support::writeRecordingProgram(path(u"bin/xdg-open"_s), m_calls));
    // The recorder's folder goes in front, so a search for xdg-open finds it before an installed
    // one, while the rest of PATH stays usable for the programs a script may need.
    qputenv("PATH", QFile::encodeName(path(u"bin"_s)) + ':' + qgetenv("PATH"));
}

void Test_workfloweditors::init()
{
    // Removing the plug-in folder takes the filter folder inside it along. The folders are not
    // made again here: the rows that expect an empty list from a missing folder rely on that.
    for (const QString &folder : {f(u"${APP_SUPPORT_PLUGINS}"_s), path(u"resources/PlugIns"_s),
                                  path(u"resources/Filters"_s), path(u"outside"_s), m_calls}) {
        rm_file(folder);
    }
    // The record folder alone is recreated, empty, so that the launches counted in a row are that
    // row's own.
    QVERIFY(QDir().mkpath(m_calls));
}

QList<QStringList> Test_workfloweditors::openerCalls(int count)
{
    return test_support::recordedCalls(m_calls, count);
}

// Case-sensitive order goes by character code: "Z" is 90 and "a" is 97, so Zulu comes before alpha
// and beta although a dictionary would put it last.
void Test_workfloweditors::lists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<QStringList>("expected");

    // Lower-case names where listing order matters, so that it is the same in every locale.
    QTest::newRow("plug-ins sorted by name, case-sensitively")
        << u"plug-ins"_s << QStringList {u"beta"_s, u"Zulu/"_s, u"alpha"_s}
        << QStringList {u"Zulu"_s, u"alpha"_s, u"beta"_s};
    QTest::newRow("filters in listing order")
        << u"filters"_s << QStringList {u"mid"_s, u"ant/"_s, u"zoo"_s} << QStringList {u"ant"_s, u"mid"_s, u"zoo"_s};
    // An empty user list means that makeWorkflow() is never called for the editor's folder, so the
    // folder itself does not exist in this row and the next.
    QTest::newRow("no folder: empty") << u"plug-ins"_s << QStringList {} << QStringList {};
    QTest::newRow("no filter folder: empty") << u"filters"_s << QStringList {} << QStringList {};
}

void Test_workfloweditors::lists()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, user);
    QFETCH(QStringList, expected);

    const EditorUnderTest under = editorFor(kind);
    // Maps the bare name to the full path made for it. completeBaseName() drops only the last
    // suffix, so "Zulu.workflow" is stored under "Zulu", the name the editor should report.
    QMap<QString, QString> paths;
    for (const QString &entry : user) {
        const QString workflow = makeWorkflow(under.folder, entry);
        paths.insert(QFileInfo(workflow).completeBaseName(), workflow);
    }
    // Neither shipped workflows nor other files of the folder are listed.
    makeWorkflow(path(kind == u"plug-ins"_s ? u"resources/PlugIns"_s : u"resources/Filters"_s), u"Shipped"_s);
    // writeFile() creates missing parent folders, so without this condition the rows about a
    // missing folder would no longer have one.
    if (!user.isEmpty()) {
        // The first file has the wrong suffix, the second has the right one but a leading dot;
        // each tests one reason for being left out.
        writeFile(under.folder + u"/readme.txt"_s, "");
        writeFile(under.folder + u"/.hidden.workflow"_s, "");
    }

    under.editor->refresh();
    const QVariantList entries = under.list();
    QCOMPARE(names(entries), expected);
    for (const QVariant &entry : entries) {
        const QVariantMap map = entry.toMap();
        // QMap returns its keys sorted, so the order is fixed. Comparing the whole list also
        // catches an extra key.
        QCOMPARE(map.keys(), (QStringList {u"name"_s, u"path"_s}));
        QCOMPARE(map.value(u"path"_s).toString(), paths.value(map.value(u"name"_s).toString()));
    }
}

// The workflow is made after the editor and refresh() is never called directly, so it can appear
// in the list only if showEditor() reads the folder itself.
void Test_workfloweditors::showEditorRefreshesAndAsksForTheWindow()
{
    PluginEditor editor;
    QSignalSpy shown(&editor, &WorkflowEditor::showEditorRequested);
    QSignalSpy changed(&editor, &PluginEditor::pluginsChanged);
    makeWorkflow(editor.folder(), u"Mine"_s);

    editor.showEditor();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(names(editor.plugins()), QStringList {u"Mine"_s});
    // Reading by name goes through the meta-object, which checks that the property is declared and
    // agrees with the getter.
    QCOMPARE(editor.property("plugins").toList(), editor.plugins());
}

void Test_workfloweditors::removal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("suffix"); // appended to the path handed over

    QTest::newRow("plug-in file") << u"plug-ins"_s << u"Mine"_s << QString();
    QTest::newRow("plug-in folder with everything in it") << u"plug-ins"_s << u"Mine/"_s << QString();
    // The workflow path then ends in "Mine.workflow/", a spelling that must still count as a
    // direct child of the folder.
    QTest::newRow("filter folder given with a trailing slash") << u"filters"_s << u"Mine/"_s << u"/"_s;
    QTest::newRow("filter file") << u"filters"_s << u"Mine"_s << QString();
}

void Test_workfloweditors::removal()
{
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    QFETCH(QString, suffix);

    const EditorUnderTest under = editorFor(kind);
    const QString workflow = makeWorkflow(under.folder, entry);
    const QString neighbour = makeWorkflow(under.folder, u"Neighbour"_s);
    under.editor->refresh();
    QCOMPARE(under.list().size(), 2);

    // Set after the preparation, so that a warning during the removal itself fails the row. A
    // permitted removal is silent, whereas a refused one has to warn.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    under.remove(workflow + suffix);
    QVERIFY(!QFileInfo::exists(workflow));
    QVERIFY(QFileInfo::exists(neighbour));
    // No refresh() follows the removal, so the shorter list shows that the editor updates itself.
    QCOMPARE(names(under.list()), QStringList {u"Neighbour"_s});
}

// The file vanishes and another arrives behind the editor's back, leaving its list at "Gone".
// Expecting "Arrived" shows that the folder is read again; merely dropping the removed entry would
// leave the list empty.
void Test_workfloweditors::removalOfWhatIsGoneStillRefreshes()
{
    FilterEditor editor;
    const QString gone = makeWorkflow(editor.folder(), u"Gone"_s);
    editor.refresh();
    QVERIFY(QFile::remove(gone));
    makeWorkflow(editor.folder(), u"Arrived"_s);

    QTest::failOnWarning(QRegularExpression(u".*"_s));
    editor.removeFilter(gone);
    QCOMPARE(names(editor.filters()), QStringList {u"Arrived"_s});
}

void Test_workfloweditors::removalOutsideTheFolderIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("victim"); // made, and must survive
    QTest::addColumn<QString>("given");  // the path handed to the editor

    const QString plugins = f(u"${APP_SUPPORT_PLUGINS}"_s);
    const QString filters = plugins + u"/Filters"_s;
    const QString outside = path(u"outside"_s);

    QTest::newRow("a workflow elsewhere") << u"plug-ins"_s << outside + u"/Other.workflow"_s
                                          << outside + u"/Other.workflow"_s;
    // The given text starts with the filter folder, yet it resolves to a file in the folder above.
    // Comparing prefixes without resolving ".." would let it through.
    QTest::newRow("climbing out with ..") << u"filters"_s << plugins + u"/Other.workflow"_s
                                          << filters + u"/../Other.workflow"_s;
    // This path really is below the plug-in folder, but one level too deep, so being somewhere
    // below the folder is not enough to belong to the editor.
    QTest::newRow("the other editor's workflow") << u"plug-ins"_s << filters + u"/Other.workflow"_s
                                                 << filters + u"/Other.workflow"_s;
    QTest::newRow("a workflow in a subfolder") << u"plug-ins"_s << plugins + u"/Sub/Other.workflow"_s
                                               << plugins + u"/Sub/Other.workflow"_s;
    // The victim lies inside the folder whose own path is given, so it would be lost if the folder
    // were removed as a whole. The next two rows do the same with other spellings.
    QTest::newRow("the folder itself") << u"filters"_s << filters + u"/Kept.workflow"_s << filters;
    QTest::newRow("the folder as .") << u"filters"_s << filters + u"/Kept.workflow"_s << filters + u"/."_s;
    QTest::newRow("the parent as ..") << u"filters"_s << plugins + u"/Kept.workflow"_s << filters + u"/.."_s;
    QTest::newRow("not a workflow") << u"plug-ins"_s << plugins + u"/notes.txt"_s << plugins + u"/notes.txt"_s;
    QTest::newRow("a hidden workflow") << u"plug-ins"_s << plugins + u"/.secret.workflow"_s
                                       << plugins + u"/.secret.workflow"_s;
    // A workflow of this name does exist in the plug-in folder, so the row shows that a relative
    // path is not looked up there.
    QTest::newRow("a relative path") << u"plug-ins"_s << plugins + u"/Other.workflow"_s << u"Other.workflow"_s;
    QTest::newRow("the empty path") << u"plug-ins"_s << plugins + u"/Other.workflow"_s << QString();
}

void Test_workfloweditors::removalOutsideTheFolderIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, victim);
    QFETCH(QString, given);

    const EditorUnderTest under = editorFor(kind);
    QVERIFY(QDir().mkpath(under.folder));
    writeFile(victim, "still here");
    const QString own = makeWorkflow(under.folder, u"Own"_s);

    // ignoreMessage() does more than hide the warning: the test fails if no matching message
    // arrives, so a silent refusal would not pass.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^not removing .*: it is no workflow of "_s));
    under.remove(given);
    QCOMPARE(readAll(victim), QByteArray("still here"));
    QVERIFY(QFileInfo::exists(own));
}

void Test_workfloweditors::removingALinkLeavesItsTarget_data()
{
    QTest::addColumn<bool>("folderTarget");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("link to a file") << false << QString();
    QTest::newRow("link to a folder") << true << QString();
    QTest::newRow("link to a folder, given with a trailing slash") << true << u"/"_s;
}

// Removing a link must take away the link alone. With a trailing slash the system resolves the
// path to the target folder, so a recursive removal of the path as given would empty that folder.
void Test_workfloweditors::removingALinkLeavesItsTarget()
{
    QFETCH(bool, folderTarget);
    QFETCH(QString, suffix);

    PluginEditor editor;
    QVERIFY(QDir().mkpath(editor.folder()));
    const QString target = folderTarget ? path(u"outside/tree"_s) : path(u"outside/file.pdf"_s);
    // For a folder target the witness is a file inside it, because the folder could survive while
    // its contents are lost.
    const QString witness = folderTarget ? target + u"/inside.txt"_s : target;
    writeFile(witness, "precious");
    const QString link = editor.folder() + u"/x.workflow"_s;
    QVERIFY(QFile::link(target, link));

    editor.removePlugin(link + suffix);
    // isSymLink() looks at the link itself, whereas an existence check would follow it to the
    // target.
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readAll(witness), QByteArray("precious"));
    QVERIFY(editor.plugins().isEmpty());
}

// The catalogue is refreshed by hand once. Its second list must change because of the removal
// alone, which depends on the editors having been attached first. The "---" entry divides shipped
// from user plug-ins and stays while a user plug-in is left.
void Test_workfloweditors::removalRefreshesTheCatalogue()
{
    PluginCatalogue catalogue;
    PluginEditor plugins;
    FilterEditor filters;
    catalogue.setPluginEditor(&plugins);
    catalogue.setFilterEditor(&filters);
    const QString mine = makeWorkflow(plugins.folder(), u"Mine"_s);
    makeWorkflow(plugins.folder(), u"Other"_s);
    makeWorkflow(path(u"resources/PlugIns"_s), u"Shipped"_s);
    catalogue.refreshPluginList();
    QCOMPARE(catalogue.allPluginFiles(), (QStringList {u"Shipped"_s, u"---"_s, u"Mine"_s, u"Other"_s}));

    plugins.removePlugin(mine);
    QCOMPARE(catalogue.allPluginFiles(), (QStringList {u"Shipped"_s, u"---"_s, u"Other"_s}));
    QCOMPARE(names(plugins.plugins()), QStringList {u"Other"_s});
}

// The workflows named here are never created, so the expected launches also show that the path is
// built from the name without the file having to exist.
void Test_workfloweditors::editName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opened"); // empty: nothing is opened

    const QString plugins = f(u"${APP_SUPPORT_PLUGINS}"_s);
    QTest::newRow("plug-in") << u"plug-ins"_s << u"Save as Text"_s << plugins + u"/Save as Text.workflow"_s;
    QTest::newRow("filter") << u"filters"_s << u"Monochrome"_s << plugins + u"/Filters/Monochrome.workflow"_s;
    QTest::newRow("a name leading elsewhere") << u"plug-ins"_s << u"../../evil"_s << QString();
    QTest::newRow("a name with a folder") << u"filters"_s << u"sub/x"_s << QString();
}

void Test_workfloweditors::editName()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, opened);

    const EditorUnderTest under = editorFor(kind);
    if (opened.isEmpty()) {
        // Finding no record would not prove a refusal, so a valid name follows: the record must
        // then hold Witness.workflow and nothing from the refused name.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^not opening the workflow "_s));
        under.editName(name);
        // Only the call that follows is recorded.
        under.editName(u"Witness"_s);
        QCOMPARE(openerCalls(1), QList<QStringList> {QStringList {under.folder + u"/Witness.workflow"_s}});
    } else {
        under.editName(name);
        QCOMPARE(openerCalls(1), QList<QStringList> {QStringList {opened}});
    }
}

// Editing by path is not bound to the editors' folders, unlike removal. The blanks in the paths
// check that each path reaches the opener as one argument.
void Test_workfloweditors::editPath()
{
    FilterEditor filters;
    PluginEditor plugins;
    filters.editFilter(u"/srv/some where/A filter.workflow"_s);
    plugins.editPlugin(u"/srv/some where/A plug-in.workflow"_s);
    QList<QStringList> calls = openerCalls(2);
    // The two launches are separate processes and may be recorded in either order. Sorting puts "A
    // filter" before "A plug-in", as the expected list has it.
    std::sort(calls.begin(), calls.end());
    QCOMPARE(calls, (QList<QStringList> {QStringList {u"/srv/some where/A filter.workflow"_s},
                                         QStringList {u"/srv/some where/A plug-in.workflow"_s}}));
}

QTEST_GUILESS_MAIN(Test_workfloweditors)
#include "tst_workfloweditors.moc"
