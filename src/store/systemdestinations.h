#pragma once

#include <QString>

class ManagedObjectContext;

// The text of the file URL of the user's desktop folder (the XDG desktop directory), percent-escaped
// and ending in "/": the folder of "Copy to Desktop" and of new folder destinations.
QString desktopFolderURLText();

// Creates "Copy to Desktop" and "Open in Preview" (in that order) unless a destination with the recid
// "copy_to_desktop" exists; they reach the store file with its next save. A null context does nothing.
// The creation is not an undo step: undoing right after start must not remove them.
void createSystemDestinations(ManagedObjectContext *context);
