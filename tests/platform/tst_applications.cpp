/*
 * Checks how applications are looked up and started, against a desktop made of small files in one
 * temporary folder. initTestCase() sets the environment and writes the desktop entries, MIME
 * caches and mimeapps lists once; the tests share them, so changing one entry can alter the result
 * of several rows. Lookups are compared with expected ids, names and icon sizes. Launches run a
 * shell script that records its working directory and arguments, and waitForRecords() reads those
 * back. init() empties the record folder before each test row, because the launch tests count the
 * records.
 */
#include <QtTest>

#include "platform/applications.h"
#include "support/throwawayfolders.h"

#include <QIcon>
#include <QImage>
#include <QMimeDatabase>

// A throwaway desktop: data home, two system data folders, one system config folder and a folder of
// programs on PATH, all written by the test.
class Test_applications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void findDesktopEntry_data();
    void findDesktopEntry();
    void defaultApplicationFor_data();
    void defaultApplicationFor();
    void applicationsForKeepsPreferenceOrder();
    void resolveApplication_data();
    void resolveApplication();
    void appName_data();
    void appName();
    void appIcon_data();
    void appIcon();
    void launchPassesHostileNameAsOneArgument();
    void launchPerFileForSingleFileCode();
    void withoutApplicationFilesGoToXdgOpen_data();
    void withoutApplicationFilesGoToXdgOpen();
    void whereWeAreTheDefaultTheNextHandlerOpens();

private:
    // initTestCase() sets no variable for the data home or the config home itself, so this name
    // and the one in configHome() have to agree with the folders useThrowawayFolders() puts in
    // place.
    QString dataHome() const { return m_root.filePath(QStringLiteral("data")) + QStringLiteral("/applications"); }
    QString system1() const { return m_root.filePath(QStringLiteral("sys1/applications")); }
    QString system2() const { return m_root.filePath(QStringLiteral("sys2/applications")); }
    QString configHome() const { return m_root.filePath(QStringLiteral("config")); }
    QString configSystem() const { return m_root.filePath(QStringLiteral("etc-xdg")); }
    QString programs() const { return m_root.filePath(QStringLiteral("bin")); }
    QString records() const { return m_root.filePath(QStringLiteral("records")); }

    void write(const QString &path, const QByteArray &content, bool executable = false);
    void entry(const QString &dir, const QString &relativePath, const QByteArray &lines);
    // Installs a program that writes its working directory and arguments, NUL-separated, to a file of
    // its own in records().
    void recorder(const QString &name);
    QList<QStringList> waitForRecords(int count);

    // One folder serves the whole run and is deleted with the test object. Files a test writes
    // here, such as those in documents, stay for the tests after it.
    QTemporaryDir m_root;
};

// The QVERIFY and QCOMPARE macros return from this helper only. A failure marks the test as
// failed, but the caller carries on with its next line.
void Test_applications::write(const QString &path, const QByteArray &content, bool executable)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    // Closing flushes the content, so a program started afterwards finds the whole file.
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// Each entry gets the group header and a Type line, so callers pass only the remaining keys, each
// line ending in a newline.
void Test_applications::entry(const QString &dir, const QString &relativePath, const QByteArray &lines)
{
    write(dir + u'/' + relativePath, "[Desktop Entry]\nType=Application\n" + lines);
}

// printf repeats its format for each argument, so the record holds the working directory and then
// the arguments, each ended by a NUL. Spaces, quotes and newlines inside an argument therefore
// survive. $$ is the shell's process id, which gives two launches two files.
void Test_applications::recorder(const QString &name)
{
    // The record is renamed into place, so a reader never sees half of it.
    const QByteArray script = "#!/bin/sh\n"
                              "out='" + QFile::encodeName(records()) + "'/record-$$\n"
                              "printf '%s\\0' \"$PWD\" \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
    write(programs() + u'/' + name, script, true);
}

