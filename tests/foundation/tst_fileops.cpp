/*
 * Runs the file helpers against real files and checks both their return values and what is left on
 * disk. QtTest calls init() before each test function and each data row, so every run starts in a
 * new empty directory and names such as "source" can be reused freely. The copy and move tests
 * also list the directory afterwards, hidden entries included, because a helper that reports
 * failure correctly could still leave a partial file behind. The cut-short copy runs in a forked
 * child, and the cross-device moves are skipped where no second file system is available.
 */
#include <QtTest>
#include <QDesktopServices>

#include "foundation/fileops.h"
#include "foundation/pathnames.h"
#include "foundation/tempdir.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Replaces any existing content. The QFile destructor closes the file on return, so the bytes can
// be read by the next call. A failed QVERIFY2 returns only from this helper, so the calling test
// carries on, although it is already marked as failed.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Returns a marker instead of an empty array when the file cannot be opened, so a missing file is
// never mistaken for an empty one and shows up clearly in a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Two paths with the same result lie on the same file system. A failed stat gives dev_t(-1), so
// two failures compare equal and the cross-device tests skip.
dev_t deviceOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

} // namespace

// Takes the place of the desktop's handler for a URL scheme. QDesktopServices invokes the method
// by its name, so open() has to remain a slot that takes one QUrl.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Keeps one entry per call in order, so comparing the list checks the number of calls as well
    // as their URLs.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// The private slots are the tests, run in declaration order. A slot ending in _data supplies the
// rows for the slot of the same name without that ending.
class Test_fileops : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pathTexts_data();
    void pathTexts();
    void queries();
    void digestAndSize();
    void listing();
    void makeDirectories();
    void ensureRaises();
    void uniqueNames();
    void removal();
    void copyNeverOverwrites();
    void copyTree();
    void copyIntoVariableDestination();
    void copyCutShortLeavesNothingUnderTheName_data();
    void copyCutShortLeavesNothingUnderTheName();
    void copyToNameAtLengthLimit();
    void moveReplaces();
    void moveFailureKeepsDestination();
    void moveDirectoryOverDirectory();
    void moveAcrossFileSystems();
    void moveAcrossFileSystemsFailureKeepsDestination();
    void touch();
    void openFileAsksDesktop();

private:
    // Held by pointer so that init() can replace it: assigning a new directory destroys the
    // previous one, which deletes it from disk with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only joins the name to the directory and creates nothing, so it also serves for paths that
    // must not exist.
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void Test_fileops::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void Test_fileops::pathTexts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("basename");
    QTest::addColumn<QString>("dirname");
    QTest::addColumn<QString>("noext");
    QTest::addColumn<QString>("extension");

    // Columns are path, basename, dirname, basename without extension, and extension. Only the
    // last suffix counts as the extension, so "b.tar.pdf" splits into "b.tar" and "pdf".
    QTest::newRow("file") << "/a/b.pdf" << "b.pdf" << "/a" << "b" << "pdf";
    QTest::newRow("two extensions") << "/a/b.tar.pdf" << "b.tar.pdf" << "/a" << "b.tar" << "pdf";
    // The trailing slash is dropped before splitting, so "/a/b/" gives "b" in "/a" and not an
    // empty name in "/a/b".
    QTest::newRow("trailing slash") << "/a/b/" << "b" << "/a" << "b" << "";
    QTest::newRow("top level") << "/a" << "a" << "/" << "a" << "";
    // The root is its own basename and its own dirname.
    QTest::newRow("root") << "/" << "/" << "/" << "/" << "";
    QTest::newRow("bare name") << "name.txt" << "name.txt" << "" << "name" << "txt";
    // A leading dot marks a hidden file and does not start an extension, so the whole name stays
    // in the stem.
    QTest::newRow("hidden file") << "/h/.profile" << ".profile" << "/h" << ".profile" << "";
    QTest::newRow("empty") << "" << "" << "" << "" << "";
}

void Test_fileops::pathTexts()
{
    QFETCH(QString, path);
    QFETCH(QString, basename);
    QFETCH(QString, dirname);
    QFETCH(QString, noext);
    QFETCH(QString, extension);
    QCOMPARE(path_basename(path), basename);
    QCOMPARE(path_dirname(path), dirname);
    QCOMPARE(path_basename_noext(path), noext);
    QCOMPARE(path_extension(path), extension);
}

