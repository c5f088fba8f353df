/*
 * Shows the general settings and writes each change at once; there is no apply step. The
 * constructor lays out the widgets, connects them, and then fills them through rebuildDestinations
 * and refresh. Plain settings go straight to m_settings, while the tray, taskbar and login boxes
 * go through callbacks or the application delegate, whose answer decides what the box shows. One
 * destination model serves both the default destination list here and the watched folder box, and
 * any change in it rebuilds the list. refresh can run at any time and reads the settings and
 * states afresh.
 */
#include "ui/generalpage.h"

#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "intake/settingsregistry.h"
#include "store/destinationlistmodel.h"
#include "ui/myapplicationdelegate.h"
#include "ui/watchedfolderbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace k = setting_keys;

namespace {

// The destination's recid beside its name in the list, so a setting that holds either finds it.
constexpr int recidRole = Qt::UserRole + 1;
// Marks the entry that stands for a setting naming no destination of the list.
constexpr int missingRole = Qt::UserRole + 2;

} // namespace

// Connections come after the widgets have their ranges and before the first refresh. That way
// setting the range stores nothing, and the first values loaded are kept from being written back
// by the signal blockers in refresh.
GeneralPage::GeneralPage(Settings &settings, MYApplicationDelegate &shell, ManagedObjectContext *context, Tray tray,
                         std::function<void()> updateFeedChanged, QWidget *parent)
    : PreferencesPage(parent),
      m_settings(settings),
      m_shell(shell),
      m_tray(std::move(tray)),
      m_updateFeedChanged(std::move(updateFeedChanged)),
      m_model(new DestinationListModel(context, this)),
      m_destination(new QComboBox(this)),
      m_followMouse(new QCheckBox(tr("Open the chooser at the mouse p&ointer"), this)),
      m_columns(new QSpinBox(this)),
      m_banners(new QCheckBox(tr("Hide &banners while a Tolvaran window is active"), this)),
      m_trayIcon(new QCheckBox(tr("Show the icon in the tr&ay"), this)),
      m_trayNote(makeNote(tr("This desktop shows no tray icons."), true)),
      m_taskbar(new QCheckBox(tr("Show Tolvaran in the tas&kbar"), this)),
      m_login(new QCheckBox(tr("Start Tolvaran at &login, in the background"), this)),
      m_updates(new QCheckBox(tr("Check for a new &version once a day"), this)),
      m_updateNote(makeNote(QString(), true)),
      m_updateStatus(makeNote(QString(), true)),
      m_watchedFolder(new WatchedFolderBox(settings, *m_model, this))
{
    auto *delivery = new QGroupBox(tr("Print jobs"), this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Half the window's width is little for a long label beside its field: the field goes below then.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // The width follows a fixed number of characters instead of the longest entry, so one long
    // destination name does not widen the whole column.
    m_destination->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_destination->setMinimumContentsLength(16);
    form->addRow(tr("Default desti&nation:"), m_destination);
    form->addRow(QString(), makeNote(tr("Jobs that name no destination go here. With “Ask every time” the chooser "
                                        "asks where each one goes.")));
    m_columns->setRange(minColumns, maxColumns);
    m_columns->setAccelerated(false);
    // A fixed size policy exempts the spin box from the form's rule that fields grow to the full
    // width.
    m_columns->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    form->addRow(tr("Chooser colu&mns:"), m_columns);
    form->addRow(QString(), m_followMouse);
    delivery->setLayout(form);

    auto *banners = new QGroupBox(tr("Banners"), this);
    auto *bannerLayout = new QVBoxLayout(banners);
    bannerLayout->addWidget(m_banners);
    bannerLayout->addWidget(makeNote(tr("To turn Tolvaran's banners off entirely, use the desktop's notification "
                                        "settings."),
                                     true));

    auto *desktop = new QGroupBox(tr("Desktop"), this);
    auto *desktopLayout = new QVBoxLayout(desktop);
    desktopLayout->addWidget(m_trayIcon);
    desktopLayout->addWidget(m_trayNote);
    desktopLayout->addWidget(m_taskbar);
    desktopLayout->addWidget(makeNote(tr("Takes effect the next time Tolvaran starts."), true));
    desktopLayout->addWidget(m_login);
    desktopLayout->addWidget(m_updates);
    desktopLayout->addWidget(m_updateNote);
    desktopLayout->addWidget(m_updateStatus);

    // Two columns, so that the page fits the window's usual height: where jobs go on the left,
    // how Tolvaran shows itself on the right.
    auto *left = new QVBoxLayout;
    left->addWidget(delivery);
    left->addWidget(m_watchedFolder);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(banners);
    right->addWidget(desktop);
    right->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // The keyboard goes down the left column, then down the right one, as the page reads.
    QWidget *const order[] = {m_destination, m_columns, m_followMouse, m_watchedFolder->watchBox(),
                              m_watchedFolder->folderField(), m_watchedFolder->chooseButton(),
                              m_watchedFolder->destinationBox(), m_banners, m_trayIcon, m_taskbar, m_login, m_updates};
    // Links each widget to the one before it, hence the start at 1: the twelve widgets take eleven
    // calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Whatever changes in the model, the list is built again as a whole, so renamed, moved and
    // removed destinations need no handling of their own.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &GeneralPage::rebuildDestinations);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &GeneralPage::rebuildDestinations);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &GeneralPage::rebuildDestinations);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &GeneralPage::rebuildDestinations);
    connect(m_model, &QAbstractItemModel::modelReset, this, &GeneralPage::rebuildDestinations);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &GeneralPage::rebuildDestinations);
    // activated comes from the user's choice alone, so filling or reselecting the list in code
    // never stores a destination.
    connect(m_destination, &QComboBox::activated, this, &GeneralPage::destinationChosen);
    // toggled and valueChanged also fire when code sets the value, which is why refresh blocks
    // these widgets' signals. The boxes connected to clicked further down react to the user alone
    // and need no blocker.
    connect(m_followMouse, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(QString(k::follow_mouse), on); });
    connect(m_columns, &QSpinBox::valueChanged, this,
            [this](int columns) { m_settings.setValue(QString(k::maxcount), columns); });
    connect(m_banners, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(QString(k::disable_all_displaynotifications), on); });
    connect(m_trayIcon, &QCheckBox::clicked, this, &GeneralPage::trayIconClicked);
    connect(m_taskbar, &QCheckBox::clicked, this, &GeneralPage::taskbarClicked);
    connect(m_login, &QCheckBox::clicked, this, &GeneralPage::loginClicked);
    connect(m_updates, &QCheckBox::clicked, this, &GeneralPage::updatesClicked);

    rebuildDestinations();
    refresh();
}

