/*
 * Drives screen capture from the request to the handed-over PDF, with a shell command or a fake
 * tool copying a known picture in place of a real capture. takeScreenShot has the picture written
 * to the private temporary folder, and the finished PDF reaches the callback on a later turn of
 * the event loop, where the tests record path and destination. One temporary root serves the whole
 * run, while settings and capture object are made anew before each test function and row. The
 * tests check the handed files, the destination, the pixels on the page, and that failures leave
 * no files behind.
 */
#include "scripting/screencapture.h"

#include "foundation/settings.h"
#include "foundation/tempdir.h"
#include "intake/jobinfo.h"
#include "platform/screencapturetool.h"
#include "support/imagepixels.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString commandKey = u"screencapture_command"_s;
const QString destinationKey = u"screenshot_destination_name"_s;
// The command goes through a shell, with %f replaced by the file to write. It stands unquoted here
// although the temporary folder's path holds spaces and quotes, so the replacement itself has to
// be quoted.
const QString copySample = uR"(cp -- "$FAKE_CAPTURE_SAMPLE" %f)"_s;

// Columns 20 to 43 and rows 40 to 63: inside the red half and clear of the white corner. Half of
// its 576 pixels, 288, are black.
const QRect checkerArea(20, 40, 24, 24);

// 120 × 88 pixels, a page of 90 × 66 points: red on the left, blue on the right, a white square
// in the top left corner and a one-pixel black and white checkerboard, as sharp as text on a
// screen, in the red.
QImage sampleImage()
{
    QImage image(120, 88, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor colour = x < 60 ? QColor(Qt::red) : QColor(Qt::blue);
            if (x < 20 && y < 20)
                colour = Qt::white;
            // Checked last so that it wins over the red beneath it.
            if (checkerArea.contains(x, y))
                colour = (x + y) % 2 ? Qt::white : Qt::black;
            image.setPixelColor(x, y, colour);
        }
    }
    return image;
}

// Lossless rendering leaves a few levels to the renderer's rounding, far less than JPEG changes.
bool near(QRgb pixel, QRgb expected)
{
    // Applied to each channel separately. A shift of 8 levels passes, while a neighbouring black
    // and white pixel blurred together would be off by far more.
    const int tolerance = 8;
    return qAbs(qRed(pixel) - qRed(expected)) <= tolerance && qAbs(qGreen(pixel) - qGreen(expected)) <= tolerance
           && qAbs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// What one call of the capture callback was given.
struct Handed
{
    QStringList paths;
    QString destination;
};

} // namespace

class Test_screencapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoJobsInARowGiveTwoFiles();
    void jobWaitsForTheNextTurnOfTheLoop();
    void theDestinationComesFromTheSetting_data();
    void theDestinationComesFromTheSetting();
    void theJobIsTitledCurrentScreenshot();
    void thePageShowsTheCapture();
    void failedCaptureLeavesNothing_data();
    void failedCaptureLeavesNothing();
    void aVanishedCaptureSchedulesNothing();
    void theToolOnPath_data();
    void theToolOnPath();

private:
    // Runs the event loop until everything queued so far has been delivered.
    static void drainQueuedCalls();
    // Files in the private temporary folder.
    static QStringList temporaryFiles();

    // Declared before the objects that use it, and likewise the settings before the capture,
    // because members are destroyed in reverse order and the capture is built on a reference to
    // the settings.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ScreenCapture> m_capture;
    QList<Handed> m_handed;
};

void Test_screencapture::initTestCase()
{
    // The private temporary folder lies below quotes and spaces.
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/screen 'shot' \"q\" $x-XXXXXX"_s);
    QVERIFY(m_root->isValid());
    // Must come before private_temp_dir is asked for, so that the captures land below the
    // throwaway root.
    useThrowawayFolders(*m_root);
    QVERIFY(private_temp_dir().contains(u"'shot' \"q\""_s));
    const QString sample = m_root->filePath(u"sample.png"_s);
    QVERIFY(sampleImage().save(sample, "PNG"));
    // Put into the process environment because the capture commands run as child processes and
    // inherit it.
    qputenv("FAKE_CAPTURE_SAMPLE", QFile::encodeName(sample));
}

void Test_screencapture::init()
{
    m_handed.clear();
    m_settings = std::make_unique<Settings>(m_root->filePath(u"settings.conf"_s));
    m_settings->setValue(commandKey, copySample);
    // The settings file has the same path for each test, so a destination stored by an earlier one
    // has to be removed.
    m_settings->removeValue(destinationKey);
    m_capture = std::make_unique<ScreenCapture>(*m_settings, [this](const QStringList &paths, const QString &destination) {
        m_handed << Handed {paths, destination};
    });
}

