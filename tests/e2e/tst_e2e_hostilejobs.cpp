#include <QtTest>

#include "e2edestinations.h"
#include "e2efixture.h"
#include "support/textpdfs.h"

#include <cerrno>
#include <memory>

#include <unistd.h>

using namespace e2e_destinations;
using namespace Qt::StringLiterals;

// Jobs with the titles and sizes people and other programs really send, into every kind of
// destination that lands a file, and into folders that are read-only, full, on another file
// system or behind a symbolic link: what lands, under which name, with which bytes, and what the
// log and the banners say.

namespace {

constexpr int kWaitMs = 120000;

const QByteArray postScript = "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n%%EOF\n";

// A hostile title and the name its job lands under with the pattern "%t.pdf".
struct Titled
{
    QString title;
    QString expected;
    bool isPostScript = false;
};

QList<Titled> hostileTitles()
{
    return {
        {u"Q3: plan/budget"_s, u"Q3; plan;budget.pdf"_s},
        {u".."_s, u"Untitled.pdf"_s},
        {u".hidden"_s, u"hidden.pdf"_s},
        {u"../../etc/passwd"_s, u";..;etc;passwd.pdf"_s},
        {QString(300, u'x'), QString(251, u'x') + u".pdf"_s},
        {u"שלום עולם 🎉"_s, u"שלום עולם 🎉.pdf"_s},
        {u"-rf --help"_s, u"-rf --help.pdf"_s},
        {u"Poster"_s, u"Poster.ps"_s, true},
    };
}

bool runShell(const QString &command)
{
    return QProcess::execute(u"/bin/sh"_s, {u"-c"_s, command}) == 0;
}

// The entries of a folder, hidden ones included, sorted.
QStringList entriesOf(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// The program's own log lines for banners with that text, leaving out the retold "not shown" ones.
int bannerCount(const QByteArray &log, const QString &text)
{
    int count = 0;
    const QString needle = u"notification: title=\"Tolvaran\" text=\"%1\""_s.arg(text);
    for (const QString &line : QString::fromUtf8(log).split(u'\n')) {
        if (line.startsWith(needle) && !line.contains(u" not shown"_s))
            ++count;
    }
    return count;
}

} // namespace

class Test_e2e_hostilejobs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostileTitlesLandVisibleUnderTheirOwnNames_data();
    void hostileTitlesLandVisibleUnderTheirOwnNames();
    void awkwardFoldersDeliverOrKeepTheJob_data();
    void awkwardFoldersDeliverOrKeepTheJob();

private:
    QString out() const { return m_world->sharedDir() + u"/../out"_s; }
    // Mounts a tmpfs with the options at the folder, unmounted again at the test's end.
    bool mountTmpfs(const QString &folder, const QString &options);
    QString writeJob(const QString &title, const QString &destination, const QByteArray &bytes, bool isPostScript = false);

    std::unique_ptr<E2EWorld> m_world;
    QStringList m_mounts;
    int m_jobs = 0;
};

void Test_e2e_hostilejobs::init()
{
    m_jobs = 0;
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    QVERIFY(QDir().mkpath(out()));
}

void Test_e2e_hostilejobs::cleanup()
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    const QString problem = m_world->finishInstances();
    for (const QString &mount : std::as_const(m_mounts)) {
        QProcess::execute(u"umount"_s, {mount});
        QDir().rmdir(mount);
    }
    m_mounts.clear();
    m_world.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

bool Test_e2e_hostilejobs::mountTmpfs(const QString &folder, const QString &options)
{
    if (!QDir().mkpath(folder) || QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, options, u"tolvaran-e2e"_s, folder}) != 0)
        return false;
    m_mounts.prepend(folder);
    return true;
}

QString Test_e2e_hostilejobs::writeJob(const QString &title, const QString &destination, const QByteArray &bytes, bool isPostScript)
{
    const QString job = m_world->spoolDir() + u"/"_s + jobName(u"job%1.%2"_s.arg(++m_jobs).arg(isPostScript ? u"ps"_s : u"pdf"_s));
    const bool written = bytes.isNull() ? test_support::writeTextPdf(job, {title.left(20)}) : test_support::writeFile(job, bytes);
    if (!written || !test_support::writeFile(job + u".info"_s, infoFor(title, destination)))
        return {};
    // Kept beside the spool, to compare what lands with what was printed.
    const QString original = out() + u"/../originals/"_s + QFileInfo(job).fileName();
    QDir().mkpath(QFileInfo(original).absolutePath());
    return QFile::copy(job, original) ? original : QString();
}

