/*
 * Passes lines to Qt; the fixed "%s" keeps their percent signs literal.
 */
#include "foundation/log.h"

#include <QtGlobal>

void log_line(const QString &line)
{
    qWarning("%s", qUtf8Printable(line));
}
