/*
 * Builds a page of two matching columns, one for plug-ins and one for filters, and passes what the
 * user does there to the editors, the catalogue and the installer it was given. The page keeps no
 * copy of the workflows: each list is filled from its editor, and each row carries its workflow's
 * path, which opening, preview and removal read back. Changes come back as signals from the
 * editors, which refill the list concerned. The Add menus are rebuilt from the sample folders
 * whenever they open, and the help links follow the settings.
 */
#include "ui/workflowspage.h"

#include "foundation/globalenv.h"
#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "intake/settingsregistry.h"
#include "platform/desktopservices.h"
#include "ui/icons.h"
#include "ui/myquicklookcontroller.h"
#include "workflows/plugincatalogue.h"
#include "workflows/plugininstaller.h"
#include "workflows/workfloweditors.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The item data slot holding a workflow's path. fillList writes it; the activation handlers, the
// preview controller and removeSelected read it, so all of them have to use the same role.
constexpr int pathRole = Qt::UserRole;
// Markers inside the help label, not real addresses: openHelp compares the activated link with
// them and finds the page itself.
const QString workflowsLink = QStringLiteral("#workflows");
const QString actionsLink = QStringLiteral("#actions");

// "SaveAsWebPage" reads "Save As Web Page"; names that have blanks already stay as they are.
QString readable(const QString &identifier)
{
    // A name with a blank is taken as already written for reading, so its capitals are not split.
    if (identifier.contains(QLatin1Char(' ')))
        return identifier;
    QString text;
    for (qsizetype i = 0; i < identifier.size(); ++i) {
        const QChar c = identifier.at(i);
        // Only a capital right after a lower-case letter starts a new word, so runs of capitals
        // stay together: "PDFToText" becomes "PDFTo Text". A capital after a digit is not split
        // off either: "Page2Up" stays as it is.
        if (i > 0 && c.isUpper() && identifier.at(i - 1).isLower())
            text += QLatin1Char(' ');
        text += c;
    }
    return text;
}

} // namespace

// Expands the path variables before listing, then derives both fields from the file name: the
// identifier stays exact, since the installer is given it to find the sample, and only the
// proposed name is made readable. A sample "SaveAsWebPage" is proposed as "My Save As Web Page".
QList<WorkflowsPage::Sample> WorkflowsPage::samplesIn(const QString &folder)
{
    QList<Sample> samples;
    for (const QString &path : workflowsInFolder(f(folder))) {
        const QString identifier = workflowName(path);
        samples << Sample {identifier, tr("My %1").arg(readable(identifier))};
    }
    return samples;
}

