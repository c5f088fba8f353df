/*
 * Lets the user turn a watched folder on or off, pick the folder and pick where its files go, with
 * the settings as the only lasting state. A user action writes or removes a setting and then goes
 * through apply(), which runs the update command and reads the widgets back from the settings.
 * Changes in the destination list rebuild the combo box alone and write nothing.
 */
#include "ui/watchedfolderbox.h"

#include "foundation/settings.h"
#include "intake/settingsregistry.h"
#include "store/destinationlistmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace k = setting_keys;

WatchedFolderBox::WatchedFolderBox(Settings &settings, DestinationListModel &destinations, QWidget *parent)
    : QGroupBox(tr("Watched folder"), parent), m_settings(settings), m_destinations(destinations),
      m_watch(new QCheckBox(tr("Deliver PDF files saved &into a folder"), this)), m_folder(new QLineEdit(this)),
      m_choose(new QPushButton(tr("&Choose…"), this)), m_destination(new QComboBox(this))
{
    m_folder->setReadOnly(true);
    m_folder->setPlaceholderText(tr("No folder chosen"));
    m_folder->setAccessibleName(tr("Watched folder"));
    // A long destination name is shortened in the box rather than widening the page.
    m_destination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_destination->setMinimumContentsLength(16);

    auto *note = new QLabel(tr("Every PDF file saved into this folder is delivered to the destination below, "
                               "and the original is then moved into the folder's “Done” subfolder. A file that "
                               "fails stays where it is."),
                            this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_choose);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(tr("Folder:"), folderRow);
    auto *destinationLabel = new QLabel(tr("Deliver &to:"), this);
    destinationLabel->setBuddy(m_destination);
    form->addRow(destinationLabel, m_destination);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_watch);
    layout->addLayout(form);
    layout->addWidget(note);
    setTabOrder(m_watch, m_folder);
    setTabOrder(m_folder, m_choose);
    setTabOrder(m_choose, m_destination);

    // clicked and activated come from user actions only, unlike toggled or currentIndexChanged. So
    // refresh() can set the check box and the selection without writing settings again.
    connect(m_watch, &QCheckBox::clicked, this, &WatchedFolderBox::watchClicked);
    connect(m_choose, &QPushButton::clicked, this, &WatchedFolderBox::chooseFolder);
    connect(m_destination, &QComboBox::activated, this, &WatchedFolderBox::destinationChosen);
    // These two signals share one signature, so a single list can hold both; the others differ and
    // are connected one by one.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_destinations, signal, this, &WatchedFolderBox::rebuildDestinations);
    connect(&m_destinations, &QAbstractItemModel::dataChanged, this, &WatchedFolderBox::rebuildDestinations);
    connect(&m_destinations, &QAbstractItemModel::modelReset, this, &WatchedFolderBox::rebuildDestinations);
    connect(&m_destinations, &QAbstractItemModel::layoutChanged, this, &WatchedFolderBox::rebuildDestinations);
    refresh();
}

WatchedFolderBox::~WatchedFolderBox() = default;

// Either command may be empty: without update, changes are only written to the settings; without
// chooser, chooseFolder() opens Qt's directory dialog.
void WatchedFolderBox::setCommands(std::function<void()> update, FolderChooser chooser)
{
    m_update = std::move(update);
    m_chooser = std::move(chooser);
}

void WatchedFolderBox::refresh()
{
    const QString folder = m_settings.stringForKey(QString(k::watched_folder));
    m_watch->setChecked(!folder.isEmpty());
    // Off, the field keeps the folder last shown, so that turning it on again watches it.
    if (!folder.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(folder));
    rebuildDestinations();
}

// Refills the combo box from the model and selects the stored destination again. Item 0 carries an
// empty string as its data, which destinationChosen() takes as no fixed destination.
void WatchedFolderBox::rebuildDestinations()
{
    // Clearing and refilling moves the current index several times; blocked, the combo box
    // announces none of these steps.
    const QSignalBlocker block(m_destination);
    m_destination->clear();
    m_destination->addItem(tr("Ask every time"), QString());
    for (int row = 0; row < m_destinations.rowCount(); ++row) {
        const QModelIndex name = m_destinations.index(row, DestinationListModel::NameColumn);
        const QIcon icon = qvariant_cast<QIcon>(
            m_destinations.index(row, DestinationListModel::IconColumn).data(Qt::DecorationRole));
        m_destination->addItem(icon, name.data().toString(), name.data(DestinationListModel::RecidRole));
    }
    // The stored value is looked up first as a record id, then as a displayed name. With two
    // destinations and a value matching neither, the entry added below becomes item 3 and is
    // selected; the setting itself stays unchanged.
    const QString current = m_settings.stringForKey(QString(k::watched_folder_destination));
    int found = current.isEmpty() ? 0 : m_destination->findData(current);
    if (found < 0)
        found = m_destination->findText(current, Qt::MatchExactly);
    if (found < 0) {
        // Files would go nowhere known: say so rather than show another destination.
        m_destination->addItem(tr("%1 (no such destination)").arg(current), current);
        found = m_destination->count() - 1;
    }
    m_destination->setCurrentIndex(found);
}

void WatchedFolderBox::watchClicked(bool on)
{
    // The box is already ticked here. If the choice is cancelled, chooseFolder() calls refresh(),
    // which unticks it because no folder is stored.
    if (on && m_folder->text().isEmpty()) {
        chooseFolder();
        return;
    }
    // The field shows native separators while the setting keeps forward slashes, hence the
    // conversion back.
    if (on)
        m_settings.setValue(QString(k::watched_folder), QDir::fromNativeSeparators(m_folder->text()));
    else
        m_settings.removeValue(QString(k::watched_folder));
    apply();
}

void WatchedFolderBox::chooseFolder()
{
    const QString start = m_folder->text().isEmpty() ? QDir::homePath() : QDir::fromNativeSeparators(m_folder->text());
    // The lambda is called on the spot, and only when no chooser is set; it turns the dialog's
    // empty result on cancel into none.
    const std::optional<QString> chosen =
        m_chooser ? m_chooser(start) : [this, &start]() -> std::optional<QString> {
            const QString folder = QFileDialog::getExistingDirectory(window(), tr("Choose the Watched Folder"), start);
            return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
        }();
    if (!chosen || chosen->isEmpty()) {
        refresh();
        return;
    }
    // Choosing a folder is asking for it to be watched.
    m_folder->setText(QDir::toNativeSeparators(QDir::cleanPath(*chosen)));
    // cleanPath makes "/home/a/../b/" into "/home/b", so the setting and the field name the same
    // folder.
    m_settings.setValue(QString(k::watched_folder), QDir::cleanPath(*chosen));
    apply();
}

void WatchedFolderBox::destinationChosen(int index)
{
    // An entry found by its name carries the record id, so choosing it again replaces the stored
    // name with the id.
    const QString destination = m_destination->itemData(index).toString();
    if (destination.isEmpty())
        m_settings.removeValue(QString(k::watched_folder_destination));
    else
        m_settings.setValue(QString(k::watched_folder_destination), destination);
    apply();
}

// The update runs before the refresh, so the widgets also show whatever it changed in the
// settings.
void WatchedFolderBox::apply()
{
    if (m_update)
        m_update();
    refresh();
}
