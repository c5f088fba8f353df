/*
 * Drives the plug-in installer from start to finish against a throwaway folder tree, with dialogs
 * answered from scripted queues instead of by a user. Most tests build a zip in memory, write it
 * as a package below m_root, queue answers on m_port, call the installer, and then check the
 * recorded alerts and questions, the refresh flag and the files on disk. Refusal tests compare
 * snapshots of a folder tree taken before and after the call. Answers have to be queued before the
 * call that uses them, and init() gives each test and data row a fresh port and an empty support
 * folder.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "foundation/messages.h"
#include "foundation/propertylist.h"
#include "foundation/tempdir.h"
#include "platform/processworkflowengine.h"
#include "support/scriptedmessagesport.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"
#include "workflows/archiveextraction.h"
#include "workflows/plugininstaller.h"
#include "zipbuilder.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QPdfWriter>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <map>
#include <memory>

namespace {

using namespace zip_test;

const QString missingMetadata =
    QStringLiteral("The plugin archive doesn't contain necessary metadata, aborting installation");
// The trailing newline separates headline from reason in the recorded alert text, so a row only
// has to append its own reason.
const QString unsafeHeadline = QStringLiteral("The plugin archive is unsafe, aborting installation\n");

// The body is wrapped between a shebang line and a final newline, so "echo first" becomes
// "#!/bin/sh\necho first\n". Tests compare installed files with that exact text. Mode 0755 is
// stored in the archive so that the installed copy can be checked for its execute bits.
Entry workflowEntry(const QByteArray &name, const QByteArray &body = "echo done")
{
    return fileEntry(name, "#!/bin/sh\n" + body + "\n", 0755);
}

Entry metadataEntry(const QVariantMap &metadata, const QByteArray &name = "Tool.plist")
{
    return fileEntry(name, propertyListData(metadata));
}

// Shortcut for the usual two keys. A null name still writes the key, which gives a package with an
// empty name rather than one without a name.
Entry metadataEntry(const QString &name, const QString &description = QStringLiteral("Does things."))
{
    return metadataEntry(QVariantMap {{QStringLiteral("name"), name}, {QStringLiteral("description"), description}});
}

// Every path below root with its type, permissions and bytes.
std::map<QString, QByteArray> snapshot(const QString &root)
{
    std::map<QString, QByteArray> result;
    // Hidden and System are needed to see dot files, sockets and dangling links; without them
    // leftovers of those kinds would escape the comparison. Links to folders aren't followed,
    // because FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        ::lstat(QFile::encodeName(path).constData(), &info);
        // lstat describes a link itself and not its target, and the octal mode includes the file
        // type bits. An executable script is recorded as "100755:" plus its bytes, a folder just
        // as a mode such as "40755". Timestamps are not part of the state, so merely rewriting a
        // file with the same bytes doesn't count as a change.
        QByteArray state = QByteArray::number(uint(info.st_mode), 8);
        if (S_ISREG(info.st_mode))
            state += ':' + test_support::readFile(path);
        // Keys are relative to root and keep the leading slash: with root "/tmp/t", the file
        // "/tmp/t/a/b" is stored as "/a/b".
        result[path.mid(root.size())] = state;
    }
    return result;
}

// Masks off the file type, so 0100755 gives 0755. A path that doesn't exist gives -1, which equals
// no real mode, so a missing file fails a comparison with a literal mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

Q_DECLARE_METATYPE(QList<Entry>)

class TestPluginInstaller : public QObject
{
    Q_OBJECT

private:
    // Everything the tests write is meant to land below this folder, which is what lets a snapshot
    // of it show unwanted changes. It is deleted together with the test object.
    QTemporaryDir m_root;
    // The installers are never handed this port, yet the tests read from it whatever the
    // installers showed, so it has to exist before an installer is used.
    std::unique_ptr<ScriptedMessagesPort> m_port;
    bool m_refreshed = false;

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    // Expanded anew on each call, so it follows the folders set up in initTestCase() and must not
    // be relied on before that.
    QString plugins() const { return f(QStringLiteral("${APP_SUPPORT_PLUGINS}")); }
    // Lies inside the plug-in folder, so a check that plugins() doesn't exist also rules out an
    // installed filter.
    QString filters() const { return plugins() + QStringLiteral("/Filters"); }
    QString openedLog() const { return path(QStringLiteral("opened.log")); }

    // The extension in fileName matters: it decides whether the installer treats the package as a
    // plug-in or as a filter.
    QString writePackage(const QString &fileName, const QByteArray &bytes) const
    {
        const QString package = path(QStringLiteral("packages/") + fileName);
        test_support::writeFile(package, bytes);
        return package;
    }

    // The callback captures this test object, so it may only be given to installers that don't
    // outlive it. Here they are all locals of a test function.
    PluginInstaller::RefreshCallback noteRefresh()
    {
        return [this] { m_refreshed = true; };
    }

private slots:
    void initTestCase()
    {
        // A check that fails in initTestCase() makes Qt Test skip the test functions, so nothing
        // runs against folders that were not redirected.
        QVERIFY(m_root.isValid());
        useThrowawayFolders(m_root);
        qputenv("TOLVARAN_RESOURCES_DIR", TOLVARAN_SOURCE_RESOURCES);
        // The desktop's opener, replaced by one that notes what it was asked to open.
        const QString bin = path(QStringLiteral("bin"));
        // The script appends its first argument as one line. Because it appends, a second opening
        // would add a second line, and the tests compare the whole log with exactly one path.
        QVERIFY(test_support::writeFile(bin + QStringLiteral("/xdg-open"),
                                        "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(openedLog()) + "'\n"));
        // The execute bit is required, since a search through PATH passes over files that can't be
        // executed.
        QVERIFY(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Put in front of the existing PATH so that this xdg-open is found before a real one,
        // while the other tools stay reachable for the workflows.
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        QVERIFY(!private_temp_dir().isEmpty());
    }

    void init()
    {
        // Assigning the new port directly would construct it while the old one is still alive and
        // destroy the old one afterwards. Resetting first makes sure that the old destructor has
        // run before the new constructor starts.
        m_port.reset();
        m_port = std::make_unique<ScriptedMessagesPort>();
        m_refreshed = false;
        // Several tests check that the plug-in folder doesn't exist after a refusal, which only
        // means something if earlier installs are gone.
        QDir(f(QStringLiteral("${APP_SUPPORT}"))).removeRecursively();
        QDir(path(QStringLiteral("packages"))).removeRecursively();
        // The log is only ever appended to, so lines from an earlier test would break the exact
        // comparisons.
        QFile::remove(openedLog());
    }

    // There is no cleanup after each test, so the last test's port would otherwise live on until
    // the test object is destroyed.
    void cleanupTestCase() { m_port.reset(); }

    void installsByPackageKind_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("filter");

        QTest::newRow("plug-in") << QStringLiteral("Tool.tolplugin") << false;
        QTest::newRow("filter") << QStringLiteral("Tool.tolfilter") << true;
    }

    void installsByPackageKind()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, filter);

        // The workflow sits in a subfolder of the archive, but it is expected directly in the
        // install folder: "Tool/Tool.workflow" ends up as "Tool.workflow".
        const QString package = writePackage(fileName, zipOf({metadataEntry(QStringLiteral("Tool")),
                                                              workflowEntry("Tool/Tool.workflow")}));
        // Stands for pressing the install button. With no answer queued the default button is
        // taken, which is "No", and nothing would be installed.
        m_port->questionAnswers << true;
        PluginInstaller installer(noteRefresh());
        installer.installPluginFile(package);

        const QString expected = filter ? filters() : plugins();
        QCOMPARE(m_port->alerts, QStringList {});
        QCOMPARE(modeOf(expected + QStringLiteral("/Tool.workflow")), 0755);
        QVERIFY(QFile::exists(expected + QStringLiteral("/Tool.plist")));
        // The package must land in one place only, so the folder for the other kind is checked as
        // well.
        QCOMPARE(QFile::exists((filter ? plugins() : filters()) + QStringLiteral("/Tool.workflow")), false);
        QVERIFY(m_refreshed);
    }

    void asksBeforeInstalling()
    {
        const QString package =
            writePackage(QStringLiteral("Tool.tolplugin"),
                         zipOf({metadataEntry(QStringLiteral("Tool"), QStringLiteral("Counts pages.\nQuickly.")),
                                workflowEntry("Tool.workflow")}));
        const auto before = snapshot(m_root.path() + QStringLiteral("/data"));
        PluginInstaller installer(noteRefresh());
        installer.installPluginFile(package); // Return: the default button

        // The port records a question as headline, newline and body. The description has a line
        // break of its own, so the text is split only at the first one, as the layout checks below
        // show.
        QCOMPARE(m_port->questions, QStringList {QStringLiteral("Installing Plugin Tool\nCounts pages.\nQuickly.")});
        const MessageLayout &question = m_port->shown.last();
        QCOMPARE(question.kind, MessageKind::Question);
        QCOMPARE(question.headline, QStringLiteral("Installing Plugin Tool"));
        QCOMPARE(question.body, QStringLiteral("Counts pages.\nQuickly."));
        QCOMPARE(question.defaultButton, QStringLiteral("No"));
        QCOMPARE(question.otherButton, QStringLiteral("Yes - install"));
        QCOMPARE(snapshot(m_root.path() + QStringLiteral("/data")), before);
        QVERIFY(!m_refreshed);
    }

    void refusesPackagesWithoutMetadata_data()
    {
        QTest::addColumn<QByteArray>("archive");

        const Entry workflow = workflowEntry("Tool.workflow");
        // All rows lead to the same alert, so the table needs no column for the expected text.
        // They differ in how far the search for a usable name gets before it fails.
        QTest::newRow("no property list") << zipOf({workflow});
        QTest::newRow("no name")
            << zipOf({metadataEntry(QVariantMap {{QStringLiteral("description"), QStringLiteral("x")}}), workflow});
        // A number is not converted to the text "7"; it counts as no name at all.
        QTest::newRow("name that is no text")
            << zipOf({metadataEntry(QVariantMap {{QStringLiteral("name"), 7}}), workflow});
        QTest::newRow("empty name") << zipOf({metadataEntry(QString()), workflow});
        QTest::newRow("property list that is not one")
            << zipOf({fileEntry("Tool.plist", "name = Tool; this is no property list"), workflow});
        QTest::newRow("property list holding no dictionary")
            << zipOf({fileEntry("Tool.plist", propertyListData(QVariantList {QStringLiteral("name")})), workflow});
        // This archive is only a placeholder. The test function recognises the row by its tag and
        // builds the real one.
        QTest::newRow("hidden property list only") << zipOf({metadataEntry(QStringLiteral("Tool"), {}), workflow});
        QTest::newRow("empty archive") << zipOf({});
        QTest::newRow("not a zip at all") << QByteArray("%PDF-1.4\n% a document renamed\n");
        QTest::newRow("empty file") << QByteArray();
    }

    void refusesPackagesWithoutMetadata()
    {
        QFETCH(QByteArray, archive);
        // The property list in here is valid and names the plug-in, so the leading dot in
        // ".Tool.plist" is the sole reason for the refusal.
        if (QByteArray(QTest::currentDataTag()) == "hidden property list only")
            archive = zipOf({metadataEntry(QVariantMap {{QStringLiteral("name"), QStringLiteral("Tool")}}, ".Tool.plist"),
                             workflowEntry("Tool.workflow")});

        PluginInstaller installer(noteRefresh());
        installer.installPluginFile(writePackage(QStringLiteral("Tool.tolplugin"), archive));

        QCOMPARE(m_port->alerts, QStringList {missingMetadata});
        QVERIFY(m_port->questions.isEmpty());
        // A refused package must not even cause the empty install folder to be created.
        QVERIFY(!QFile::exists(plugins()));
        QVERIFY(!m_refreshed);
    }

    void refusesHostilePackages_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("alert");

        const Entry metadata = metadataEntry(QStringLiteral("Tool"));
        const Entry workflow = workflowEntry("Tool.workflow");
        // Points below m_root, so a file that did get written there would show up in the snapshot
        // comparison.
        const QByteArray outside = QFile::encodeName(path(QStringLiteral("escaped")));
        const auto refused = [](const QString &reason) { return unsafeHeadline + reason; };

        // The bad entry comes after valid ones, so the row also shows that entries ahead of it
        // don't stay behind once the package is refused.
        QTest::newRow("parent folder") << zipOf({metadata, workflow, fileEntry("../escaped", "x")})
                                       << refused(QStringLiteral("The entry \"../escaped\" leads outside the package."));
        QTest::newRow("absolute path")
            << zipOf({metadata, fileEntry(outside, "x"), workflow})
            << refused(QStringLiteral("The entry \"%1\" has an absolute path.").arg(QFile::decodeName(outside)));
        // Going into "a" and up twice ends one level above the package, although the path doesn't
        // start with "..".
        QTest::newRow("climbing through a folder")
            << zipOf({metadata, fileEntry("a/../../escaped", "x")})
            << refused(QStringLiteral("The entry \"a/../../escaped\" leads outside the package."));
        Entry link = fileEntry("Tool.workflow", {}, 0777);
        link.type = AE_IFLNK;
        link.symlink = outside;
        QTest::newRow("symbolic link") << zipOf({metadata, link})
                                       << refused(QStringLiteral("The entry \"Tool.workflow\" is a symbolic link."));
        // Index 1 is the second entry, "tty". Mode 020666 is a character device with read and
        // write permission for everybody.
        QTest::newRow("device") << withCentralMode(zipOf({metadata, fileEntry("tty", "x")}), 1, 020666)
                                << refused(QStringLiteral("The entry \"tty\" is a device, FIFO or socket, not a file."));
        Entry bomb = fileEntry("zeros", {});
        // One byte more than an entry may hold is enough for a refusal.
        bomb.zeros = kPackageMaxEntryBytes + 1;
        QTest::newRow("zip bomb") << zipOf({metadata, workflow, bomb})
                                  << refused(QStringLiteral("The entry \"zeros\" expands to more than 64 MiB."));
        // The metadata entry counts too: together with kPackageMaxEntries small files the archive
        // holds exactly one entry more than allowed.
        QList<Entry> crowd {metadata};
        for (int i = 0; i < kPackageMaxEntries; ++i)
            crowd << fileEntry("f" + QByteArray::number(i), "x");
        QTest::newRow("too many entries") << zipOf(crowd)
                                          << refused(QStringLiteral("The package holds more than 1000 entries."));
        // The entries in these rows are harmless and only the name in the property list is not,
        // hence a headline that differs from the unsafe archive one.
        const QString unusable = QStringLiteral("The plugin name \"%1\" can't be used, aborting installation\n"
                                                "A name must not contain \"/\" and must not be \".\" or \"..\".");
        QTest::newRow("name with a slash") << zipOf({metadataEntry(QStringLiteral("../Tool")), workflow})
                                           << unusable.arg(QStringLiteral("../Tool"));
        QTest::newRow("name that is the parent") << zipOf({metadataEntry(QStringLiteral("..")), workflow})
                                                 << unusable.arg(QStringLiteral(".."));
        QTest::newRow("name that is the folder") << zipOf({metadataEntry(QStringLiteral(".")), workflow})
                                                 << unusable.arg(QStringLiteral("."));
    }

    void refusesHostilePackages()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, alert);

        // An installed plug-in, to show that the install folder stays as it was.
        QVERIFY(test_support::writeFile(plugins() + QStringLiteral("/Tool.workflow"), "#!/bin/sh\necho mine\n"));
        const QString package = writePackage(QStringLiteral("Tool.tolplugin"), archive);
        // Taken after the package and the installed plug-in have been written, so that neither
        // counts as a change made by the installer.
        const auto before = snapshot(m_root.path());
        PluginInstaller installer(noteRefresh());
        installer.installPluginFile(package);

        QCOMPARE(m_port->alerts, QStringList {alert});
        QVERIFY(m_port->questions.isEmpty());
        QVERIFY(!m_refreshed);
        // Byte for byte what it was, the temporary folder included: nothing was left unpacked.
        QCOMPARE(snapshot(m_root.path()), before);
    }

    void installingAgainKeepsTheFirstCopies()
    {
        PluginInstaller installer(noteRefresh());
        // One answer for each of the two installs. Both are confirmed, so files that keep their
        // old content were kept by the copying step and not by a refusal.
        m_port->questionAnswers << true << true;
        installer.installPluginFile(writePackage(
            QStringLiteral("Tool.tolplugin"), zipOf({metadataEntry(QStringLiteral("Tool")), workflowEntry("Tool.workflow", "echo first")})));
        installer.installPluginFile(writePackage(QStringLiteral("Tool 2.tolplugin"),
                                                 zipOf({metadataEntry(QStringLiteral("Tool"), QStringLiteral("Newer.")),
                                                        workflowEntry("Tool.workflow", "echo second"),
                                                        fileEntry("helper.txt", "new")})));

        // Finding files already in place is not an error: the existing ones are skipped silently,
        // and only helper.txt, which is new, gets added.
        QCOMPARE(m_port->alerts, QStringList {});
        QCOMPARE(test_support::readFile(plugins() + QStringLiteral("/Tool.workflow")), QByteArray("#!/bin/sh\necho first\n"));
        QVERIFY(!test_support::readFile(plugins() + QStringLiteral("/Tool.plist")).contains("Newer."));
        QCOMPARE(test_support::readFile(plugins() + QStringLiteral("/helper.txt")), QByteArray("new"));
        // No staging names are left behind in the install folder.
        QCOMPARE(QDir(plugins()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList {QStringLiteral("Tool.plist"), QStringLiteral("Tool.workflow"), QStringLiteral("helper.txt")}));
    }

    void opensOnlyTheFirstPackage()
    {
        const QString first = writePackage(QStringLiteral("First.tolfilter"),
                                           zipOf({metadataEntry(QStringLiteral("First")), workflowEntry("First.workflow")}));
        const QString second = writePackage(QStringLiteral("Second.tolplugin"),
                                            zipOf({metadataEntry(QStringLiteral("Second")), workflowEntry("Second.workflow")}));
        PluginInstaller installer(noteRefresh());
        // The second answer is there on purpose: if the installer did go on to the second package,
        // it would be installed and the checks below would notice.
        m_port->questionAnswers << true << true;

        // Only the first file in the list decides. It is no package here, so the call returns
        // false and asks nothing, even though a package follows it.
        QVERIFY(!installer.installOpenedFiles({path(QStringLiteral("report.pdf")), first}));
        QVERIFY(m_port->questions.isEmpty());
        QVERIFY(installer.installOpenedFiles({first, second}));
        QCOMPARE(m_port->questions.size(), 1);
        QVERIFY(QFile::exists(filters() + QStringLiteral("/First.workflow")));
        QVERIFY(!QFile::exists(plugins() + QStringLiteral("/Second.workflow")));
    }

    void choosesThePackageInTheOpenPanel()
    {
        const QString package =
            writePackage(QStringLiteral("Tool.tolfilter"), zipOf({metadataEntry(QStringLiteral("Tool")), workflowEntry("Tool.workflow")}));
        PluginInstaller installer(noteRefresh());
        // With no path queued, the panel behaves as if it had been dismissed.
        installer.choosePlugin(); // cancelled
        QVERIFY(m_port->questions.isEmpty());

        m_port->pathAnswers << package;
        m_port->questionAnswers << true;
        installer.choosePlugin();
        // The cancelled panel is recorded as well, so two identical entries are expected, each
        // listing both extensions.
        QCOMPARE(m_port->panels, (QStringList {QStringLiteral("open tolplugin,tolfilter"), QStringLiteral("open tolplugin,tolfilter")}));
        QVERIFY(QFile::exists(filters() + QStringLiteral("/Tool.workflow")));
        QVERIFY(m_refreshed);
    }

    void genericInstallerUsesItsSettings_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("types");

        // An empty extension falls back to zip.
        QTest::newRow("no extension") << QString() << QStringList {QStringLiteral("zip")};
        QTest::newRow("own extension") << QStringLiteral("pkg") << QStringList {QStringLiteral("pkg")};
    }

    void genericInstallerUsesItsSettings()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, types);

        MYPluginInstaller installer;
        QCOMPARE(installer.pluginDirectory(), QStringLiteral("${APP_SUPPORT_PLUGINS}"));
        // Set by name through Qt's property system, so the test covers the property names as well
        // as the values.
        installer.setProperty("pluginExtension", extension);
        // The variable is kept in the setting and expanded on use, as the last check of this test
        // shows.
        installer.setProperty("pluginDirectory", QStringLiteral("${APP_SUPPORT}/Custom"));
        QCOMPARE(installer.pluginFileTypes(), types);

        m_port->pathAnswers << writePackage(QStringLiteral("Tool.") + types.first(),
                                            zipOf({metadataEntry(QStringLiteral("Tool")), workflowEntry("Tool.workflow")}));
        m_port->questionAnswers << true;
        installer.choosePlugin();
        QCOMPARE(m_port->panels, QStringList {QStringLiteral("open ") + types.first()});
        QVERIFY(QFile::exists(f(QStringLiteral("${APP_SUPPORT}/Custom/Tool.workflow"))));
    }

    void copiesNothingWithoutAnInstallFolder()
    {
        MYPluginInstaller installer;
        installer.setPluginDirectory(QString());
        const QString item = path(QStringLiteral("packages/item.txt"));
        QVERIFY(test_support::writeFile(item, "x"));
        // Has to come before the call. It also makes the test fail if the warning is never
        // printed, so the empty folder setting can't be passed over silently.
        QTest::ignoreMessage(QtWarningMsg, "pluginDirectory not set");
        installer.processFiles({item}, {});
        QVERIFY(!QFile::exists(plugins()));
    }

    void opensTheInstallFolder()
    {
        PluginInstaller installer;
        installer.setPluginDirectory(QStringLiteral("${APP_SUPPORT_PLUGINS}/Filters"));
        installer.openPluginDirectory();
        // init() removed the support folder, so opening must have created the install folder
        // itself.
        QVERIFY(QFileInfo(filters()).isDir());
        // The opener runs as a separate process and may write its log after the call has returned,
        // so the comparison is retried until it matches or times out.
        QTRY_COMPARE(test_support::readFile(openedLog()), QFile::encodeName(filters()) + '\n');
    }

    void createsWorkflowsFromSamples_data()
    {
        QTest::addColumn<bool>("filter");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sample");

        QTest::newRow("plug-in") << false << QStringLiteral("SaveAsText") << QStringLiteral("Create Custom Workflow")
                                 << QStringLiteral("Create and Edit The Plugin")
                                 << QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/SamplePlugins/SaveAsText.workflow");
        QTest::newRow("filter") << true << QStringLiteral("Monochrome") << QStringLiteral("Create Trasnformation Filter")
                                << QStringLiteral("Create and Edit The Filter")
                                << QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/SampleFilters/Monochrome.workflow");
    }

    void createsWorkflowsFromSamples()
    {
        QFETCH(bool, filter);
        QFETCH(QString, identifier);
        QFETCH(QString, headline);
        QFETCH(QString, button);
        QFETCH(QString, sample);

        m_port->presses << ScriptedMessagesPort::Press {}; // Return: the pre-filled title
        PluginInstaller installer(noteRefresh());
        // The title holds a variable on purpose. It must reach both the prompt and the file name
        // as typed: expanding ${HOME} would put slashes into the name.
        const QString title = QStringLiteral("My ${HOME} Workflow");
        filter ? installer.createFilter(identifier, title) : installer.createPlugin(identifier, title);

        // Looking at the last message also proves that no alert followed the prompt.
        const MessageLayout &prompt = m_port->shown.last();
        QCOMPARE(prompt.kind, MessageKind::Prompt);
        QCOMPARE(prompt.headline, headline);
        QCOMPARE(prompt.body, QStringLiteral("The Automator editor workflow will open up so you can customize it further."));
        QCOMPARE(prompt.fieldText, title);
        QCOMPARE(prompt.defaultButton, button);
        QCOMPARE(prompt.otherButton, QStringLiteral("Cancel"));
        const QString target = (filter ? filters() : plugins()) + QLatin1Char('/') + title + QStringLiteral(".workflow");
        QCOMPARE(test_support::readFile(target), test_support::readFile(sample));
        // The copy has to keep the permissions of the sample along with its bytes, or a workflow
        // script could lose its execute bit.
        QCOMPARE(modeOf(target), modeOf(sample));
        QVERIFY(m_refreshed);
        QTRY_COMPARE(test_support::readFile(openedLog()), QFile::encodeName(target) + '\n');
    }

    void creatingKeepsAnExistingWorkflow()
    {
        const QString target = plugins() + QStringLiteral("/Mine.workflow");
        QVERIFY(test_support::writeFile(target, "#!/bin/sh\necho mine\n"));
        m_port->presses << ScriptedMessagesPort::Press {};
        PluginInstaller installer(noteRefresh());
        installer.createPlugin(QStringLiteral("SaveAsText"), QStringLiteral("Mine"));

        QCOMPARE(test_support::readFile(target), QByteArray("#!/bin/sh\necho mine\n"));
        // The name being taken doesn't stop the call: the existing file is left alone, but it is
        // still announced through the refresh callback and opened for editing.
        QVERIFY(m_refreshed);
        QTRY_COMPARE(test_support::readFile(openedLog()), QFile::encodeName(target) + '\n');
    }

    void creatingStopsWithoutAName_data()
    {
        QTest::addColumn<ScriptedMessagesPort::Press>("press");
        QTest::addColumn<QStringList>("alerts");

        const QString unusable = QStringLiteral("The name \"%1\" can't be used for a workflow\n"
                                                "A name must not contain \"/\" and must not be \".\" or \"..\".");
        QTest::newRow("cancelled") << ScriptedMessagesPort::Press {MessageButton::Other, {}} << QStringList {};
        // An explicit empty text clears the field, unlike Press {}, which leaves the suggested
        // title in place. Cancelling and an empty name both end without an alert; only an unusable
        // name is explained.
        QTest::newRow("empty name") << ScriptedMessagesPort::Press {MessageButton::Default, QString()} << QStringList {};
        QTest::newRow("name with a slash") << ScriptedMessagesPort::Press {MessageButton::Default, QStringLiteral("../../x")}
                                           << QStringList {unusable.arg(QStringLiteral("../../x"))};
        QTest::newRow("parent") << ScriptedMessagesPort::Press {MessageButton::Default, QStringLiteral("..")}
                                << QStringList {unusable.arg(QStringLiteral(".."))};
    }

    void creatingStopsWithoutAName()
    {
        QFETCH(ScriptedMessagesPort::Press, press);
        QFETCH(QStringList, alerts);

        m_port->presses << press;
        // Covers the whole root, so a file created through "../../x" would be noticed outside the
        // plug-in folder too.
        const auto before = snapshot(m_root.path());
        PluginInstaller installer(noteRefresh());
        installer.createPlugin(QStringLiteral("SaveAsText"), QStringLiteral("Suggested"));

        QCOMPARE(m_port->alerts, alerts);
        QVERIFY(!m_refreshed);
        QCOMPARE(snapshot(m_root.path()), before);
    }

    void examplePackagesInstallRunnableWorkflows()
    {
        const QString packages = QStringLiteral(TOLVARAN_BUILD_DIR "/Packages");
        PluginInstaller installer(noteRefresh());
        // One confirmation for each of the two packages.
        m_port->questionAnswers << true << true;
        installer.installPluginFile(packages + QStringLiteral("/SaveChecksum.tolplugin"));
        installer.installPluginFile(packages + QStringLiteral("/FastWebView.tolfilter"));
        QCOMPARE(m_port->alerts, QStringList {});
        QCOMPARE(m_port->questions.size(), 2);
        // The name shown comes from the metadata and not from the package file, which is called
        // SaveChecksum without a space. The installed workflow is also looked up by the spaced
        // name below.
        QVERIFY(m_port->questions.first().startsWith(QStringLiteral("Installing Plugin Save Checksum\n")));
        QVERIFY(m_port->questions.last().startsWith(QStringLiteral("Installing Plugin Fast Web View\n")));

        // A document to deliver.
        const QString document = path(QStringLiteral("in/report.pdf"));
        QDir().mkpath(path(QStringLiteral("in")));
        {
            // The inner block matters: at its end the painter is destroyed first and then the
            // writer, which completes the PDF before it is read back.
            QPdfWriter writer(document);
            QPainter painter(&writer);
            painter.fillRect(QRect(100, 100, 2000, 1000), Qt::darkBlue);
        }
        const QByteArray bytes = test_support::readFile(document);
        QVERIFY(bytes.startsWith("%PDF"));

        ProcessWorkflowEngine engine;
        // Must be set before the workflow runs, so that the checksum is delivered below m_root and
        // not to the real desktop.
        qputenv("XDG_DESKTOP_DIR", QFile::encodeName(path(QStringLiteral("desktop"))));
        const WorkflowResult saved = engine.run(plugins() + QStringLiteral("/Save Checksum.workflow"), {document});
        QVERIFY2(!saved.isError(), qPrintable(saved.error().description));
        QCOMPARE(saved.kind(), WorkflowResult::Kind::List);
        const QString checksumFile = path(QStringLiteral("desktop/Tolvaran Checksums/report.pdf.sha256"));
        // value(0) yields an invalid variant for an empty list, so a workflow that returns nothing
        // fails the comparison instead of reading out of range.
        QCOMPARE(saved.value().toList().value(0).toString(), checksumFile);
        // The expected line has the form sha256sum prints: the hex digest, two spaces, the bare
        // file name and a newline.
        QCOMPARE(test_support::readFile(checksumFile),
                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "  report.pdf\n");

        const WorkflowResult filtered = engine.run(filters() + QStringLiteral("/Fast Web View.workflow"), {document});
        QVERIFY2(!filtered.isError(), qPrintable(filtered.error().description));
        const QString output = filtered.value().toList().value(0).toString();
        // Only the end of the path is checked, because the filter picks the output folder but has
        // to keep the document's name.
        QVERIFY(output.endsWith(QStringLiteral("/report.pdf")));
        const QByteArray linearized = test_support::readFile(output);
        QVERIFY(linearized.startsWith("%PDF"));
        // A linearized PDF carries its linearization dictionary within the first 1024 bytes, so
        // looking further in could only give false matches.
        QVERIFY(linearized.left(1024).contains("/Linearized"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code has to be included
// below it.
QTEST_MAIN(TestPluginInstaller)
#include "tst_plugininstaller.moc"
