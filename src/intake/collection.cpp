/*
 * Keeps each destination's held documents in a folder of its own, as numbered PDF files beside a
 * JSON index that gives their order and details. No collection is cached in memory: each operation
 * reads the index from disk, works on that copy and, to change something, writes a whole new
 * index. The index decides what is held, so files are written before it names them and deleted
 * after it has let them go. Successful changes end by emitting changed() with the destination's
 * id.
 */
#include "intake/collection.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "workflows/pdfmerge.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

#include <unistd.h>

namespace {

// This name does not have the form isDocumentId() accepts, so the clean-up of leftovers passes
// over the index itself.
const QString indexName = QStringLiteral("index.json");
// An index names a few hundred documents at most; anything much larger is not one.
constexpr qint64 maxIndexBytes = 16 << 20;

// A collection as its index keeps it: the documents, and for each where it came from and a digest
// of its bytes (to know a job that comes a second time).
struct Stored
{
    // The three lists run in parallel: entry i of sources and digests belongs to document i.
    // Whatever adds, drops or moves a document must do the same in all three.
    Collection collection;
    QStringList sources;
    QStringList digests;
};

// The hex digest is always 40 characters from 0-9 and a-f, so an id with slashes or of any length
// still gives a single valid folder name. It cannot be turned back into the id, which is why the
// index stores the id as well.
QString folderOf(const QString &root, const QString &destinationId)
{
    const QByteArray digest = QCryptographicHash::hash(destinationId.toUtf8(), QCryptographicHash::Sha1).toHex();
    return root + QLatin1Char('/') + QString::fromLatin1(digest);
}

bool isDocumentId(const QString &name)
{
    // Digits and ".pdf" leave no room for a path separator. Nine digits at most keep the number
    // within an int (999999999 is below 2147483647), which nextId() relies on when it converts it.
    static const QRegularExpression documentName(QStringLiteral("^[0-9]{4,9}\\.pdf$"));
    return documentName.match(name).hasMatch();
}

// Gives an empty Stored, with an empty destinationId, both when there is no index and when it
// cannot be parsed; only the second case is logged. Callers compare destinationId with the id they
// asked for to notice either.
Stored readIndex(const QString &folder)
{
    Stored stored;
    QFile file(folder + QLatin1Char('/') + indexName);
    if (!file.exists())
        return stored;
    QJsonParseError error;
    // The size is checked before readAll(), so an oversized file is not loaded. A file that does
    // not open, is too large or is not valid JSON ends as a null document and fails the isObject()
    // test.
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) && file.size() <= maxIndexBytes ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    if (!document.isObject()) {
        log_line(QStringLiteral("the collection index %1 cannot be read, its documents are left alone").arg(file.fileName()));
        return stored;
    }
    const QJsonObject root = document.object();
    stored.collection.destinationId = root.value(QStringLiteral("destination")).toString();
    for (const QJsonValue &value : root.value(QStringLiteral("documents")).toArray()) {
        const QJsonObject entry = value.toObject();
        CollectedDocument held;
        held.id = entry.value(QStringLiteral("id")).toString();
        // Only names of our own making: an index never points outside its folder.
        if (!isDocumentId(held.id))
            continue;
        // The path is not stored in the index but rebuilt from the folder and the id.
        held.path = folder + QLatin1Char('/') + held.id;
        held.title = entry.value(QStringLiteral("title")).toString();
        // A missing or non-numeric page count reads as -1, the mark of a damaged document.
        held.pages = entry.value(QStringLiteral("pages")).toInt(-1);
        held.added = QDateTime::fromString(entry.value(QStringLiteral("added")).toString(), Qt::ISODateWithMs);
        held.context = entry.value(QStringLiteral("context")).toObject().toVariantMap();
        stored.collection.documents << held;
        // Appended only after the id check has passed, so a skipped entry is missing from all
        // three lists and they stay in step.
        stored.sources << entry.value(QStringLiteral("source")).toString();
        stored.digests << entry.value(QStringLiteral("md5")).toString();
    }
    return stored;
}

