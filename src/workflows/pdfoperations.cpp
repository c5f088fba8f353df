/*
 * Reads and edits the keyword list of PDF files through qpdf and shrinks PDF files with
 * Ghostscript. An edit opens the document strictly, changes the Info dictionary and the XMP packet
 * in memory, and reaches the disk only through a side file renamed over the original. qpdf reports
 * trouble as state inside PdfDocument, so a run of qpdf calls has to end in healthy() before its
 * results count. XMP is changed as text: a reader finds the offsets, splices replace just those
 * ranges, and the result is parsed again as proof. Compression works on a temporary copy that must
 * be smaller, readable and equal in page count before it takes the source's place.
 */
#include "workflows/pdfoperations.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/string_ext.h"
#include "foundation/tempdir.h"
#include "workflows/compressionfilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QVersionNumber>
#include <QXmlStreamReader>

// qpdf's C interface: it turns every qpdf exception into an error state we ask for, and, unlike
// the C++ headers of qpdf 11.3, it builds with clang in C++20 (the fuzz build).
#include <qpdf/qpdf-c.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A keyword that starts with this, case included, is a marker; whatever follows the prefix is not
// looked at.
const QString markerPrefix = QStringLiteral("D7E_r2id");
// When this runs out the query is killed and compression goes on with a null version.
constexpr int versionQueryTimeoutMs = 10'000;

const QString pdfNamespace = QStringLiteral("http://ns.adobe.com/pdf/1.3/");
const QString dcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString rdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// The returned bytes must outlive each pointer taken from them. Within a single call a temporary
// will do; PdfDocument stores them in members because qpdf keeps the pointer for longer.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// One document opened with qpdf. qpdf is told not to repair anything, and any warning counts as a
// failure: a file qpdf could read only by reconstructing its cross-reference table, or whose
// objects are not where the table says, is damaged and must not be rewritten.
class PdfDocument
{
public:
    PdfDocument() : m_qpdf(qpdf_init())
    {
        // Errors are collected by healthy() instead, so qpdf need not print them to stderr.
        qpdf_silence_errors(m_qpdf);
        qpdf_set_suppress_warnings(m_qpdf, QPDF_TRUE);
        qpdf_set_attempt_recovery(m_qpdf, QPDF_FALSE);
    }
    ~PdfDocument() { qpdf_cleanup(&m_qpdf); }
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    qpdf_data handle() const { return m_qpdf; }

    // qpdf's return code is ignored because healthy() reads the same state and catches warnings
    // too. No password is given, so a document that cannot be opened without one fails here.
    // Success covers only what was parsed so far: qpdf loads objects on demand, and later calls
    // can still fail.
    bool open(const QString &path)
    {
        m_readPath = nativePath(path);
        qpdf_read(m_qpdf, m_readPath.constData(), nullptr);
        return healthy();
    }

    // Sets up writing to the file; qpdf keeps the name it is given until it has written.
    void prepareWrite(const QString &path)
    {
        m_writePath = nativePath(path);
        qpdf_init_write(m_qpdf, m_writePath.constData());
    }

    // False once qpdf has failed or warned; reason() then says why.
    bool healthy()
    {
        // Asking qpdf for an error or a warning also clears it there. Without the stored reason a
        // second call would find nothing and report a failed document as healthy.
        if (!m_reason.isNull())
            return false;
        if (qpdf_has_error(m_qpdf))
            m_reason = text(qpdf_get_error(m_qpdf));
        else if (qpdf_more_warnings(m_qpdf))
            m_reason = text(qpdf_next_warning(m_qpdf));
        return m_reason.isNull();
    }
    // Lets code outside qpdf veto the write. The first reason is kept, since later failures are
    // often only its consequence.
    void fail(const QString &reason)
    {
        if (m_reason.isNull())
            m_reason = reason;
    }
    QString reason() const { return m_reason; }

    // The length belongs to the string qpdf returned last, so no other string call may come
    // between these two lines. Using it keeps text that contains a NUL character whole.
    QString textOf(qpdf_oh string)
    {
        const char *utf8 = qpdf_oh_get_utf8_value(m_qpdf, string);
        return QString::fromUtf8(utf8, qsizetype(qpdf_get_last_string_length(m_qpdf)));
    }

private:
    // The result is never null, which matters because healthy() takes a null reason to mean that
    // nothing went wrong.
    QString text(qpdf_error error)
    {
        const char *message = qpdf_get_error_full_text(m_qpdf, error);
        return message && *message ? QString::fromUtf8(message) : QStringLiteral("damaged");
    }

