#pragma once

#include <QString>
#include <QStringList>

// The launch checks that only inform: each one shows its alert through the messages port and
// launch goes on whatever it found.

// The name of the program file that makes an installed copy.
inline constexpr QLatin1StringView kProgramFileName("tolvaran");

// The folders of $PATH, in order, empty entries left out.
QStringList executableSearchFolders();

// Every installed copy of the program found in the folders: executable files named
// kProgramFileName, one entry per real file (links and merged folders such as /bin and /usr/bin
// count once), as canonical paths in the order first met.
QStringList findInstalledCopies(const QStringList &folders);

// With more than one copy, shows the duplicate-installation alert naming them; true when it did.
bool checkDuplicateInstallations(const QStringList &copies);

// When the shared directory is not a directory, shows the alert that the print driver is missing;
// true when the directory is there.
bool checkSharedDirectory(const QString &sharedDirectory);

// Writes the start trigger file (touch_file); when that fails or the file is not there afterwards,
// shows the alert that the shared directory is not writable. True when the file was written.
bool writeStartTriggerFile(const QString &path);
