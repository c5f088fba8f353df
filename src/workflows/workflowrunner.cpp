#include "workflows/workflowrunner.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "foundation/stringformat.h"
#include "platform/desktopservices.h"
#include "platform/workflowengine.h"
#include "workflows/plugincatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantList>

#include <exception>

namespace {

// The workflow of that name in a folder, when it exists. The name goes in literally: a "${…}" in
// it is not expanded, and a name with "/" names no workflow of the folder.
QString workflowIn(const QString &folder, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QString directory = f(folder);
    if (directory.isEmpty())
        return {};
    const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".workflow");
    return path_exists(path) ? path : QString();
}

QUrl firstExisting(const QString &name, std::initializer_list<const char *> folders)
{
    for (const char *folder : folders) {
        const QString path = workflowIn(QString::fromUtf8(folder), name);
        if (!path.isEmpty())
            return QUrl::fromLocalFile(path);
    }
    return {};
}

QString existingPathOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        return url.isLocalFile() && path_exists(url.toLocalFile()) ? url.toLocalFile() : QString();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString path = value.toString();
        return path_exists(path) ? path : QString();
    }
    return {};
}

// The file a filter produced, by the kind of its result; null when it gave none.
QString outputOf(const WorkflowResult &result)
{
    switch (result.kind()) {
    case WorkflowResult::Kind::List: {
        const QVariantList items = result.value().toList();
        return items.isEmpty() ? QString() : existingPathOf(items.first());
    }
    case WorkflowResult::Kind::Descriptor: {
        // Only a list whose first element is a file URL counts; a bare text or URL does not.
        if (result.value().typeId() != QMetaType::QVariantList)
            return {};
        const QVariantList items = result.value().toList();
        if (items.isEmpty() || items.first().typeId() != QMetaType::QUrl)
            return {};
        return existingPathOf(items.first());
    }
    case WorkflowResult::Kind::Text:
        return existingPathOf(result.value());
    case WorkflowResult::Kind::Url:
    case WorkflowResult::Kind::Nothing:
    case WorkflowResult::Kind::Failure:
        break;
    }
    return {};
}

} // namespace

void reportWorkflowError(const Error &error)
{
    if (error.domain == workflow_errors::refusalDomain && error.code == workflow_errors::refusalCode) {
        const bool findOutMore = messagesPort().displayQuestion(
            QCoreApplication::translate("WorkflowRunner", "Tolvaran is unable to execute this action\n"
                           "You might not have a permission to load 3rd party actions."),
            QCoreApplication::translate("WorkflowRunner", "Find Out More..."), QCoreApplication::translate("WorkflowRunner", "Continue"));
        const QString help = Settings::standard().stringForKey(QStringLiteral("workflow_help_url")).trimmed();
        // The shipped default names a page among the resources ("${APP_RESOURCES}/help/…").
        if (findOutMore && !help.isEmpty())
            open_url(u(help));
        return;
    }
    messagesPort().displayError(error);
}

namespace {

QString runFilter(const QString &path, const QString &filterName)
{
    const QUrl workflow = filter_url(filterName);
    if (workflow.isEmpty()) {
        messagesPort().displayAlert(stringWithFormat(QCoreApplication::translate("WorkflowRunner", "no filter plugin found for %@"), {filterName}));
        return path;
    }
    const WorkflowResult result = workflowEngine().run(workflow.toLocalFile(), {path});
    if (result.isError()) {
        reportWorkflowError(result.error());
        return path;
    }
    const QString output = outputOf(result);
    if (!output.isEmpty())
        return output;
    // The run's error is always absent here; it shows as "(null)".
    messagesPort().displayAlert(
        stringWithFormat(QCoreApplication::translate("WorkflowRunner", "The filter %@ didn't return any file. Process returned with error %@"),
                         {filterName, QVariant()}));
    return path;
}

void reportException(const QString &filterName, const QString &description)
{
    log_line(stringWithFormat(QStringLiteral("filter %@ error %@"), {filterName, description}));
    messagesPort().displayAlert(
        stringWithFormat(QCoreApplication::translate("WorkflowRunner", "The filter %@ didn't return any file due to an error"), {filterName}));
}

} // namespace

QUrl filter_url(const QString &name)
{
    return firstExisting(name, {"${APP_SUPPORT_PLUGINS}/Filters", "${APP_RESOURCES}/Filters"});
}

QUrl plugin_url(const QString &name)
{
    // A record may hold the workflow's full path, variables and "~" included, but only of a
    // workflow of the plug-in folders: a record from an imported file must not run any program.
    const QString asPath = QDir::cleanPath(f(name));
    if (asPath.startsWith(QLatin1Char('/'))) {
        for (const char *folder : {"${APP_SUPPORT_PLUGINS}", "${APP_RESOURCES}/PlugIns"}) {
            const QString path = workflowIn(QString::fromUtf8(folder), workflowName(asPath));
            if (!path.isEmpty() && QDir::cleanPath(path) == asPath)
                return QUrl::fromLocalFile(asPath);
        }
        return {};
    }
    return firstExisting(name, {"${APP_SUPPORT_PLUGINS}", "${APP_RESOURCES}/PlugIns"});
}

QString execute_filter(const QString &path, const QString &filterName)
{
    if (filterName.isEmpty() || filterName == QLatin1String("none"))
        return path;
    messagesPort().displayNotification(QStringLiteral("processing..."),
                                       stringWithFormat(QStringLiteral("applying filter %@"), {filterName}));
    try {
        return runFilter(path, filterName);
    } catch (const std::exception &exception) {
        reportException(filterName, QString::fromLocal8Bit(exception.what()));
    } catch (...) {
        reportException(filterName, QStringLiteral("unknown exception"));
    }
    return path;
}
