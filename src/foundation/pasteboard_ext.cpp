#include "foundation/pasteboard_ext.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/propertylist.h"
#include "foundation/string_ext.h"
#include "foundation/tempdir.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTextDocumentFragment>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

QString plainTextType() { return QStringLiteral("text/plain"); }
QString plainTextUtf8Type() { return QStringLiteral("text/plain;charset=utf-8"); }
QString uriListType() { return QStringLiteral("text/uri-list"); }
QString mozUrlType() { return QStringLiteral("text/x-moz-url"); }
QString pngType() { return QStringLiteral("image/png"); }
QString qtImageType() { return QStringLiteral("application/x-qt-image"); }
QString ownType(const char *name) { return QString::fromLatin1(name); }

// A link name taken from plain text is at most this long.
constexpr qsizetype kNameFromTextLength = 32;
// Desktop entries larger than this are no link files.
constexpr qint64 kDesktopEntryMaxBytes = 64 * 1024;
// RTF nested deeper than this is refused.
constexpr std::size_t kRtfMaxDepth = 256;

// --- The system clipboard ---

QClipboard *systemClipboard()
{
    // QGuiApplication::clipboard() needs the GUI application; headless programs have none.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

struct ClipboardTarget
{
    QClipboard *clipboard = nullptr;
    QClipboard::Mode mode = QClipboard::Clipboard;
};

std::optional<ClipboardTarget> clipboardTarget(Pasteboard::Kind kind)
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard || kind == Pasteboard::Kind::Data)
        return std::nullopt;
    if (kind == Pasteboard::Kind::Find)
        return clipboard->supportsFindBuffer() ? std::optional(ClipboardTarget {clipboard, QClipboard::FindBuffer}) : std::nullopt;
    return ClipboardTarget {clipboard, QClipboard::Clipboard};
}

// The data this program last handed to each clipboard mode; compared, never dereferenced.
const QMimeData *&handedOver(QClipboard::Mode mode)
{
    static std::array<const QMimeData *, 3> last {};
    return last.at(std::size_t(mode));
}

// Counts the changes of the general clipboard that the registry's staleness test needs.
class ClipboardChanges
{
public:
    qint64 count()
    {
        watch();
        return m_count;
    }

private:
    void watch()
    {
        QClipboard *clipboard = systemClipboard();
        if (!clipboard || clipboard == m_clipboard)
            return;
        m_clipboard = clipboard;
        m_lastSeen = clipboard->mimeData(QClipboard::Clipboard);
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this, clipboard] { changed(clipboard); });
    }

    void changed(QClipboard *clipboard)
    {
        const QMimeData *now = clipboard->mimeData(QClipboard::Clipboard);
        // A Wayland compositor announces our own selection back to us a moment after we set it:
        // the same content, not a change.
        if (clipboard->ownsClipboard() && now == m_lastSeen)
            return;
        m_lastSeen = now;
        ++m_count;
    }

    QPointer<QClipboard> m_clipboard;
    const QMimeData *m_lastSeen = nullptr;
    qint64 m_count = 0;
};

ClipboardChanges &clipboardChanges()
{
    static ClipboardChanges changes;
    return changes;
}

struct InternalObjects
{
    QHash<QString, QVariant> objects;
    qint64 recordedCount = 0;
};

InternalObjects &internalObjects()
{
    static InternalObjects registry;
    return registry;
}

// --- Reading formats ---

// The data's own plain text; QMimeData::text() would make one from its URLs.
std::optional<QString> plainTextOf(const QMimeData &data)
{
    if (!data.hasFormat(plainTextUtf8Type()) && !data.hasFormat(plainTextType()))
        return std::nullopt;
    return data.text();
}

// A short text stored as UTF-8 under the format; null when absent or too large to be one.
QString smallText(const QMimeData &data, const QString &format)
{
    if (!data.hasFormat(format))
        return {};
    const QByteArray bytes = data.data(format);
    if (bytes.size() > kLinkDataMaxBytes)
        return {};
    return QStringDecoder(QStringDecoder::Utf8)(bytes);
}

