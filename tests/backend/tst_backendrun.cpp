/*
 * Runs the backend program as a child process of a root test and checks what it leaves behind:
 * spool files, their owner and mode, the log and the trigger's time. One throwaway account serves
 * the whole run, while init() builds a fresh shared folder for each test because the tests fill
 * the spool or replace the log. runBackend() points the child at that folder through environment
 * variables and returns its exit status with its printed text. The tests then compare that text
 * with the files on disk. Without root, initTestCase() skips and none of the tests run.
 */
#include "backendworld.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The backend program as CUPS runs it: as root, for a job of an account of the test's own.
class Test_backendrun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void theJobIsWrittenAsItsAccount();
    void refusals_data();
    void refusals();
    void aLogThatIsNotRootsIsNotWritten_data();
    void aLogThatIsNotRootsIsNotWritten();

private:
    // These paths are built from m_folder on every call, so they work only between init() and
    // cleanup().
    QString shared() const { return m_folder->filePath(u"shared"_s); }
    QString spool() const { return shared() + u"/tolvaran_spool"_s; }
    QString log() const { return shared() + u"/tolvaran.log"_s; }
    QString trigger() const { return shared() + u"/.tolvaran_trigger_file_end"_s; }
    // Runs the backend to its end with the arguments after the program's name: its exit status.
    int runBackend(const QStringList &arguments, QByteArray *output = nullptr) const;

    std::unique_ptr<backend_test::ThrowawayAccount> m_owner;
    QString m_account;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_document;
};

void Test_backendrun::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the backend drops from root to the job's account");
    m_owner = std::make_unique<backend_test::ThrowawayAccount>(u"tolvaran-t"_s);
    QVERIFY2(m_owner->isValid(), "useradd failed");
    m_account = m_owner->name();
    m_uid = m_owner->uid();
    m_gid = m_owner->gid();
    // With uid 0 the ownership checks would prove nothing, since a file left behind by root would
    // pass them too.
    QVERIFY(m_uid != 0);
}

void Test_backendrun::cleanupTestCase()
{
    m_owner.reset();
}

void Test_backendrun::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // The account reaches the shared folder as it would under /var/spool.
    QVERIFY(backend_test::makeSharedFolders(m_folder->path(), shared(), spool()));
    // As the installer leaves them: root's log, and a trigger only root and its group may write.
    for (const auto &[path, mode] : {std::pair {log(), 0644}, std::pair {trigger(), 0660}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The mode given at creation is cut by the umask, so it is set again here: under a umask
        // of 022 the trigger's 0660 could not come from open() alone.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    }
    // Both times are set to 1000 seconds after the epoch, so that touching the trigger would show
    // as a different modification time.
    const struct timespec past[2] = {{1000, 0}, {1000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(trigger()).constData(), past, 0), 0);
    m_document = m_folder->filePath(u"document.pdf"_s);
    QFile document(m_document);
    QVERIFY(document.open(QIODevice::WriteOnly) && document.write("%PDF-1.4\n% the job\n") > 0);
}

void Test_backendrun::cleanup()
{
    m_folder.reset();
}

int Test_backendrun::runBackend(const QStringList &arguments, QByteArray *output) const
{
    QProcess backend;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TOLVARAN_SHARED_DIR"_s, shared());
    // No file of this name is made in the folder, so no settings come from it.
    environment.insert(u"TOLVARAN_BACKEND_CONF"_s, m_folder->filePath(u"no-such.conf"_s));
    // Nobody to ask and nobody at the seat, whatever this machine has.
    environment.insert(u"TOLVARAN_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_folder->filePath(u"no-session-bus"_s));
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path="_s + m_folder->filePath(u"no-system-bus"_s));
    backend.setProcessEnvironment(environment);
    // Messages are looked for in one buffer, whichever of the two output streams the backend used.
    backend.setProcessChannelMode(QProcess::MergedChannels);
    // CUPS may start backends with supplementary groups: root's group among them must not come
    // along into the account's process either.
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    // Without setpriv the child inherits the supplementary groups of the test process, and the
    // test runs with whatever those are.
    if (setpriv.isEmpty())
        backend.start(QStringLiteral(TOLVARAN_BACKEND), arguments);
    else
        backend.start(setpriv, QStringList {u"--groups"_s, u"0"_s, u"--"_s, QStringLiteral(TOLVARAN_BACKEND)} + arguments);
    // A failed start or a run over 60 seconds gives -1 and leaves output untouched, so a test that
    // expects a refusal still fails on the missing reason.
    if (!backend.waitForFinished(60000))
        return -1;
    if (output)
        *output = backend.readAll();
    // After a crash the exit code means nothing, so a crash is reported as -1 as well.
    return backend.exitStatus() == QProcess::NormalExit ? backend.exitCode() : -1;
}

void Test_backendrun::theJobIsWrittenAsItsAccount()
{
    QByteArray output;
    // The order is the one CUPS uses for backends: job id, user, title, copies, options, file.
    QCOMPARE(runBackend({u"42"_s, m_account, u"Report"_s, u"1"_s, QString(), m_document}, &output), 0);
    const QString name = m_account + u"-D3F2UG-Report.pdf"_s;
    // Hidden entries are listed too, so a temporary file left in the spool fails the comparison.
    QCOMPARE(QDir(spool()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList {name, name + u".info"_s}));
    for (const QString &entry : {name, name + u".info"_s}) {
        struct stat status;
        // lstat() looks at the entry itself: a link to a proper file would not pass. The mask
        // 07777 includes the setuid, setgid and sticky bits.
        QCOMPARE(::lstat(QFile::encodeName(spool() + u'/' + entry).constData(), &status), 0);
        QCOMPARE(status.st_uid, m_uid);
        QCOMPARE(status.st_gid, m_gid);
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }
    // The account cannot write root's trigger: no root, nor root's groups, came along.
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(trigger()).constData(), &status), 0);
    QCOMPARE(status.st_mtim.tv_sec, time_t(1000));
    // Failing to touch the trigger is reported but does not fail the job, as the exit status above
    // was 0.
    QVERIFY2(output.contains("cannot touch the trigger file"), output.constData());
    QFile written(log());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains((u"-> "_s + name).toUtf8()));
}