void Test_fileops::queries()
{
    writeFile(path("file"), "x");
    QVERIFY(QDir().mkpath(path("dir")));
    // The target comes first and the link second. The target "missing" of the next link is never
    // created, which makes that link dangle.
    QVERIFY(mk_symlink(path("dir"), path("link-to-dir")));
    QVERIFY(mk_symlink(path("missing"), path("dangling")));

    QVERIFY(path_exists(path("file")) && file_exists(path("file")) && !directory_exists(path("file")));
    QVERIFY(path_exists(path("dir")) && !file_exists(path("dir")) && directory_exists(path("dir")));
    QVERIFY(directory_exists(path("link-to-dir")));
    // Existence is judged through the link, so a dangling link counts as absent here.
    // mk_unique_filename() differs: uniqueNames() expects it to treat such a name as taken.
    QVERIFY(!path_exists(path("dangling")));
    QVERIFY(path_exists(QUrl::fromLocalFile(path("file"))));
    QVERIFY(!path_exists(QString()) && !file_exists(QUrl()) && !directory_exists(QString()));
}

void Test_fileops::digestAndSize()
{
    writeFile(path("abc"), "abc");
    // This is the well-known MD5 test value for the text "abc".
    QCOMPARE(file_md5(path("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(file_size(path("abc")), quint64(3));
    // A missing file gives a null digest but a size of 0, so the size alone cannot tell a missing
    // file from an empty one.
    QVERIFY(file_md5(path("nothing")).isNull());
    QVERIFY(file_md5(QString()).isNull());
    QCOMPARE(file_size(path("nothing")), quint64(0));
}

void Test_fileops::listing()
{
    writeFile(path("b.pdf"), "b");
    writeFile(path("a.pdf"), "a");
    writeFile(path("c.txt"), "c");
    QVERIFY(QDir().mkpath(path("d.pdf")));

    const QStringList found = ls_files(path("*.pdf"));
    // The result is sorted although b.pdf was written first. A matching directory is listed too,
    // marked by a trailing slash.
    QCOMPARE(found, (QStringList {path("a.pdf"), path("b.pdf"), path("d.pdf") + "/"}));
    const QStringList none = ls_files(path("*.nothing"));
    QVERIFY(none.isEmpty());

    // A settings key of the referenced name wins over the variable table.
    const QString dir = m_dir->path();
    // An invalid QVariant tells the caller that this lookup does not know the name.
    const VariableLookup settings = [&dir](const QString &name) {
        return name == QLatin1String("APP_RESOURCES") ? QVariant(dir) : QVariant();
    };
    QCOMPARE(ls_files(QStringLiteral("${APP_RESOURCES}/*.txt"), settings), QStringList {path("c.txt")});
}

void Test_fileops::makeDirectories()
{
    QVERIFY(mk_dirs(path("x/y/z")));
    QVERIFY(directory_exists(path("x/y/z")));
    writeFile(path("x/y/z/keep"), "k");
    // An existing directory counts as success, and what it holds must stay.
    QVERIFY(mk_dirs(path("x/y/z")));
    QCOMPARE(readFile(path("x/y/z/keep")), QByteArray("k"));

    writeFile(path("plain"), "p");
    // A regular file in the middle of the path blocks creation even for root, which a test based
    // on permissions could not guarantee.
    QVERIFY(!mk_dirs(path("plain/below")));
    QVERIFY(!mk_dirs(QString()));
}

void Test_fileops::ensureRaises()
{
    writeFile(path("plain"), "p");
    // The argument is returned unchanged, so the call can be wrapped around a path where it is
    // used.
    QCOMPARE(ensure_directory_exists(path("fine/dir")), path("fine/dir"));
    QCOMPARE(ensure_dirname_exists(path("other/dir/file.pdf")), path("other/dir/file.pdf"));
    QVERIFY(directory_exists(path("other/dir")));
    // Caught by hand because the name and reason of the error are compared as well. The last check
    // below needs only the exception type.
    try {
        ensure_directory_exists(path("plain/below"));
        QFAIL("no error raised");
    } catch (const InternalError &error) {
        QCOMPARE(error.name(), QStringLiteral("Internal Error"));
        QCOMPARE(error.reason(), QStringLiteral("unable to create dir ") + path("plain/below"));
    }
    QVERIFY_THROWS_EXCEPTION(InternalError, ensure_dirname_exists(path("plain/below/file")));
}

void Test_fileops::uniqueNames()
{
    QCOMPARE(mk_unique_filename(path("a.pdf")), path("a.pdf"));
    writeFile(path("a.pdf"), "1");
    writeFile(path("a 1.pdf"), "2");
    // The number goes before the extension and counts up from 1. With "a.pdf" and "a 1.pdf" both
    // taken, "a 2.pdf" is the first free name.
    QCOMPARE(mk_unique_filename(path("a.pdf")), path("a 2.pdf"));
    writeFile(path("noext"), "3");
    // Without an extension the dot is still added, so the result is "noext 1." with a trailing
    // dot.
    QCOMPARE(mk_unique_filename(path("noext")), path("noext 1."));
    QVERIFY(mk_symlink(path("missing"), path("dangling.pdf")));
    QCOMPARE(mk_unique_filename(path("dangling.pdf")), path("dangling 1.pdf"));
}

void Test_fileops::removal()
{
    writeFile(path("target"), "t");
    QVERIFY(mk_symlink(path("target"), path("link")));
    // Only the link may go. Following it would delete the target, which the next line checks.
    QVERIFY(rm_file(path("link")));
    QVERIFY(file_exists(path("target")));

    QVERIFY(QDir().mkpath(path("tree/a/b")));
    writeFile(path("tree/a/b/f"), "f");
    QVERIFY(rm_dir(path("tree")));
    QVERIFY(!path_exists(path("tree")));
    QVERIFY(rm_file(QUrl::fromLocalFile(path("target"))));
    // The target was removed just before through its URL, so a second removal has nothing to
    // delete and reports failure.
    QVERIFY(!rm_file(path("target")));
    QVERIFY(!rm_file(QString()));
}

void Test_fileops::copyNeverOverwrites()
{
    writeFile(path("source"), "new");
    writeFile(path("existing"), "old");
    QVERIFY(!cp_file(path("source"), path("existing")));
    QCOMPARE(readFile(path("existing")), QByteArray("old"));
    QCOMPARE(readFile(path("source")), QByteArray("new"));
    // The copy made for the taken name is gone again.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList {QStringLiteral("existing"), QStringLiteral("source")}));

    QVERIFY(cp_file(path("source"), path("copy")));
    QCOMPARE(readFile(path("copy")), QByteArray("new"));
    // A missing source must not leave an empty file under the destination name.
    QVERIFY(!cp_file(path("nothing"), path("copy2")));
    QVERIFY(!path_exists(path("copy2")));
    QVERIFY(!cp_file(path("source"), QVariant()));
}

void Test_fileops::copyTree()
{
    QVERIFY(QDir().mkpath(path("src/sub")));
    writeFile(path("src/sub/f.txt"), "deep");
    // The owner's execute bit is set so that the copy can be checked for carrying permissions
    // over.
    QVERIFY(QFile::setPermissions(path("src/sub/f.txt"), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                             | QFileDevice::WriteOwner));
    // The link text is relative to the folder of the link. Copied as it stands, it points into the
    // new tree.
    QVERIFY(mk_symlink(QStringLiteral("sub/f.txt"), path("src/rel-link")));
    QVERIFY(QDir().mkpath(path("into")));

    // The destination is an existing directory, so the source lands inside it under its own name,
    // as into/src.
    QVERIFY(cp_file(path("src"), path("into")));
    QCOMPARE(readFile(path("into/src/sub/f.txt")), QByteArray("deep"));
    QVERIFY(QFileInfo(path("into/src/sub/f.txt")).isExecutable());
    // symLinkTarget() returns an absolute path. A link rewritten to the original file would give
    // src/sub/f.txt here instead.
    QCOMPARE(QFile::symLinkTarget(path("into/src/rel-link")), path("into/src/sub/f.txt"));

    // A second copy into the same folder finds the tree there and changes nothing.
    writeFile(path("src/sub/f.txt"), "changed");
    QVERIFY(!cp_file(path("src"), path("into")));
    QCOMPARE(readFile(path("into/src/sub/f.txt")), QByteArray("deep"));
}

void Test_fileops::copyIntoVariableDestination()
{
    writeFile(path("source.pdf"), "s");
    qputenv("TOLVARAN_TEST_TARGET", QFile::encodeName(m_dir->path()));
    // A destination given as text has its variables expanded.
    QVERIFY(cp_file(path("source.pdf"), QStringLiteral("${TOLVARAN_TEST_TARGET}/via-variable.pdf")));
    QVERIFY(cp_file(path("source.pdf"), QUrl::fromLocalFile(path("via-url.pdf"))));
    QCOMPARE(readFile(path("via-variable.pdf")), QByteArray("s"));
    QCOMPARE(readFile(path("via-url.pdf")), QByteArray("s"));
}

// A child process copies with its files limited to less than the source: the kernel stops the
// copy midway, by killing the process (as a crash would) or by failing the write (a full disk).
void Test_fileops::copyCutShortLeavesNothingUnderTheName_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("process killed midway") << true;
    QTest::newRow("write fails midway") << false;
}

void Test_fileops::copyCutShortLeavesNothingUnderTheName()
{
    QFETCH(bool, killed);
    // The limit is 1 MiB and the source is 3 MiB, so the copy has to cross the limit before it can
    // finish.
    constexpr rlim_t limit = 1 << 20;
    QVERIFY(QDir().mkpath(path("from")));
    QVERIFY(QDir().mkpath(path("to")));
    writeFile(path("from/job.pdf"), QByteArray(3 * limit, 'j'));
    const QString target = path("to/job.pdf");

    // The limits and the signal setting belong to one process, so setting them in a child leaves
    // the test runner unaffected.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child reports through its exit code: 0 if the copy succeeded, 1 if not. It leaves with
    // _exit so that it neither returns into the test runner nor runs exit handlers inherited from
    // the parent.
    if (child == 0) {
        // The default action of SIGXFSZ writes a core file, which a limit of zero prevents.
        const rlimit noCore {0, 0};
        // Writing past this limit raises SIGXFSZ. By default that kills the process; when the
        // signal is ignored, the write fails with an error that cp_file() has to handle.
        const rlimit small {limit, limit};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(cp_file(path("from/job.pdf"), QUrl::fromLocalFile(target)) ? 0 : 1);
    }
    int status = 0;
    // Waiting comes first, since the directory may be inspected only once the child has stopped
    // writing.
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (killed) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGXFSZ);
    } else {
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
    }

    QVERIFY(!path_exists(target));
    // QDir::Hidden is needed here, as the partial copy has a name starting with a dot.
    const QStringList left = QDir(path("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (killed) {
        // What a crash leaves is the hidden, partial copy, never the name.
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(QStringLiteral(".job.pdf.tolvaran-")), qPrintable(left.first()));
        // The kernel accepts bytes up to the limit, so the partial file holds exactly 1048576 of
        // the 3145728 bytes.
        QCOMPARE(QFileInfo(path("to/" + left.first())).size(), qint64(limit));
    } else {
        QCOMPARE(left, QStringList());
    }

    // The name is still free for the next attempt, which completes.
    QVERIFY(cp_file(path("from/job.pdf"), QUrl::fromLocalFile(target)));
    QCOMPARE(file_size(target), quint64(3 * limit));
}

