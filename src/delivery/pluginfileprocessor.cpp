/*
 * Runs a named workflow on the prepared file and takes what it returns as the delivery's result.
 * The input is recorded as the result before the run and replaced afterwards only if the output
 * names a path, so a workflow that returns nothing still leaves a result file.
 */
#include "delivery/pluginfileprocessor.h"

#include "foundation/messagesport.h"
#include "foundation/pathnames.h"
#include "platform/workflowengine.h"
#include "workflows/workflowrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

namespace {

QString pathOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : url.path();
    }
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

PluginFileProcessor::PluginFileProcessor(QObject *parent) : CopyFileProcessor(parent) { }

QString PluginFileProcessor::resultPathOf(const WorkflowResult &result)
{
    if (result.isError())
        return {};
    const QVariant value = result.value();
    // Further items of a list are ignored. Elements of a variant list may be URLs or texts and go
    // through pathOf(), while a string list needs no conversion.
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        return items.isEmpty() ? QString() : pathOf(items.constFirst());
    }
    if (value.typeId() == QMetaType::QStringList) {
        const QStringList items = value.toStringList();
        return items.isEmpty() ? QString() : items.constFirst();
    }
    return pathOf(value);
}

bool PluginFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    const QString name = config().value(QStringLiteral("plugin_name")).toString();
    QString input = preparedPath;
    // An absent setting reads as false, so the workflow gets its own copy unless reuse is asked
    // for, and changes it makes there do not touch the prepared file.
    if (!config().value(QStringLiteral("reuse_path")).toBool()) {
        const QString folder = newTemporaryFolder();
        if (folder.isEmpty())
            return false;
        input = QDir(folder).filePath(path_basename(targetPath));
        if (!copyTo(preparedPath, input))
            return false;
    }
    setResultFile(input);

    const QUrl workflow = plugin_url(name);
    if (workflow.isEmpty()) {
        messagesPort().displayAlert(QStringLiteral("no plugin found for %1").arg(name));
        return false;
    }
    const WorkflowResult result = workflowEngine().run(workflow.toLocalFile(), {input});
    if (result.isError()) {
        reportWorkflowError(result.error());
        return false;
    }
    const QString output = resultPathOf(result);
    if (!output.isEmpty())
        setResultFile(output);
    // The banner gets the output even when it is empty; that is still a success.
    notifySucessTitle(QCoreApplication::translate("PluginFileProcessor", "Workflow %1finished").arg(name), output);
    return true;
}