    qpdf_data m_qpdf;
    // Null as long as the document is healthy; once set it is not cleared, so a failed document
    // stays failed.
    QString m_reason;
    QByteArray m_readPath;
    QByteArray m_writePath;
};

// What compression must know of a document before and after the rewrite.
struct DocumentFacts
{
    int pages = 0;
    bool encrypted = false;
};

// Fills reason only on failure. Counting the pages walks the page tree, which can fail in a file
// that opened without complaint, so health is asked a second time; qpdf reports a failed count as
// a negative number.
std::optional<DocumentFacts> readFacts(const QString &path, QString &reason)
{
    PdfDocument document;
    if (!document.open(path)) {
        reason = document.reason();
        return std::nullopt;
    }
    DocumentFacts facts;
    facts.encrypted = qpdf_is_encrypted(document.handle());
    facts.pages = qpdf_get_num_pages(document.handle());
    if (!document.healthy() || facts.pages < 0) {
        reason = document.reason();
        return std::nullopt;
    }
    return facts;
}

enum class Streams { Preserve, Generate };
// With IfSmaller a result of equal size is dropped too: 1000 bytes against 1000 keeps the old
// file.
enum class Commit { Always, IfSmaller };

// Writes the document over path through a side file in the same folder, then renames it into
// place, keeping the file's permissions. Nothing is replaced when qpdf fails or warns while
// writing (it reads every object then), or, with IfSmaller, when the result is not smaller.
bool writeAtomically(PdfDocument &document, const QString &path, Streams streams = Streams::Preserve,
                     Commit when = Commit::Always)
{
    // The same folder means the same file system, without which rename could not swap the files in
    // one step. Until auto-removal is turned off below, every early return deletes this file.
    QTemporaryFile side(path_dirname(path) + QStringLiteral("/.tolvaran-XXXXXX"));
    if (!side.open()) {
        log_line(QStringLiteral("unable to write %1: %2").arg(path, side.errorString()));
        return false;
    }
    qpdf_data qpdf = document.handle();
    // This must come before the stream mode is set, because qpdf's write options belong to the
    // writer created here.
    document.prepareWrite(side.fileName());
    if (streams == Streams::Generate)
        qpdf_set_object_stream_mode(qpdf, qpdf_o_generate);
    // qpdf still reads objects from the original while it writes, which is why the original has to
    // stay in place until this is done.
    qpdf_write(qpdf);
    if (!document.healthy()) {
        log_line(QStringLiteral("unable to write %1: %2").arg(path, document.reason()));
        return false;
    }
    if (when == Commit::IfSmaller && file_size(side.fileName()) >= file_size(path))
        return false;

    struct stat info;
    // A temporary file starts out readable by its owner only. The mask drops the file type and
    // keeps the permission bits: 0100644 becomes 0644. If stat fails, the narrow permissions stay
    // and the write goes on.
    if (::stat(nativePath(path).constData(), &info) == 0)
        ::fchmod(side.handle(), info.st_mode & 07777);
    // The data is forced to disk before the rename; the other way round, a crash could leave the
    // document's name on a file whose contents never arrived. If fsync fails, rename is not tried.
    if (::fsync(side.handle()) != 0 || ::rename(nativePath(side.fileName()).constData(), nativePath(path).constData()) != 0) {
        log_line(QStringLiteral("unable to replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // The file now lives under the document's name, and the side name no longer exists to be
    // deleted.
    side.setAutoRemove(false);
    return true;
}

// --- Keywords ---

QStringList splitKeywords(const QString &text)
{
    // Empty pieces vanish, so "a, ,b," gives "a" and "b". A comma is always a separator, hence a
    // keyword that contains one comes back as two after a round trip.
    QStringList keywords;
    for (const QString &piece : text.split(u',')) {
        const QString keyword = trim(piece);
        if (!keyword.isEmpty())
            keywords << keyword;
    }
    return keywords;
}

// An empty list can mean no keywords or a failed read, so callers ask healthy() afterwards. A
// missing key comes back from qpdf as a null object, which fails the type tests and needs no check
// of its own. Duplicates are kept.
QStringList readKeywords(PdfDocument &document)
{
    qpdf_data qpdf = document.handle();
    const qpdf_oh info = qpdf_oh_get_key(qpdf, qpdf_get_trailer(qpdf), "/Info");
    if (!qpdf_oh_is_dictionary(qpdf, info))
        return {};
    const qpdf_oh value = qpdf_oh_get_key(qpdf, info, "/Keywords");
    if (qpdf_oh_is_string(qpdf, value))
        return splitKeywords(document.textOf(value));
    // Some producers write an array of strings.
    QStringList keywords;
    if (qpdf_oh_is_array(qpdf, value)) {
        const int count = qpdf_oh_get_array_n_items(qpdf, value);
        for (int index = 0; index < count; ++index) {
            const qpdf_oh item = qpdf_oh_get_array_item(qpdf, value, index);
            if (qpdf_oh_is_string(qpdf, item))
                keywords << splitKeywords(document.textOf(item));
        }
    }
    return keywords;
}

std::optional<QString> firstMarker(const QStringList &keywords)
{
    for (const QString &keyword : keywords) {
        if (keyword.startsWith(markerPrefix))
            return keyword;
    }
    return std::nullopt;
}

// Puts the keywords into the XMP packet, when the document has one. Writing them without their
// XMP twin would leave readers of either in doubt, so a packet we cannot edit fails the edit.
void updateMetadata(PdfDocument &document, const QStringList &keywords)
{
    qpdf_data qpdf = document.handle();
    const qpdf_oh metadata = qpdf_oh_get_key(qpdf, qpdf_get_root(qpdf), "/Metadata");
    // Without a packet the Info dictionary alone carries the keywords; none is created.
    if (!qpdf_oh_is_stream(qpdf, metadata))
        return;
    unsigned char *buffer = nullptr;
    size_t length = 0;
    QPDF_BOOL decoded = QPDF_FALSE;
    // This level undoes general-purpose filters such as Flate. With a filter it cannot undo,
    // decoded stays false and the edit is given up below.
    const QPDF_ERROR_CODE status = qpdf_oh_get_stream_data(qpdf, metadata, qpdf_dl_generalized, &decoded, &buffer, &length);
    // The buffer is allocated by qpdf and owned by the caller, so it is copied first and freed
    // right after, ahead of any return.
    const QByteArray bytes = buffer ? QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(length)) : QByteArray();
    std::free(buffer);
    if ((status & QPDF_ERRORS) || !decoded || !document.healthy()) {
        document.fail(QStringLiteral("XMP metadata cannot be read"));
        return;
    }
    // The flag keeps a leading byte-order mark as a character instead of swallowing it, so it
    // survives into the new packet.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString xmp = decoder.decode(bytes);
    // hasError() is meaningful only after the conversion above has run. Bytes that are not valid
    // UTF-8 fail the edit here instead of being stored with replacement characters.
    const std::optional<QString> updated = decoder.hasError() ? std::nullopt : xmp_with_keywords(xmp, keywords);
    if (!updated) {
        document.fail(QStringLiteral("XMP metadata could not be updated"));
        return;
    }
    const QByteArray text = updated->toUtf8();
    // The new bytes are plain text. The two nulls clear the stream's filter and its parameters,
    // which would otherwise describe the old encoded data and make the stream unreadable.
    qpdf_oh_replace_stream_data(qpdf, metadata, reinterpret_cast<const unsigned char *>(text.constData()),
                                size_t(text.size()), qpdf_oh_new_null(qpdf), qpdf_oh_new_null(qpdf));
}

// Replaces the whole list: an array found by readKeywords becomes one string, and an empty list
// removes the key. Nothing is written to disk here; the change lives in the document until
// writeAtomically runs.
void storeKeywords(PdfDocument &document, const QStringList &keywords)
{
    QStringList cleaned;
    for (const QString &keyword : keywords) {
        const QString text = trim(keyword);
        if (!text.isEmpty())
            cleaned << text;
    }
    qpdf_data qpdf = document.handle();
    const qpdf_oh trailer = qpdf_get_trailer(qpdf);
    qpdf_oh info = qpdf_oh_get_key(qpdf, trailer, "/Info");
    if (!qpdf_oh_is_dictionary(qpdf, info)) {
        // PDF requires the trailer to refer to Info indirectly, so the new dictionary is made an
        // object of its own first.
        info = qpdf_make_indirect_object(qpdf, qpdf_oh_new_dictionary(qpdf));
        qpdf_oh_replace_key(qpdf, trailer, "/Info", info);
    }
    if (cleaned.isEmpty()) {
        qpdf_oh_remove_key(qpdf, info, "/Keywords");
    } else {
        // PDFDocEncoding when the text fits it, UTF-16BE with a byte-order mark otherwise.
        const QByteArray text = cleaned.join(QStringLiteral(", ")).toUtf8();
        qpdf_oh_replace_key(qpdf, info, "/Keywords", qpdf_oh_new_binary_unicode_string(qpdf, text.constData(), size_t(text.size())));
    }
    // The cleaned list is passed on, not the caller's, so that both places hold the same text.
    updateMetadata(document, cleaned);
}

// Opens the document strictly, lets edit change it and writes it back atomically; a document
// that cannot be opened, or an edit qpdf fails in, leaves the file untouched.
void editDocument(const QString &path, const std::function<void(PdfDocument &)> &edit)
{
    // Lives until the write is over, because qpdf fetches untouched objects from it at that point.
    PdfDocument document;
    if (!document.open(path)) {
        log_line(QStringLiteral("unable to open %1 as a PDF: %2").arg(path, document.reason()));
        return;
    }
    edit(document);
    // The edit returns nothing; its failures, qpdf's as well as those set with fail(), show up
    // only here, before a side file is created.
    if (!document.healthy()) {
        log_line(QStringLiteral("unable to update %1: %2").arg(path, document.reason()));
        return;
    }
    writeAtomically(document, path);
}

// --- XMP ---

QString escapeText(const QString &text)
{
    // Serves element text and attribute values alike. Control characters that XML forbids pass
    // through unchanged and make the closing check of xmp_with_keywords reject the packet.
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += QStringLiteral("&amp;"); break;
        case u'<': escaped += QStringLiteral("&lt;"); break;
        case u'>': escaped += QStringLiteral("&gt;"); break;
        case u'"': escaped += QStringLiteral("&quot;"); break;
        // Kept as references so that attribute normalisation does not turn them into spaces.
        case u'\t': escaped += QStringLiteral("&#9;"); break;
        case u'\n': escaped += QStringLiteral("&#10;"); break;
        case u'\r': escaped += QStringLiteral("&#13;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The start tag of the reader's current element, written anew with the given attributes.
QString startTag(const QXmlStreamReader &reader, const QXmlStreamAttributes &attributes, bool selfClosing)
{
    QString tag = u'<' + reader.qualifiedName().toString();
    // The reader keeps namespace declarations apart from the attributes. Left out, prefixes used
    // in this tag or inside it would lose their meaning.
    for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
        tag += QStringLiteral(" xmlns");
        if (!declaration.prefix().isEmpty())
            tag += u':' + declaration.prefix().toString();
        tag += QStringLiteral("=\"") + escapeText(declaration.namespaceUri().toString()) + u'"';
    }
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (!attribute.isDefault())
            tag += u' ' + attribute.qualifiedName().toString() + QStringLiteral("=\"") + escapeText(attribute.value().toString()) + u'"';
    }
    tag += selfClosing ? QStringLiteral("/>") : QStringLiteral(">");
    return tag;
}

// A replacement for the characters from "from" up to but excluding "to", counted in the unchanged
// packet. Equal ends insert without removing; an empty text deletes.
struct Splice
{
    qsizetype from;
    qsizetype to;
    QString text;
};

// Names an rdf element with the document's prefix, or declares the namespace where it has none.
struct RdfNames
{
    // Empty until the RDF element has been seen, and also when the document makes rdf its default
    // namespace.
    QString prefix;
    // The tag is left without its closing bracket, so the caller can add attributes or end it.
    QString element(const QString &name) const
    {
        if (prefix.isEmpty())
            return QStringLiteral("<rdf:%1 xmlns:rdf=\"%2\"").arg(name, rdfNamespace);
        return QStringLiteral("<%1:%2").arg(prefix, name);
    }
    QString end(const QString &name) const
    {
        return QStringLiteral("</%1:%2>").arg(prefix.isEmpty() ? QStringLiteral("rdf") : prefix, name);
    }
};

QString subjectBag(const RdfNames &rdf, const QStringList &keywords)
{
    // The bag declares the namespace when the document has no prefix for it; its items use it.
    const RdfNames inner{rdf.prefix.isEmpty() ? QStringLiteral("rdf") : rdf.prefix};
    // Each keyword becomes an item of its own, unlike pdf:Keywords, which holds them joined. An
    // empty list gives an empty bag.
    QString bag = rdf.element(QStringLiteral("Bag")) + u'>';
    for (const QString &keyword : keywords)
        bag += inner.element(QStringLiteral("li")) + u'>' + escapeText(keyword) + inner.end(QStringLiteral("li"));
    return bag + inner.end(QStringLiteral("Bag"));
}

// Every pdf:Keywords value in the packet, elements and attributes; nothing when it is not well-formed.
std::optional<QStringList> keywordValues(const QString &xmp)
{
    QXmlStreamReader reader(xmp);
    QStringList values;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Taken before readElementText moves the reader on, after which the attributes would be
        // those of another token.
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.namespaceUri() == pdfNamespace && attribute.name() == u"Keywords")
                values << attribute.value().toString();
        }
        // Reads through to the matching end tag, so an element nested inside adds to this value
        // and is not counted by itself.
        if (reader.namespaceUri() == pdfNamespace && reader.name() == u"Keywords")
            values << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    if (reader.hasError())
        return std::nullopt;
    return values;
}

} // namespace

