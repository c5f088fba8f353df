#pragma once

#include "ui/preferencespage.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DestinationDragController;
class DestinationListModel;
class DestinationPropertiesController;
class ManagedObject;
class ManagedObjectContext;
class MYExpandingMenuItem;
class MYOpenWithMenuItem;
class MYTableView;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The Destinations tab: every destination in list order (icon, name edited in place, kind, shown
// in the chooser), reordered by dragging and filled by drops; an Add menu with every kind, the
// applications that open PDF files and the installed workflows; Remove and Export Selected; and,
// beside the list, the properties of the selected destination. A destination made here is
// selected 0.1 s later, once the list has taken it up.
class DestinationsPage : public PreferencesPage
{
    Q_OBJECT

public:
    // How long after its creation a new destination is selected.
    static constexpr int selectionDelayMs = 100;
    // The menu tag of application items and the browse action that make a new destination; any
    // other tag changes the selected one.
    static constexpr int createTag = 1;
    // The prompt for a new destination's name.
    static QString namePrompt() { return tr("Create new destination with name:\n"); }

    // The store's editing context (null while the store cannot be opened; asked again when the
    // page is shown).
    using ContextProvider = std::function<ManagedObjectContext *()>;
    // A new plug-in destination for a plug-in of the list (by its title); the record or null.
    using AddWorkflow = std::function<ManagedObject *(const QString &title)>;
    // Exports one destination into a file the user picks.
    using SaveItem = std::function<void(ManagedObject *record)>;
    // The open panel for an application's desktop entry: the chosen file, or none.
    using EntryChooser = std::function<std::optional<QString>()>;

    explicit DestinationsPage(ContextProvider contexts, QWidget *parent = nullptr);
    ~DestinationsPage() override;

    void setAddWorkflow(AddWorkflow addWorkflow);
    void setSaveItem(SaveItem saveItem);
    void setEntryChooser(EntryChooser chooser);
    // The installed plug-ins ("---" separates groups) and filters on offer.
    void setPluginFiles(const QStringList &plugins);
    void setFilterFiles(const QStringList &filters);

    // The selected destinations in list order, and the first of them (null: none).
    QList<ManagedObject *> selectedDestinations() const;
    ManagedObject *selectedDestination() const;
    // Makes the record the list's only selection, now or after selectionDelayMs.
    void selectRecord(ManagedObject *record);
    void selectRecordLater(ManagedObject *record);

    // The editor's actions.
    // Asks for a name and makes a destination of the kind; a blank answer or Cancel makes none.
    void addDestination(const QString &kind);
    // An open-with item: with createTag a new application destination (the item's title names it),
    // otherwise the selected destination opens with that application.
    void addApplication(const QAction *item);
    // The same for a desktop entry the user picks.
    void browseApplication(int tag);
    // A destination for the installed plug-in of that title.
    void addWorkflow(const QString &title);
    // Removes the selected destinations, as one step to undo.
    void removeSelected();
    // Exports the first selected destination.
    void exportSelected();

    // The store, if it could not be had before, and what the properties show of the desktop
    // (application names, icons) are looked up again.
    void refresh() override;

    MYTableView *listView() const { return m_list; }
    DestinationListModel *listModel() const { return m_model; }
    DestinationPropertiesController *properties() const { return m_properties; }
    QToolButton *addButton() const { return m_addButton; }
    QMenu *addMenu() const { return m_addMenu; }
    QMenu *applicationMenu() const { return m_applicationMenu; }
    QMenu *workflowMenu() const { return m_workflowMenu; }
    QPushButton *removeButton() const { return m_removeButton; }
    QPushButton *exportButton() const { return m_exportButton; }
    QLabel *dropProblemLabel() const { return m_dropProblem; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildList();
    void buildAddMenu();
    void attachContext();
    void selectionDidChange();
    void expandApplications();
    void created(ManagedObject *record);
    ManagedObjectContext *context() const;

    ContextProvider m_contexts;
    AddWorkflow m_addWorkflow;
    SaveItem m_saveItem;
    EntryChooser m_entryChooser;
    QStringList m_pluginFiles;

    MYTableView *m_list = nullptr;
    DestinationListModel *m_model = nullptr;
    DestinationDragController *m_dragController = nullptr;
    DestinationPropertiesController *m_properties = nullptr;
    QToolButton *m_addButton = nullptr;
    QMenu *m_addMenu = nullptr;
    QMenu *m_applicationMenu = nullptr;
    QMenu *m_workflowMenu = nullptr;
    MYOpenWithMenuItem *m_openWith = nullptr;
    MYExpandingMenuItem *m_workflows = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_exportButton = nullptr;
    QLabel *m_dropProblem = nullptr;
};
