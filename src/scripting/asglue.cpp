/*
 * Keeps one script object in a function-local static for all callers and turns a handler call into
 * a plain yes or no.
 */
#include "scripting/asglue.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"

#include <memory>

AppleScript *ASGlue::sharedInstance()
{
    static std::unique_ptr<AppleScript> macros;
    if (!macros) {
        Error error;
        macros = AppleScript::initWithContentsOfFile(f(QStringLiteral("${APP_RESOURCES}/asmacros")), &error);
        if (!macros)
            log_line(QStringLiteral("unable to load the macros script: %1").arg(error.summary()));
    }
    return macros.get();
}

bool ASGlue::run(const QString &handler, const QVariantList &arguments)
{
    AppleScript *script = sharedInstance();
    if (!script)
        return false;
    Error error;
    script->executeSubroutine(handler, &error, arguments);
    // A null result is a success too, so only error tells: executeSubroutine leaves it untouched
    // unless the handler fails.
    if (error.domain.isEmpty() && error.code == 0)
        return true;
    log_line(QStringLiteral("applescript error:%1").arg(error.summary()));
    return false;
}
