/*
 * Serves one folder over HTTP: paths under /file/ return a file, other paths ending in .html the
 * page list, and everything else the RSS feed. refresh() compares the folder with m_entries and,
 * on a difference, drops every document made from the old list. render() then rebuilds the parts
 * that do not depend on the request, and rssDocument() joins them with the host and path.
 * refresh() has to run before render(), which does nothing while m_rendered is set. Digests
 * outlive a refresh, as digest() checks each one against its entry.
 */
#include "net/pagefeed.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/string_ext.h"

#include <QFile>
#include <QVariantList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

const QString feedTitle = QStringLiteral("Tolvaran Page Feed");
const QString feedDescription = QStringLiteral("Contains all printer pages");
// How many hosts and request targets keep a finished feed document.
constexpr qsizetype keptDocuments = 8;

// Closes the folder however the listing ends.
struct FolderHandle
{
    DIR *dir;
    explicit FolderHandle(const QByteArray &path) : dir(::opendir(path.constData())) { }
    ~FolderHandle()
    {
        if (dir)
            ::closedir(dir);
    }
    // A copy would close the same directory stream a second time.
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
};

qint64 nanoseconds(const timespec &time)
{
    // 2 s and 5 ns become 2000000005, so two changes within one second still compare as different.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

QString PageFeed::defaultFolder()
{
    return expandStr(QStringLiteral("${APP_CACHES}/RSS Files"));
}

// Nothing is listed here; the first refresh() reads the folder because m_haveEntries is not set
// yet.
PageFeed::PageFeed(const QString &folder) : m_folder(folder), m_watch(folder) { }

PageFeed::~PageFeed() = default;

bool PageFeed::Entry::operator==(const Entry &other) const
{
    // name and modified are left out because entries() derives them from nativeName and
    // modifiedNs.
    return nativeName == other.nativeName && isFile == other.isFile && announced == other.announced
        && size == other.size && device == other.device && inode == other.inode && modifiedNs == other.modifiedNs
        && changedNs == other.changedNs;
}

QList<PageFeed::Entry> PageFeed::entries() const
{
    QList<Entry> found;
    const FolderHandle folder(QFile::encodeName(m_folder));
    // A folder that cannot be opened gives the same empty list as an empty one, so requests still
    // get a list or feed, without entries.
    if (!folder.dir)
        return {};
    while (const dirent *entry = ::readdir(folder.dir)) {
        // Leaves out "." and ".." along with hidden files.
        if (entry->d_name[0] == '.')
            continue;
        struct stat status {};
        // With flags 0 links are followed, so kind, size and times are those of the target.
        if (::fstatat(::dirfd(folder.dir), entry->d_name, &status, 0) != 0)
            continue; // a dangling link, as a glob leaves it out
        bool link = entry->d_type == DT_LNK;
        // Some file systems do not report the type in the directory entry; the entry itself is
        // then examined without following it.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat own {};
            link = ::fstatat(::dirfd(folder.dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        Entry e;
        e.nativeName = QByteArray(entry->d_name);
        e.name = QFile::decodeName(e.nativeName);
        e.isFile = S_ISREG(status.st_mode);
        // A link's target, or a file also linked from another folder, changes without a word to
        // this folder's watch.
        e.announced = !link && (status.st_nlink <= 1 || !e.isFile);
        e.size = qint64(status.st_size);
        e.device = status.st_dev;
        e.inode = status.st_ino;
        e.modifiedNs = nanoseconds(status.st_mtim);
        e.changedNs = nanoseconds(status.st_ctim);
        // Built as UTC: local-time conversions would dominate a feed of many files.
        e.modified = QDateTime::fromMSecsSinceEpoch(e.modifiedNs / 1000000, Qt::UTC);
        found.append(std::move(e));
    }
    // readdir() promises no order. Sorting gives the documents theirs, and keeps refresh(), which
    // compares the lists position by position, from taking a mere reordering for a change.
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) {
        return std::strcoll(a.nativeName.constData(), b.nativeName.constData()) < 0;
    });
    return found;
}

// Looks only at entries already in m_entries that the watch cannot vouch for, at the cost of one
// stat() each. The fields must match those entries() fills in and operator== compares, and links
// are followed here as well; otherwise an unchanged file would look changed on every request.
bool PageFeed::unannouncedEntryChanged() const
{
    const QByteArray folder = QFile::encodeName(m_folder) + '/';
    for (const Entry &entry : m_entries) {
        if (entry.announced)
            continue;
        struct stat status {};
        // The file is gone or its link now dangles, so the folder has to be listed again.
        if (::stat((folder + entry.nativeName).constData(), &status) != 0)
            return true;
        if (S_ISREG(status.st_mode) != entry.isFile || qint64(status.st_size) != entry.size
            || status.st_dev != entry.device || status.st_ino != entry.inode
            || nanoseconds(status.st_mtim) != entry.modifiedNs || nanoseconds(status.st_ctim) != entry.changedNs)
            return true;
    }
    return false;
}

void PageFeed::refresh()
{
    // The watch is read first: whatever changes after this look is seen by the next request.
    const bool maybeChanged = m_watch.changed();
    // m_haveEntries tells a folder not read yet from one that was read and found empty.
    if (m_haveEntries && !maybeChanged && !unannouncedEntryChanged())
        return;
    QList<Entry> now = entries();
    // The watch may report something that leaves the list as it was, such as a hidden file; the
    // finished documents then stay valid.
    if (m_haveEntries && now == m_entries)
        return;
    m_entries = std::move(now);
    m_haveEntries = true;
    m_rendered = false;
    m_html.clear();
    m_items.clear();
    m_rssByRequest.clear();
}

bool PageFeed::httpconnection(HTTPConnection &connection, const QString &, const QVariantMap &)
{
    const QString path = connection.requestPath();
    if (path.startsWith(QLatin1String("/file/"))) {
        // 6 is the length of "/file/". This test comes before the one for .html, so "/file/a.html"
        // returns that file and not the page list.
        const QString file = fileForRequest(path.mid(6));
        if (file.isNull())
            connection.returnErrorMessage(QStringLiteral("file not found"));
        else
            connection.returnFileContent(file);
    } else if (path.endsWith(QLatin1String(".html"))) {
        // The list is UTF-8 and says so: without a charset a browser reads it as windows-1252.
        connection.returnUtf8Content(htmlDocument(), QStringLiteral("text/html; charset=utf-8"));
    } else {
        connection.returnUtf8Content(rssDocument(connection.peerHost(), path), QStringLiteral("application/rss+xml"));
    }
    return true;
}

QStringList PageFeed::servedAddresses(const QString &authority) const
{
    return {QStringLiteral("page list http://%1/index.html").arg(authority), QStringLiteral("feed http://%1/").arg(authority)};
}

QString PageFeed::fileForRequest(const QString &encodedName) const
{
    const QString name = decodeURL(encodedName);
    // The checks run on the decoded name, as that is what gets joined to the folder; a slash that
    // appears only after decoding is refused too. A NUL would end the path early in stat(), which
    // would then look at another name than the one checked.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return {};
    // Joined as one component: the client's text is never expanded.
    const QString file = m_folder + QLatin1Char('/') + name;
    // Only regular files: opening a pipe or a device would hold up the whole server.
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 && S_ISREG(status.st_mode) ? file : QString();
}

QString PageFeed::htmlOf(const QList<Entry> &entries)
{
    QString html = QStringLiteral("<HTML><HEAD><TITLE>Tolvaran::all printed pages</TITLE></HEAD><BODY><UL>");
    for (const Entry &entry : entries) {
        // The name is encoded twice, for two places: as a URL inside the attribute and as HTML
        // text for display.
        html += QStringLiteral("<LI><A HREF=\"/file/%1\">%2</A></LI>")
                    .arg(URLEncodedString(entry.name), stringByEscapingForHTML(HTTPConnection::markupText(entry.name)));
    }
    html += QStringLiteral("</UL></BODY></HTML>");
    return html;
}

QString PageFeed::htmlList()
{
    refresh();
    return htmlOf(m_entries);
}

// Reads the file only when its size, times or inode differ from those stored with the digest. The
// change time also reveals an edit that kept the size and had its modification time set back.
QString PageFeed::digest(const Entry &entry)
{
    const QString path = m_folder + QLatin1Char('/') + entry.name;
    const auto cached = m_digests.constFind(path);
    if (cached != m_digests.cend() && cached->size == entry.size && cached->modifiedNs == entry.modifiedNs
        && cached->changedNs == entry.changedNs && cached->inode == entry.inode)
        return cached->md5;
    const QString md5 = file_md5(path);
    // A failed digest is not stored, so the next call tries the file again.
    if (!md5.isNull())
        m_digests.insert(path, Digest {entry.size, entry.modifiedNs, entry.changedNs, entry.inode, md5});
    return md5;
}

// The returned pointers point into m_entries and hold only until refresh() replaces that list.
// Files without a digest are left out.
QList<std::pair<const PageFeed::Entry *, QString>> PageFeed::digestedFiles()
{
    QList<std::pair<const Entry *, QString>> files;
    QHash<QString, Digest> seen;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.isFile)
            continue; // no digest for a folder
        const QString md5 = digest(entry);
        if (md5.isNull())
            continue;
        const QString path = m_folder + QLatin1Char('/') + entry.name;
        seen.insert(path, m_digests.value(path));
        files.append({&entry, md5});
    }
    // Replaced only after the loop, which still looks up the old digests. Only files found this
    // time are carried over, so the table does not grow with deleted ones.
    m_digests = std::move(seen);
    return files;
}

