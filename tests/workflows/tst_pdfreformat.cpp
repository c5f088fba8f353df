/*
 * Lays small PDF documents out on other paper with reprintPDFFile() and checks page size,
 * placement, page count, title and file name of what comes back. It also checks how
 * pageSettingsFrom() turns a record into PageSettings. initTestCase() redirects the application's
 * folders under a throwaway root before anything else runs, and init() gives each test an emptied
 * private temporary folder, which is where results land. A layout test writes its source, reprints
 * it, loads the returned path and compares sampled pixels with expected colours. The default
 * locale is shared by the whole process, so the settings tests set it themselves.
 */
#include <QtTest>

#include "foundation/tempdir.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"
#include "workflows/pdfreformat.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

// Documents made here with QPdfWriter are laid out again and read back with QtPdf: the pages'
// sizes from the document, their content from rendered pixels.

namespace {

using test_support::readFile;
using test_support::writeFile;

// The test page: a pale yellow sheet with a blue band over its left quarter and a red square in
// its middle, so that where the page lies on the new paper, and how large, shows in its pixels.
const QColor sheetColour(255, 255, 160);
const QColor bandColour(0, 0, 255);
const QColor squareColour(255, 0, 0);
const QColor paperColour(Qt::white);
const QColor secondPageColour(0, 160, 0);

// A Letter landscape document (792 × 612 points) of the given pages: the test page, then plain
// green ones.
void writeLetterLandscape(const QString &path, const QString &title, int pages = 1)
{
    // The painter is declared after the writer and so is destroyed first. That ends the painting
    // and completes the file, which makes it readable only once this function has returned.
    QPdfWriter writer(path);
    writer.setTitle(title);
    // At 72 dots per inch one painter unit is one point, and with zero margins the origin is the
    // corner of the sheet. The rectangles below can therefore be given in points.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(), QPageLayout::Point));
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 792, 612), sheetColour);
    painter.fillRect(QRectF(0, 0, 198, 612), bandColour);
    // The square runs from 296 to 496 across and 206 to 406 down, so its centre (396, 306) is the
    // centre of the page. A page centred on new paper shows red in the middle of that paper at
    // either scale.
    painter.fillRect(QRectF(296, 206, 200, 200), squareColour);
    // Starting to paint already opens the first page, so the count begins at 1: with three pages
    // asked for, two are added here.
    for (int page = 1; page < pages; ++page) {
        writer.newPage();
        painter.fillRect(QRectF(0, 0, 792, 612), secondPageColour);
    }
}

// The page rendered at 72 dpi: one pixel per point.
QImage renderAtPoints(QPdfDocument &document, int page)
{
    // Rounds to whole pixels, so an A4 page of 595.28 × 841.89 points becomes an image of 595 ×
    // 842.
    const QSize size = document.pagePointSize(page).toSize();
    QImage image = document.render(page, size);
    // Parts of the page that nothing was painted on may come out transparent. Drawing the image
    // over white gives them the colour of paper, which is what the probes compare with.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when it is returned.
    QPainter(&opaque).drawImage(0, 0, image);
    return opaque;
}

// Each channel may be off by up to 48, which leaves room for rendering and colour conversion. The
// closest pair of test colours is the sheet and the paper, which differ only in blue, 160 against
// 255. That gap of 95 is wider than the tolerance, so an exact sheet pixel does not count as
// paper.
bool near(const QColor &actual, const QColor &expected)
{
    constexpr int tolerance = 48;
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &colour)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// One pixel to look at and the colour it should have. The point has to lie inside the rendered
// page.
struct Probe
{
    QPoint at; // in points from the new page's top left corner
    QColor colour;
};

// Hidden files are listed too, so a leftover with a dotted name would show up where a test expects
// an empty folder.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Lets a list of probes be a column of test data. The macro has to stand at global scope, which is
// why it follows the unnamed namespace.
Q_DECLARE_METATYPE(QList<Probe>)

class Test_pdfreformat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void laysPagesOntoThePaper_data();
    void laysPagesOntoThePaper();
    void keepsEveryPageAndTheTitle();
    void landsInTheTemporaryFolderUnderItsName();
    void neverReplacesTheSourceInTheTemporaryFolder();
    void unreadableInputGivesNothing_data();
    void unreadableInputGivesNothing();
    void encryptedInputGivesNothing();

    void settingsFromRecord_data();
    void settingsFromRecord();
    void defaultPaperFollowsTheLocale_data();
    void defaultPaperFollowsTheLocale();