void Test_fileops::copyToNameAtLengthLimit()
{
    // 251 letters and the 4 characters of ".pdf" make 255, the usual longest file name on Linux. A
    // temporary name that merely added to this one would be too long to create.
    const QString name = QString(251, QChar(u'n')) + QStringLiteral(".pdf");
    writeFile(path("source.pdf"), "s");
    QVERIFY(QDir().mkpath(path("to")));
    QVERIFY(cp_file(path("source.pdf"), QUrl::fromLocalFile(path("to/" + name))));
    QCOMPARE(readFile(path("to/" + name)), QByteArray("s"));
    QVERIFY(!cp_file(path("source.pdf"), QUrl::fromLocalFile(path("to/" + name))));
    QCOMPARE(QDir(path("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {name});
}

void Test_fileops::moveReplaces()
{
    writeFile(path("source"), "new");
    writeFile(path("dest"), "old");
    // Unlike cp_file(), a move takes over an existing destination.
    QVERIFY(mv_file(path("source"), path("dest")));
    QCOMPARE(readFile(path("dest")), QByteArray("new"));
    QVERIFY(!path_exists(path("source")));

    QVERIFY(QDir().mkpath(path("folder")));
    writeFile(path("again"), "a");
    // The trailing slash asks for a move into the folder. moveDirectoryOverDirectory() passes no
    // slash, and there the directory itself is replaced.
    QVERIFY(mv_file(path("again"), path("folder") + "/"));
    QCOMPARE(readFile(path("folder/again")), QByteArray("a"));

    // Moving a file onto itself succeeds and keeps it. Clearing the destination first would
    // destroy the only copy.
    QVERIFY(mv_file(path("dest"), path("dest")));
    QCOMPARE(readFile(path("dest")), QByteArray("new"));
}

void Test_fileops::moveFailureKeepsDestination()
{
    writeFile(path("dest"), "precious");
    QVERIFY(!mv_file(path("no-such-source"), path("dest")));
    QCOMPARE(readFile(path("dest")), QByteArray("precious"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"dest"});
}

void Test_fileops::moveDirectoryOverDirectory()
{
    QVERIFY(QDir().mkpath(path("new/inner")));
    writeFile(path("new/inner/n"), "n");
    QVERIFY(QDir().mkpath(path("old")));
    writeFile(path("old/o"), "o");
    // The old directory is replaced, not merged: old/o must be gone afterwards. A plain rename
    // refuses a destination directory that is not empty.
    QVERIFY(mv_file(path("new"), path("old")));
    QCOMPARE(readFile(path("old/inner/n")), QByteArray("n"));
    QVERIFY(!path_exists(path("old/o")));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"old"});

    // A file over a directory replaces it as well.
    writeFile(path("file"), "f");
    QVERIFY(mv_file(path("file"), path("old")));
    QCOMPARE(readFile(path("old")), QByteArray("f"));
}

void Test_fileops::moveAcrossFileSystems()
{
    // On Linux this is usually a file system in memory, separate from the one with temporary
    // files. A rename cannot cross between the two, so the move has to copy and then delete the
    // source.
    const QString other = QStringLiteral("/dev/shm");
    if (!directory_exists(other) || deviceOf(other) == deviceOf(m_dir->path()) || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable file system here");
    QTemporaryDir elsewhere(other + QStringLiteral("/tst_fileops-XXXXXX"));
    QVERIFY(elsewhere.isValid());

    writeFile(path("source"), "crossing");
    writeFile(elsewhere.filePath("dest"), "old");
    QVERIFY(mv_file(path("source"), elsewhere.filePath("dest")));
    QCOMPARE(readFile(elsewhere.filePath("dest")), QByteArray("crossing"));
    QVERIFY(!path_exists(path("source")));

    QVERIFY(QDir().mkpath(path("tree/sub")));
    writeFile(path("tree/sub/f"), "t");
    QVERIFY(mv_file(path("tree"), elsewhere.filePath("tree")));
    QCOMPARE(readFile(elsewhere.filePath("tree/sub/f")), QByteArray("t"));
    QVERIFY(!path_exists(path("tree")));
}

void Test_fileops::moveAcrossFileSystemsFailureKeepsDestination()
{
    const QString other = QStringLiteral("/dev/shm");
    if (!directory_exists(other) || deviceOf(other) == deviceOf(m_dir->path()) || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable file system here");
    QTemporaryDir elsewhere(other + QStringLiteral("/tst_fileops-XXXXXX"));
    QVERIFY(elsewhere.isValid());

    // A named pipe cannot be copied, so the copy fails half-way through the tree.
    QVERIFY(QDir().mkpath(path("tree")));
    writeFile(path("tree/a"), "a");
    // The pipe sits beside a regular file, so the tree has both a part that can be copied and one
    // that cannot.
    QCOMPARE(::mkfifo(QFile::encodeName(path("tree/z-pipe")).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(elsewhere.filePath("tree")));
    writeFile(elsewhere.filePath("tree/kept"), "kept");

    QVERIFY(!mv_file(path("tree"), elsewhere.filePath("tree")));
    QCOMPARE(readFile(elsewhere.filePath("tree/kept")), QByteArray("kept"));
    // Nothing but the old tree may remain, so a partial copy has to be cleared away.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"tree"});
    QVERIFY(file_exists(path("tree/a")));
}

void Test_fileops::touch()
{
    QVERIFY(touch_file(path("trigger")));
    QCOMPARE(readFile(path("trigger")), QByteArray("x"));
    // The mask covers read, write and execute for owner, user, group and others. All must be set,
    // whatever the umask of the process would have removed.
    QCOMPARE(QFileInfo(path("trigger")).permissions() & 0x7777, QFileDevice::Permissions(0x7777));

    writeFile(path("trigger"), "more content");
    QVERIFY(touch_file(path("trigger")));
    QCOMPARE(readFile(path("trigger")), QByteArray("x"));

    // Has to be registered before the call. The test also fails if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^error writing to file .*/missing/trigger$"));
    QVERIFY(!touch_file(path("missing/trigger")));
}

void Test_fileops::openFileAsksDesktop()
{
    Receiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &receiver, "open");
    // An empty path must not reach the handler, so the list below holds just the second call.
    open_file(QString());
    open_file(path("a b.pdf"));
    // Done before the comparison, which returns early on failure and would leave a handler set for
    // a local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(receiver.opened, QList<QUrl> {QUrl::fromLocalFile(path("a b.pdf"))});
}

// QDesktopServices belongs to Qt Gui, so this test needs more than the core application object.
QTEST_MAIN(Test_fileops)
#include "tst_fileops.moc"
