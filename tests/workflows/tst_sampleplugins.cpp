/*
 * Runs the four sample plug-in workflows on small PDFs made here and examines the files they put
 * in a desktop folder that init() clears before each row. addPluginRows() supplies the same rows
 * to the tests for a first and a repeated run, and checkResult() holds the checks on paths and
 * content that both share. The remaining tests cover annotations, the fallback desktop, bad input
 * and absent converters. initTestCase() must come first, as it makes the fixtures; tests that
 * change the environment rely on init() or restore it themselves.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "platform/processworkflowengine.h"
#include "support/imagepixels.h"
#include "support/throwawayfolders.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

// The sample plug-in workflows, run through the process engine on real PDFs; their results are
// opened and read with poppler, qpdf and QImage.

namespace {

// Distinct phrases, one to a page, so their positions in extracted text show whether both pages
// came through and in which order.
const QString firstPageText = QStringLiteral("Harbour lamps opening page");
const QString secondPageText = QStringLiteral("Quiet tide second page");

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return exitCode == 0; }
    QString describe() const { return QStringLiteral("exit %1: %2").arg(exitCode).arg(QString::fromUtf8(err.right(500))); }
};

// Standard input is the null device, so a tool that reads it gets end of file at once; with the
// unlimited waits below it could otherwise hang the test. A failed start or a crash leaves the
// exit code at -1.
ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(-1)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    process.waitForFinished(-1);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

// A file that cannot be opened gives the same result as an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using test_support::countPixels;

bool isDark(QRgb pixel)
{
    // qGray() weighs the channels by brightness, from 0 for black to 255 for white, so the pale
    // edges of smoothed text do not count.
    return qGray(pixel) < 100;
}

bool isYellow(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 80;
}

// The first page as poppler shows it with annotations hidden: only what belongs to the page itself.
QImage pageWithoutAnnotations(const QString &pdf, const QString &prefix)
{
    // With -singlefile pdftoppm writes prefix.png without a page number, the name read back below.
    // A failed run gives a null image, which the caller has to test for.
    const ToolRun run = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                                              QStringLiteral("-png"), QStringLiteral("-hide-annotations"), pdf, prefix});
    return run.ok() ? QImage(prefix + QStringLiteral(".png")) : QImage();
}

// A page with a filled yellow square annotation and a text annotation, and a link.
const char *const annotatedProgram = R"(%!PS
/Helvetica findfont 24 scalefont setfont
72 720 moveto (Annotated page) show
[ /Subtype /Square /Rect [320 400 540 500] /Color [0 0 1] /IC [1 1 0] /Border [0 0 4] /F 4 /ANN pdfmark
[ /Subtype /Text /Rect [72 300 96 324] /Contents (A note) /Color [1 0 0] /F 4 /ANN pdfmark
[ /Subtype /Link /Rect [72 200 300 230] /Border [0 0 0] /F 4 /Action << /Subtype /URI /URI (https://example.org/) >> /ANN pdfmark
showpage
)";

} // namespace

class Test_sampleplugins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void results_data();
    void results();
    void secondRunTakesAFreeName_data();
    void secondRunTakesAFreeName();
    void flattenDrawsAnnotationsIntoThePage();
    void desktopDefaultsToHomeDesktop();
    void unreadableInputFails_data();
    void unreadableInputFails();
    void missingProgramFails_data();
    void missingProgramFails();

private:
    static QString plugin(const QString &name) { return f(QStringLiteral("${APP_RESOURCES}/SamplePlugins/") + name); }
    void makeDocument(const QString &path);
    void addPluginRows();
    // Checks one run's result paths, as the plug-in's own kind of output.
    void checkResult(const QString &kind, const QStringList &paths, const QString &folder, const QString &stem);

    QTemporaryDir m_root;
    // Set by init() rather than initTestCase(), together with the environment variable that
    // carries it to the workflows.
    QString m_desktop;
    QString m_plain;
    QString m_oddlyNamed;
    ProcessWorkflowEngine m_engine;
};

void Test_sampleplugins::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("in"))));
    m_plain = m_root.filePath(QStringLiteral("in/Quarterly report.pdf"));
    // A name that would trip a careless script: a leading dash, a percent sign, quotes, a command.
    m_oddlyNamed = m_root.filePath(QStringLiteral("in/-draft 100% \"q\" $(touch injected).pdf"));
    makeDocument(m_plain);
    // A copy, so rows for the two inputs differ in the file name alone, and a failure with just
    // this one points to the handling of names.
    QVERIFY(QFile::copy(m_plain, m_oddlyNamed));

    // The fixture has what the checks rely on: two pages, the first portrait, the second landscape.
    const ToolRun info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), m_plain});
    QVERIFY2(info.ok(), qPrintable(info.describe()));
    const QString details = QString::fromUtf8(info.out);
    // The patterns want whole points: the blank after 842 keeps 842.5 from matching. The image
    // checks in checkResult() depend on the swapped figures of page 2.
    for (const char *line : {"Pages:\\s+2\\n", "Page\\s+1 size:\\s+595 x 842 ", "Page\\s+2 size:\\s+842 x 595 "})
        QVERIFY2(details.contains(QRegularExpression(QString::fromLatin1(line))), qPrintable(details));
}

void Test_sampleplugins::init()
{
    // Every test starts from an empty desktop.
    m_desktop = m_root.filePath(QStringLiteral("desktop"));
    // The folder is removed, not just emptied, so the workflows have to create it. The variable is
    // set anew because desktopDefaultsToHomeDesktop() unsets it.
    QDir(m_desktop).removeRecursively();
    qputenv("XDG_DESKTOP_DIR", QFile::encodeName(m_desktop));
}

void Test_sampleplugins::makeDocument(const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    // Declared after the writer, so it ends first and completes the file before initTestCase()
    // copies it.
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.drawText(QPointF(40, 80), firstPageText);
    // A change of layout takes effect with the next page, so it must come before newPage().
    QVERIFY(writer.setPageOrientation(QPageLayout::Landscape));
    QVERIFY(writer.newPage());
    painter.drawText(QPointF(40, 80), secondPageText);
    // Gives page 2 far more dark area than page 1, which checkResult() uses to tell drawn pages
    // from blank ones.
    painter.fillRect(QRectF(40, 120, 300, 80), Qt::black);
}

// Qt Test keeps columns and rows per test function, so both _data functions call this. Four
// workflows with two inputs make eight rows, such as "SaveAsText.workflow / Quarterly report.pdf".
void Test_sampleplugins::addPluginRows()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("input");

    const struct
    {
        const char *workflow;
        const char *kind;
        const char *folder;
    } rows[] = {
        {"SaveAsImage.workflow", "image", "Tolvaran Images"},
        {"SaveAsText.workflow", "text", "Tolvaran Text"},
        {"SaveAsWebPage.workflow", "web page", "Tolvaran Web Pages"},
        {"FlattenPlugin.workflow", "flat", "Tolvaran Flat PDFs"},
    };
    for (const auto &row : rows) {
        const QString workflow = QString::fromLatin1(row.workflow);
        for (const QString &input : {m_plain, m_oddlyNamed})
            QTest::newRow(qPrintable(workflow + QStringLiteral(" / ") + QFileInfo(input).fileName()))
                << plugin(workflow) << QString::fromLatin1(row.kind) << QString::fromLatin1(row.folder) << input;
    }
}

// stem is the base name the result should carry: the input's own on a first run, with " 2" added
// on a repeat. Images must lie in a folder of that name; the other kinds are single files directly
// in the result folder.
void Test_sampleplugins::checkResult(const QString &kind, const QStringList &paths, const QString &folder, const QString &stem)
{
    const QString results = m_desktop + QLatin1Char('/') + folder;
    if (kind == QLatin1String("image")) {
        // One image per page, in page order, in a folder of the document's own.
        QCOMPARE(paths.size(), 2);
        for (const QString &path : paths)
            QCOMPARE(QFileInfo(path).absolutePath(), results + QLatin1Char('/') + stem);
        const QImage first(paths.at(0));
        const QImage second(paths.at(1));
        QVERIFY2(!first.isNull() && !second.isNull(), qPrintable(paths.join(QLatin1Char(' '))));
        // The sides of A4 have a ratio of 842 / 595, about 1.415, whatever the resolution. The
        // first image is measured as height by width and the second as width by height, so swapped
        // pages fail: an upright second page would give about 0.71.
        QVERIFY(qAbs(double(first.height()) / first.width() - 842.0 / 595.0) < 0.02);
        QVERIFY(qAbs(double(second.width()) / second.height() - 842.0 / 595.0) < 0.02);
        // The second page's black bar shows: the pages are drawn, not blank.
        QVERIFY(countPixels(second, isDark) > countPixels(first, isDark) + 1000);
        QVERIFY(countPixels(first, isDark) > 0);
        return;
    }

    QCOMPARE(paths.size(), 1);
    const QString path = paths.first();
    const QString extension = kind == QLatin1String("text") ? QStringLiteral(".txt")
        : kind == QLatin1String("web page")                ? QStringLiteral(".html")
                                                            : QStringLiteral(".pdf");
    QCOMPARE(QFileInfo(path).absolutePath(), results);
    // Accepts a longer name that begins with the stem; secondRunTakesAFreeName() compares the file
    // name in full.
    QVERIFY2(QFileInfo(path).fileName().startsWith(stem) && path.endsWith(extension), qPrintable(path));

    QString text;
    // A PDF has to go through pdftotext, while text and web pages are searched as they were
    // written.
    if (kind == QLatin1String("flat")) {
        // qpdf exits with 0 only when it has neither errors nor warnings to report, so a file it
        // merely warns about fails as well.
        const ToolRun check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        QVERIFY2(check.ok(), qPrintable(check.describe()));
        const ToolRun extracted = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QVERIFY2(extracted.ok(), qPrintable(extracted.describe()));
        text = QString::fromUtf8(extracted.out);
    } else {
        text = QString::fromUtf8(readAll(path));
    }
    if (kind == QLatin1String("web page")) {
        QVERIFY2(text.contains(QLatin1String("<html"), Qt::CaseInsensitive), qPrintable(text.left(300)));
        // Pages that stand alone: nothing written beside them.
        for (const QString &entry : QDir(results).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QVERIFY2(entry.endsWith(QLatin1String(".html")), qPrintable(entry));
        // Blanks written as this entity would keep the two phrases from being found.
        text.replace(QLatin1String("&#160;"), QLatin1String(" "));
    }
    const qsizetype first = text.indexOf(firstPageText);
    const qsizetype second = text.indexOf(secondPageText);
    // indexOf() gives -1 for a missing phrase. As first must be at least 0, the second condition
    // also catches a missing second page.
    QVERIFY2(first >= 0 && second > first, qPrintable(text.left(2000)));
}

void Test_sampleplugins::results_data()
{
    addPluginRows();
}

void Test_sampleplugins::results()
{
    QFETCH(QString, workflow);
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(QString, input);

    const QByteArray original = readAll(input);
    const WorkflowResult result = m_engine.run(workflow, {input});
    QVERIFY2(!result.isError(), qPrintable(result.error().summary()));
    QStringList paths;
    for (const QVariant &item : result.value().toList())
        paths << item.toString();
    // completeBaseName() drops just the last suffix, so the odd name is expected in the result
    // with its quotes and command text unchanged.
    checkResult(kind, paths, folder, QFileInfo(input).completeBaseName());
    QCOMPARE(readAll(input), original);
    // The command in the odd name ran nowhere (the workflow's own folder lies in the throwaway root too).
    QDirIterator injected(m_root.path(), {QStringLiteral("injected")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!injected.hasNext());
}

void Test_sampleplugins::secondRunTakesAFreeName_data()
{
    addPluginRows();
}

void Test_sampleplugins::secondRunTakesAFreeName()
{
    QFETCH(QString, workflow);
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(QString, input);

    const WorkflowResult first = m_engine.run(workflow, {input});
    QVERIFY2(!first.isError(), qPrintable(first.error().summary()));
    // Contents are read before the second run, which might overwrite them. The key is the full
    // path, used below to see that no name was taken twice.
    QHash<QString, QByteArray> firstOutputs;
    for (const QVariant &item : first.value().toList())
        firstOutputs.insert(item.toString(), readAll(item.toString()));

    const WorkflowResult second = m_engine.run(workflow, {input});
    QVERIFY2(!second.isError(), qPrintable(second.error().summary()));
    QStringList paths;
    for (const QVariant &item : second.value().toList())
        paths << item.toString();
    const QString stem = QFileInfo(input).completeBaseName();
    // With "Quarterly report.pdf" as text, the first run gives "Quarterly report.txt" and the
    // second "Quarterly report 2.txt".
    checkResult(kind, paths, folder, stem + QStringLiteral(" 2"));
    // For images the number goes to the folder, which checkResult() has already compared in full.
    if (kind != QLatin1String("image")) {
        const QString extension = QLatin1Char('.') + QFileInfo(firstOutputs.keys().first()).suffix();
        QCOMPARE(QFileInfo(paths.first()).fileName(), stem + QStringLiteral(" 2") + extension);
    }

    // The first run's results are left as they were.
    for (auto it = firstOutputs.cbegin(); it != firstOutputs.cend(); ++it) {
        QVERIFY(!paths.contains(it.key()));
        QCOMPARE(readAll(it.key()), it.value());
    }
}

void Test_sampleplugins::flattenDrawsAnnotationsIntoThePage()
{
    const QString program = m_root.filePath(QStringLiteral("annotated.ps"));
    const QString annotated = m_root.filePath(QStringLiteral("in/annotated.pdf"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(annotatedProgram);
    file.close();
    const ToolRun made = runTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                                        QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + annotated, program});
    QVERIFY2(made.ok(), qPrintable(made.describe()));

    const WorkflowResult result = m_engine.run(plugin(QStringLiteral("FlattenPlugin.workflow")), {annotated});
    QVERIFY2(!result.isError(), qPrintable(result.error().summary()));
    QCOMPARE(result.value().toList().size(), 1);
    const QString flat = result.value().toList().first().toString();
    // The input's own name is free, since init() removed the desktop.
    QCOMPARE(flat, m_desktop + QStringLiteral("/Tolvaran Flat PDFs/annotated.pdf"));

    // With annotations hidden, the square shows only where it became part of the page.
    const QImage before = pageWithoutAnnotations(annotated, m_root.filePath(QStringLiteral("before")));
    const QImage after = pageWithoutAnnotations(flat, m_root.filePath(QStringLiteral("after")));
    // Comes before the counts: a page that failed to render has no yellow either, and the zero for
    // the first image would prove nothing.
    QVERIFY(!before.isNull() && !after.isNull());
    QCOMPARE(countPixels(before, isYellow), 0);
    // The square of 220 by 100 points takes about 6800 pixels at 40 dots per inch with its border,
    // so 500 is well below what a drawn square gives.
    QVERIFY(countPixels(after, isYellow) > 500);
}

void Test_sampleplugins::desktopDefaultsToHomeDesktop()
{
    // init() sets the variable again before the next test, so nothing needs restoring here.
    qunsetenv("XDG_DESKTOP_DIR");
    const WorkflowResult result = m_engine.run(plugin(QStringLiteral("SaveAsText.workflow")), {m_plain});
    QVERIFY2(!result.isError(), qPrintable(result.error().summary()));
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    QCOMPARE(result.value().toList(), QVariantList {home + QStringLiteral("/Desktop/Tolvaran Text/Quarterly report.txt")});
}

void Test_sampleplugins::unreadableInputFails_data()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<QByteArray>("content");

    // One input has a PDF header with no objects behind it, the other no header at all. Both are
    // saved under a .pdf name, so neither the name nor the first bytes are enough to judge them
    // by.
    const QByteArray damaged("%PDF-1.7\nthis is no PDF at all\n");
    const QByteArray notes("Shopping list: bread, milk\n");
    for (const char *name : {"SaveAsImage.workflow", "SaveAsText.workflow", "SaveAsWebPage.workflow", "FlattenPlugin.workflow"}) {
        QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(" / damaged PDF"))) << plugin(QString::fromLatin1(name)) << damaged;
        QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(" / plain text"))) << plugin(QString::fromLatin1(name)) << notes;
    }
}

void Test_sampleplugins::unreadableInputFails()
{
    QFETCH(QString, workflow);
    QFETCH(QByteArray, content);

    const QString input = m_root.filePath(QStringLiteral("in/unreadable.pdf"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    const WorkflowResult result = m_engine.run(workflow, {input});
    QVERIFY(result.isError());
    QCOMPARE(result.error().domain, QStringLiteral("workflow"));
    QCOMPARE(result.error().code, qint64(1));
    // The message may begin in any way but must end with the full path and this phrase.
    QVERIFY2(result.error().description.endsWith(input + QStringLiteral(" is not a readable PDF")), qPrintable(result.error().description));
    // Nothing half-made is left on the desktop.
    QDirIterator files(m_desktop, QDir::Files, QDirIterator::Subdirectories);
    // Folders left behind are allowed, files are not. next() is called only when there is an
    // entry, as the message may be built even if the check passes.
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
}

void Test_sampleplugins::missingProgramFails_data()
{
    QTest::addColumn<QString>("workflow");
    // Holds the wording expected in the message, which need not be a bare command name, as the
    // last row shows.
    QTest::addColumn<QString>("missing");
    QTest::newRow("image") << plugin(QStringLiteral("SaveAsImage.workflow")) << QStringLiteral("pdfinfo");
    QTest::newRow("text") << plugin(QStringLiteral("SaveAsText.workflow")) << QStringLiteral("pdfinfo");
    QTest::newRow("web page") << plugin(QStringLiteral("SaveAsWebPage.workflow")) << QStringLiteral("pdfinfo");
    QTest::newRow("flat") << plugin(QStringLiteral("FlattenPlugin.workflow")) << QStringLiteral("Ghostscript (gs)");
}

void Test_sampleplugins::missingProgramFails()
{
    QFETCH(QString, workflow);
    QFETCH(QString, missing);

    // A PATH holding the shell's everyday utilities and none of the converters.
    const QString bin = m_root.filePath(QStringLiteral("bare-bin"));
    QVERIFY(QDir().mkpath(bin));
    for (const char *utility : {"cat", "grep", "head", "mkdir", "rm", "sed", "tail", "tr"}) {
        const QString name = QString::fromLatin1(utility);
        const QString found = QStandardPaths::findExecutable(name);
        QVERIFY2(!found.isEmpty(), utility);
        // The utilities are looked up while the normal PATH is in force. From the second row on
        // the links exist already, and link() just returns false.
        QFile::link(found, bin + QLatin1Char('/') + name);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    const WorkflowResult result = m_engine.run(workflow, {m_plain});
    // Put back before the checks: a failing QVERIFY returns at once and would leave later tests
    // with the bare PATH.
    qputenv("PATH", path);

    QVERIFY(result.isError());
    QCOMPARE(result.error().domain, QStringLiteral("workflow"));
    // Differs from the 1 that unreadableInputFails() expects, so a missing program can be told
    // from a bad file by the code alone.
    QCOMPARE(result.error().code, qint64(69));
    QVERIFY2(result.error().description.contains(missing + QStringLiteral(" is not installed")), qPrintable(result.error().description));
}

QTEST_MAIN(Test_sampleplugins)
#include "tst_sampleplugins.moc"
