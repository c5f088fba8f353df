/*
 * Tests the compression filter, compression through Ghostscript, keyword edits and XMP edits on
 * PDFs that are built by hand, painted with QPdfWriter or written by the real gs. Fixtures are
 * made once in initTestCase(); a test copies or writes its file into a folder that init() creates
 * afresh, runs one operation in place and inspects the result with pdfinfo, pdfimages and qpdf or
 * byte by byte. Warnings are failures unless a test announces them first, so rows without a
 * message also prove silence. Tests that swap PATH to hide or replace gs rely on cleanup() to put
 * it back.
 */
#include <QtTest>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include "foundation/fileops.h"
#include "foundation/tempdir.h"
#include "workflows/compressionfilter.h"
#include "workflows/pdfoperations.h"

#include <cmath>
#include <sys/stat.h>

namespace {

// XML names are matched by namespace and not by prefix, so these strings must equal the ones
// declared in the packets character for character.
const QString pdfNs = QStringLiteral("http://ns.adobe.com/pdf/1.3/");
const QString dcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString rdfNs = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// A failed open returns a text of its own instead of an empty array. Otherwise a file that had
// been deleted would compare equal to the empty file of the "empty file" row.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The mask drops the file type bits, so a regular file with mode 0100604 gives 0604. A failed stat
// gives -1, which no masked mode can equal.
int permissionsOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A PDF written by hand: one or more pages with a line on each, an optional information
// dictionary (its body between << and >>) and an optional XMP packet.
struct PdfParts
{
    // For this field and the next, null means that the object is not written at all, while an
    // empty but non-null array would still produce one.
    QByteArray info;
    QByteArray xmp;
    int pages = 1;
    bool infoInTrailer = true;
};

// Object numbers are fixed before anything is written: 1 is the catalog, 2 the page tree, then
// come the pages, one shared content stream, and the optional information and metadata objects.
// Two pages with both extras give pages 3 and 4, content 5, information 6 and metadata 7. The
// appends below must keep exactly this order, because an object's number is its place in the list.
QByteArray buildPdf(const PdfParts &parts)
{
    QList<QByteArray> objects;   // object n is objects[n - 1]
    const int pagesStart = 3;
    const int contentObject = pagesStart + parts.pages;
    int next = contentObject + 1;
    // Zero means absent; object 0 is reserved in a PDF and can never be a real reference. A number
    // is used up only by an object that exists, so a one-page file with XMP but no information
    // dictionary gets its metadata as object 5.
    const int infoObject = parts.info.isNull() ? 0 : next++;
    const int metadataObject = parts.xmp.isNull() ? 0 : next++;

    QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (metadataObject)
        catalog += " /Metadata " + QByteArray::number(metadataObject) + " 0 R";
    objects << catalog + " >>";
    QByteArray kids;
    for (int page = 0; page < parts.pages; ++page)
        kids += QByteArray::number(pagesStart + page) + " 0 R ";
    objects << "<< /Type /Pages /Kids [ " + kids + "] /Count " + QByteArray::number(parts.pages) + " >>";
    for (int page = 0; page < parts.pages; ++page)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                       + QByteArray::number(contentObject) + " 0 R >>";
    // The length counts only the bytes between the line break after "stream" and the one before
    // "endstream", here 19. A wrong count would make the fixture itself damaged.
    const QByteArray drawing = "10 10 m 190 190 l S";
    objects << "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream";
    if (infoObject)
        objects << "<< " + parts.info + " >>";
    if (metadataObject)
        objects << "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(parts.xmp.size())
                       + " >>\nstream\n" + parts.xmp + "\nendstream";

    // The comment of bytes above 127 is the customary sign to other tools that the file is binary.
    QByteArray pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        // The position has to be taken before the object is appended, since the cross-reference
        // table points at the first byte of "n 0 obj". The header is 15 bytes long, so object 1
        // starts at 15.
        offsets << pdf.size();
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects.at(index) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entries are exactly 20 bytes long, which is why a space stands before each line break;
    // offset 15 is written as 0000000015. Entry 0 heads the list of free objects, so the count is
    // one more than the number of objects, 5 for the default parts.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R";
    if (infoObject && parts.infoInTrailer)
        pdf += " /Info " + QByteArray::number(infoObject) + " 0 R";
    pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The argument is pasted in as PDF source, so the caller supplies the parentheses or angle
// brackets, or a number such as 42 to get a value that is no string. The title is there so that a
// test can see whether other entries survive an edit.
QByteArray keywordsInfo(const QByteArray &literal)
{
    return "/Title (Fixture) /Keywords " + literal;
}

// A PDF text string in UTF-16BE with its byte-order mark, as hexadecimal.
QByteArray utf16Literal(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        // The high byte goes first, as the byte-order mark announces: "Ü", U+00DC, becomes 00dc
        // after the leading feff. Characters outside the basic plane come out right as well,
        // because a QString already holds them as two units.
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return '<' + bytes.toHex() + '>';
}

// Only the x and rdf prefixes are declared here, so descriptions must bring the declarations for
// pdf and dc themselves. The text is inserted without escaping and has to be XML already.
QByteArray xmpPacket(const QByteArray &descriptions)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        + descriptions
        + " </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Appended to packets as a property that has nothing to do with keywords. The metadata test
// expects this title back after each edit.
const QByteArray titleDescription =
    "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Kept title</rdf:li></rdf:Alt></dc:title>\n"
    "  </rdf:Description>\n";

// What a reader of the XMP packet sees of the keywords.
struct XmpView
{
    QStringList keywordValues;   // every pdf:Keywords, element or attribute
    QStringList subject;         // the items of dc:subject
    bool hasSubject = false;
    QString title;
    bool wellFormed = false;
};

// Walks the packet once. Items of a list are nested inside a bag or an alternative, so two flags
// remember which property is open and decide where the text of an rdf:li goes. Keywords are
// collected from attributes and elements alike, and a packet that holds them twice yields two
// values, which the callers' comparison with a single value then catches.
XmpView readXmp(const QString &xmp)
{
    XmpView view;
    QXmlStreamReader reader(xmp);
    bool inSubject = false;
    bool inTitle = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView value = reader.attributes().value(pdfNs, QStringLiteral("Keywords"));
            if (reader.attributes().hasAttribute(pdfNs, QStringLiteral("Keywords")))
                view.keywordValues << value.toString();
            if (reader.namespaceUri() == pdfNs && reader.name() == u"Keywords") {
                // Reads up to and including the closing tag, so the loop never meets an end token
                // for this element. Child elements inside it would raise a reader error and so
                // clear wellFormed.
                view.keywordValues << reader.readElementText();
            } else if (reader.namespaceUri() == dcNs && reader.name() == u"subject") {
                view.hasSubject = inSubject = true;
            } else if (reader.namespaceUri() == dcNs && reader.name() == u"title") {
                inTitle = true;
            } else if (reader.namespaceUri() == rdfNs && reader.name() == u"li") {
                const QString text = reader.readElementText();
                if (inSubject)
                    view.subject << text;
                else if (inTitle)
                    view.title = text;
            }
        } else if (token == QXmlStreamReader::EndElement && reader.namespaceUri() == dcNs) {
            if (reader.name() == u"subject")
                inSubject = false;
            if (reader.name() == u"title")
                inTitle = false;
        }
    }
    // An error also ends the loop, and the view then holds just what came before it. Callers must
    // check this flag before they trust the other fields.
    view.wellFormed = !reader.hasError();
    return view;
}

