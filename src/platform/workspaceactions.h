#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Desktop actions for interface bindings (menus, scripts): each takes one object, a list standing
// for its first element, and answers whether it did something.
class MYWorkspaceActions : public QObject
{
    Q_OBJECT

public:
    // The single instance, made on first use and kept for the life of the process.
    static MYWorkspaceActions &sharedActions();

    // Opens the file (path or file URL) with its default application; false for nothing.
    Q_INVOKABLE bool openFile(const QVariant &file);
    // Opens a URL; text is parsed as a URL, never taken as a path.
    Q_INVOKABLE bool openURL(const QVariant &url);
    // Opens the URL ("/…" a path, else URL text) with the application of that identifier, without waiting.
    Q_INVOKABLE bool openURLWithAppID(const QVariant &url, const QString &appId);
    // Selects the file in the file manager; true when there was an object.
    Q_INVOKABLE bool revealFile(const QVariant &file);
    // Selects a file URL in the file manager, opens any other URL; true when there was an object.
    Q_INVOKABLE bool revealURL(const QVariant &url);
    // Has no preview to offer: always false.
    Q_INVOKABLE bool previewFile(const QVariant &file);
    // The icon capture: hides the application's windows and, 0.1 s later on the main loop, lets the
    // user capture an area into a fresh PNG that becomes the target's "screenshot" property (left as
    // it was when nothing was captured or the target is gone); then the windows come back, in front,
    // with the arrow cursor. True at once; a null target does nothing.
    Q_INVOKABLE bool takeScreenshot(QObject *target);

private:
    MYWorkspaceActions() = default;
};