bool writeIndex(const QString &folder, const Stored &stored)
{
    QJsonArray documents;
    for (qsizetype i = 0; i < stored.collection.documents.size(); ++i) {
        const CollectedDocument &held = stored.collection.documents.at(i);
        documents.append(QJsonObject {
            {QStringLiteral("id"), held.id},
            {QStringLiteral("title"), held.title},
            {QStringLiteral("pages"), held.pages},
            {QStringLiteral("added"), held.added.toString(Qt::ISODateWithMs)},
            {QStringLiteral("context"), QJsonObject::fromVariantMap(held.context)},
            {QStringLiteral("source"), stored.sources.value(i)},
            {QStringLiteral("md5"), stored.digests.value(i)},
        });
    }
    const QJsonObject root {{QStringLiteral("destination"), stored.collection.destinationId},
                            {QStringLiteral("documents"), documents}};
    // QSaveFile writes to a temporary file and renames it over the index in commit(). The flush
    // and fsync come first so that the new bytes are on disk before they take the old index's
    // place; if a step before the rename fails, the old index stays.
    QSaveFile file(folder + QLatin1Char('/') + indexName);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0
        || !file.flush() || ::fsync(file.handle()) != 0 || !file.commit()) {
        log_line(QStringLiteral("unable to write the collection index %1: %2").arg(file.fileName(), file.errorString()));
        return false;
    }
    return true;
}

// Removes the documents of the folder that its index does not name: copies a crash cut off
// before the index took them (their jobs are still where they came from).
void removeLeftovers(const QString &folder, const Stored &stored)
{
    QStringList named;
    for (const CollectedDocument &held : stored.collection.documents)
        named << held.id;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (isDocumentId(name) && !named.contains(name)) {
            log_line(QStringLiteral("removing %1/%2, a collected copy its index never took").arg(folder, name));
            QFile::remove(folder + QLatin1Char('/') + name);
        }
    }
}

// One more than the highest number found, so gaps are not filled: with 0001.pdf and 0003.pdf the
// next is 0004.pdf, an empty folder starts at 0001.pdf, and 9999.pdf is followed by 10000.pdf.
QString nextId(const QString &folder, const Stored &stored)
{
    int last = 0;
    const auto consider = [&last](const QString &name) {
        if (isDocumentId(name))
            last = std::max(last, name.chopped(4).toInt());
    };
    // The index is asked as well as the folder, because it may name a document whose file has
    // disappeared, and that id must not be given out again.
    for (const CollectedDocument &held : stored.collection.documents)
        consider(held.id);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        consider(name);
    return QStringLiteral("%1.pdf").arg(last + 1, 4, 10, QLatin1Char('0'));
}

} // namespace

int Collection::pages() const
{
    int total = 0;
    // Damaged documents carry -1 and must not lower the sum: 3, -1 and 2 pages make 5.
    for (const CollectedDocument &held : documents)
        total += std::max(held.pages, 0);
    return total;
}

QString Collection::summary() const
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("Collection", text); };
    const int count = pages();
    // Counts damaged documents too, unlike the pages: one of 3 pages and one damaged give
    // "Collected: 3 pages in 2 documents".
    const qsizetype held = documents.size();
    const QString pagesText = count == 1 ? tr("1 page") : tr("%1 pages").arg(count);
    const QString documentsText = held == 1 ? tr("1 document") : tr("%1 documents").arg(held);
    return tr("Collected: %1 in %2").arg(pagesText, documentsText);
}

Collections::Collections(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder) {}

Collections::~Collections() = default;

QString Collections::folder() const
{
    // Without a fixed folder the environment is asked on each call, so the result follows
    // APP_SUPPORT.
    return m_folder.isEmpty() ? QDir::cleanPath(get_env(QStringLiteral("APP_SUPPORT")) + QStringLiteral("/Collected")) : m_folder;
}

QList<Collection> Collections::all() const
{
    QList<Collection> collections;
    const QDir root(folder());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Collection held = readIndex(root.filePath(name)).collection;
        // A folder is the destination's only when its name is the digest of the recid it names.
        if (!held.isEmpty() && folderOf(folder(), held.destinationId) == root.filePath(name))
            collections << held;
    }
    // Compares the dates of the documents that stand first in joining order. Empty collections
    // were skipped above, so constFirst() has an element.
    std::sort(collections.begin(), collections.end(), [](const Collection &a, const Collection &b) {
        return a.documents.constFirst().added < b.documents.constFirst().added;
    });
    return collections;
}

Collection Collections::collection(const QString &destinationId) const
{
    Collection held = readIndex(folderOf(folder(), destinationId)).collection;
    // Also true when there is no readable index; the caller then gets an empty collection that
    // still carries the id it asked for.
    if (held.destinationId != destinationId)
        return {destinationId, {}};
    return held;
}