// Returns one list per launch: the working directory first, then the arguments as the program
// received them. Call it with the exact number of launches expected, since fewer or more records
// fail the test once the wait runs out.
QList<QStringList> Test_applications::waitForRecords(int count)
{
    const QDir dir(records());
    // The name must end in a digit, so record-123 matches while the unfinished record-123.part
    // does not.
    const auto finished = [&dir] { return dir.entryList({QStringLiteral("record-*[0-9]")}, QDir::Files); };
    // QTRY_COMPARE contains a plain return, which would not compile in a function that returns a
    // value, hence the lambda around it. After a failed wait the code below still runs on whatever
    // records exist.
    [&] { QTRY_COMPARE(finished().size(), count); }();
    QList<QStringList> result;
    for (const QString &name : finished()) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        for (const QByteArray &argument : file.readAll().split('\0'))
            arguments.append(QFile::decodeName(argument));
        // A record "/home\0a\0" splits into "/home", "a" and an empty piece; the empty one is no
        // argument and is dropped.
        arguments.removeLast(); // after the last separator
        result.append(arguments);
    }
    // Launched programs finish in no fixed order and the file names hold process ids, so the
    // records are sorted. Tests must write their expected lists in the same sorted order.
    std::sort(result.begin(), result.end());
    return result;
}

