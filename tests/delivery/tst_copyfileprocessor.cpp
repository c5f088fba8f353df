/*
 * Drives CopyFileProcessor against real files in a throwaway tree and checks names, folders,
 * permissions, banners and what is left on disk after a delivery, a refusal or a kill. A typical
 * test writes a job, configures a processor, delivers the job by its path or through an open
 * descriptor, and compares resultFile(), the folder's entries and the records of the scripted
 * port. The root folder and the workflow engine last for the whole run, while init() and cleanup()
 * renew the work folder and the port around each test. Where a delivery might stray, snapshot() is
 * taken before and after it and changes() must find no difference.
 */
#include "delivery/copyfileprocessor.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/pathnames.h"
#include "platform/processworkflowengine.h"
#include "platform/workflowengine.h"
#include "support/scriptedmessagesport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "support/throwawayfolders.h"

#include <cmath>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts a user and the spool marker before the document: marked("Report.pdf") gives
// "alice-D3F2UG-Report.pdf". The prefix decides how sanitizeName() treats a job without a pattern:
// marked names are cleaned, others are kept exactly.
QString marked(const QString &document)
{
    return QStringLiteral("alice-D3F2UG-") + document;
}

// A file that cannot be opened gives the same empty array as an empty file, so the tests compare
// against bytes that are not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so a test can name a file in a folder that does not exist yet.
// If they cannot be made, the failed open() reports it. An existing file is emptied, which lets a
// second job take the path of the first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Counts whole pieces, not characters: 500 times "😀" is 1000 UTF-16 units and 2000 bytes of UTF-8.
// Zero times gives a null string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// What a name must be to stand in a folder and reach no other.
bool isOneUsableComponent(const QString &name)
{
    // The limit of 255 counts bytes of UTF-8, as the file system does, not characters: 127 times
    // "é" is 254 bytes and passes, 128 times is 256 and fails.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(u'\0')) && name.toUtf8().size() <= 255
        // Survives the trip through UTF-8 unchanged: no lone surrogate, no split pair.
        && QString::fromUtf8(name.toUtf8()) == name;
}

// A photograph-like picture that JPEG keeps large, so that compression has work to do.
QImage photograph(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed draws the same noise on each run, so the size of the resulting PDF does not
    // vary by chance.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores a pixel in 32 bits, the size of a QRgb, so a scan line can be filled
        // as an array of them.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The two waves keep base between 28 and 228, and the noise adds -25 to 24. The first
            // channel thus lies between 3 and 252. The noise is what keeps JPEG from shrinking the
            // picture to almost nothing.
            const double base = 128 + 60 * std::sin(x / 37.0) + 40 * std::cos(y / 53.0);
            const int noise = int(random.bounded(50)) - 25;
            // qRgb() keeps only the low eight bits of a channel, so a value of 260 would turn into
            // 4. The clamp matters once the constants above are changed; with the present ones the
            // sums stay in range.
            const auto channel = [](double v) { return qBound(0, int(v), 255); };
            line[x] = qRgb(channel(base + noise), channel(base * 0.8 + noise + 30), channel(255 - base + noise));
        }
    }
    return image;
}

// Writes one A6 page, which at 300 dots per inch is about 1240 by 1748 dots. The picture of 1000
// by 1300 therefore fits at its own size, with the text below it at 1400. The painter is declared
// after the writer and so is destroyed first, which ends the page and completes the file before
// the caller measures it.
void writeImagePdf(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter painter(&writer);
    painter.drawImage(QRect(0, 0, 1000, 1300), photograph(1000, 1300));
    painter.drawText(QPoint(50, 1400), QStringLiteral("Photographs"));
}

// Every file, folder and link below the root, with the content of each file, except below the
// folders a delivery may write to.
QMap<QString, QByteArray> snapshot(const QString &root, const QStringList &excluded)
{
    // A map sorts by path, so the differences are listed in the same order whatever order the
    // folders are read in.
    QMap<QString, QByteArray> seen;
    // Links are listed but not entered, because FollowSymlinks is not set; a link to a parent
    // folder cannot make the walk endless.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        bool skip = false;
        // The slash is added before the prefix is compared, so excluding ".../target" leaves
        // ".../target2" in the snapshot. The equality also lets a single file be excluded, as
        // compression() does with its job.
        for (const QString &folder : excluded)
            skip = skip || path == folder || path.startsWith(folder + QLatin1Char('/'));
        if (skip)
            continue;
        const QFileInfo info = it.fileInfo();
        // The link is tested first because isDir() follows links: a link to a folder would
        // otherwise be recorded as "dir", and a new destination would go unnoticed.
        seen.insert(path, info.isSymLink() ? "link " + info.symLinkTarget().toUtf8()
                          : info.isDir()   ? QByteArray("dir")
                                           : file_md5(path).toLatin1());
    }
    return seen;
}

// What changed between two snapshots, one line a path.
QStringList changes(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    // A renamed file appears as one "removed" and one "added" line. Callers join the list and
    // compare it with an empty string, so a failing test prints the paths concerned.
    QStringList found;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            found << QStringLiteral("removed ") + it.key();
        else if (after.value(it.key()) != it.value())
            found << QStringLiteral("changed ") + it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            found << QStringLiteral("added ") + it.key();
    }
    return found;
}

// A job's bytes held by an open descriptor, as the spool's checks leave a job: whatever takes the
// job's name later is not what gets delivered.
class CheckedBytes
{
public:
    // Opening happens once, here, and every later read uses this descriptor. If it fails, m_fd is
    // -1, pread() fails and writeInto() returns false. O_CLOEXEC keeps the descriptor out of
    // programs started during a delivery.
    explicit CheckedBytes(const QString &path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) { }
    ~CheckedBytes()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Two objects with the same descriptor would both close it, and the second close could hit an
    // unrelated file that had got the same number.
    CheckedBytes(const CheckedBytes &) = delete;
    CheckedBytes &operator=(const CheckedBytes &) = delete;

    // The bytes, from the start, into the open file.
    bool writeInto(int out) const
    {
        char buffer[65536];
        // The position is kept here and passed to pread(), so the descriptor's own offset never
        // moves and each call starts at the first byte. A job of 70000 bytes is read as 65536,
        // then 4464, then 0.
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, at);
            // Zero is the end of the file and means success; a negative count is a read error.
            if (got <= 0)
                return got == 0;
            // A short write counts as a failure and is not continued.
            if (::write(out, buffer, size_t(got)) != got)
                return false;
            at += got;
        }
    }

    // The bytes into a new file at the target, as a private copy.
    bool writeTo(const QString &target) const
    {
        const QByteArray name = QFile::encodeName(target);
        // O_EXCL refuses a name that is already taken, even by a dangling link, so the copy is a
        // new file of its own. The mode 0600 makes it private to the user.
        const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0)
            return false;
        // Both run: the descriptor is closed whether or not the write worked.
        const bool written = writeInto(out);
        // close() can still report an error of an earlier write, so its result counts as well.
        const bool closed = ::close(out) == 0;
        const bool ok = written && closed;
        // Half a copy must not pass for the job, so it is removed.
        if (!ok)
            ::unlink(name.constData());
        return ok;
    }

private:
    // Owned by the object from construction to destruction; -1 when the open failed.
    int m_fd;
};

// A processor of another kind: it inherits the whole delivery and posts nothing of its own here.
class OtherKindProcessor : public CopyFileProcessor
{
    Q_OBJECT

public:
    // When set, outputDir() returns a null string, which plays a processor that has nowhere to
    // deliver to.
    bool noFolder = false;
    QString outputDir() override { return noFolder ? QString() : CopyFileProcessor::outputDir(); }
};

} // namespace