bool isLink(const QUrl &url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

QUrl linkUrl(const QString &text)
{
    return QUrl(trim(text), QUrl::TolerantMode);
}

// The URLs of a "text/uri-list" (RFC 2483: one a line, "#" starts a comment); none when there is
// none or it is too large to be a list somebody meant.
std::optional<QList<QUrl>> uriList(const QMimeData &data)
{
    if (!data.hasFormat(uriListType()))
        return std::nullopt;
    const QByteArray bytes = data.data(uriListType());
    if (bytes.size() > kUriListMaxBytes)
        return std::nullopt;
    QList<QUrl> urls;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArray line = bytes.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url(QString::fromUtf8(line));
        if (url.isValid())
            urls << url;
    }
    return urls;
}

// Browsers write the link entry in UTF-16 of the machine's byte order, other programs in UTF-8;
// a URL starts with an ASCII letter, so its first two bytes tell which.
QString mozUrlText(const QByteArray &bytes)
{
    if (bytes.size() >= 2) {
        const auto first = uchar(bytes.at(0));
        const auto second = uchar(bytes.at(1));
        if (first == 0xFF && second == 0xFE)
            return QStringDecoder(QStringDecoder::Utf16LE)(bytes.sliced(2));
        if (first == 0xFE && second == 0xFF)
            return QStringDecoder(QStringDecoder::Utf16BE)(bytes.sliced(2));
        if (first != 0 && second == 0)
            return QStringDecoder(QStringDecoder::Utf16LE)(bytes);
        if (first == 0 && second != 0)
            return QStringDecoder(QStringDecoder::Utf16BE)(bytes);
    }
    return QStringDecoder(QStringDecoder::Utf8)(bytes);
}

QByteArray mozUrlBytes(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

struct TitledUrl
{
    QString url;
    QString title;
};

// The first entry of a "text/x-moz-url" (lines of URL and title, in turn).
std::optional<TitledUrl> firstMozEntry(const QMimeData &data)
{
    if (!data.hasFormat(mozUrlType()))
        return std::nullopt;
    const QByteArray bytes = data.data(mozUrlType());
    if (bytes.isEmpty() || bytes.size() > kLinkDataMaxBytes)
        return std::nullopt;
    const QStringList lines = mozUrlText(bytes).remove(QChar(u'\0')).split(QLatin1Char('\n'));
    const QString url = trim(lines.value(0));
    if (url.isEmpty())
        return std::nullopt;
    return TitledUrl {url, trim(lines.value(1))};
}

// The first URL and title of a title list: a property list holding the list of URL texts and the
// list of their titles.
std::optional<TitledUrl> firstListedUrl(const QMimeData &data)
{
    const QString type = ownType(WebURLsWithTitlesPboardType);
    if (!data.hasFormat(type))
        return std::nullopt;
    const QByteArray bytes = data.data(type);
    if (bytes.isEmpty() || bytes.size() > kLinkDataMaxBytes)
        return std::nullopt;
    const QVariant lists = propertyListFromData(bytes);
    if (lists.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const auto firstTextOf = [](const QVariant &list) {
        if (list.typeId() != QMetaType::QVariantList)
            return QString();
        const QVariant first = list.toList().value(0);
        return first.typeId() == QMetaType::QString ? first.toString() : QString();
    };
    const QVariantList both = lists.toList();
    const QString url = firstTextOf(both.value(0));
    if (url.isEmpty())
        return std::nullopt;
    return TitledUrl {url, firstTextOf(both.value(1))};
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The name a plain text gives a link: the text without blanks at both ends, up to its first line
// break, at most 32 units long (never half of a surrogate pair). Reads only the start and the end
// of the text, however long it is.
QString nameFromText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    const qsizetype limit = std::min(end, begin + kNameFromTextLength);
    qsizetype cut = begin;
    while (cut < limit && text.at(cut) != u'\n' && text.at(cut) != u'\r')
        ++cut;
    if (cut > begin && cut < end && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.mid(begin, cut - begin);
}

// A desktop entry value with its escapes (\s \n \t \r \\) resolved.
QString desktopEntryValue(const QString &value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case u's': result += u' '; break;
        case u'n': result += u'\n'; break;
        case u't': result += u'\t'; break;
        case u'r': result += u'\r'; break;
        default: result += value.at(i); break;
        }
    }
    return result;
}

// The Name of a desktop entry of type Link (its file name without extension when it has none);
// empty for any other file. Only small regular files are read.
QString desktopLinkName(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > kDesktopEntryMaxBytes || !file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    bool isLinkEntry = false;
    QString name;
    const QStringList lines = QString::fromUtf8(file.read(kDesktopEntryMaxBytes)).split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || line.startsWith(u'#') || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Type"))
            isLinkEntry = value == QLatin1String("Link");
        else if (key == QLatin1String("Name"))
            name = desktopEntryValue(value);
    }
    if (!isLinkEntry)
        return {};
    return name.isEmpty() ? path_basename_noext(path) : name;
}

