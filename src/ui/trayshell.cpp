#include "ui/trayshell.h"

#include "ui/icons.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

// The members are built in order of declaration: the template needs the menu that TrayMenu has
// already made.
TrayShell::TrayShell(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, TrayMenu::ContextProvider contexts,
                     TrayMenu::Commands commands, bool trayAvailable, QObject *parent)
    : QObject(parent),
      m_menu(std::make_unique<TrayMenu>(jobLoop, failedJobs, settings, std::move(contexts), std::move(commands))),
      m_template(TrayIcon::makeTemplate(Icons::trayIcon(), tr("Tolvaran"), m_menu->menu(), !trayAvailable)),
      m_icon(std::make_unique<TrayIcon>(settings))
{
    m_icon->setStatusBarMenu(m_template.get());
    // Sets the starting text, since statusChanged reports later changes only.
    m_icon->setToolTip(m_menu->statusText());
    connect(m_menu.get(), &TrayMenu::statusChanged, m_icon.get(), &TrayIcon::setToolTip);
    // A click on the icon itself brings the window; its menu opens from the panel.
    connect(m_template->actions().constFirst(), &QAction::triggered, this, &TrayShell::showMainWindow);
}

TrayShell::~TrayShell()
{
    m_icon.reset();
    // The template's item shows the menu; it lets go of it before either goes.
    m_template->actions().constFirst()->setMenu(nullptr);
}

void TrayShell::applicationDidFinishLaunching(bool inAgentMode)
{
    m_icon->applicationDidFinishLaunching();
    // An icon that exists but is hidden by the setting still counts, so it doesn't bring up the
    // window.
    if (!inAgentMode && !m_icon->statusBarItem())
        showMainWindow();
}

void TrayShell::showMainWindow()
{
    emit mainWindowRequested();
}

void TrayShell::toggleStatusMenu()
{
    m_icon->toggleStatusMenu();
}
