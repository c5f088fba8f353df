/*
 * Turns a URL into a run of menu items, one per application that can open it. Setting a title
 * removes the previous run, looks up application ids by MIME type or URL scheme, and inserts an
 * item for each into the first menu this action belongs to. The action must therefore be in its
 * menu before the URL is set. Each item carries an id and URL as its data, and a trigger hands
 * them to openWith.
 */
#include "ui/myopenwithmenuitem.h"

#include "platform/applications.h"

#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>
#include <QPixmap>

namespace {

QStringList applicationsForUrl(const QUrl &url)
{
    if (url.isLocalFile()) {
        // The type comes from the file name alone, without reading the file: "report.pdf" gives
        // application/pdf. An extension nobody knows gives the default type, which lists no
        // applications.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension);
        return type.isValid() && !type.isDefault() ? applicationsFor(type.name()) : QStringList();
    }
    if (url.scheme().isEmpty())
        return {};
    // For example, "mailto:a" asks for x-scheme-handler/mailto.
    return applicationsFor(QStringLiteral("x-scheme-handler/") + url.scheme().toLower());
}

QIcon smallIcon(const QString &appid)
{
    const QImage image = app_icon(appid);
    if (image.isNull())
        return {};
    // The longer edge becomes 16, so a 64×32 image ends up 16×8.
    return QIcon(QPixmap::fromImage(image.scaled(MYOpenWithMenuItem::iconSize, MYOpenWithMenuItem::iconSize,
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

MYOpenWithMenuItem::MYOpenWithMenuItem(const QString &text, QObject *parent) : QAction(text, parent)
{
    connect(this, &QAction::triggered, this, [this] { openWith(this); });
}

MYOpenWithMenuItem::~MYOpenWithMenuItem()
{
    removeExpandedItems();
}

void MYOpenWithMenuItem::setTitleText(const QString &text)
{
    // Parsed as a plain URL, an absolute path would have no scheme and so find no applications.
    if (text.startsWith(QLatin1Char('/')))
        setTitleUrl(QUrl::fromLocalFile(text));
    else
        setTitleUrl(QUrl(text));
}

void MYOpenWithMenuItem::setTitleUrl(const QUrl &url)
{
    removeExpandedItems();
    if (url.isEmpty())
        return;
    QMenu *menu = nullptr;
    for (QObject *object : associatedObjects()) {
        if ((menu = qobject_cast<QMenu *>(object)))
            break;
    }
    if (menu) {
        int position = 1;
        for (const QString &appid : applicationsForUrl(url)) {
            // An id without a desktop entry is skipped and takes no position, so the run stays
            // unbroken.
            if (!findDesktopEntry(appid))
                continue;
            auto *item = new QAction(app_name(appid).value_or(appid), this);
            item->setIcon(smallIcon(appid));
            item->setProperty("tag", property("tag"));
            item->setData(QVariant::fromValue(OpenWithInfo {appid, url}));
            connect(item, &QAction::triggered, this, [item] { openWith(item); });
            // Positions start at 1, below the menu's first item: in [A, B] the first application
            // gives [A, X, B], the second [A, X, Y, B]. Past the end, value() is null and the item
            // is appended.
            menu->insertAction(menu->actions().value(position), item);
            m_expandedItems << item;
            ++position;
        }
    }
    // The empty id stands for the default application. This is set even when no menu was found, so
    // choosing this item still opens the URL.
    setData(QVariant::fromValue(OpenWithInfo {QString(), url}));
}

QList<QAction *> MYOpenWithMenuItem::expandedItems() const
{
    QList<QAction *> items;
    for (const QPointer<QAction> &item : m_expandedItems) {
        if (item)
            items << item.data();
    }
    return items;
}

void MYOpenWithMenuItem::openWith(const QAction *item)
{
    const auto info = item->data().value<OpenWithInfo>();
    if (!info.url.isEmpty())
        open_with_application({info.url}, info.appid);
}

void MYOpenWithMenuItem::removeExpandedItems()
{
    // Deleting an action also takes it out of its menu. The pointer is null for an item that was
    // deleted elsewhere.
    for (const QPointer<QAction> &item : std::as_const(m_expandedItems))
        delete item.data();
    m_expandedItems.clear();
}
