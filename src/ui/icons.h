#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The one home of the program's icons: theme icons where the desktop's theme has them, the icons we
// ship under ${APP_RESOURCES}/icons otherwise, and stored images made into icons.
namespace Icons {

// The program's own icon ("com.mendrel.Tolvaran" of the theme, else the shipped hicolor sizes).
QIcon applicationIcon();

// The monochrome tray icon for the panel it sits on: a dark glyph on light panels, a light one on
// dark panels. Without an argument the panel is taken to look like the application's palette.
QIcon trayIcon();
QIcon trayIcon(bool darkPanel);

// The icon of a destination kind ("F", "O", "X" …) as lists of kinds show it; null for kinds
// without one.
QIcon kindIcon(const QString &kind);

// A stored image as an icon with fixed sizes 16 to 256, made once so that views only pick a size;
// larger images are scaled down keeping their aspect. Null for a null image.
QIcon fromImage(const QImage &image);

// The theme's icon of that name, else the fallback.
QIcon themeIcon(const QString &name, const QIcon &fallback);

} // namespace Icons