// A photograph-like picture: smooth shapes, texture and sensor noise, which JPEG keeps large.
QImage photograph(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same noise in every run, so file sizes do not vary by chance. The
    // seed also shifts the sine wave below, which makes pictures with different seeds differ in
    // shape as well as in noise.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // The cast relies on Format_RGB32, which stores one 32-bit QRgb for each pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double base = 128 + 60 * std::sin(x / 37.0 + seed) + 40 * std::cos(y / 53.0);
            // The range is -25 to 24. As the base stays between 28 and 228, the first channel lies
            // between 3 and 252, so clamping does not flatten the texture.
            const int noise = int(random.bounded(50)) - 25;
            const auto channel = [](double v) { return qBound(0, int(v), 255); };
            line[x] = qRgb(channel(base + noise), channel(base * 0.8 + noise + 30), channel(255 - base + noise));
        }
    }
    return image;
}

// A PDF of pages each holding a 300 dpi photograph, as QPdfWriter writes it.
void writeImagePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setTitle(QStringLiteral("Photographs"));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // QPdfWriter opens the first page by itself; a call for page 0 would leave an empty page
        // in front and break the expected count of two.
        if (page > 0)
            writer.newPage();
        // At 300 units to the inch, 1000 by 1300 pixels drawn on 1000 by 1300 units come out at
        // 300 dpi. That is above the default target of 150, so the filter has something to reduce.
        painter.drawImage(QRect(0, 0, 1000, 1300), photograph(1000, 1300, quint32(page + 1)));
        painter.drawText(QPoint(50, 1400), QStringLiteral("Page %1").arg(page + 1));
    }
}

} // namespace

// Qt Test calls initTestCase() once and init() and cleanup() around each test, and for
// table-driven tests around each row. The fixtures last for the whole run and must not be changed,
// so tests work on copies in m_dir.
class Test_pdfoperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shippedFilterIsClean();
    void filterBadLines_data();
    void filterBadLines();
    void filterMissing();
    void argumentsRefuseRelativePaths_data();
    void argumentsRefuseRelativePaths();
    void filterSettingsReachGhostscript_data();
    void filterSettingsReachGhostscript();
    void jpegQualityReachesGhostscript();

    void compressShrinks_data();
    void compressShrinks();
    void compressLeavesSource_data();
    void compressLeavesSource();
    void compressWithoutGhostscript();
    void compressRejectsBadResults_data();
    void compressRejectsBadResults();

    void markerFound_data();
    void markerFound();
    void removeMarker_data();
    void removeMarker();
    void addKeyword_data();
    void addKeyword();
    void nulCharactersSurvive();
    void metadataKeptInStep_data();
    void metadataKeptInStep();
    void unreadableMetadataLeavesFile();
    void damagedFilesUntouched_data();
    void damagedFilesUntouched();
    void permissionsKept();

    void xmpEdits_data();
    void xmpEdits();

private:
    // Usable only between init() and cleanup(), while m_dir exists. This is why initTestCase()
    // names its files through m_fixtures instead.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString tool(const QString &name, const QStringList &arguments, int *status = nullptr) const;
    QString pdfinfoField(const QString &file, const QString &field) const;
    QString metadataOf(const QString &file) const { return tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), file}); }
    bool isValidPdf(const QString &file) const;
    QStringList imageListing(const QString &file) const;
    QStringList temporaryLeftovers() const;
    QString fakeGhostscript(const QString &body);

    // Serves as the runtime folder for the whole run. It has to outlive the tests, because
    // private_temp_dir() lies inside it.
    QTemporaryDir m_runtime;
    QTemporaryDir m_fixtures;
    // Held by pointer so that init() can replace it: each row starts in an empty folder, and the
    // checks for stray files can expect an exact listing.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Full paths, looked up before a test touches PATH. The inspecting tools therefore still work
    // while PATH leads to an empty folder or to a fake gs.
    QMap<QString, QString> m_tools;
    QByteArray m_originalPath;
    QString m_imagePdf;      // two pages of photographs
    QString m_onePagePdf;    // a tiny valid PDF
    QString m_gsXmpPdf;      // text and XMP as Ghostscript writes them
};