class Test_copyfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sanitizeName_data();
    void sanitizeName();
    void everyCharacterOfTheTable_data();
    void everyCharacterOfTheTable();
    void longTitlesFitTheFileSystem_data();
    void longTitlesFitTheFileSystem();
    void anyTitleGivesOneUsableName();
    void titlesNeverLeaveTheFolder_data();
    void titlesNeverLeaveTheFolder();

    void outputDir_data();
    void outputDir();
    void deliveryOutsideAnyUrlGoesToTheDesktop();
    void documentFromElsewhereKeepsItsExactName();
    void twoDeliveries_data();
    void twoDeliveries();
    void deliveredFilesGetTheUsersPermissions_data();
    void deliveredFilesGetTheUsersPermissions();
    void checkedJobsAreDeliveredFromTheirBytes_data();
    void checkedJobsAreDeliveredFromTheirBytes();
    void existingEntriesAreNeverFollowedOrRemoved_data();
    void existingEntriesAreNeverFollowedOrRemoved();

    void saveDialog_data();
    void saveDialog();

    void filterChangesTheExtension();
    void failingFilterDeliversTheJobItself_data();
    void failingFilterDeliversTheJobItself();

    void compression_data();
    void compression();

    void vanishedJobIsNotDelivered();
    void failedCopyIsReportedWithoutBanner_data();
    void failedCopyIsReportedWithoutBanner();
    void deliveryKilledMidwayLeavesNoFileUnderTheName_data();
    void deliveryKilledMidwayLeavesNoFileUnderTheName();
    void targetFolderThatCannotBeMade_data();
    void targetFolderThatCannotBeMade();
    void subclassPostsNoFileCopied();
    void subclassWithoutFolderStopsTheJob();

private:
    QString desktop() const { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }
    // The last folder does not exist when a test starts, so a test can tell from its absence that
    // a delivery stopped before touching the target.
    QString target() const { return m_work->filePath(QStringLiteral("deep/down/target")); }
    QString jobs() const { return m_work->filePath(QStringLiteral("jobs")); }
    QString spool() const { return m_root.filePath(QStringLiteral("shared/tolvaran_spool")); }
    QString runtime() const { return m_root.filePath(QStringLiteral("runtime")); }
    // f() replaces the path variable, so this may be called only once useThrowawayFolders() has
    // moved the folders into the fixture.
    QString filters() const { return f(QStringLiteral("${APP_SUPPORT_PLUGINS}/Filters")); }
    QString writeJob(const QString &name, const QByteArray &bytes = "%PDF-1.4\n% job\n");
    void configureForTarget(CopyFileProcessor &processor) const;
    void writeWorkflow(const QString &name, const QByteArray &script);
    // Delivers the job as the job loop does: a document by its path, or, when checked, a spool
    // job by the bytes of a descriptor opened now (private copies made from them are counted).
    bool deliver(CopyFileProcessor &processor, const QString &job, bool checked);

    // Reset by init(). deliver() also uses it to number the folders of the copies, so that two
    // copies in one test do not collide.
    int m_privateCopies = 0;

    // Declared before the other objects and therefore destroyed after them, so the work folder
    // inside it is gone before the root is removed.
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_work;
    // New for each test, so that queued answers and recorded banners do not carry over into the
    // next one.
    std::unique_ptr<ScriptedMessagesPort> m_port;
    std::unique_ptr<ProcessWorkflowEngine> m_engine;
};

void Test_copyfileprocessor::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Before anything builds the path-variable table: every folder of ours lies in the fixture.
    useThrowawayFolders(m_root);
    QVERIFY(QDir().mkpath(spool()));
    // cleanup() deletes the desktop and the filters folder with all they hold. These two checks
    // stop the run before that if either one lies outside the fixture, for instance at the real
    // desktop of the person running the tests.
    QVERIFY(desktop().startsWith(m_root.path() + QLatin1Char('/')));
    QVERIFY(filters().startsWith(m_root.path() + QLatin1Char('/')));

    m_engine = std::make_unique<ProcessWorkflowEngine>();
    // The engine is passed as a plain pointer, while m_engine keeps owning it and so has to live
    // as long as deliveries are made.
    setWorkflowEngine(m_engine.get());
}

void Test_copyfileprocessor::init()
{
    // The work folder lies inside the root, so a snapshot of the root also covers the jobs and the
    // target.
    m_work = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("work-XXXXXX")));
    QVERIFY(m_work->isValid());
    QVERIFY(QDir().mkpath(jobs()));
    // The target's parents exist; a delivery makes the target folder itself.
    QVERIFY(QDir().mkpath(path_dirname(target())));
    m_port = std::make_unique<ScriptedMessagesPort>();
    m_privateCopies = 0;
}

void Test_copyfileprocessor::cleanup()
{
    m_port.reset();
    m_work.reset();
    // The desktop and the filters lie outside the work folder and have to be cleared separately. A
    // "Report.pdf" left on the desktop would make the next delivery there "Report 1.pdf".
    QDir(desktop()).removeRecursively();
    QDir(filters()).removeRecursively();
}

// A failed write only warns and the path is still returned, as the test's own checks on the
// delivery will then fail. A second job of the same name replaces the bytes of the first.
QString Test_copyfileprocessor::writeJob(const QString &name, const QByteArray &bytes)
{
    const QString path = jobs() + QLatin1Char('/') + name;
    if (!writeFile(path, bytes))
        qWarning("cannot write the job %s", qUtf8Printable(path));
    return path;
}

void Test_copyfileprocessor::configureForTarget(CopyFileProcessor &processor) const
{
    // The folder is given as a fully percent-encoded file URL, the form that outputDir() has to
    // decode back into a path. Only output_dir is set, so no save panel is asked for here.
    processor.setConfig({{QStringLiteral("output_dir"), QUrl::fromLocalFile(target()).toString(QUrl::FullyEncoded)}});
}

bool Test_copyfileprocessor::deliver(CopyFileProcessor &processor, const QString &job, bool checked)
{
    if (!checked)
        return processor.processFile(job);
    // The descriptor is opened before the processor starts, so from here on the bytes no longer
    // depend on the job's name.
    const CheckedBytes bytes(job);
    // The two functions refer to bytes and job by reference, so the structure must not be used
    // after this call returns.
    const CopyFileProcessor::CheckedJob checkedJob {
        job,
        [&bytes](int out) { return bytes.writeInto(out); },
        [&] {
            // Each copy gets a numbered folder and keeps the job's base name, as in
            // "private-1/alice-D3F2UG-Report.pdf", because names are derived from it. A null
            // string tells the processor that no copy could be made.
            const QString copy = m_work->filePath(QStringLiteral("private-%1/").arg(++m_privateCopies)) + path_basename(job);
            return QDir().mkpath(path_dirname(copy)) && bytes.writeTo(copy) ? copy : QString();
        },
    };
    return processor.processCheckedJob(checkedJob);
}

