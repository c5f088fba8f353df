/*
 * Builds two PDF fixtures, a coloured two-page document and a page with a form field and
 * annotations, then sends them through the filter workflows and measures what comes out.
 * initTestCase() must run first, as it sets the environment and makes the fixtures that the data
 * rows name. conversions() compares input and output through runTool(), which starts the outside
 * programs, PdfObjects, which reads a file's object structure, and render(), which turns pages
 * into images for counting pixels. A row's Check value picks the assertions that apply.
 * damagedInputFails() feeds a broken file to the workflows found in both filter folders.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "platform/processworkflowengine.h"
#include "support/imagepixels.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

// The shipped filter workflows, run through the process engine on real PDFs, their results
// examined with Ghostscript, qpdf and poppler.

namespace {

// The exit code stays at -1 unless the program ran to a normal end, so a failed start and a crash
// both make ok() false.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return exitCode == 0; }
};

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // A program that cannot be started has no stderr, so Qt's own error string takes its place and
    // describe() still has something to show.
    if (!process.waitForStarted(-1)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    // Gives the child end of file on its standard input. A tool that reads from there would
    // otherwise wait forever, and so would the next line.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

QString describe(const QString &program, const ToolRun &run)
{
    // The tool's text goes in last, so percent signs in it are not taken for place markers by a
    // later arg().
    return QStringLiteral("%1 exited with %2: %3").arg(program).arg(run.exitCode).arg(QString::fromUtf8(run.err.right(500)));
}

// A PDF's objects as qpdf's JSON shows them, streams decoded.
class PdfObjects
{
public:
    // Runs qpdf once and keeps the parsed result for the other methods. After a failure the
    // lookups return empty values rather than stop, so error() is what tells a failed load from a
    // file that merely lacks something.
    explicit PdfObjects(const QString &path)
    {
        const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-stream-data=inline"),
                                                              QStringLiteral("--decode-level=generalized"), path});
        // qpdf exits with 3 for warnings; its JSON is still whole.
        if (run.exitCode != 0 && run.exitCode != 3) {
            m_error = describe(QStringLiteral("qpdf"), run);
            return;
        }
        const QJsonObject document = QJsonDocument::fromJson(run.out).object();
        m_pages = document.value(QStringLiteral("pages")).toArray();
        // The "qpdf" array holds a header at index 0 and the object map at index 1. Output that is
        // not valid JSON ends as an empty map, since at() past the end gives an undefined value.
        m_objects = document.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
        if (m_objects.isEmpty())
            m_error = QStringLiteral("no objects in qpdf's JSON of %1").arg(path);
    }

    const QString &error() const { return m_error; }

    static bool isReference(const QJsonValue &value)
    {
        // Matches values such as "12 0 R". Text strings carry a "u:" or "b:" prefix in this JSON
        // and names a slash, so neither can be mistaken for a reference.
        static const QRegularExpression reference(QStringLiteral("^\\d+ \\d+ R$"));
        return value.isString() && reference.match(value.toString()).hasMatch();
    }

    // The value itself, or the object a reference names (a stream stands for its dictionary).
    QJsonValue resolve(const QJsonValue &value) const
    {
        if (!isReference(value))
            return value;
        // "12 0 R" is looked up as "obj:12 0 R". An unknown object gives an undefined value, which
        // becomes an empty object or array when converted.
        const QJsonObject entry = m_objects.value(QStringLiteral("obj:") + value.toString()).toObject();
        if (entry.contains(QStringLiteral("stream")))
            return entry.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict"));
        return entry.value(QStringLiteral("value"));
    }
    QJsonObject dictionary(const QJsonValue &value) const { return resolve(value).toObject(); }

    QByteArray streamData(const QJsonValue &reference) const
    {
        // Needs the reference itself, since resolve() would return the dictionary and the Base64
        // data stands beside it. Anything that is not a reference to a stream gives an empty
        // result.
        const QJsonObject entry = m_objects.value(QStringLiteral("obj:") + reference.toString()).toObject();
        return QByteArray::fromBase64(entry.value(QStringLiteral("stream")).toObject().value(QStringLiteral("data")).toString().toLatin1());
    }

    // The trailer has its own key in the object map, without the "obj:" prefix.
    QJsonObject trailer() const { return m_objects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject(); }
    QJsonObject catalog() const { return dictionary(trailer().value(QStringLiteral("/Root"))); }
    QJsonObject info() const { return dictionary(trailer().value(QStringLiteral("/Info"))); }

    QList<QJsonObject> pages() const
    {
        QList<QJsonObject> pages;
        for (const QJsonValue &page : m_pages)
            pages << dictionary(page.toObject().value(QStringLiteral("object")));
        return pages;
    }

    // The decoded content of every page and every form XObject.
    QList<QByteArray> contentStreams() const
    {
        QList<QByteArray> streams;
        for (const QJsonValue &page : m_pages)
            for (const QJsonValue &contents : page.toObject().value(QStringLiteral("contents")).toArray())
                streams << streamData(contents);
        // Form XObjects hold drawing operators just as pages do, so a colour set inside one would
        // be missed in the page streams alone. The key is needed here: mid(4) turns "obj:12 0 R"
        // back into "12 0 R" for streamData().
        for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
            const QJsonObject stream = it.value().toObject().value(QStringLiteral("stream")).toObject();
            if (stream.value(QStringLiteral("dict")).toObject().value(QStringLiteral("/Subtype")) == QStringLiteral("/Form"))
                streams << streamData(it.key().mid(4));
        }
        return streams;
    }

    // Whether any value in any object (stream data aside) satisfies the test.
    bool anyValue(const std::function<bool(const QJsonValue &)> &test) const
    {
        // A std::function, since a lambda held by auto could not call itself by name. It enters
        // nested arrays and objects but does not follow references, so a page and its parent
        // pointing at each other cannot send it round in circles; the loop below reaches the
        // objects one by one.
        std::function<bool(const QJsonValue &)> walk = [&](const QJsonValue &value) {
            if (test(value))
                return true;
            if (value.isArray()) {
                for (const QJsonValue &item : value.toArray())
                    if (walk(item))
                        return true;
            } else if (value.isObject()) {
                for (const QJsonValue &item : value.toObject())
                    if (walk(item))
                        return true;
            }
            return false;
        };
        for (const QJsonValue &entry : m_objects) {
            const QJsonObject object = entry.toObject();
            if (walk(object.value(QStringLiteral("value")))
                || walk(object.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict"))))
                return true;
        }
        return false;
    }

    // The component counts of all ICC-based colour spaces in use.
    QList<int> iccComponents() const
    {
        QList<int> counts;
        // Uses the walk for its side effect: the test notes what it finds and returns false, so
        // the search does not stop at the first match. For ["/ICCBased", "7 0 R"] it reads /N from
        // the dictionary of stream 7. A space written in several places is counted several times.
        anyValue([&](const QJsonValue &value) {
            const QJsonArray array = value.toArray();
            if (array.size() == 2 && array.at(0) == QStringLiteral("/ICCBased"))
                counts << dictionary(array.at(1)).value(QStringLiteral("/N")).toInt();
            return false;
        });
        return counts;
    }

    bool usesName(const QString &name) const
    {
        // Compares values in full, slash included; a dictionary key of that name does not count.
        return anyValue([&](const QJsonValue &value) { return value == name; });
    }

    // The subtypes of all annotations on all pages.
    QStringList annotationTypes() const
    {
        QStringList types;
        // The order is that of the pages and their /Annots arrays, on which the callers' list
        // comparisons depend. A page without /Annots adds nothing.
        for (const QJsonObject &page : pages())
            for (const QJsonValue &annotation : resolve(page.value(QStringLiteral("/Annots"))).toArray())
                types << dictionary(annotation).value(QStringLiteral("/Subtype")).toString();
        return types;
    }

private:
    QString m_error;
    QJsonArray m_pages;
    QJsonObject m_objects;
};

// A text object of qpdf's JSON ("u:…" for text, "b:…" for bytes) as plain text.
QString textOf(const QJsonValue &value)
{
    const QString text = value.toString();
    return text.startsWith(QLatin1String("u:")) ? text.mid(2) : text;
}

// Chooses the branch in conversions(). Gray and Monochrome share one, as do Cmyk and PdfX, with
// extra steps where they differ.
enum class Check { Gray, Monochrome, Cmyk, PdfX, PdfA, Flat };

struct Rendered
{
    QList<QImage> pages;
    QString error;
};

enum class Renderer { Poppler, Ghostscript };

// The pages as a viewer shows them (poppler smooths scaled images), or as Ghostscript rasterises
// them without any smoothing, so that every pixel has one of the document's own tones.
Rendered render(const QString &pdf, const QString &prefix, Renderer renderer, const QStringList &options = {})
{
    Rendered rendered;
    // Both programs draw at 40 dots per inch, where A4 comes out near 331 by 468 pixels. The pixel
    // thresholds in the tests are tied to that size.
    const QString program = renderer == Renderer::Poppler ? QStringLiteral("pdftoppm") : QStringLiteral("gs");
    // The options reach pdftoppm alone. Ghostscript replaces %d by the page number, so prefix must
    // hold no percent sign of its own.
    const QStringList arguments = renderer == Renderer::Poppler
        ? QStringList {QStringLiteral("-r"), QStringLiteral("40")} + options + QStringList {pdf, prefix}
        : QStringList {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                       QStringLiteral("-sDEVICE=ppmraw"), QStringLiteral("-r40"), QStringLiteral("-dTextAlphaBits=1"),
                       QStringLiteral("-dGraphicsAlphaBits=1"), QStringLiteral("-dNOINTERPOLATE"),
                       QStringLiteral("-sOutputFile=") + prefix + QStringLiteral("-%d.ppm"), pdf};
    const ToolRun run = runTool(program, arguments);
    if (!run.ok()) {
        rendered.error = describe(program, run);
        return rendered;
    }
    const QFileInfo base(prefix);
    // Both programs name their files prefix-number.ppm, so one pattern gathers either's output. It
    // would also pick up files left by an earlier call with the same prefix, so a caller has to
    // pass a fresh one.
    QStringList files = QDir(base.absolutePath()).entryList({base.fileName() + QStringLiteral("-*.ppm")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        rendered.pages << QImage(base.absolutePath() + QLatin1Char('/') + file).convertToFormat(QImage::Format_RGB32);
    if (rendered.pages.isEmpty())
        rendered.error = QStringLiteral("pdftoppm rendered no page of %1").arg(pdf);
    return rendered;
}

using test_support::countPixels;

bool isYellow(QRgb pixel)
{
    // Pure yellow is 255, 255, 0; the margins leave room for small shifts in colour conversion.
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 80;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 80 && qGreen(pixel) < 80;
}

// The "color" column of pdfimages -list, one entry per image.
QStringList imageColours(const QByteArray &listing)
{
    QStringList colours;
    const QList<QByteArray> lines = listing.split('\n');
    // The first two lines are the headings and a rule. A row such as "1 0 image 96 64 rgb 3 8"
    // gives "rgb" as field 5; the empty text after the last newline has a single field and is
    // skipped.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 5)
            colours << QString::fromLatin1(fields.at(5));
    }
    return colours;
}

// Cyan, magenta, yellow and black coverage of each page, as Ghostscript's inkcov device reports it.
QList<QList<double>> inkCoverage(const QByteArray &report)
{
    QList<QList<double>> pages;
    for (const QByteArray &line : report.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A page's line reads like "0.10 0.02 0.00 0.30 CMYK OK". The fifth word tells it from
        // other output.
        if (fields.size() < 5 || fields.at(4) != "CMYK")
            continue;
        pages << QList<double> {fields.at(0).toDouble(), fields.at(1).toDouble(), fields.at(2).toDouble(), fields.at(3).toDouble()};
    }
    return pages;
}

// Page text plus four annotations, in the order that makeAnnotatedDocument() expects: form field,
// square, note, link. The field's look is a blue rectangle of 200 by 30 points, and the square is
// yellow with a blue border. The page text is black and red, so blue and yellow areas can come
// from annotations alone. /F 4 sets the print flag, without which a conversion that prints the
// page may leave an annotation out.
const char *const annotatedProgram = R"(%!PS
/Helvetica findfont 24 scalefont setfont
0 0 0 setrgbcolor 72 720 moveto (Form page) show
0.8 0.1 0.1 setrgbcolor 72 680 moveto (Red remark) show
[ /_objdef {fieldLook} /BBox [0 0 200 30] /BP pdfmark
0 0 1 setrgbcolor 0 0 200 30 rectfill
[ /EP pdfmark
[ /Subtype /Widget /Rect [72 560 272 590] /F 4 /FT /Tx /T (name) /V (Filled value)
  /DA (/Helv 14 Tf 0 0 1 rg) /AP << /N {fieldLook} >> /_objdef {field} /ANN pdfmark
[ {Catalog} << /AcroForm << /Fields [ {field} ] /DA (/Helv 0 Tf 0 g) >> >> /PUT pdfmark
[ /Subtype /Square /Rect [320 400 540 500] /Color [0 0 1] /IC [1 1 0] /Border [0 0 4] /F 4 /ANN pdfmark
[ /Subtype /Text /Rect [72 300 96 324] /Contents (A note) /Color [1 0 0] /F 4 /ANN pdfmark
[ /Subtype /Link /Rect [72 200 300 230] /Border [0 0 0] /F 4 /Action << /Subtype /URI /URI (https://example.org/) >> /ANN pdfmark
showpage
)";

} // namespace

// Lets Check travel in a QVariant, as test data columns do. The macro specialises a Qt template,
// so it has to stand at global scope.
Q_DECLARE_METATYPE(Check)

class Test_samplefilters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conversions_data();
    void conversions();
    void damagedInputFails_data();
    void damagedInputFails();

private:
    void makeColourDocument(const QString &path);
    void makeAnnotatedDocument(const QString &path);

    QTemporaryDir m_dir;
    // Set by initTestCase() before the data functions run. conversions() also compares against
    // m_colour to know which fixture a row uses.
    QString m_colour;
    QString m_annotated;
    ProcessWorkflowEngine m_engine;
};

void Test_samplefilters::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Before the settings store and the private temporary folder are first used.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("runtime"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("in"))));
    // Names that would trip a careless filter: a leading dash, a percent sign, spaces.
    m_colour = m_dir.filePath(QStringLiteral("in/-colour 100% sample.pdf"));
    m_annotated = m_dir.filePath(QStringLiteral("in/annotated form.pdf"));
    makeColourDocument(m_colour);
    makeAnnotatedDocument(m_annotated);
    // The colour document has what the colour filters must convert: RGB images and colours.
    const ToolRun images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_colour});
    QVERIFY2(images.ok(), qPrintable(describe(QStringLiteral("pdfimages"), images)));
    // Exactly one image, and it is RGB. A fixture that was grey from the start would let the grey
    // checks pass without a conversion.
    QCOMPARE(imageColours(images.out), QStringList {QStringLiteral("rgb")});
    QVERIFY(PdfObjects(m_colour).usesName(QStringLiteral("/DeviceRGB")));
}

void Test_samplefilters::makeColourDocument(const QString &path)
{
    QPdfWriter writer(path);
    // At this resolution a painter unit is one point, so the coordinates below are page points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Colour sample"));
    // Declared after the writer and so destroyed before it. Ending the painting completes the PDF,
    // so the file is whole once this function returns.
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.drawText(QPointF(40, 60), QStringLiteral("Red heading"));
    painter.setPen(QColor(0, 90, 200));
    painter.drawText(QPointF(40, 110), QStringLiteral("Blue body text"));
    painter.fillRect(QRectF(40, 140, 200, 60), QColor(20, 160, 60));
    // Hue runs across and brightness down. The last column has hue 95 * 359 / 96 = 355 and the
    // last row value 128 + 63 * 2 = 254, both within the ranges fromHsv() accepts.
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor::fromHsv(x * 359 / image.width(), 255, 128 + y * 2));
    painter.drawImage(QRectF(40, 230, 384, 256), image);
    writer.newPage();
    painter.setPen(QColor(200, 0, 200));
    painter.drawText(QPointF(40, 60), QStringLiteral("Second page"));
}

// A failed check leaves just this helper, but it still marks initTestCase() as failed, and Qt Test
// then runs no test function.
void Test_samplefilters::makeAnnotatedDocument(const QString &path)
{
    const QString program = m_dir.filePath(QStringLiteral("annotated.ps"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(annotatedProgram);
    // Writes out the buffer before Ghostscript opens the file.
    file.close();
    const ToolRun run = runTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                                        QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                                        QStringLiteral("-sOutputFile=") + path, program});
    QVERIFY2(run.ok(), qPrintable(describe(QStringLiteral("gs"), run)));
    // The fixture has what the filters must deal with.
    const PdfObjects fixture(path);
    QVERIFY2(fixture.error().isEmpty(), qPrintable(fixture.error()));
    // The later checks for a lone /Link mean something only if the other three were there to begin
    // with.
    QCOMPARE(fixture.annotationTypes(), (QStringList {QStringLiteral("/Widget"), QStringLiteral("/Square"), QStringLiteral("/Text"), QStringLiteral("/Link")}));
}

void Test_samplefilters::conversions_data()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<Check>("check");

    // The annotated form goes through all six workflows. The last one takes no colour document,
    // since its checks look for the square and the field. That makes 5 * 2 + 1 = 11 rows.
    const struct
    {
        const char *workflow;
        Check check;
        bool colourDocument;
    } rows[] = {
        {"${APP_RESOURCES}/SampleFilters/Grayscale color.workflow", Check::Gray, true},
        {"${APP_RESOURCES}/SampleFilters/Monochrome.workflow", Check::Monochrome, true},
        {"${APP_RESOURCES}/SampleFilters/CMYK color.workflow", Check::Cmyk, true},
        {"${APP_RESOURCES}/SampleFilters/PDF X-3.workflow", Check::PdfX, true},
        {"${APP_RESOURCES}/Filters/PDF-A.workflow", Check::PdfA, true},
        {"${APP_RESOURCES}/SampleFilters/FlattenFilter.workflow", Check::Flat, false},
    };
    // A row is named after the workflow file, as in "PDF X-3 / colour document". conversions()
    // builds file names from that tag, so it has to be unique.
    for (const auto &row : rows) {
        const QString workflow = f(QString::fromUtf8(row.workflow));
        const QString name = QFileInfo(workflow).completeBaseName();
        if (row.colourDocument)
            QTest::newRow(qPrintable(name + QStringLiteral(" / colour document"))) << workflow << m_colour << row.check;
        QTest::newRow(qPrintable(name + QStringLiteral(" / annotated form"))) << workflow << m_annotated << row.check;
    }
}

void Test_samplefilters::conversions()
{
    QFETCH(QString, workflow);
    QFETCH(QString, fixture);
    QFETCH(Check, check);

    QFile original(fixture);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();

    const WorkflowResult result = m_engine.run(workflow, {fixture});
    QVERIFY2(!result.isError(), qPrintable(result.error().summary()));
    const QVariantList items = result.value().toList();
    QCOMPARE(items.size(), 1);
    const QString output = items.first().toString();
    QVERIFY2(QFileInfo(output).isFile(), qPrintable(output));
    // The output keeps the input's name, so the next check on the whole path means that it lies in
    // another folder.
    QCOMPARE(QFileInfo(output).fileName(), QFileInfo(fixture).completeBaseName() + QStringLiteral(".pdf"));
    QVERIFY(output != fixture);
    // Opened anew by path: the first handle could still show the old content if another file had
    // been put in this one's place.
    QFile unchanged(fixture);
    QVERIFY(unchanged.open(QIODevice::ReadOnly));
    QCOMPARE(unchanged.readAll(), originalBytes);

    const PdfObjects in(fixture);
    const PdfObjects out(output);
    QVERIFY2(out.error().isEmpty(), qPrintable(out.error()));
    QCOMPARE(out.pages().size(), in.pages().size());

    const ToolRun images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), output});
    QVERIFY2(images.ok(), qPrintable(describe(QStringLiteral("pdfimages"), images)));
    const QStringList colours = imageColours(images.out);
    const bool hasImage = fixture == m_colour;
    // Without this, a conversion that dropped the picture would leave the loops over colours with
    // nothing to fail on.
    QCOMPARE(colours.isEmpty(), !hasImage);

    // Colour operators in page content: "0.8 0.1 0.1 rg" matches the first pattern and "0 0 0 1 k"
    // the second, while "0.5 g" matches neither. The lookahead requires the operator to end there,
    // so a longer word with the same beginning does not count.
    static const QRegularExpression rgbOperator(QStringLiteral("(?:^|\\s)(?:[-+]?[\\d.]+\\s+){3}(?:rg|RG)(?=\\s|$)"));
    static const QRegularExpression cmykOperator(QStringLiteral("(?:^|\\s)(?:[-+]?[\\d.]+\\s+){4}(?:k|K)(?=\\s|$)"));
    const QList<QByteArray> contents = out.contentStreams();
    // Latin-1 maps each byte to one character, so binary data within a stream cannot upset the
    // conversion.
    const auto contentMatches = [&](const QRegularExpression &pattern) {
        for (const QByteArray &content : contents)
            if (pattern.match(QString::fromLatin1(content)).hasMatch())
                return true;
        return false;
    };
    const QList<int> iccCounts = out.iccComponents();

    switch (check) {
    // Grey is tested at three levels: in the file's structure, in the inks Ghostscript would lay
    // down, and in the pixels shown.
    case Check::Gray:
    case Check::Monochrome: {
        for (const QString &colour : colours)
            QCOMPARE(colour, QStringLiteral("gray"));
        QVERIFY(!contentMatches(rgbOperator));
        QVERIFY(!contentMatches(cmykOperator));
        // Colour can also enter through a named space, without the operators above, for example in
        // an image or a shading.
        for (const char *name : {"/DeviceRGB", "/DeviceCMYK", "/CalRGB", "/Lab", "/DeviceN", "/Separation"})
            QVERIFY2(!out.usesName(QString::fromLatin1(name)), name);
        for (int components : iccCounts)
            QCOMPARE(components, 1);

        const ToolRun ink = runTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                                            QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=inkcov"),
                                                            QStringLiteral("-sOutputFile=-"), output});
        QVERIFY2(ink.ok(), qPrintable(describe(QStringLiteral("gs"), ink)));
        const QList<QList<double>> coverage = inkCoverage(ink.out);
        QCOMPARE(coverage.size(), in.pages().size());
        for (const QList<double> &page : coverage) {
            // Ink shares are not negative, so a sum of zero means that cyan, magenta and yellow
            // are each zero.
            QCOMPARE(page.at(0) + page.at(1) + page.at(2), 0.0);
            // Rules out a page that is free of colour because it is blank.
            QVERIFY(page.at(3) > 0.0);
        }

        // Annotations are drawn too: what a viewer shows must be grey as well.
        const bool monochrome = check == Check::Monochrome;
        // Turns "Monochrome / annotated form" into "Monochrome_annotated_form". This gives the row
        // its own prefix and keeps slashes, wildcards and percent signs out of render()'s file
        // names.
        const QString prefix = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        // Poppler's smoothing adds mid-tones at edges and would fail the test for pure black and
        // white, so Monochrome goes through Ghostscript.
        const Rendered rendered = render(output, m_dir.filePath(prefix), monochrome ? Renderer::Ghostscript : Renderer::Poppler);
        QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
        for (const QImage &page : rendered.pages) {
            // Equal channels are settled first, so the test after it can look at red alone.
            QCOMPARE(countPixels(page, [](QRgb p) { return qRed(p) != qGreen(p) || qGreen(p) != qBlue(p); }), 0);
            if (monochrome)
                QCOMPARE(countPixels(page, [](QRgb p) { return qRed(p) != 0 && qRed(p) != 255; }), 0);
        }
        // Text in colour must stay visible, not wash out to white.
        QVERIFY(countPixels(rendered.pages.first(), [](QRgb p) { return qRed(p) < 128; }) > 100);
        break;
    }
    // Both values run the colour checks; then Cmyk leaves and PdfX goes on to what the standard
    // adds.
    case Check::Cmyk:
    case Check::PdfX: {
        for (const QString &colour : colours)
            QCOMPARE(colour, QStringLiteral("cmyk"));
        QVERIFY(!contentMatches(rgbOperator));
        for (const char *name : {"/DeviceRGB", "/CalRGB", "/Lab"})
            QVERIFY2(!out.usesName(QString::fromLatin1(name)), name);
        // One component is grey and four are CMYK; three would be a space such as RGB.
        for (int components : iccCounts)
            QVERIFY(components == 1 || components == 4);
        // Still in colour, not turned grey.
        const ToolRun ink = runTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                                            QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=inkcov"),
                                                            QStringLiteral("-sOutputFile=-"), output});
        QVERIFY(ink.ok());
        const QList<QList<double>> coverage = inkCoverage(ink.out);
        QVERIFY(!coverage.isEmpty());
        // Both fixtures have coloured text on their first page, so some ink besides black must be
        // there.
        QVERIFY(coverage.first().at(0) + coverage.first().at(1) + coverage.first().at(2) > 0.0);
        if (check == Check::Cmyk)
            break;

        QCOMPARE(textOf(out.info().value(QStringLiteral("/GTS_PDFXVersion"))), QStringLiteral("PDF/X-3:2002"));
        const QJsonArray intents = out.catalog().value(QStringLiteral("/OutputIntents")).toArray();
        QCOMPARE(intents.size(), 1);
        const QJsonObject intent = out.dictionary(intents.first());
        QCOMPARE(intent.value(QStringLiteral("/S")).toString(), QStringLiteral("/GTS_PDFX"));
        QVERIFY(!textOf(intent.value(QStringLiteral("/OutputConditionIdentifier"))).isEmpty());
        // The output profile must describe four inks, in line with the colours checked above. The
        // PDF/A branch expects 3, an RGB profile.
        QCOMPARE(out.dictionary(intent.value(QStringLiteral("/DestOutputProfile"))).value(QStringLiteral("/N")).toInt(), 4);
        // PDF/X wants one of these two boxes on a page, to mark the extent of the finished page.
        for (const QJsonObject &page : out.pages())
            QVERIFY(page.contains(QStringLiteral("/TrimBox")) || page.contains(QStringLiteral("/ArtBox")));
        // Stricter than the PDF/A and flattening branches: here the link has to go as well.
        QVERIFY(out.annotationTypes().isEmpty());
        break;
    }
    case Check::PdfA: {
        const QJsonValue metadata = out.catalog().value(QStringLiteral("/Metadata"));
        // A PDF stream is an indirect object, so the metadata has to be a reference, and
        // streamData() needs it in that form.
        QVERIFY(PdfObjects::isReference(metadata));
        const QString xmp = QString::fromUtf8(out.streamData(metadata));
        // XMP may give a property as an attribute, pdfaid:part="2", or as an element with 2
        // between its tags; the patterns take both. Part 2 with conformance B is PDF/A-2b.
        QVERIFY2(xmp.contains(QRegularExpression(QStringLiteral("pdfaid:part\\s*(=\\s*['\"]2['\"]|>\\s*2\\s*<)"))), qPrintable(xmp));
        QVERIFY2(xmp.contains(QRegularExpression(QStringLiteral("pdfaid:conformance\\s*(=\\s*['\"]B['\"]|>\\s*B\\s*<)"))), qPrintable(xmp));
        const QJsonArray intents = out.catalog().value(QStringLiteral("/OutputIntents")).toArray();
        QCOMPARE(intents.size(), 1);
        const QJsonObject intent = out.dictionary(intents.first());
        QCOMPARE(intent.value(QStringLiteral("/S")).toString(), QStringLiteral("/GTS_PDFA1"));
        QCOMPARE(out.dictionary(intent.value(QStringLiteral("/DestOutputProfile"))).value(QStringLiteral("/N")).toInt(), 3);
        QVERIFY(out.trailer().value(QStringLiteral("/ID")).toArray().size() == 2);

        const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {output});
        QVERIFY2(fonts.ok(), qPrintable(describe(QStringLiteral("pdffonts"), fonts)));
        // A pdffonts row ends in the flags for embedded, subset and Unicode map, then the object's
        // number and generation, as in "yes yes no 12 0". Capture 1 is the embedded flag, which
        // PDF/A needs to be yes. Headings do not fit and are passed over.
        static const QRegularExpression fontLine(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
        int fontCount = 0;
        for (const QByteArray &line : fonts.out.split('\n')) {
            const QRegularExpressionMatch match = fontLine.match(QString::fromUtf8(line));
            if (!match.hasMatch())
                continue;
            ++fontCount;
            QVERIFY2(match.captured(1) == QLatin1String("yes"), line.constData());
        }
        // If no row had been recognised, the loop would have proved nothing.
        QVERIFY(fontCount > 0);

        if (fixture == m_colour) {
            // The title survives, in the information dictionary and in the XMP that PDF/A reads.
            QCOMPARE(textOf(out.info().value(QStringLiteral("/Title"))), QStringLiteral("Colour sample"));
            QVERIFY(xmp.contains(QLatin1String("Colour sample")));
        } else {
            // Field, square and note are gone as annotations, while the link stays.
            QCOMPARE(out.annotationTypes(), QStringList {QStringLiteral("/Link")});
        }
        break;
    }
    case Check::Flat: {
        QCOMPARE(out.annotationTypes(), QStringList {QStringLiteral("/Link")});
        const QJsonObject form = out.dictionary(out.catalog().value(QStringLiteral("/AcroForm")));
        // Passes both when the form dictionary is gone and when it has no fields left, as a
        // missing entry converts to an empty array.
        QVERIFY(out.resolve(form.value(QStringLiteral("/Fields"))).toArray().isEmpty());
        // With annotations hidden, the original shows neither the square nor the field; the
        // flattened file shows both, as part of its page.
        const QStringList hidden {QStringLiteral("-hide-annotations")};
        const Rendered flat = render(output, m_dir.filePath(QStringLiteral("flat")), Renderer::Poppler, hidden);
        const Rendered source = render(fixture, m_dir.filePath(QStringLiteral("source")), Renderer::Poppler, hidden);
        QVERIFY2(flat.error.isEmpty() && source.error.isEmpty(), qPrintable(flat.error + source.error));
        // Zero here makes the counts below meaningful: the colours come from the annotations and
        // not from the page itself.
        QCOMPARE(countPixels(source.pages.first(), isYellow), 0);
        QCOMPARE(countPixels(source.pages.first(), isBlue), 0);
        // At 40 dots per inch a square point covers about 0.31 pixels. The square of 220 by 100
        // points takes about 6800 pixels with its border and the field of 200 by 30 about 1850, so
        // 500 leaves ample room for smoothing.
        QVERIFY(countPixels(flat.pages.first(), isYellow) > 500);
        QVERIFY(countPixels(flat.pages.first(), isBlue) > 500);
        break;
    }
    }
}

void Test_samplefilters::damagedInputFails_data()
{
    QTest::addColumn<QString>("workflow");
    // Lists the folders rather than naming workflows, so one added there is tested too and has to
    // report damaged input in the same words.
    for (const QString &folder : {QStringLiteral("${APP_RESOURCES}/SampleFilters"), QStringLiteral("${APP_RESOURCES}/Filters")}) {
        const QDir dir(f(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.workflow")}))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
}

void Test_samplefilters::damagedInputFails()
{
    QFETCH(QString, workflow);
    const QString damaged = m_dir.filePath(QStringLiteral("in/damaged.pdf"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Has the header of a PDF but no objects, so a look at the first bytes alone would accept it.
    file.write("%PDF-1.7\nthis is no PDF at all\n");
    file.close();

    const WorkflowResult result = m_engine.run(workflow, {damaged});
    QVERIFY(result.isError());
    QCOMPARE(result.error().domain, QStringLiteral("workflow"));
    QCOMPARE(result.error().code, qint64(1));
    QVERIFY2(result.error().description.contains(QLatin1String("could not convert ") + damaged), qPrintable(result.error().description));
}

// Creates the application object that drawing text with QFont needs. The include after it brings
// in the code for Q_OBJECT, as the class is declared in a source file and not in a header.
QTEST_MAIN(Test_samplefilters)
#include "tst_samplefilters.moc"
