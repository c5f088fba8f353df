#pragma once

#include <QString>

// Where the print backend and the application meet. The shared folder is /var/spool/tolvaran,
// or $TOLVARAN_SHARED_DIR when set (tests, installs without root); every path below lies in it.
// Paths come back cleaned and without a trailing "/".

// The shared folder itself.
QString sharedDirectory();
// The spool folder the backend writes jobs and their information files into.
QString spoolDirectory();
// The trigger file the backend touches (and asks us to open) after writing a job.
QString endTriggerFile();
// The file the application writes at start.
QString startTriggerFile();
// The backend's log file.
QString backendLogFile();

// True when the path names something inside the spool folder (by its text, as the job loop decides
// which files it may remove).
bool isSpoolPath(const QString &path);