void Test_e2e_hostilejobs::hostileTitlesLandVisibleUnderTheirOwnNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("banner");
    // Where the files land, under the world's root; "KINDLE" is the mounted device's documents.
    QTest::addColumn<QString>("landing");
    // What a second job of a name already there is called: the copy processor counts from 1, the
    // library handlers from 2.
    QTest::addColumn<QString>("second");

    QTest::newRow("folder") << u"F"_s << u"File Copied"_s << u"out/folder"_s << u"same 1.pdf"_s;
    QTest::newRow("synchronised folder") << u"D"_s << u"File sent to the Dropbox"_s << u"out/folder"_s << u"same 1.pdf"_s;
    QTest::newRow("reading device") << u"K"_s << u"PDF sent to the Kindle"_s << u"KINDLE"_s << u"same 1.pdf"_s;
    QTest::newRow("book library") << u"B"_s << u"PDF sent to the Books app"_s << u"home/Documents/Books/Unknown"_s << u"same 2.pdf"_s;
    QTest::newRow("music library") << u"I"_s << u"File synchronized with iTunes"_s << u"home/Music/Unknown"_s << u"same 2.pdf"_s;
}

void Test_e2e_hostilejobs::hostileTitlesLandVisibleUnderTheirOwnNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, banner);
    QFETCH(QString, landing);
    QFETCH(QString, second);
    E2EWorld &world = *m_world;

    QString folder = world.sharedDir() + u"/../"_s + landing;
    QVariantMap config;
    if (kind == u"K"_s) {
        if (::geteuid() != 0)
            QSKIP("mounting a reading device needs root");
        const QString device = u"/mnt/tolvaran-e2e-kindle-%1"_s.arg(QCoreApplication::applicationPid());
        QVERIFY(mountTmpfs(device, u"size=8M"_s));
        QVERIFY(runShell(u"mkdir '%1/system' '%1/documents' && echo 'Kindle 5.16.2' > '%1/system/version.txt'"_s.arg(device)));
        folder = device + u"/documents"_s;
        config.insert(u"transfer_type"_s, 0);
    } else if (kind == u"B"_s && !QStandardPaths::findExecutable(u"calibredb"_s).isEmpty()) {
        QSKIP("calibre is installed: the book library is its own");
    } else if (kind == u"F"_s || kind == u"D"_s) {
        config.insert(u"output_dir"_s, folderUrl(folder));
    }
    QVERIFY(QDir().mkpath(folder));
    // A file of a job's name is there already, and stays as it is.
    QVERIFY(test_support::writeFile(folder + u"/same.pdf"_s, "the user's own"));

    QVERIFY(world.startInstance());
    QCOMPARE(importDestinations(world, {{u"target"_s, kind, config}}), 0);
    QMap<QString, QString> expected; // delivered name -> the job's original bytes
    for (const Titled &titled : hostileTitles()) {
        const QString original = writeJob(titled.title, u"target"_s, titled.isPostScript ? postScript : QByteArray(), titled.isPostScript);
        QVERIFY(!original.isEmpty());
        expected.insert(titled.expected, original);
    }
    const QString same = writeJob(u"same"_s, u"target"_s, QByteArray());
    expected.insert(second, same);
    expected.insert(u"same.pdf"_s, QString());
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);

    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf(folder), QStringList(expected.keys()), kWaitMs);
    // Nothing was hidden, lost, cut short or swapped; the user's file is untouched.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString delivered = folder + u"/"_s + it.key();
        if (it.value().isEmpty()) {
            QCOMPARE(test_support::readFile(delivered), QByteArray("the user's own"));
            continue;
        }
        QVERIFY2(QProcess::execute(u"cmp"_s, {u"-s"_s, it.value(), delivered}) == 0, qPrintable(it.key()));
        if (it.key().endsWith(u".pdf"_s))
            QVERIFY2(QProcess::execute(u"qpdf"_s, {u"--check"_s, delivered}) == 0, qPrintable(it.key()));
    }
    // The folder copy's banner names each delivered file once; the other kinds post their own.
    if (kind == u"F"_s) {
        QStringList paths;
        for (const QString &name : expected.keys()) {
            if (!expected.value(name).isEmpty())
                paths << folder + u"/"_s + name;
        }
        const auto bannerPaths = [&world] {
            QStringList banners = deliveredPaths(world.instanceLog());
            banners.sort();
            return banners;
        };
        QTRY_COMPARE_WITH_TIMEOUT(bannerPaths(), paths, kWaitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(bannerCount(world.instanceLog(), banner), int(expected.size() - 1), kWaitMs);
    }
    QVERIFY(entriesOf(world.failedJobsDir()).isEmpty());
    QVERIFY(!world.instanceLog().contains("Delivery failed"));
}

