#include "intake/printdriver.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// A file of the resources folder, else the build's own when the program runs from its build.
QString shipped(const QString &resource, const char *buildPath)
{
    const QString installed = f(QStringLiteral("${APP_RESOURCES}/") + resource);
    // The resources copy wins; when neither file exists its path is returned anyway, so callers
    // get a path that may not exist.
    if (QFileInfo::exists(installed) || !buildPath || !*buildPath)
        return installed;
    const QString built = QString::fromUtf8(buildPath);
    return QFileInfo::exists(built) ? built : installed;
}

} // namespace

PrintDriverPaths PrintDriverPaths::standard()
{
    PrintDriverPaths paths;
    // The folder the installer put the driver under (its DESTDIR), for installs that are not the system's.
    const QString root = qEnvironmentVariable("TOLVARAN_DRIVER_ROOT");
    paths.installedBackend = root + QStringLiteral("/usr/lib/cups/backend/tolvaran");
    paths.installedDescription = root + QStringLiteral("/usr/share/ppd/tolvaran/tolvaran.ppd");
    if (root.isEmpty())
        paths.installedQueueDescription = QStringLiteral("/etc/cups/ppd/Print_to_Tolvaran.ppd");
    paths.shippedBackend = shipped(QStringLiteral("backend/tolvaran-backend"), TOLVARAN_BUILD_BACKEND);
    paths.shippedDescription = shipped(QStringLiteral("backend/tolvaran.ppd"), TOLVARAN_SOURCE_BACKEND_DIR "/tolvaran.ppd");
    paths.installScript = shipped(QStringLiteral("backend/install.sh"), TOLVARAN_SOURCE_BACKEND_DIR "/install.sh");
    paths.uninstallScript = shipped(QStringLiteral("backend/uninstall.sh"), TOLVARAN_SOURCE_BACKEND_DIR "/uninstall.sh");
    paths.privilegedRunner = f(QStringLiteral("${APP_RESOURCES}/run-privileged"));
    return paths;
}

bool isPrintDriverCurrent(const PrintDriverPaths &paths)
{
    const QFileInfo installed(paths.installedBackend);
    const QFileInfo current(paths.shippedBackend);
    return installed.isFile() && current.isFile() && installed.size() == current.size()
        && QFileInfo(paths.installedDescription).isFile()
        && (paths.installedQueueDescription.isEmpty() || QFileInfo(paths.installedQueueDescription).isFile());
}

QStringList privilegedRunArguments(const PrintDriverPaths &paths, const QString &script, const QString &relaunch)
{
    QStringList arguments;
    if (!relaunch.isEmpty())
        arguments << QStringLiteral("--relaunch") << relaunch;
    // The relaunch option must come before "--"; after it come the script and its two arguments,
    // backend first.
    arguments << QStringLiteral("--") << script << paths.shippedBackend << paths.shippedDescription;
    return arguments;
}

bool startPrivilegedRun(const PrintDriverPaths &paths, const QString &script, const QString &relaunch)
{
    const QStringList arguments = privilegedRunArguments(paths, script, relaunch);
    // Arguments pass as a list without a shell, so spaces in paths need no quoting. True means
    // only that the runner started, not that the script succeeded.
    if (QProcess::startDetached(paths.privilegedRunner, arguments))
        return true;
    log_line(QStringLiteral("unable to start %1 for %2").arg(paths.privilegedRunner, script));
    return false;
}
