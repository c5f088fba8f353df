/*
 * Prints real documents through a private CUPS scheduler into a running Tolvaran instance and
 * checks what reaches the desktop folder, the spool and the logs. Two sample documents are written
 * once for the whole run, while the session bus, the scheduler and its queue are built anew for
 * every test row. A test first writes the settings it needs, then starts the instance, then
 * submits a job. The job passes through other processes, so its results are polled for up to
 * kWaitMs instead of being read once.
 */
#include <QtTest>

#include "e2efixture.h"

#include <QDateTime>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

const QString queue = QStringLiteral("Print_to_Tolvaran");

// Opens the file without text translation and reports success only if write() took the full byte
// count; for "max_job_bytes=1K\n" that is 17.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A file that cannot be opened reads as empty, so a polled log that does not exist yet just counts
// as not containing the text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real two-page PDF, as a program's print dialog would hand it over.
bool writePdf(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Report"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // The pen is set after begin(), because begin() resets the painter's state to its defaults.
    painter.setPen(Qt::darkBlue);
    // QPdfWriter works at 1200 dots per inch unless told otherwise, so this 4000 unit wide box
    // covers about 3.3 inches.
    painter.drawText(QRect(200, 200, 4000, 400), QStringLiteral("Quarterly report, page one"));
    painter.fillRect(QRect(200, 800, 3000, 1500), QColor(200, 40, 40));
    writer.newPage();
    painter.drawText(QRect(200, 200, 4000, 400), QStringLiteral("Page two"));
    // end() completes the PDF, so its result decides whether the document can be used.
    return painter.end();
}

} // namespace

class Test_e2e_print : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cupsListsTheDevice();
    void printedDocumentsArrive_data();
    void printedDocumentsArrive();
    void hostileTitlesRunNothing_data();
    void hostileTitlesRunNothing();
    void jobOverTheLimitFailsAndLeavesNothing();

private:
    QString document(const QString &name) const { return m_documents.filePath(name); }
    // The path is handed to the backend when the scheduler starts, but only the size limit test
    // writes the file here.
    QString backendConfig() const { return m_cups->folder() + QStringLiteral("/backend.conf"); }

    QTemporaryDir m_documents;
    // m_cups is declared after m_world and so is destroyed before it, the same order that
    // cleanup() uses.
    std::unique_ptr<E2EWorld> m_world;
    std::unique_ptr<PrivateCups> m_cups;
};

void Test_e2e_print::initTestCase()
{
    // A skip in initTestCase() skips all the tests, so a machine that cannot run a private cupsd
    // reports the reason instead of failures.
    if (const QString why = PrivateCups::cannotRun(); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("printing through a private cupsd cannot run here: ") + why));
    QVERIFY(m_documents.isValid());
    QVERIFY(writePdf(document(QStringLiteral("Report.pdf"))));
    QVERIFY(writeText(document(QStringLiteral("notes.txt")), "Shopping list\n- bread\n- Käse\n"));
}

// The bus has to be up first, since the scheduler's environment carries its address and the shared
// folder. The instance is not started here, which leaves tests free to write settings before it
// reads them.
void Test_e2e_print::init()
{
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    m_cups = std::make_unique<PrivateCups>();
    QVERIFY(m_cups->addBackend(QStringLiteral("tolvaran"), QStringLiteral(TOLVARAN_BACKEND)));
    QVERIFY2(m_cups->start({{QStringLiteral("TOLVARAN_SHARED_DIR"), m_world->sharedDir()},
                            {QStringLiteral("TOLVARAN_SESSION_BUS_ADDRESS"), m_world->busAddress()},
                            {QStringLiteral("TOLVARAN_BACKEND_CONF"), backendConfig()}}),
             qPrintable(m_cups->error()));
    QVERIFY2(m_cups->addQueue(queue, QStringLiteral("tolvaran:/"), QStringLiteral(TOLVARAN_PPD), QStringLiteral("Print to Tolvaran")),
             qPrintable(m_cups->error()));
}

// The scheduler goes before the world whose bus and folder its backend was pointed at. Resetting
// an empty pointer does nothing, so this also works after an init() that stopped halfway.
void Test_e2e_print::cleanup()
{
    m_cups.reset();
    m_world.reset();
}

