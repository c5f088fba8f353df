/*
 * Exercises writing a print job with its information file into a spool folder, and touching a
 * trigger file there. init gives each test a fresh folder and an open descriptor on it; the
 * backend works through the descriptor, while the tests look at the same folder by path. Jobs
 * arrive through Input, which supplies a readable descriptor on given bytes. The failure tests
 * rest on entries(), which lists hidden and special files too, so a half-written or temporary file
 * cannot go unnoticed.
 */
#include "spoolwriter.h"

#include "support/tracedopens.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvaran::backend;
using namespace Qt::StringLiterals;

namespace {

// The tests pass no document type, so the .pdf ending they expect has to come from these bytes;
// the PostScript row gets .ps from its "%!PS" start.
const QByteArray pdf = "%PDF-1.7\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

SpoolNaming local(const std::string &title)
{
    SpoolNaming naming;
    naming.account = "alice";
    naming.title = title;
    return naming;
}

// A descriptor reading the bytes, as CUPS hands the job on a pipe or in a file.
class Input
{
public:
    explicit Input(const QByteArray &bytes)
    {
        if (!m_folder.isValid())
            return;
        const QString path = m_folder.filePath(u"job"_s);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
            // Closing flushes QFile's buffer before the second open, which starts reading at the
            // first byte. If a step fails the descriptor stays -1.
            file.close();
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        }
    }
    ~Input()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    QTemporaryDir m_folder;
    int m_fd = -1;
};

} // namespace

class Test_backendspool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesTheJobAndItsInformation_data();
    void writesTheJobAndItsInformation();
    void takenNamesAreNeverReplaced();
    void failuresLeaveNothingBehind_data();
    void failuresLeaveNothingBehind();
    void aFullDiskLeavesNothingBehind();
    void touchCreatesAFileEveryoneCanTouch();
    void touchNeverFollowsOrOpensSpecialFiles_data();
    void touchNeverFollowsOrOpensSpecialFiles();
    void touchOpensAnExistingTriggerWithoutCreating();

private:
    QStringList entries() const;
    QByteArray contents(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_folder;
    int m_directory = -1;
};

