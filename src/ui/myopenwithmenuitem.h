#pragma once

#include <QAction>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QUrl>

// What an open-with item opens, and with which application (a desktop-file id; empty: the
// default application of the URL).
struct OpenWithInfo
{
    QString appid;
    QUrl url;
};
Q_DECLARE_METATYPE(OpenWithInfo)

// A menu item that lists, right below the top of its menu, the installed applications that open a
// file or URL: by the file's MIME type, or by the URL's scheme handler, most preferred first.
// Choosing one opens the URL with it; choosing this item opens it with the default application.
class MYOpenWithMenuItem : public QAction
{
    Q_OBJECT

public:
    // Edge of the applications' icons, in device-independent pixels.
    static constexpr int iconSize = 16;

    explicit MYOpenWithMenuItem(const QString &text = {}, QObject *parent = nullptr);
    ~MYOpenWithMenuItem() override;

    // Lists the applications for the URL; an empty URL only removes the items listed before.
    void setTitleUrl(const QUrl &url);
    // The text as a URL (an absolute path as a file).
    void setTitleText(const QString &text);

    // The items added for the last URL, in menu order.
    QList<QAction *> expandedItems() const;

    // Opens the item's URL with its application (the default one without).
    static void openWith(const QAction *item);

private:
    void removeExpandedItems();

    QList<QPointer<QAction>> m_expandedItems;
};
