/*
 * Builds every path from sharedDirectory(), which reads the environment anew at each call, so all
 * of them move together.
 */
#include "intake/sharedpaths.h"

#include <QDir>

QString sharedDirectory()
{
    const QString overridden = QString::fromLocal8Bit(qgetenv("TOLVARAN_SHARED_DIR"));
    return QDir::cleanPath(overridden.isEmpty() ? QStringLiteral("/var/spool/tolvaran") : overridden);
}

QString spoolDirectory()
{
    return QDir::cleanPath(sharedDirectory() + QStringLiteral("/tolvaran_spool"));
}

QString endTriggerFile()
{
    return QDir::cleanPath(sharedDirectory() + QStringLiteral("/.tolvaran_trigger_file_end"));
}

QString startTriggerFile()
{
    return QDir::cleanPath(sharedDirectory() + QStringLiteral("/.tolvaran_trigger_file_start"));
}

QString backendLogFile()
{
    return QDir::cleanPath(sharedDirectory() + QStringLiteral("/tolvaran.log"));
}

bool isSpoolPath(const QString &path)
{
    // The added "/" excludes the spool folder itself and a sibling such as "tolvaran_spool2"; the
    // path is compared as given, without cleaning.
    return path.startsWith(spoolDirectory() + QLatin1Char('/'));
}
