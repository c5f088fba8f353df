/*
 * Builds a system tray icon from the first item of a template menu and keeps its visibility in
 * step with a stored setting. Both launch and toggling go through makeStatusBarMenu, which creates
 * the icon at most once and leaves it null when the template is missing, empty or hidden. Callers
 * can test that null to learn that there is no icon.
 */
#include "ui/trayicon.h"

#include "foundation/settings.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

const QString showIconKey = QStringLiteral("show_menubar_icon");

} // namespace

TrayIcon::TrayIcon(Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
}

TrayIcon::~TrayIcon() = default;

std::unique_ptr<QMenu> TrayIcon::makeTemplate(const QIcon &image, const QString &title, QMenu *submenu, bool hidden)
{
    auto templateMenu = std::make_unique<QMenu>();
    QAction *item = templateMenu->addAction(image, title);
    // The item only refers to the submenu; the caller keeps ownership.
    item->setMenu(submenu);
    item->setVisible(!hidden);
    return templateMenu;
}

void TrayIcon::applicationDidFinishLaunching()
{
    if (!m_statusBarMenu)
        return;
    makeStatusBarMenu();
    // This follows the making because a new icon is shown at once, whatever the setting says.
    if (m_statusBarItem)
        m_statusBarItem->setVisible(m_settings.boolForKey(showIconKey));
}

void TrayIcon::toggleStatusMenu()
{
    if (!m_statusBarMenu)
        return;
    if (!m_statusBarItem) {
        makeStatusBarMenu();
        // A newly made icon is already visible, so the state is stored and the flip below is
        // skipped, which would hide it again.
        if (m_statusBarItem)
            m_settings.setValue(showIconKey, true);
        return;
    }
    const bool show = !m_statusBarItem->isVisible();
    m_statusBarItem->setVisible(show);
    m_settings.setValue(showIconKey, show);
}

bool TrayIcon::isShown() const
{
    return m_statusBarItem && m_statusBarItem->isVisible();
}

void TrayIcon::setToolTip(const QString &text)
{
    // Kept so that a text set before the icon exists is used when it is made.
    m_toolTip = text;
    if (m_statusBarItem)
        m_statusBarItem->setToolTip(text);
}

void TrayIcon::makeStatusBarMenu()
{
    if (m_statusBarItem || !m_statusBarMenu || m_statusBarMenu->actions().isEmpty())
        return;
    QAction *item = m_statusBarMenu->actions().constFirst();
    if (!item->isVisible())
        return;
    m_statusBarItem = std::make_unique<QSystemTrayIcon>(item->icon());
    m_statusBarItem->setToolTip(m_toolTip.isEmpty() ? item->text() : m_toolTip);
    if (QMenu *submenu = item->menu())
        m_statusBarItem->setContextMenu(submenu);
    // A click on the icon does what the template item does; its menu opens by itself.
    connect(m_statusBarItem.get(), &QSystemTrayIcon::activated, item, [item](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            item->trigger();
    });
    m_statusBarItem->show();
}
