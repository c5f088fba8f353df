#include "scripting/screencapture.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/tempdir.h"
#include "platform/desktopservices.h"
#include "platform/screencapturetool.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

const QString captureSuffix = QStringLiteral("-D3F2UG-ScreenShot.png");
const QString destinationKey = QStringLiteral("screenshot_destination_name");
const QString commandKey = QStringLiteral("screencapture_command");

// Screens are laid out at 96 logical pixels per inch; a page of that size shows the capture as
// large as it was on the screen.
constexpr int screenDpi = 96;
constexpr qreal pointsPerInch = 72.0;

// One page the size of the image, the image filling it.
bool writeImagePdf(const QString &imagePath, const QString &pdfPath)
{
    const QImage image(imagePath);
    if (image.isNull())
        return false;
    const QSizeF points(image.width() * pointsPerInch / screenDpi, image.height() * pointsPerInch / screenDpi);
    const QPageSize pageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
    bool written = false;
    {
        QPdfWriter writer(pdfPath);
        writer.setResolution(screenDpi);
        writer.setCreator(QStringLiteral("Tolvaran"));
        if (writer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF()))) {
            QPainter painter;
            if (painter.begin(&writer)) {
                // Screens show text and sharp edges: no JPEG.
                painter.setRenderHint(QPainter::LosslessImageRendering);
                // The page is a whole number of points; the image is stretched by less than a
                // pixel to cover it exactly.
                const QRectF page = writer.pageLayout().fullRect(QPageLayout::Point);
                const qreal scale = screenDpi / pointsPerInch;
                painter.drawImage(QRectF(0, 0, page.width() * scale, page.height() * scale), image);
                written = painter.end();
            }
        }
    }
    if (!written)
        QFile::remove(pdfPath);
    return written;
}

// Whether the text the shell printed is one of our captures: "<number>-D3F2UG-ScreenShot.png"
// directly in the folder, a regular file.
bool isOurCapture(const QString &path, const QString &folder)
{
    if (!path.startsWith(folder + QLatin1Char('/')) || !path.endsWith(captureSuffix))
        return false;
    const QString number = path.mid(folder.size() + 1).chopped(captureSuffix.size());
    if (number.isEmpty() || !std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

} // namespace

ScreenCapture::ScreenCapture(Settings &settings, ProcessCallback process, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_process(std::move(process))
{
}

void ScreenCapture::takeScreenShot()
{
    const QString folder = private_temp_dir();
    if (folder.isEmpty())
        return;
    // The shell names the file with its own process number, so every capture has a name of its own.
    const QString pathWord = shell_quoted(folder + QLatin1Char('/')) + QStringLiteral("\"$$\"") + shell_quoted(captureSuffix);
    const std::optional<QString> capture = screen_capture_command_for_word(pathWord, m_settings.stringForKey(commandKey));
    if (!capture)
        return;
    const std::optional<QString> printed = eval_shell(*capture + QStringLiteral(" && printf '%s\\n' ") + pathWord);
    if (!printed || !isOurCapture(*printed, folder))
        return;
    const QString png = *printed;
    QString pdf = png;
    pdf.replace(pdf.size() - 4, 4, QStringLiteral(".pdf"));
    const bool converted = writeImagePdf(png, pdf);
    QFile::remove(png);
    if (!converted) {
        log_line(QStringLiteral("cannot turn the screen capture %1 into %2").arg(png, pdf));
        return;
    }
    if (!QFileInfo(pdf).isFile())
        return;
    QTimer::singleShot(0, this, [this, pdf] { processScreenShop(pdf); });
}

void ScreenCapture::processScreenShop(const QString &path)
{
    if (m_process)
        m_process({path}, m_settings.stringForKey(destinationKey));
}
