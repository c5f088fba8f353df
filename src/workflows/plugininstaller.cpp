#include "workflows/plugininstaller.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "foundation/pathnames.h"
#include "platform/desktopservices.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Compared case-sensitively and with the dot; pluginFileTypes gives the same endings without it.
const QLatin1String pluginSuffix(".tolplugin");
const QLatin1String filterSuffix(".tolfilter");
// Kept unexpanded, since createWorkflow expands its folders at the time of use.
const QLatin1String pluginsFolder("${APP_SUPPORT_PLUGINS}");
const QLatin1String filtersFolder("${APP_SUPPORT_PLUGINS}/Filters");

bool somethingAt(const QString &path)
{
    struct stat info;
    // lstat does not follow links, so a dangling link counts as something there and its name is
    // not taken for free.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

PluginInstaller::PluginInstaller(RefreshCallback refresh, QObject *parent)
    : MYPluginInstaller(parent)
    , m_refresh(std::move(refresh))
{
}

QStringList PluginInstaller::pluginFileTypes() const
{
    return {QStringLiteral("tolplugin"), QStringLiteral("tolfilter")};
}

bool PluginInstaller::isPackagePath(const QString &path)
{
    return path.endsWith(pluginSuffix) || path.endsWith(filterSuffix);
}

bool PluginInstaller::installOpenedFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !isPackagePath(paths.first()))
        return false;
    installPluginFile(paths.first());
    // True means that the request was taken, not that the installation succeeded, since
    // installPluginFile returns no result.
    return true;
}

void PluginInstaller::installPluginFile(const QString &path)
{
    // The folder has to be set before the base class is called, and it stays set for later
    // packages with another ending.
    if (path.endsWith(pluginSuffix))
        setPluginDirectory(pluginsFolder);
    else if (path.endsWith(filterSuffix))
        setPluginDirectory(filtersFolder);
    MYPluginInstaller::installPluginFile(path);
}

void PluginInstaller::finishedInstalling()
{
    refresh();
}

void PluginInstaller::createPlugin(const QString &identifier, const QString &title)
{
    createWorkflow({QCoreApplication::translate("PluginInstaller", "Create Custom Workflow\nThe Automator editor workflow will open up so you can "
                                   "customize it further."),
                    QCoreApplication::translate("PluginInstaller", "Create and Edit The Plugin"), pluginsFolder,
                    QStringLiteral("${APP_RESOURCES}/SamplePlugins")},
                   identifier, title);
}

void PluginInstaller::createFilter(const QString &identifier, const QString &title)
{
    createWorkflow({QCoreApplication::translate("PluginInstaller", "Create Trasnformation Filter\nThe Automator editor workflow will open up so you "
                                   "can customize it further."),
                    QCoreApplication::translate("PluginInstaller", "Create and Edit The Filter"), filtersFolder,
                    QStringLiteral("${APP_RESOURCES}/SampleFilters")},
                   identifier, title);
}

void PluginInstaller::createWorkflow(const Creation &creation, const QString &identifier, const QString &title)
{
    const std::optional<QString> entered =
        MYDisplayPrompt(creation.message, title, creation.acceptTitle, QCoreApplication::translate("PluginInstaller", "Cancel"));
    if (!entered || entered->isEmpty())
        return;
    if (!isUsableName(*entered)) {
        MYDisplayAlert(QCoreApplication::translate("PluginInstaller", "The name \"%1\" can't be used for a workflow\n"
                                      "A name must not contain \"/\" and must not be \".\" or \"..\".")
                           .arg(*entered));
        return;
    }
    if (!isUsableName(identifier)) {
        log_line(QStringLiteral("no sample workflow named %1").arg(identifier));
        return;
    }
    // The folders are expanded before the names are added, so a "${…}" typed into a name stays
    // part of the name.
    const QString folder = f(creation.targetFolder);
    const QString target = folder + QLatin1Char('/') + *entered + QStringLiteral(".workflow");
    const QString source = f(creation.sampleFolder) + QLatin1Char('/') + identifier + QStringLiteral(".workflow");
    if (!mk_dirs(folder)) {
        log_line(QStringLiteral("unable to create dir %1").arg(folder));
        return;
    }
    if (!somethingAt(target) && !cp_file(source, QUrl::fromLocalFile(target)))
        log_line(QStringLiteral("unable to copy the sample workflow %1 to %2").arg(source, target));
    if (somethingAt(target))
        open_url(target);
    refresh();
}

void PluginInstaller::refresh()
{
    // An empty std::function throws when called, and the callback is optional.
    if (m_refresh)
        m_refresh();
}
