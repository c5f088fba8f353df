#pragma once

#include "ui/traymenu.h"

#include <QObject>

#include <memory>

class FailedJobs;
class JobLoop;
class QMenu;
class Settings;
class StatusWindow;
class TrayIcon;

// The program's face while it has no main window: the tray icon with its menu where the desktop
// hosts tray icons, else the status window with the same actions. The tooltip and the window say
// what is happening.
class TrayShell : public QObject
{
    Q_OBJECT

public:
    // trayAvailable: whether the desktop hosts tray icons; without, the template is hidden and no
    // icon is made. The job loop, the failed jobs, the settings and the store must outlive this.
    TrayShell(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, TrayMenu::ContextProvider contexts,
              TrayMenu::Commands commands, bool trayAvailable, QObject *parent = nullptr);
    ~TrayShell() override;

    // At launch: the icon; a program the user started (not in agent mode) shows the status window
    // when there is no icon.
    void applicationDidFinishLaunching(bool inAgentMode);
    // Brings the program's window forward (the status window, until there is a main window).
    void showMainWindow();
    // The icon shown or hidden (show_menubar_icon follows).
    void toggleStatusMenu();

    TrayMenu &trayMenu() const { return *m_menu; }
    TrayIcon &trayIcon() const { return *m_icon; }
    // Null until first shown.
    StatusWindow *statusWindow() const { return m_statusWindow.get(); }

private:
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<QMenu> m_template;
    std::unique_ptr<TrayIcon> m_icon;
    std::unique_ptr<StatusWindow> m_statusWindow;
};