// The name a link file gives a link that has none: a ".webloc" file's name, a desktop link
// entry's Name.
QString linkFileName(const std::optional<QStringList> &files)
{
    if (!files || files->isEmpty())
        return {};
    const QString &path = files->constFirst();
    const QString extension = path_extension(path);
    if (extension == QLatin1String("webloc"))
        return path_basename_noext(path);
    if (extension == QLatin1String("desktop"))
        return desktopLinkName(path);
    return {};
}

// The absolute paths a plain text lists (pieces between tabs and line breaks, trimmed, blank ones
// left out) when each of them names something existing; none otherwise, and without looking at a
// text too long or with too many pieces to be a list somebody meant.
std::optional<QStringList> existingPaths(const QString &text)
{
    if (text.size() > kFileListMaxTextLength)
        return std::nullopt;
    QStringList paths;
    for (const QString &piece : splitUsing(text, QStringLiteral("\t\n\r"), false)) {
        const QString path = trim(piece);
        if (path.isEmpty())
            continue;
        // A relative path would be read against our working folder, not the writer's.
        if (paths.size() == kFileListMaxPieces || !path.startsWith(u'/') || !path_exists(path))
            return std::nullopt;
        paths << path;
    }
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

// --- Images ---

enum class ImageRefusal { None, TooLarge, Unreadable };

QString refusalText(ImageRefusal refusal, QSize size)
{
    switch (refusal) {
    case ImageRefusal::None:
        return {};
    case ImageRefusal::TooLarge:
        return QCoreApplication::translate("Pasteboard", "The image of %1 × %2 pixels is too large to use.")
            .arg(size.width())
            .arg(size.height());
    case ImageRefusal::Unreadable:
        return QCoreApplication::translate("Pasteboard", "The image data cannot be read.");
    }
    return {};
}

bool tooManyPixels(QSize size)
{
    return qint64(size.width()) * qint64(size.height()) > kImageMaxPixels;
}

// Decodes image data after its header said how large it is, so a small file announcing a huge
// image never gets the memory it asks for.
QImage decodeImage(const QByteArray &bytes, ImageRefusal &refusal, QSize &size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    size = reader.size();
    if (size.isValid() && tooManyPixels(size)) {
        refusal = ImageRefusal::TooLarge;
        return {};
    }
    // For formats whose header does not tell the size: Qt refuses the allocation instead.
    reader.setAllocationLimit(int(kImageMaxPixels * 4 / (1024 * 1024)) + 1);
    QImage image = reader.read();
    refusal = image.isNull() ? ImageRefusal::Unreadable : ImageRefusal::None;
    return image;
}

// The board's image formats that Qt reads: PNG first, then the others in the board's order.
QStringList imageFormatsOf(const QMimeData &data)
{
    QStringList formats;
    if (data.hasFormat(pngType()))
        formats << pngType();
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString &format : data.formats()) {
        if (format.startsWith(QLatin1String("image/")) && format != pngType() && readable.contains(format.toLatin1()))
            formats << format;
    }
    return formats;
}

// --- Styled text ---