void Test_e2e_print::cupsListsTheDevice()
{
    QByteArray output;
    // The scheme filter keeps other backends out of the answer, and -l gives the long form with
    // the "uri = " and "info = " lines checked below.
    QCOMPARE(m_cups->run(QStringLiteral("lpinfo"), {QStringLiteral("--include-schemes"), QStringLiteral("tolvaran"),
                                                    QStringLiteral("-l"), QStringLiteral("-v")}, &output), 0);
    QVERIFY2(output.contains("uri = tolvaran:/"), output.constData());
    QVERIFY2(output.contains("info = Print to Tolvaran"), output.constData());
    QByteArray status;
    QCOMPARE(m_cups->run(QStringLiteral("lpstat"), {QStringLiteral("-a"), queue}, &status), 0);
    QVERIFY2(status.contains("accepting requests"), status.constData());
}

void Test_e2e_print::printedDocumentsArrive_data()
{
    // The title column is what the log must show, and the delivered name is that title plus
    // ".pdf": "Report" gives Report.pdf, while "notes.txt" keeps its suffix and gives
    // notes.txt.pdf.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("destinationOption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("delivered");

    // lp titles a job by its file's name.
    QTest::newRow("PDF, destination asked for") << QStringLiteral("Report.pdf") << true << QStringLiteral("Report")
                                                << QStringLiteral("Report.pdf");
    QTest::newRow("PDF, default destination") << QStringLiteral("Report.pdf") << false << QStringLiteral("Report")
                                              << QStringLiteral("Report.pdf");
    QTest::newRow("text, destination asked for") << QStringLiteral("notes.txt") << true << QStringLiteral("notes.txt")
                                                 << QStringLiteral("notes.txt.pdf");
    QTest::newRow("text, default destination") << QStringLiteral("notes.txt") << false << QStringLiteral("notes.txt")
                                               << QStringLiteral("notes.txt.pdf");
}

void Test_e2e_print::printedDocumentsArrive()
{
    QFETCH(QString, file);
    QFETCH(bool, destinationOption);
    QFETCH(QString, title);
    QFETCH(QString, delivered);
    E2EWorld &world = *m_world;
    // Without the option the job names no destination, and only the default can place it.
    if (!destinationOption) {
        const QString settings = world.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/mendrel");
        QVERIFY(QDir().mkpath(settings));
        QVERIFY(writeText(settings + QStringLiteral("/Tolvaran.conf"), "[General]\ndestination_name=copy_to_desktop\n"));
    }
    QVERIFY(world.startInstance());

    const QStringList options = destinationOption
        ? QStringList{QStringLiteral("-o"), QStringLiteral("tolvaran-destination=copy_to_desktop")}
        : QStringList();
    const int job = m_cups->print(queue, document(file), options);
    QVERIFY(job > 0);

    // Comparing the whole list also catches a second, unexpected delivery.
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList{delivered}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_cups->jobEnded(queue, job), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(world.spoolEntries(), QStringList(), kWaitMs);
    // Read only after the job has ended and the spool is empty, so the comparison does not see a
    // half-written file.
    const QByteArray arrived = readAll(world.desktopDir() + QLatin1Char('/') + delivered);
    // A PDF must arrive byte for byte as it was sent. Text is converted on the way, so only the
    // PDF header can be checked.
    if (file.endsWith(QLatin1String(".pdf")))
        QCOMPARE(arrived, readAll(document(file)));
    else
        QVERIFY(arrived.startsWith("%PDF-"));

    const QByteArray log = readAll(world.sharedDir() + QStringLiteral("/tolvaran.log"));
    // For job 7 with the title notes.txt, the log must contain: job 7 from root@localhost
    // "notes.txt" -> root-D3F2UG-
    QVERIFY2(log.contains(QStringLiteral("job %1 from root@localhost \"%2\" -> root-D3F2UG-").arg(job).arg(title).toUtf8()),
             log.constData());
    QVERIFY(QFileInfo(world.endTrigger()).isFile());
}