// Makes one pass over the packet, noting a splice for each place that holds keywords, and applies
// them afterwards, so text outside the splices stays exactly as it was. Gives nothing when the
// packet is malformed, has a document type, offers no place for the keywords or fails the check at
// the end.
std::optional<QString> xmp_with_keywords(const QString &packet, const QStringList &keywords)
{
    // The reader skips a leading byte-order mark without counting it in its offsets.
    const QChar byteOrderMark(0xFEFF);
    // The mark is taken off, the rest is handled by a second call with matching offsets, and the
    // mark is put back.
    if (packet.startsWith(byteOrderMark)) {
        const std::optional<QString> rest = xmp_with_keywords(packet.mid(1), keywords);
        return rest ? std::optional<QString>(byteOrderMark + *rest) : std::nullopt;
    }
    const QString &xmp = packet;
    const QString joined = keywords.join(QStringLiteral(", "));
    QXmlStreamReader reader(xmp);
    std::vector<Splice> splices;
    RdfNames rdf;
    bool rdfSeen = false;
    qsizetype rdfEnd = -1;
    bool keywordsPlaced = false;   // the first pdf:Keywords carries the list, later ones go

    // Offsets after an element token lie just past its ">"; a tag holds no "<" but its first.
    const auto tagStart = [&](qsizetype end) -> qsizetype {
        // Any other character before the offset means that the reader's count and the string
        // disagree; -1 makes the caller give up instead of cutting in the wrong place. For a
        // three-character tag starting at 2 the offset is 5, and searching back from 4 finds 2.
        if (end <= 0 || end > xmp.size() || xmp.at(end - 1) != u'>')
            return -1;
        return xmp.lastIndexOf(u'<', end - 1);
    };
    // Reads up to the end tag of the current element; false on an error.
    const auto skipElement = [&]() {
        // The element's own start tag has already been read, hence 1. One child takes the count to
        // 2 and back to 1, and the element's end tag brings it to 0. A self-closing tag also
        // yields an end token, so it returns at once.
        int depth = 1;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement && --depth == 0)
                return true;
        }
        return false;
    };
    // Hands out the joined list a single time. Later callers get nothing and drop their copy; with
    // no keywords every caller gets nothing, which removes all existing values.
    const auto keywordsText = [&]() -> std::optional<QString> {
        if (keywordsPlaced || keywords.isEmpty())
            return std::nullopt;
        keywordsPlaced = true;
        return joined;
    };

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // XMP forbids document types; their entities would also move text away from its offsets.
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        if (token == QXmlStreamReader::EndElement && reader.namespaceUri() == rdfNamespace && reader.name() == u"RDF") {
            // Remembers the spot just before the end tag, where a new Description can be inserted
            // if no existing place took the keywords.
            rdfEnd = tagStart(reader.characterOffset());
            if (rdfEnd < 0)
                return std::nullopt;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const qsizetype afterStart = reader.characterOffset();
        const qsizetype start = tagStart(afterStart);
        if (start < 0)
            return std::nullopt;
        // Attribute values are quoted, so a slash directly before the closing bracket can only
        // belong to a self-closing tag.
        const bool selfClosing = afterStart >= 2 && xmp.at(afterStart - 2) == u'/';
        const QString name = reader.qualifiedName().toString();

        if (reader.namespaceUri() == rdfNamespace && reader.name() == u"RDF" && !rdfSeen) {
            rdfSeen = true;
            rdf.prefix = reader.prefix().toString();
        }
        if (reader.namespaceUri() == pdfNamespace && reader.name() == u"Keywords") {
            // The input can end early only through an error, which the check after the loop turns
            // into an empty result.
            if (!skipElement())
                break;
            const std::optional<QString> text = keywordsText();
            splices.push_back({start, reader.characterOffset(),
                               text ? u'<' + name + u'>' + escapeText(*text) + QStringLiteral("</") + name + u'>' : QString()});
            continue;
        }

        QXmlStreamAttributes attributes = reader.attributes();
        QString keywordsAttribute;   // its qualified name, when the tag has one
        // Runs backwards because removing an entry shifts those behind it, which have been visited
        // already.
        for (qsizetype index = attributes.size() - 1; index >= 0; --index) {
            if (attributes.at(index).namespaceUri() == pdfNamespace && attributes.at(index).name() == u"Keywords") {
                keywordsAttribute = attributes.at(index).qualifiedName().toString();
                attributes.remove(index);
            }
        }
        const bool tagChanged = !keywordsAttribute.isEmpty();
        if (tagChanged) {
            // Reusing the old qualified name keeps a prefix that is known to be declared at this
            // spot.
            if (const std::optional<QString> text = keywordsText())
                attributes.append(QXmlStreamAttribute(keywordsAttribute, *text));
        }
        // The content of dc:subject is replaced whole. A packet that lacks the element gets none;
        // its keywords then go into pdf:Keywords alone.
        if (reader.namespaceUri() == dcNamespace && reader.name() == u"subject") {
            // Has to be built before skipElement, while the reader still stands on the start tag.
            // The original text is reused unless an attribute changed or the tag closed itself and
            // now has to hold a bag.
            const QString opening = tagChanged || selfClosing ? startTag(reader, attributes, false)
                                                              : xmp.mid(start, afterStart - start);
            if (!skipElement())
                break;
            splices.push_back({start, reader.characterOffset(),
                               opening + subjectBag(rdf, keywords) + QStringLiteral("</") + name + u'>'});
            continue;
        }
        if (tagChanged)
            splices.push_back({start, afterStart, startTag(reader, attributes, selfClosing)});
    }
    if (reader.hasError())
        return std::nullopt;

    // Reached with a value only when there are keywords and no element or attribute has taken
    // them.
    if (const std::optional<QString> text = keywordsText()) {
        if (rdfEnd < 0)
            return std::nullopt;
        // Both values go into a single arg() call, which substitutes them in one pass; with
        // chained calls a keyword containing "%2" would itself be taken for a placeholder.
        const QString description = rdf.element(QStringLiteral("Description")) + u' '
            + (rdf.prefix.isEmpty() ? QStringLiteral("rdf") : rdf.prefix)
            + QStringLiteral(":about=\"\" xmlns:pdf=\"%1\"><pdf:Keywords>%2</pdf:Keywords>").arg(pdfNamespace, escapeText(*text))
            + rdf.end(QStringLiteral("Description")) + u'\n';
        splices.push_back({rdfEnd, rdfEnd, description});
    }

    QString result = xmp;
    // Goes from the last splice to the first, so that a change in length does not move ranges
    // still to be handled. With ranges 10 to 20 and 50 to 60, replacing the second leaves the
    // first where it was.
    for (auto it = splices.rbegin(); it != splices.rend(); ++it)
        result.replace(it->from, it->to - it->from, it->text);
    // The keywords "a" and "b" must read back as exactly one value, "a, b", and an empty list as
    // none. A result that no longer parses compares unequal as well, so broken splices do not
    // leave this function.
    if (keywordValues(result) != (keywords.isEmpty() ? QStringList() : QStringList{joined}))
        return std::nullopt;
    return result;
}

