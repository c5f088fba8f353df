#pragma once

// Reading and writing the clipboard and drag data in the formats other desktop programs exchange:
// file lists and links as "text/uri-list" (and "text/x-moz-url" for links with titles), plain text
// as "text/plain;charset=utf-8", images as "image/png", and the program's own type names as extra
// formats of the same names. A Pasteboard works on one QMimeData: the clipboard's (general), the
// find buffer's, or a drag's.

#include "foundation/myurllink.h"

#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Type names exchanged with other programs, used exactly; each is also a MIME format of that name.
inline constexpr char URLCorePboardType[] = "CorePasteboardFlavorType 0x75726C20";
inline constexpr char URLNCorePboardType[] = "CorePasteboardFlavorType 0x75726C6E";
inline constexpr char WebURLsWithTitlesPboardType[] = "WebURLsWithTitlesPboardType";
inline constexpr char dragDropControllerInternalPboardType[] = "dragDropControllerInternalPboardType";
inline constexpr char MailTransferPboardType[] = "MV Super-secret message transfer pasteboard type";
inline constexpr char iCalEventPboardType[] = "CALOccurrencePointerPboardType -- private";

class Pasteboard
{
public:
    enum class Kind { General, Find, Data };

    // The general clipboard (Qt's QClipboard::Clipboard) or the find buffer; reads see what it holds
    // now, writes replace its content.
    static Pasteboard general();
    static Pasteboard find();
    // Drag data or any QMimeData the caller owns (reads it; writes add formats to it).
    explicit Pasteboard(QMimeData *data);
    explicit Pasteboard(const QMimeData *data);

    // The paths of the file URLs of this computer; else the plain text split at tabs and line
    // breaks, trimmed, when every piece names something existing; else nothing.
    std::optional<QStringList> fileList() const;
    // Writes the paths (file URLs made paths) as a file list; an empty list writes nothing.
    void setFileList(const QStringList &paths);
    // The link on the board, with its title (see the rules in the source); nothing without a link.
    std::optional<MYURLLink> URLLink() const;
    // Writes a link in every link format with its title (the URL's text when it has none).
    void setURLLink(const MYURLLink &link);
    void setURLLink(const QUrl &url);
    void setURLLink(const QString &urlText, const QString &name);
    // A list of links: every link format, titles in the same order; file URLs also as files.
    void setURLList(const QList<MYURLLink> &links);
    void setURLList(const QList<QUrl> &urls);

    // The plain text; else the text of its HTML or RTF; else nothing.
    std::optional<QString> stringValue() const;
    void setStringValue(const QString &text);
    // The first image the board holds (PNG, other image formats); a null image for none.
    QImage image() const;
    void setImage(const QImage &image);
    // Styled text as HTML.
    std::optional<QString> attributedString() const;
    void setAttributedString(const QString &html);
    // The find buffer's text, for searches that follow the desktop's "find next".
    static void setFindText(const QString &text);

    // A file in a new folder of the private temporary folder holding the board's first data by the
    // order png, tiff, pdf, html, rtf, the link's name, the plain text; empty when there is none.
    QString thumbnail() const;

    // The in-process registry: objects handed between views of this program by copy or drag. An
    // object is valid only while the general clipboard has not changed since it was stored.
    void setInternalObject(const QVariant &object, const QString &type);
    QVariant internalObjectForType(const QString &type) const;
    static void clearInternalObjects();

    QMimeData *mimeData() const { return m_data; }

private:
    Pasteboard(Kind kind, QMimeData *data);

    Kind m_kind = Kind::Data;
    QMimeData *m_data = nullptr;
};
