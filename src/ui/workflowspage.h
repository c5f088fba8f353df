#pragma once

#include "ui/preferencespage.h"

class FilterEditor;
class PluginCatalogue;
class PluginEditor;
class PluginInstaller;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class Settings;
class WorkflowEditor;

// The Workflows tab: the user's own plug-ins (destinations that are workflows) and filters (steps
// that change a document before delivery). A double click or Return opens one in its editor; Add
// makes a new one from a sample, Install Package… takes a ".tolplugin" or ".tolfilter", Show
// Folder opens the folder, Remove deletes one after asking; links lead to the help pages.
class WorkflowsPage : public PreferencesPage
{
    Q_OBJECT

public:
    // A sample a new workflow can be made from: its identifier (the sample's file name without
    // ".workflow") and the name proposed for the new one.
    struct Sample
    {
        QString identifier;
        QString proposedName;
        bool operator==(const Sample &other) const = default;
    };
    // The samples in the folder (with path variables), in listing order.
    static QList<Sample> samplesIn(const QString &folder);

    // Everything given must outlive the page.
    WorkflowsPage(Settings &settings, PluginCatalogue &catalogue, PluginEditor &plugins, FilterEditor &filters,
                  PluginInstaller &installer, QWidget *parent = nullptr);
    ~WorkflowsPage() override;

    // Rebuilds the lists from the folders.
    void refresh() override;

    QListWidget *pluginList() const { return m_plugins; }
    QListWidget *filterList() const { return m_filters; }
    QMenu *addPluginMenu() const { return m_addPluginMenu; }
    QMenu *addFilterMenu() const { return m_addFilterMenu; }
    QPushButton *removePluginButton() const { return m_removePlugin; }
    QPushButton *removeFilterButton() const { return m_removeFilter; }
    QPushButton *installButton() const { return m_install; }
    QLabel *helpLinks() const { return m_help; }

private:
    QWidget *makeColumn(const QString &title, const QString &note, QListWidget *list, QPushButton *add,
                        QMenu *addMenu, QPushButton *remove, QPushButton *reveal);
    void fillList(QListWidget *list, const QVariantList &entries);
    void fillAddMenu(QMenu *menu, bool plugins);
    void removeSelected(bool plugins);
    void updateButtons();
    void updateHelpLinks();
    void openHelp(const QString &link);

    Settings &m_settings;
    PluginCatalogue &m_catalogue;
    PluginEditor &m_pluginEditor;
    FilterEditor &m_filterEditor;
    PluginInstaller &m_installer;
    QListWidget *m_plugins;
    QListWidget *m_filters;
    QMenu *m_addPluginMenu;
    QMenu *m_addFilterMenu;
    QPushButton *m_removePlugin;
    QPushButton *m_removeFilter;
    QPushButton *m_install;
    QLabel *m_help;
};