void Test_backendrun::refusals_data()
{
    QTest::addColumn<QString>("jobId");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArray>("reason");
    // A null user stands for the test's account, which refusals() fills in; only the second row
    // names another one.
    QTest::newRow("a job id that is not a number") << u"4x2"_s << QString() << QString()
                                                   << QByteArray("the job id \"4x2\" is not a number");
    QTest::newRow("an unknown account") << u"42"_s << u"tolvaran-nobody-here"_s << QString()
                                        << QByteArray("\"tolvaran-nobody-here\" is not a local account");
    QTest::newRow("a remote job with nobody at the seat") << u"42"_s << QString()
                                                          << u"job-originating-host-name=10.0.0.7"_s
                                                          << QByteArray("refused: nobody is logged in");
}

void Test_backendrun::refusals()
{
    QFETCH(QString, jobId);
    QFETCH(QString, user);
    QFETCH(QString, options);
    QFETCH(QByteArray, reason);
    QByteArray output;
    QVERIFY(runBackend({jobId, user.isNull() ? m_account : user, u"Report"_s, u"1"_s, options, m_document}, &output) != 0);
    QVERIFY2(output.contains(reason), output.constData());
    // A refused job must leave nothing in the spool, not even a hidden partial file.
    QCOMPARE(QDir(spool()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QFile written(log());
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The reason has to reach both the printed output and root's log.
    QVERIFY(written.readAll().contains(reason));
}

void Test_backendrun::aLogThatIsNotRootsIsNotWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to another file") << u"link"_s;
    QTest::newRow("the account's own file") << u"foreign"_s;
}

void Test_backendrun::aLogThatIsNotRootsIsNotWritten()
{
    QFETCH(QString, kind);
    const QString elsewhere = m_folder->filePath(u"elsewhere"_s);
    QFile target(elsewhere);
    QVERIFY(target.open(QIODevice::WriteOnly) && target.write("untouched\n") > 0);
    target.close();
    // init() has already made the log, and QFile::link() does not replace an existing entry.
    QVERIFY(QFile::remove(log()));
    if (kind == u"link"_s) {
        QVERIFY(QFile::link(elsewhere, log()));
    } else {
        QFile foreign(log());
        QVERIFY(foreign.open(QIODevice::WriteOnly) && foreign.write("untouched\n") > 0);
        foreign.close();
        QCOMPARE(::chown(QFile::encodeName(log()).constData(), m_uid, m_gid), 0);
    }
    QByteArray output;
    // The job still succeeds: a log that cannot be used costs only the log lines.
    QCOMPARE(runBackend({u"42"_s, m_account, u"Report"_s, u"1"_s, QString(), m_document}, &output), 0);
    QVERIFY2(output.contains(kind == u"link"_s ? "cannot open the log: a symbolic link" : "the log is not a plain file of root's"),
             output.constData());
    // For the link, the file it points to is read, because that is where bytes written through the
    // link would land.
    QFile after(kind == u"link"_s ? elsewhere : log());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("untouched\n"));
}

QTEST_GUILESS_MAIN(Test_backendrun)
#include "tst_backendrun.moc"
