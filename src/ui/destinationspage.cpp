/*
 * Builds the preferences tab that lists the destinations and edits the first selected one beside
 * the list. The constructor makes the widgets, then the Add menu, then ties the list to the store
 * the context provider gives, and each step uses what the one before it made. Selection changes
 * and removed, moved or reset rows run through selectionDidChange, which feeds the properties
 * panel and sets the buttons. The add methods hand a new record to created, which selects it after
 * a short delay. While the provider gives no store, the list has a model with a null context, and
 * showing or refreshing the page asks again.
 */
#include "ui/destinationspage.h"

#include "foundation/messages.h"
#include "store/destinationcreation.h"
#include "store/destinationitem.h"
#include "store/destinationkinds.h"
#include "store/destinationlistmodel.h"
#include "store/managedobjectcontext.h"
#include "ui/destinationdragcontroller.h"
#include "ui/destinationpropertiescontroller.h"
#include "ui/icons.h"
#include "ui/myexpandingmenuitem.h"
#include "ui/myopenwithmenuitem.h"
#include "ui/mytableview.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Any PDF file: the open-with list asks which applications open the type, the file is never opened.
const QString samplePdf = QStringLiteral("/Document.pdf");
// Codes compared with DestinationKind::code in buildAddMenu: these two kinds get a submenu of
// their own, the others a plain item that asks for a name.
const QString applicationKind = QStringLiteral("O");
const QString workflowKind = QStringLiteral("X");

// Reads the "tag" property as a number; an item without one, or with one that is no number, gives
// 0. Since 0 differs from createTag, such an item changes the selected destination instead of
// making a new one.
int tagOf(const QAction *item)
{
    bool ok = false;
    const int tag = item->property("tag").toInt(&ok);
    return ok ? tag : 0;
}

// Scrolls its page up and down only, and is never narrower than the page needs, so that long
// labels and buttons (larger fonts, longer translations) widen the window rather than being cut off.
class VerticalScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Raises the usual hint to the page's minimum width plus the vertical scroll bar and both
    // frame edges. A page that needs 400 beside a bar of 16, with no frame, asks for 416. The bar
    // is counted even while it is hidden, so its appearance cuts nothing off.
    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget *page = widget()) {
            const int across = page->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width()
                + 2 * frameWidth();
            hint.setWidth(qMax(hint.width(), across));
        }
        return hint;
    }

protected:
    // QScrollArea filters the events of the widget it holds, so the page's layout requests arrive
    // here. updateGeometry makes the surrounding splitter ask minimumSizeHint again; the event
    // still goes on to the base class, which needs it to resize the page.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Rows shown or hidden change how wide the page must be.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

DestinationsPage::DestinationsPage(ContextProvider contexts, QWidget *parent)
    : PreferencesPage(parent), m_contexts(std::move(contexts))
{
    // Set directly rather than through setEntryChooser, which also passes the chooser to
    // m_properties, and that panel is not made until buildList.
    m_entryChooser = [this] { return chooseDesktopEntry(this); };
    buildList();
    buildAddMenu();
    attachContext();
    selectionDidChange();
}

DestinationsPage::~DestinationsPage() = default;

