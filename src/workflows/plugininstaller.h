#pragma once

#include "workflows/myplugininstaller.h"

#include <QString>
#include <QStringList>

#include <functional>

// The application's installer: plug-in packages (".tolplugin") go into "${APP_SUPPORT_PLUGINS}",
// filter packages (".tolfilter") into "${APP_SUPPORT_PLUGINS}/Filters", and new workflows are
// made from the samples in the resources. The package format is described for package writers in
// resources/PackageFormat.md.
class PluginInstaller : public MYPluginInstaller
{
    Q_OBJECT

public:
    // Called after every change to the installed workflows, to refresh the plug-in and filter lists.
    using RefreshCallback = std::function<void()>;

    explicit PluginInstaller(RefreshCallback refresh = {}, QObject *parent = nullptr);

    void setRefreshCallback(RefreshCallback refresh) { m_refresh = std::move(refresh); }

    // "tolplugin" and "tolfilter".
    QStringList pluginFileTypes() const override;

    // True for a path ending in ".tolplugin" or ".tolfilter".
    static bool isPackagePath(const QString &path);
    // The open-files handler's share: when the first path is a package, installs that one (the
    // other paths are left alone) and returns true; false when the request is not ours.
    bool installOpenedFiles(const QStringList &paths);

public slots:
    // Picks the install folder by the package's ending (any other ending keeps the current one),
    // then installs as the generic installer does.
    void installPluginFile(const QString &path) override;
    // Refreshes the plug-in and filter lists.
    void finishedInstalling() override;
    // Asks for a name (title pre-filled) and makes "${APP_SUPPORT_PLUGINS}/<name>.workflow" from
    // the sample plug-in named by identifier, keeping a workflow already there; then opens it.
    void createPlugin(const QString &identifier, const QString &title);
    // The same for filters: "${APP_SUPPORT_PLUGINS}/Filters/<name>.workflow" from the sample filters.
    void createFilter(const QString &identifier, const QString &title);

private:
    struct Creation
    {
        QString message;
        QString acceptTitle;
        QString targetFolder; // with path variables
        QString sampleFolder; // with path variables
    };
    void createWorkflow(const Creation &creation, const QString &identifier, const QString &title);
    void refresh();

    RefreshCallback m_refresh;
};
