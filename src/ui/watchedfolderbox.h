#pragma once

#include <QGroupBox>

#include <functional>
#include <optional>

class DestinationListModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class Settings;

// The watched folder's controls on the General tab: whether a folder is watched (off by default),
// which folder (watched_folder; none while off) and where its PDF files go
// (watched_folder_destination; none: the chooser asks). Every change is written at once and then
// applied through the update command.
class WatchedFolderBox : public QGroupBox
{
    Q_OBJECT

public:
    // Asks for a folder, starting at the one given; none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString &start)>;

    // The settings must outlive the box, and the list too or be disconnected from it first.
    WatchedFolderBox(Settings &settings, DestinationListModel &destinations, QWidget *parent = nullptr);
    ~WatchedFolderBox() override;

    // update applies the settings as they now are; chooser replaces the folder dialog.
    void setCommands(std::function<void()> update, FolderChooser chooser = {});
    void refresh();

    QCheckBox *watchBox() const { return m_watch; }
    QLineEdit *folderField() const { return m_folder; }
    QPushButton *chooseButton() const { return m_choose; }
    QComboBox *destinationBox() const { return m_destination; }

private:
    void rebuildDestinations();
    void watchClicked(bool on);
    void chooseFolder();
    void destinationChosen(int index);
    void apply();

    Settings &m_settings;
    DestinationListModel &m_destinations;
    std::function<void()> m_update;
    FolderChooser m_chooser;
    QCheckBox *m_watch;
    QLineEdit *m_folder;
    QPushButton *m_choose;
    QComboBox *m_destination;
};