void DestinationsPage::buildList()
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(splitter);

    auto *listSide = new QWidget(splitter);
    auto *listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new MYTableView(listSide);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_list->setIconSize(QSize(24, 24));
    m_list->verticalHeader()->hide();
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setLocalDragAndDrop(true);
    // Rows dragged out of the window and let go there are removed (one step to undo).
    m_list->setMoveOffToRemove(true);
    // The controller gets a function and not the context itself, so after attachContext has
    // replaced the model it works on the new store.
    m_dragController = new DestinationDragController([this] { return context(); }, this);
    m_list->setDragController(m_dragController);
    listLayout->addWidget(m_list, 1);
    // Why the last drop or paste made no destination; gone with the next selection.
    m_dropProblem = new QLabel(listSide);
    m_dropProblem->setWordWrap(true);
    m_dropProblem->hide();
    listLayout->addWidget(m_dropProblem);
    connect(m_dragController, &DestinationDragController::dropRefused, this, [this](const QString &reason) {
        m_dropProblem->setText(reason);
        m_dropProblem->show();
    });

    auto *buttons = new QHBoxLayout;
    m_addButton = new QToolButton(listSide);
    m_addButton->setText(tr("&Add"));
    m_addButton->setIcon(Icons::themeIcon(QStringLiteral("list-add"), QIcon()));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_removeButton = new QPushButton(Icons::themeIcon(QStringLiteral("list-remove"), QIcon()), tr("&Remove"), listSide);
    m_exportButton = new QPushButton(tr("E&xport Selected…"), listSide);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    buttons->addWidget(m_exportButton);
    listLayout->addLayout(buttons);
    connect(m_removeButton, &QPushButton::clicked, this, &DestinationsPage::removeSelected);
    connect(m_exportButton, &QPushButton::clicked, this, &DestinationsPage::exportSelected);

    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_properties = new DestinationPropertiesController;
    auto *scroll = new VerticalScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, anything wider than the viewport would be out of reach. The minimum
    // width that VerticalScrollArea reports is what keeps the page fully visible.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_properties);
    // The list has to be at index 0 and the properties at index 1, because the stretch factors
    // below go by index.
    splitter->addWidget(listSide);
    splitter->addWidget(scroll);
    // The properties need more room across than the list.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    setTabOrder(m_list, m_addButton);
    setTabOrder(m_addButton, m_removeButton);
    setTabOrder(m_removeButton, m_exportButton);
    setTabOrder(m_exportButton, m_properties->nameField());
}

// Makes one prompting action per kind and then places it: straight in the menu, or, for
// applications and workflows, at the end of a submenu whose upper part is an expanding list. Needs
// m_addButton from buildList, and makes the m_workflows that setPluginFiles fills.
void DestinationsPage::buildAddMenu()
{
    m_addMenu = new QMenu(m_addButton);
    m_addButton->setMenu(m_addMenu);
    for (const DestinationKind &kind : destinationKinds()) {
        auto *prompted = new QAction(tr("%1…").arg(kind.displayName), m_addMenu);
        prompted->setData(kind.code);
        prompted->setObjectName(QStringLiteral("add-") + kind.code);
        // The code is copied into the handler, because the loop's reference to the kind is gone by
        // the time the item is clicked.
        connect(prompted, &QAction::triggered, this, [this, code = kind.code] { addDestination(code); });
        if (kind.code == applicationKind) {
            // The applications that open PDF files, each making a destination named after it.
            m_applicationMenu = m_addMenu->addMenu(kind.displayName);
            m_openWith = new MYOpenWithMenuItem(QString(), m_applicationMenu);
            m_openWith->setProperty("tag", createTag);
            // The list is placed after it; the destination of the default viewer is the named one below.
            m_openWith->setVisible(false);
            m_applicationMenu->addAction(m_openWith);
            m_applicationMenu->addSeparator();
            // The submenu already carries the kind's name, so the prompting action gets a label
            // that tells it apart from the listed applications.
            prompted->setText(tr("Default PDF Viewer…"));
            m_applicationMenu->addAction(prompted);
            QAction *browse = m_applicationMenu->addAction(tr("&Browse…"));
            browse->setObjectName(QStringLiteral("browse-application"));
            connect(browse, &QAction::triggered, this, [this] { browseApplication(createTag); });
            connect(m_applicationMenu, &QMenu::aboutToShow, this, &DestinationsPage::expandApplications);
            // The menu reports a click on any of its items, including the prompting action and
            // Browse, which have handlers of their own. Without the check against the expanded
            // items, one click on either of those would also run addApplication.
            connect(m_applicationMenu, &QMenu::triggered, this, [this](QAction *item) {
                if (m_openWith->expandedItems().contains(item))
                    addApplication(item);
            });
        } else if (kind.code == workflowKind) {
            // The installed plug-ins, each making a destination that runs it.
            m_workflowMenu = m_addMenu->addMenu(kind.displayName);
            m_workflows = new MYExpandingMenuItem(QString(), m_workflowMenu);
            m_workflowMenu->addAction(m_workflows);
            m_workflowMenu->addSeparator();
            prompted->setText(tr("Other Workflow…"));
            m_workflowMenu->addAction(prompted);
            m_workflows->setTitles({});
            connect(m_workflows, &MYExpandingMenuItem::itemTriggered, this,
                    [this](QAction *item) { addWorkflow(item->text()); });
        } else {
            m_addMenu->addAction(prompted);
        }
    }
}