// Windows-1252 for the bytes 0x80 to 0x9F, where it differs from Latin-1 (0: undefined there).
constexpr std::array<char16_t, 32> kCp1252High {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

QChar cp1252(uchar byte)
{
    if (byte >= 0x80 && byte < 0xA0 && kCp1252High.at(byte - 0x80) != 0)
        return QChar(kCp1252High.at(byte - 0x80));
    return QLatin1Char(char(byte));
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Groups that hold no text of the document.
bool isRtfSkippedDestination(const QByteArray &word)
{
    static const QList<QByteArray> destinations {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "fldinst", "themedata", "colorschememapping", "datastore",
        "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "filetbl", "revtbl",
        "userprops", "mmathPr", "pgdsctbl"};
    return destinations.contains(word);
}

// The text of an RTF document: groups that hold no text (font and colour tables, pictures, "\*"
// destinations) are skipped, "\par" and "\line" become line feeds, "\'hh" is read as Windows-1252,
// "\uN" as the UTF-16 unit N followed by its fallback characters, which are dropped. Not a full
// reader: tables and fields come out as their runs of text. None when the data is no RTF or nests
// too deeply.
std::optional<QString> rtfText(const QByteArray &rtf)
{
    if (!rtf.startsWith("{\\rtf"))
        return std::nullopt;
    struct Group
    {
        bool skip = false;
        int unicodeFallback = 1;
    };
    std::vector<Group> groups {Group {}};
    QString text;
    int toDrop = 0;
    const auto put = [&](QChar c) {
        if (toDrop > 0) {
            --toDrop;
            return;
        }
        if (!groups.back().skip)
            text += c;
    };
    const qsizetype size = rtf.size();
    qsizetype i = 0;
    while (i < size) {
        const char c = rtf.at(i++);
        if (c == '{') {
            if (groups.size() > kRtfMaxDepth)
                return std::nullopt;
            groups.push_back(groups.back());
        } else if (c == '}') {
            groups.pop_back();
            if (groups.size() == 1)
                break;
        } else if (c == '\r' || c == '\n') {
            continue;
        } else if (c != '\\') {
            put(cp1252(uchar(c)));
        } else if (i < size && isAsciiLetter(rtf.at(i))) {
            const qsizetype wordStart = i;
            while (i < size && isAsciiLetter(rtf.at(i)))
                ++i;
            const QByteArray word = rtf.mid(wordStart, i - wordStart);
            const bool negative = i < size && rtf.at(i) == '-';
            if (negative)
                ++i;
            qint64 parameter = 0;
            bool hasParameter = false;
            for (int digits = 0; i < size && isAsciiDigit(rtf.at(i)); ++i, ++digits) {
                if (digits < 10)
                    parameter = parameter * 10 + (rtf.at(i) - '0');
                hasParameter = true;
            }
            if (negative)
                parameter = -parameter;
            if (i < size && rtf.at(i) == ' ')
                ++i;
            if (word == "par" || word == "line" || word == "sect" || word == "row")
                put(QLatin1Char('\n'));
            else if (word == "tab" || word == "cell")
                put(QLatin1Char('\t'));
            else if (word == "emdash")
                put(QChar(0x2014));
            else if (word == "endash")
                put(QChar(0x2013));
            else if (word == "bullet")
                put(QChar(0x2022));
            else if (word == "lquote")
                put(QChar(0x2018));
            else if (word == "rquote")
                put(QChar(0x2019));
            else if (word == "ldblquote")
                put(QChar(0x201C));
            else if (word == "rdblquote")
                put(QChar(0x201D));
            else if (word == "uc" && hasParameter)
                groups.back().unicodeFallback = int(std::clamp<qint64>(parameter, 0, 16));
            else if (word == "u" && hasParameter) {
                toDrop = 0;
                put(QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter)));
                toDrop = groups.back().unicodeFallback;
            } else if (isRtfSkippedDestination(word))
                groups.back().skip = true;
        } else if (i < size) {
            const char symbol = rtf.at(i++);
            if (symbol == '\\' || symbol == '{' || symbol == '}') {
                put(QLatin1Char(symbol));
            } else if (symbol == '\'') {
                const int high = i < size ? hexDigitValue(QLatin1Char(rtf.at(i))) : -1;
                const int low = i + 1 < size ? hexDigitValue(QLatin1Char(rtf.at(i + 1))) : -1;
                if (high >= 0 && low >= 0) {
                    i += 2;
                    put(cp1252(uchar(high * 16 + low)));
                }
            } else if (symbol == '*') {
                groups.back().skip = true;
            } else if (symbol == '~') {
                put(QChar(0x00A0));
            } else if (symbol == '_') {
                put(QLatin1Char('-'));
            } else if (symbol == '\n' || symbol == '\r') {
                put(QLatin1Char('\n'));
            }
        }
    }
    return text;
}

