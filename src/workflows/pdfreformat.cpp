/*
 * Produces a copy of a PDF in which each page is a picture of the original page, placed on chosen
 * paper. A script's values become PageSettings first; reprintPDFFile then loads the document,
 * claims a new file and lets drawPage paint the pages one after another through a single painter.
 * Lengths stay in points until drawPage converts them to pixels for rendering. The PDF writer has
 * to be destroyed before the file is closed and its error state read, and a failed output is
 * deleted.
 */
#include "workflows/pdfreformat.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/tempdir.h"

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfWriter>

#include <cmath>
#include <memory>

namespace {

constexpr double pointsPerInch = 72.0;
// Serves both as the writer's resolution and as the upper limit for page images, so an unreduced
// image maps about one to one onto the writer's pixels.
constexpr double renderDpi = 300.0;
// A page image larger than this is rendered at a lower resolution (96 MB at four bytes a pixel
// covers A3 at 300 dpi).
constexpr double maxPagePixels = 24.0 * 1024 * 1024;
// Names tried for the output before giving up: the document's own, then "name N.pdf".
constexpr int maxOutputAttempts = 100;


// Opens a new file for the output, never replacing anything (the source may lie in the same folder).
std::unique_ptr<QFile> createOutput(const QString &folder, const QString &name)
{
    QString path = folder + QLatin1Char('/') + name;
    for (int attempt = 0; attempt < maxOutputAttempts; ++attempt) {
        auto file = std::make_unique<QFile>(path);
        // NewOnly joins the test for an existing file and the creation in one step, so a file that
        // appears at the same moment is not overwritten.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        // Opening failed although nothing has the name, so the cause lies elsewhere, such as a
        // missing folder or permissions, and another name would not help.
        if (!file->exists()) {
            log_line(QStringLiteral("unable to create %1: %2").arg(path, file->errorString()));
            return nullptr;
        }
        // Starts again from the document's own name, so numbers do not pile up. The loop is still
        // needed because another process can take the returned name before it is opened.
        path = mk_unique_filename(folder + QLatin1Char('/') + name);
    }
    log_line(QStringLiteral("unable to find a free name for %1 in %2").arg(name, folder));
    return nullptr;
}

// Draws one page of the document into the sheet (both in points), scaled to fit or at its natural
// size, centred; only the part on the sheet is rendered.
bool drawPage(QPdfDocument &document, int page, QPainter &painter, const QRectF &sheet, bool fitToPage)
{
    const QSizeF source = document.pagePointSize(page);
    if (source.isEmpty())
        return true; // nothing to draw: the sheet stays blank
    // The smaller ratio makes both sides fit. A 595 x 842 page on a 612 x 792 sheet has ratios
    // 1.029 and 0.941, so it is drawn about 560 x 792. Small pages are enlarged in the same way.
    const double scale = fitToPage ? qMin(sheet.width() / source.width(), sheet.height() / source.height()) : 1.0;
    const QSizeF drawnSize = source * scale;
    // At natural size the corner can be negative: a page 842 points wide on a sheet 595 wide
    // starts at -123.5, and the intersection below cuts both sides equally.
    const QRectF drawn(sheet.center() - QPointF(drawnSize.width() / 2, drawnSize.height() / 2), drawnSize);
    const QRectF visible = drawn & sheet;
    if (visible.isEmpty())
        return true;

    double dpi = renderDpi;
    const double pixels = visible.width() * visible.height() * (dpi / pointsPerInch) * (dpi / pointsPerInch);
    // The pixel count grows with the square of the resolution, hence the root: four times the
    // limit halves 300 dpi to 150. The visible part alone is counted, so a huge page cut by a
    // small sheet keeps its full resolution.
    if (pixels > maxPagePixels)
        dpi *= std::sqrt(maxPagePixels / pixels);
    const double pixelsPerPoint = dpi / pointsPerInch;

    // The size of the whole page in pixels, even when part of it is cut off. A very thin page
    // could round to zero, so each side is at least one pixel.
    const QSize scaledSize((drawn.size() * pixelsPerPoint).toSize().expandedTo(QSize(1, 1)));
    // The visible part in pixels measured from the page's own corner. It is widened to whole
    // pixels so no edge is lost, then limited to the page because that widening can pass its
    // border.
    const QRect clip = QRectF((visible.topLeft() - drawn.topLeft()) * pixelsPerPoint, visible.size() * pixelsPerPoint)
                           .toAlignedRect()
                           .intersected(QRect(QPoint(0, 0), scaledSize));
    if (clip.isEmpty())
        return true;
    QPdfDocumentRenderOptions options;
    options.setScaledSize(scaledSize);
    options.setScaledClipRect(clip);
    QImage image = document.render(page, clip.size(), options);
    if (image.isNull())
        return false;
    // Pages leave their background transparent; on paper it is white, and an opaque image keeps
    // the output free of a mask.
    {
        // The inner block ends this painter before convertTo changes the image it paints on.
        QPainter background(&image);
        background.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        background.fillRect(image.rect(), Qt::white);
    }
    image.convertTo(QImage::Format_RGB32);

    // Computed back from the whole-pixel clip, not from the visible rectangle, so the rounding
    // neither stretches nor shifts the picture.
    const QRectF target(drawn.topLeft() + QPointF(clip.topLeft()) / pixelsPerPoint, QSizeF(clip.size()) / pixelsPerPoint);
    painter.drawImage(target, image);
    return true;
}

} // namespace

