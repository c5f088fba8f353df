#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class PluginCatalogue;

// The list behind a window that shows the user's own workflows of one folder for editing and
// removal; shipped workflows never appear. Entries are maps with "path" and "name".
class WorkflowEditor : public QObject
{
    Q_OBJECT

public:
    // Where the editor asks for a refresh after a removal; not owned. Without one it refreshes itself.
    void setCatalogue(PluginCatalogue *catalogue);
    PluginCatalogue *catalogue() const { return m_catalogue; }

    // The editor's folder, expanded.
    QString folder() const;

    // Rebuilds the list.
    Q_INVOKABLE void refresh();
    // Refreshes the list and asks the window to come to the front above its parent.
    Q_INVOKABLE void showEditor();

signals:
    void showEditorRequested();

protected:
    enum class Order { ByName, AsListed };

    WorkflowEditor(const QString &folderPattern, Order order, QObject *parent);

    QVariantList entries() const { return m_entries; }
    // Deletes the workflow (a folder with everything in it) when it is a "*.workflow" directly in
    // the editor's folder, then has the lists refreshed; anything else is refused with a log line.
    void removeWorkflow(const QString &path);
    // Opens "<folder>/<name>.workflow" with its default application; a name with "/" opens nothing.
    void editWorkflowName(const QString &name);
    void editWorkflow(const QString &path);

    // Called when the list has changed, so the subclass can announce its own property.
    virtual void entriesChanged() = 0;

private:
    QString m_folderPattern;
    Order m_order;
    QVariantList m_entries;
    QPointer<PluginCatalogue> m_catalogue;
};

// The user's plug-ins: "${APP_SUPPORT_PLUGINS}/*.workflow" sorted by name.
class PluginEditor : public WorkflowEditor
{
    Q_OBJECT
    Q_PROPERTY(QVariantList plugins READ plugins NOTIFY pluginsChanged)

public:
    explicit PluginEditor(QObject *parent = nullptr);

    QVariantList plugins() const { return entries(); }

    Q_INVOKABLE void removePlugin(const QString &path) { removeWorkflow(path); }
    Q_INVOKABLE void editPluginName(const QString &name) { editWorkflowName(name); }
    Q_INVOKABLE void editPlugin(const QString &path) { editWorkflow(path); }

signals:
    void pluginsChanged();

protected:
    void entriesChanged() override { emit pluginsChanged(); }
};

// The user's filters: "${APP_SUPPORT_PLUGINS}/Filters/*.workflow" in listing order.
class FilterEditor : public WorkflowEditor
{
    Q_OBJECT
    Q_PROPERTY(QVariantList filters READ filters NOTIFY filtersChanged)

public:
    explicit FilterEditor(QObject *parent = nullptr);

    QVariantList filters() const { return entries(); }

    Q_INVOKABLE void removeFilter(const QString &path) { removeWorkflow(path); }
    Q_INVOKABLE void editFilterName(const QString &name) { editWorkflowName(name); }
    Q_INVOKABLE void editFilter(const QString &path) { editWorkflow(path); }

signals:
    void filtersChanged();

protected:
    void entriesChanged() override { emit filtersChanged(); }
};