QString htmlText(const QString &html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

void setPlainText(QMimeData &data, const QString &text)
{
    data.setText(text);
    data.setData(plainTextUtf8Type(), text.toUtf8());
}

// The data a write to the clipboard keeps: what this program put there last, when it is still there.
void copyOurContent(const ClipboardTarget &target, QMimeData &into)
{
    const QMimeData *current = target.clipboard->mimeData(target.mode);
    if (!current || current != handedOver(target.mode))
        return;
    for (const QString &format : current->formats()) {
        if (format == qtImageType())
            into.setImageData(current->imageData());
        else
            into.setData(format, current->data(format));
    }
}

QString writeThumbnailFile(const QByteArray &bytes, const QString &kind)
{
    if (bytes.size() > kThumbnailMaxBytes) {
        log_line(QStringLiteral("no thumbnail of %1 bytes of %2").arg(bytes.size()).arg(kind));
        return {};
    }
    const QString temp = private_temp_dir();
    if (temp.isEmpty())
        return {};
    const QString folder = temp + QLatin1Char('/') + stringByGeneratingUUID();
    QFile file(folder + QLatin1Char('/') + kind);
    if (!mk_dirs(folder) || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
        log_line(QStringLiteral("unable to write thumbnail %1").arg(file.fileName()));
        return {};
    }
    return file.fileName();
}

} // namespace

std::optional<QString> localFilePath(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return std::nullopt;
    // Any other host's path would name whatever local file happens to share it.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
        && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url.path(QUrl::FullyDecoded);
}

Pasteboard::Pasteboard(Kind kind) : m_kind(kind)
{
}

Pasteboard::Pasteboard(QMimeData *data) : m_readData(data), m_writeData(data)
{
}

Pasteboard::Pasteboard(const QMimeData *data) : m_readData(data)
{
}

Pasteboard Pasteboard::general()
{
    return Pasteboard(Kind::General);
}

Pasteboard Pasteboard::find()
{
    return Pasteboard(Kind::Find);
}

const QMimeData *Pasteboard::mimeData() const
{
    if (m_kind == Kind::Data)
        return m_readData;
    const std::optional<ClipboardTarget> target = clipboardTarget(m_kind);
    return target ? target->clipboard->mimeData(target->mode) : nullptr;
}

bool Pasteboard::writable() const
{
    return m_kind == Kind::Data ? m_writeData != nullptr : clipboardTarget(m_kind).has_value();
}

template<typename Fill>
void Pasteboard::write(Fill fill, Content content)
{
    if (m_kind == Kind::Data) {
        if (m_writeData)
            fill(*m_writeData);
        return;
    }
    const std::optional<ClipboardTarget> target = clipboardTarget(m_kind);
    if (!target)
        return;
    auto data = std::make_unique<QMimeData>();
    if (content == Content::KeepOurs)
        copyOurContent(*target, *data);
    fill(*data);
    handedOver(target->mode) = data.get();
    // The clipboard owns the data from here on.
    target->clipboard->setMimeData(data.release(), target->mode);
}

void Pasteboard::clear()
{
    if (m_kind == Kind::Data) {
        if (m_writeData)
            m_writeData->clear();
        return;
    }
    if (const std::optional<ClipboardTarget> target = clipboardTarget(m_kind))
        target->clipboard->clear(target->mode);
}

std::optional<QStringList> Pasteboard::fileList() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return std::nullopt;
    if (const std::optional<QList<QUrl>> urls = uriList(*data)) {
        QStringList paths;
        for (const QUrl &url : *urls) {
            const std::optional<QString> path = localFilePath(url);
            if (path && !path->isEmpty())
                paths << *path;
        }
        if (!paths.isEmpty())
            return paths;
    }
    const std::optional<QString> text = plainTextOf(*data);
    if (!text)
        return std::nullopt;
    return existingPaths(*text);
}

void Pasteboard::setFileList(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &item : paths) {
        QString path = item;
        if (item.startsWith(QLatin1String("file:"))) {
            const std::optional<QString> local = localFilePath(QUrl(item));
            if (!local)
                continue;
            path = *local;
        }
        if (!path.isEmpty())
            urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    if (urls.isEmpty())
        return;
    write([&urls](QMimeData &data) { data.setUrls(urls); });
}

