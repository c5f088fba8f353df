/*
 * Opens and reveals files and URLs for callers that pass loosely typed arguments, and takes a
 * screenshot with the application's own windows out of the way. The opening and revealing methods
 * reduce their argument to one item with firstOfList, turn it into a path or URL and pass it on to
 * the desktop services. The screenshot runs in two stages: the windows are hidden at once, and a
 * timer later captures the picture, hands it to the target as a property and brings the windows
 * back.
 */
#include "platform/workspaceactions.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/tempdir.h"
#include "foundation/variant_ext.h"
#include "platform/applications.h"
#include "platform/desktopservices.h"
#include "platform/screencapturetool.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWindow>

#include <optional>

namespace {

// The path a file argument names: a file URL's path, else its text made absolute.
QString filePath(const QVariant &file)
{
    if (file.userType() == QMetaType::QUrl) {
        const QUrl url = file.toUrl();
        // A URL such as an http one names no local file and gives an empty path, which openFile
        // answers with false.
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const QString text = file.toString();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    // Relative text is resolved against the current directory. Empty text is kept empty, since
    // making it absolute would yield the current directory itself.
    return text.isEmpty() ? text : QFileInfo(text).absoluteFilePath();
}

// Long enough for the window system to take the hidden windows off the screen.
constexpr int hideDelayMs = 100;

// What restoreWindows needs to undo the hiding. The pointers are guarded because windows can be
// destroyed before the timer fires; they then read as null and are skipped.
struct HiddenWindows
{
    QList<QPointer<QWindow>> windows;
    QPointer<QWindow> focused;
};

HiddenWindows hideApplicationWindows()
{
    HiddenWindows hidden;
    // Noted before any window is hidden, because hiding the focused window takes the focus away
    // from it.
    hidden.focused = QGuiApplication::focusWindow();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        // Windows that were already hidden are not recorded, so restoring does not make them
        // appear.
        if (!window->isVisible() || window->type() == Qt::Desktop)
            continue;
        hidden.windows << window;
        window->hide();
    }
    return hidden;
}

// Popups and tooltips were on their way out; everything else comes back, ahead of other
// applications, the formerly focused window active.
void restoreWindows(const HiddenWindows &hidden)
{
    QWindow *front = nullptr;
    for (const QPointer<QWindow> &window : hidden.windows) {
        if (!window || window->type() == Qt::Popup || window->type() == Qt::ToolTip)
            continue;
        window->show();
        window->raise();
        // The first restored window is the fallback, and the formerly focused one replaces it
        // whenever it comes up. With A, B, C and B focused, front goes from A to B and stays
        // there.
        if (!front || window == hidden.focused)
            front = window;
    }
    if (front)
        front->requestActivate();
    // A cursor forced while the capture ran gives way to the arrow; whoever forced it still
    // restores it.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
}

// Captures into "<uuid>/icon.png" in the private temporary folder and loads the result; the folder
// goes again, the image lives on in memory.
std::optional<QImage> captureIcon()
{
    const QString temporary = private_temp_dir();
    if (temporary.isEmpty())
        return std::nullopt;
    const QString folder = QStringLiteral("%1/%2").arg(temporary, QUuid::createUuid().toString(QUuid::WithoutBraces));
    // mkdir creates just this one level and fails if the folder already exists, so the folder
    // removed at the end is one created here.
    if (!QDir().mkdir(folder)) {
        log_line(QStringLiteral("cannot create %1 for the screen capture").arg(folder));
        return std::nullopt;
    }
    const QString path = QStringLiteral("%1/%2").arg(folder, QStringLiteral("icon.png"));
    std::optional<QImage> image;
    const std::optional<QString> command
        = screen_capture_command(path, Settings::standard().stringForKey(QStringLiteral("screencapture_command")));
    if (command) {
        eval_shell(*command);
        // Success is judged by the file: if the command left none, or one that does not load as an
        // image, the result stays empty.
        if (QFileInfo(path).isFile()) {
            QImage loaded(path);
            if (!loaded.isNull())
                image = loaded;
        }
    }
    // Reached whether or not the capture worked, so no folder is left behind by a failed one.
    QDir(folder).removeRecursively();
    return image;
}

} // namespace

MYWorkspaceActions &MYWorkspaceActions::sharedActions()
{
    static MYWorkspaceActions actions;
    return actions;
}

bool MYWorkspaceActions::openFile(const QVariant &file)
{
    const QString path = filePath(firstOfList(file));
    return !path.isEmpty() && open_url(path);
}

bool MYWorkspaceActions::openURL(const QVariant &url)
{
    const QVariant item = firstOfList(url);
    if (isNothing(item))
        return false;
    if (item.userType() == QMetaType::QUrl)
        return open_url(item);
    // Strict parsing rejects malformed text instead of repairing it, so a typing mistake gives
    // false and nothing is opened.
    const QUrl parsed(item.toString(), QUrl::StrictMode);
    return parsed.isValid() && !parsed.isEmpty() && open_url(parsed);
}

bool MYWorkspaceActions::openURLWithAppID(const QVariant &url, const QString &appId)
{
    const QVariant item = firstOfList(url);
    if (isNothing(item))
        return false;
    QUrl resolved;
    if (item.userType() == QMetaType::QUrl) {
        resolved = item.toUrl();
    } else {
        const QString text = item.toString();
        resolved = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    }
    if (!resolved.isValid() || resolved.isEmpty())
        return false;
    return open_with_application({resolved}, appId);
}

bool MYWorkspaceActions::revealFile(const QVariant &file)
{
    const QVariant item = firstOfList(file);
    if (isNothing(item))
        return false;
    const QString path = filePath(item);
    // True tells only that an argument was given; an item without a local path is passed over.
    if (!path.isEmpty())
        reveal_url(path);
    return true;
}

bool MYWorkspaceActions::revealURL(const QVariant &url)
{
    const QVariant item = firstOfList(url);
    if (isNothing(item))
        return false;
    reveal_url(item);
    return true;
}

bool MYWorkspaceActions::previewFile(const QVariant &)
{
    return false;
}

// Returns before the picture is taken, so true does not mean that one exists. The target learns of
// the result through its "screenshot" property, which is left untouched if the capture fails.
bool MYWorkspaceActions::takeScreenshot(QObject *target)
{
    if (!target)
        return true;
    const HiddenWindows hidden = hideApplicationWindows();
    // The delay runs in the event loop, which lets the hiding take effect first. The target is
    // held by a guarded pointer, as it may be destroyed in the meantime.
    QTimer::singleShot(hideDelayMs, this, [receiver = QPointer<QObject>(target), hidden] {
        if (receiver) {
            const std::optional<QImage> image = captureIcon();
            // Tested again in case the target went away during the capture.
            if (image && receiver)
                receiver->setProperty("screenshot", *image);
        }
        // Outside the test on purpose: the windows must come back even when the target is gone or
        // there is no image.
        restoreWindows(hidden);
    });
    return true;
}
