/*
 * Runs the install and uninstall scripts through /bin/sh with DESTDIR set to a temporary
 * directory, then looks at what they leave on disk. Each test makes a root of its own and installs
 * into it, so no state passes from one test or data row to the next. runScript gives the exit
 * status and the printed text, while modeOf reads permissions back. The paths of the scripts and
 * of the built backend are macros that the build has to define.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString scripts = QStringLiteral(TOLVARAN_BACKEND_SOURCE_DIR);

// Runs one of the scripts with the files staged under root: its exit status and what it printed.
int runScript(const QString &script, const QString &root, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DESTDIR"_s, root);
    // The child gets the whole environment of the test plus DESTDIR, since setProcessEnvironment
    // replaces the inherited one and the scripts still need PATH.
    shell.setProcessEnvironment(environment);
    // Error messages go into the same stream as normal output, so a caller can look for either in
    // one buffer.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(u"/bin/sh"_s, QStringList{scripts + u"/"_s + script} + arguments);
    // A script that cannot start or runs past 60 seconds gives -1, as a crash does below; output
    // is left as it was in the first case.
    if (!shell.waitForFinished(60000))
        return -1;
    if (output)
        *output = shell.readAll();
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

mode_t modeOf(const QString &path)
{
    // lstat does not follow a link, so a link is judged by its own mode. The mask 07777 keeps the
    // sticky and set-id bits beside the permissions, and the all-ones value for a failed call can
    // equal no masked mode.
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : mode_t(-1);
}

} // namespace

class Test_backendinstall : public QObject
{
    Q_OBJECT

private slots:
    void installsEverythingWithItsMode_data();
    void installsEverythingWithItsMode();
    void installingAgainKeepsTheConfiguration();
    void uninstallRemovesEverythingAndRunsAgain();
    void refusesWithoutTheBackend();
};

void Test_backendinstall::installsEverythingWithItsMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");

    QTest::newRow("backend, run as root by CUPS") << u"usr/lib/cups/backend/tolvaran"_s << 0700;
    QTest::newRow("PPD") << u"usr/share/ppd/tolvaran/tolvaran.ppd"_s << 0644;
    QTest::newRow("configuration") << u"etc/tolvaran/backend.conf"_s << 0644;
    // The leading 1 is the sticky bit: every user may create files here, but may remove only their
    // own.
    QTest::newRow("shared folder") << u"var/spool/tolvaran"_s << 01777;
    QTest::newRow("spool") << u"var/spool/tolvaran/tolvaran_spool"_s << 01777;
    QTest::newRow("log") << u"var/spool/tolvaran/tolvaran.log"_s << 0644;
    QTest::newRow("start trigger, written by every user") << u"var/spool/tolvaran/.tolvaran_trigger_file_start"_s << 0777;
    QTest::newRow("end trigger, touched by every job") << u"var/spool/tolvaran/.tolvaran_trigger_file_end"_s << 0666;
}

void Test_backendinstall::installsEverythingWithItsMode()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    QTemporaryDir root;
    QByteArray output;
    // Each data row repeats the whole installation in a new root, so a row can be run or fail by
    // itself.
    QCOMPARE(runScript(u"install.sh"_s, root.path(), {QStringLiteral(TOLVARAN_BACKEND)}, &output), 0);
    QCOMPARE(modeOf(root.filePath(path)), mode_t(mode));
    if (path.contains(u"trigger"_s)) {
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(root.filePath(path)).constData(), &status), 0);
        // Because lstat was used, a link at the trigger's path fails here even if it leads to a
        // regular file.
        QVERIFY(S_ISREG(status.st_mode));
        // Root's, so that fs.protected_regular lets every user open it; a staged install keeps ours.
        QCOMPARE(status.st_uid, ::geteuid() == 0 ? uid_t(0) : ::geteuid());
    }
    if (path == u"usr/lib/cups/backend/tolvaran"_s) {
        QFile installed(root.filePath(path));
        QFile built(QStringLiteral(TOLVARAN_BACKEND));
        QVERIFY(installed.open(QIODevice::ReadOnly) && built.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), built.readAll());
    }
    // Nothing half-copied is left beside the files.
    QCOMPARE(QDir(root.filePath(u"usr/lib/cups/backend"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"tolvaran"_s});
}

void Test_backendinstall::installingAgainKeepsTheConfiguration()
{
    QTemporaryDir root;
    QCOMPARE(runScript(u"install.sh"_s, root.path(), {QStringLiteral(TOLVARAN_BACKEND)}), 0);
    QFile config(root.filePath(u"etc/tolvaran/backend.conf"_s));
    QVERIFY(config.open(QIODevice::ReadOnly));
    // The newlines on both sides make sure that the setting is a whole line of its own and not
    // part of a comment.
    QVERIFY(config.readAll().contains("\nmax_job_bytes=1G\n"));
    config.close();
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write("max_job_bytes=5M\n");
    config.close();
    // Narrows the spool to 0700, so that finding 01777 afterwards proves the second installation
    // sets the mode on a folder that already exists.
    QVERIFY(QFile::setPermissions(root.filePath(u"var/spool/tolvaran/tolvaran_spool"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QCOMPARE(runScript(u"install.sh"_s, root.path(), {QStringLiteral(TOLVARAN_BACKEND)}), 0);
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), QByteArray("max_job_bytes=5M\n"));
    QCOMPARE(modeOf(root.filePath(u"var/spool/tolvaran/tolvaran_spool"_s)), mode_t(01777));
}

void Test_backendinstall::uninstallRemovesEverythingAndRunsAgain()
{
    QTemporaryDir root;
    QCOMPARE(runScript(u"install.sh"_s, root.path(), {QStringLiteral(TOLVARAN_BACKEND)}), 0);
    // A job left in the spool means that the folder is not empty, so removing it takes more than a
    // plain rmdir.
    QFile job(root.filePath(u"var/spool/tolvaran/tolvaran_spool/alice-D3F2UG-Report.pdf"_s));
    QVERIFY(job.open(QIODevice::WriteOnly));
    job.close();
    // The second round finds nothing left to remove and must still exit with 0.
    for (int run = 0; run < 2; ++run)
        QCOMPARE(runScript(u"uninstall.sh"_s, root.path(), {}), 0);
    for (const char *path : {"usr/lib/cups/backend/tolvaran", "usr/share/ppd/tolvaran", "etc/tolvaran", "var/spool/tolvaran"})
        QVERIFY2(!QFileInfo::exists(root.filePath(QString::fromLatin1(path))), path);
}

void Test_backendinstall::refusesWithoutTheBackend()
{
    QTemporaryDir root;
    QByteArray output;
    // Status 1 is the script's own refusal; a script that hung or crashed would give -1 and fail
    // the comparison.
    QCOMPARE(runScript(u"install.sh"_s, root.path(), {root.filePath(u"missing"_s)}, &output), 1);
    QVERIFY2(output.contains("no backend program at"), output.constData());
    // An empty root shows that the check for the program comes before the first folder is created.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(Test_backendinstall)
#include "tst_backendinstall.moc"
