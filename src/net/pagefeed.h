#pragma once

#include "net/folderwatch.h"
#include "net/httpconnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <sys/types.h>

// The page feed: answers every request of the page-feed server from the files of one folder, as
// a download under "/file/", an HTML list for paths ending in ".html", and an RSS feed otherwise.
// The list and the feed are kept as ready documents and made again only when the folder changed:
// a watch on the folder is read before every answer, and the change times of entries the watch
// cannot see (targets of symbolic links, or every entry where changes are not announced) are
// compared, so an answer is never older than the request.
class PageFeed : public HTTPConnectionDelegate
{
public:
    // The application's page folder, "${APP_CACHES}/RSS Files".
    static QString defaultFolder();

    explicit PageFeed(const QString &folder = defaultFolder());
    ~PageFeed() override;
    PageFeed(const PageFeed &) = delete;
    PageFeed &operator=(const PageFeed &) = delete;

    const QString &folder() const { return m_folder; }

    using HTTPConnectionDelegate::httpconnection;
    // Answers by the request's path; method and body are not consulted.
    bool httpconnection(HTTPConnection &connection, const QString &string, const QVariantMap &header) override;
    // The HTML list and the feed at the server's address.
    QStringList servedAddresses(const QString &authority) const override;

    // The file a "/file/" request names (the text after "/file/"), or null when the name is not
    // one plain file name of the folder or there is no such file.
    QString fileForRequest(const QString &encodedName) const;
    // The HTML list of the folder's entries.
    QString htmlList();
    // The feed dictionary of the folder's files: "TITLE", "DESC", "ITEMS" (each with "TITLE",
    // "DESC", "GUID", "LINK" and "DATE", the file's modification time).
    QVariantMap feed();

    // The HTML list and the RSS document (HTTPConnection::rssDocument of feed() for that host and
    // request target) as UTF-8, as they are answered.
    QByteArray htmlDocument();
    QByteArray rssDocument(const QString &host, const QString &requestUrl);

private:
    struct Entry
    {
        QString name;
        QByteArray nativeName;
        bool isFile = false;   // a regular file (after links)
        bool announced = true; // the folder's watch sees its changes: not a link, not linked elsewhere
        qint64 size = 0;
        dev_t device = 0;
        ino_t inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        QDateTime modified; // to the millisecond, UTC
        bool operator==(const Entry &other) const;
    };

    struct Digest
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        ino_t inode = 0;
        QString md5;
    };

    // An item of the feed, rendered but for the host its links begin with.
    struct RenderedItem
    {
        QByteArray head; // from "<item>" to "<guid>"
        QByteArray link; // the escaped link after the host
    };

    // The folder's entries as a glob of "*" lists them: sorted by collation order, hidden names left
    // out; read with one stat each, relative to the folder.
    QList<Entry> entries() const;
    // Brings the entries up to date; the documents go when the entries changed.
    void refresh();
    // Whether an entry whose changes the watch does not see has changed.
    bool unannouncedEntryChanged() const;
    QString digest(const Entry &entry);
    // The feed's files with their digests; only what the folder still holds stays cached.
    QList<std::pair<const Entry *, QString>> digestedFiles();
    void render();
    static QString htmlOf(const QList<Entry> &entries);

    QString m_folder;
    FolderWatch m_watch;
    QList<Entry> m_entries;
    bool m_haveEntries = false;
    QHash<QString, Digest> m_digests; // by path; valid while inode, size and modification and change times hold

    // The documents of m_entries, made when first asked for.
    bool m_rendered = false;
    QByteArray m_html;
    QList<RenderedItem> m_items;
    QString m_channelDate; // the newest item's date; null without items
    qsizetype m_itemBytes = 0;
    QList<std::pair<std::pair<QString, QString>, QByteArray>> m_rssByRequest; // newest first
};