// True only when the source has been replaced. False covers both failures and a copy that is no
// smaller; the latter is the one case that is not logged.
bool compress_pdf_with(const QString &path, const CompressionFilter &filter)
{
    const QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString reason;
    // Taken before gs runs, as the page count to compare with afterwards. The same strict reading
    // also keeps damaged files away from gs, which might repair them by dropping content.
    const std::optional<DocumentFacts> before = readFacts(source, reason);
    if (!before) {
        log_line(QStringLiteral("unable to open %1 as a PDF, not compressed: %2").arg(source, reason));
        return false;
    }
    if (before->encrypted) {
        // gs would write the document without its protection.
        log_line(QStringLiteral("%1 is encrypted, not compressed").arg(source));
        return false;
    }

    const QString folder = private_temp_dir();
    if (folder.isEmpty()) {
        log_line(QStringLiteral("no private temporary folder, %1 not compressed").arg(source));
        return false;
    }
    // Canonical paths see through links, so a link to the source is recognised too. A file that
    // does not exist yet has an empty canonical path and cannot match the source.
    QString temporary = folder + u'/' + path_basename(source);
    // A file in the temporary folder itself must not be written while gs reads it.
    if (QFileInfo(temporary).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        temporary = mk_temp();
    // Clears the copy on every return below. It holds its own copy of the path, so temporary must
    // not change after this point.
    struct Remover
    {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{temporary};
    // Without this, a leftover from an earlier run could pass for the output of gs in the size
    // checks.
    QFile::remove(temporary);

    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty()) {
        log_line(QStringLiteral("gs not found on PATH, %1 not compressed").arg(source));
        return false;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Options from the environment could undo -dSAFER or change the device.
    environment.remove(QStringLiteral("GS_OPTIONS"));

    QProcess versionQuery;
    versionQuery.setProcessEnvironment(environment);
    versionQuery.setStandardInputFile(QProcess::nullDevice());
    versionQuery.start(gs, {QStringLiteral("--version")});
    QVersionNumber version;
    // False also when gs could not be started. The version then stays null, and compression is
    // still attempted.
    if (versionQuery.waitForFinished(versionQueryTimeoutMs) && versionQuery.exitStatus() == QProcess::NormalExit)
        version = QVersionNumber::fromString(QString::fromUtf8(versionQuery.readAllStandardOutput()).trimmed());
    else
        versionQuery.kill();
    // Collects the process after a kill, so that the QProcess is not destroyed while it is
    // running.
    versionQuery.waitForFinished();

    // The version is passed along because the filter may choose its options by it; an empty list
    // means that it refused the path.
    const QStringList arguments = filter.ghostscriptArguments(source, temporary, version);
    if (arguments.isEmpty()) {
        log_line(QStringLiteral("unusable path %1, not compressed").arg(source));
        return false;
    }

    QProcess ghostscript;
    ghostscript.setProcessEnvironment(environment);
    // Error messages arrive in the same output, from which the last line is logged on failure.
    ghostscript.setProcessChannelMode(QProcess::MergedChannels);
    // Should gs ask for input, it meets the end of the file at once instead of waiting for the
    // time limit.
    ghostscript.setStandardInputFile(QProcess::nullDevice());
    ghostscript.start(gs, arguments);
    if (!ghostscript.waitForStarted()) {
        log_line(QStringLiteral("unable to start %1 (%2), %3 not compressed").arg(gs, ghostscript.errorString(), source));
        return false;
    }
    // The product must fit an int, which holds for limits up to 2147483 seconds.
    const int limitMs = filter.timeLimitSeconds() * 1000;
    if (!ghostscript.waitForFinished(limitMs)) {
        ghostscript.kill();
        ghostscript.waitForFinished();
        log_line(QStringLiteral("gs ran longer than %1 s on %2 and was stopped, not compressed")
                     .arg(filter.timeLimitSeconds()).arg(source));
        return false;
    }
    const QString output = QString::fromUtf8(ghostscript.readAll()).trimmed();
    // Checked ahead of the exit code, which has no meaning after a crash.
    if (ghostscript.exitStatus() != QProcess::NormalExit) {
        log_line(QStringLiteral("gs crashed on %1, not compressed").arg(source));
        return false;
    }
    if (ghostscript.exitCode() != 0) {
        const QString lastLine = output.section(u'\n', -1).trimmed();
        log_line(QStringLiteral("gs failed on %1 (status %2), not compressed: %3")
                     .arg(source).arg(ghostscript.exitCode()).arg(lastLine));
        return false;
    }

    // An exit code of 0 does not prove that there is output. This has to precede the comparison
    // below, where 0 bytes would count as smaller.
    if (file_size(temporary) == 0) {
        log_line(QStringLiteral("gs wrote nothing for %1, not compressed").arg(source));
        return false;
    }
    // Comes before the copy is parsed, since a result without gain needs no further checking.
    if (file_size(temporary) >= file_size(source))
        return false;
    const std::optional<DocumentFacts> after = readFacts(temporary, reason);
    if (!after) {
        log_line(QStringLiteral("gs wrote no valid PDF for %1, not compressed: %2").arg(source, reason));
        return false;
    }
    if (after->pages != before->pages) {
        log_line(QStringLiteral("gs wrote %1 pages for the %2 of %3, not compressed")
                     .arg(after->pages).arg(before->pages).arg(source));
        return false;
    }

    if (filter.wantsObjectStreams() && !CompressionFilter::ghostscriptWritesObjectStreams(version)) {
        // Only the packing can fail here; the copy gs wrote stays valid either way.
        PdfDocument packed;
        // The result is ignored: packing that fails or saves nothing leaves the temporary file as
        // gs wrote it.
        if (packed.open(temporary))
            writeAtomically(packed, temporary, Streams::Generate, Commit::IfSmaller);
    }

    struct stat info;
    // Done before the move, so the file appears under its name with the source's permissions
    // already set.
    if (::stat(nativePath(source).constData(), &info) == 0)
        ::chmod(nativePath(temporary).constData(), info.st_mode & 07777);
    if (!mv_file(temporary, source)) {
        log_line(QStringLiteral("unable to replace %1 with its compressed copy").arg(source));
        return false;
    }
    return true;
}

// The suffix is compared with case, so "a.PDF" is passed over. Callers get no result; without a
// filter to load, nothing happens.
void compress_pdf(const QString &path, bool enabled)
{
    if (!path.endsWith(QStringLiteral(".pdf")) || !enabled)
        return;
    const std::optional<CompressionFilter> filter = CompressionFilter::load(f(QStringLiteral("${APP_RESOURCES}/ReduceFileSize.qfilter")));
    if (!filter)
        return;
    compress_pdf_with(path, *filter);
}

// An empty list stands for no keywords as well as for a file that could not be read; only the log
// tells them apart.
QStringList pdf_keywords(const QString &path)
{
    PdfDocument document;
    if (!document.open(path)) {
        log_line(QStringLiteral("unable to open %1 as a PDF: %2").arg(path, document.reason()));
        return {};
    }
    const QStringList keywords = readKeywords(document);
    // Objects are loaded while the keywords are read, so damage can surface after a successful
    // open; a partial list is then thrown away.
    if (!document.healthy()) {
        log_line(QStringLiteral("unable to read %1: %2").arg(path, document.reason()));
        return {};
    }
    return keywords;
}

void add_pdf_keyword(const QString &path, const QString &keyword)
{
    // Appends without looking for duplicates: "a, b" and "c" give "a, b, c". If reading the old
    // list fails, editDocument sees it before writing, so the file does not lose its keywords.
    editDocument(path, [&](PdfDocument &document) {
        storeKeywords(document, readKeywords(document) << keyword);
    });
}

std::optional<QString> get_pdf_keyword(const QString &path)
{
    return firstMarker(pdf_keywords(path));
}

std::optional<QString> rem_pdf_keyword(const QString &path)
{
    // Lives outside the edit because the lambda has no return value; it stays empty when the
    // document cannot be opened.
    std::optional<QString> found;
    editDocument(path, [&](PdfDocument &document) {
        QStringList keywords = readKeywords(document);
        found = firstMarker(keywords);
        // Removes every copy equal to the first marker; markers with a different ending stay.
        if (found)
            keywords.removeAll(*found);
        storeKeywords(document, keywords);
    });
    return found;
}