// The order matters: the initializer list creates every widget that fillList and updateButtons
// touch, then come layout and connections, and the first filling is last. updateButtons looks at
// both lists and both Remove buttons, so none of them may be missing by then.
WorkflowsPage::WorkflowsPage(Settings &settings, PluginCatalogue &catalogue, PluginEditor &plugins,
                             FilterEditor &filters, PluginInstaller &installer, QWidget *parent)
    : PreferencesPage(parent),
      m_settings(settings),
      m_catalogue(catalogue),
      m_pluginEditor(plugins),
      m_filterEditor(filters),
      m_installer(installer),
      m_plugins(new QListWidget(this)),
      m_filters(new QListWidget(this)),
      m_addPluginMenu(new QMenu(this)),
      m_addFilterMenu(new QMenu(this)),
      m_removePlugin(new QPushButton(tr("&Remove…"), this)),
      m_removeFilter(new QPushButton(tr("Re&move…"), this)),
      m_install(new QPushButton(tr("&Install Package…"), this)),
      m_help(new QLabel(this))
{
    auto *addPlugin = new QPushButton(tr("&New Plug-in"), this);
    auto *addFilter = new QPushButton(tr("New Fil&ter"), this);
    auto *showPlugins = new QPushButton(tr("Show Folder"), this);
    auto *showFilters = new QPushButton(tr("Show Folder"), this);
    auto *columns = new QHBoxLayout;
    columns->addWidget(makeColumn(tr("Plug-ins"),
                                  tr("Destinations that hand each document to a workflow of yours."), m_plugins,
                                  addPlugin, m_addPluginMenu, m_removePlugin, showPlugins));
    columns->addWidget(makeColumn(tr("Filters"),
                                  tr("Steps that change a document before a destination delivers it."), m_filters,
                                  addFilter, m_addFilterMenu, m_removeFilter, showFilters));

    m_help->setTextFormat(Qt::RichText);
    // The label is not told to open links itself, so activating one emits linkActivated, which
    // leads to openHelp. The keyboard flag lets the links be reached without a mouse.
    m_help->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_install);
    bottom->addStretch(1);
    bottom->addWidget(m_help);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(makeNote(tr("Double-click a workflow, or press Return, to open it in its editor. Packages "
                                  "(.tolplugin, .tolfilter) install into these folders.")));
    layout->addLayout(bottom);

    // The editor's signal is the way a change reaches the list: the handler fetches the complete
    // set again instead of patching single rows.
    connect(&m_pluginEditor, &PluginEditor::pluginsChanged, this,
            [this] { fillList(m_plugins, m_pluginEditor.plugins()); });
    connect(&m_filterEditor, &FilterEditor::filtersChanged, this,
            [this] { fillList(m_filters, m_filterEditor.filters()); });
    connect(m_plugins, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { m_pluginEditor.editPlugin(item->data(pathRole).toString()); });
    connect(m_filters, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { m_filterEditor.editFilter(item->data(pathRole).toString()); });
    // Every change of the current row, including the loss of it when a list is cleared, brings the
    // Remove buttons up to date.
    connect(m_plugins, &QListWidget::currentItemChanged, this, &WorkflowsPage::updateButtons);
    connect(m_filters, &QListWidget::currentItemChanged, this, &WorkflowsPage::updateButtons);
    connect(m_removePlugin, &QPushButton::clicked, this, [this] { removeSelected(true); });
    connect(m_removeFilter, &QPushButton::clicked, this, [this] { removeSelected(false); });
    connect(showPlugins, &QPushButton::clicked, &m_catalogue, &PluginCatalogue::goToPlugins);
    connect(showFilters, &QPushButton::clicked, &m_catalogue, &PluginCatalogue::goToFilters);
    connect(m_install, &QPushButton::clicked, &m_installer, &PluginInstaller::choosePlugin);
    // Filled anew at each opening, so samples added or removed while the page exists show up.
    connect(m_addPluginMenu, &QMenu::aboutToShow, this, [this] { fillAddMenu(m_addPluginMenu, true); });
    connect(m_addFilterMenu, &QMenu::aboutToShow, this, [this] { fillAddMenu(m_addFilterMenu, false); });
    connect(m_help, &QLabel::linkActivated, this, &WorkflowsPage::openHelp);

    fillList(m_plugins, m_pluginEditor.plugins());
    fillList(m_filters, m_filterEditor.filters());
    // The menus also get their entries now, so they are not empty before their first opening.
    fillAddMenu(m_addPluginMenu, true);
    fillAddMenu(m_addFilterMenu, false);
    updateHelpLinks();
}

WorkflowsPage::~WorkflowsPage() = default;

// Lays out one column as a grid four cells wide: note and list span all four, the buttons take
// cells 0, 1 and 3. The widgets passed in start as children of the page and move into the group
// box when the layout takes them.
QWidget *WorkflowsPage::makeColumn(const QString &title, const QString &note, QListWidget *list, QPushButton *add,
                                   QMenu *addMenu, QPushButton *remove, QPushButton *reveal)
{
    auto *box = new QGroupBox(title, this);
    auto *layout = new QGridLayout(box);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row and use that size for the rest, which holds because each row
    // is an icon with a one-line name.
    list->setUniformItemSizes(true);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    list->setIconSize(QSize(side, side));
    // Space shows the selected workflow's file in the preview panel.
    auto *preview = new MYQuickLookController(list);
    preview->setPathRole(pathRole);
    preview->attachToView(list);
    // With a menu set, a click on the button opens the menu, so the button's clicked signal needs
    // no handler. The button does not own the menu; the page does.
    add->setMenu(addMenu);
    layout->addWidget(makeNote(note), 0, 0, 1, 4);
    layout->addWidget(list, 1, 0, 1, 4);
    layout->addWidget(add, 2, 0);
    layout->addWidget(remove, 2, 1);
    // The empty cell 2 takes the spare width, which keeps Show Folder at the right edge.
    layout->setColumnStretch(2, 1);
    layout->addWidget(reveal, 2, 3);
    return box;
}

// Does not fill the lists directly: they are refilled when the editors report a change. The help
// links are worked out again here because they depend on settings.
void WorkflowsPage::refresh()
{
    m_catalogue.refreshPluginList();
    updateHelpLinks();
}