void Test_backendspool::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_directory = ::open(QFile::encodeName(m_folder->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(m_directory >= 0);
}

void Test_backendspool::cleanup()
{
    // The guard covers an init that stopped before the open. Setting -1 afterwards keeps a stale
    // number from being closed again, by which time it could belong to another file.
    if (m_directory >= 0)
        ::close(m_directory);
    m_directory = -1;
    m_folder.reset();
}

QStringList Test_backendspool::entries() const
{
    // System adds entries such as FIFOs and dangling links, which Files alone leaves out.
    return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Test_backendspool::contents(const QString &name) const
{
    QFile file(m_folder->filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Test_backendspool::writesTheJobAndItsInformation_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("name");

    QTest::newRow("local PDF") << pdf << false << u"alice-D3F2UG-Report.pdf"_s;
    QTest::newRow("local PostScript") << QByteArray("%!PS-Adobe-3.0\nshowpage\n") << false << u"alice-D3F2UG-Report.ps"_s;
    QTest::newRow("remote PDF") << pdf << true << u"remote:10.0.0.7-31-Report.pdf"_s;
    // 700 * 1024 is 716800 bytes, so the job stays under the limit of 1 << 20 (1048576) while
    // being too large for one small buffer.
    QTest::newRow("larger than one read") << pdf + QByteArray(700 * 1024, 'x') << false << u"alice-D3F2UG-Report.pdf"_s;
}

void Test_backendspool::writesTheJobAndItsInformation()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, remote);
    QFETCH(QString, name);
    SpoolNaming naming = local("Report");
    naming.remote = remote;
    // Host and job id are set for the local rows as well. Their expected names show only the
    // account, so the remote flag alone must decide which of them is used.
    naming.host = "10.0.0.7";
    naming.jobId = "31";
    const Input input(data);
    const SpoolOutcome outcome = writeToSpool(m_directory, input.fd(), 1 << 20, naming, "TITLE=Report\n");
    QVERIFY2(outcome.written, outcome.error.c_str());
    QCOMPARE(QString::fromStdString(outcome.fileName), name);
    QCOMPARE(qint64(outcome.bytes), data.size());
    // Exactly the job and its ".info" partner may exist; a temporary file left behind would be a
    // third entry.
    QCOMPARE(entries(), QStringList({name, name + u".info"_s}));
    QCOMPARE(contents(name), data);
    QCOMPARE(contents(name + u".info"_s), QByteArray("TITLE=Report\n"));
    for (const QString &entry : entries()) {
        struct stat status;
        QCOMPARE(::fstatat(m_directory, QFile::encodeName(entry).constData(), &status, AT_SYMLINK_NOFOLLOW), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        // One link means the file has no second name, such as a temporary one that was linked to
        // the final name and never removed.
        QCOMPARE(status.st_nlink, nlink_t(1));
        QCOMPARE(status.st_uid, ::geteuid());
    }
}

void Test_backendspool::takenNamesAreNeverReplaced()
{
    // A job of the same title still waiting, and an information file left without its job.
    QFile waiting(m_folder->filePath(u"alice-D3F2UG-Report.pdf"_s));
    QVERIFY(waiting.open(QIODevice::WriteOnly));
    waiting.write("waiting");
    waiting.close();
    QFile orphan(m_folder->filePath(u"alice-D3F2UG-Report (2).pdf.info"_s));
    QVERIFY(orphan.open(QIODevice::WriteOnly));
    orphan.write("orphan");
    orphan.close();

    const Input input(pdf);
    const SpoolOutcome outcome = writeToSpool(m_directory, input.fd(), 1 << 20, local("Report"), "TITLE=Report\n");
    QVERIFY2(outcome.written, outcome.error.c_str());
    // The plain name is taken by the waiting job. "Report (2).pdf" itself is free, but its
    // information file is not, so the pair moves on to (3): a number counts as free only if both
    // names are.
    QCOMPARE(QString::fromStdString(outcome.fileName), u"alice-D3F2UG-Report (3).pdf"_s);
    QCOMPARE(contents(u"alice-D3F2UG-Report.pdf"_s), QByteArray("waiting"));
    QCOMPARE(contents(u"alice-D3F2UG-Report (2).pdf.info"_s), QByteArray("orphan"));
    QCOMPARE(contents(u"alice-D3F2UG-Report (3).pdf"_s), pdf);
    QCOMPARE(entries().size(), 4);
}

void Test_backendspool::failuresLeaveNothingBehind_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("error");

    QTest::newRow("over the limit") << pdf + QByteArray(600 * 1024, 'x') << quint64(512 * 1024) << false
                                    << u"the job is larger than the limit of 524288 bytes"_s;
    // The limit is inclusive, and this row sits right on its edge: the job has one byte more than
    // allowed. The row above overshoots by far, with over 614400 bytes against 524288.
    QTest::newRow("one byte over") << pdf << quint64(pdf.size() - 1) << false
                                   << u"the job is larger than the limit of %1 bytes"_s.arg(pdf.size() - 1);
    QTest::newRow("empty") << QByteArray() << quint64(1024) << false << u"the job is empty"_s;
    // The limit of 1024 leaves room for this job, so only the stop callback can make it fail.
    QTest::newRow("stopped") << pdf << quint64(1024) << true << u"the job was stopped"_s;
}

void Test_backendspool::failuresLeaveNothingBehind()
{
    QFETCH(QByteArray, data);
    QFETCH(quint64, limit);
    QFETCH(bool, stop);
    QFETCH(QString, error);
    const Input input(data);
    const SpoolOutcome outcome = writeToSpool(m_directory, input.fd(), limit, local("Report"), "TITLE=Report\n",
                                              [stop] { return stop; });
    QVERIFY(!outcome.written);
    QCOMPARE(QString::fromStdString(outcome.error), error);
    QCOMPARE(entries(), QStringList());
}

void Test_backendspool::aFullDiskLeavesNothingBehind()
{
    // A file-size limit makes the write fail part way, as a full disk does.
    const Input input(pdf + QByteArray(300 * 1024, 'x'));
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would kill the test by default. Once ignored, a write beyond the limit fails with an
    // error instead. The input file must exist before the limit is lowered, since it is itself
    // larger than 64 KiB.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard one again.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const SpoolOutcome outcome = writeToSpool(m_directory, input.fd(), 1 << 20, local("Report"), "TITLE=Report\n");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are restored before the first check: a failing check returns at once and
    // would leave the later tests under the small limit.
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!outcome.written);
    QVERIFY2(QByteArray::fromStdString(outcome.error).startsWith("cannot write the job: "), outcome.error.c_str());
    QCOMPARE(entries(), QStringList());
}

