#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

// Opening files of the shared folder, which every user may write to: an existing file is opened
// without O_CREAT (where fs.protected_regular is on, that is refused for another user's file in a
// sticky folder, however writable the file), never through a symbolic link and never blocking, and
// only a regular file is kept open. A link, FIFO or anything else planted at the name is neither
// followed, nor written, nor waited on; it is reported in one log line for the program's life.

// The open descriptor, or -1. A missing file is created new (exclusively, with createMode) when
// createMode is given, else -1 without a log line.
int openSharedFile(const QString &path, int access, std::optional<mode_t> createMode);

// Writes the one-character text "x" to the shared file, replacing its content (creating it when
// missing), and gives it the mode through its descriptor unless it has it already; true when the
// file holds "x" with that mode afterwards.
bool touchSharedFile(const QString &path, mode_t mode);