private:
    // Inputs lie apart from the private temporary folder, so a result can take its source's own
    // name there and a listing of that folder shows nothing of the inputs.
    QString input(const QString &name) const { return m_root.filePath(QStringLiteral("inputs/") + name); }

    QTemporaryDir m_root;
};

void Test_pdfreformat::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Comes before the first question about the private temporary folder, so that the folder used
    // is one of the test's own.
    useThrowawayFolders(m_root);
    QVERIFY(!private_temp_dir().isEmpty());
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("inputs"))));
}

// Runs before each test function and each row of its data. A result left by an earlier row would
// occupy its file name and push the next one to another, and it would also show in the checks that
// nothing was written.
void Test_pdfreformat::init()
{
    QDir(private_temp_dir()).removeRecursively();
    QVERIFY(!choose_private_temp_dir().isEmpty());
}

void Test_pdfreformat::laysPagesOntoThePaper_data()
{
    QTest::addColumn<QPageSize>("paper");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QSizeF>("pageSize");
    QTest::addColumn<QList<Probe>>("probes");

    // A4 is 210 × 297 mm; at 72 points to 25.4 mm that is 595.28 × 841.89 points.
    const QSizeF a4(595.28, 841.89);
    // Fit: scaled by 0.7516 to 595 × 460 points, 191 points from the top.
    QTest::newRow("A4 portrait, fit") << QPageSize(QPageSize::A4) << QPageLayout::Portrait << true << a4
                                      << QList<Probe> {{{297, 421}, squareColour},
                                                       {{297, 150}, paperColour},
                                                       {{297, 780}, paperColour},
                                                       {{70, 421}, bandColour},
                                                       {{120, 421}, bandColour},
                                                       {{180, 421}, sheetColour},
                                                       {{297, 220}, sheetColour}};
    // Natural size: 792 × 612 points centred, 98 points cut off on either side, 115 from the top.
    QTest::newRow("A4 portrait, natural size") << QPageSize(QPageSize::A4) << QPageLayout::Portrait << false << a4
                                               << QList<Probe> {{{297, 421}, squareColour},
                                                                {{297, 80}, paperColour},
                                                                {{297, 800}, paperColour},
                                                                {{297, 150}, sheetColour},
                                                                {{50, 421}, bandColour},
                                                                {{120, 421}, sheetColour},
                                                                {{5, 421}, bandColour}};
    // Fit onto A5 landscape (595 × 420): scaled by 0.6855 to 543 × 420, 26 points from the left.
    QTest::newRow("A5 landscape, fit") << QPageSize(QPageSize::A5) << QPageLayout::Landscape << true
                                       << QSizeF(595.28, 419.53)
                                       << QList<Probe> {{{297, 210}, squareColour},
                                                        {{10, 210}, paperColour},
                                                        {{585, 210}, paperColour},
                                                        {{40, 210}, bandColour},
                                                        {{500, 100}, sheetColour}};
}

