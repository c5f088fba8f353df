/*
 * These tests run the file operations of foundation/fileops.h and the path helpers of
 * foundation/pathnames.h against real files in a temporary folder. init() gives each test a fresh
 * folder, path() turns a short name into an absolute path inside it, and writeFile() and
 * readFile() set up and inspect contents around the call being tested. Beyond return values, many
 * tests list a folder with hidden entries included, so a temporary copy left behind shows up. The
 * copy and move tests also provoke failures with a child process under a file size limit, a named
 * pipe, and a second file system.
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

// Opening with WriteOnly truncates, so an existing file is replaced, and the QFile destructor
// flushes and closes before the helper returns. A failed open is recorded as a test failure, but
// the macro returns from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// The marker text keeps a missing or unreadable file apart from an empty one, so a comparison with
// expected content fails visibly instead of matching an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Two paths with the same st_dev lie on the same file system; the cross-device tests use this to
// decide whether a move really has to cross. stat() follows symbolic links, and a failure yields
// dev_t(-1).
dev_t deviceOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

} // namespace

// Stands in for the desktop's file opener. It has to be a QObject with a slot taking a QUrl,
// because QDesktopServices calls its handler by method name through the meta-object system.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Urls in the order they arrived, so a test can check both which ones were requested and how
    // many.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// Each private slot is a test that Qt Test calls by itself, except init() and the slots ending in
// _data, which prepare a test or supply its rows.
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
    // Held by pointer so that init() can swap in a new folder; destroying the old QTemporaryDir
    // deletes its whole tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only builds the absolute name; nothing is created or checked.
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

// Qt Test calls this before every test function, and before every row of a data-driven one, so no
// test may rely on files made by another.
void Test_fileops::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each row gives a path and the four texts expected from it. Only the last dot separates an
// extension, so "b.tar.pdf" splits into "b.tar" and "pdf", while the leading dot of ".profile"
// separates nothing. A trailing slash is ignored, the root is its own base name and folder, and a
// bare name has an empty folder rather than ".".
void Test_fileops::pathTexts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("basename");
    QTest::addColumn<QString>("dirname");
    QTest::addColumn<QString>("noext");
    QTest::addColumn<QString>("extension");

    QTest::newRow("file") << "/a/b.pdf" << "b.pdf" << "/a" << "b" << "pdf";
    QTest::newRow("two extensions") << "/a/b.tar.pdf" << "b.tar.pdf" << "/a" << "b.tar" << "pdf";
    QTest::newRow("trailing slash") << "/a/b/" << "b" << "/a" << "b" << "";
    QTest::newRow("top level") << "/a" << "a" << "/" << "a" << "";
    QTest::newRow("root") << "/" << "/" << "/" << "/" << "";
    QTest::newRow("bare name") << "name.txt" << "name.txt" << "" << "name" << "txt";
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

// The existence checks follow symbolic links: a link to a folder counts as a folder, and a link
// whose target is missing counts as not existing. Paths may be given as text or as a file url, and
// empty values answer false.
void Test_fileops::queries()
{
    writeFile(path(QStringLiteral("file")), "x");
    QVERIFY(QDir().mkpath(path(QStringLiteral("dir"))));
    QVERIFY(mk_symlink(path(QStringLiteral("dir")), path(QStringLiteral("link-to-dir"))));
    QVERIFY(mk_symlink(path(QStringLiteral("missing")), path(QStringLiteral("dangling"))));

    QVERIFY(path_exists(path(QStringLiteral("file"))) && file_exists(path(QStringLiteral("file"))) && !directory_exists(path(QStringLiteral("file"))));
    QVERIFY(path_exists(path(QStringLiteral("dir"))) && !file_exists(path(QStringLiteral("dir"))) && directory_exists(path(QStringLiteral("dir"))));
    QVERIFY(directory_exists(path(QStringLiteral("link-to-dir"))));
    QVERIFY(!path_exists(path(QStringLiteral("dangling"))));
    QVERIFY(path_exists(QUrl::fromLocalFile(path(QStringLiteral("file")))));
    QVERIFY(!path_exists(QString()) && !file_exists(QUrl()) && !directory_exists(QString()));
}

// The expected digest is the well-known MD5 of the three bytes "abc". A missing file gives a null
// digest but size 0, so the size alone cannot tell a missing file from an empty one.
void Test_fileops::digestAndSize()
{
    writeFile(path(QStringLiteral("abc")), "abc");
    QCOMPARE(file_md5(path(QStringLiteral("abc"))), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(file_size(path(QStringLiteral("abc"))), quint64(3));
    QVERIFY(file_md5(path(QStringLiteral("nothing"))).isNull());
    QVERIFY(file_md5(QString()).isNull());
    QCOMPARE(file_size(path(QStringLiteral("nothing"))), quint64(0));
}

void Test_fileops::listing()
{
    // Written in the order b, a, so that the sorted result expected below cannot come from
    // creation order.
    writeFile(path(QStringLiteral("b.pdf")), "b");
    writeFile(path(QStringLiteral("a.pdf")), "a");
    writeFile(path(QStringLiteral("c.txt")), "c");
    QVERIFY(QDir().mkpath(path(QStringLiteral("d.pdf"))));

    const QStringList found = ls_files(path(QStringLiteral("*.pdf")));
    // The pattern also matches the folder d.pdf, which is marked by a trailing slash; c.txt is
    // left out.
    QCOMPARE(found, (QStringList {path(QStringLiteral("a.pdf")), path(QStringLiteral("b.pdf")), path(QStringLiteral("d.pdf")) + QStringLiteral("/")}));
    const QStringList none = ls_files(path(QStringLiteral("*.nothing")));
    QVERIFY(none.isEmpty());

    // A settings key of the referenced name wins over the variable table.
    const QString dir = m_dir->path();
    const VariableLookup settings = [&dir](const QString &name) {
        return name == QLatin1String("APP_RESOURCES") ? QVariant(dir) : QVariant();
    };
    QCOMPARE(ls_files(QStringLiteral("${APP_RESOURCES}/*.txt"), settings), QStringList {path(QStringLiteral("c.txt"))});
}

void Test_fileops::makeDirectories()
{
    QVERIFY(mk_dirs(path(QStringLiteral("x/y/z"))));
    QVERIFY(directory_exists(path(QStringLiteral("x/y/z"))));
    writeFile(path(QStringLiteral("x/y/z/keep")), "k");
    // Asking for a folder that already exists succeeds and must leave its contents alone, which
    // the file "keep" shows.
    QVERIFY(mk_dirs(path(QStringLiteral("x/y/z"))));
    QCOMPARE(readFile(path(QStringLiteral("x/y/z/keep"))), QByteArray("k"));

    writeFile(path(QStringLiteral("plain")), "p");
    // A regular file stands where a parent folder would be needed, so creation has to fail; an
    // empty path fails too.
    QVERIFY(!mk_dirs(path(QStringLiteral("plain/below"))));
    QVERIFY(!mk_dirs(QString()));
}

// Where mk_dirs() reports failure with false, these variants raise InternalError and on success
// hand back the path they were given, so they can be used inside an expression.
// ensure_dirname_exists() creates the parent, here other/dir, and returns the full file path.
void Test_fileops::ensureRaises()
{
    writeFile(path(QStringLiteral("plain")), "p");
    QCOMPARE(ensure_directory_exists(path(QStringLiteral("fine/dir"))), path(QStringLiteral("fine/dir")));
    QCOMPARE(ensure_dirname_exists(path(QStringLiteral("other/dir/file.pdf"))), path(QStringLiteral("other/dir/file.pdf")));
    QVERIFY(directory_exists(path(QStringLiteral("other/dir"))));
    try {
        ensure_directory_exists(path(QStringLiteral("plain/below")));
        // Reached only if nothing was thrown. The catch below then checks the exact texts,
        // including that the reason names the folder that could not be made.
        QFAIL("no error raised");
    } catch (const InternalError &error) {
        QCOMPARE(error.name(), QStringLiteral("Internal Error"));
        QCOMPARE(error.reason(), QStringLiteral("unable to create dir ") + path(QStringLiteral("plain/below")));
    }
    QVERIFY_THROWS_EXCEPTION(InternalError, ensure_dirname_exists(path(QStringLiteral("plain/below/file"))));
}

// A free name comes back unchanged. Otherwise a number goes in before the extension and counts up
// until the name is free: with "a.pdf" and "a 1.pdf" taken, the answer is "a 2.pdf".
void Test_fileops::uniqueNames()
{
    QCOMPARE(mk_unique_filename(path(QStringLiteral("a.pdf"))), path(QStringLiteral("a.pdf")));
    writeFile(path(QStringLiteral("a.pdf")), "1");
    writeFile(path(QStringLiteral("a 1.pdf")), "2");
    QCOMPARE(mk_unique_filename(path(QStringLiteral("a.pdf"))), path(QStringLiteral("a 2.pdf")));
    writeFile(path(QStringLiteral("noext")), "3");
    // Without an extension the separating dot is still written, so "noext" becomes "noext 1." with
    // a dot at the end.
    QCOMPARE(mk_unique_filename(path(QStringLiteral("noext"))), path(QStringLiteral("noext 1.")));
    // A dangling link counts as taken here, although path_exists() answers false for it in
    // queries(). A check that followed the link would hand out a name that is already in use.
    QVERIFY(mk_symlink(path(QStringLiteral("missing")), path(QStringLiteral("dangling.pdf"))));
    QCOMPARE(mk_unique_filename(path(QStringLiteral("dangling.pdf"))), path(QStringLiteral("dangling 1.pdf")));
}

void Test_fileops::removal()
{
    writeFile(path(QStringLiteral("target")), "t");
    QVERIFY(mk_symlink(path(QStringLiteral("target")), path(QStringLiteral("link"))));
    // Removing a link must remove the link itself and leave its target, which the next line
    // confirms.
    QVERIFY(rm_file(path(QStringLiteral("link"))));
    QVERIFY(file_exists(path(QStringLiteral("target"))));

    QVERIFY(QDir().mkpath(path(QStringLiteral("tree/a/b"))));
    writeFile(path(QStringLiteral("tree/a/b/f")), "f");
    // The folder is removed with everything below it, not only when empty.
    QVERIFY(rm_dir(path(QStringLiteral("tree"))));
    QVERIFY(!path_exists(path(QStringLiteral("tree"))));
    QVERIFY(rm_file(QUrl::fromLocalFile(path(QStringLiteral("target")))));
    // The target was removed by the line before, so a second removal has nothing to delete and
    // reports false.
    QVERIFY(!rm_file(path(QStringLiteral("target"))));
    QVERIFY(!rm_file(QString()));
}

// cp_file() refuses a destination that exists as a file: it returns false and leaves both files as
// they were. A missing source or a null destination also returns false, and the missing source
// leaves no empty destination behind.
void Test_fileops::copyNeverOverwrites()
{
    writeFile(path(QStringLiteral("source")), "new");
    writeFile(path(QStringLiteral("existing")), "old");
    QVERIFY(!cp_file(path(QStringLiteral("source")), path(QStringLiteral("existing"))));
    QCOMPARE(readFile(path(QStringLiteral("existing"))), QByteArray("old"));
    QCOMPARE(readFile(path(QStringLiteral("source"))), QByteArray("new"));
    // The copy made for the taken name is gone again.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList {QStringLiteral("existing"), QStringLiteral("source")}));

    QVERIFY(cp_file(path(QStringLiteral("source")), path(QStringLiteral("copy"))));
    QCOMPARE(readFile(path(QStringLiteral("copy"))), QByteArray("new"));
    QVERIFY(!cp_file(path(QStringLiteral("nothing")), path(QStringLiteral("copy2"))));
    QVERIFY(!path_exists(path(QStringLiteral("copy2"))));
    QVERIFY(!cp_file(path(QStringLiteral("source")), QVariant()));
}

// Copying a folder into an existing folder places it underneath, so "src" copied to "into" becomes
// "into/src". Nested files, the execute permission and symbolic links have to survive the copy.
void Test_fileops::copyTree()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("src/sub"))));
    writeFile(path(QStringLiteral("src/sub/f.txt")), "deep");
    QVERIFY(QFile::setPermissions(path(QStringLiteral("src/sub/f.txt")), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                             | QFileDevice::WriteOwner));
    QVERIFY(mk_symlink(QStringLiteral("sub/f.txt"), path(QStringLiteral("src/rel-link"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("into"))));

    QVERIFY(cp_file(path(QStringLiteral("src")), path(QStringLiteral("into"))));
    QCOMPARE(readFile(path(QStringLiteral("into/src/sub/f.txt"))), QByteArray("deep"));
    QVERIFY(QFileInfo(path(QStringLiteral("into/src/sub/f.txt"))).isExecutable());
    // symLinkTarget() resolves a relative link against the folder holding the link. The result
    // lies inside the copy, which shows that the link was copied as a relative link; one pointing
    // back at the original would give a path under "src".
    QCOMPARE(QFile::symLinkTarget(path(QStringLiteral("into/src/rel-link"))), path(QStringLiteral("into/src/sub/f.txt")));

    // A second copy into the same folder finds the tree there and changes nothing.
    writeFile(path(QStringLiteral("src/sub/f.txt")), "changed");
    QVERIFY(!cp_file(path(QStringLiteral("src")), path(QStringLiteral("into"))));
    QCOMPARE(readFile(path(QStringLiteral("into/src/sub/f.txt"))), QByteArray("deep"));
}

// A destination may contain a variable reference, taken here from the process environment, or be a
// file url. Both must end up as ordinary files in the test folder.
void Test_fileops::copyIntoVariableDestination()
{
    writeFile(path(QStringLiteral("source.pdf")), "s");
    qputenv("TOLVARAN_TEST_TARGET", QFile::encodeName(m_dir->path()));
    QVERIFY(cp_file(path(QStringLiteral("source.pdf")), QStringLiteral("${TOLVARAN_TEST_TARGET}/via-variable.pdf")));
    QVERIFY(cp_file(path(QStringLiteral("source.pdf")), QUrl::fromLocalFile(path(QStringLiteral("via-url.pdf")))));
    QCOMPARE(readFile(path(QStringLiteral("via-variable.pdf"))), QByteArray("s"));
    QCOMPARE(readFile(path(QStringLiteral("via-url.pdf"))), QByteArray("s"));
}

// A child process copies with its files limited to less than the source: the kernel stops the
// copy midway, by killing the process (as a crash would) or by failing the write (a full disk).
void Test_fileops::copyCutShortLeavesNothingUnderTheName_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("process killed midway") << true;
    QTest::newRow("write fails midway") << false;
}

// The parent prepares a source three times the size limit, and a forked child does the copying, so
// neither the limit nor the signal can affect the test process itself. The child's end is checked
// first, then what it left in the destination folder, and finally that a normal copy to the same
// name works.
void Test_fileops::copyCutShortLeavesNothingUnderTheName()
{
    QFETCH(bool, killed);
    // 1 << 20 is 1048576 bytes, so the source of 3 * limit holds 3145728 bytes and the copy is
    // stopped after a third of it.
    constexpr rlim_t limit = 1 << 20;
    QVERIFY(QDir().mkpath(path(QStringLiteral("from"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("to"))));
    writeFile(path(QStringLiteral("from/job.pdf")), QByteArray(3 * limit, 'j'));
    const QString target = path(QStringLiteral("to/job.pdf"));

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // Growing a file beyond RLIMIT_FSIZE raises SIGXFSZ. Its default action kills the process;
    // when it is ignored, the write fails with an error instead, which gives the two rows. _exit()
    // skips destructors and exit handlers, so the child neither deletes the shared temporary
    // folder nor finishes the test report a second time.
    if (child == 0) {
        // Death by SIGXFSZ would normally write a core file; a limit of zero prevents that.
        const rlimit noCore {0, 0};
        const rlimit small {limit, limit};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(cp_file(path(QStringLiteral("from/job.pdf")), QUrl::fromLocalFile(target)) ? 0 : 1);
    }
    int status = 0;
    // Waiting here makes sure the child has ended before the folder is inspected, and collects its
    // status.
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (killed) {
        QVERIFY(WIFSIGNALED(status));
        // Checking the signal number rules out a child that died for some other reason.
        QCOMPARE(WTERMSIG(status), SIGXFSZ);
    } else {
        QVERIFY(WIFEXITED(status));
        // Exit status 1 means that cp_file() returned false after the failed write, so the child
        // survived and could tidy up.
        QCOMPARE(WEXITSTATUS(status), 1);
    }

    QVERIFY(!path_exists(target));
    // Hidden entries are included because the partial copy has a name starting with a dot.
    const QStringList left = QDir(path(QStringLiteral("to"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (killed) {
        // What a crash leaves is the hidden, partial copy, never the name.
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.first().startsWith(QStringLiteral(".job.pdf.tolvaran-")), qPrintable(left.first()));
        // The partial file has grown exactly to the limit, which proves that the copy was
        // interrupted midway and not before it began.
        QCOMPARE(QFileInfo(path(QStringLiteral("to/") + left.first())).size(), qint64(limit));
    } else {
        QCOMPARE(left, QStringList());
    }

    // The name is still free for the next attempt, which completes.
    QVERIFY(cp_file(path(QStringLiteral("from/job.pdf")), QUrl::fromLocalFile(target)));
    // The parent never had a size limit, so all 3145728 bytes arrive, even with the partial file
    // of the killed child still lying beside the target.
    QCOMPARE(file_size(target), quint64(3 * limit));
}

// A temporary name built by adding a prefix or suffix to the full destination name would be too
// long here, so the copy has to cope with a name that leaves no room. The second copy checks that
// the taken name is still refused and that nothing else stays in the folder.
void Test_fileops::copyToNameAtLengthLimit()
{
    // 251 letters plus the four characters of ".pdf" make 255 bytes, the usual longest file name
    // on Linux file systems.
    const QString name = QString(251, QChar(u'n')) + QStringLiteral(".pdf");
    writeFile(path(QStringLiteral("source.pdf")), "s");
    QVERIFY(QDir().mkpath(path(QStringLiteral("to"))));
    QVERIFY(cp_file(path(QStringLiteral("source.pdf")), QUrl::fromLocalFile(path(QStringLiteral("to/") + name))));
    QCOMPARE(readFile(path(QStringLiteral("to/") + name)), QByteArray("s"));
    QVERIFY(!cp_file(path(QStringLiteral("source.pdf")), QUrl::fromLocalFile(path(QStringLiteral("to/") + name))));
    QCOMPARE(QDir(path(QStringLiteral("to"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {name});
}

// Unlike cp_file(), mv_file() replaces an existing destination file.
void Test_fileops::moveReplaces()
{
    writeFile(path(QStringLiteral("source")), "new");
    writeFile(path(QStringLiteral("dest")), "old");
    QVERIFY(mv_file(path(QStringLiteral("source")), path(QStringLiteral("dest"))));
    QCOMPARE(readFile(path(QStringLiteral("dest"))), QByteArray("new"));
    QVERIFY(!path_exists(path(QStringLiteral("source"))));

    QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
    writeFile(path(QStringLiteral("again")), "a");
    // The trailing slash asks for a move into the folder, under the source's own name. Without it
    // a folder is itself replaced, as moveDirectoryOverDirectory() shows.
    QVERIFY(mv_file(path(QStringLiteral("again")), path(QStringLiteral("folder")) + QStringLiteral("/")));
    QCOMPARE(readFile(path(QStringLiteral("folder/again"))), QByteArray("a"));

    // Moving a file onto itself succeeds and must not lose it, which clearing the destination
    // first would do.
    QVERIFY(mv_file(path(QStringLiteral("dest")), path(QStringLiteral("dest"))));
    QCOMPARE(readFile(path(QStringLiteral("dest"))), QByteArray("new"));
}

// The old destination may not be given up before the move has succeeded. The listing also shows
// that it was not left under some other name.
void Test_fileops::moveFailureKeepsDestination()
{
    writeFile(path(QStringLiteral("dest")), "precious");
    QVERIFY(!mv_file(path(QStringLiteral("no-such-source")), path(QStringLiteral("dest"))));
    QCOMPARE(readFile(path(QStringLiteral("dest"))), QByteArray("precious"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("dest")});
}

// The moved folder takes the place of the old one and the two are not merged: old/o is gone and
// only the new tree remains.
void Test_fileops::moveDirectoryOverDirectory()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("new/inner"))));
    writeFile(path(QStringLiteral("new/inner/n")), "n");
    QVERIFY(QDir().mkpath(path(QStringLiteral("old"))));
    writeFile(path(QStringLiteral("old/o")), "o");
    QVERIFY(mv_file(path(QStringLiteral("new")), path(QStringLiteral("old"))));
    QCOMPARE(readFile(path(QStringLiteral("old/inner/n"))), QByteArray("n"));
    QVERIFY(!path_exists(path(QStringLiteral("old/o"))));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("old")});

    // A file over a directory replaces it as well.
    writeFile(path(QStringLiteral("file")), "f");
    QVERIFY(mv_file(path(QStringLiteral("file")), path(QStringLiteral("old"))));
    QCOMPARE(readFile(path(QStringLiteral("old"))), QByteArray("f"));
}

// A rename cannot cross file systems, so the move has to copy to the other side and then remove
// the source. The test does this once for a file over an existing file and once for a folder tree.
void Test_fileops::moveAcrossFileSystems()
{
    const QString other = QStringLiteral("/dev/shm");
    // /dev/shm is usually memory-backed and separate from the temporary folder. If it is absent,
    // not writable or on the same device, nothing would be crossed, so the test is skipped rather
    // than passed.
    if (!directory_exists(other) || deviceOf(other) == deviceOf(m_dir->path()) || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable file system here");
    QTemporaryDir elsewhere(other + QStringLiteral("/tst_fileops-XXXXXX"));
    QVERIFY(elsewhere.isValid());

    writeFile(path(QStringLiteral("source")), "crossing");
    writeFile(elsewhere.filePath(QStringLiteral("dest")), "old");
    QVERIFY(mv_file(path(QStringLiteral("source")), elsewhere.filePath(QStringLiteral("dest"))));
    QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("dest"))), QByteArray("crossing"));
    QVERIFY(!path_exists(path(QStringLiteral("source"))));

    QVERIFY(QDir().mkpath(path(QStringLiteral("tree/sub"))));
    writeFile(path(QStringLiteral("tree/sub/f")), "t");
    QVERIFY(mv_file(path(QStringLiteral("tree")), elsewhere.filePath(QStringLiteral("tree"))));
    QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("tree/sub/f"))), QByteArray("t"));
    QVERIFY(!path_exists(path(QStringLiteral("tree"))));
}

// When the copying part of a move fails, the destination has to keep its old contents, the source
// has to stay, and no partial tree may be left on the other file system.
void Test_fileops::moveAcrossFileSystemsFailureKeepsDestination()
{
    const QString other = QStringLiteral("/dev/shm");
    if (!directory_exists(other) || deviceOf(other) == deviceOf(m_dir->path()) || ::access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable file system here");
    QTemporaryDir elsewhere(other + QStringLiteral("/tst_fileops-XXXXXX"));
    QVERIFY(elsewhere.isValid());

    // A named pipe cannot be copied, so the copy fails half-way through the tree.
    QVERIFY(QDir().mkpath(path(QStringLiteral("tree"))));
    writeFile(path(QStringLiteral("tree/a")), "a");
    // The pipe stands next to an ordinary file, so the tree holds something that can be copied as
    // well as something that cannot.
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("tree/z-pipe"))).constData(), 0600), 0);
    QVERIFY(QDir().mkpath(elsewhere.filePath(QStringLiteral("tree"))));
    writeFile(elsewhere.filePath(QStringLiteral("tree/kept")), "kept");

    QVERIFY(!mv_file(path(QStringLiteral("tree")), elsewhere.filePath(QStringLiteral("tree"))));
    QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("tree/kept"))), QByteArray("kept"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("tree")});
    // The source may be deleted only after a complete copy, so its ordinary file must still be
    // there.
    QVERIFY(file_exists(path(QStringLiteral("tree/a"))));
}

// Touching leaves a file holding exactly "x", whether it is new or had longer content before.
void Test_fileops::touch()
{
    QVERIFY(touch_file(path(QStringLiteral("trigger"))));
    QCOMPARE(readFile(path(QStringLiteral("trigger"))), QByteArray("x"));
    // In Qt's permission flags 0x7777 is read, write and execute for owner, user, group and
    // others. The process umask usually strips some of these on creation, so they have to be set
    // explicitly.
    QCOMPARE(QFileInfo(path(QStringLiteral("trigger"))).permissions() & 0x7777, QFileDevice::Permissions(0x7777));

    writeFile(path(QStringLiteral("trigger")), "more content");
    QVERIFY(touch_file(path(QStringLiteral("trigger"))));
    QCOMPARE(readFile(path(QStringLiteral("trigger"))), QByteArray("x"));

    // The expected warning must be registered before the call; the test also fails if the warning
    // never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^error writing to file .*/missing/trigger$")));
    QVERIFY(!touch_file(path(QStringLiteral("missing/trigger"))));
}

void Test_fileops::openFileAsksDesktop()
{
    Receiver receiver;
    // Takes over the "file" scheme, so openUrl() calls the receiver and no program is started on
    // the machine running the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &receiver, "open");
    open_file(QString());
    open_file(path(QStringLiteral("a b.pdf")));
    // Given back before the receiver goes out of scope, and ahead of the comparison, which would
    // leave the function on failure. The expected list has one entry, so the empty path must not
    // have asked for anything.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(receiver.opened, QList<QUrl> {QUrl::fromLocalFile(path(QStringLiteral("a b.pdf")))});
}

// QDesktopServices belongs to Qt Gui, so this test needs the main function that creates a GUI
// application. The .moc include is required because classes with Q_OBJECT are defined in this
// source file.
QTEST_MAIN(Test_fileops)
#include "tst_fileops.moc"