// Runs whenever the application submenu is about to show, so the list is up to date and its items
// are cut off from m_openWith before the user can click one. The menu's own triggered signal is
// untouched and still leads to addApplication.
void DestinationsPage::expandApplications()
{
    m_openWith->setTitleText(samplePdf);
    // The list's items would open their document; here they only name an application.
    disconnect(m_openWith, &QAction::triggered, m_openWith, nullptr);
    for (QAction *item : m_openWith->expandedItems())
        disconnect(item, &QAction::triggered, m_openWith, nullptr);
}

// Asks the provider for the store and gives the list a fresh model for it. If the model already
// has that context nothing happens, so the selection survives repeated calls. On the first call
// there is no model yet, so one is made even for a null context and the list is never left
// without.
void DestinationsPage::attachContext()
{
    ManagedObjectContext *context = m_contexts ? m_contexts() : nullptr;
    if (m_model && m_model->context() == context)
        return;
    // Deleting the old model also ends its connections to this page, so the handlers connected
    // below are not called twice. On the first call the pointer is null and the delete does
    // nothing.
    delete m_model;
    m_model = new DestinationListModel(context, this);
    // Has to come before the header and selection lines: the sections exist once the model
    // supplies its columns, and setting a model gives the view a new selection model, so
    // selectionChanged must be connected anew each time.
    m_list->setModel(m_model);
    QHeaderView *header = m_list->horizontalHeader();
    header->setSectionResizeMode(DestinationListModel::IconColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(DestinationListModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DestinationListModel::KindColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(DestinationListModel::InMenuColumn, QHeaderView::ResizeToContents);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DestinationsPage::selectionDidChange);
    // Rows that go or move change what is first selected without a selection signal.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DestinationsPage::selectionDidChange);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &DestinationsPage::selectionDidChange);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DestinationsPage::selectionDidChange);
    selectionDidChange();
}

void DestinationsPage::showEvent(QShowEvent *event)
{
    // The provider is asked again just while there is no store; a context already in use is kept,
    // and with it the selection.
    if (!m_model || !m_model->context())
        attachContext();
    PreferencesPage::showEvent(event);
}

void DestinationsPage::refresh()
{
    if (!m_model || !m_model->context())
        attachContext();
    m_properties->refresh();
}

// Answers with the context of the model on show, not with a new call to the provider, so new
// records go into the same store the list displays. Null means nothing can be added.
ManagedObjectContext *DestinationsPage::context() const
{
    return m_model ? m_model->context() : nullptr;
}

void DestinationsPage::setAddWorkflow(AddWorkflow addWorkflow)
{
    m_addWorkflow = std::move(addWorkflow);
}

void DestinationsPage::setSaveItem(SaveItem saveItem)
{
    m_saveItem = std::move(saveItem);
    // The export button depends on m_saveItem as well as on the selection, so its state is worked
    // out again here.
    selectionDidChange();
}

void DestinationsPage::setEntryChooser(EntryChooser chooser)
{
    // Copied here first and moved on the next line; in the other order this page would be left
    // with a moved-from function.
    m_entryChooser = chooser;
    m_properties->setEntryChooser(std::move(chooser));
}

// Fills the workflow submenu with the plug-in titles and passes the same list to the properties
// panel. It relies on buildAddMenu having made m_workflows.
void DestinationsPage::setPluginFiles(const QStringList &plugins)
{
    m_pluginFiles = plugins;
    QVariantList titles;
    for (const QString &plugin : plugins)
        titles << plugin;
    m_workflows->setTitles(titles);
    // A separator with a text is drawn as a titled section; the groups want a plain line.
    QList<QAction *> items = m_workflows->expandedItems();
    // m_workflows is not counted on to be among its own expanded items, so it is added and loses
    // its text too if it is a separator.
    items << m_workflows;
    for (QAction *item : std::as_const(items)) {
        if (item->isSeparator())
            item->setText(QString());
    }
    m_properties->setPluginFiles(plugins);
}

void DestinationsPage::setFilterFiles(const QStringList &filters)
{
    m_properties->setFilterFiles(filters);
}

QList<ManagedObject *> DestinationsPage::selectedDestinations() const
{
    return m_list->selectedObjects();
}

ManagedObject *DestinationsPage::selectedDestination() const
{
    const QList<ManagedObject *> selected = selectedDestinations();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

// Does nothing for a null record or one that has no row in the list, and then leaves the present
// selection as it was.
void DestinationsPage::selectRecord(ManagedObject *record)
{
    if (!record || !m_model)
        return;
    const int row = m_model->rowOf(record);
    if (row < 0)
        return;
    m_list->selectObject(record);
    m_list->setCurrentIndex(m_model->index(row, DestinationListModel::NameColumn));
    m_list->scrollTo(m_model->index(row, DestinationListModel::NameColumn));
}

void DestinationsPage::selectRecordLater(ManagedObject *record)
{
    // The record may be deleted during the delay; the QPointer is null then and nothing is
    // selected. Passing this as the timer's context drops the call if the page itself is gone
    // first.
    QTimer::singleShot(selectionDelayMs, this, [this, record = QPointer<ManagedObject>(record)] {
        if (record)
            selectRecord(record);
    });
}

// Brings everything that depends on the selection up to date. With several rows selected the
// properties show the first one. With none, or with a record that is not a DestinationItem, the
// cast gives null and the panel gets no object.
void DestinationsPage::selectionDidChange()
{
    ManagedObject *selected = m_model ? selectedDestination() : nullptr;
    m_properties->setRepresentedObject(qobject_cast<DestinationItem *>(selected));
    m_dropProblem->hide();
    m_removeButton->setEnabled(selected != nullptr);
    m_exportButton->setEnabled(selected != nullptr && m_saveItem != nullptr);
}

void DestinationsPage::created(ManagedObject *record)
{
    if (record)
        selectRecordLater(record);
}

void DestinationsPage::addDestination(const QString &kind)
{
    // Checked before the prompt, so the user is not asked for a name that could not be stored.
    ManagedObjectContext *contextNow = context();
    if (!contextNow)
        return;
    const std::optional<QString> name = MYDisplayPrompt(namePrompt(), QString(), tr("Create"),
                                                        tr("Cancel"));
    if (!name)
        return;
    created(createDestinationOfKind(contextNow, kind, *name));
}

void DestinationsPage::addApplication(const QAction *item)
{
    if (!item)
        return;
    // Items without createTag are passed on to the properties panel, which applies the application
    // to the destination it shows.
    if (tagOf(item) != createTag) {
        m_properties->addApplication(item);
        return;
    }
    if (ManagedObjectContext *contextNow = context())
        created(createApplicationDestination(contextNow, item->text(), item->data().value<OpenWithInfo>().appid));
}

// Splits on the tag as addApplication does. For a new destination each step may end it quietly: no
// store, no chooser, or no file chosen. A file that is no application brings an alert, and nothing
// is made.
void DestinationsPage::browseApplication(int tag)
{
    if (tag != createTag) {
        m_properties->browseApplication();
        return;
    }
    if (!context() || !m_entryChooser)
        return;
    const std::optional<QString> path = m_entryChooser();
    if (!path)
        return;
    const std::optional<BrowsedApplication> application = browsedApplication(*path);
    if (!application) {
        MYDisplayAlert(tr("%1 is not an application\nChoose the desktop entry (a .desktop file) of an application.")
                           .arg(QFileInfo(*path).fileName()));
        return;
    }
    // The context is asked for again, since the list's model may have been replaced while the
    // chooser was open.
    if (ManagedObjectContext *contextNow = context())
        created(createBrowsedApplicationDestination(contextNow, application->fileBaseName, application->appid));
}

// Without a callback nothing happens, and if the callback returns null the selection stays as it
// is.
void DestinationsPage::addWorkflow(const QString &title)
{
    if (m_addWorkflow)
        created(m_addWorkflow(title));
}

void DestinationsPage::removeSelected()
{
    m_list->deleteSelected();
}

void DestinationsPage::exportSelected()
{
    // Tested again although the button is disabled in these cases, because this method is public
    // and can be called without the button.
    if (ManagedObject *record = selectedDestination(); record && m_saveItem)
        m_saveItem(record);
}
