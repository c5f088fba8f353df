#pragma once

#include "net/httpconnection.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantMap>

// The page feed: answers every request of the page-feed server from the files of one folder, as
// a download under "/file/", an HTML list for paths ending in ".html", and an RSS feed otherwise.
class PageFeed : public HTTPConnectionDelegate
{
public:
    // The application's page folder, "${APP_CACHES}/RSS Files".
    static QString defaultFolder();

    explicit PageFeed(const QString &folder = defaultFolder());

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
    QString htmlList() const;
    // The feed dictionary of the folder's files: "TITLE", "DESC", "ITEMS" (each with "TITLE",
    // "DESC", "GUID", "LINK" and "DATE", the file's modification time).
    QVariantMap feed();

private:
    struct Entry
    {
        QString name;
        bool isFile = false; // a regular file (after links)
        qint64 size = 0;
        QDateTime modified;
    };

    struct Digest
    {
        qint64 size = -1;
        QDateTime modified;
        QString md5;
    };

    // The folder's entries as a glob of "*" lists them: sorted by collation order, hidden names left
    // out; read with one stat each, relative to the folder.
    QList<Entry> entries() const;
    QString digest(const QString &path, qint64 size, const QDateTime &modified);

    QString m_folder;
    QHash<QString, Digest> m_digests; // by path; valid while size and modification time hold
};