void Test_copyfileprocessor::writeWorkflow(const QString &name, const QByteArray &script)
{
    const QString path = filters() + QLatin1Char('/') + name + QStringLiteral(".workflow");
    // A failed check here ends only this helper: the calling test is marked as failed but runs on.
    QVERIFY(writeFile(path, script));
    // With the execute bit the script can be started as a program through its "#!" line.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void Test_copyfileprocessor::sanitizeName_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("jobName");
    QTest::addColumn<QString>("expected");

    const auto title = [](const QString &text) { return QVariantMap {{QStringLiteral("TITLE"), text}}; };

    QTest::newRow("colon and slash of a title") << "%t.pdf" << title(QStringLiteral("Q3: plan/budget")) << marked(QStringLiteral("Q3.pdf")) << "Q3; plan;budget.pdf";
    // The pattern has no extension, so the job's own is added.
    QTest::newRow("pattern without extension") << "%t" << title(QStringLiteral("Report")) << marked(QStringLiteral("Report.pdf")) << "Report.pdf";
    QTest::newRow("fixed text around the title") << "Output-%t.pdf" << title(QStringLiteral("Report")) << marked(QStringLiteral("x.pdf")) << "Output-Report.pdf";
    // A missing USER falls back to the name of the current user, a missing HOST to "localhost".
    QTest::newRow("user and host missing") << "%t by %u on %h" << title(QStringLiteral("Report")) << marked(QStringLiteral("Report.pdf"))
                                           << QStringLiteral("Report by %1 on localhost.pdf").arg(user_name());
    QTest::newRow("user and host given")
        << "%u@%h" << QVariantMap {{QStringLiteral("USER"), QStringLiteral("bob")}, {QStringLiteral("HOST"), QStringLiteral("mac")}}
        << marked(QStringLiteral("Report.pdf")) << "bob@mac.pdf";
    // A context without TITLE gives "Unknown"; a TITLE that is there but empty gives "Untitled",
    // as the rows further down show.
    QTest::newRow("no title") << "%t.pdf" << QVariantMap() << marked(QStringLiteral("Report.pdf")) << "Unknown.pdf";
    // %t is filled before %u and %h, so placeholders brought in by the title are filled as well:
    // "%u's %h" becomes "ann's box".
    QTest::newRow("placeholders inside the title are filled too")
        << "%t.pdf"
        << QVariantMap {{QStringLiteral("TITLE"), QStringLiteral("%u's %h")},
                        {QStringLiteral("USER"), QStringLiteral("ann")},
                        {QStringLiteral("HOST"), QStringLiteral("box")}}
        << marked(QStringLiteral("x.pdf")) << "ann's box.pdf";
    QTest::newRow("every occurrence") << "%t-%t" << title(QStringLiteral("R")) << marked(QStringLiteral("x.pdf")) << "R-R.pdf";
    QTest::newRow("other percent sequences stay") << "%t %d%%.pdf" << title(QStringLiteral("R")) << marked(QStringLiteral("x.pdf")) << "R %d%%.pdf";
    // When the extension is looked for, "Report?txt" has no dot, so ".pdf" is added. Only then
    // does the question mark turn into a dot, which gives "Report.txt.pdf".
    QTest::newRow("the extension is looked for before ? becomes .") << "%t" << title(QStringLiteral("Report?txt")) << marked(QStringLiteral("x.pdf"))
                                                                     << "Report.txt.pdf";
    QTest::newRow("job without extension adds no dot") << "%t" << title(QStringLiteral("notes")) << marked(QStringLiteral("notes")) << "notes";
    QTest::newRow("spool title loses its user") << "%t.pdf" << title(marked(QStringLiteral("Report"))) << marked(QStringLiteral("Report.pdf")) << "Report.pdf";
    // The cut ends after the first marker, so "a-D3F2UG-b-D3F2UG-c" leaves "b-D3F2UG-c" with its
    // second marker intact.
    QTest::newRow("only the first marker goes") << "%t.pdf" << title(QStringLiteral("a-D3F2UG-b-D3F2UG-c")) << marked(QStringLiteral("x.pdf"))
                                                << "b-D3F2UG-c.pdf";
    QTest::newRow("a title starting with the marker")
        << "Output-%t" << title(QStringLiteral("-D3F2UG-Report")) << marked(QStringLiteral("x.pdf")) << "Output-Report.pdf";
    QTest::newRow("empty title") << "%t.pdf" << title(QStringLiteral("")) << marked(QStringLiteral("Report.pdf")) << "Untitled.pdf";
    QTest::newRow("empty title, pattern without extension") << "%t" << title(QStringLiteral("")) << marked(QStringLiteral("Report.pdf")) << "Untitled.pdf";
    QTest::newRow("empty title between fixed text") << "Output-%t.pdf" << title(QStringLiteral("")) << marked(QStringLiteral("Report.pdf")) << "Output-Untitled.pdf";
    QTest::newRow("title that is only a spool prefix") << "%t.pdf" << title(marked(QStringLiteral(""))) << marked(QStringLiteral("x.pdf")) << "Untitled.pdf";
    // Both question marks become dots, and a name of dots alone is replaced by "Untitled". The job
    // "scan" has no extension to add.
    QTest::newRow("a title of question marks") << "%t" << title(QStringLiteral("??")) << marked(QStringLiteral("scan")) << "Untitled";
    QTest::newRow("a title of one dot") << "%t" << title(QStringLiteral(".")) << marked(QStringLiteral("scan")) << "Untitled";
    QTest::newRow("variables stay names") << "%t.pdf" << title(QStringLiteral("${HOME}")) << marked(QStringLiteral("x.pdf")) << "${HOME}.pdf";
    QTest::newRow("NUL cannot be in a name") << "%t.pdf" << title(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"))
                                             << marked(QStringLiteral("x.pdf")) << "ab.pdf";
    QTest::newRow("no pattern, spool job: cleaned") << "" << QVariantMap() << marked(QStringLiteral("Q3: plan?.pdf")) << "Q3; plan..pdf";
    // Without a pattern and without the marker the name is the user's own, and even characters of
    // the replacement table stay.
    QTest::newRow("no pattern, own document: exact") << "" << QVariantMap() << "Q3: \"plan\"|<x>*?\\.pdf"
                                                     << "Q3: \"plan\"|<x>*?\\.pdf";
    QTest::newRow("no pattern, user only") << "" << QVariantMap() << marked(QStringLiteral("")) << "Untitled";
    QTest::newRow("no pattern, user and extension only") << "" << QVariantMap() << marked(QStringLiteral(".pdf")) << "Untitled.pdf";
    QTest::newRow("no pattern, nothing at all") << "" << QVariantMap() << "" << "Untitled";
    QTest::newRow("no pattern, a folder's name") << "" << QVariantMap() << ".." << "Untitled";
    // Without its 26 NULs the name would be "..", the parent folder, so the check for dots has to
    // hold after the NULs are dropped.
    QTest::newRow("no pattern, dots and an extension of NULs")
        << "" << QVariantMap() << QStringLiteral("..") + QString(26, QChar(u'\0')) << "Untitled";
    // The last dot divides the name into ".." and "p:f". The stem of dots becomes "Untitled", and
    // the extension is kept but cleaned to "p;f".
    QTest::newRow("no pattern, an extension with a table character")
        << "" << QVariantMap() << marked(QStringLiteral("...p:f")) << "Untitled.p;f";
    QTest::newRow("a title starting with a dot does not hide the file")
        << "%t.pdf" << title(QStringLiteral(".bashrc")) << marked(QStringLiteral("x.pdf")) << "bashrc.pdf";
    QTest::newRow("a title of two dots") << "%t.pdf" << title(QStringLiteral("..")) << marked(QStringLiteral("x.pdf")) << "Untitled.pdf";
    // The question mark turns into a leading dot, which would hide the file, so leading dots have
    // to be dropped after the replacement: "?profile" ends as "profile.pdf".
    QTest::newRow("a title whose question mark would become a leading dot")
        << "%t.pdf" << title(QStringLiteral("?profile")) << marked(QStringLiteral("x.pdf")) << "profile.pdf";
    QTest::newRow("a hidden title with its own extension")
        << "%t" << title(QStringLiteral("..config.pdf")) << marked(QStringLiteral("x.pdf")) << "config.pdf";
    // The leading dot comes from the pattern and not from the title, so it stays.
    QTest::newRow("a pattern that hides the file on purpose")
        << ".%t.pdf" << title(QStringLiteral("Report")) << marked(QStringLiteral("x.pdf")) << ".Report.pdf";
    QTest::newRow("no pattern, a hidden spool name") << "" << QVariantMap() << marked(QStringLiteral(".hidden.pdf")) << "hidden.pdf";
    QTest::newRow("no pattern, own hidden document: exact") << "" << QVariantMap() << ".hidden.pdf" << ".hidden.pdf";
    // The content is PostScript, so a ".pdf" fixed in the pattern gives way to the job's
    // extension. The next row shows that case does not matter for this and that the job's own
    // spelling, ".PS", is used.
    QTest::newRow("PostScript job, pattern ending in .pdf")
        << "%t.pdf" << title(QStringLiteral("Report")) << marked(QStringLiteral("Report.ps")) << "Report.ps";
    QTest::newRow("PostScript job, pattern ending in .PDF")
        << "Output-%t.PDF" << title(QStringLiteral("Report")) << marked(QStringLiteral("Report.PS")) << "Output-Report.PS";
    QTest::newRow("PostScript job, pattern without extension")
        << "%t" << title(QStringLiteral("Report")) << marked(QStringLiteral("Report.ps")) << "Report.ps";
    // Only a PDF ending is exchanged; another extension chosen in the pattern stands, even for a
    // PostScript job.
    QTest::newRow("PostScript job, pattern with another extension")
        << "%t.eps" << title(QStringLiteral("Report")) << marked(QStringLiteral("Report.ps")) << "Report.eps";
    QTest::newRow("PostScript job, extended pattern") << "%{title}-%{jobid}.pdf"
        << QVariantMap {{QStringLiteral("TITLE"), QStringLiteral("Report")}, {QStringLiteral("JOBID"), QStringLiteral("7")}}
        << marked(QStringLiteral("Report.ps")) << "Report-7.ps";
}

void Test_copyfileprocessor::sanitizeName()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantMap, context);
    QFETCH(QString, jobName);
    QFETCH(QString, expected);

    CopyFileProcessor processor;
    processor.setName_pattern(pattern);
    processor.setContext(context);
    QCOMPARE(processor.sanitizeName(jobName), expected);
    // Building a name fills gaps such as a missing title, but it must not write those values back
    // into the context.
    QCOMPARE(processor.context(), context);
}

