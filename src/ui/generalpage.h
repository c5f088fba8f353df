#pragma once

#include "ui/preferencespage.h"

#include <functional>

class DestinationListModel;
class ManagedObjectContext;
class MYApplicationDelegate;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class Settings;
class WatchedFolderBox;

// The General tab: where jobs without a destination go (destination_name, "Ask every time" first),
// how the chooser opens (follow_mouse, maxcount), banners (disable_all_displaynotifications),
// the tray icon (show_menubar_icon), the taskbar entry (LSUIElement, for the next start), starting
// at login, update checks (update_feed_url) and the watched folder.
class GeneralPage : public PreferencesPage
{
    Q_OBJECT

public:
    // The tray icon, which lives in the shell.
    struct Tray
    {
        // Whether the desktop hosts tray icons at all.
        std::function<bool()> available;
        // Whether the icon is shown now.
        std::function<bool()> shown;
        // Shows or hides it (show_menubar_icon follows).
        std::function<void()> toggle;
    };

    static constexpr int minColumns = 1;
    static constexpr int maxColumns = 12;

    // The settings, the shell and the context must outlive the page (the context may go away; the
    // list then empties). updateFeedChanged runs after the update setting changed, so the checker
    // follows at once.
    GeneralPage(Settings &settings, MYApplicationDelegate &shell, ManagedObjectContext *context, Tray tray,
                std::function<void()> updateFeedChanged, QWidget *parent = nullptr);
    ~GeneralPage() override;

    void refresh() override;
    // What the last update check found: the HTTP status (0 when it failed) and the newest version.
    void showUpdateCheck(int status, const QString &latest);

    QComboBox *destinationBox() const { return m_destination; }
    QCheckBox *followMouseBox() const { return m_followMouse; }
    QSpinBox *columnsBox() const { return m_columns; }
    QCheckBox *bannersBox() const { return m_banners; }
    QCheckBox *trayIconBox() const { return m_trayIcon; }
    QCheckBox *taskbarBox() const { return m_taskbar; }
    QCheckBox *loginBox() const { return m_login; }
    QCheckBox *updatesBox() const { return m_updates; }
    QLabel *updateStatus() const { return m_updateStatus; }
    WatchedFolderBox *watchedFolderBox() const { return m_watchedFolder; }

private:
    void rebuildDestinations();
    void selectCurrentDestination();
    void destinationChosen(int index);
    void trayIconClicked();
    void taskbarClicked(bool checked);
    void loginClicked(bool checked);
    void updatesClicked(bool checked);
    QString deploymentFeed() const;

    Settings &m_settings;
    MYApplicationDelegate &m_shell;
    Tray m_tray;
    std::function<void()> m_updateFeedChanged;
    DestinationListModel *m_model;
    QComboBox *m_destination;
    QCheckBox *m_followMouse;
    QSpinBox *m_columns;
    QCheckBox *m_banners;
    QCheckBox *m_trayIcon;
    QLabel *m_trayNote;
    QCheckBox *m_taskbar;
    QCheckBox *m_login;
    QCheckBox *m_updates;
    QLabel *m_updateNote;
    QLabel *m_updateStatus;
    WatchedFolderBox *m_watchedFolder;
};