void Test_e2e_hostilejobs::awkwardFoldersDeliverOrKeepTheJob_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("jobSize");
    QTest::addColumn<bool>("delivers");
    // What the log says of a job that did not land.
    QTest::addColumn<QString>("reason");

    QTest::newRow("read-only file system") << u"ro"_s << qint64(0) << false << qt_error_string(EROFS);
    QTest::newRow("full file system") << u"full"_s << qint64(2 << 20) << false << qt_error_string(ENOSPC);
    QTest::newRow("another file system, 200 MB job") << u"other"_s << qint64(200 << 20) << true << QString();
    QTest::newRow("folder behind a symbolic link") << u"link"_s << qint64(0) << true << QString();
}

void Test_e2e_hostilejobs::awkwardFoldersDeliverOrKeepTheJob()
{
    QFETCH(QString, setup);
    QFETCH(qint64, jobSize);
    QFETCH(bool, delivers);
    QFETCH(QString, reason);
    E2EWorld &world = *m_world;

    const QString folder = out() + u"/folder"_s;
    QString landing = folder;
    if (setup == u"link"_s) {
        landing = out() + u"/elsewhere"_s;
        QVERIFY(QDir().mkpath(landing));
        QVERIFY(QFile::link(landing, folder));
    } else {
        if (::geteuid() != 0)
            QSKIP("mounting a file system needs root");
        const QString options = setup == u"ro"_s ? u"ro,size=1M"_s : setup == u"full"_s ? u"size=1M"_s : u"size=260M"_s;
        QVERIFY(mountTmpfs(folder, options));
    }
    QVERIFY(world.startInstance());
    QCOMPARE(importDestinations(world, {{u"target"_s, u"F"_s, {{u"output_dir"_s, folderUrl(folder)}}}}), 0);
    QByteArray bytes;
    if (jobSize > 0) {
        bytes = QByteArray(jobSize, 'x');
        bytes.replace(0, 9, "%PDF-1.4\n");
    }
    const QString original = writeJob(u"Report"_s, u"target"_s, bytes);
    QVERIFY(!original.isEmpty());
    bytes.clear();
    QCOMPARE(world.runProgram({u"--trigger"_s}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);

    const QString delivered = landing + u"/Report.pdf"_s;
    if (delivers) {
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(delivered), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(deliveredPaths(world.instanceLog()), QStringList {folder + u"/Report.pdf"_s}, kWaitMs);
        QCOMPARE(entriesOf(landing), QStringList {u"Report.pdf"_s});
        QCOMPARE(QProcess::execute(u"cmp"_s, {u"-s"_s, original, delivered}), 0);
        QVERIFY(entriesOf(world.failedJobsDir()).isEmpty());
        return;
    }
    // Kept whole in Failed Jobs, the user told; nothing half-written in the folder, no success.
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf(world.failedJobsDir()).size(), 2, kWaitMs);
    const QString kept = world.failedJobsDir() + u"/"_s + QFileInfo(original).fileName();
    QCOMPARE(QProcess::execute(u"cmp"_s, {u"-s"_s, original, kept}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("notification: title=\"Delivery failed\" text=\"\\\"Report\\\": delivery failed."), kWaitMs);
    QVERIFY(entriesOf(folder).isEmpty());
    QVERIFY(deliveredPaths(world.instanceLog()).isEmpty());
    const QString log = QString::fromUtf8(world.instanceLog());
    QVERIFY2(log.contains(u"unable to copy "_s) && log.contains(u"/Report.pdf: "_s + reason), qPrintable(log));
}

QTEST_MAIN(Test_e2e_hostilejobs)
#include "tst_e2e_hostilejobs.moc"