// Returns standard output only; what the tool writes to standard error is dropped. A caller that
// cares about success has to pass status, since output from a failed run is returned all the same.
QString Test_pdfoperations::tool(const QString &name, const QStringList &arguments, int *status) const
{
    QProcess process;
    process.start(m_tools.value(name), arguments);
    process.waitForFinished(60'000);
    // A tool that crashed or was killed counts as -1, so a comparison with 0 does not mistake it
    // for a good end.
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Finds the line that starts with the field name and returns the rest without padding. A field
// that is absent and one that is empty both give an empty string, so tests that need to tell them
// apart must ask in another way.
QString Test_pdfoperations::pdfinfoField(const QString &file, const QString &field) const
{
    const QString info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file});
    for (const QString &line : info.split(u'\n')) {
        // The colon belongs to the match: "Page" would otherwise also find the line "Pages: 2".
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

// qpdf --check ends with 0 only if it has neither errors nor warnings to report, so a file that
// qpdf had to repair does not pass. The status starts at -1 to keep a missing result from looking
// like success.
bool Test_pdfoperations::isValidPdf(const QString &file) const
{
    int status = -1;
    tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, &status);
    return status == 0;
}

// pdfimages -list without its two heading lines: "page num type width height color comp bpc enc
// interp object ID x-ppi y-ppi size ratio".
QStringList Test_pdfoperations::imageListing(const QString &file) const
{
    QStringList lines = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(2);
}

// Returns bare names and includes hidden ones, so a dot file left by an operation is seen too. An
// empty list means that the operation removed whatever it had put there.
QStringList Test_pdfoperations::temporaryLeftovers() const
{
    return QDir(private_temp_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A stand-in for gs: answers --version like 10.00, finds the output name among its arguments
// and then runs the body.
QString Test_pdfoperations::fakeGhostscript(const QString &body)
{
    // The folder is returned, not the script, because callers put it on PATH; the script must be
    // called gs to be found there. A body can use $out for the output name and $SMALL, which the
    // calling test sets in the environment.
    const QString folder = path(QStringLiteral("fakebin"));
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/gs");
    // The version query ends before the body runs, so a body that fails, hangs or kills itself
    // affects only the real conversion.
    writeFile(script, QStringLiteral("#!/bin/sh\n"
                                     "[ \"$1\" = --version ] && { echo 10.00.0; exit 0; }\n"
                                     "for a; do case \"$a\" in -sOutputFile=*) out=\"${a#-sOutputFile=}\";; esac; done\n"
                                     "%1\n")
                          .arg(body)
                          .toUtf8());
    // A newly written file has no execute permission, and without it the search along PATH would
    // pass over the script.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

void Test_pdfoperations::initTestCase()
{
    // Our private temporary folder goes into a throwaway runtime folder, so leftovers can be seen.
    QVERIFY(m_runtime.isValid() && m_fixtures.isValid());
    // Must come before the first use of private_temp_dir(). The check that follows stops the whole
    // run if the folder lies elsewhere, which matters because cleanup() deletes everything it
    // finds there.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QVERIFY(private_temp_dir().startsWith(m_runtime.path()));
    m_originalPath = qgetenv("PATH");

    // A missing tool fails the run here with its name, rather than letting later tests fail with
    // empty output that is hard to explain.
    for (const QString &name : {QStringLiteral("pdfinfo"), QStringLiteral("pdfimages"), QStringLiteral("qpdf"), QStringLiteral("gs")}) {
        const QString found = QStandardPaths::findExecutable(name);
        QVERIFY2(!found.isEmpty(), qPrintable(name + QStringLiteral(" is needed by these tests")));
        m_tools.insert(name, found);
    }

    m_imagePdf = m_fixtures.filePath(QStringLiteral("photographs.pdf"));
    writeImagePdf(m_imagePdf, 2);
    // Two pages is a number that other tests build on: the image listing expects two lines, and a
    // fake gs that writes one page has to be rejected.
    QCOMPARE(pdfinfoField(m_imagePdf, QStringLiteral("Pages")), QStringLiteral("2"));

    m_onePagePdf = m_fixtures.filePath(QStringLiteral("one-page.pdf"));
    // Empty parts give one page without information dictionary or XMP. The check with qpdf also
    // proves that buildPdf() gets its offsets and lengths right, on which the damaged variants of
    // later tests depend.
    writeFile(m_onePagePdf, buildPdf({}));
    QVERIFY(isValidPdf(m_onePagePdf));

    const QString postscript = m_fixtures.filePath(QStringLiteral("text.ps"));
    // The pdfmark sets title and keywords, and gs copies them into the XMP packet it writes. The
    // marker stands second on purpose for the metadata test, which takes the keyword at index 1 as
    // the one to be removed.
    writeFile(postscript, "[ /Title (Ghostscript text) /Keywords (first, D7E_r2id-gs, last) /DOCINFO pdfmark\n"
                          "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Hello) show showpage\n");
    m_gsXmpPdf = m_fixtures.filePath(QStringLiteral("ghostscript.pdf"));
    int status = -1;
    tool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                QStringLiteral("-sOutputFile=") + m_gsXmpPdf, postscript},
         &status);
    QCOMPARE(status, 0);
    // A precondition for the "written by Ghostscript" row: without keywords in this packet, the
    // row would no longer test the replacement of text that gs wrote.
    QVERIFY(metadataOf(m_gsXmpPdf).contains(QStringLiteral("pdf:Keywords")));
}

void Test_pdfoperations::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every diagnostic a test does not announce is a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void Test_pdfoperations::cleanup()
{
    // Restored here and not at the end of the tests, because a failed check leaves the test
    // function early while cleanup() still runs.
    qputenv("PATH", m_originalPath);
    m_dir.reset();
    // A failed test must not leave its files to the next one's leftover check.
    for (const QString &name : temporaryLeftovers())
        rm_file(private_temp_dir() + u'/' + name);
}

// --- The filter file ---

void Test_pdfoperations::shippedFilterIsClean()
{
    // The macro is joined to the file name as a string literal, so the build has to define it as a
    // quoted path. Since init() turns warnings into failures, a line of the shipped file that the
    // parser complains about fails this test too.
    const std::optional<CompressionFilter> shipped =
        CompressionFilter::load(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/ReduceFileSize.qfilter"));
    QVERIFY(shipped);
    // The file documents the built-in defaults; the two must not drift apart.
    const QStringList expected = CompressionFilter().ghostscriptArguments(QStringLiteral("/in.pdf"), QStringLiteral("/out.pdf"), {});
    QCOMPARE(shipped->ghostscriptArguments(QStringLiteral("/in.pdf"), QStringLiteral("/out.pdf"), {}), expected);
    // The comparison above would still hold if the file and the defaults changed together. These
    // fixed numbers catch that case.
    QCOMPARE(shipped->colorImages().resolution, 150);
    QCOMPARE(shipped->monoImages().resolution, 300);
}

void Test_pdfoperations::filterBadLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown key") << "colour_image_resolution = 72" << "f.qfilter:2: unknown key colour_image_resolution, ignored";
    QTest::newRow("unknown image key") << "color_image_depth = 8" << "f.qfilter:2: unknown key color_image_depth, ignored";
    QTest::newRow("not a number") << "color_image_resolution = high" << "f.qfilter:2: bad value \"high\" for color_image_resolution, ignored";
    QTest::newRow("resolution too low") << "gray_image_resolution = 5" << "f.qfilter:2: bad value \"5\" for gray_image_resolution, ignored";
    QTest::newRow("threshold below one") << "color_image_threshold = 0.5" << "f.qfilter:2: bad value \"0.5\" for color_image_threshold, ignored";
    QTest::newRow("unknown method") << "color_image_method = lanczos" << "f.qfilter:2: bad value \"lanczos\" for color_image_method, ignored";
    // Which encodings are allowed depends on the kind of image: jpeg is refused here, while colour
    // images use it by default.
    QTest::newRow("jpeg for one-bit images") << "mono_image_encoding = jpeg" << "f.qfilter:2: bad value \"jpeg\" for mono_image_encoding, ignored";
    QTest::newRow("quality zero") << "jpeg_quality = 0" << "f.qfilter:2: bad value \"0\" for jpeg_quality, ignored";
    QTest::newRow("unknown level") << "compatibility_level = 2.0" << "f.qfilter:2: bad value \"2.0\" for compatibility_level, ignored";
    QTest::newRow("not a boolean") << "subset_fonts = maybe" << "f.qfilter:2: bad value \"maybe\" for subset_fonts, ignored";
    QTest::newRow("no equals sign") << "color_image_resolution 72" << "f.qfilter:2: not a \"key = value\" line, ignored";
    // A line with an equals sign and nothing after it counts as a bad value, not as a line of the
    // wrong form, unlike the row above.
    QTest::newRow("empty value") << "jpeg_quality =" << "f.qfilter:2: bad value \"\" for jpeg_quality, ignored";
}

void Test_pdfoperations::filterBadLines()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    // Has to be announced before parsing. The text must match exactly, and the test also fails if
    // the message never comes.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    // The good lines around the bad one still count, and the bad one leaves its key at the default.
    const CompressionFilter filter = CompressionFilter::parse(
        QStringLiteral("# comment\n%1\nmono_image_resolution = 600 # trailing comment\r\n").arg(line), QStringLiteral("f.qfilter"));
    // The good line ends with a comment and a carriage return, so a value of 600 shows that both
    // were stripped before the number was read.
    QCOMPARE(filter.monoImages().resolution, 600);
    // Built from the good line alone. Equal arguments therefore mean that the bad line changed
    // nothing, without naming the default of each key.
    CompressionFilter expected = CompressionFilter::parse(QStringLiteral("mono_image_resolution = 600"), QStringLiteral("g"));
    QCOMPARE(filter.ghostscriptArguments(QStringLiteral("/a.pdf"), QStringLiteral("/b.pdf"), {}),
             expected.ghostscriptArguments(QStringLiteral("/a.pdf"), QStringLiteral("/b.pdf"), {}));
}

void Test_pdfoperations::filterMissing()
{
    const QString missing = path(QStringLiteral("absent.qfilter"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to read compression filter .*absent.qfilter")));
    QVERIFY(!CompressionFilter::load(missing));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^compression filter .* is larger than")));
    // The content is one long comment, which would be a valid filter if it were short. Only its
    // size of 102400 bytes can be the reason for refusing it.
    writeFile(path(QStringLiteral("huge.qfilter")), QByteArray(100 * 1024, '#'));
    QVERIFY(!CompressionFilter::load(path(QStringLiteral("huge.qfilter"))));
}

void Test_pdfoperations::argumentsRefuseRelativePaths_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("accepted");

    // A dash at the start of the file name does no harm once a folder stands before it, since the
    // argument then begins with a slash and cannot be read as an option.
    QTest::newRow("absolute") << "/a/-dNOSAFER.pdf" << "/t/-x.pdf" << true;
    QTest::newRow("option as input") << "-dNOSAFER" << "/t/out.pdf" << false;
    QTest::newRow("relative input") << "in.pdf" << "/t/out.pdf" << false;
    // Ghostscript can take an output name that begins with a bar or with %pipe% as a command to
    // run. Demanding a leading slash rules out both, along with names that look like options.
    QTest::newRow("pipe as output") << "/a/in.pdf" << "|rm -rf ~" << false;
    QTest::newRow("device as output") << "/a/in.pdf" << "%pipe%cat" << false;
    QTest::newRow("empty input") << "" << "/t/out.pdf" << false;
}

void Test_pdfoperations::argumentsRefuseRelativePaths()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, accepted);
    const QStringList arguments = CompressionFilter().ghostscriptArguments(input, output, QVersionNumber(10, 0));
    // Refusal shows as an empty argument list, so a caller must check for that before it starts
    // gs.
    QCOMPARE(!arguments.isEmpty(), accepted);
}