void Test_screencapture::cleanup()
{
    // The capture goes first, so that init can replace the settings it refers to without leaving
    // it a dangling reference.
    m_capture.reset();
    // Emptying the folder lets the next test count files without seeing those of this one.
    for (const QString &name : temporaryFiles())
        QFile::remove(QDir(private_temp_dir()).filePath(name));
}

void Test_screencapture::drainQueuedCalls()
{
    bool reached = false;
    // A zero timer fires once the loop runs, and QTRY_VERIFY keeps the loop running until it has.
    // This lets a test assert that nothing was delivered, which waiting for a result cannot do.
    QTimer::singleShot(0, [&reached] { reached = true; });
    QTRY_VERIFY(reached);
}

QStringList Test_screencapture::temporaryFiles()
{
    // Hidden files are listed too, so a leftover whose name starts with a dot would be noticed.
    return QDir(private_temp_dir()).entryList(QDir::Files | QDir::Hidden);
}

void Test_screencapture::twoJobsInARowGiveTwoFiles()
{
    // Both requests are made before the event loop runs, so the second must neither replace the
    // first nor reuse its file name.
    m_capture->takeScreenShot();
    m_capture->takeScreenShot();
    QTRY_COMPARE(m_handed.size(), 2);

    // The folder's path contains characters such as $ that mean something in a pattern, so it is
    // escaped.
    const QRegularExpression form(u"^"_s + QRegularExpression::escape(private_temp_dir())
                                  + u"/[0-9]+-D3F2UG-ScreenShot\\.pdf$"_s);
    QCOMPARE(m_handed[0].paths.size(), 1);
    QCOMPARE(m_handed[1].paths.size(), 1);
    const QString first = m_handed[0].paths.first();
    const QString second = m_handed[1].paths.first();
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    QVERIFY(QFileInfo(first).isFile());
    QVERIFY(QFileInfo(second).isFile());
    // The PNG the tool wrote does not stay behind.
    QStringList expected {QFileInfo(first).fileName(), QFileInfo(second).fileName()};
    // entryList returns names sorted, so the expected names are sorted the same way before
    // comparing.
    expected.sort();
    QCOMPARE(temporaryFiles(), expected);
}

void Test_screencapture::jobWaitsForTheNextTurnOfTheLoop()
{
    m_capture->takeScreenShot();
    // Nothing may be handed over from inside takeScreenShot; the caller gets control back first.
    QCOMPARE(m_handed.size(), 0);
    drainQueuedCalls();
    QCOMPARE(m_handed.size(), 1);
}

void Test_screencapture::theDestinationComesFromTheSetting_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unset: the chooser") << QVariant() << QString();
    QTest::newRow("a name") << QVariant(u"Dropbox"_s) << u"Dropbox"_s;
    QTest::newRow("an identifier") << QVariant(u"x-coredata://ABCD/Destination/p7"_s) << u"x-coredata://ABCD/Destination/p7"_s;
}

void Test_screencapture::theDestinationComesFromTheSetting()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, expected);
    // An invalid value stands for a setting that is absent, which init has already arranged.
    if (setting.isValid())
        m_settings->setValue(destinationKey, setting);

    m_capture->takeScreenShot();
    QTRY_COMPARE(m_handed.size(), 1);
    QCOMPARE(m_handed[0].destination, expected);

    // The setting is read when the file is handed on, not when it was captured.
    m_settings->setValue(destinationKey, u"Later"_s);
    // Called directly, this hands the path on at once, so the count is compared without waiting.
    // The path is passed through although no such file exists.
    m_capture->processScreenShop(u"/some/file.pdf"_s);
    QCOMPARE(m_handed.size(), 2);
    QCOMPARE(m_handed[1].paths, QStringList {u"/some/file.pdf"_s});
    QCOMPARE(m_handed[1].destination, u"Later"_s);
}

void Test_screencapture::theJobIsTitledCurrentScreenshot()
{
    m_capture->takeScreenShot();
    QTRY_COMPARE(m_handed.size(), 1);
    // The info file named here does not exist, since only PDFs are found in the folder after a
    // capture. The title therefore has to come from the PDF itself.
    QCOMPARE(job_title(m_handed[0].paths.first(), read_info(m_handed[0].paths.first() + u".info"_s)),
             u"Current Screenshot"_s);
}