QVariantMap PageFeed::feed()
{
    refresh();
    QVariantList items;
    for (const auto &[entry, md5] : digestedFiles()) {
        items.append(QVariantMap {
            {QStringLiteral("TITLE"), entry->name},
            {QStringLiteral("DESC"), QString(QLatin1String(""))},
            {QStringLiteral("GUID"), md5},
            {QStringLiteral("LINK"), QStringLiteral("/file/%1").arg(entry->name)},
            {QStringLiteral("DATE"), entry->modified},
        });
    }
    return {
        {QStringLiteral("TITLE"), feedTitle},
        {QStringLiteral("DESC"), feedDescription},
        {QStringLiteral("ITEMS"), items},
    };
}

void PageFeed::render()
{
    if (m_rendered)
        return;
    m_html = htmlOf(m_entries).toUtf8();
    m_items.clear();
    m_itemBytes = 0;
    QDateTime newest;
    // Going through digestedFiles() gives the same items as feed(): regular files whose digest
    // could be formed.
    for (const auto &[entry, md5] : digestedFiles()) {
        // Entries are in name order, so the newest date is known only after the whole loop.
        if (!newest.isValid() || entry->modified > newest)
            newest = entry->modified;
        RenderedItem item;
        item.head = (QStringLiteral("<item><title>") + XMLEncodedString(HTTPConnection::markupText(entry->name)) + QStringLiteral("</title><pubDate>")
                     + HTTPConnection::rfc822Date(entry->modified) + QStringLiteral("</pubDate><guid>"))
                        .toUtf8();
        item.link = XMLEncodedString(URLEncodedString(QStringLiteral("/file/") + entry->name)).toUtf8();
        // The link counts twice because rssDocument() writes it as guid and as link: a head of 120
        // bytes and a link of 30 add 180.
        m_itemBytes += item.head.size() + 2 * item.link.size();
        m_items.append(std::move(item));
    }
    // A null date tells rssDocument() that there are no items.
    m_channelDate = newest.isValid() ? HTTPConnection::rfc822Date(newest) : QString();
    m_rendered = true;
}

