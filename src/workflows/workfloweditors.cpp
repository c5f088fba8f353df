/*
 * Keeps a list of the workflows in one folder for an editor window and carries out its requests to
 * remove or open them. The two subclasses differ just in folder and order. A removal is checked
 * against the folder, then the refresh goes through the catalogue when there is one, so that its
 * lists change too; otherwise the editor refreshes itself.
 */
#include "workflows/workfloweditors.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "platform/desktopservices.h"
#include "workflows/plugincatalogue.h"

#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString pathKey = QStringLiteral("path");
const QString nameKey = QStringLiteral("name");

// A name the editor's listing could hold: "*.workflow", not hidden.
bool isListableName(const QString &name)
{
    return name.endsWith(QStringLiteral(".workflow")) && !name.startsWith(u'.') && !name.contains(u'/');
}

} // namespace

WorkflowEditor::WorkflowEditor(const QString &folderPattern, Order order, QObject *parent)
    : QObject(parent)
    , m_folderPattern(folderPattern)
    , m_order(order)
{
}

void WorkflowEditor::setCatalogue(PluginCatalogue *catalogue)
{
    m_catalogue = catalogue;
}

QString WorkflowEditor::folder() const
{
    // Expanded on each call, so the list, the removal and the opening use the current value of the
    // path variable.
    return f(m_folderPattern);
}

void WorkflowEditor::refresh()
{
    QVariantList entries;
    for (const QString &path : workflowsInFolder(folder()))
        entries << QVariantMap {{pathKey, path}, {nameKey, workflowName(path)}};
    if (m_order == Order::ByName) {
        // Names compare by character code, so "Zip" comes before "archive"; the stable sort keeps
        // equal names in listing order.
        std::stable_sort(entries.begin(), entries.end(), [](const QVariant &a, const QVariant &b) {
            return a.toMap().value(nameKey).toString() < b.toMap().value(nameKey).toString();
        });
    }
    // Paths are part of the entries, so the signal is also sent when a path changes and the names
    // stay the same.
    if (entries == m_entries)
        return;
    m_entries = entries;
    entriesChanged();
}

void WorkflowEditor::showEditor()
{
    // Comes before the signal so that the window opens with the current entries.
    refresh();
    emit showEditorRequested();
}

void WorkflowEditor::removeWorkflow(const QString &path)
{
    // The path comes from the window's list, but is checked like outside input: a trailing "/"
    // would make the removal follow a symbolic link, and only our own folder's entries may go.
    QString link = path;
    while (link.size() > 1 && link.endsWith(u'/'))
        link.chop(1);
    const QString name = path_basename(link);
    // The canonical form resolves links, so two spellings of the same folder compare equal. It is
    // empty when the folder does not exist.
    const QString ownFolder = QFileInfo(folder()).canonicalFilePath();
    // A relative path leaves this empty, which can't equal an existing own folder, so the removal
    // is refused.
    const QString itsFolder = link.startsWith(u'/') ? QFileInfo(path_dirname(link)).canonicalFilePath() : QString();
    if (!isListableName(name) || (!ownFolder.isEmpty() && itsFolder != ownFolder)) {
        log_line(QStringLiteral("not removing %1: it is no workflow of %2").arg(path, folder()));
        return;
    }
    // Without the folder there is nothing of it to remove.
    if (!ownFolder.isEmpty())
        rm_file(ownFolder + u'/' + name);
    // Runs even when the folder is gone, so entries that no longer exist leave the list.
    if (m_catalogue)
        m_catalogue->refreshPluginList();
    else
        refresh();
}

void WorkflowEditor::editWorkflowName(const QString &name)
{
    // A name such as "../Other" would otherwise lead out of the editor's folder.
    if (name.contains(u'/')) {
        log_line(QStringLiteral("not opening the workflow \"%1\": a name holds no \"/\"").arg(name));
        return;
    }
    open_url(folder() + u'/' + name + QStringLiteral(".workflow"));
}

void WorkflowEditor::editWorkflow(const QString &path)
{
    open_url(path);
}

PluginEditor::PluginEditor(QObject *parent)
    : WorkflowEditor(QStringLiteral("${APP_SUPPORT_PLUGINS}"), Order::ByName, parent)
{
}

// Keeps the listing order, matching the catalogue's unsorted filters, while the plug-in editor
// sorts by name.
FilterEditor::FilterEditor(QObject *parent)
    : WorkflowEditor(QStringLiteral("${APP_SUPPORT_PLUGINS}/Filters"), Order::AsListed, parent)
{
}
