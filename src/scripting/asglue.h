#pragma once

#include "scripting/applescript.h"

// The macros script "${APP_RESOURCES}/asmacros", shared by the whole program.
class ASGlue
{
public:
    // The script, loaded on the first call that finds it and kept until the process ends; null
    // (with one log line) while it cannot be loaded, each call trying again.
    static AppleScript *sharedInstance();

    // Runs the handler of the shared script with the arguments, for callers that need only to know
    // whether it ran to its end: false when there is no script (already logged) or the handler
    // failed (one log line "applescript error:…").
    static bool run(const QString &handler, const QVariantList &arguments = {});
};