void Test_backendspool::touchCreatesAFileEveryoneCanTouch()
{
    std::string error;
    QVERIFY2(touchFile(m_directory, ".tolvaran_trigger_file_end", error), error.c_str());
    struct stat first;
    QCOMPARE(::fstatat(m_directory, ".tolvaran_trigger_file_end", &first, 0), 0);
    QVERIFY(S_ISREG(first.st_mode));
    // Exactly 0666 must come out whatever the umask is; with a umask of 022, creation alone would
    // give 0644.
    QCOMPARE(first.st_mode & 07777, mode_t(0666));
    QCOMPARE(first.st_size, off_t(0));

    // Dating the file to 1000 seconds after the epoch makes the second touch visible without
    // waiting for the clock to move.
    const struct timespec past[2] = {{1000, 0}, {1000, 0}};
    QCOMPARE(::utimensat(m_directory, ".tolvaran_trigger_file_end", past, 0), 0);
    QVERIFY2(touchFile(m_directory, ".tolvaran_trigger_file_end", error), error.c_str());
    struct stat second;
    QCOMPARE(::fstatat(m_directory, ".tolvaran_trigger_file_end", &second, 0), 0);
    QVERIFY(second.st_mtim.tv_sec > 1000);
}

void Test_backendspool::touchNeverFollowsOrOpensSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link") << u"link"_s;
    QTest::newRow("FIFO") << u"fifo"_s;
    QTest::newRow("folder") << u"folder"_s;
}

void Test_backendspool::touchNeverFollowsOrOpensSpecialFiles()
{
    QFETCH(QString, kind);
    const QString target = m_folder->filePath(u"target"_s);
    const QByteArray trigger = QFile::encodeName(m_folder->filePath(u"trigger"_s));
    if (kind == u"link"_s) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The old date on the target gives away a touch that went through the link, even if
        // touchFile reports failure.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(),
                             std::array<struct timespec, 2>{{{1000, 0}, {1000, 0}}}.data(), 0), 0);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), trigger.constData()), 0);
    } else if (kind == u"fifo"_s) {
        // Opening a FIFO for writing waits for a reader unless it is opened non-blocking, so a
        // wrong open could hang here instead of failing.
        QCOMPARE(::mkfifo(trigger.constData(), 0600), 0);
    } else {
        QCOMPARE(::mkdir(trigger.constData(), 0700), 0);
    }
    std::string error;
    QVERIFY(!touchFile(m_directory, "trigger", error));
    QVERIFY(!error.empty());
    if (kind == u"link"_s) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
        QCOMPARE(status.st_mtim.tv_sec, time_t(1000));
    }
}

void Test_backendspool::touchOpensAnExistingTriggerWithoutCreating()
{
    // The traced run of this same function: only the touch, for the tracer to see.
    const QByteArray traced = qgetenv("TOLVARAN_TRACED_FOLDER");
    // traceOpens gets this function's name and the variable's name. In the traced run the early
    // return leaves a single touch to record and keeps that run from starting a trace of its own.
    if (!traced.isEmpty()) {
        const int folder = ::open(traced.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string error;
        QVERIFY2(touchFile(folder, ".tolvaran_trigger_file_end", error), error.c_str());
        ::close(folder);
        return;
    }
    // Root's trigger, as the installer leaves it (ours where we are not root).
    QFile existing(m_folder->filePath(u".tolvaran_trigger_file_end"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Qt keeps permissions as hex digits for owner, user, group and others; 0x6666 is read and
    // write for them all, or 0666 in octal.
    QVERIFY(QFile::setPermissions(existing.fileName(), QFileDevice::Permissions(0x6666)));
    const test_support::TracedOpens opens = test_support::traceOpens(
        u"touchOpensAnExistingTriggerWithoutCreating"_s, u"TOLVARAN_TRACED_FOLDER"_s, m_folder->path(),
        m_folder->filePath(u"trace"_s), "\".tolvaran_trigger_file_end\"");
    // Without lines no trace could be made, and the test is skipped with the reason.
    if (!opens.lines)
        QSKIP(qPrintable(opens.skipped));
    // A single open is allowed, so a first try that is then repeated with other flags would fail
    // here. Linux can refuse O_CREAT on another user's file in a sticky shared folder even where
    // its mode allows writing.
    QCOMPARE(opens.lines->size(), 1);
    QVERIFY2(test_support::opensExistingForWriting(opens.lines->constFirst()), opens.lines->constFirst().constData());
}

QTEST_GUILESS_MAIN(Test_backendspool)
#include "tst_backendspool.moc"