void Test_pdfoperations::filterSettingsReachGhostscript_data()
{
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("ppi");

    // The encodings are the words pdfimages prints, not the ones used in the filter: "jpeg" for
    // JPEG data and "image" for pixels stored without loss, which is what flate produces.
    QTest::newRow("defaults") << "" << "jpeg" << 150;
    QTest::newRow("lower resolution") << "color_image_resolution = 72" << "jpeg" << 72;
    QTest::newRow("lossless") << "color_image_encoding = flate\ncolor_image_resolution = 100" << "image" << 100;
}

void Test_pdfoperations::filterSettingsReachGhostscript()
{
    QFETCH(QString, filterText);
    QFETCH(QString, encoding);
    QFETCH(int, ppi);
    const QString file = path(QStringLiteral("photographs.pdf"));
    // Compression replaces the file in place, so the shared fixture must not be passed directly.
    QVERIFY(QFile::copy(m_imagePdf, file));
    QVERIFY(compress_pdf_with(file, CompressionFilter::parse(filterText, QStringLiteral("test"))));

    const QStringList images = imageListing(file);
    QCOMPARE(images.size(), 2);
    for (const QString &image : images) {
        // Splitting at spaces makes the encoding column 8 and the horizontal resolution column 12,
        // counted from 0. A missing column gives an empty string through value(), which fails the
        // comparison instead of reading past the end.
        const QStringList columns = image.split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(columns.value(8), encoding);
        // Bicubic resampling may lose a pixel at the edge, which shows as one dot per inch.
        QVERIFY2(qAbs(columns.value(12).toInt() - ppi) <= 1, qPrintable(image));
    }
}

void Test_pdfoperations::jpegQualityReachesGhostscript()
{
    // Only the order of the two sizes is checked, since the exact number of bytes depends on the
    // installed Ghostscript. Qualities 20 and 95 are far enough apart for the noisy pictures to
    // show a clear difference.
    qint64 sizes[2];
    const int qualities[2] = {20, 95};
    for (int index = 0; index < 2; ++index) {
        const QString file = path(QStringLiteral("q%1.pdf").arg(qualities[index]));
        QVERIFY(QFile::copy(m_imagePdf, file));
        QVERIFY(compress_pdf_with(file, CompressionFilter::parse(QStringLiteral("jpeg_quality = %1").arg(qualities[index]), QStringLiteral("test"))));
        sizes[index] = QFileInfo(file).size();
    }
    QVERIFY2(sizes[0] < sizes[1], qPrintable(QStringLiteral("%1 >= %2").arg(sizes[0]).arg(sizes[1])));
}

// --- Compression ---

void Test_pdfoperations::compressShrinks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inTemporaryFolder");

    QTest::newRow("plain") << "Report.pdf" << false;
    QTest::newRow("spaces") << "My Holiday Photos.pdf" << false;
    // The whole name looks like two Ghostscript options. It must reach gs as part of a single path
    // argument.
    QTest::newRow("leading dash") << "-dNOSAFER -sOutputFile=x.pdf" << false;
    // Ghostscript replaces %d in an output name with the page number, so a name passed on
    // unchanged as output would end up in files of other names.
    QTest::newRow("percent signs") << "100% sure %d.pdf" << false;
    QTest::newRow("non-ASCII") << "Zürich – 東京.pdf" << false;
    // The temporary copy would have the source's own path.
    QTest::newRow("source in the temporary folder") << "Report.pdf" << true;
}

void Test_pdfoperations::compressShrinks()
{
    QFETCH(QString, name);
    QFETCH(bool, inTemporaryFolder);
    QString file = path(name);
    if (inTemporaryFolder)
        file = private_temp_dir() + u'/' + name;
    if (!file.endsWith(QStringLiteral(".pdf")))
        file += QStringLiteral(".pdf");
    QVERIFY(QFile::copy(m_imagePdf, file));
    // Mode 0604 is unlikely to arise from default permissions, so finding it again after
    // compression shows that it was carried over to the new file.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const qint64 before = QFileInfo(file).size();

    compress_pdf(file, true);

    QVERIFY2(QFileInfo(file).size() < before, qPrintable(QStringLiteral("%1 bytes").arg(QFileInfo(file).size())));
    QVERIFY(isValidPdf(file));
    QCOMPARE(pdfinfoField(file, QStringLiteral("Pages")), QStringLiteral("2"));
    QCOMPARE(pdfinfoField(file, QStringLiteral("Title")), QStringLiteral("Photographs"));
    QCOMPARE(permissionsOf(file), 0604);
    // In this row the compressed document itself lives in the temporary folder, so exactly its
    // name may remain there. In the other rows the folder must be empty.
    if (inTemporaryFolder)
        QCOMPARE(temporaryLeftovers(), QStringList{name});
    else
        QCOMPARE(temporaryLeftovers(), QStringList());
}

void Test_pdfoperations::compressLeavesSource_data()
{
    // An empty message means that the file must be left alone silently; any warning then fails the
    // row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("message");

    const QByteArray image = readFile(m_imagePdf);
    const QByteArray tiny = buildPdf({});
    // The one-page file contains almost nothing that could shrink, so the result has to be thrown
    // away although gs succeeded. No warning is expected, as this is a normal outcome.
    QTest::newRow("does not shrink") << "tiny.pdf" << tiny << true << "";
    QTest::newRow("not enabled") << "photos.pdf" << image << false << "";
    // This row and the two after it hold a real PDF that would shrink. Only a name that ends in
    // lower-case ".pdf" is taken, whatever the content.
    QTest::newRow("PostScript name") << "photos.ps" << image << true << "";
    QTest::newRow("upper-case suffix") << "photos.PDF" << image << true << "";
    QTest::newRow("no suffix") << "photos" << image << true << "";
    QTest::newRow("not a PDF") << "notes.pdf" << QByteArray("Dear reader,\nthis is text.\n") << true
                               << "^unable to open .*notes.pdf as a PDF, not compressed";
    QTest::newRow("empty file") << "empty.pdf" << QByteArray() << true << "^unable to open .*empty.pdf as a PDF";
    // The second half of a PDF holds the cross-reference table and the trailer, so a reader has no
    // way in from the end of the file.
    QTest::newRow("truncated") << "cut.pdf" << image.left(image.size() / 2) << true << "^unable to open .*cut.pdf as a PDF";
    // The content given here is not used; the test recognises the name and lets qpdf make the
    // file.
    QTest::newRow("encrypted") << "secret.pdf" << QByteArray() << true << "secret.pdf is encrypted, not compressed";
}