void Test_screencapture::thePageShowsTheCapture()
{
    m_capture->takeScreenShot();
    QTRY_COMPARE(m_handed.size(), 1);

    QPdfDocument document;
    QCOMPARE(document.load(m_handed[0].paths.first()), QPdfDocument::Error::None);
    QCOMPARE(document.pageCount(), 1);
    // 120 × 88 pixels at 96 per inch are 1.25 × 0.9167 inches, and at 72 points per inch that
    // gives 90 × 66.
    QCOMPARE(document.pagePointSize(0), QSizeF(90, 66));
    // Rendering at the size of the capture maps one page pixel to one captured pixel, so both can
    // be compared by position.
    const QImage page = document.render(0, QSize(120, 88)).convertToFormat(QImage::Format_RGB32);
    const QImage sample = sampleImage();
    QCOMPARE(page.size(), sample.size());
    int same = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x)
            same += near(page.pixel(x, y), sample.pixel(x, y)) ? 1 : 0;
    }
    QCOMPARE(same, page.width() * page.height());
    // The checkerboard really is one of alternating pixels.
    QCOMPARE(test_support::countPixels(page.copy(checkerArea), [](QRgb pixel) { return qRed(pixel) < 8; }),
             checkerArea.width() * checkerArea.height() / 2);
}

void Test_screencapture::failedCaptureLeavesNothing_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << u"echo 'selection cancelled' >&2; exit 1"_s << QString();
    QTest::newRow("nothing written") << u"true"_s << QString();
    // The picture exists when the command fails. The exit status decides, and the file already
    // written has to be removed.
    QTest::newRow("written, then failed") << copySample + u" && exit 2"_s << QString();
    // Here the command succeeds and the file exists, so the failure shows only on conversion,
    // which is the one case that logs a warning.
    QTest::newRow("not a picture") << u"echo garbage > %f"_s << u"^cannot turn the screen capture .* into .*\\.pdf$"_s;
}

void Test_screencapture::failedCaptureLeavesNothing()
{
    QFETCH(QString, setting);
    QFETCH(QString, message);
    m_settings->setValue(commandKey, setting);
    // Has to be announced before the capture runs. It also makes the test fail if the warning does
    // not appear.
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(message));

    m_capture->takeScreenShot();
    drainQueuedCalls();
    QCOMPARE(m_handed.size(), 0);
    QCOMPARE(temporaryFiles(), QStringList());
}

void Test_screencapture::aVanishedCaptureSchedulesNothing()
{
    m_capture->takeScreenShot();
    // The capture is destroyed while its hand-over is still pending; the queued call must die with
    // it rather than use the deleted object.
    m_capture.reset();
    drainQueuedCalls();
    QCOMPARE(m_handed.size(), 0);
}

void Test_screencapture::theToolOnPath_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<int>("handed");
    // The fake tool copies to its third argument, which is where the file name is expected on the
    // command line.
    QTest::newRow("captured") << QByteArray(R"(cp -- "$FAKE_CAPTURE_SAMPLE" "$3")") << 1;
    QTest::newRow("cancelled") << QByteArray("echo 'giving up' >&2; exit 1") << 0;
}

void Test_screencapture::theToolOnPath()
{
    QFETCH(QByteArray, tool);
    QFETCH(int, handed);
    // One folder per row, named after the row's tag, so the two fake tools do not overwrite each
    // other.
    const QString bin = m_root->filePath(u"bin %1"_s.arg(QString::fromUtf8(QTest::currentDataTag())));
    const QString program = bin + u"/gnome-screenshot"_s;
    QVERIFY(test_support::writeFile(program, "#!/bin/sh\n" + tool + "\n"));
    QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Without a configured command the capture falls back to gnome-screenshot as found on the
    // path.
    m_settings->removeValue(commandKey);
    {
        // The changed environment lasts for this block only, so the tool has to be found and
        // started within takeScreenShot, not later from the event loop.
        ScopedEnvironment environment;
        useX11ToolsFrom(environment, QFile::encodeName(bin));
        m_capture->takeScreenShot();
    }
    drainQueuedCalls();
    QCOMPARE(m_handed.size(), handed);
    // A successful capture leaves its PDF alone in the folder, and a cancelled one leaves nothing,
    // so the two counts agree.
    QCOMPARE(temporaryFiles().size(), handed);
}

QTEST_MAIN(Test_screencapture)
#include "tst_screencapture.moc"
