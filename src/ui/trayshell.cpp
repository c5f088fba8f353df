#include "ui/trayshell.h"

#include "ui/statuswindow.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace {

// Drawn here for themes without a printer icon: a sheet coming out of a printer body.
QIcon fallbackTrayIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        painter.setPen(QPen(QColor(0x33, 0x33, 0x33), unit));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(4.5 * unit, 1.5 * unit, 7 * unit, 6 * unit));
        painter.setBrush(QColor(0x5a, 0x7d, 0xb5));
        painter.drawRoundedRect(QRectF(1.5 * unit, 6.5 * unit, 13 * unit, 6 * unit), unit, unit);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(4.5 * unit, 10.5 * unit, 7 * unit, 4 * unit));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon trayImage()
{
    return QIcon::fromTheme(QStringLiteral("printer"), fallbackTrayIcon());
}

} // namespace

TrayShell::TrayShell(JobLoop &jobLoop, FailedJobs &failedJobs, Settings &settings, TrayMenu::ContextProvider contexts,
                     TrayMenu::Commands commands, bool trayAvailable, QObject *parent)
    : QObject(parent),
      m_menu(std::make_unique<TrayMenu>(jobLoop, failedJobs, settings, std::move(contexts), std::move(commands))),
      m_template(TrayIcon::makeTemplate(trayImage(), tr("Tolvaran"), m_menu->menu(), !trayAvailable)),
      m_icon(std::make_unique<TrayIcon>(settings))
{
    m_icon->setStatusBarMenu(m_template.get());
    m_icon->setToolTip(m_menu->statusText());
    connect(m_menu.get(), &TrayMenu::statusChanged, m_icon.get(), &TrayIcon::setToolTip);
    // A click on the icon itself brings the window; its menu opens from the panel.
    connect(m_template->actions().constFirst(), &QAction::triggered, this, &TrayShell::showMainWindow);
}

TrayShell::~TrayShell()
{
    m_statusWindow.reset();
    m_icon.reset();
    // The template's item shows the menu; it lets go of it before either goes.
    m_template->actions().constFirst()->setMenu(nullptr);
}

void TrayShell::applicationDidFinishLaunching(bool inAgentMode)
{
    m_icon->applicationDidFinishLaunching();
    if (!inAgentMode && !m_icon->statusBarItem())
        showMainWindow();
}

void TrayShell::showMainWindow()
{
    if (!m_statusWindow) {
        m_statusWindow = std::make_unique<StatusWindow>(*m_menu);
        m_statusWindow->setWindowIcon(trayImage());
    }
    m_statusWindow->show();
    m_statusWindow->raise();
    m_statusWindow->activateWindow();
}

void TrayShell::toggleStatusMenu()
{
    m_icon->toggleStatusMenu();
}