void Test_applications::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // The order matters: sys1 comes before sys2, so an id found in both belongs to sys1.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("sys1")) + u':'
                                               + m_root.filePath(QStringLiteral("sys2"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(configSystem()));
    // The first name, in lower case, selects test-mimeapps.list in the config folder, which is
    // read before the plain mimeapps.list.
    qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
    // The test's own programs come first, so its xdg-open hides a real one. The system folders
    // stay on the path because the recorder script needs mv.
    qputenv("PATH", QFile::encodeName(programs()) + ":/usr/bin:/bin");
    QVERIFY(QDir().mkpath(records()));
    // The MIME database (which type is a kind of which) lives in the data folders too.
    QVERIFY(QDir().mkpath(system2()));
    // The link can be made even where its target does not exist, and the result is not checked.
    // The row that depends on the tree of types asks QMimeDatabase before it relies on it.
    QFile::link(QStringLiteral("/usr/share/mime"), m_root.filePath(QStringLiteral("sys2/mime")));

    recorder(QStringLiteral("tolvaran-test-viewer"));
    // Files handed to the system's default opener are recorded too, instead of opening a real
    // program.
    recorder(QStringLiteral("xdg-open"));
    const QByteArray viewer = "Exec=tolvaran-test-viewer %U\n";

    // Data home: an override of a system entry, an entry in a vendor subfolder, a hidden entry that
    // deletes a system one; no cache, so its entries speak for themselves.
    entry(dataHome(), QStringLiteral("overridden.desktop"), "Name=From home\n" + viewer);
    // A subfolder becomes part of the id with a dash, so this entry is vendor-tool.desktop and not
    // vendor/tool.desktop.
    entry(dataHome(), QStringLiteral("vendor/tool.desktop"), "Name=Vendor tool\nMimeType=video/x-home;\n" + viewer);
    entry(dataHome(), QStringLiteral("deleted.desktop"), "Name=Deleted\nHidden=true\n" + viewer);
    // %F takes all files in one launch, while %f in the next entry takes one file, so two files
    // need two launches.
    entry(dataHome(), QStringLiteral("recorder.desktop"), "Name=Recorder\nExec=tolvaran-test-viewer %F\n");
    entry(dataHome(), QStringLiteral("single.desktop"), "Name=Single\nExec=tolvaran-test-viewer --one %f\n");
    // The quote is never closed, so the entry can be found by its id but its command line cannot
    // be split into arguments.
    entry(dataHome(), QStringLiteral("broken.desktop"), "Name=Broken\nExec=tolvaran-test-viewer \"%f\n");
    entry(dataHome(), QStringLiteral("noname.desktop"), viewer);
    // Neither square nor 128 wide, so the size shows that the picture came from this file at its
    // own size and not from the theme.
    QImage icon(16, 12, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const QString iconPath = m_root.filePath(QStringLiteral("icons/viewer.png"));
    QVERIFY(QDir().mkpath(QFileInfo(iconPath).path()));
    QVERIFY(icon.save(iconPath));
    entry(dataHome(), QStringLiteral("pictured.desktop"), "Name=Pictured\nIcon=" + QFile::encodeName(iconPath) + "\n" + viewer);
    // This icon and the one in the next entry are names and not paths. appIcon() builds a theme
    // that has the first and lacks the second.
    entry(dataHome(), QStringLiteral("themed.desktop"), "Name=Themed\nIcon=tolvaran-test-icon\n" + viewer);
    entry(dataHome(), QStringLiteral("unthemed.desktop"), "Name=Unthemed\nIcon=tolvaran-no-such-icon\n" + viewer);
    entry(dataHome(), QStringLiteral("localized.desktop"), "Name=Plain\nName[xx_YY]=Translated\n" + viewer);
    // Our own entry, made the default of two types; another application opens only the first.
    entry(dataHome(), QStringLiteral("com.mendrel.Tolvaran.desktop"),
          "Name=Tolvaran\nMimeType=application/rtf;application/vnd.oasis.opendocument.text;\nExec=tolvaran-test-viewer --us %U\n");
    // The --next argument appears in the record and tells this entry's launch apart from those of
    // our own entry and of xdg-open.
    entry(dataHome(), QStringLiteral("nexthandler.desktop"), "Name=Next\nMimeType=application/rtf;\nExec=tolvaran-test-viewer --next %U\n");

    // First system folder.
    entry(system1(), QStringLiteral("overridden.desktop"), "Name=From system\n" + viewer);
    entry(system1(), QStringLiteral("deleted.desktop"), "Name=Deleted\n" + viewer);
    entry(system1(), QStringLiteral("pdfviewer.desktop"), "Name=PDF Viewer\nMimeType=application/pdf;\n" + viewer);
    entry(system1(), QStringLiteral("otherpdf.desktop"), "Name=Other PDF\nMimeType=application/pdf;\n" + viewer);
    entry(system1(), QStringLiteral("editor.desktop"), "Name=Editor\nMimeType=text/plain;\n" + viewer);
    entry(system1(), QStringLiteral("deskeditor.desktop"), "Name=Desktop editor\nMimeType=text/plain;\n" + viewer);
    entry(system1(), QStringLiteral("imagea.desktop"), "Name=Image A\nMimeType=image/png;\n" + viewer);
    entry(system1(), QStringLiteral("imageb.desktop"), "Name=Image B\nMimeType=image/png;\n" + viewer);
    entry(system1(), QStringLiteral("absent.desktop"),
          "Name=Absent\nTryExec=tolvaran-not-installed\nMimeType=application/epub+zip;\n" + viewer);
    entry(system1(), QStringLiteral("reader.desktop"), "Name=Reader\nMimeType=application/epub+zip;\n" + viewer);
    entry(system1(), QStringLiteral("link.desktop"), "Type=Link\nName=Link\nURL=https://example.org\n");
    entry(system1(), QStringLiteral("browser.desktop"), "Name=Browser\nMimeType=x-scheme-handler/https;\n" + viewer);
    // Without a MimeType line this entry handles no type, so it can be reached only by its id.
    entry(system1(), QStringLiteral("dropbox.desktop"), "Name=Dropbox\n" + viewer);
    // The cache is the folder's word on its MIME types; "stale.desktop" is listed but not there.
    write(system1() + QStringLiteral("/mimeinfo.cache"),
          "[MIME Cache]\napplication/pdf=otherpdf.desktop;pdfviewer.desktop;\ntext/plain=deskeditor.desktop;editor.desktop;\n"
          "image/png=imagea.desktop;imageb.desktop;\napplication/epub+zip=absent.desktop;reader.desktop;\n"
          "x-scheme-handler/https=browser.desktop;\naudio/mpeg=stale.desktop;\n");
    // The first default names an entry that exists nowhere, so the lookup has to move on to
    // pdfviewer.desktop. The cache above lists otherpdf.desktop first, so a lookup that ignored
    // the defaults would give a different answer.
    write(system1() + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\napplication/pdf=missing.desktop;pdfviewer.desktop;\n"
          "[Removed Associations]\nvideo/x-home=vendor-tool.desktop;\n");

    // Second system folder: its entries are masked where the first folder has the same id.
    entry(system2(), QStringLiteral("player.desktop"), "Name=Player\nMimeType=audio/mpeg;\n" + viewer);
    // The id imagea.desktop belongs to the first folder's entry, which claims only image/png. The
    // cache line for image/x-older below must therefore lead to no application.
    entry(system2(), QStringLiteral("imagea.desktop"), "Name=Image A, older\nMimeType=image/x-older;\n" + viewer);
    write(system2() + QStringLiteral("/mimeinfo.cache"),
          "[MIME Cache]\naudio/mpeg=player.desktop;\nimage/x-older=imagea.desktop;\n");

    // User and system configuration.
    write(configHome() + QStringLiteral("/test-mimeapps.list"),
          "[Default Applications]\ntext/plain=deskeditor.desktop\n"
          "[Added Associations]\napplication/x-ignored=editor.desktop;\n");
    // The defaults group appears twice on purpose of the checks: the text/plain line is in the
    // first and the rows for our own entry depend on the second, so both have to be read. For
    // application/x-added the hidden deleted.desktop comes first and has to be passed over for
    // editor.desktop.
    write(configHome() + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\ntext/plain=editor.desktop;\n"
          "[Added Associations]\napplication/x-added=deleted.desktop;editor.desktop;\n"
          "[Removed Associations]\nimage/png=imagea.desktop;\n"
          "[Default Applications]\napplication/rtf=com.mendrel.Tolvaran.desktop;\n"
          "application/vnd.oasis.opendocument.text=com.mendrel.Tolvaran.desktop;\n");
    // The user's files also name a default for text/plain and come before the system's, so
    // otherpdf.desktop must not win here.
    write(configSystem() + QStringLiteral("/mimeapps.list"),
          "[Default Applications]\ntext/plain=otherpdf.desktop;\n");
}

// Runs before every data row as well, so a row counts only its own launches.
void Test_applications::init()
{
    QDir(records()).removeRecursively();
    QVERIFY(QDir().mkpath(records()));
}

void Test_applications::findDesktopEntry_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name"); // empty: nothing found
    QTest::newRow("system entry") << "pdfviewer.desktop" << "PDF Viewer";
    QTest::newRow("data home wins") << "overridden.desktop" << "From home";
    QTest::newRow("subfolder id") << "vendor-tool.desktop" << "Vendor tool";
    QTest::newRow("subfolder path is no id") << "vendor/tool.desktop" << "";
    QTest::newRow("hidden deletes the system entry") << "deleted.desktop" << "";
    QTest::newRow("TryExec not on PATH") << "absent.desktop" << "";
    QTest::newRow("not an application") << "link.desktop" << "";
    QTest::newRow("without suffix") << "pdfviewer" << "";
    QTest::newRow("climbing out") << "../sys1/applications/pdfviewer.desktop" << "";
    QTest::newRow("missing") << "nothing.desktop" << "";
}