bool Collections::add(const QString &destinationId, const QString &source, const QVariantMap &context,
                      const std::function<bool(const QString &target)> &copyTo)
{
    const QString place = folderOf(folder(), destinationId);
    if (!mk_dirs(place)) {
        log_line(QStringLiteral("unable to make the collection folder %1").arg(place));
        return false;
    }
    Stored stored = readIndex(place);
    if (stored.collection.destinationId != destinationId) {
        stored = {};
        stored.collection.destinationId = destinationId;
    }
    // Must follow the reading of the index, which tells leftovers from held documents, and come
    // before the new copy, which the index does not name yet.
    removeLeftovers(place, stored);

    CollectedDocument held;
    held.id = nextId(place, stored);
    held.path = place + QLatin1Char('/') + held.id;
    if (!copyTo(held.path)) {
        log_line(QStringLiteral("unable to collect %1 into %2").arg(source, held.path));
        QFile::remove(held.path);
        return false;
    }
    // The digest is taken from the finished copy, so a repeated job is noticed only after copying.
    // Source and digest must both match: a new file at the same path, or the same bytes from
    // elsewhere, is held as a document of its own.
    const QString digest = file_md5(held.path);
    for (qsizetype i = 0; i < stored.sources.size(); ++i) {
        if (stored.sources.at(i) == source && stored.digests.at(i) == digest) {
            log_line(QStringLiteral("%1 is collected already").arg(source));
            QFile::remove(held.path);
            // The job is held already, so the caller gets true, but nothing changed and no signal
            // is sent.
            return true;
        }
    }
    held.title = context.value(QStringLiteral("TITLE")).toString();
    held.pages = pdf_page_count(held.path);
    held.added = QDateTime::currentDateTime();
    held.context = context;
    stored.collection.documents << held;
    stored.sources << source;
    stored.digests << digest;
    // Until this succeeds the job is not collected. On failure the copy goes again and the caller,
    // told false, must keep its source.
    if (!writeIndex(place, stored)) {
        QFile::remove(held.path);
        return false;
    }
    emit changed(destinationId);
    return true;
}

bool Collections::reorder(const QString &destinationId, const QStringList &ids)
{
    const QString place = folderOf(folder(), destinationId);
    Stored stored = readIndex(place);
    if (stored.collection.destinationId != destinationId)
        return false;
    const QList<CollectedDocument> &documents = stored.collection.documents;
    QStringList present;
    for (const CollectedDocument &held : documents)
        present << held.id;
    // Comparing sorted copies demands each held id exactly once: for 0001, 0002 and 0003, the
    // order 0003, 0001, 0002 passes, while 0003, 0003, 0001 or a shorter list is refused.
    QStringList wanted = ids;
    QStringList sortedPresent = present;
    wanted.sort();
    sortedPresent.sort();
    if (wanted != sortedPresent)
        return false;
    Stored reordered;
    reordered.collection.destinationId = destinationId;
    for (const QString &id : ids) {
        // The position in the old order picks the document with its source and digest. Files keep
        // their names; only the index changes.
        const qsizetype from = present.indexOf(id);
        reordered.collection.documents << documents.at(from);
        reordered.sources << stored.sources.value(from);
        reordered.digests << stored.digests.value(from);
    }
    if (!writeIndex(place, reordered))
        return false;
    emit changed(destinationId);
    return true;
}

void Collections::remove(const QString &destinationId, const QStringList &ids)
{
    const QString place = folderOf(folder(), destinationId);
    const Stored stored = readIndex(place);
    if (stored.collection.destinationId != destinationId)
        return;
    Stored kept;
    kept.collection.destinationId = destinationId;
    QStringList gone;
    for (qsizetype i = 0; i < stored.collection.documents.size(); ++i) {
        const CollectedDocument &held = stored.collection.documents.at(i);
        if (ids.contains(held.id)) {
            gone << held.path;
            continue;
        }
        kept.collection.documents << held;
        kept.sources << stored.sources.value(i);
        kept.digests << stored.digests.value(i);
    }
    // With nothing but unknown ids the index is not rewritten and no signal is sent.
    if (gone.isEmpty())
        return;
    // The index lets them go first: a crash in between leaves leftovers, never a gap in the index.
    if (kept.collection.isEmpty()) {
        discard(destinationId);
        return;
    }
    // If the new index cannot be written, the old one still names these files, so they have to
    // stay.
    if (!writeIndex(place, kept))
        return;
    for (const QString &path : std::as_const(gone))
        QFile::remove(path);
    emit changed(destinationId);
}

void Collections::discard(const QString &destinationId)
{
    const QString place = folderOf(folder(), destinationId);
    if (!QFileInfo::exists(place))
        return;
    // The index goes first, so that nothing is half a collection afterwards.
    QFile::remove(place + QLatin1Char('/') + indexName);
    QDir(place).removeRecursively();
    emit changed(destinationId);
}