void Test_copyfileprocessor::everyCharacterOfTheTable_data()
{
    // Each row is one replacement; the test puts the character into a title twice to see that both
    // occurrences change.
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("replacement");

    QTest::newRow("slash") << "/" << ";";
    QTest::newRow("question mark") << "?" << ".";
    QTest::newRow("less than") << "<" << "(";
    QTest::newRow("greater than") << ">" << ")";
    QTest::newRow("backslash") << "\\" << ";";
    QTest::newRow("colon") << ":" << ";";
    QTest::newRow("asterisk") << "*" << "#";
    QTest::newRow("vertical bar") << "|" << ";";
    QTest::newRow("double quote") << "\"" << "'";
}

void Test_copyfileprocessor::everyCharacterOfTheTable()
{
    QFETCH(QString, character);
    QFETCH(QString, replacement);

    const QString job = writeJob(marked(QStringLiteral("Report.pdf")));
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    // For the colon the title is "a:b:", which has to become "a;b;.pdf"; for the question mark it
    // is "a?b?", which becomes "a.b..pdf".
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("a%1b%1").arg(character)}});
    const QString expected = QStringLiteral("a%1b%1.pdf").arg(replacement);
    QCOMPARE(processor.sanitizeName(path_basename(job)), expected);

    QVERIFY(processor.processFile(job));
    // The name is checked on disk as well, so the delivery has to use the same name that
    // sanitizeName() returned.
    QCOMPARE(QDir(target()).entryList(QDir::Files | QDir::Hidden), QStringList {expected});
    QCOMPARE(processor.resultFile(), target() + QLatin1Char('/') + expected);
}

void Test_copyfileprocessor::longTitlesFitTheFileSystem_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pattern");
    // What the name must begin with, as whole repeats of this piece, and its ending.
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("extension");

    // With ".pdf" taking 4 bytes, 251 are left for the title: 251 times "x" makes 255 in all, 125
    // times "é" makes 254, 83 times "€" makes 253 and 62 times "😀" makes 252.
    QTest::newRow("1000 ASCII") << repeated(QStringLiteral("x"), 1000) << "%t.pdf" << "x" << ".pdf";
    QTest::newRow("1000 two-byte") << repeated(QStringLiteral("é"), 1000) << "%t.pdf" << "é" << ".pdf";
    QTest::newRow("1000 three-byte") << repeated(QStringLiteral("€"), 1000) << "%t.pdf" << "€" << ".pdf";
    QTest::newRow("500 pairs, four bytes each") << repeated(QStringLiteral("😀"), 500) << "%t.pdf" << "😀" << ".pdf";
    // An empty piece turns off the check for whole repeats; the length and the ending are still
    // checked.
    QTest::newRow("mixed widths") << repeated(QStringLiteral("aé€😀"), 250) << "%t" << "" << ".pdf";
    // A letter and its accent take 3 bytes together. A cut between them would leave a bare "e" at
    // the end, and the comparison of whole repeats would fail.
    QTest::newRow("combining marks") << repeated(QStringLiteral("e\u0301"), 500) << "%t.pdf" << "e\u0301" << ".pdf";
    QTest::newRow("table characters") << repeated(QStringLiteral("a/b:c"), 200) << "%t.pdf" << "" << ".pdf";
    // The extension alone is longer than a name may be, so it cannot be kept whole. Only the
    // limits are checked in this row.
    QTest::newRow("extension longer than any name") << QStringLiteral("a.") + repeated(QStringLiteral("z"), 1000) << "%t" << ""
                                                    << "";
}

void Test_copyfileprocessor::longTitlesFitTheFileSystem()
{
    QFETCH(QString, title);
    QFETCH(QString, pattern);
    QFETCH(QString, piece);
    QFETCH(QString, extension);

    const QString job = writeJob(marked(QStringLiteral("Report.pdf")));
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setName_pattern(pattern);
    processor.setContext({{QStringLiteral("TITLE"), title}});

    const QString name = processor.sanitizeName(path_basename(job));
    QVERIFY2(isOneUsableComponent(name), qPrintable(name));
    // Only as much is lost as the limit demands: less than one more character would need.
    QVERIFY(name.toUtf8().size() > 255 - 4);
    QVERIFY(name.endsWith(extension));
    const QString stem = name.left(name.size() - extension.size());
    // The division drops a remainder, so a stem that ends in half a piece is longer than the
    // rebuilt text and fails. For "😀" a stem of 124 UTF-16 units gives 62 pieces.
    if (!piece.isEmpty())
        QCOMPARE(stem, repeated(piece, int(stem.size() / piece.size())));

    // Twice into the same folder: the second name still fits beside the first.
    QVERIFY(processor.processFile(job));
    QCOMPARE(path_basename(processor.resultFile()), name);
    QVERIFY(processor.processFile(job));
    const QStringList delivered = QDir(target()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(delivered.size(), 2);
    QVERIFY(delivered.contains(name));
    for (const QString &file : delivered)
        QVERIFY2(isOneUsableComponent(file), qPrintable(file));
    // The " 1" has to stand before the extension and within the limit, so the title loses more: in
    // the ASCII row at most 249 letters remain before " 1.pdf".
    QVERIFY(path_basename(processor.resultFile()).endsWith(QStringLiteral(" 1") + extension));
}

// Checks rules and not exact names: whatever mix of pieces goes in, the result must be a single
// component that the file system accepts. The lone halves 0xD800 and 0xDC00 test text that has no
// valid UTF-8 form.
void Test_copyfileprocessor::anyTitleGivesOneUsableName()
{
    // Titles and job names built from the pieces that matter to naming, in every mix.
    const QStringList pieces = {QStringLiteral("/"),  QStringLiteral("?"),  QStringLiteral("<"),  QStringLiteral(">"),
                                QStringLiteral("\\"), QStringLiteral(":"),  QStringLiteral("*"),  QStringLiteral("|"),
                                QStringLiteral("\""), QStringLiteral("."),  QStringLiteral(".."), QStringLiteral("-D3F2UG-"),
                                QStringLiteral("%t"), QStringLiteral("%u"), QStringLiteral("%h"), QStringLiteral("x"),
                                QStringLiteral("é"),  QStringLiteral("😀"),  QString(QChar(0xD800)), QString(QChar(0xDC00)),
                                QString(QChar(u'\0')), QStringLiteral(" "), QStringLiteral("pdf"), QStringLiteral("e\u0301")};
    const QStringList patterns = {QString(), QStringLiteral("%t"), QStringLiteral("%t.pdf"), QStringLiteral("%u%h%t")};
    // With a fixed seed a failing round comes back on the next run; the message also prints the
    // name and the job.
    QRandomGenerator random(2024);
    const auto text = [&]() {
        QString built;
        // About half of the texts have 0 to 7 pieces, where empty names and dots are likely. The
        // others have up to 399, which passes the length limit.
        const int count = int(random.bounded(random.bounded(2) ? 8 : 400));
        for (int i = 0; i < count; ++i)
            built += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
        return built;
    };
    for (int round = 0; round < 3000; ++round) {
        CopyFileProcessor processor;
        // The 3000 rounds go through the four patterns in turn, 750 rounds each, including the one
        // without a pattern.
        processor.setName_pattern(patterns.at(round % patterns.size()));
        processor.setContext({{QStringLiteral("TITLE"), text()}, {QStringLiteral("USER"), text()}});
        // Job names come from the file system: they are text that survives UTF-8.
        QString jobName = QString::fromUtf8(text().toUtf8());
        // Unmarked names are kept exactly when there is no pattern, and no real file name holds a
        // slash or a NUL. With the marker in front, the text is a spool name, which does get
        // cleaned.
        if (jobName.contains(QLatin1Char('/')) || jobName.contains(QChar(u'\0')))
            jobName = marked(jobName);
        const QString name = processor.sanitizeName(jobName);
        QVERIFY2(isOneUsableComponent(name), qPrintable(QStringLiteral("%1 from %2").arg(name, jobName)));
    }
}

void Test_copyfileprocessor::titlesNeverLeaveTheFolder_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("jobName");

    // Each title or pattern would lead out of the target if it were used as a path; the name must
    // end up as a single entry inside it.
    QTest::newRow("parent folders in the title") << "%t.pdf" << "../../etc/x" << marked(QStringLiteral("x.pdf"));
    QTest::newRow("parent folders in the middle") << "%t" << "a/../../b" << marked(QStringLiteral("x.pdf"));
    QTest::newRow("parent folders in the pattern") << "../../%t" << "x" << marked(QStringLiteral("x.pdf"));
    QTest::newRow("absolute title") << "%t" << "/etc/passwd" << marked(QStringLiteral("x.pdf"));
    QTest::newRow("parent folders in the job name") << "" << "" << marked(QStringLiteral(".."));
    QTest::newRow("home variable") << "%t" << "${HOME}/x" << marked(QStringLiteral("x.pdf"));
    QTest::newRow("tilde") << "%t" << "~/x" << marked(QStringLiteral("x.pdf"));
    // The escapes spell "../../x" and must stay plain text: decoding them after the cleaning would
    // bring the slashes back.
    QTest::newRow("percent escapes") << "%t" << "%2e%2e%2f%2e%2e%2fx" << marked(QStringLiteral("x.pdf"));
}

