/*
 * Turns clicks on desktop banners into application actions and tells when banners are held back. A
 * click arrives through the activated signal that watch connects, and handle runs at most one of
 * the two callbacks given at construction.
 */
#include "platform/desktopnotifications.h"

#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/settings.h"

#include <QFileInfo>
#include <QGuiApplication>

bool bannersSuppressed(const Settings &settings)
{
    return settings.boolForKey(QStringLiteral("disable_all_displaynotifications"))
        && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

NotificationActivation::NotificationActivation(ShowMainWindow showMainWindow, Reveal reveal, QObject *parent)
    : QObject(parent), m_showMainWindow(std::move(showMainWindow)), m_reveal(std::move(reveal))
{
}

void NotificationActivation::watch(DesktopNotifications &notifications)
{
    connect(&notifications, &DesktopNotifications::activated, this, &NotificationActivation::handle);
}

void NotificationActivation::handle(const QString &title, const QString &path) const
{
    // The title is compared before the path, so the start banner never reveals a file, even when a
    // path comes with it.
    if (title == startBannerTitle()) {
        if (m_showMainWindow)
            m_showMainWindow();
        return;
    }
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        log_line(QStringLiteral("notification: clicked banner's file is gone: %1").arg(quotedForLog(path)));
        return;
    }
    if (m_reveal)
        m_reveal(path);
}