// The leading :: is needed because this slot has the same name as the function under test and
// would hide it; the slots for the default application and for resolving do the same. An empty
// expected name means that nothing may be found.
void Test_applications::findDesktopEntry()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    const std::optional<DesktopEntry> found = ::findDesktopEntry(id);
    QCOMPARE(found.has_value(), !name.isEmpty());
    if (found) {
        QCOMPARE(found->name(), name);
        QCOMPARE(found->id(), id);
    }
}

void Test_applications::defaultApplicationFor_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("expected");
    // missing.desktop is tried and skipped, then pdfviewer.desktop is taken, although the cache
    // puts otherpdf.desktop first.
    QTest::newRow("listed default, first one not installed") << "application/pdf" << "pdfviewer.desktop";
    QTest::newRow("desktop-specific file first") << "text/plain" << "deskeditor.desktop";
    QTest::newRow("removed association skipped") << "image/png" << "imageb.desktop";
    QTest::newRow("TryExec not satisfied skipped") << "application/epub+zip" << "reader.desktop";
    // The first folder's cache offers stale.desktop, which has no file, so the search goes on to
    // the second folder and finds player.desktop.
    QTest::newRow("second folder's cache") << "audio/mpeg" << "player.desktop";
    QTest::newRow("masked entry no longer claims the type") << "image/x-older" << "";
    // The removal in the first system folder reaches only entries of that folder and later ones.
    QTest::newRow("folder without cache, removed only below") << "video/x-home" << "vendor-tool.desktop";
    QTest::newRow("added association, deleted entry skipped") << "application/x-added" << "editor.desktop";
    // Only the defaults of a desktop-specific file count. Its added associations are ignored, so
    // editor.desktop is not offered for this type.
    QTest::newRow("added only in a desktop-specific file") << "application/x-ignored" << "";
    // No entry claims text/markdown itself. It is a kind of text/plain, so that type's default
    // answers.
    QTest::newRow("parent type") << "text/markdown" << "deskeditor.desktop";
    QTest::newRow("URL scheme") << "x-scheme-handler/https" << "browser.desktop";
    // The configured default is our own entry, which is passed over; nexthandler.desktop also
    // claims the type. In the next row nobody else does, so the answer is empty.
    QTest::newRow("we are the default: the next handler") << "application/rtf" << "nexthandler.desktop";
    QTest::newRow("we are the only handler: none") << "application/vnd.oasis.opendocument.text" << "";
    QTest::newRow("nobody") << "application/x-nobody" << "";
    QTest::newRow("empty") << "" << "";
}

