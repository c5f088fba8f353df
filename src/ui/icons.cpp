/*
 * Assembles icons from the desktop theme, from PNG files below the resources directory and from
 * images in memory. Files and images are added in several sizes, so a view can draw the icon
 * without scaling one large picture each time. The application icon is made once and kept, while
 * the tray and image icons are built anew on each call.
 */
#include "ui/icons.h"

#include "foundation/globalenv.h"
#include "store/destinationitem.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>

namespace {

const QString applicationIconName = QStringLiteral("com.mendrel.Tolvaran");

QString shippedPath(const QString &relativePath)
{
    return f(QStringLiteral("${APP_RESOURCES}/icons/") + relativePath);
}

QIcon shippedApplicationIcon()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        icon.addFile(shippedPath(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(side).arg(applicationIconName)),
                     QSize(side, side));
    return icon;
}

bool paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    // A window colour darker than its text means dark: lightness 40 under text of 230 gives true,
    // equal values give false.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace

namespace Icons {

QIcon applicationIcon()
{
    static const QIcon icon = themeIcon(applicationIconName, shippedApplicationIcon());
    return icon;
}

QIcon trayIcon()
{
    return trayIcon(paletteIsDark());
}

QIcon trayIcon(bool darkPanel)
{
    const QString variant = darkPanel ? QStringLiteral("dark") : QStringLiteral("light");
    QIcon icon;
    for (int side : {22, 44, 64})
        icon.addFile(shippedPath(QStringLiteral("tray/tolvaran-tray-%1-%2.png").arg(variant).arg(side)), QSize(side, side));
    return icon;
}

QIcon kindIcon(const QString &kind)
{
    return fromImage(DestinationItem::kindIcon(kind, {}));
}

QIcon fromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        // The first size that holds the image takes it unscaled and ends the loop, so nothing is
        // enlarged: 100 x 50 yields 16 x 8, 24 x 12 and so on to 64 x 32, then itself. An image
        // over 256 on a side gets scaled copies only.
        if (image.width() <= side && image.height() <= side) {
            icon.addPixmap(QPixmap::fromImage(image));
            break;
        }
        icon.addPixmap(QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return icon;
}

QIcon themeIcon(const QString &name, const QIcon &fallback)
{
    return QIcon::fromTheme(name, fallback);
}

} // namespace Icons