// Reading a link, in this order:
// 1. the name: the name text (URLNCorePboardType), else the title of the first "text/x-moz-url"
//    entry, else the plain text without blanks at its ends, cut at its first line break and to 32
//    units;
// 2. the URL: the URL text (URLCorePboardType), else the URL of the first "text/x-moz-url" entry,
//    else the first entry of the "text/uri-list" that is not a file (files are the file list's);
//    with a URL, a link without a name takes a link file's: the first file of the file list when
//    it is a ".webloc" file (its name) or a desktop link entry (its Name);
// 3. without such a URL, the first URL of the title lists (WebURLsWithTitlesPboardType) with its
//    title, which replaces the name found so far;
// 4. otherwise nothing. A text that is no URL with a scheme counts as no URL.
std::optional<MYURLLink> Pasteboard::URLLink() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return std::nullopt;
    const std::optional<TitledUrl> mozEntry = firstMozEntry(*data);

    QString name = smallText(*data, ownType(URLNCorePboardType));
    if (name.isEmpty() && mozEntry)
        name = mozEntry->title;
    if (name.isEmpty()) {
        if (const std::optional<QString> text = plainTextOf(*data))
            name = nameFromText(*text);
    }

    QUrl url = linkUrl(smallText(*data, ownType(URLCorePboardType)));
    if (!isLink(url) && mozEntry)
        url = linkUrl(mozEntry->url);
    if (!isLink(url)) {
        if (const std::optional<QList<QUrl>> urls = uriList(*data)) {
            for (const QUrl &listed : *urls) {
                if (isLink(listed) && listed.scheme() != QLatin1String("file")) {
                    url = listed;
                    break;
                }
            }
        }
    }
    if (isLink(url)) {
        if (name.isEmpty())
            name = linkFileName(fileList());
        return MYURLLink {url, name};
    }

    if (const std::optional<TitledUrl> listed = firstListedUrl(*data)) {
        const QUrl listedUrl = linkUrl(listed->url);
        if (isLink(listedUrl))
            return MYURLLink {listedUrl, listed->title.isEmpty() ? name : listed->title};
    }
    return std::nullopt;
}

void Pasteboard::setURLLink(const MYURLLink &link)
{
    setURLList(QList<MYURLLink> {link});
}

void Pasteboard::setURLLink(const QUrl &url)
{
    setURLList(QList<MYURLLink> {MYURLLink {url, QString()}});
}

void Pasteboard::setURLLink(const QString &urlText, const QString &name)
{
    setURLList(QList<MYURLLink> {MYURLLink::URLWithString(urlText, name)});
}

// Written in this order: the plain text (the URL texts, one a line), the title lists, the URL
// list and the browsers' link entry, the first URL's text and its name.
void Pasteboard::setURLList(const QList<MYURLLink> &links)
{
    QList<QUrl> urls;
    QStringList texts;
    QStringList names;
    QString mozEntries;
    for (const MYURLLink &link : links) {
        if (link.url.isEmpty() || !link.url.isValid())
            continue;
        const QString text = link.stringValue();
        const QString name = link.name.isEmpty() ? text : link.name;
        urls << link.url;
        texts << text;
        names << name;
        if (!mozEntries.isEmpty())
            mozEntries += QLatin1Char('\n');
        // A line break in a title would shift every later entry of the browsers' format.
        mozEntries += text + QLatin1Char('\n') + QString(name).replace(u'\n', u' ').replace(u'\r', u' ');
    }
    if (urls.isEmpty())
        return;
    const auto listOf = [](const QStringList &strings) { return QVariantList(strings.cbegin(), strings.cend()); };
    const QByteArray titleLists = propertyListData(QVariantList {listOf(texts), listOf(names)});
    write([&](QMimeData &data) {
        setPlainText(data, texts.join(QLatin1Char('\n')));
        if (!titleLists.isEmpty())
            data.setData(ownType(WebURLsWithTitlesPboardType), titleLists);
        data.setUrls(urls);
        data.setData(mozUrlType(), mozUrlBytes(mozEntries));
        data.setData(ownType(URLCorePboardType), texts.constFirst().toUtf8());
        data.setData(ownType(URLNCorePboardType), names.constFirst().toUtf8());
    });
}

void Pasteboard::setURLList(const QList<QUrl> &urls)
{
    QList<MYURLLink> links;
    links.reserve(urls.size());
    for (const QUrl &url : urls)
        links << MYURLLink {url, QString()};
    setURLList(links);
}

std::optional<QString> Pasteboard::stringValue() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return std::nullopt;
    if (std::optional<QString> text = plainTextOf(*data))
        return text;
    if (data->hasHtml()) {
        const QString html = data->html();
        if (html.size() <= kStyledTextMaxBytes)
            return htmlText(html);
    }
    for (const QString &format : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")}) {
        if (!data->hasFormat(format))
            continue;
        const QByteArray rtf = data->data(format);
        if (rtf.size() > kStyledTextMaxBytes)
            continue;
        if (std::optional<QString> text = rtfText(rtf))
            return text;
    }
    return std::nullopt;
}

