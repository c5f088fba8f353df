#pragma once

// Installs the process's maker of browser views. The browser engine module (tolvaran_webengine)
// is loaded at the first view asked for, not before, from the first of these folders that has it:
// $TOLVARAN_PLUGIN_DIR, <program folder>/../lib/tolvaran, <program folder>/../<install library
// folder>/tolvaran, and the build tree's lib/tolvaran (for programs that run from the build tree).
// Run as root, Chromium's sandbox cannot start, so "--no-sandbox" is added to
// QTWEBENGINE_CHROMIUM_FLAGS before the module loads. A module that cannot be loaded is not
// tried again; every view asked for then is null, with one log line.
void installBrowserViewLoader();
