#pragma once

#include "store/managedobject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class FilterEditor;
class ManagedObjectContext;
class PluginEditor;

// The workflows directly in the folder ("*.workflow", hidden ones excluded) in listing order, as
// paths without a trailing "/"; none when the folder is missing.
QStringList workflowsInFolder(const QString &folder);
// A workflow's name: its file name without ".workflow".
QString workflowName(const QString &path);

// The plug-in and filter workflows the interface offers: the user's own in
// "${APP_SUPPORT_PLUGINS}" and its "Filters" folder, and those shipped in "${APP_RESOURCES}/PlugIns"
// and "${APP_RESOURCES}/Filters". A workflow's name is its file name without ".workflow".
class PluginCatalogue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList allPluginFiles READ allPluginFiles WRITE setAllPluginFiles NOTIFY allPluginFilesChanged)
    Q_PROPERTY(QStringList allFilterFiles READ allFilterFiles WRITE setAllFilterFiles NOTIFY allFilterFilesChanged)

public:
    // The menu entry that separates shipped plug-ins from the user's.
    static QString separatorEntry() { return QStringLiteral("---"); }
    // The setting holding the web address of the help page on writing workflow actions.
    static QString actionIntegrationHelpKey() { return QStringLiteral("action_integration_help_url"); }

    // The expanded user folders, as the interface publishes them.
    static QString userPluginFolder();
    static QString userFilterFolder();

    explicit PluginCatalogue(QObject *parent = nullptr);
    ~PluginCatalogue() override;

    // Shipped plug-ins the user has not replaced (sorted), "---" when both parts are non-empty,
    // then the user's plug-ins (sorted); names compare case-sensitively as plain texts.
    QStringList allPluginFiles() const { return m_allPluginFiles; }
    void setAllPluginFiles(const QStringList &names);
    // The user's filters in listing order, then the shipped ones of other names; no separator.
    QStringList allFilterFiles() const { return m_allFilterFiles; }
    void setAllFilterFiles(const QStringList &names);

    // Editors refreshed with the lists; each is also told to ask this catalogue after a removal.
    // Not owned; null detaches.
    void setPluginEditor(PluginEditor *editor);
    void setFilterEditor(FilterEditor *editor);

    // Rebuilds both lists from the folders (a missing folder gives an empty part), then refreshes
    // the attached editors.
    Q_INVOKABLE void refreshPluginList();
    // Copies each sample workflow into the user's folders where nothing has its installed name yet
    // (a deleted sample comes back, a changed one stays); copy failures are silent. Then refreshes.
    Q_INVOKABLE void installWorkflows();
    // A new plug-in destination for the plug-in named `title` (one undo step); null when the
    // context cannot insert one or the title is blank. selectRecordRequested follows 0.1 s later
    // on the event loop.
    ManagedObject *addWorkflow(const QString &title, ManagedObjectContext *context);

    // Show the user's plug-in or filter folder in the file manager (created first if missing).
    Q_INVOKABLE void goToPlugins();
    Q_INVOKABLE void goToFilters();
    // Opens the help page named by the setting action_integration_help_url; nothing when unset.
    Q_INVOKABLE void goToActionIntegration();

signals:
    void allPluginFilesChanged();
    void allFilterFilesChanged();
    // The destination list should select this record (sent after the list has taken it up).
    void selectRecordRequested(ManagedObject *record);

private:
    QStringList m_allPluginFiles;
    QStringList m_allFilterFiles;
    QPointer<PluginEditor> m_pluginEditor;
    QPointer<FilterEditor> m_filterEditor;
};
