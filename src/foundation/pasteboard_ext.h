#pragma once

// Reading and writing the clipboard and drag data in the formats other desktop programs exchange:
// file lists and links as "text/uri-list" (and "text/x-moz-url" for links with titles), plain text
// as "text/plain;charset=utf-8", images as "image/png", and the program's own type names as extra
// formats of the same names. A Pasteboard works on one QMimeData: the clipboard's (general), the
// find buffer's, or a drag's.

#include "foundation/myurllink.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

// Type names exchanged with other programs, used exactly; each is also a MIME format of that name.
inline constexpr char URLCorePboardType[] = "CorePasteboardFlavorType 0x75726C20";
inline constexpr char URLNCorePboardType[] = "CorePasteboardFlavorType 0x75726C6E";
inline constexpr char WebURLsWithTitlesPboardType[] = "WebURLsWithTitlesPboardType";
inline constexpr char dragDropControllerInternalPboardType[] = "dragDropControllerInternalPboardType";
inline constexpr char MailTransferPboardType[] = "MV Super-secret message transfer pasteboard type";
inline constexpr char iCalEventPboardType[] = "CALOccurrencePointerPboardType -- private";

// Limits that keep huge or hostile content from hanging a reader; beyond them a reader answers
// nothing. A plain text longer than this (in UTF-16 units) or with more pieces is no file list.
inline constexpr qsizetype kFileListMaxTextLength = 1024 * 1024;
inline constexpr qsizetype kFileListMaxPieces = 4096;
// A "text/uri-list" larger than this holds no files.
inline constexpr qsizetype kUriListMaxBytes = 16 * 1024 * 1024;
// Link entries, title lists and the URL and name texts larger than this are not read.
inline constexpr qsizetype kLinkDataMaxBytes = 4 * 1024 * 1024;
// HTML and RTF larger than this are not turned into plain text.
inline constexpr qsizetype kStyledTextMaxBytes = 4 * 1024 * 1024;
// Images with more pixels are refused before they are decoded.
inline constexpr qint64 kImageMaxPixels = 50'000'000;
// Data larger than this gets no thumbnail file; plain text is cut to the length instead.
inline constexpr qsizetype kThumbnailMaxBytes = 64 * 1024 * 1024;
inline constexpr qsizetype kThumbnailMaxTextLength = 256 * 1024;

// The path a "file:" URL names when it is a file of this computer (no host, "localhost" or this
// host's name), possibly empty; none for any other URL.
std::optional<QString> localFilePath(const QUrl &url);

class Pasteboard
{
public:
    enum class Kind { General, Find, Data };

    // The general clipboard (Qt's QClipboard::Clipboard) or the find buffer; reads see what it holds
    // now, and every write hands the clipboard a new QMimeData. Without a QGuiApplication, or for
    // the find buffer where the platform has none, reads find nothing and writes do nothing.
    static Pasteboard general();
    static Pasteboard find();
    // Drag data or any QMimeData the caller owns: read, and written by adding formats to it.
    explicit Pasteboard(QMimeData *data);
    // Data that is only read (a drop's); writes do nothing.
    explicit Pasteboard(const QMimeData *data);

    Kind kind() const { return m_kind; }
    // What the board holds now; null for none.
    const QMimeData *mimeData() const;
    // Removes everything the board holds.
    void clear();

    // The paths of the file URLs of this computer; else the plain text split at tabs and line
    // breaks, trimmed, when every non-blank piece is an absolute path naming something existing;
    // else nothing.
    std::optional<QStringList> fileList() const;
    // Writes the paths (file URL texts made paths) as a file list and nothing else; an empty list
    // writes nothing.
    void setFileList(const QStringList &paths);
    // The link on the board, with its title (see the rules in the source); nothing without a link.
    std::optional<MYURLLink> URLLink() const;
    // Writes a link in every link format with its title (the URL's text when it has none); an empty
    // URL writes nothing.
    void setURLLink(const MYURLLink &link);
    void setURLLink(const QUrl &url);
    void setURLLink(const QString &urlText, const QString &name);
    // A list of links: every link format, titles in the same order (the first link also in the
    // single-link formats); file URLs are files of the list. An empty list writes nothing.
    void setURLList(const QList<MYURLLink> &links);
    void setURLList(const QList<QUrl> &urls);

    // The plain text; else the text of its HTML or RTF; else nothing.
    std::optional<QString> stringValue() const;
    void setStringValue(const QString &text);
    // The first image the board holds: PNG, then the other image formats Qt reads, in the board's
    // order. A null image for none; then whyNone (when given) is empty when there was no image, else
    // says why it was refused (too large, unreadable), as a sentence to show.
    QImage image(QString *whyNone = nullptr) const;
    // Writes the image as PNG; a null image writes nothing.
    void setImage(const QImage &image);
    // Styled text as HTML.
    std::optional<QString> attributedString() const;
    // Writes the HTML and its plain text.
    void setAttributedString(const QString &html);
    // The find buffer's text, for searches that follow the desktop's "find next"; nothing where the
    // platform has no find buffer.
    static void setFindText(const QString &text);

    // A file in a new folder of the private temporary folder holding the board's first data by the
    // order png, tiff, pdf, html, rtf, the link's name, the plain text, named by that kind word
    // ("png" … "txt"); empty when there is none or it cannot be written.
    QString thumbnail() const;

    // The in-process registry: objects handed between views of this program by copy or drag. The
    // board gets the type as a format holding the type's text (on the general clipboard in addition
    // to what this program put there). An object is found only on a board carrying its type, and
    // only while the general clipboard has not changed since it was stored; after a change the
    // registry is emptied at the next look.
    void setInternalObject(const QVariant &object, const QString &type);
    QVariant internalObjectForType(const QString &type) const;
    static void clearInternalObjects();

private:
    explicit Pasteboard(Kind kind);

    enum class Content { Replace, KeepOurs };
    bool writable() const;
    template<typename Fill>
    void write(Fill fill, Content content = Content::Replace);

    Kind m_kind = Kind::Data;
    const QMimeData *m_readData = nullptr;
    QMimeData *m_writeData = nullptr;
};