void Test_applications::defaultApplicationFor()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, expected);
    // Only this row needs the tree of types. Where text/markdown is not known as a kind of
    // text/plain, it is skipped and not failed.
    if (QTest::currentDataTag() == QByteArrayView("parent type")
        && !QMimeDatabase().mimeTypeForName(mimeType).inherits(QStringLiteral("text/plain")))
        QSKIP("no MIME database installed");
    QCOMPARE(::defaultApplicationFor(mimeType), expected);
}

// The list follows the cache and not the configured default: for PDF otherpdf.desktop comes first,
// while defaultApplicationFor() answers pdfviewer.desktop. Removed and hidden entries are left
// out, which leaves one each for the other two types.
void Test_applications::applicationsForKeepsPreferenceOrder()
{
    QCOMPARE(applicationsFor(QStringLiteral("application/pdf")),
             (QStringList{QStringLiteral("otherpdf.desktop"), QStringLiteral("pdfviewer.desktop")}));
    QCOMPARE(applicationsFor(QStringLiteral("image/png")), QStringList{QStringLiteral("imageb.desktop")});
    QCOMPARE(applicationsFor(QStringLiteral("application/x-added")), QStringList{QStringLiteral("editor.desktop")});
}

void Test_applications::resolveApplication_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected");
    // The expected entry is the default for PDF and not the first one in the cache. The TextEdit
    // row shows the same with deskeditor.desktop for plain text.
    QTest::newRow("Preview is the PDF viewer") << "com.apple.Preview" << "pdfviewer.desktop";
    QTest::newRow("never our own entry") << "com.mendrel.Tolvaran" << "";
    QTest::newRow("alias case ignored") << "COM.APPLE.PREVIEW" << "pdfviewer.desktop";
    QTest::newRow("Safari is the browser") << "com.apple.Safari" << "browser.desktop";
    QTest::newRow("Books") << "com.apple.iBooksX" << "reader.desktop";
    QTest::newRow("iTunes") << "com.apple.iTunes" << "player.desktop";
    QTest::newRow("TextEdit") << "com.apple.TextEdit" << "deskeditor.desktop";
    QTest::newRow("Dropbox by id") << "com.getdropbox.dropbox" << "dropbox.desktop";
    QTest::newRow("desktop id") << "pdfviewer.desktop" << "pdfviewer.desktop";
    QTest::newRow("desktop id without suffix") << "pdfviewer" << "pdfviewer.desktop";
    QTest::newRow("subfolder id") << "vendor-tool" << "vendor-tool.desktop";
    // No entry in this desktop serves the alias, so the answer is empty, the same as for an
    // unknown identifier.
    QTest::newRow("alias without an application") << "com.apple.QuickTimePlayerX" << "";
    QTest::newRow("unknown") << "org.example.Nothing" << "";
    // A path is no identifier, even though it ends in the id of an existing entry.
    QTest::newRow("path") << "/usr/share/applications/pdfviewer.desktop" << "";
    QTest::newRow("empty") << "" << "";
}

void Test_applications::resolveApplication()
{
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    QCOMPARE(::resolveApplication(identifier), expected);
}