void Test_pdfoperations::compressLeavesSource()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    QFETCH(QString, message);
    const QString file = path(name);
    if (name == u"secret.pdf") {
        int status = -1;
        tool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"), QStringLiteral("256"),
                                      QStringLiteral("--"), m_imagePdf, file},
             &status);
        QCOMPARE(status, 0);
        // The encrypted bytes exist only now, so they are read back as the content that has to be
        // unchanged after the call.
        content = readFile(file);
    } else {
        writeFile(file, content);
    }
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));

    compress_pdf(file, enabled);

    QVERIFY(readFile(file) == content);
    QCOMPARE(temporaryLeftovers(), QStringList());
}

void Test_pdfoperations::compressWithoutGhostscript()
{
    const QString file = path(QStringLiteral("photos.pdf"));
    QVERIFY(QFile::copy(m_imagePdf, file));
    QDir().mkpath(path(QStringLiteral("emptybin")));
    // PATH is replaced completely, not extended, so that an installed gs cannot be found. The
    // folder exists but contains no programs.
    qputenv("PATH", QFile::encodeName(path(QStringLiteral("emptybin"))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^gs not found on PATH, .*photos.pdf not compressed$")));

    compress_pdf(file, true);

    QVERIFY(readFile(file) == readFile(m_imagePdf));
    QCOMPARE(temporaryLeftovers(), QStringList());
}

void Test_pdfoperations::compressRejectsBadResults_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("message");

    // The output is a valid and smaller PDF, but the exit status is 1: the status must outweigh a
    // good-looking file. The row also checks that the error text of gs gets into the warning.
    QTest::newRow("fails after writing") << "cp \"$SMALL\" \"$out\"; echo 'Error: /ioerror' >&2; exit 1" << ""
                                         << "^gs failed on .*photos.pdf \\(status 1\\), not compressed: Error: /ioerror$";
    QTest::newRow("writes garbage") << "echo garbage > \"$out\"" << ""
                                    << "^gs wrote no valid PDF for .*photos.pdf, not compressed";
    // In the one-page fixture the cross-reference table starts at byte 279, so 300 bytes hold all
    // objects but stop inside the first table entry, with no trailer after it.
    QTest::newRow("writes a truncated PDF") << "head -c 300 \"$SMALL\" > \"$out\"" << ""
                                            << "^gs wrote no valid PDF for .*photos.pdf";
    // The result is valid, small and reported as a success; only the comparison of page counts, 1
    // against 2, reveals the loss.
    QTest::newRow("drops a page") << "cp \"$SMALL\" \"$out\"" << ""
                                  << "^gs wrote 1 pages for the 2 of .*photos.pdf, not compressed$";
    QTest::newRow("writes nothing") << "exit 0" << "" << "^gs wrote nothing for .*photos.pdf";
    // With exec, the sleep takes over the process of the shell, so stopping gs stops the sleep as
    // well and no child is left running. The limit of one second keeps the row short.
    QTest::newRow("never ends") << "exec sleep 60" << "time_limit = 1"
                                << "^gs ran longer than 1 s on .*photos.pdf and was stopped, not compressed$";
    // The shell kills itself by signal, so there is no exit status to report and the message must
    // speak of a crash.
    QTest::newRow("crashes") << "kill -9 $$" << "" << "^gs crashed on .*photos.pdf, not compressed$";
}

void Test_pdfoperations::compressRejectsBadResults()
{
    QFETCH(QString, script);
    QFETCH(QString, filterText);
    QFETCH(QString, message);
    const QString file = path(QStringLiteral("photos.pdf"));
    QVERIFY(QFile::copy(m_imagePdf, file));
    qputenv("SMALL", QFile::encodeName(m_onePagePdf));
    // The fake folder goes in front, so gs resolves to the script, while the rest of PATH stays
    // for cp, head and sleep, which the bodies call.
    qputenv("PATH", QFile::encodeName(fakeGhostscript(script)) + ':' + m_originalPath);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));

    QVERIFY(!compress_pdf_with(file, CompressionFilter::parse(filterText, QStringLiteral("test"))));

    QVERIFY(readFile(file) == readFile(m_imagePdf));
    QCOMPARE(temporaryLeftovers(), QStringList());
}

// --- Keywords ---

void Test_pdfoperations::markerFound_data()
{
    QTest::addColumn<QByteArray>("info");
    // For a document with several markers, the first one in the list is expected.
    QTest::addColumn<QString>("marker");   // null: none
    QTest::addColumn<QStringList>("keywords");

    QTest::newRow("first of two markers") << keywordsInfo("(alpha, D7E_r2id-1, D7E_r2id-2)") << "D7E_r2id-1"
                                          << QStringList{QStringLiteral("alpha"), QStringLiteral("D7E_r2id-1"), QStringLiteral("D7E_r2id-2")};
    // The backslash sequences are PDF escapes for a line break, so the last piece is blank after
    // trimming and disappears like the empty one before it. The row also shows that a marker needs
    // no dash after the prefix.
    QTest::newRow("trimmed, empty pieces dropped") << keywordsInfo("( D7E_r2idX\t,beta,, \\r\\n)") << "D7E_r2idX"
                                                   << QStringList{QStringLiteral("D7E_r2idX"), QStringLiteral("beta")};
    QTest::newRow("case matters") << keywordsInfo("(d7e_r2id-1, D7E_R2ID-2)") << QString()
                                  << QStringList{QStringLiteral("d7e_r2id-1"), QStringLiteral("D7E_R2ID-2")};
    QTest::newRow("prefix, not substring") << keywordsInfo("(xD7E_r2id-1)") << QString() << QStringList{QStringLiteral("xD7E_r2id-1")};
    QTest::newRow("no keywords") << QByteArray("/Title (Fixture)") << QString() << QStringList();
    QTest::newRow("no information dictionary") << QByteArray() << QString() << QStringList();
    QTest::newRow("UTF-16 text") << keywordsInfo(utf16Literal(QStringLiteral("Ürün, D7E_r2id-東京")))
                                 << QStringLiteral("D7E_r2id-東京") << QStringList{QStringLiteral("Ürün"), QStringLiteral("D7E_r2id-東京")};
    // Octal 351 is "é" in PDFDocEncoding, the one-byte encoding of PDF strings that carry no
    // byte-order mark.
    QTest::newRow("PDFDocEncoding text") << keywordsInfo("(caf\\351, D7E_r2id-\\351t\\351)") << QStringLiteral("D7E_r2id-été")
                                         << QStringList{QStringLiteral("café"), QStringLiteral("D7E_r2id-été")};
    // A number in place of the string is treated as no keywords at all, without a warning.
    QTest::newRow("not a string") << keywordsInfo("42") << QString() << QStringList();
}

