/*
 * Answers web requests from one folder, as a download, an HTML list or an RSS feed, chosen by the
 * request's path. The list and the feed each read the folder afresh per request, so nothing has to
 * watch it for changes. The feed also needs an MD5 per file, which means reading the whole file.
 * Those digests are kept by path and reused while size and modification time match, and each feed
 * run rebuilds the cache from the files it has just listed.
 */
#include "net/pagefeed.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/string_ext.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// Closes the folder however the listing ends.
struct FolderHandle
{
    DIR *dir;
    explicit FolderHandle(const QString &path) : dir(::opendir(QFile::encodeName(path).constData())) { }
    ~FolderHandle()
    {
        if (dir)
            ::closedir(dir);
    }
    // A copy would close the same DIR a second time.
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
};

} // namespace

QString PageFeed::defaultFolder()
{
    return expandStr(QStringLiteral("${APP_CACHES}/RSS Files"));
}

PageFeed::PageFeed(const QString &folder) : m_folder(folder) { }

QList<PageFeed::Entry> PageFeed::entries() const
{
    QList<std::pair<QByteArray, Entry>> found;
    const FolderHandle folder(m_folder);
    // A folder that cannot be opened reads as empty, so the list and the feed are still answered,
    // without entries.
    if (!folder.dir)
        return {};
    while (const dirent *entry = ::readdir(folder.dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        struct stat status {};
        // With flags 0 the call follows links, so a link to a regular file is listed with the size
        // and time of its target.
        if (::fstatat(::dirfd(folder.dir), entry->d_name, &status, 0) != 0)
            continue; // a dangling link, as a glob leaves it out
        Entry e;
        e.name = QFile::decodeName(name);
        e.isFile = S_ISREG(status.st_mode);
        e.size = qint64(status.st_size);
        // Built as UTC: local-time conversions would dominate a feed of many files.
        e.modified = QDateTime::fromMSecsSinceEpoch(
            qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
        found.append({name, e});
    }
    // strcoll orders by the current locale and works on the encoded bytes, which is why the raw
    // names are kept beside the entries until here.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return std::strcoll(a.first.constData(), b.first.constData()) < 0; });
    QList<Entry> result;
    result.reserve(found.size());
    for (auto &[name, e] : found)
        result.append(std::move(e));
    return result;
}

bool PageFeed::httpconnection(HTTPConnection &connection, const QString &, const QVariantMap &)
{
    const QString path = connection.requestPath();
    // Tested before ".html", so "/file/a.html" downloads a.html and does not return the list. The
    // 6 below is the length of "/file/".
    if (path.startsWith(QLatin1String("/file/"))) {
        const QString file = fileForRequest(path.mid(6));
        if (file.isNull())
            connection.returnErrorMessage(QStringLiteral("file not found"));
        else
            connection.returnFileContent(file);
    } else if (path.endsWith(QLatin1String(".html"))) {
        connection.returnStringContent(htmlList(), QStringLiteral("text/html"));
    } else {
        connection.returnRSSFeed(feed());
    }
    return true;
}

QStringList PageFeed::servedAddresses(const QString &authority) const
{
    return {QStringLiteral("page list http://%1/index.html").arg(authority), QStringLiteral("feed http://%1/").arg(authority)};
}

QString PageFeed::fileForRequest(const QString &encodedName) const
{
    // Decoded before the checks, because the decoded text is what gets joined to the folder: a
    // slash that appears only through decoding is refused as well. Each refusal is a null string,
    // which the caller tests with isNull().
    const QString name = decodeURL(encodedName);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return {};
    // Joined as one component: the client's text is never expanded.
    const QString file = m_folder + QLatin1Char('/') + name;
    // Only regular files: opening a pipe or a device would hold up the whole server.
    return file_exists(file) && QFileInfo(file).isFile() ? file : QString();
}

QString PageFeed::htmlList() const
{
    QString html = QStringLiteral("<HTML><HEAD><TITLE>Tolvaran::all printed pages</TITLE></HEAD><BODY><UL>");
    for (const Entry &entry : entries()) {
        // Both values go in through a single arg() call, which fills the markers in one pass. With
        // two chained calls, a "%2C" in the encoded name would be taken for the marker %2.
        html += QStringLiteral("<LI><A HREF=\"/file/%1\">%2</A></LI>")
                    .arg(URLEncodedString(entry.name), stringByEscapingForHTML(entry.name));
    }
    html += QStringLiteral("</UL></BODY></HTML>");
    return html;
}

QVariantMap PageFeed::feed()
{
    QVariantList items;
    QHash<QString, Digest> seen;
    for (const Entry &entry : entries()) {
        if (!entry.isFile)
            continue; // no digest for a folder
        const QString path = m_folder + QLatin1Char('/') + entry.name;
        const QString md5 = digest(path, entry.size, entry.modified);
        // A file without a digest has no GUID to offer, so it is left out of the feed.
        if (md5.isNull())
            continue;
        // digest() has just found or stored this path, so the value copied here is current.
        seen.insert(path, m_digests.value(path));
        const QString &name = entry.name;
        const QDateTime &modified = entry.modified;
        items.append(QVariantMap {
            {QStringLiteral("TITLE"), name},
            {QStringLiteral("DESC"), QString(QLatin1String(""))},
            {QStringLiteral("GUID"), md5},
            {QStringLiteral("LINK"), QStringLiteral("/file/%1").arg(name)},
            {QStringLiteral("DATE"), modified},
        });
    }
    // Only what the folder still holds stays cached.
    m_digests = std::move(seen);
    return {
        {QStringLiteral("TITLE"), QStringLiteral("Tolvaran Page Feed")},
        {QStringLiteral("DESC"), QStringLiteral("Contains all printer pages")},
        {QStringLiteral("ITEMS"), items},
    };
}

QString PageFeed::digest(const QString &path, qint64 size, const QDateTime &modified)
{
    const auto cached = m_digests.constFind(path);
    if (cached != m_digests.cend() && cached->size == size && cached->modified == modified)
        return cached->md5;
    const QString md5 = file_md5(path);
    // A failed read is not stored, so the next feed tries the file again.
    if (!md5.isNull())
        m_digests.insert(path, Digest {size, modified, md5});
    return md5;
}
