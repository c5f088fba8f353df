/*
 * Installs the package into a fresh temporary folder for each test row, runs its maintainer
 * scripts there through /bin/sh and checks the files they leave. init() lays out the package's
 * files and runs postinst once, so both tests start from a finished set-up. One test changes files
 * and runs postinst again; the other adds files, runs prerm and then postrm, and compares the
 * remaining files with a list. The scripts learn of the folder only through DPKG_ROOT, which
 * runScript() sets.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The package's maintainer scripts on a system installed under a folder (DPKG_ROOT, as dpkg gives
// it for such installs): the set-up run again keeps what it must, and a purge removes what the
// set-up made, but not the users' jobs nor anything a link leads to. Their work on a real system,
// with its print server, is tried out by install_in_debian_root.sh.
namespace {

const QString source = QStringLiteral(TOLVARAN_SOURCE_DIR);

// Missing parent folders are made first. The QFile closes on return, so a script started next
// finds the bytes on disk.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty bytes also
// proves that the file is there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat looks at a link itself, not at its target. The mask 07777 keeps the sticky, setuid and
// setgid bits, so 01777 and 0777 compare as different. A missing path gives mode_t(-1), which no
// masked mode can equal.
mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : mode_t(-1);
}

// With lstat a dangling link still counts as existing, where QFile::exists() would follow it and
// say no.
bool exists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

class Test_packagesetup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void setUpRunTwiceKeepsJobsAndConfiguration();
    void purge_data();
    void purge();

private:
    QString path(const QString &relative) const { return m_root->filePath(relative); }
    // Runs a maintainer script of the package with its argument: the exit status and what it said.
    int runScript(const QString &script, const QString &argument, QByteArray *output = nullptr) const;

    // Replaced in init() before each row; dropping the old object deletes its folder, so no row
    // sees another's files.
    std::unique_ptr<QTemporaryDir> m_root;
};

int Test_packagesetup::runScript(const QString &script, const QString &argument, QByteArray *output) const
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DPKG_ROOT"_s, m_root->path());
    shell.setProcessEnvironment(environment);
    // Both channels are merged so that a single readAll() returns errors and normal messages
    // together.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(u"/bin/sh"_s, {source + u"/packaging/debian/"_s + script, argument});
    // This also fails when the shell cannot start, not only after the 60 seconds. The -1 matches
    // no exit status a test expects, and output is then left untouched.
    if (!shell.waitForFinished(60000))
        return -1;
    if (output)
        *output = shell.readAll();
    // exitCode() means something only after a normal exit, so a script killed by a signal is
    // reported as -1.
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

// The package's files as dpkg unpacks them, then its set-up.
void Test_packagesetup::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    const QString installer = path(u"usr/share/tolvaran/backend/install.sh"_s);
    QVERIFY(writeFile(installer, readFile(source + u"/backend/install.sh"_s)));
    // writeFile() copies bytes but no mode, so the installer has to be made executable here.
    QVERIFY(QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(path(u"usr/lib/cups/backend/tolvaran"_s), "backend"));
    QVERIFY(writeFile(path(u"usr/share/ppd/tolvaran/tolvaran.ppd"_s), readFile(source + u"/backend/tolvaran.ppd"_s)));
    QByteArray output;
    QCOMPARE(runScript(u"postinst"_s, u"configure"_s, &output), 0);
    QVERIFY2(output.contains("the queue Print_to_Tolvaran is not set up there"), output.constData());
}

void Test_packagesetup::setUpRunTwiceKeepsJobsAndConfiguration()
{
    // The package's files come with the mode dpkg gives; CUPS wants the backend root's only.
    QCOMPARE(modeOf(path(u"usr/lib/cups/backend/tolvaran"_s)), mode_t(0700));
    QVERIFY(writeFile(path(u"etc/tolvaran/backend.conf"_s), "max_job_bytes=5M\n"));
    const QString job = path(u"var/spool/tolvaran/tolvaran_spool/alice-D3F2UG-Report.pdf"_s);
    QVERIFY(writeFile(job, "%PDF-1.4\n"));
    // The folder is narrowed to 0700 and the trigger file deleted, so the second run has something
    // to repair: it must restore 01777 and 0777 while leaving the job and the edited configuration
    // as they are.
    QVERIFY(QFile::setPermissions(path(u"var/spool/tolvaran/tolvaran_spool"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile::remove(path(u"var/spool/tolvaran/.tolvaran_trigger_file_start"_s));

    // init() has already run postinst, so this is the second run.
    QCOMPARE(runScript(u"postinst"_s, u"configure"_s), 0);
    QCOMPARE(readFile(path(u"etc/tolvaran/backend.conf"_s)), QByteArray("max_job_bytes=5M\n"));
    QCOMPARE(readFile(job), QByteArray("%PDF-1.4\n"));
    QCOMPARE(modeOf(path(u"var/spool/tolvaran/tolvaran_spool"_s)), mode_t(01777));
    QCOMPARE(modeOf(path(u"var/spool/tolvaran/.tolvaran_trigger_file_start"_s)), mode_t(0777));
}

void Test_packagesetup::purge_data()
{
    QTest::addColumn<QStringList>("before");   // files put there before the purge ("link:" a link to outside)
    QTest::addColumn<QStringList>("left");     // what is there after it
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("everything delivered") << QStringList() << QStringList() << QByteArray();
    QTest::newRow("undelivered jobs stay")
        << QStringList{u"var/spool/tolvaran/tolvaran_spool/alice-D3F2UG-Report.pdf"_s}
        << QStringList{u"var/spool/tolvaran/tolvaran_spool/alice-D3F2UG-Report.pdf"_s}
        << QByteArray("Kept the jobs that were never delivered in");
    QTest::newRow("somebody else's file in the shared folder")
        << QStringList{u"var/spool/tolvaran/notes.txt"_s} << QStringList{u"var/spool/tolvaran/notes.txt"_s}
        << QByteArray("holds files that are not the package's");
    // This row and the next differ by the queue's PPD under etc/cups/ppd: without it the cached
    // texts must go, with it both files must stay.
    QTest::newRow("texts CUPS cached for the deleted queue")
        << QStringList{u"var/cache/cups/Print_to_Tolvaran.strings"_s} << QStringList() << QByteArray();
    QTest::newRow("texts of a queue CUPS still has")
        << QStringList{u"var/cache/cups/Print_to_Tolvaran.strings"_s, u"etc/cups/ppd/Print_to_Tolvaran.ppd"_s}
        << QStringList{u"var/cache/cups/Print_to_Tolvaran.strings"_s, u"etc/cups/ppd/Print_to_Tolvaran.ppd"_s}
        << QByteArray();
    QTest::newRow("a link in the spool's place") << QStringList{u"link:var/spool/tolvaran/tolvaran_spool"_s}
                                                 << QStringList{u"outside/kept.pdf"_s} << QByteArray();
}

void Test_packagesetup::purge()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, left);
    QFETCH(QByteArray, said);
    for (const QString &file : before) {
        if (file.startsWith(u"link:"_s)) {
            QVERIFY(writeFile(path(u"outside/kept.pdf"_s), "%PDF-1.4\n"));
            // The set-up made a real folder here, and QFile::link() does not replace an existing
            // name, so the folder goes first. mid(5) cuts off "link:", leaving
            // var/spool/tolvaran/tolvaran_spool.
            QDir(path(file.mid(5))).removeRecursively();
            QVERIFY(QFile::link(path(u"outside"_s), path(file.mid(5))));
        } else {
            QVERIFY(writeFile(path(file), "x"));
        }
    }
    QCOMPARE(runScript(u"prerm"_s, u"remove"_s), 0);
    // dpkg removes the package's own files before the purge.
    for (const char *file : {"usr/share/tolvaran/backend/install.sh", "usr/lib/cups/backend/tolvaran",
                             "usr/share/ppd/tolvaran/tolvaran.ppd"})
        QVERIFY(QFile::remove(path(QString::fromLatin1(file))));
    // The second purge finds its work already done and must still exit with 0; only the first
    // one's output is checked.
    for (int run = 0; run < 2; ++run) {
        QByteArray output;
        QCOMPARE(runScript(u"postrm"_s, u"purge"_s, &output), 0);
        if (run == 0)
            QVERIFY2(said.isEmpty() ? output.isEmpty() : output.contains(said), output.constData());
    }
    // Folders are not listed, so empty ones left behind do not show in found; the last two checks
    // look at folders for that reason.
    QDir::Filters everything = QDir::Files | QDir::Hidden | QDir::System;
    QStringList found;
    for (const char *folder : {"etc", "var", "outside"}) {
        QDirIterator walk(path(QString::fromLatin1(folder)), everything, QDirIterator::Subdirectories);
        while (walk.hasNext())
            found << QDir(m_root->path()).relativeFilePath(walk.next());
    }
    found.sort();
    QStringList expected = left;
    expected.sort();
    QCOMPARE(found, expected);
    QVERIFY(!exists(path(u"etc/tolvaran"_s)));
    // The spool folder may remain only if something in it was to be kept. With notes.txt left it
    // must exist; in the link row only outside/kept.pdf is left, so it must be gone.
    QCOMPARE(exists(path(u"var/spool/tolvaran"_s)), !left.filter(u"var/spool/tolvaran/"_s).isEmpty());
}

QTEST_GUILESS_MAIN(Test_packagesetup)
#include "tst_packagesetup.moc"
