#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <functional>

class Settings;

// Banners in the desktop's notification centre. A banner may carry a path (a delivered file) that
// comes back when the user clicks it.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Posts a banner with the title, the text and the desktop's notification sound; returns at once.
    // A banner that cannot be shown is logged, never reported to the caller.
    virtual void post(const QString &title, const QString &text, const QString &path = QString()) = 0;

    // Between these two, each banner of a delivered file replaces the one before it, counting the
    // files so far, so a burst of jobs is one banner; the first stays as it was posted. Adapters
    // that cannot replace banners show each one.
    virtual void beginBatch() { }
    virtual void endBatch() { }

signals:
    // The user clicked a banner posted here, long ago or not; path is the one it was posted with.
    void activated(const QString &title, const QString &path);
};

// The title of the start-up banner; clicking it brings the main window.
inline QString startBannerTitle()
{
    return QCoreApplication::translate("DesktopNotifications", "Tolvaran ready");
}

// True when banners must not be presented now: the setting disable_all_displaynotifications is on
// and the application is in front (then the user is looking at it anyway).
bool bannersSuppressed(const Settings &settings);

// What a click on a banner does: the start-up banner brings the main window; a banner whose path
// names an existing file reveals that file; any other click does nothing.
class NotificationActivation : public QObject
{
    Q_OBJECT

public:
    using ShowMainWindow = std::function<void()>;
    using Reveal = std::function<void(const QString &path)>;

    NotificationActivation(ShowMainWindow showMainWindow, Reveal reveal, QObject *parent = nullptr);

    // Handles the clicks on banners of notifications from now on.
    void watch(DesktopNotifications &notifications);

    // Acts on one click on the banner with this title and path.
    void handle(const QString &title, const QString &path) const;

private:
    ShowMainWindow m_showMainWindow;
    Reveal m_reveal;
};