GeneralPage::~GeneralPage()
{
    // The list's model goes with the page's children, after this part of the page.
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_model, nullptr, m_watchedFolder, nullptr);
}

// Loads every control from its source without writing anything back. The click handlers for the
// tray icon and the update check end here too, so that the boxes show the state that resulted and
// not just the click.
void GeneralPage::refresh()
{
    m_watchedFolder->refresh();
    selectCurrentDestination();
    const QSignalBlocker followBlock(m_followMouse);
    m_followMouse->setChecked(m_settings.boolForKey(QString(k::follow_mouse)));
    const QSignalBlocker columnsBlock(m_columns);
    // Limited while still 64 bits wide and narrowed to int afterwards: a stored 4294967297 shows
    // as maxColumns, whereas narrowing first would make it 1. With the signals blocked, the stored
    // number itself stays unchanged.
    m_columns->setValue(int(qBound(qint64(minColumns), m_settings.integerForKey(QString(k::maxcount)), qint64(maxColumns))));
    const QSignalBlocker bannersBlock(m_banners);
    m_banners->setChecked(m_settings.boolForKey(QString(k::disable_all_displaynotifications)));

    // A missing callback counts as no tray. The box is then disabled and shows the stored choice;
    // with a tray it shows whether the icon is really there.
    const bool trayAvailable = m_tray.available && m_tray.available();
    m_trayIcon->setEnabled(trayAvailable);
    m_trayIcon->setChecked(trayAvailable ? (m_tray.shown && m_tray.shown())
                                         : m_settings.boolForKey(QString(k::show_menubar_icon)));
    m_trayNote->setVisible(!trayAvailable);
    // The choice stored for the next start, which may differ from how this start runs.
    m_taskbar->setChecked(!m_settings.boolForKey(QString(k::LSUIElement)));
    // Asked of the shell and not read from m_settings, so the box shows what the shell reports at
    // this moment.
    m_login->setChecked(m_shell.launchAtLogin());

    const bool hasFeed = !deploymentFeed().isEmpty();
    m_updates->setEnabled(hasFeed);
    // Checked when the installation has a feed and the setting in force is not blank. A feed
    // turned off by the user is stored as an empty string and so leaves the box enabled but
    // unchecked.
    m_updates->setChecked(hasFeed && !m_settings.stringForKey(QString(k::update_feed_url)).trimmed().isEmpty());
    m_updateNote->setText(hasFeed ? tr("Reads the project's update feed and shows the newest version here. Each "
                                       "check sends when this installation was first started, nothing else. "
                                       "Updates themselves come through your package manager.")
                                  : tr("This installation has no update feed: updates come through your package "
                                       "manager."));
    // Stays hidden until showUpdateCheck has given it a text, so no empty line appears before the
    // first check.
    m_updateStatus->setVisible(hasFeed && m_updates->isChecked() && !m_updateStatus->text().isEmpty());
}

// Turns the result of a check into one line of text. Status 0 means no answer at all; anything
// else outside 200 to 299, such as 404, is shown as its number. The versions are compared for
// equality and not for order, so a differing version is simply named beside the running one.
void GeneralPage::showUpdateCheck(int status, const QString &latest)
{
    const QString running = QCoreApplication::applicationVersion();
    if (status < 200 || status >= 300)
        m_updateStatus->setText(status == 0 ? tr("The last check could not reach the update feed.")
                                            : tr("The last check was answered with HTTP status %1.").arg(status));
    else if (latest.isEmpty())
        m_updateStatus->setText(tr("The update feed names no version."));
    else if (latest == running || running.isEmpty())
        m_updateStatus->setText(tr("Newest version: %1. This is the newest version.").arg(latest));
    else
        m_updateStatus->setText(tr("Newest version: %1 (this is %2).").arg(latest, running));
    // A result that arrives after the user has turned the checks off is kept as text but not
    // shown.
    m_updateStatus->setVisible(m_updates->isChecked());
}

