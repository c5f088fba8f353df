#pragma once

#include <QString>

// The per-user private temporary folder: $XDG_RUNTIME_DIR/tolvaran, else $TMPDIR (or /tmp) +
// "/tolvaran-<uid>"; created mode 0700 and checked to be a real directory owned by us, so nothing
// predictable is ever created in a shared folder. Every temporary path of the program lies here.
// Null when no such folder can be had.
QString private_temp_dir();
// The same choice made anew, without remembering an earlier one.
QString choose_private_temp_dir();

// A new temporary path in the private folder: the milliseconds since 2001-01-01 UTC and ".tmp".
// Nothing is created; two calls never return the same path within one process, and nothing exists
// at the path when it is returned.
QString mk_temp();