void Pasteboard::setStringValue(const QString &text)
{
    write([&text](QMimeData &data) { setPlainText(data, text); });
}

QImage Pasteboard::image(QString *whyNone) const
{
    if (whyNone)
        whyNone->clear();
    const QMimeData *data = mimeData();
    if (!data)
        return {};
    const QStringList formats = imageFormatsOf(*data);
    QString firstRefusal;
    for (const QString &format : formats) {
        const QByteArray bytes = data->data(format);
        if (bytes.isEmpty())
            continue;
        ImageRefusal refusal = ImageRefusal::None;
        QSize size;
        QImage image = decodeImage(bytes, refusal, size);
        if (!image.isNull())
            return image;
        if (firstRefusal.isEmpty() || refusal == ImageRefusal::TooLarge)
            firstRefusal = refusalText(refusal, size);
        // The same picture in another format would be just as large.
        if (refusal == ImageRefusal::TooLarge)
            break;
    }
    // An image this program put on the board itself, already decoded. Data of another program
    // offers the same under an image format, read above with its size checked first.
    if (formats.isEmpty() && data->hasFormat(qtImageType()))
        return qvariant_cast<QImage>(data->imageData());
    if (whyNone)
        *whyNone = firstRefusal;
    return {};
}

void Pasteboard::setImage(const QImage &image)
{
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        log_line(QStringLiteral("unable to write an image of %1 x %2 pixels as PNG").arg(image.width()).arg(image.height()));
        return;
    }
    write([&png](QMimeData &data) { data.setData(pngType(), png); });
}

std::optional<QString> Pasteboard::attributedString() const
{
    const QMimeData *data = mimeData();
    if (!data || !data->hasHtml())
        return std::nullopt;
    return data->html();
}

void Pasteboard::setAttributedString(const QString &html)
{
    const QString text = html.size() <= kStyledTextMaxBytes ? htmlText(html) : QString();
    write([&](QMimeData &data) {
        data.setHtml(html);
        setPlainText(data, text);
    });
}

void Pasteboard::setFindText(const QString &text)
{
    find().setStringValue(text);
}

// The first data by kind: png, tiff, pdf, html, rtf; else the link's name, else the plain text.
QString Pasteboard::thumbnail() const
{
    const QMimeData *data = mimeData();
    if (!data)
        return {};
    static const std::array<std::pair<const char *, const char *>, 6> kinds {{
        {"image/png", "png"},
        {"image/tiff", "tiff"},
        {"application/pdf", "pdf"},
        {"text/html", "html"},
        {"text/rtf", "rtf"},
        {"application/rtf", "rtf"},
    }};
    for (const auto &[format, kind] : kinds) {
        const QString type = QString::fromLatin1(format);
        if (!data->hasFormat(type))
            continue;
        const QByteArray bytes = data->data(type);
        if (!bytes.isEmpty())
            return writeThumbnailFile(bytes, QString::fromLatin1(kind));
    }
    if (const std::optional<MYURLLink> link = URLLink(); link && !link->name.isEmpty())
        return writeThumbnailFile(link->name.left(kThumbnailMaxTextLength).toUtf8(), QStringLiteral("txt"));
    if (const std::optional<QString> text = plainTextOf(*data); text && !text->isEmpty())
        return writeThumbnailFile(text->left(kThumbnailMaxTextLength).toUtf8(), QStringLiteral("txt"));
    return {};
}

void Pasteboard::setInternalObject(const QVariant &object, const QString &type)
{
    if (type.isEmpty() || !writable())
        return;
    write([&type](QMimeData &data) { data.setData(type, type.toUtf8()); }, Content::KeepOurs);
    InternalObjects &registry = internalObjects();
    registry.objects.insert(type, object);
    registry.recordedCount = clipboardChanges().count();
}

QVariant Pasteboard::internalObjectForType(const QString &type) const
{
    InternalObjects &registry = internalObjects();
    if (clipboardChanges().count() != registry.recordedCount) {
        registry.objects.clear();
        return {};
    }
    // Data of another program (a drop from elsewhere) does not carry the marker, however fresh
    // the registry is.
    const QMimeData *data = mimeData();
    if (!data || !data->hasFormat(type))
        return {};
    return registry.objects.value(type);
}

void Pasteboard::clearInternalObjects()
{
    InternalObjects &registry = internalObjects();
    registry.objects.clear();
    registry.recordedCount = 0;
}