void Test_pdfreformat::laysPagesOntoThePaper()
{
    QFETCH(QPageSize, paper);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(bool, fit);
    QFETCH(QSizeF, pageSize);
    QFETCH(QList<Probe>, probes);

    const QString source = input(QStringLiteral("letter.pdf"));
    writeLetterLandscape(source, QStringLiteral("Letter"));
    // Kept to show afterwards that the source was only read.
    const QByteArray original = readFile(source);

    const std::optional<QString> result = reprintPDFFile(source, PageSettings {paper, orientation, fit});
    QVERIFY(result);
    QCOMPARE(readFile(source), original);

    QPdfDocument document;
    QCOMPARE(document.load(*result), QPdfDocument::Error::None);
    QCOMPARE(document.pageCount(), 1);
    const QSizeF size = document.pagePointSize(0);
    // Less than a point of difference is let through, since page sizes may be rounded to whole
    // points on the way.
    QVERIFY2(qAbs(size.width() - pageSize.width()) < 1 && qAbs(size.height() - pageSize.height()) < 1,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

    const QImage page = renderAtPoints(document, 0);
    for (const Probe &probe : probes) {
        const QColor actual = page.pixelColor(probe.at);
        // A miss leaves the function at once, so the message tells the position and both colours
        // of the first wrong probe.
        QVERIFY2(near(actual, probe.colour), qPrintable(QStringLiteral("at %1,%2: %3, expected %4")
                                                            .arg(probe.at.x())
                                                            .arg(probe.at.y())
                                                            .arg(describe(actual), describe(probe.colour))));
    }
}

void Test_pdfreformat::keepsEveryPageAndTheTitle()
{
    const QString source = input(QStringLiteral("report.pdf"));
    // The title differs from the file name, so a title made up from the name would not pass.
    writeLetterLandscape(source, QStringLiteral("Quarterly Report"), 3);

    const std::optional<QString> result =
        reprintPDFFile(source, PageSettings {QPageSize(QPageSize::A4), QPageLayout::Portrait, true});
    QVERIFY(result);
    QPdfDocument document;
    QCOMPARE(document.load(*result), QPdfDocument::Error::None);
    QCOMPARE(document.pageCount(), 3);
    QCOMPARE(document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Quarterly Report"));
    // The first page is the test page, so the green ones start at index 1. Fitted to A4 they cover
    // 191 to 651 from the top: the middle is green and 100 down is paper, which shows that the
    // later pages are scaled and centred as well.
    for (int page = 1; page < 3; ++page) {
        QVERIFY(qAbs(document.pagePointSize(page).height() - 841.89) < 1);
        const QImage image = renderAtPoints(document, page);
        QVERIFY(near(image.pixelColor(297, 421), secondPageColour));
        QVERIFY(near(image.pixelColor(297, 100), paperColour));
    }
}

void Test_pdfreformat::landsInTheTemporaryFolderUnderItsName()
{
    const QString source = input(QStringLiteral("Invoice 7.pdf"));
    writeLetterLandscape(source, QStringLiteral("Invoice"));

    // An empty record gives the default settings. Their paper depends on the locale, which does
    // not matter here because only the path and the bytes are checked.
    const std::optional<QString> first = reprintPDFFile(source, pageSettingsFrom({}));
    QVERIFY(first);
    QCOMPARE(*first, private_temp_dir() + QStringLiteral("/Invoice 7.pdf"));
    const QByteArray firstBytes = readFile(*first);

    // A second layout finds the first one there and leaves it alone.
    const std::optional<QString> second =
        reprintPDFFile(source, PageSettings {QPageSize(QPageSize::A5), QPageLayout::Portrait, false});
    QVERIFY(second);
    QVERIFY(*second != *first);
    // Only the folder of the second result is pinned down; its name just has to be another one.
    QCOMPARE(QFileInfo(*second).absolutePath(), private_temp_dir());
    QCOMPARE(readFile(*first), firstBytes);
}

void Test_pdfreformat::neverReplacesTheSourceInTheTemporaryFolder()
{
    // The source sits in the folder that results go to, under the very name its result would take.
    const QString source = private_temp_dir() + QStringLiteral("/scan.pdf");
    writeLetterLandscape(source, QStringLiteral("Scan"));
    const QByteArray original = readFile(source);

    const std::optional<QString> result =
        reprintPDFFile(source, PageSettings {QPageSize(QPageSize::A4), QPageLayout::Portrait, true});
    QVERIFY(result);
    QVERIFY(*result != source);
    QCOMPARE(readFile(source), original);
    QPdfDocument document;
    QCOMPARE(document.load(*result), QPdfDocument::Error::None);
    // The source is 792 points wide, so a width of 595 shows that the result is a new layout and
    // not a copy.
    QVERIFY(qAbs(document.pagePointSize(0).width() - 595.28) < 1);
}

void Test_pdfreformat::unreadableInputGivesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: no file at all

    QTest::newRow("missing") << QStringLiteral("missing.pdf") << QByteArray();
    // An empty string literal gives a byte array that is empty but not null, so this row does
    // create a file, of zero bytes, unlike the one before it.
    QTest::newRow("empty") << QStringLiteral("empty.pdf") << QByteArray("");
    QTest::newRow("text") << QStringLiteral("notes.pdf") << QByteArray("Just some notes,\nnot a document.\n");
    // Has the opening and closing marks of a PDF but no objects or pages, so looking at the first
    // bytes alone would not turn it down.
    QTest::newRow("header only") << QStringLiteral("header.pdf") << QByteArray("%PDF-1.4\n%%EOF\n");
}

void Test_pdfreformat::unreadableInputGivesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString source = input(name);
    QFile::remove(source);
    if (!content.isNull())
        QVERIFY(writeFile(source, content));

    // Has to be announced before the call. An announced message that never comes fails the test,
    // so this checks that the warning is given as well as keeping it out of the log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to read .* as a PDF document")));
    QCOMPARE(reprintPDFFile(source, pageSettingsFrom({})), std::optional<QString>());
    // init() left the folder empty, so a partly written result would be seen here.
    QCOMPARE(namesIn(private_temp_dir()), QStringList());
}

