#pragma once

#include "platform/desktopentry.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Installed applications are desktop entries under $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/*/applications. An entry counts as installed when it is of type Application, not
// Hidden, and its TryExec (if any) is there; the first file with an id masks those after it.

// The desktop-file id of an installed application for an identifier as records store it: a
// desktop-file id (with or without ".desktop") or an identifier of the alias table
// ("com.apple.Preview" is the default application for PDF files); empty when none, and for our
// own entry.
QString resolveApplication(const QString &identifier);

// The installed entry with that desktop-file id ("foo-bar.desktop" may live in "foo/bar.desktop").
std::optional<DesktopEntry> findDesktopEntry(const QString &desktopId);

// The installed applications associated with the MIME type, most preferred first: added
// associations of the mimeapps.list files in order, then the entries that list the type
// (mimeinfo.cache, or the entries themselves where a folder has no cache), less removed associations.
QStringList applicationsFor(const QString &mimeType);

// The desktop-file id of the default application for the MIME type (the mimeapps.list chain,
// desktop-specific files first, then the associations), trying the type's parents after it;
// empty when no installed application fits. Our own entry is never the answer: the next in that
// order is.
QString defaultApplicationFor(const QString &mimeType);

// True when the file's default application is our own entry and no other one opens it.
bool onlyWeOpen(const QUrl &file);

// The application's localized name, else its desktop-file id without ".desktop"; nothing for an
// empty or unknown identifier.
std::optional<QString> app_name(const QString &identifier);

// The application's icon (an absolute image path, or a name in the icon theme at 128×128); a null
// image when there is no such application or icon.
QImage app_icon(const QString &identifier);

// Starts the application on the files without waiting (no shell; working directory the entry's Path
// or $HOME). With an empty identifier, or none installed for it, each file goes to its default
// application through xdg-open, or, where that default is us, to the next application of the
// MIME order. True when every launch was started.
bool open_with_application(const QList<QUrl> &files, const QString &identifier);
