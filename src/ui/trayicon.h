#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QSystemTrayIcon;
class Settings;

// The program's icon in the panel's tray (a StatusNotifierItem where the desktop hosts them),
// made from a template menu whose first item describes it: its image, its title (the tooltip),
// its submenu (the icon's menu) and what a click on it does. A hidden template means no icon. The
// icon is made once; later toggles show and hide that one, and show_menubar_icon remembers the
// choice for the next start.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // The settings must outlive this object.
    explicit TrayIcon(Settings &settings, QObject *parent = nullptr);
    ~TrayIcon() override;

    // A template: one item with the image, title and submenu, hidden when no icon is to be made.
    static std::unique_ptr<QMenu> makeTemplate(const QIcon &image, const QString &title, QMenu *submenu, bool hidden);

    // The template menu (not owned; it must outlive the icon).
    void setStatusBarMenu(QMenu *templateMenu) { m_statusBarMenu = templateMenu; }
    QMenu *statusBarMenu() const { return m_statusBarMenu; }
    // The icon, null until made.
    QSystemTrayIcon *statusBarItem() const { return m_statusBarItem.get(); }

    // At launch: the icon from the template, shown as show_menubar_icon says.
    void applicationDidFinishLaunching();
    // Shows or hides the icon, making it when there is none; nothing without a template. The new
    // state is stored in show_menubar_icon.
    void toggleStatusMenu();
    // Whether the icon exists and is shown.
    bool isShown() const;

    // What the icon says when hovered.
    void setToolTip(const QString &text);

private:
    void makeStatusBarMenu();

    Settings &m_settings;
    QPointer<QMenu> m_statusBarMenu;
    std::unique_ptr<QSystemTrayIcon> m_statusBarItem;
    QString m_toolTip;
};