void Test_pdfoperations::markerFound()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, marker);
    QFETCH(QStringList, keywords);
    const QString file = path(QStringLiteral("doc.pdf"));
    PdfParts parts;
    parts.info = info;
    writeFile(file, buildPdf(parts));
    const QByteArray before = readFile(file);

    QCOMPARE(get_pdf_keyword(file).value_or(QString()), marker);
    // Needed beside the comparison above, because a null and an empty QString compare equal. This
    // line separates "no marker" from a marker with empty text.
    QCOMPARE(get_pdf_keyword(file).has_value(), !marker.isNull());
    QCOMPARE(pdf_keywords(file), keywords);
    // Looking for keywords must not rewrite the document.
    QVERIFY(readFile(file) == before);
}

void Test_pdfoperations::removeMarker_data()
{
    QTest::addColumn<QByteArray>("keywords");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("remaining");   // as pdfinfo shows them

    // Both copies of the first marker go, but D7E_r2id-10 stays although it begins with the same
    // characters: keywords are compared whole. A different marker further on is kept as well.
    QTest::newRow("first marker and its duplicates") << QByteArray("(a, D7E_r2id-1, b, D7E_r2id-1, D7E_r2id-10, D7E_r2id-2)")
                                                     << "D7E_r2id-1" << "a, b, D7E_r2id-10, D7E_r2id-2";
    QTest::newRow("only the marker") << QByteArray("(D7E_r2id-1)") << "D7E_r2id-1" << "";
    // With nothing to remove, the list is still written back in normal form, so "a,b ,c" becomes
    // "a, b, c".
    QTest::newRow("no marker") << QByteArray("(a,b ,c)") << QString() << "a, b, c";
    QTest::newRow("no keywords") << QByteArray() << QString() << "";
}

void Test_pdfoperations::removeMarker()
{
    QFETCH(QByteArray, keywords);
    QFETCH(QString, removed);
    QFETCH(QString, remaining);
    const QString file = path(QStringLiteral("doc.pdf"));
    PdfParts parts;
    // The row without keywords gets a dictionary with just the title, not an empty keyword string.
    parts.info = keywords.isEmpty() ? QByteArray("/Title (Fixture)") : keywordsInfo(keywords);
    writeFile(file, buildPdf(parts));
    const QByteArray before = readFile(file);

    const std::optional<QString> result = rem_pdf_keyword(file);

    QCOMPARE(result.has_value(), !removed.isNull());
    QCOMPARE(result.value_or(QString()), removed);
    QVERIFY2(readFile(file) != before, "the file is rewritten in every case");
    QVERIFY(isValidPdf(file));
    QCOMPARE(pdfinfoField(file, QStringLiteral("Keywords")), remaining);
    QCOMPARE(pdfinfoField(file, QStringLiteral("Title")), QStringLiteral("Fixture"));
}

void Test_pdfoperations::addKeyword_data()
{
    QTest::addColumn<QByteArray>("info");   // null: no information dictionary
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("shown");     // by pdfinfo afterwards

    QTest::newRow("no keywords yet") << QByteArray("/Title (Fixture)") << "D7E_r2id-9" << "D7E_r2id-9";
    // There is no dictionary to extend here, so one has to be created and linked from the trailer
    // before pdfinfo can show the keyword.
    QTest::newRow("no information dictionary") << QByteArray() << "D7E_r2id-9" << "D7E_r2id-9";
    QTest::newRow("appended, list normalised") << keywordsInfo("(a,b,, c )") << "D7E_r2id-9" << "a, b, c, D7E_r2id-9";
    QTest::newRow("non-ASCII") << keywordsInfo("(a)") << QStringLiteral("D7E_r2id-Zürich 東京") << QStringLiteral("a, D7E_r2id-Zürich 東京");
    // The old text is in a one-byte encoding and the new keyword is added to the same string, so
    // the "é" of "café" must be decoded and written again, not joined as raw bytes.
    QTest::newRow("PDFDocEncoding text kept") << keywordsInfo("(caf\\351)") << QStringLiteral("D7E_r2id-été")
                                              << QStringLiteral("café, D7E_r2id-été");
    QTest::newRow("blank keyword adds nothing") << keywordsInfo("(a)") << "  " << "a";
}

void Test_pdfoperations::addKeyword()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, keyword);
    QFETCH(QString, shown);
    const QString file = path(QStringLiteral("doc.pdf"));
    PdfParts parts;
    parts.info = info;
    writeFile(file, buildPdf(parts));

    add_pdf_keyword(file, keyword);

    QVERIFY(isValidPdf(file));
    QCOMPARE(pdfinfoField(file, QStringLiteral("Keywords")), shown);
    QCOMPARE(pdfinfoField(file, QStringLiteral("Pages")), QStringLiteral("1"));
    // The blank row adds no marker and skips this part. In the other rows the new keyword is the
    // only marker, so reading and removing must both return exactly it, and nothing may be found
    // afterwards.
    if (keyword.startsWith(QStringLiteral("D7E_r2id"))) {
        QCOMPARE(get_pdf_keyword(file).value_or(QString()), keyword);
        QCOMPARE(rem_pdf_keyword(file).value_or(QString()), keyword);
        QVERIFY(!get_pdf_keyword(file));
    }
}

// PDF strings may hold NUL characters; a C-string hand-over would cut the list there.
void Test_pdfoperations::nulCharactersSurvive()
{
    const QString file = path(QStringLiteral("doc.pdf"));
    PdfParts parts;
    // The escape with three octal digits puts a NUL between the letters, which makes a single
    // keyword of three characters.
    parts.info = keywordsInfo("(a\\000b)");
    writeFile(file, buildPdf(parts));

    add_pdf_keyword(file, QStringLiteral("D7E_r2id-9"));

    QCOMPARE(pdf_keywords(file), (QStringList{QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("D7E_r2id-9")}));
    QCOMPARE(get_pdf_keyword(file).value_or(QString()), QStringLiteral("D7E_r2id-9"));
}

void Test_pdfoperations::metadataKeptInStep_data()
{
    QTest::addColumn<QByteArray>("xmp");   // null: take the Ghostscript fixture
    QTest::addColumn<QByteArray>("keywords");
    QTest::addColumn<bool>("hasSubject");

    // The packet holds the keywords twice, as one joined text and as a list of items, and both
    // have to follow each edit.
    QTest::newRow("element and subject") << xmpPacket("  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
                                                     " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                                                     "   <pdf:Keywords>alpha, D7E_r2id-1</pdf:Keywords>\n"
                                                     "   <dc:subject><rdf:Bag><rdf:li>alpha</rdf:li><rdf:li>D7E_r2id-1</rdf:li></rdf:Bag></dc:subject>\n"
                                                     "  </rdf:Description>\n" + titleDescription)
                                         << QByteArray("(alpha, D7E_r2id-1)") << true;
    // In RDF a simple property may be written as an attribute of its description. The edit must
    // not leave the old attribute and add an element beside it.
    QTest::newRow("attribute") << xmpPacket("  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
                                           " pdf:Producer=\"Hand\" pdf:Keywords=\"alpha, D7E_r2id-1\"/>\n" + titleDescription)
                               << QByteArray("(alpha, D7E_r2id-1)") << false;
    // The information dictionary has keywords that the packet does not mention, so adding one must
    // put the full list into the packet. The subject is not to be invented, as the last column
    // says.
    QTest::newRow("no keywords in XMP") << xmpPacket(titleDescription) << QByteArray("(alpha, D7E_r2id-1)") << false;
    QTest::newRow("written by Ghostscript") << QByteArray() << QByteArray() << false;
}

