/*
 * Opens the job's file in an application, overriding processFile() itself instead of the copy
 * step. A file in a place that is cleared later is first copied to a new temporary folder, and
 * from then on the copy stands in for the original, as the result and as the file opened.
 */
#include "delivery/openfileprocessor.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/pathnames.h"
#include "foundation/tempdir.h"
#include "platform/applications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Expects a clean absolute path. The added slash keeps "/tmpfoo" out of "/tmp"; the root already
// ends in one. An empty folder is refused early, as it would otherwise turn into "/" and contain
// every absolute path.
bool isWithin(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(folder);
    return path == clean || path.startsWith(clean == QLatin1String("/") ? clean : clean + QLatin1Char('/'));
}

// An unset variable gives an empty path, which isWithin() never matches.
QString environmentPath(const char *name)
{
    return QFile::decodeName(qgetenv(name));
}

} // namespace

OpenFileProcessor::OpenFileProcessor(QObject *parent) : CopyFileProcessor(parent) { }

bool OpenFileProcessor::liesInPassingLocation(const QString &path)
{
    // Made absolute and clean so prefixes can be compared: "/home/../tmp/a" is tested as "/tmp/a".
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString shared = environmentPath("TOLVARAN_SHARED_DIR");
    if (shared.isEmpty())
        shared = QStringLiteral("/var/spool/tolvaran");
    // The default shared folder already lies under "/var"; the last entry matters when the
    // variable names a folder elsewhere.
    const QStringList folders = {
        QStringLiteral("/tmp"), QStringLiteral("/var"), QStringLiteral("/dev/shm"),
        environmentPath("TMPDIR"), environmentPath("XDG_RUNTIME_DIR"), choose_private_temp_dir(), shared,
    };
    for (const QString &folder : folders) {
        if (isWithin(absolute, folder))
            return true;
    }
    return false;
}

bool OpenFileProcessor::processFile(const QString &path)
{
    if (!file_exists(path)) {
        log_line(QStringLiteral("job file %1 is missing, nothing opened").arg(path));
        return false;
    }
    QString opened = path;
    if (liesInPassingLocation(path)) {
        const QString folder = newTemporaryFolder();
        if (folder.isEmpty())
            return false;
        opened = QDir(folder).filePath(sanitizeName(path_basename(path)));
        if (!copyTo(path, opened))
            return false;
    }
    setResultFile(opened);
    const QString application = config().value(QStringLiteral("appid")).toString();
    // Asked before opening, so the user gets an alert for this case; a failed start further down
    // is just logged.
    if (resolveApplication(application).isEmpty() && onlyWeOpen(QUrl::fromLocalFile(opened))) {
        messagesPort().displayAlert(QCoreApplication::translate("OpenFileProcessor", "No application to open \"%1\" is installed.").arg(path_basename(opened)));
        return false;
    }
    if (open_with_application({QUrl::fromLocalFile(opened)}, application))
        return true;
    log_line(QStringLiteral("unable to open %1 with %2").arg(opened, application.isEmpty() ? QStringLiteral("its default application") : application));
    return false;
}
