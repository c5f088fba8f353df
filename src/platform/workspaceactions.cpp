#include "platform/workspaceactions.h"

#include "foundation/variant_ext.h"
#include "platform/applications.h"
#include "platform/desktopservices.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

// The path a file argument names: a file URL's path, else its text made absolute.
QString filePath(const QVariant &file)
{
    if (file.userType() == QMetaType::QUrl) {
        const QUrl url = file.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    const QString text = file.toString();
    if (text.startsWith(QLatin1String("file:")))
        return QUrl(text).toLocalFile();
    return text.isEmpty() ? text : QFileInfo(text).absoluteFilePath();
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