void Test_pdfoperations::metadataKeptInStep()
{
    QFETCH(QByteArray, xmp);
    QFETCH(QByteArray, keywords);
    QFETCH(bool, hasSubject);
    const QString file = path(QStringLiteral("doc.pdf"));
    QStringList expected;
    QString title = QStringLiteral("Kept title");
    if (xmp.isNull()) {
        QVERIFY(QFile::copy(m_gsXmpPdf, file));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        // These values repeat the pdfmark of text.ps in initTestCase() and must change together
        // with it.
        expected = QStringList{QStringLiteral("first"), QStringLiteral("D7E_r2id-gs"), QStringLiteral("last")};
        title = QStringLiteral("Ghostscript text");
    } else {
        PdfParts parts;
        parts.info = keywordsInfo(keywords);
        parts.xmp = xmp;
        writeFile(file, buildPdf(parts));
        expected = QStringList{QStringLiteral("alpha"), QStringLiteral("D7E_r2id-1")};
    }

    // Compares three places with one expected list: the joined text in the packet, the subject
    // items if there are any, and the information dictionary as pdfinfo shows it. After the first
    // edit of a handwritten packet, the joined text is "alpha, D7E_r2id-1, Café & <Co>".
    const auto check = [&](const QStringList &keywords) {
        const XmpView view = readXmp(metadataOf(file));
        QVERIFY(view.wellFormed);
        // Exactly one value is allowed, so a second copy of the property fails here. For an empty
        // list the property has to be gone, not blank.
        QCOMPARE(view.keywordValues, keywords.isEmpty() ? QStringList() : QStringList{keywords.join(QStringLiteral(", "))});
        QCOMPARE(view.hasSubject, hasSubject);
        if (hasSubject)
            QCOMPARE(view.subject, keywords);
        QCOMPARE(view.title, title);
        QCOMPARE(pdfinfoField(file, QStringLiteral("Keywords")), keywords.join(QStringLiteral(", ")));
    };

    // The ampersand and the angle brackets must be escaped in XML but not in the information
    // dictionary, and both have to read back the same.
    add_pdf_keyword(file, QStringLiteral("Café & <Co>"));
    expected << QStringLiteral("Café & <Co>");
    check(expected);
    // A failed check inside the lambda returns from the lambda only. Without this test the second
    // half would go on with a wrong state and hide the first failure.
    if (QTest::currentTestFailed())
        return;

    // In both kinds of fixture the marker is the second keyword, D7E_r2id-1 or D7E_r2id-gs.
    const QString marker = expected.at(1);
    QCOMPARE(rem_pdf_keyword(file).value_or(QString()), marker);
    expected.removeAll(marker);
    check(expected);
    QVERIFY(isValidPdf(file));
}

void Test_pdfoperations::unreadableMetadataLeavesFile()
{
    const QString file = path(QStringLiteral("doc.pdf"));
    PdfParts parts;
    parts.info = keywordsInfo("(alpha)");
    // The rdf:RDF element is opened and never closed, so the packet is not well-formed. The whole
    // edit is then given up, including the information dictionary, because changing only one of
    // the two would leave them in disagreement.
    parts.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + rdfNs.toUtf8() + "\"></x:xmpmeta>";
    writeFile(file, buildPdf(parts));
    const QByteArray before = readFile(file);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to update .*doc.pdf: XMP metadata could not be updated$")));

    add_pdf_keyword(file, QStringLiteral("beta"));

    QVERIFY(readFile(file) == before);
}

void Test_pdfoperations::damagedFilesUntouched_data()
{
    QTest::addColumn<QByteArray>("content");

    PdfParts parts;
    parts.info = keywordsInfo("(D7E_r2id-1)");
    const QByteArray good = buildPdf(parts);
    QTest::newRow("text") << QByteArray("Dear reader,\nthis is text.\n");
    QTest::newRow("empty") << QByteArray();
    // The last 60 bytes take in nearly the whole trailer, the startxref line and the end mark.
    QTest::newRow("truncated") << good.left(good.size() - 60);
    QByteArray wrongOffset = good;
    // Ten is the length of "startxref" with its line break, so this is the position of the first
    // digit of the offset.
    const qsizetype startxref = wrongOffset.lastIndexOf("startxref\n") + 10;
    // Byte 17 lies inside the header of object 1, which starts at 15, so a reader that follows the
    // offset finds no table there.
    wrongOffset.replace(startxref, wrongOffset.indexOf('\n', startxref) - startxref, "17");
    QTest::newRow("cross-reference table missed") << wrongOffset;
    QByteArray shiftedObjects = good;
    // The inserted line is 36 bytes long. All objects and the table move by that much, while the
    // recorded offsets stay as they were.
    shiftedObjects.insert(good.indexOf("1 0 obj"), "% a comment that moves every object\n");
    QTest::newRow("objects moved") << shiftedObjects;
}

void Test_pdfoperations::damagedFilesUntouched()
{
    QFETCH(QByteArray, content);
    const QString file = path(QStringLiteral("doc.pdf"));
    writeFile(file, content);
    const QRegularExpression cannotOpen(QStringLiteral("^unable to open .*doc.pdf as a PDF: "));

    // An announcement is used up by one matching message, so it is repeated before each call. This
    // also proves that each of the operations warns for itself.
    QTest::ignoreMessage(QtWarningMsg, cannotOpen);
    QVERIFY(!get_pdf_keyword(file));
    QTest::ignoreMessage(QtWarningMsg, cannotOpen);
    add_pdf_keyword(file, QStringLiteral("D7E_r2id-2"));
    QTest::ignoreMessage(QtWarningMsg, cannotOpen);
    QVERIFY(!rem_pdf_keyword(file));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to open .*doc.pdf as a PDF, not compressed")));
    compress_pdf(file, true);

    QVERIFY(readFile(file) == content);
    // An exact listing shows that no operation left a work file in the document's own folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("doc.pdf")});
}

void Test_pdfoperations::permissionsKept()
{
    const QString file = path(QStringLiteral("doc.pdf"));
    PdfParts parts;
    parts.info = keywordsInfo("(D7E_r2id-1)");
    writeFile(file, buildPdf(parts));
    // Two different modes are tried, 0640 here and 0604 below. A file created anew with default
    // permissions could match one of them by chance, but not both.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);

    add_pdf_keyword(file, QStringLiteral("beta"));
    QCOMPARE(pdfinfoField(file, QStringLiteral("Keywords")), QStringLiteral("D7E_r2id-1, beta"));
    QCOMPARE(permissionsOf(file), 0640);

    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0604) == 0);
    QVERIFY(rem_pdf_keyword(file));
    QCOMPARE(permissionsOf(file), 0604);
    // Nothing is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("doc.pdf")});
}

// --- XMP editing ---