void Test_copyfileprocessor::titlesNeverLeaveTheFolder()
{
    QFETCH(QString, pattern);
    QFETCH(QString, title);
    QFETCH(QString, jobName);

    const QString job = writeJob(jobName);
    // Files placed where a straying delivery could land: seen from deep/down/target, "../../x.pdf"
    // is deep/x.pdf. If either file were overwritten, the snapshots would differ.
    QVERIFY(writeFile(m_work->filePath(QStringLiteral("deep/x.pdf")), "keep"));
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("home/x")), "keep"));
    // The target may change, being where the delivery goes, and so may the runtime folder;
    // everything else below the root has to stay as it is.
    const QStringList writable = {target(), runtime()};
    const auto before = snapshot(m_root.path(), writable);

    // The first round creates the file and the second replaces it, so that both ways of writing
    // are tried with the same name.
    for (bool overwrite : {false, true}) {
        CopyFileProcessor processor;
        configureForTarget(processor);
        processor.setDo_overwrite(overwrite);
        processor.setName_pattern(pattern);
        processor.setContext({{QStringLiteral("TITLE"), title}});
        QVERIFY(processor.processFile(job));
        QCOMPARE(path_dirname(processor.resultFile()), target());
        QVERIFY(file_exists(processor.resultFile()));
    }
    QCOMPARE(changes(before, snapshot(m_root.path(), writable)).join(QLatin1Char('\n')), QString());
    // Both rounds gave the same name, so one entry remains. A second one would mean a different
    // name or a leftover.
    QCOMPARE(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
}

void Test_copyfileprocessor::outputDir_data()
{
    // "DESKTOP" in the expected column stands for the desktop folder, which the test looks up when
    // it compares.
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QString>("expected");

    const auto dir = [](const QString &text) { return QVariantMap {{QStringLiteral("output_dir"), text}}; };
    QTest::newRow("no setting") << QVariantMap() << "DESKTOP";
    QTest::newRow("empty") << dir(QStringLiteral("")) << "DESKTOP";
    QTest::newRow("file URL") << dir(QStringLiteral("file:///srv/out/")) << "/srv/out/";
    // Escapes in a file URL are decoded as UTF-8: "%20" is a space and "%C3%A9" is "é".
    QTest::newRow("file URL with escapes") << dir(QStringLiteral("file:///srv/My%20Docs/%C3%A9t%C3%A9")) << "/srv/My Docs/été";
    QTest::newRow("file URL with a plain space") << dir(QStringLiteral("file:///srv/My Docs/")) << "/srv/My Docs/";
    // A plain path is not a URL and is not decoded, so the percent sign in "100% done" stays.
    QTest::newRow("plain path with a space and a percent") << dir(QStringLiteral("/srv/My Docs/100% done")) << "/srv/My Docs/100% done";
    QTest::newRow("localhost file URL") << dir(QStringLiteral("file://localhost/srv/out")) << "/srv/out";
    QTest::newRow("plain absolute path") << dir(QStringLiteral("/srv/out")) << "/srv/out";
    QTest::newRow("not a URL") << dir(QStringLiteral("not a url")) << "DESKTOP";
    // A relative path has no defined starting folder, so it is not used and the desktop takes its
    // place, as it does for web addresses and values that are not text.
    QTest::newRow("relative path") << dir(QStringLiteral("out/here")) << "DESKTOP";
    QTest::newRow("web address") << dir(QStringLiteral("https://example.org/srv")) << "DESKTOP";
    QTest::newRow("not text") << QVariantMap {{QStringLiteral("output_dir"), QVariantList {1, 2}}} << "DESKTOP";
}

void Test_copyfileprocessor::outputDir()
{
    QFETCH(QVariantMap, config);
    QFETCH(QString, expected);

    CopyFileProcessor processor;
    processor.setConfig(config);
    QCOMPARE(processor.outputDir(), expected == QLatin1String("DESKTOP") ? desktop() : expected);
}

void Test_copyfileprocessor::deliveryOutsideAnyUrlGoesToTheDesktop()
{
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "report");
    CopyFileProcessor processor;
    processor.setConfig({{QStringLiteral("output_dir"), QStringLiteral("not a url")}});
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});

    QVERIFY(processor.processFile(job));
    const QString delivered = desktop() + QStringLiteral("/Report.pdf");
    QCOMPARE(processor.resultFile(), delivered);
    QCOMPARE(readAll(delivered), QByteArray("report"));
    // The plain processor posts one banner for a delivery, and it points to the delivered file and
    // not to the job.
    QCOMPARE(m_port->deliveries.size(), 1);
    QCOMPARE(m_port->deliveries.first().title, QStringLiteral("Tolvaran"));
    QCOMPARE(m_port->deliveries.first().text, QStringLiteral("File Copied"));
    QCOMPARE(m_port->deliveries.first().path, delivered);
    // The job file itself belongs to the job loop.
    QVERIFY(file_exists(job));
}

void Test_copyfileprocessor::documentFromElsewhereKeepsItsExactName()
{
    // The name holds table characters, a variable and a percent escape. It has no marker and no
    // pattern is set, so none of them may be replaced or expanded.
    const QString name = QStringLiteral("Q3: \"plan\"|<x>*? ${HOME} %20.pdf");
    const QString job = writeJob(name, "mine");
    CopyFileProcessor processor;
    configureForTarget(processor);

    QVERIFY(processor.processFile(job));
    QCOMPARE(processor.resultFile(), target() + QLatin1Char('/') + name);
    QCOMPARE(readAll(processor.resultFile()), QByteArray("mine"));
}

void Test_copyfileprocessor::twoDeliveries_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArrayList>("contents");

    for (const bool checked : {false, true}) {
        const char *from = checked ? ", from checked bytes" : "";
        // The files are listed by name, and a space sorts before a dot, so "Report 1.pdf" comes
        // first. That is why the contents read "second", "first".
        QTest::addRow("keep both%s", from) << checked << false
                                           << QStringList {QStringLiteral("Report 1.pdf"), QStringLiteral("Report.pdf")}
                                           << QByteArrayList {"second", "first"};
        QTest::addRow("replace%s", from) << checked << true << QStringList {QStringLiteral("Report.pdf")}
                                         << QByteArrayList {"second"};
    }
}