// Entry 0 is "Ask every time", so the destination in model row 0 becomes entry 1, and so on.
// Clearing the list loses the current entry, hence the selection from the settings at the end.
void GeneralPage::rebuildDestinations()
{
    const QSignalBlocker block(m_destination);
    m_destination->clear();
    m_destination->addItem(tr("Ask every time"));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString name = m_model->index(row, DestinationListModel::NameColumn).data().toString();
        const QIcon icon = qvariant_cast<QIcon>(
            m_model->index(row, DestinationListModel::IconColumn).data(Qt::DecorationRole));
        // The name goes in twice, as the text shown and as the entry's data; destinationChosen
        // stores the data, and selectCurrentDestination searches it.
        m_destination->addItem(icon, name, name);
        m_destination->setItemData(m_destination->count() - 1,
                                   m_model->index(row, 0).data(DestinationListModel::RecidRole), recidRole);
    }
    selectCurrentDestination();
}

// Makes the list show what the setting holds, in the order name, recid, then an entry for a
// missing destination. An absent setting selects "Ask every time".
void GeneralPage::selectCurrentDestination()
{
    const QSignalBlocker block(m_destination);
    const QString key(k::destination_name);
    // The entry for a missing destination is removed first and added again below if it is still
    // needed, so repeated calls never pile up more than one.
    const int stale = m_destination->findData(true, missingRole);
    if (stale >= 0)
        m_destination->removeItem(stale);
    if (!m_settings.value(key).isValid()) {
        m_destination->setCurrentIndex(0);
        return;
    }
    const QString current = m_settings.stringForKey(key);
    // Names are tried before recids, so if the stored text is one destination's name and another's
    // recid, the name wins.
    int found = m_destination->findData(current, Qt::UserRole, Qt::MatchExactly);
    if (found < 0)
        found = m_destination->findData(current, recidRole, Qt::MatchExactly);
    if (found < 0) {
        // Jobs would go nowhere known: say so rather than show another destination.
        m_destination->addItem(tr("%1 (no such destination)").arg(current), current);
        found = m_destination->count() - 1;
        m_destination->setItemData(found, true, missingRole);
    }
    m_destination->setCurrentIndex(found);
}

// "Ask every time" removes the setting instead of storing an empty name, since
// selectCurrentDestination takes the absence of a value as that choice.
void GeneralPage::destinationChosen(int index)
{
    const QString key(k::destination_name);
    if (index <= 0)
        m_settings.removeValue(key);
    else
        m_settings.setValue(key, m_destination->itemData(index).toString());
    // Called after storing, so that the entry for a missing destination disappears once another
    // one has been chosen.
    selectCurrentDestination();
}

// The click has already flipped the box, but the callback decides what happens to the icon;
// refresh then sets the box to the state the tray reports.
void GeneralPage::trayIconClicked()
{
    if (m_tray.toggle)
        m_tray.toggle();
    refresh();
}

void GeneralPage::taskbarClicked(bool checked)
{
    const MYApplicationDelegate::ToggleResult result = m_shell.toggleDockIcon(checked ? 1 : 0);
    if (!result.ok) {
        // Puts the box back to its state before the click. setChecked emits no clicked signal, so
        // this does not run the handler again.
        m_taskbar->setChecked(!checked);
        messagesPort().displayAlert(result.error);
    }
}

void GeneralPage::loginClicked(bool checked)
{
    const MYApplicationDelegate::ToggleResult result = m_shell.toggleLaunchAtLogin(checked ? 1 : 0);
    if (!result.ok)
        messagesPort().displayAlert(tr("Tolvaran could not change whether it starts at login.\n%1").arg(result.error));
    // Read back after success and failure alike, so after a refused change the box returns to what
    // the shell reports.
    m_login->setChecked(m_shell.launchAtLogin());
}

void GeneralPage::updatesClicked(bool checked)
{
    const QString key(k::update_feed_url);
    // On: the installation's own feed; off: an empty feed, which the checker takes as no checks.
    if (checked)
        m_settings.removeValue(key);
    else
        m_settings.setValue(key, QString());
    // Called after the setting is written, so a listener that reads the feed address gets the new
    // one.
    if (m_updateFeedChanged)
        m_updateFeedChanged();
    refresh();
}

// Takes the registered default and not the value in force. Turning the checks off stores an empty
// address; if that were read here, the installation would seem to have no feed, and refresh would
// disable the box that turns them on again.
QString GeneralPage::deploymentFeed() const
{
    return m_settings.registeredDefaults().value(QString(k::update_feed_url)).toString().trimmed();
}