void Test_applications::appName_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("alias") << "com.apple.Preview" << std::optional<QString>(QStringLiteral("PDF Viewer"));
    QTest::newRow("desktop id") << "overridden.desktop" << std::optional<QString>(QStringLiteral("From home"));
    // An entry without a Name is still an application, so its id without the suffix stands in for
    // the name. An unset result is kept for identifiers that lead to no entry.
    QTest::newRow("no name") << "noname" << std::optional<QString>(QStringLiteral("noname"));
    QTest::newRow("unknown") << "org.example.Nothing" << std::optional<QString>();
    QTest::newRow("empty") << "" << std::optional<QString>();
}

void Test_applications::appName()
{
    QFETCH(QString, identifier);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(app_name(identifier), expected);
}

void Test_applications::appIcon_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QSize>("size"); // invalid: a null image
    QTest::newRow("image file") << "pictured.desktop" << QSize(16, 12);
    QTest::newRow("theme icon") << "themed.desktop" << QSize(128, 128);
    QTest::newRow("icon not in the theme") << "unthemed.desktop" << QSize();
    QTest::newRow("entry without icon") << "pdfviewer.desktop" << QSize();
    QTest::newRow("unknown") << "org.example.Nothing" << QSize();
    QTest::newRow("empty") << "" << QSize();
}

// The theme is written again for each row, with the same content, so the rows can run alone or in
// any order.
void Test_applications::appIcon()
{
    QFETCH(QString, identifier);
    QFETCH(QSize, size);
    // A theme of our own, so the lookup depends on nothing installed.
    const QString themes = m_root.filePath(QStringLiteral("themes"));
    // The theme declares a single folder of fixed size 128, and the picture put there is 128 by
    // 128, which is the size the theme row expects.
    write(themes + QStringLiteral("/tolvarantest/index.theme"),
          "[Icon Theme]\nName=Test\nDirectories=128x128/apps\n\n[128x128/apps]\nSize=128\nType=Fixed\n");
    QImage picture(128, 128, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(QDir().mkpath(themes + QStringLiteral("/tolvarantest/128x128/apps")));
    QVERIFY(picture.save(themes + QStringLiteral("/tolvarantest/128x128/apps/tolvaran-test-icon.png")));
    // This replaces the search paths and does not add to them, so an installed theme cannot supply
    // the icon that has to be missing.
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName(QStringLiteral("tolvarantest"));

    const QImage image = app_icon(identifier);
    // An invalid size stands for a null image, so this line checks both outcomes and the size is
    // compared only when there is an image.
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(image.size(), size);
}

void Test_applications::launchPassesHostileNameAsOneArgument()
{
    const QString folder = m_root.filePath(QStringLiteral("documents"));
    QVERIFY(QDir().mkpath(folder));
    // The name holds quotes, two command substitutions, a semicolon and a newline. If it went
    // through a shell unquoted, it would be split or would create pwned or pwned2.
    const QString hostile = folder + QStringLiteral("/-n \"a b\" $(touch pwned) `touch pwned2`;\nx.pdf");
    write(hostile, "%PDF-1.4\n");
    const QString plain = folder + QStringLiteral("/plain.pdf");
    write(plain, "%PDF-1.4\n");

    // recorder.desktop uses %F, so both files must arrive in a single launch, as two arguments
    // after the working directory.
    QVERIFY(open_with_application({QUrl::fromLocalFile(hostile), QUrl::fromLocalFile(plain)},
                                  QStringLiteral("recorder")));
    const QList<QStringList> recorded = waitForRecords(1);
    QCOMPARE(recorded, (QList<QStringList>{{QDir::homePath(), hostile, plain}}));
    // Programs are started in the home folder, as the record shows, so a relative touch would have
    // left its file there.
    QVERIFY(!QFile::exists(QDir::home().filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QDir::home().filePath(QStringLiteral("pwned2"))));
}

// single.desktop takes one file per launch, so two files give two records, each with the fixed
// --one argument before the path. The space in "two words.pdf" must not split it. The files need
// not exist, since the recorder only notes their names.
void Test_applications::launchPerFileForSingleFileCode()
{
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/one.pdf")),
                            QUrl::fromLocalFile(QStringLiteral("/tmp/two words.pdf"))};
    QVERIFY(open_with_application(files, QStringLiteral("single.desktop")));
    QCOMPARE(waitForRecords(2), (QList<QStringList>{{QDir::homePath(), QStringLiteral("--one"), QStringLiteral("/tmp/one.pdf")},
                                                    {QDir::homePath(), QStringLiteral("--one"), QStringLiteral("/tmp/two words.pdf")}}));
}