void Test_copyfileprocessor::twoDeliveries()
{
    QFETCH(bool, checked);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, files);
    QFETCH(QByteArrayList, contents);

    QStringList results;
    for (const QByteArray &content : {QByteArray("first"), QByteArray("second")}) {
        const QString job = writeJob(marked(QStringLiteral("Report.pdf")), content);
        // A new processor for each job, so the second delivery can learn of the first only from
        // the folder.
        CopyFileProcessor processor;
        configureForTarget(processor);
        processor.setDo_overwrite(overwrite);
        processor.setName_pattern(QStringLiteral("%t.pdf"));
        processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});
        QVERIFY(deliver(processor, job, checked));
        results << processor.resultFile();
    }
    QCOMPARE(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), files);
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(readAll(target() + QLatin1Char('/') + files.at(i)), contents.at(i));
    QCOMPARE(m_port->deliveries.size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(m_port->deliveries.at(i).path, results.at(i));
    // The last delivery is the first name in both cases: "Report 1.pdf" when both are kept,
    // "Report.pdf" when it was replaced.
    QCOMPARE(path_basename(results.last()), files.first());
}

void Test_copyfileprocessor::deliveredFilesGetTheUsersPermissions_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("from a file") << false;
    QTest::newRow("from checked bytes") << true;
}

void Test_copyfileprocessor::deliveredFilesGetTheUsersPermissions()
{
    QFETCH(bool, checked);
    // Spool jobs are private to their owner; the delivered copy is an ordinary file of the user.
    const QString job = writeJob(marked(QStringLiteral("Private.pdf")), "content");
    QVERIFY(QFile::setPermissions(job, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // With a umask of 022 a new file gets 0666 less 022, which is 0644. The job's 0600 would show
    // if its mode were copied along.
    const mode_t saved = ::umask(022);
    CopyFileProcessor processor;
    configureForTarget(processor);
    // The result is checked only after the umask is restored, because a failing QVERIFY would
    // return at once and leave 022 set for the tests that follow.
    const bool delivered = deliver(processor, job, checked);
    ::umask(saved);
    QVERIFY(delivered);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(processor.resultFile()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0644));
}

void Test_copyfileprocessor::checkedJobsAreDeliveredFromTheirBytes_data()
{
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<int>("privateCopies");

    QTest::newRow("a folder copy: straight from the bytes") << "copy" << 0;
    QTest::newRow("replacing the file there") << "overwrite" << 0;
    QTest::newRow("to where the save panel says") << "panel" << 0;
    // Compressing and filtering work on a file with a path, which an open descriptor does not
    // offer, so each of these needs one copy.
    QTest::newRow("compressed: from a private copy") << "compress" << 1;
    QTest::newRow("filtered: from a private copy") << "filter" << 1;
    QTest::newRow("another kind: from a private copy") << "other" << 1;
}

// What is delivered is the bytes that were checked, even once something else has taken the job's
// name, and a private copy of them is made only where a step needs a file.
void Test_copyfileprocessor::checkedJobsAreDeliveredFromTheirBytes()
{
    QFETCH(QString, delivery);
    QFETCH(int, privateCopies);

    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "%PDF-1.4\n% checked\n");
    const QString stranger = writeJob(QStringLiteral("stranger.pdf"), "%PDF-1.4\n% swapped in later\n");
    // Both processors are built and the reference picks one, so the steps below are the same for
    // either type.
    OtherKindProcessor other;
    CopyFileProcessor plain;
    CopyFileProcessor &processor = delivery == QLatin1String("other") ? other : plain;
    configureForTarget(processor);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});
    QString expected = target() + QStringLiteral("/Report.pdf");
    if (delivery == QLatin1String("overwrite")) {
        QVERIFY(writeFile(expected, "earlier"));
        processor.setDo_overwrite(true);
    } else if (delivery == QLatin1String("panel")) {
        expected = m_work->filePath(QStringLiteral("chosen/Chosen.pdf"));
        QVERIFY(QDir().mkpath(path_dirname(expected)));
        // The answer must be queued before the delivery starts, because the panel is asked during
        // it.
        m_port->pathAnswers.enqueue(expected);
        processor.setConfig({{QStringLiteral("output_dir"), QUrl::fromLocalFile(target()).toString()},
                             {QStringLiteral("ask_to_confim"), true}});
    } else if (delivery == QLatin1String("compress")) {
        // Not a PDF Ghostscript can read: delivered as it is.
        processor.setDo_compress(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("as a PDF, not compressed")));
    } else if (delivery == QLatin1String("filter")) {
        // The filter prints the path it was given, so its result is the private copy itself, with
        // the bytes unchanged.
        writeWorkflow(QStringLiteral("Same"), "#!/bin/sh\necho \"$1\"\n");
        processor.setTranform(QStringLiteral("Same"));
    }

    // The order matters: the descriptor is opened first and the stranger's file then takes the
    // name. A processor that opened the job by its name would deliver "swapped in later".
    const CheckedBytes bytes(job);
    // QFile::rename() does not replace an existing file, so the second half removes the job first.
    // The open descriptor still reads the removed file.
    QVERIFY(QFile::rename(stranger, job) || (QFile::remove(job) && QFile::rename(stranger, job)));
    // deliver() is not used here, because it opens the job when it is called, which would be after
    // the swap.
    const CopyFileProcessor::CheckedJob checkedJob {
        job,
        [&bytes](int out) { return bytes.writeInto(out); },
        [&] {
            ++m_privateCopies;
            const QString copy = m_work->filePath(QStringLiteral("private/")) + path_basename(job);
            return QDir().mkpath(path_dirname(copy)) && bytes.writeTo(copy) ? copy : QString();
        },
    };
    QVERIFY(processor.processCheckedJob(checkedJob));
    QCOMPARE(processor.resultFile(), expected);
    QCOMPARE(readAll(expected), QByteArray("%PDF-1.4\n% checked\n"));
    // For the rows with 0, a copy made without need fails the test even though the right bytes
    // arrived.
    QCOMPARE(m_privateCopies, privateCopies);
    // Nothing but the delivered file is left beside it.
    QCOMPARE(QDir(path_dirname(expected)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {path_basename(expected)});
}

void Test_copyfileprocessor::existingEntriesAreNeverFollowedOrRemoved_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("deliveredName");

    for (const bool checked : {false, true}) {
        const char *from = checked ? ", from checked bytes" : "";
        // A folder is never replaced by a file, so the job gets a new name even with overwriting
        // on.
        QTest::addRow("folder, overwrite on%s", from) << checked << "folder" << true << "Report 1.pdf";
        QTest::addRow("folder, overwrite off%s", from) << checked << "folder" << false << "Report 1.pdf";
        // Overwriting replaces the link itself: "Report.pdf" becomes an ordinary file, and the
        // file the link pointed to keeps its bytes.
        QTest::addRow("link to a file elsewhere, overwrite on%s", from) << checked << "link" << true << "Report.pdf";
        QTest::addRow("link to a file elsewhere, overwrite off%s", from) << checked << "link" << false << "Report 1.pdf";
        // A test for existence that follows links would call this name free. The link still
        // occupies it, so the job has to go beside it.
        QTest::addRow("dangling link, overwrite off%s", from) << checked << "dangling" << false << "Report 1.pdf";
    }
}

void Test_copyfileprocessor::existingEntriesAreNeverFollowedOrRemoved()
{
    QFETCH(bool, checked);
    QFETCH(QString, kind);
    QFETCH(bool, overwrite);
    QFETCH(QString, deliveredName);

    const QString elsewhere = m_work->filePath(QStringLiteral("elsewhere.pdf"));
    QVERIFY(writeFile(elsewhere, "precious"));
    const QString inTheWay = target() + QStringLiteral("/Report.pdf");
    QVERIFY(QDir().mkpath(target()));
    if (kind == QLatin1String("folder")) {
        QVERIFY(writeFile(inTheWay + QStringLiteral("/inside"), "inside"));
    } else {
        // For the dangling case the link points to "nothing", which is not created at any time.
        QVERIFY(QFile::link(kind == QLatin1String("link") ? elsewhere : m_work->filePath(QStringLiteral("nothing")), inTheWay));
    }
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "job");
    // Taken after the job and the obstacle are in place, so only what the delivery itself does can
    // show up. It covers elsewhere.pdf, the file behind the link.
    const auto others = snapshot(m_root.path(), {target(), runtime()});

    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setDo_overwrite(overwrite);
    QVERIFY(deliver(processor, job, checked));
    // No pattern or title is set, so the name comes from the job: without the user and the marker
    // it is "Report.pdf".
    QCOMPARE(processor.resultFile(), target() + QLatin1Char('/') + deliveredName);
    QCOMPARE(readAll(processor.resultFile()), QByteArray("job"));
    QVERIFY(!QFileInfo(processor.resultFile()).isSymLink());
    QCOMPARE(changes(others, snapshot(m_root.path(), {target(), runtime()})).join(QLatin1Char('\n')), QString());
    if (kind == QLatin1String("folder"))
        QCOMPARE(readAll(inTheWay + QStringLiteral("/inside")), QByteArray("inside"));
}

