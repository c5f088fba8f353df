// Compression of an image-heavy PDF, measured in one run against two baselines: compress_pdf,
// Ghostscript alone with its /ebook preset, and qpdf's lossless recompression with object streams.
// Each method works on a fresh copy; sizes are exact, times are the median wall time of the runs.
//
// Usage: bench_compress_pdf [--pages N] [--runs N] [FILE.pdf]
// Without FILE it builds its own document: N pages (10) of photograph-like images at 300 dpi.

#include "foundation/tempdir.h"
#include "workflows/pdfoperations.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Bilinear value noise over a grid of random values: smooth at coarse cells, texture at fine ones.
class ValueNoise
{
public:
    // A row of n cells has n + 1 corners, so 6 cells take 7 x 7 = 49 values and 90 cells take
    // 8281. The values are drawn from the caller's generator, so the order in which noises are
    // built decides what each contains.
    ValueNoise(int cells, QRandomGenerator &random) : m_cells(cells), m_values(size_t((cells + 1) * (cells + 1)))
    {
        for (double &value : m_values)
            value = random.generateDouble();
    }
    // Blends the four corners around the point, first along x and then along y. With 6 cells, x =
    // 0.25 gives gx = 1.5, so ix = 1 and fx = 0.5: halfway between grid columns 1 and 2. As a
    // weighted mean of the corners, the result stays within their range of 0 to 1.
    double at(double x, double y) const   // x, y in [0, 1)
    {
        const double gx = x * m_cells;
        const double gy = y * m_cells;
        // Keeps ix + 1 inside the grid even if x reaches 1 or rounding takes gx up to m_cells.
        const int ix = std::min(int(gx), m_cells - 1);
        const int iy = std::min(int(gy), m_cells - 1);
        const double fx = gx - ix;
        const double fy = gy - iy;
        const auto v = [&](int cx, int cy) { return m_values[size_t(cy * (m_cells + 1) + cx)]; };
        const double top = v(ix, iy) * (1 - fx) + v(ix + 1, iy) * fx;
        const double bottom = v(ix, iy + 1) * (1 - fx) + v(ix + 1, iy + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }

private:
    int m_cells;
    std::vector<double> m_values;
};

// Something a camera could have taken: large soft shapes, finer texture, sensor noise.
QImage photograph(int width, int height, quint32 seed)
{
    // A fixed seed makes the picture repeatable: the same size and seed give the same pixels, so
    // runs of the benchmark compare like with like.
    QRandomGenerator random(seed);
    // One noise per colour channel, so the hues drift independently. The texture below is shared
    // by the three channels and changes brightness only.
    const ValueNoise shapes[3] = {ValueNoise(6, random), ValueNoise(6, random), ValueNoise(6, random)};
    const ValueNoise texture(90, random);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            // Centred on zero, so the texture shifts a pixel by at most 20 either way.
            const double detail = 40 * (texture.at(fx, fy) - 0.5);
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                // The shape spans 10 to 245, and the last term adds noise from -8 to 8, drawn anew
                // for each channel. Together with the texture the sum can run from about -18 to
                // 273, hence the clamp.
                const double value = 235 * shapes[c].at(fx, fy) + 10 + detail + int(random.bounded(17)) - 8;
                channel[c] = std::clamp(int(value), 0, 255);
            }
            line[x] = qRgb(channel[0], channel[1], channel[2]);
        }
    }
    return image;
}

void writeDocument(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Compression benchmark"));
    // Declared after the writer, so it is destroyed first and the PDF is finished when the
    // function returns. The resolution and page size are set before it, because its coordinates
    // follow them.
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    for (int index = 0; index < pages; ++index) {
        // The painter starts on a first page already, so a new one is begun only between pages.
        if (index > 0)
            writer.newPage();
        // At 300 units to the inch this leaves half an inch at the top and sides and two inches at
        // the bottom for the caption.
        const QRect picture = page.adjusted(150, 150, -150, -600);
        // The image is made exactly as large as its target, so one pixel covers one unit and
        // nothing is scaled. A seed per page keeps the pictures different, so no method can gain
        // by storing one image for several pages.
        painter.drawImage(picture, photograph(picture.width(), picture.height(), quint32(index + 1)));
        painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 11));
        // The text starts 550 units above the bottom of the page, 50 below the picture.
        painter.drawText(page.adjusted(150, page.height() - 550, -150, -150), Qt::TextWordWrap,
                         QStringLiteral("Plate %1. A generated photograph, drawn at 300 dots per inch.").arg(index + 1));
    }
}

// Waits without a time limit. Standard error passes through to the user, while standard output is
// read and dropped so it cannot mix with the table. A program that cannot start or that crashes
// gives false, like an exit status outside goodStatuses.
bool runTool(const QString &program, const QStringList &arguments, const QList<int> &goodStatuses = {0})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return false;
    process.readAllStandardOutput();
    return goodStatuses.contains(process.exitCode());
}