void WorkflowsPage::fillList(QListWidget *list, const QVariantList &entries)
{
    // Remembers the selection by path, since clear() deletes the items and a row number could mean
    // another workflow afterwards.
    const QString current = list->currentItem() ? list->currentItem()->data(pathRole).toString() : QString();
    list->clear();
    for (const QVariant &entry : entries) {
        const QVariantMap workflow = entry.toMap();
        auto *item = new QListWidgetItem(Icons::kindIcon(QStringLiteral("X")),
                                         workflow.value(QStringLiteral("name")).toString(), list);
        item->setData(pathRole, workflow.value(QStringLiteral("path")));
        item->setToolTip(workflow.value(QStringLiteral("path")).toString());
        // Selects the same workflow again if it is still listed; if it has gone, no row is chosen
        // here.
        if (item->data(pathRole).toString() == current)
            list->setCurrentItem(item);
    }
    // Called directly as well, so the buttons are right even if refilling changed no current item.
    updateButtons();
}

// Replaces all entries; clear() also deletes the old actions, which belong to the menu, and their
// connections with them.
void WorkflowsPage::fillAddMenu(QMenu *menu, bool plugins)
{
    menu->clear();
    const QList<Sample> samples = samplesIn(plugins ? QStringLiteral("${APP_RESOURCES}/SamplePlugins")
                                                    : QStringLiteral("${APP_RESOURCES}/SampleFilters"));
    for (const Sample &sample : samples) {
        QAction *item = menu->addAction(tr("From the Sample “%1”…").arg(sample.identifier));
        // The sample is captured by value, because the list it comes from is gone when the user
        // picks an entry.
        connect(item, &QAction::triggered, this, [this, sample, plugins] {
            if (plugins)
                m_installer.createPlugin(sample.identifier, sample.proposedName);
            else
                m_installer.createFilter(sample.identifier, sample.proposedName);
        });
    }
    // A disabled line explains the empty menu.
    if (samples.isEmpty())
        menu->addAction(tr("No samples are installed"))->setEnabled(false);
}

void WorkflowsPage::removeSelected(bool plugins)
{
    QListWidget *list = plugins ? m_plugins : m_filters;
    const QListWidgetItem *item = list->currentItem();
    if (!item)
        return;
    // Name and path are copied before the question is asked, so nothing after it relies on the
    // item, which a refill of the list would delete.
    const QString name = item->text();
    const QString path = item->data(pathRole).toString();
    const QString question =
        plugins ? tr("Remove the plug-in “%1”?\nIts workflow is deleted from %2. Destinations that deliver to it "
                     "stop working until a plug-in of that name is there again.")
                : tr("Remove the filter “%1”?\nIts workflow is deleted from %2. Destinations that apply it show an "
                     "alert and deliver without it.");
    // The folder holds the user's own work: nothing is deleted without asking.
    if (!messagesPort().displayQuestion(question.arg(name, path), tr("Remove"), tr("Cancel")))
        return;
    // The row is not taken out here: it goes when the editor announces the change and the list is
    // filled again.
    if (plugins)
        m_pluginEditor.removePlugin(path);
    else
        m_filterEditor.removeFilter(path);
}

// Each Remove button is enabled only while its own list has a current item, the one removeSelected
// would act on.
void WorkflowsPage::updateButtons()
{
    m_removePlugin->setEnabled(m_plugins->currentItem() != nullptr);
    m_removeFilter->setEnabled(m_filters->currentItem() != nullptr);
}

// Offers a link only for a help address that is set; blanks alone count as unset. With no link
// left the whole label is hidden.
void WorkflowsPage::updateHelpLinks()
{
    QStringList links;
    // The translated text is escaped because the label reads rich text, where a "&" or "<" in a
    // translation would be taken as markup.
    if (!m_settings.stringForKey(QString(setting_keys::workflow_help_url)).trimmed().isEmpty())
        links << QStringLiteral("<a href=\"%1\">%2</a>").arg(workflowsLink, tr("How to make a workflow").toHtmlEscaped());
    if (!m_settings.stringForKey(PluginCatalogue::actionIntegrationHelpKey()).trimmed().isEmpty())
        links << QStringLiteral("<a href=\"%1\">%2</a>").arg(actionsLink, tr("Workflows as PDF actions").toHtmlEscaped());
    m_help->setText(links.join(QStringLiteral(" &nbsp;·&nbsp; ")));
    m_help->setVisible(!links.isEmpty());
}

// Handles just the two markers and ignores any other link. The address is read from the settings
// at the click, so a change made after the label was built counts.
void WorkflowsPage::openHelp(const QString &link)
{
    if (link == actionsLink) {
        m_catalogue.goToActionIntegration();
        return;
    }
    if (link != workflowsLink)
        return;
    const QUrl page = u(m_settings.stringForKey(QString(setting_keys::workflow_help_url)).trimmed());
    if (page.isValid() && !page.isEmpty())
        open_url(page);
}