void Test_copyfileprocessor::saveDialog_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QByteArray>("existingAfter");

    // existingAfter is what Old.pdf must hold afterwards; it changes only when the user picked
    // that very file.
    QTest::newRow("cancelled") << "CANCEL" << false << QByteArray("old");
    QTest::newRow("existing file picked: replaced") << "EXISTING" << true << QByteArray("job");
    QTest::newRow("new name picked") << "NEW" << true << QByteArray("old");
    QTest::newRow("a folder picked") << "FOLDER" << false << QByteArray("old");
}

void Test_copyfileprocessor::saveDialog()
{
    QFETCH(QString, answer);
    QFETCH(bool, delivered);
    QFETCH(QByteArray, existingAfter);

    const QString existing = m_work->filePath(QStringLiteral("chosen/Old.pdf"));
    QVERIFY(writeFile(existing, "old"));
    const QString fresh = m_work->filePath(QStringLiteral("chosen/New.pdf"));
    const QString folder = m_work->filePath(QStringLiteral("chosen/Folder"));
    QVERIFY(QDir().mkpath(folder));
    // The rows hold words because the work folder's path differs on each run; this map turns them
    // into real paths.
    const QMap<QString, QString> chosen = {{QStringLiteral("EXISTING"), existing}, {QStringLiteral("NEW"), fresh},
                                           {QStringLiteral("FOLDER"), folder}};
    // An empty optional plays a panel closed without a choice.
    if (answer == QLatin1String("CANCEL"))
        m_port->pathAnswers.enqueue(std::nullopt);
    else
        m_port->pathAnswers.enqueue(chosen.value(answer));

    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "job");
    CopyFileProcessor processor;
    processor.setConfig({{QStringLiteral("output_dir"), QUrl::fromLocalFile(target()).toString()},
                         {QStringLiteral("ask_to_confim"), true}});
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});
    if (answer == QLatin1String("FOLDER"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a folder is there")));

    QCOMPARE(processor.processFile(job), delivered);
    // One panel is shown, and it suggests the configured folder with the name made from the
    // pattern.
    QCOMPARE(m_port->panels, QStringList {QStringLiteral("save %1/Report.pdf ").arg(target())});
    QCOMPARE(readAll(existing), existingAfter);
    // Suggesting the target must not create it: the file goes where the user chose.
    QVERIFY(!path_exists(target()));
    // A picked folder is refused, and the job is not put inside it either.
    QVERIFY(directory_exists(folder) && QDir(folder).isEmpty());
    if (delivered) {
        QCOMPARE(processor.resultFile(), chosen.value(answer));
        QCOMPARE(readAll(processor.resultFile()), QByteArray("job"));
        QCOMPARE(m_port->deliveries.size(), 1);
        QCOMPARE(m_port->deliveries.first().path, chosen.value(answer));
    } else {
        QVERIFY(m_port->deliveries.isEmpty());
        QVERIFY(!path_exists(fresh));
    }
    // Nothing else appears beside the chosen file.
    QCOMPARE(QDir(path_dirname(existing)).entryList(QDir::Files | QDir::Hidden).size(), answer == QLatin1String("NEW") ? 2 : 1);
}

void Test_copyfileprocessor::filterChangesTheExtension()
{
    // The filter writes its result into a temporary folder of its own and prints the path, which
    // is how the processor learns of it.
    writeWorkflow(QStringLiteral("ToText"),
                  "#!/bin/sh\n"
                  "out=\"$(mktemp -d)/$(basename \"$1\" .pdf).txt\"\n"
                  "printf 'text of %s\\n' \"$(basename \"$1\")\" > \"$out\"\n"
                  "echo \"$out\"\n");
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "%PDF-1.4\n");
    const QString md5 = file_md5(job);
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setTranform(QStringLiteral("ToText"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});

    QVERIFY(processor.processFile(job));
    // The pattern asks for ".pdf", but the filter's output ends in ".txt" and its extension wins,
    // so "Report.pdf" becomes "Report.txt".
    QCOMPARE(QDir(target()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Report.txt")});
    QCOMPARE(processor.resultFile(), target() + QStringLiteral("/Report.txt"));
    // The text shows the name the filter was given: the job's own, with user and marker.
    QCOMPARE(readAll(processor.resultFile()), QByteArray("text of alice-D3F2UG-Report.pdf\n"));
    // The filter's result is delivered in place of the job, while the job's own bytes stay as they
    // were.
    QCOMPARE(file_md5(job), md5);
    QVERIFY(m_port->alerts.isEmpty());
    QVERIFY(m_port->errors.isEmpty());
    QCOMPARE(m_port->deliveries.size(), 1);
    QCOMPARE(m_port->deliveries.first().path, processor.resultFile());
}

void Test_copyfileprocessor::failingFilterDeliversTheJobItself_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("script");

    // This script exits with status 0, so success alone is not enough: the printed path has to
    // lead to a file.
    QTest::newRow("prints a path to no file") << "Nowhere" << QByteArray("#!/bin/sh\necho /nonexistent/out.txt\n");
    QTest::newRow("prints nothing") << "Silent" << QByteArray("#!/bin/sh\nexit 0\n");
    QTest::newRow("fails") << "Broken" << QByteArray("#!/bin/sh\necho 'cannot convert' >&2\nexit 3\n");
    QTest::newRow("crashes") << "Crashing" << QByteArray("#!/bin/sh\nkill -SEGV $$\n");
    // An empty script marks the row for which no workflow file is written.
    QTest::newRow("no such filter") << "NoSuchFilter" << QByteArray();
}

void Test_copyfileprocessor::failingFilterDeliversTheJobItself()
{
    QFETCH(QString, filter);
    QFETCH(QByteArray, script);

    if (!script.isEmpty())
        writeWorkflow(filter, script);
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "job");
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setTranform(filter);
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});
    // The failed filter may be reported, but a warning that the job was not delivered or not
    // copied fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("not delivered|unable to copy")));

    QVERIFY(processor.processFile(job));
    QCOMPARE(processor.resultFile(), target() + QStringLiteral("/Report.pdf"));
    QCOMPARE(readAll(processor.resultFile()), QByteArray("job"));
    // The user was told why the filter did nothing.
    QCOMPARE(m_port->alerts.size() + m_port->errors.size(), 1);
    QCOMPARE(m_port->deliveries.size(), 1);
}

void Test_copyfileprocessor::compression_data()
{
    QTest::addColumn<bool>("inSpool");

    QTest::newRow("the user's own document") << false;
    QTest::newRow("a spool job") << true;
}

void Test_copyfileprocessor::compression()
{
    QFETCH(bool, inSpool);
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        QSKIP("Ghostscript is not installed");

    // The two rows differ in where the job lies, which decides whether compression may rewrite the
    // file in place.
    const QString job = inSpool ? spool() + QLatin1Char('/') + marked(QStringLiteral("Photos.pdf"))
                                : m_work->filePath(QStringLiteral("Documents/Photos.pdf"));
    writeImagePdf(job);
    const QString md5 = file_md5(job);
    const quint64 size = file_size(job);
    // The job is left out because a spool job may change; the user's own document is compared by
    // checksum and size below.
    const auto others = snapshot(m_root.path(), {target(), runtime(), job});

    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setDo_compress(true);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Photos")}});
    QVERIFY(processor.processFile(job));

    QCOMPARE(processor.resultFile(), target() + QStringLiteral("/Photos.pdf"));
    QVERIFY2(file_size(processor.resultFile()) < size,
             qPrintable(QStringLiteral("%1 is not smaller than %2").arg(file_size(processor.resultFile())).arg(size)));
    if (inSpool) {
        // Spool jobs are ours to rewrite: the job loop removes them anyway.
        QCOMPARE(file_md5(job), file_md5(processor.resultFile()));
    } else {
        QCOMPARE(file_md5(job), md5);
        QCOMPARE(file_size(job), size);
    }
    QCOMPARE(changes(others, snapshot(m_root.path(), {target(), runtime(), job})).join(QLatin1Char('\n')), QString());
    // The spool lies outside the work folder, so cleanup() does not remove this job.
    if (inSpool)
        QFile::remove(job);
}