void Test_pdfoperations::xmpEdits_data()
{
    QTest::addColumn<QString>("xmp");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("expected");   // null: refused

    const QString rdf = QStringLiteral("<rdf:RDF xmlns:rdf=\"%1\">").arg(rdfNs);
    const QString pdf = QStringLiteral(" xmlns:pdf=\"%1\"").arg(pdfNs);
    const QString dc = QStringLiteral(" xmlns:dc=\"%1\"").arg(dcNs);
    // The first place takes the namespace and the second the escaped keywords. Expected texts are
    // compared character for character, so the line break at the end is part of the format that
    // the editor must produce.
    const QString inserted = QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdf=\"%1\"><pdf:Keywords>%2</pdf:Keywords></rdf:Description>\n");

    // The whole element is replaced, so its xml:lang attribute goes too, while the white space
    // around it stays.
    QTest::newRow("element replaced")
        << rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral(">\n <pdf:Keywords xml:lang='en'>old</pdf:Keywords>\n</rdf:Description></rdf:RDF>")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral(">\n <pdf:Keywords>a, b</pdf:Keywords>\n</rdf:Description></rdf:RDF>");
    // The first element receives the new list and any later one is taken out, even an empty one,
    // which leaves a single place for the keywords.
    QTest::newRow("second element removed")
        << rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral("><pdf:Keywords>x</pdf:Keywords></rdf:Description><rdf:Description") + pdf
               + QStringLiteral("><pdf:Keywords/></rdf:Description></rdf:RDF>")
        << QStringList{QStringLiteral("a")}
        << rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral("><pdf:Keywords>a</pdf:Keywords></rdf:Description><rdf:Description") + pdf
               + QStringLiteral("></rdf:Description></rdf:RDF>");
    // The tag is written anew: declarations first, double quotes instead of single ones, and the
    // keywords at the end. The other value must come out as "P &amp; Q" again, neither bare nor
    // escaped twice.
    QTest::newRow("attribute replaced, others kept")
        << rdf + QStringLiteral("<rdf:Description rdf:about=''") + pdf + QStringLiteral(" pdf:Keywords='x' pdf:Producer='P &amp; Q'/></rdf:RDF>")
        << QStringList{QStringLiteral("a<b"), QStringLiteral("\"c\"")}
        << rdf + QStringLiteral("<rdf:Description xmlns:pdf=\"") + pdfNs + QStringLiteral("\" rdf:about=\"\" pdf:Producer=\"P &amp; Q\" pdf:Keywords=\"a&lt;b, &quot;c&quot;\"/></rdf:RDF>");
    // Two spaces remain, one from each side of the element, which shows that only the element
    // itself was cut.
    QTest::newRow("element removed when empty")
        << rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral("> <pdf:Keywords>x</pdf:Keywords> </rdf:Description></rdf:RDF>")
        << QStringList()
        << rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral(">  </rdf:Description></rdf:RDF>");
    // Without a description that holds keywords, a new one goes in right before the closing
    // rdf:RDF tag. The processing instructions around it must not change.
    QTest::newRow("inserted with escaping")
        << QStringLiteral("<?xpacket begin='\uFEFF'?>") + rdf + QStringLiteral("</rdf:RDF>\n<?xpacket end='w'?>")
        << QStringList{QStringLiteral("Fish & Chips")}
        << QStringLiteral("<?xpacket begin='\uFEFF'?>") + rdf + inserted.arg(pdfNs, QStringLiteral("Fish &amp; Chips")) + QStringLiteral("</rdf:RDF>\n<?xpacket end='w'?>");
    // The mark in front is not part of the XML. If it were not counted when positions are worked
    // out, the replacement would land one character off.
    QTest::newRow("leading byte-order mark")
        << QString(QChar(0xFEFF)) + rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral("><pdf:Keywords>x</pdf:Keywords></rdf:Description></rdf:RDF>")
        << QStringList{QStringLiteral("a")}
        << QString(QChar(0xFEFF)) + rdf + QStringLiteral("<rdf:Description") + pdf + QStringLiteral("><pdf:Keywords>a</pdf:Keywords></rdf:Description></rdf:RDF>");
    // Everything inside dc:subject is replaced, including its white space. As there is no
    // pdf:Keywords yet, a description with the joined list is inserted as well.
    QTest::newRow("subject bag replaced")
        << rdf + QStringLiteral("<rdf:Description") + dc + QStringLiteral("><dc:subject>\n<rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF>")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << rdf + QStringLiteral("<rdf:Description") + dc + QStringLiteral("><dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject></rdf:Description>")
               + inserted.arg(pdfNs, QStringLiteral("a, b")) + QStringLiteral("</rdf:RDF>");
    // With an empty list the subject stays and holds an empty bag, and no element for the keywords
    // is added.
    QTest::newRow("empty subject filled")
        << rdf + QStringLiteral("<rdf:Description") + dc + QStringLiteral("><dc:subject/></rdf:Description></rdf:RDF>")
        << QStringList()
        << rdf + QStringLiteral("<rdf:Description") + dc + QStringLiteral("><dc:subject><rdf:Bag></rdf:Bag></dc:subject></rdf:Description></rdf:RDF>");
    // This document binds RDF to the default namespace and never declares the rdf prefix, so the
    // inserted description has to declare it itself to be well-formed.
    QTest::newRow("RDF without a prefix")
        << QStringLiteral("<RDF xmlns=\"") + rdfNs + QStringLiteral("\"><Description/></RDF>")
        << QStringList{QStringLiteral("a")}
        << QStringLiteral("<RDF xmlns=\"") + rdfNs + QStringLiteral("\"><Description/><rdf:Description xmlns:rdf=\"") + rdfNs + QStringLiteral("\" rdf:about=\"\" xmlns:pdf=\"")
               + pdfNs + QStringLiteral("\"><pdf:Keywords>a</pdf:Keywords></rdf:Description>\n</RDF>");
    // This row and the next differ only in the keyword list. With nothing to store the text comes
    // back unchanged; with one keyword there is no rdf:RDF to put it in, so the edit is refused.
    QTest::newRow("nothing to remove") << QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>") << QStringList()
                                       << QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    QTest::newRow("no RDF to hold keywords") << QStringLiteral("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>") << QStringList{QStringLiteral("a")} << QString();
    QTest::newRow("not well-formed") << rdf + QStringLiteral("<rdf:Description></rdf:RDF>") << QStringList() << QString();
    QTest::newRow("not XML") << QStringLiteral("%PDF-1.4") << QStringList{QStringLiteral("a")} << QString();
}

void Test_pdfoperations::xmpEdits()
{
    QFETCH(QString, xmp);
    QFETCH(QStringList, keywords);
    QFETCH(QString, expected);

    const std::optional<QString> result = xmp_with_keywords(xmp, keywords);

    // A null expected text stands for refusal, which is why the rows that are refused use
    // QString() and not an empty literal.
    QCOMPARE(result.has_value(), !expected.isNull());
    if (!result)
        return;
    QCOMPARE(*result, expected);
    // The exact comparison shows that the text is the intended one. Reading it back with an XML
    // parser adds that it is well-formed and that escaped keywords decode to the input.
    const XmpView view = readXmp(*result);
    QVERIFY(view.wellFormed);
    if (!keywords.isEmpty())
        QCOMPARE(view.keywordValues, QStringList{keywords.join(QStringLiteral(", "))});
}

QTEST_MAIN(Test_pdfoperations)
#include "tst_pdfoperations.moc"