void Test_pdfreformat::encryptedInputGivesNothing()
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        QSKIP("qpdf is not installed");
    const QString plain = input(QStringLiteral("plain.pdf"));
    const QString locked = input(QStringLiteral("locked.pdf"));
    writeLetterLandscape(plain, QStringLiteral("Secret"));
    QFile::remove(locked);
    QProcess process;
    // The two passwords and the key length belong to the encryption option, and the double dash
    // ends them before the input and output paths. Because the user password is not empty, the
    // document cannot be opened without it.
    process.start(qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user-secret"), QStringLiteral("owner-secret"),
                         QStringLiteral("256"), QStringLiteral("--"), plain, locked});
    // Also false when the program could not be started, so the exit code below is that of a
    // finished run.
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to read .*locked.pdf as a PDF document")));
    QCOMPARE(reprintPDFFile(locked, pageSettingsFrom({})), std::optional<QString>());
    QCOMPARE(namesIn(private_temp_dir()), QStringList());
}

void Test_pdfreformat::settingsFromRecord_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QPageSize::PageSizeId>("paper");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QString>("logged"); // empty: nothing

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTest::newRow("nothing given") << QVariantMap() << QPageSize::A4 << QPageLayout::Portrait << true << QString();
    // Each value differs from its default of A4, portrait and fitted, so a key that was ignored
    // would show.
    QTest::newRow("all given") << QVariantMap {{QStringLiteral("paper"), QStringLiteral("Letter")},
                                               {QStringLiteral("orientation"), QStringLiteral("landscape")},
                                               {QStringLiteral("fit_to_page"), false}}
                               << QPageSize::Letter << QPageLayout::Landscape << false << QString();
    QTest::newRow("case does not matter") << QVariantMap {{QStringLiteral("paper"), QStringLiteral("a5")},
                                                          {QStringLiteral("orientation"), QStringLiteral("Landscape")}}
                                          << QPageSize::A5 << QPageLayout::Landscape << true << QString();
    QTest::newRow("legal") << QVariantMap {{QStringLiteral("paper"), QStringLiteral("Legal")}} << QPageSize::Legal
                           << QPageLayout::Portrait << true << QString();
    QTest::newRow("paper by its long name")
        << QVariantMap {{QStringLiteral("paper"), QPageSize::name(QPageSize::Letter)}} << QPageSize::Letter
        << QPageLayout::Portrait << true << QString();
    // A Boolean stored as text has to be read by its meaning: a non-empty string does not count as
    // true just for being there.
    QTest::newRow("fit as text") << QVariantMap {{QStringLiteral("fit_to_page"), QStringLiteral("false")}}
                                 << QPageSize::A4 << QPageLayout::Portrait << false << QString();
    // A value that is not known falls back to its default with a warning that quotes it, and the
    // record still gives usable settings.
    QTest::newRow("unknown paper") << QVariantMap {{QStringLiteral("paper"), QStringLiteral("Napkin")}}
                                   << QPageSize::A4 << QPageLayout::Portrait << true
                                   << QStringLiteral("unknown paper \"Napkin\": using A4");
    QTest::newRow("unknown orientation") << QVariantMap {{QStringLiteral("orientation"), QStringLiteral("diagonal")}}
                                         << QPageSize::A4 << QPageLayout::Portrait << true
                                         << QStringLiteral("unknown orientation \"diagonal\": using portrait");
}

void Test_pdfreformat::settingsFromRecord()
{
    QFETCH(QVariantMap, record);
    QFETCH(QPageSize::PageSizeId, paper);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(bool, fit);
    QFETCH(QString, logged);

    // Rows without a usable paper expect A4, which is the default for this locale. Setting it here
    // keeps them independent of the machine's own.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
    const PageSettings settings = pageSettingsFrom(record);
    QCOMPARE(settings.paper.id(), paper);
    QCOMPARE(settings.orientation, orientation);
    QCOMPARE(settings.fitToPage, fit);
}

void Test_pdfreformat::defaultPaperFollowsTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QPageSize::PageSizeId>("paper");

    // The first two rows share their language and differ in territory, so it is the territory that
    // has to decide the paper.
    QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << QPageSize::Letter;
    QTest::newRow("United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QPageSize::A4;
    QTest::newRow("France") << QLocale(QLocale::French, QLocale::France) << QPageSize::A4;
}

void Test_pdfreformat::defaultPaperFollowsTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QPageSize::PageSizeId, paper);
    QLocale::setDefault(locale);
    QCOMPARE(pageSettingsFrom({}).paper.id(), paper);
    // Takes the row's locale off the process again once the paper has matched.
    QLocale::setDefault(QLocale::c());
}

// A QCoreApplication is enough, since the pages are drawn with filled rectangles only. Drawing
// text would need fonts and with them a QGuiApplication.
QTEST_GUILESS_MAIN(Test_pdfreformat)
#include "tst_pdfreformat.moc"