struct Result
{
    QString method;
    qint64 size = 0;
    double seconds = 0;
    bool valid = false;
};

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QGuiApplication is constructed, which picks the platform. The offscreen
    // one needs no display; a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("compress_pdf against gs /ebook and qpdf on an image-heavy PDF"));
    parser.addHelpOption();
    const QCommandLineOption pagesOption(QStringLiteral("pages"), QStringLiteral("pages of the generated document"),
                                         QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("runs of each method"), QStringLiteral("N"),
                                        QStringLiteral("3"));
    parser.addOption(pagesOption);
    parser.addOption(runsOption);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("PDF to measure instead of a generated one"));
    parser.process(app);
    // toInt gives 0 for text that is not a number, so such input, zero and negative values all
    // become 1.
    const int pages = std::max(1, parser.value(pagesOption).toInt());
    // At least one run is also what keeps the list of times in measure from being empty when the
    // median is taken.
    const int runs = std::max(1, parser.value(runsOption).toInt());

    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    // qpdf serves twice, as a measured method and as the checker of every result.
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (gs.isEmpty() || qpdf.isEmpty()) {
        std::fprintf(stderr, "gs and qpdf are needed on PATH\n");
        return 1;
    }
    QTemporaryDir work(private_temp_dir() + QStringLiteral("/bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "no working folder\n");
        return 1;
    }

    QString original = work.filePath(QStringLiteral("original.pdf"));
    if (!parser.positionalArguments().isEmpty()) {
        // The given file is only read; all methods work on copies inside the temporary folder,
        // which is removed when main returns.
        if (!QFile::copy(parser.positionalArguments().constFirst(), original)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(parser.positionalArguments().constFirst()));
            return 1;
        }
    } else {
        QElapsedTimer timer;
        timer.start();
        writeDocument(original, pages);
        std::printf("generated %d pages of 300 dpi photographs in %.1f s\n", pages, timer.elapsed() / 1000.0);
    }
    const qint64 originalSize = QFileInfo(original).size();
    const QString copy = work.filePath(QStringLiteral("measured.pdf"));
    const QString output = work.filePath(QStringLiteral("output.pdf"));

    // Runs the method `runs` times on fresh copies; the file it leaves at `result` is measured.
    const auto measure = [&](const QString &method, const QString &result, const std::function<bool()> &step) {
        Result measured{method};
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            // QFile::copy does not overwrite, so the copy of the last run must go first. Removing
            // the output keeps a failed step from being measured by an earlier run's file. All of
            // this happens before the timer starts.
            QFile::remove(copy);
            QFile::remove(output);
            QFile::copy(original, copy);
            QElapsedTimer timer;
            timer.start();
            const bool ran = step();
            // The time of a failed step is recorded too; the failure shows on standard error.
            times.push_back(timer.nsecsElapsed() / 1e9);
            if (!ran)
                std::fprintf(stderr, "%s failed\n", qPrintable(method));
        }
        std::sort(times.begin(), times.end());
        // The middle of the sorted times: index 1 of 3 runs. For an even number it is the upper of
        // the two middle ones, index 2 of 4.
        measured.seconds = times[times.size() / 2];
        // Size and validity come from the file the last run left; a missing file has size 0.
        measured.size = QFileInfo(result).size();
        // Only status 0 is accepted here, so a file that qpdf opens with warnings is shown as not
        // valid.
        measured.valid = runTool(qpdf, {QStringLiteral("--check"), result});
        return measured;
    };

    std::vector<Result> results;
    // This method changes the copy in place, so the copy is also the result; the other two leave
    // it alone and write to output.
    results.push_back(measure(QStringLiteral("compress_pdf"), copy, [&] {
        compress_pdf(copy, true);
        return true;
    }));
    // The time includes starting the process, as it does for qpdf below.
    results.push_back(measure(QStringLiteral("gs -dPDFSETTINGS=/ebook"), output, [&] {
        return runTool(gs, {QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-dPDFSETTINGS=/ebook"),
                            QStringLiteral("-dCompatibilityLevel=1.5"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                            QStringLiteral("-dNOPAUSE"), QStringLiteral("-dQUIET"), QStringLiteral("-sOutputFile=") + output,
                            QStringLiteral("-f") + copy});
    }));
    results.push_back(measure(QStringLiteral("qpdf --recompress-flate --object-streams=generate"), output, [&] {
        // Status 3: written, with warnings.
        return runTool(qpdf, {QStringLiteral("--recompress-flate"), QStringLiteral("--object-streams=generate"), copy, output},
                       {0, 3});
    }));
    // Position 1 is the Ghostscript entry, so the order of the three calls above matters. The
    // reference stays valid because nothing is added to the vector after this.
    const Result &baseline = results.at(1);

    std::printf("original: %lld bytes; median of %d runs each\n\n", static_cast<long long>(originalSize), runs);
    std::printf("%-50s %12s %9s %12s %12s %12s %6s\n", "method", "bytes", "seconds", "size/orig", "size/ebook",
                "time/ebook", "valid");
    for (const Result &result : results) {
        // Below 1 means smaller or faster than the reference: 0.25 under size/orig is a quarter of
        // the original. The Ghostscript row shows 1.000 in both ebook columns.
        std::printf("%-50s %12lld %9.3f %12.4f %12.3f %12.3f %6s\n", qPrintable(result.method),
                    static_cast<long long>(result.size), result.seconds, double(result.size) / double(originalSize),
                    double(result.size) / double(baseline.size), result.seconds / baseline.seconds,
                    result.valid ? "yes" : "NO");
    }
    return 0;
}
