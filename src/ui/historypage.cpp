/*
 * Lists the delivery history and runs the entry commands on the selected row. A row stores the
 * entry's id, and each action looks the entry up in the history again by that id. When the history
 * reports a change the whole list is rebuilt and the selection is restored by id. Selection
 * changes, rebuilds and a file found missing all lead to updateButtons(), which decides from the
 * file and the available commands what is enabled.
 */
#include "ui/historypage.h"

#include "store/deliveryhistory.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Holds the entry's id in the time column's item; roles from Qt::UserRole upwards are free for
// applications.
constexpr int idRole = Qt::UserRole + 1;
}

HistoryPage::HistoryPage(DeliveryHistory &history, ContextProvider contexts, Commands commands, QWidget *parent)
    : PreferencesPage(parent), m_history(history), m_contexts(std::move(contexts)), m_commands(std::move(commands)),
      m_list(new QTreeWidget(this)), m_keep(new QCheckBox(tr("&Keep a history of deliveries"), this)),
      m_reveal(new QPushButton(QIcon::fromTheme(QStringLiteral("folder-open")), tr("&Reveal"), this)),
      m_open(new QPushButton(QIcon::fromTheme(QStringLiteral("document-open")), tr("&Open"), this)),
      m_again(new QPushButton(tr("Deliver &Again to…"), this))
{
    m_list->setColumnCount(ColumnCount);
    // The labels must stay in the order of the Column enumerators, as rebuild() fills the cells by
    // those numbers.
    m_list->setHeaderLabels({tr("Time"), tr("Title"), tr("Destination"), tr("Delivered file")});
    m_list->setRootIsDecorated(false);
    // All rows have one height, so the view can measure a single row instead of each one.
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this policy customContextMenuRequested is not emitted.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);
    m_list->setAccessibleName(tr("Delivery history"));
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &HistoryPage::updateButtons);
    // Activation goes through the button, so it obeys the same enabling and the same file check as
    // a click.
    connect(m_list, &QTreeWidget::itemActivated, this, [this] {
        if (m_open->isEnabled())
            m_open->click();
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // Item views report the point in the viewport's coordinates, so it is mapped from the
        // viewport; mapping from the list itself would be off by the header's height.
        if (std::unique_ptr<QMenu> menu = actionsMenu())
            menu->exec(m_list->viewport()->mapToGlobal(point));
    });

    // The buttons were set when the entry was selected; its file may have gone since.
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        // stillThere() comes last because it can show an alert, which must not appear when there
        // is no entry or no command to run.
        if (const auto entry = selectedEntry(); entry && m_commands.entry.reveal && stillThere(*entry))
            m_commands.entry.reveal(entry->resultPath);
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (const auto entry = selectedEntry(); entry && m_commands.entry.open && stillThere(*entry))
            m_commands.entry.open(entry->resultPath);
    });
    connect(m_again, &QPushButton::clicked, this, [this] {
        const auto entry = selectedEntry();
        if (!entry || !stillThere(*entry))
            return;
        QMenu menu;
        addHistoryActions(&menu, *entry, m_commands.entry, m_contexts ? m_contexts() : nullptr);
        // Only the destinations: the submenu the actions made.
        const QList<QAction *> actions = menu.actions();
        // This relies on addHistoryActions() adding the submenu last. If another action were added
        // after it, menu() would give null here and nothing would open.
        if (QMenu *destinations = actions.isEmpty() ? nullptr : actions.constLast()->menu())
            destinations->exec(m_again->mapToGlobal(QPoint(0, m_again->height())));
    });
    // clicked is emitted for the user's clicks and not by setChecked(), so refresh() can set the
    // box without coming back into keepClicked().
    connect(m_keep, &QCheckBox::clicked, this, &HistoryPage::keepClicked);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_open);
    buttons->addWidget(m_again);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_keep);
    layout->addWidget(makeNote(tr("The last %n deliveries and failures are kept, newest first. Off, none are kept "
                                  "and the history is forgotten at once.",
                                  nullptr, DeliveryHistory::capacity),
                               true));
    setTabOrder(m_list, m_reveal);
    setTabOrder(m_reveal, m_open);
    setTabOrder(m_open, m_again);
    setTabOrder(m_again, m_keep);

    // A change of the history rebuilds the list alone; the check box follows the setting and is
    // read in refresh().
    connect(&m_history, &DeliveryHistory::changed, this, &HistoryPage::rebuild);
    refresh();
}