std::optional<QPageSize> paperNamed(const QString &text)
{
    for (int i = 0; i <= int(QPageSize::LastPageSize); ++i) {
        const auto id = static_cast<QPageSize::PageSizeId>(i);
        // Custom stands for no particular size, so it can't be the answer to a name.
        if (id == QPageSize::Custom)
            continue;
        if (QPageSize::key(id).compare(text, Qt::CaseInsensitive) == 0
            || QPageSize::name(id).compare(text, Qt::CaseInsensitive) == 0)
            return QPageSize(id);
    }
    return std::nullopt;
}

QPageSize localePaper()
{
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                          : QPageSize::A4);
}

PageSettings pageSettingsFrom(const QVariantMap &values)
{
    // The defaults are set first; each value below replaces its own field when it is understood,
    // so one bad value does not affect the others.
    PageSettings settings {localePaper(), QPageLayout::Portrait, true};

    const QString paper = values.value(QStringLiteral("paper")).toString().trimmed();
    if (!paper.isEmpty()) {
        if (const std::optional<QPageSize> named = paperNamed(paper))
            settings.paper = *named;
        else
            log_line(QStringLiteral("unknown paper \"%1\": using %2").arg(paper, settings.paper.key()));
    }

    const QString orientation = values.value(QStringLiteral("orientation")).toString().trimmed();
    if (orientation.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0)
        settings.orientation = QPageLayout::Landscape;
    else if (!orientation.isEmpty() && orientation.compare(QLatin1String("portrait"), Qt::CaseInsensitive) != 0)
        log_line(QStringLiteral("unknown orientation \"%1\": using portrait").arg(orientation));

    const QVariant fit = values.value(QStringLiteral("fit_to_page"));
    // A null counts as missing and keeps the default. Text follows QVariant's rule: empty, "0" and
    // "false" are false, other text is true.
    if (fit.isValid() && !fit.isNull())
        settings.fitToPage = fit.toBool();
    return settings;
}

std::optional<QString> reprintPDFFile(const QString &pdfPath, const PageSettings &settings)
{
    QPdfDocument document;
    const QPdfDocument::Error loaded = document.load(pdfPath);
    // Checked before an output file is created, so an unreadable document leaves nothing in the
    // temporary folder.
    if (loaded != QPdfDocument::Error::None || document.pageCount() < 1) {
        log_line(QStringLiteral("unable to read %1 as a PDF document (%2)").arg(pdfPath).arg(int(loaded)));
        return std::nullopt;
    }

    const QString folder = private_temp_dir();
    if (folder.isEmpty()) {
        log_line(QStringLiteral("no temporary folder to lay out %1 in").arg(pdfPath));
        return std::nullopt;
    }
    const std::unique_ptr<QFile> output = createOutput(folder, path_basename(pdfPath));
    if (!output)
        return std::nullopt;
    // Kept for the removal after a failure and for the result; the QFile object itself ends with
    // this function, while the file stays.
    const QString outputPath = output->fileName();

    // A default-constructed PageSettings holds an invalid paper, which is replaced here.
    const QPageSize paper = settings.paper.isValid() ? settings.paper : localePaper();
    const QPageLayout layout(paper, settings.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    bool written = true;
    {
        // The block's end destroys the writer while the file is still open, because the writer
        // uses the device without owning it.
        QPdfWriter writer(output.get());
        writer.setTitle(document.metaData(QPdfDocument::MetaDataField::Title).toString());
        const QString creator = document.metaData(QPdfDocument::MetaDataField::Creator).toString();
        if (!creator.isEmpty())
            writer.setCreator(creator);
        writer.setResolution(int(renderDpi));
        writer.setPageLayout(layout);

        QPainter painter;
        if (!painter.begin(&writer)) {
            written = false;
        } else {
            // Painter units are the writer's device pixels; pages are laid out in points.
            painter.scale(writer.resolution() / pointsPerInch, writer.resolution() / pointsPerInch);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The rectangle already has the orientation applied: A4 landscape is 842 x 595 points.
            const QRectF sheet = layout.fullRect(QPageLayout::Point);
            for (int page = 0; page < document.pageCount() && written; ++page) {
                // Beginning the painter has already started the first sheet, so a new one is
                // needed just between pages; one before the first would leave a blank sheet.
                if (page > 0)
                    writer.newPage();
                written = drawPage(document, page, painter, QRectF(QPointF(0, 0), sheet.size()), settings.fitToPage);
            }
            painter.end();
        }
    }
    // Closing flushes buffered data, so an error such as a full disk may show up only now; the
    // check has to follow it.
    output->close();
    if (!written || output->error() != QFileDevice::NoError) {
        log_line(QStringLiteral("unable to write %1 laid out again: %2").arg(pdfPath, output->errorString()));
        QFile::remove(outputPath);
        return std::nullopt;
    }
    return outputPath;
}