void Test_e2e_print::hostileTitlesRunNothing_data()
{
    // Each title would create /tmp/pwned if a shell evaluated it; the last one also tries to leave
    // the target folder through "../".
    QTest::addColumn<QString>("title");
    QTest::newRow("quotes and semicolons") << QStringLiteral("'; touch /tmp/pwned; '");
    QTest::newRow("command substitution") << QStringLiteral("$(touch /tmp/pwned)");
    QTest::newRow("backticks and a climb") << QStringLiteral("../../`touch /tmp/pwned`");
}

void Test_e2e_print::hostileTitlesRunNothing()
{
    QFETCH(QString, title);
    const QFileInfo pwned(QStringLiteral("/tmp/pwned"));
    // The file may already be there for other reasons, so its existence and time are recorded now
    // and compared afterwards, rather than demanding that it be absent.
    const bool existed = pwned.exists();
    const QDateTime modified = existed ? pwned.lastModified() : QDateTime();
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    // Hidden entries are included because the trigger files start with a dot.
    const QStringList sharedBefore = QDir(world.sharedDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const int job = m_cups->print(queue, document(QStringLiteral("Report.pdf")),
                                  {QStringLiteral("-t"), title, QStringLiteral("-o"), QStringLiteral("tolvaran-destination=copy_to_desktop")});
    QVERIFY(job > 0);
    // Only the number of files is awaited, since the delivered name depends on how the title is
    // turned into a file name.
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered().size(), qsizetype(1), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_cups->jobEnded(queue, job), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(world.spoolEntries(), QStringList(), kWaitMs);

    // The word "touch" in the name shows that the title really took part in naming the file.
    QVERIFY2(world.delivered().constFirst().contains(QLatin1String("touch")), qPrintable(world.delivered().constFirst()));
    QCOMPARE(QFileInfo::exists(QStringLiteral("/tmp/pwned")), existed);
    if (existed)
        QCOMPARE(QFileInfo(QStringLiteral("/tmp/pwned")).lastModified(), modified);
    // Only what printing always leaves (the trigger file and the log line) and the program's own start trigger.
    QStringList shared = QDir(world.sharedDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Whatever is left after removing the earlier entries and the expected ones was created by the
    // job, and fails the test.
    for (const QString &known : sharedBefore + QStringList{QStringLiteral(".tolvaran_trigger_file_end"), QStringLiteral("tolvaran.log"),
                                                           QStringLiteral(".tolvaran_trigger_file_start")})
        shared.removeAll(known);
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QLatin1String(", "))));
}

void Test_e2e_print::jobOverTheLimitFailsAndLeavesNothing()
{
    E2EWorld &world = *m_world;
    // Written before any job is sent; the 1K given here is the 1024 bytes named in the messages
    // below.
    QVERIFY(writeText(backendConfig(), "max_job_bytes=1K\n"));
    // Guards the premise: a smaller sample would be accepted and the test would prove nothing.
    QVERIFY(QFileInfo(document(QStringLiteral("Report.pdf"))).size() > 1024);
    QVERIFY(world.startInstance());

    const int job = m_cups->print(queue, document(QStringLiteral("Report.pdf")),
                                  {QStringLiteral("-o"), QStringLiteral("tolvaran-destination=copy_to_desktop")});
    QVERIFY(job > 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_cups->jobEnded(queue, job), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(readAll(m_cups->errorLog()).contains("the job is larger than the limit of 1024 bytes"), kWaitMs);
    // Plain comparisons are enough here, as the job has already ended.
    QCOMPARE(world.spoolEntries(), QStringList());
    QCOMPARE(world.delivered(), QStringList());
    QVERIFY(readAll(world.sharedDir() + QStringLiteral("/tolvaran.log")).contains("failed: the job is larger than the limit of 1024 bytes"));
    // The job was aborted, not the queue stopped: the next one is taken.
    QByteArray status;
    QCOMPARE(m_cups->run(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}, &status), 0);
    QVERIFY2(status.contains("enabled"), status.constData());
    QVERIFY2(!status.contains("disabled"), status.constData());
}

// QTEST_MAIN supplies the application object that drawing text in writePdf() depends on.
QTEST_MAIN(Test_e2e_print)
#include "tst_e2e_print.moc"
