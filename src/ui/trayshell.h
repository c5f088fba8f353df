#pragma once

#include "ui/traymenu.h"

#include <QObject>

#include <memory>

class FailedJobs;
class JobLoop;
class QMenu;
class Settings;
class TrayIcon;

// The program's face in the background: the tray icon with its menu where the desktop hosts tray
// icons. Its tooltip says what is happening; a click on it asks for the main window, which is also
// what a program started without a tray shows.
class TrayShell : public QObject
{
    Q_OBJECT

public:
    // trayAvailable: whether the desktop hosts tray icons; without, the template is hidden and no
    // icon is made. The job loop, the failed jobs, the settings and the store must outlive this.
    TrayShell(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, TrayMenu::ContextProvider contexts,
              TrayMenu::Commands commands, bool trayAvailable, QObject *parent = nullptr);
    ~TrayShell() override;

    // At launch: the icon; a program the user started (not in agent mode) asks for the main window
    // when there is no icon.
    void applicationDidFinishLaunching(bool inAgentMode);
    // Asks for the program's main window (mainWindowRequested).
    void showMainWindow();
    // The icon shown or hidden (show_menubar_icon follows).
    void toggleStatusMenu();

    TrayMenu &trayMenu() const { return *m_menu; }
    TrayIcon &trayIcon() const { return *m_icon; }

signals:
    // The main window is to come forward.
    void mainWindowRequested();

private:
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<QMenu> m_template;
    std::unique_ptr<TrayIcon> m_icon;
};
