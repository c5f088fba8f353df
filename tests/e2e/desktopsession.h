#pragma once

// A desktop of the test's own for journeys through the real program's windows: an X server that
// the test itself is a client of (so it can take screenshots and own the clipboard as another
// program would), and the accessibility bus through which the windows are read and used.

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QString>

#include <cstdio>
#include <memory>

#include "support/privatexserver.h"

// Where journey tests put the screenshots of their steps for a person to look at.
inline QString journeyScreenshotDir()
{
    const QString fromEnvironment = qEnvironmentVariable("TOLVARAN_SCREENSHOT_DIR");
    const QString dir = fromEnvironment.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : fromEnvironment;
    QDir().mkpath(dir);
    return dir;
}

// The whole screen as the user sees it now, saved under the name (".png" added); the image.
inline QImage saveJourneyScreenshot(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QImage image = screen->grabWindow(0).toImage();
    image.save(QDir(journeyScreenshotDir()).filePath(name + QStringLiteral(".png")));
    return image;
}

// Puts the image on the desktop's clipboard, owned by the test as another program would own it.
inline void offerClipboardImage(const QImage &image)
{
    auto data = std::make_unique<QMimeData>();
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// main() of a journey test: the X server comes first, the test is a client of it, then the tests
// run; without an X server the whole program is skipped (exit 77).
#define TOLVARAN_DESKTOP_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char **argv)                                                                            \
    {                                                                                                          \
        PrivateXServer desktop;                                                                                \
        if (!desktop.start()) {                                                                                \
            fprintf(stderr, "SKIP: no X server could be started (Xvfb, scripts/setup.sh --test)\n");          \
            return 77;                                                                                         \
        }                                                                                                      \
        qputenv("DISPLAY", desktop.display().toLocal8Bit());                                                  \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                     \
        QGuiApplication application(argc, argv);                                                              \
        TestClass test(desktop.display());                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&test, argc, argv);                                                                \
    }