QByteArray PageFeed::htmlDocument()
{
    refresh();
    render();
    return m_html;
}

// Keeps finished documents per host and path, the most recently used first. refresh() empties that
// list when the folder differs, so a hit needs no further check.
QByteArray PageFeed::rssDocument(const QString &host, const QString &requestUrl)
{
    refresh();
    render();
    // Without items the channel's date is the time of the answer: nothing to keep.
    if (m_channelDate.isNull())
        return HTTPConnection::rssDocument(feed(), host, requestUrl).toUtf8();
    const std::pair<QString, QString> key {host, requestUrl};
    for (qsizetype i = 0; i < m_rssByRequest.size(); ++i) {
        if (m_rssByRequest.at(i).first == key) {
            // Moved to the front so that removeLast() drops the document unused for longest.
            if (i > 0)
                m_rssByRequest.move(i, 0);
            return m_rssByRequest.constFirst().second;
        }
    }

    static constexpr char itemMiddle[] = "</guid><link>";
    static constexpr char itemEnd[] = "</link><description></description></item>\n";
    const QByteArray base = HTTPConnection::rssLinkBase(host).toUtf8();
    const QByteArray head =
        HTTPConnection::rssChannelHead(feedTitle, feedDescription, host, requestUrl, m_channelDate).toUtf8();
    QByteArray document;
    // Reserves the whole size at once, so appending does not reallocate. sizeof counts the closing
    // NUL of both texts, which makes it 57 bytes per item where 55 are written.
    document.reserve(head.size() + m_itemBytes
                     + m_items.size() * (2 * base.size() + qsizetype(sizeof itemMiddle + sizeof itemEnd))
                     + qsizetype(std::strlen(HTTPConnection::rssEnd)));
    document += head;
    for (const RenderedItem &item : std::as_const(m_items)) {
        document += item.head;
        document += base;
        document += item.link;
        document += itemMiddle;
        document += base;
        document += item.link;
        document += itemEnd;
    }
    document += HTTPConnection::rssEnd;
    m_rssByRequest.prepend({key, document});
    // The ninth distinct host and path pushes out the last, so requests for ever new paths cannot
    // grow the list.
    if (m_rssByRequest.size() > keptDocuments)
        m_rssByRequest.removeLast();
    return document;
}