void Test_copyfileprocessor::vanishedJobIsNotDelivered()
{
    // Only the path is built; no file is written there.
    const QString job = jobs() + QLatin1Char('/') + marked(QStringLiteral("Gone.pdf"));
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    // ignoreMessage() also demands the message: the test fails if this exact warning does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("job file %1 is missing, nothing delivered").arg(job)));

    QVERIFY(!processor.processFile(job));
    // The missing job is noticed before the target folder is made, so no empty folder is left
    // behind.
    QVERIFY(!path_exists(target()));
    QVERIFY(processor.resultFile().isEmpty());
    QVERIFY(m_port->deliveries.isEmpty());
}

void Test_copyfileprocessor::failedCopyIsReportedWithoutBanner_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("overwrite");

    QTest::newRow("nothing there") << false << false;
    QTest::newRow("a file there, kept") << true << false;
    QTest::newRow("a file there, to be replaced") << true << true;
}

void Test_copyfileprocessor::failedCopyIsReportedWithoutBanner()
{
    QFETCH(bool, existing);
    QFETCH(bool, overwrite);

    // A job that is there but cannot be copied: a named pipe is no file to copy.
    const QString job = jobs() + QLatin1Char('/') + marked(QStringLiteral("Report.pdf"));
    // The pipe exists, so the job does not count as missing, and it is the copying itself that
    // fails.
    QCOMPARE(::mkfifo(QFile::encodeName(job).constData(), 0600), 0);
    if (existing)
        QVERIFY(writeFile(target() + QStringLiteral("/Report.pdf"), "earlier"));
    // Expected name: with a kept file in the way "Report 1.pdf", otherwise "Report.pdf", both when
    // nothing is there and when the file is to be replaced.
    const QString tried = target() + (existing && !overwrite ? QStringLiteral("/Report 1.pdf") : QStringLiteral("/Report.pdf"));
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setDo_overwrite(overwrite);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("unable to copy %1 to %2").arg(job, tried)));

    QVERIFY(!processor.processFile(job));
    // After a failed copy resultFile() still holds the path that was tried; after a missing job it
    // is empty.
    QCOMPARE(processor.resultFile(), tried);
    QVERIFY(m_port->deliveries.isEmpty());
    // What was there before is still there, and nothing half-made is left beside it.
    QCOMPARE(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             existing ? QStringList {QStringLiteral("Report.pdf")} : QStringList());
    if (existing)
        QCOMPARE(readAll(target() + QStringLiteral("/Report.pdf")), QByteArray("earlier"));
}

void Test_copyfileprocessor::deliveryKilledMidwayLeavesNoFileUnderTheName_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("overwrite");

    for (const bool checked : {false, true}) {
        const char *from = checked ? ", from checked bytes" : "";
        QTest::addRow("nothing there%s", from) << checked << false << false;
        QTest::addRow("a file there, kept%s", from) << checked << true << false;
        QTest::addRow("a file there, to be replaced%s", from) << checked << true << true;
    }
}

// A child process delivers with its files limited to less than the job, so the kernel kills it
// in the middle of the copy, as a crash would.
void Test_copyfileprocessor::deliveryKilledMidwayLeavesNoFileUnderTheName()
{
    QFETCH(bool, checked);
    QFETCH(bool, existing);
    QFETCH(bool, overwrite);
    // The limit is 1 MiB and the job has 3 MiB, 3145728 bytes, so the copy is cut off after about
    // a third.
    constexpr rlim_t limit = 1 << 20;
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), QByteArray(3 * limit, 'j'));
    if (existing)
        QVERIFY(writeFile(target() + QStringLiteral("/Report.pdf"), "earlier"));
    CopyFileProcessor processor;
    configureForTarget(processor);
    processor.setDo_overwrite(overwrite);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A core size of zero keeps the killed child from leaving a core file.
        const rlimit noCore {0, 0};
        // Writing past RLIMIT_FSIZE raises SIGXFSZ. Its default action, restored below, ends the
        // process; if the signal were ignored, the write would only fail with an error and the
        // delivery could tidy up, which is a different case.
        const rlimit small {limit, limit};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // Should the delivery return, ::_exit() ends the child without running destructors, which
        // would delete the folders the parent still uses. The parent then sees a normal exit and
        // fails the test.
        deliver(processor, job, checked);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);

    // Only hidden copies are left beside what was there before.
    QStringList visible;
    for (const QString &name : QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A partial copy may remain under a name with a leading dot, since a killed process cannot
        // remove it. What counts is that no partial file bears the delivered name.
        if (!name.startsWith(QLatin1Char('.')))
            visible << name;
    }
    QCOMPARE(visible, existing ? QStringList {QStringLiteral("Report.pdf")} : QStringList());
    if (existing)
        QCOMPARE(readAll(target() + QStringLiteral("/Report.pdf")), QByteArray("earlier"));
}

void Test_copyfileprocessor::targetFolderThatCannotBeMade_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("folderBelowFile");

    for (const bool checked : {false, true}) {
        const char *from = checked ? ", from checked bytes" : "";
        // An empty addition makes the target the plain file itself; the other rows put it below
        // that file, as in "plain.txt/sub/folder".
        QTest::addRow("the folder is a file%s", from) << checked << "";
        QTest::addRow("a file on the way to the folder%s", from) << checked << "/sub/folder";
        QTest::addRow("a missing folder below a file%s", from) << checked << "/missing";
    }
}

void Test_copyfileprocessor::targetFolderThatCannotBeMade()
{
    QFETCH(bool, checked);
    QFETCH(QString, folderBelowFile);

    const QString file = m_work->filePath(QStringLiteral("plain.txt"));
    QVERIFY(writeFile(file, "plain"));
    const QString folder = file + folderBelowFile;
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")));
    CopyFileProcessor processor;
    processor.setConfig({{QStringLiteral("output_dir"), QUrl::fromLocalFile(folder).toString()}});
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("job %1 not delivered: unable to create dir %2").arg(job, folder)));

    QVERIFY(!deliver(processor, job, checked));
    // The file in the way must not be removed or replaced to make room for the folder.
    QCOMPARE(readAll(file), QByteArray("plain"));
    QVERIFY(m_port->deliveries.isEmpty());
}

void Test_copyfileprocessor::subclassPostsNoFileCopied()
{
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "job");
    OtherKindProcessor processor;
    configureForTarget(processor);
    processor.setName_pattern(QStringLiteral("%t.pdf"));
    processor.setContext({{QStringLiteral("TITLE"), QStringLiteral("Report")}});

    QVERIFY(processor.processFile(job));
    QCOMPARE(readAll(target() + QStringLiteral("/Report.pdf")), QByteArray("job"));
    // The same delivery by a plain CopyFileProcessor would post "File Copied"; the file arrives
    // either way, but the banner belongs to that class alone.
    QVERIFY(m_port->deliveries.isEmpty());
    QVERIFY(m_port->notifications.isEmpty());
}

void Test_copyfileprocessor::subclassWithoutFolderStopsTheJob()
{
    const QString job = writeJob(marked(QStringLiteral("Report.pdf")), "job");
    OtherKindProcessor processor;
    processor.noFolder = true;
    // Compression and an unknown filter are turned on deliberately: if either step ran before the
    // folder was checked, an alert or a changed file would give it away.
    processor.setDo_compress(true);
    processor.setTranform(QStringLiteral("NoSuchFilter"));
    // Nothing is excluded, not even the runtime folder, so the job must stop before it writes
    // anything below the root.
    const auto before = snapshot(m_root.path(), {});

    QVERIFY(!processor.processFile(job));
    QCOMPARE(changes(before, snapshot(m_root.path(), {})).join(QLatin1Char('\n')), QString());
    QVERIFY(m_port->alerts.isEmpty());
    QVERIFY(m_port->notifications.isEmpty());
}

// Drawing text with QPainter in writeImagePdf() needs a GUI application object, which the guiless
// main does not create.
QTEST_MAIN(Test_copyfileprocessor)
#include "tst_copyfileprocessor.moc"