void Test_applications::withoutApplicationFilesGoToXdgOpen_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("message");
    QTest::newRow("no identifier") << "" << "";
    QTest::newRow("not installed") << "org.example.Nothing"
                                   << "no application installed for org.example.Nothing; opening with the default";
    // This entry is found, so the warning differs from the one for a missing application. It names
    // the full id broken.desktop although the caller said "broken".
    QTest::newRow("malformed command line") << "broken"
                                            << "cannot run broken.desktop on these files; opening with the default";
}

void Test_applications::withoutApplicationFilesGoToXdgOpen()
{
    QFETCH(QString, identifier);
    QFETCH(QString, message);
    // ignoreMessage() also fails the test if the message never comes, so the warning is required
    // and not just tolerated. The row without an identifier expects none.
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    const QString hostile = QStringLiteral("/tmp/-x $(id) \"q\".pdf");
    const QList<QUrl> files{QUrl::fromLocalFile(hostile), QUrl(QStringLiteral("https://example.org/a b?c=d"))};
    QVERIFY(open_with_application(files, identifier));
    // xdg-open is started once per file. A local file arrives as a plain path, a web address in
    // encoded form: "a b" becomes "a%20b". The path sorts first because "/" comes before "h".
    QCOMPARE(waitForRecords(2), (QList<QStringList>{{QDir::homePath(), hostile},
                                                    {QDir::homePath(), QStringLiteral("https://example.org/a%20b?c=d")}}));
}

// Covers the case where the configured default is our own entry. RTF has another handler, so the
// file must go to it, whether no application or our own is named. The ODT file has no other
// handler, so opening it has to fail with a warning.
void Test_applications::whereWeAreTheDefaultTheNextHandlerOpens()
{
    const QString folder = m_root.filePath(QStringLiteral("documents"));
    QVERIFY(QDir().mkpath(folder));
    const QString letter = folder + QStringLiteral("/letter.rtf");
    write(letter, "{\\rtf1 letter}");
    const QString essay = folder + QStringLiteral("/essay.odt");
    write(essay, "");

    QVERIFY(!onlyWeOpen(QUrl::fromLocalFile(letter)));
    QVERIFY(onlyWeOpen(QUrl::fromLocalFile(essay)));
    // Not through xdg-open, which would hand it back to us, nor with our own entry named.
    QVERIFY(open_with_application({QUrl::fromLocalFile(letter)}, QString()));
    QCOMPARE(waitForRecords(1), (QList<QStringList>{{QDir::homePath(), QStringLiteral("--next"), letter}}));
    // init() does not run within a test, so the first launch's record is cleared by hand.
    // Otherwise waitForRecords(1) could accept the old record or find two.
    QDir(records()).removeRecursively();
    QVERIFY(QDir().mkpath(records()));
    // Our own id counts as not installed, which gives this warning; the file then goes to
    // nexthandler.desktop as before.
    QTest::ignoreMessage(QtWarningMsg, "no application installed for com.mendrel.Tolvaran.desktop; opening with the default");
    QVERIFY(open_with_application({QUrl::fromLocalFile(letter)}, QStringLiteral("com.mendrel.Tolvaran.desktop")));
    QCOMPARE(waitForRecords(1), (QList<QStringList>{{QDir::homePath(), QStringLiteral("--next"), letter}}));

    // With no handler left the call returns false, and the warning names the file by its local
    // path.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("no application but Tolvaran opens %1").arg(essay)));
    QVERIFY(!open_with_application({QUrl::fromLocalFile(essay)}, QString()));
}

// Icons and icon themes need a GUI application object, which this macro creates and
// QTEST_GUILESS_MAIN would not.
QTEST_MAIN(Test_applications)
#include "tst_applications.moc"