HistoryPage::~HistoryPage() = default;

void HistoryPage::refresh()
{
    // Without a callback to ask, the box is shown checked.
    m_keep->setChecked(m_commands.keepsHistory ? m_commands.keepsHistory() : true);
    rebuild();
}

void HistoryPage::rebuild()
{
    // Must be read before clear(), which drops the selected item; -1 stands for no selection.
    const qint64 selected = selectedEntry() ? selectedEntry()->id : -1;
    m_list->clear();
    for (const HistoryEntry &entry : m_history.entries()) {
        // Constructing the item with the tree as parent appends it, so rows keep the order of
        // entries() and the tree owns them.
        auto *item = new QTreeWidgetItem(m_list);
        item->setData(TimeColumn, idRole, entry.id);
        item->setText(TimeColumn, QLocale().toString(entry.time.toLocalTime(), QLocale::ShortFormat));
        item->setText(TitleColumn, entry.title);
        item->setText(DestinationColumn, entry.destinationName.isEmpty() ? entry.destinationId : entry.destinationName);
        if (entry.delivered()) {
            item->setText(ResultColumn, QDir::toNativeSeparators(entry.resultPath));
            item->setToolTip(ResultColumn, item->text(ResultColumn));
        } else {
            item->setText(ResultColumn, tr("Failed: %1").arg(entry.failure));
            item->setToolTip(ResultColumn, entry.failure);
            item->setIcon(TitleColumn, QIcon::fromTheme(QStringLiteral("dialog-error")));
        }
        if (entry.id == selected)
            item->setSelected(true);
    }
    // Stops before ResultColumn, which is the stretched last section and takes the width that is
    // left.
    for (int column = 0; column < ResultColumn; ++column)
        m_list->resizeColumnToContents(column);
    // Sets the buttons for the final selection, including when no row could be selected again.
    updateButtons();
}

std::optional<HistoryEntry> HistoryPage::selectedEntry() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    // The id is read from the time column, where rebuild() put it, whichever column the user
    // clicked.
    return m_history.entry(items.constFirst()->data(TimeColumn, idRole).toLongLong());
}

std::unique_ptr<QMenu> HistoryPage::actionsMenu() const
{
    const auto entry = selectedEntry();
    if (!entry)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    // The context is asked for anew with each menu and not kept, so the destinations are those of
    // the moment.
    addHistoryActions(menu.get(), *entry, m_commands.entry, m_contexts ? m_contexts() : nullptr);
    return menu;
}

void HistoryPage::updateButtons()
{
    const auto entry = selectedEntry();
    const bool exists = entry && historyFileExists(*entry);
    m_reveal->setEnabled(exists && m_commands.entry.reveal);
    m_open->setEnabled(exists && m_commands.entry.open);
    m_again->setEnabled(exists && m_commands.entry.deliverAgain);
}

bool HistoryPage::stillThere(const HistoryEntry &entry)
{
    if (historyFileStillThere(entry))
        return true;
    // Tests the file again, so a file that has gone disables all three buttons at once.
    updateButtons();
    return false;
}

void HistoryPage::keepClicked(bool keep)
{
    if (m_commands.setKeepHistory)
        m_commands.setKeepHistory(keep);
    // Reads the setting back, so the box shows the value in force and not merely what was clicked.
    refresh();
}
