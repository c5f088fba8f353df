/*
 * Checks Pasteboard in both directions. For reading, a table row becomes a QMimeData through
 * board(), a Pasteboard is laid over it as const, and the answer is compared with the row. For
 * writing, a Pasteboard over the clipboard or over a local QMimeData is filled, and the raw
 * formats are inspected before some are read back. initTestCase() has to run first, because it
 * creates the files and sets the folder that "@" resolves to, which even one of the _data
 * functions needs. init() then empties the registry of internal objects and the clipboard before
 * each row, since both are shared by the whole process.
 */
#include "foundation/pasteboard_ext.h"
#include "foundation/propertylist.h"
#include "foundation/tempdir.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// The offscreen platform's clipboard lives in this process, so the general pasteboard here is the
// real QClipboard. Boards of a table row are written format by format; in their texts "@" stands
// for the folder of the test's files.

using namespace Qt::StringLiterals;
using test_support::readFile;
using test_support::writeFile;

namespace {

// Selects the call made in writersWithNothingWriteNothing(); each value stands for a write that
// has nothing usable to put on the board.
enum class Writer { FileList, FileListOfOtherHosts, LinkList, UrlList, EmptyLink, NullImage, FindText };
// The ways in which the clipboard's content can change after an object was stored: through
// Pasteboard, through QClipboard directly, or by the signal alone.
enum class Change { OurOwnCopy, Cleared, AnnouncedByThePlatform };

// Gives the text's code units in the machine's own byte order, without a byte order mark or a
// terminator: "ab" becomes 4 bytes. The QByteArray copies them, so the result outlives the text.
QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The reverse of utf16(). The size is halved by integer division, so an odd last byte is dropped:
// 5 bytes give 2 code units.
QString fromUtf16(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

// Builds the property list of a title list: an array of two arrays, the URLs first and the titles
// second, matched by position. The two may differ in length; one row passes a URL with no titles
// at all.
QByteArray titleLists(const QStringList &urls, const QStringList &titles)
{
    return propertyListData(QVariantList {QVariantList(urls.cbegin(), urls.cend()), QVariantList(titles.cbegin(), titles.cend())});
}

QByteArray imageBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    // The buffer writes straight into bytes, and it has to be open for writing before save() is
    // given it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(QSize size, QColor color)
{
    // RGB32 has no alpha channel, so the pixels are opaque and image() can compare a decoded pixel
    // with the plain colour.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The checksum that PNG puts at the end of each chunk, worked out bit by bit without a table. It
// starts with all bits set and is inverted at the end; leaving out either step gives values a PNG
// reader rejects. For the four bytes "IEND" the result is 0xAE426082.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Without the cast, a byte such as 0x89 would be negative where char is signed, and its
        // sign extension would flip the upper 24 bits as well.
        crc ^= uchar(byte);
        // 0u - (crc & 1u) is a mask without a branch: a low bit of 1 gives 0xFFFFFFFF, so the
        // polynomial is applied; a low bit of 0 gives 0, and the value is merely shifted.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The highest byte comes first, as PNG wants its numbers, whatever the machine's own order is:
// 20000 is 0x4E20 and becomes 00 00 4E 20.
QByteArray bigEndian(quint32 value)
{
    const char bytes[] {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    // The length is given because the bytes may hold zeros and have no terminator.
    return QByteArray(bytes, 4);
}

// Puts one PNG chunk together: length, type, payload, checksum. The type must have exactly four
// characters, since four bytes are read from it. An empty payload is allowed and gives a chunk of
// 12 bytes.
QByteArray pngChunk(const char *type, const QByteArray &payload)
{
    const QByteArray typed = QByteArray(type, 4) + payload;
    // The two fields cover different ranges: the length counts the payload alone, while the
    // checksum runs over the type and the payload. For a 13-byte payload the length is 13 and the
    // checksum covers 17 bytes.
    return bigEndian(quint32(payload.size())) + typed + bigEndian(crc32(typed));
}

// A valid PNG file of a few dozen bytes announcing an image of width × height RGBA pixels.
QByteArray pngHeaderOf(quint32 width, quint32 height)
{
    // The literal contains zero bytes, so its length of 5 is passed; measured as a C string it
    // would end early. With the two numbers the header comes to 13 bytes.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // Altogether 8 + 25 + 20 + 12 = 65 bytes, whatever size is announced. Decoded at 4 bytes a
    // pixel, an announced 20000 × 20000 would take 1.6 GB, so a reader has to judge the header
    // before it makes room for pixels.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
           + pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", {});
}

// Usable only while the application object exists; QTEST_MAIN creates that before the first test
// runs.
QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of their
// declaration. A slot ending in _data fills the table for the slot of the same name, which then
// runs once for each row; the column names and types there must match the QFETCH lines.
class Test_pasteboard_ext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileList_data();
    void fileList();
    void setFileListWritesOnlyTheFileList();
    void hugeTextIsNeitherFilesNorLink_data();
    void hugeTextIsNeitherFilesNorLink();

    void URLLink_data();
    void URLLink();
    void setURLLink_data();
    void setURLLink();
    void setURLList_data();
    void setURLList();
    void writersWithNothingWriteNothing_data();
    void writersWithNothingWriteNothing();
    void aReadOnlyBoardIsNotWritten();

    void stringValue_data();
    void stringValue();
    void styledTextIsWrittenWithItsText();
    void image_data();
    void image();
    void setImageWritesPng();
    void thumbnail_data();
    void thumbnail();

    void aStoredObjectIsFoundWhileTheClipboardIsUnchanged();
    void aChangeOfTheClipboardEmptiesTheRegistry_data();
    void aChangeOfTheClipboardEmptiesTheRegistry();
    void aDropFromElsewhereFindsNoObject();
    void theMarkerJoinsWhatThisProgramCopied();

private:
    // Takes the text by value because replace() changes it in place. Each "@" is replaced, so a
    // text passed here cannot contain one for another purpose.
    QString here(QString text) const { return text.replace(u'@', m_files); }
    // The caller owns the result and keeps it in a local for as long as it uses the Pasteboard,
    // which is given only a reference to it by address.
    std::unique_ptr<QMimeData> board(const QVariantMap &formats) const;

    // Removes the folder and all the files in it when the test object is destroyed.
    QTemporaryDir m_root;
    // Empty until initTestCase() has run; before that "@" would vanish from the texts instead of
    // becoming a folder.
    QString m_files;
};

void Test_pasteboard_ext::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // Makes "files/a.pdf" name an existing file. The row with a relative path therefore shows that
    // it is refused for being relative and not for being missing, and setFileList() has a folder
    // to resolve such a path against.
    QVERIFY(QDir::setCurrent(m_root.path()));
    m_files = m_root.filePath(u"files"_s);
    QVERIFY(writeFile(m_files + u"/a.pdf"_s, "%PDF-1.4 a"));
    QVERIFY(writeFile(m_files + u"/b c.pdf"_s, "%PDF-1.4 b"));
    QVERIFY(writeFile(m_files + u"/Some Page.webloc"_s, "<plist/>"));
    // Holds three possible names. The expected "Project Page" comes from the plain Name key with
    // "\s" turned into a blank; neither the German name nor the Name in the second group may be
    // picked up.
    QVERIFY(writeFile(m_files + u"/Link.desktop"_s,
                      "[Desktop Entry]\nType=Link\nName=Project\\sPage\nName[de]=Projektseite\nURL=https://example.com/p\n"
                      "[Desktop Action x]\nName=Other\n"));
    // Has no Name key, so a link's name has to come from the file's own name.
    QVERIFY(writeFile(m_files + u"/Unnamed.desktop"_s, "[Desktop Entry]\nType=Link\nURL=https://example.com/u\n"));
    // Has a Name but is not of type Link, so that name must not be used for a link.
    QVERIFY(writeFile(m_files + u"/Editor.desktop"_s, "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n"));
}

// Runs before each row, not just before each function. Both steps are needed: the registry is
// static and the clipboard belongs to the process, so a row would otherwise find what the row
// before it left behind.
void Test_pasteboard_ext::init()
{
    Pasteboard::clearInternalObjects();
    clipboard()->clear();
}

// A value of type QImage is put as Qt's own image; every other value as bytes, "@" replaced.
std::unique_ptr<QMimeData> Test_pasteboard_ext::board(const QVariantMap &formats) const
{
    auto data = std::make_unique<QMimeData>();
    // A QVariantMap is walked in the order of its keys, not in the order a row lists them:
    // "image/bmp" is put on the board before "image/png". Rows about precedence thus show a choice
    // made by Pasteboard where that order runs the other way.
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        // For an image the row's key is ignored, because setImageData() uses Qt's own format name.
        // All other values go through the replacement as bytes, so a byte equal to "@" would be
        // replaced in binary data too.
        if (it.value().typeId() == QMetaType::QImage)
            data->setImageData(it.value());
        else
            data->setData(it.key(), QByteArray(it.value().toByteArray()).replace('@', QFile::encodeName(m_files)));
    }
    return data;
}

// Each row gives a board's formats and the files expected from it. Where found is false,
// fileList() must return no list at all, which is different from an empty one.
void Test_pasteboard_ext::fileList_data()
{
    QTest::addColumn<QVariantMap>("formats");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("paths"); // "@" stands for the files' folder

    const QStringList both {u"@/a.pdf"_s, u"@/b c.pdf"_s};
    const auto urls = [](const char *list) { return QVariantMap {{u"text/uri-list"_s, QByteArray(list)}}; };
    const auto text = [](const QByteArray &text) { return QVariantMap {{u"text/plain"_s, text}}; };

    QTest::newRow("file URLs") << urls("file://@/a.pdf\r\nfile://@/b%20c.pdf\r\n") << true << both;
    QTest::newRow("a file URL naming localhost") << urls("file://localhost@/a.pdf") << true << QStringList {u"@/a.pdf"_s};
    QTest::newRow("comments in the URL list") << urls("# from a file manager\r\nfile://@/a.pdf") << true
                                              << QStringList {u"@/a.pdf"_s};
    QTest::newRow("a file URL of another host") << urls("file://elsewhere.invalid/etc/passwd") << false << QStringList();
    QTest::newRow("web links") << urls("https://example.com/a.pdf") << false << QStringList();
    QTest::newRow("the URL list wins over the text")
        << QVariantMap {{u"text/uri-list"_s, "file://@/a.pdf"_ba}, {u"text/plain"_s, "@/missing.pdf"_ba}} << true
        << QStringList {u"@/a.pdf"_s};
    // A URL list is passed over when it contains no local file, and the text gets its turn; in the
    // row before this one the list has a file and the text is not consulted.
    QTest::newRow("a list without files leaves the text")
        << QVariantMap {{u"text/uri-list"_s, "https://example.com/"_ba}, {u"text/plain"_s, "@/a.pdf"_ba}} << true
        << QStringList {u"@/a.pdf"_s};
    QTest::newRow("two paths among blanks") << text("  @/a.pdf \n\t @/b c.pdf  ") << true << both;
    // A text counts as files only as a whole: one missing path and the existing one is not
    // reported either.
    QTest::newRow("one of two paths missing") << text("@/a.pdf\n@/missing.pdf") << false << QStringList();
    QTest::newRow("blank lines between paths") << text("@/a.pdf\r\n   \n\t\n@/b c.pdf\r\n") << true << both;
    QTest::newRow("a folder") << text("@") << true << QStringList {u"@"_s};
    QTest::newRow("a relative path, existing here") << text("files/a.pdf") << false << QStringList();
    QTest::newRow("words") << text("two words") << false << QStringList();
    QTest::newRow("only blanks") << text(" \n\t ") << false << QStringList();
    QTest::newRow("nothing") << QVariantMap() << false << QStringList();

    // The two rows built from this stand on either side of the limit: exactly kFileListMaxPieces
    // paths are accepted, one more gives no list rather than a shortened one. The newline after
    // the last path does not count as a further piece, and repeated paths are kept.
    QByteArray many;
    for (qsizetype i = 0; i < kFileListMaxPieces; ++i)
        many += "@/a.pdf\n";
    QTest::newRow("as many paths as are looked at") << text(many) << true << QStringList(kFileListMaxPieces, u"@/a.pdf"_s);
    QTest::newRow("one path more") << text(many + "@/a.pdf") << false << QStringList();
}

void Test_pasteboard_ext::fileList()
{
    QFETCH(QVariantMap, formats);
    QFETCH(bool, found);
    QFETCH(QStringList, paths);
    const std::unique_ptr<QMimeData> data = board(formats);

    // as_const makes the pointer one to const data, the form Pasteboard takes for a board that is
    // only read, as with a drop.
    const std::optional<QStringList> list = Pasteboard(&std::as_const(*data)).fileList();
    QCOMPARE(list.has_value(), found);
    // The list may be read only when there is one. replaceInStrings() changes paths in place and
    // returns it, so the row's "@" becomes the real folder just before the comparison.
    if (found)
        QCOMPARE(*list, paths.replaceInStrings(u"@"_s, m_files));
}

void Test_pasteboard_ext::setFileListWritesOnlyTheFileList()
{
    // Four kinds of entry go in and three files come out: the path and the file URL are taken, the
    // relative path is resolved against the current folder, and the URL of another host is
    // dropped. The first and third name the same file, and both stay, in their order.
    Pasteboard::general().setFileList({here(u"@/a.pdf"_s), here(u"file://@/b%20c.pdf"_s), u"files/a.pdf"_s,
                                       u"file://elsewhere.invalid/etc/passwd"_s});

    const QMimeData *written = clipboard()->mimeData();
    // The comparison is exact, so a text written beside the URL list would fail here.
    QCOMPARE(written->formats(), QStringList {u"text/uri-list"_s});
    QCOMPARE(written->urls(), (QList<QUrl> {QUrl::fromLocalFile(here(u"@/a.pdf"_s)), QUrl::fromLocalFile(here(u"@/b c.pdf"_s)),
                                            QUrl::fromLocalFile(here(u"@/a.pdf"_s))}));
    QCOMPARE(Pasteboard::general().fileList(), QStringList({here(u"@/a.pdf"_s), here(u"@/b c.pdf"_s), here(u"@/a.pdf"_s)}));
}

// The size counts characters, which take two bytes each in a QString. The first row has nothing
// but existing paths, so its length alone can rule it out; the second has no line break at which a
// reader could stop.
void Test_pasteboard_ext::hugeTextIsNeitherFilesNorLink_data()
{
    QTest::addColumn<QString>("line");
    constexpr qsizetype size = 100 * 1000 * 1000;
    const QString path = here(u"@/a.pdf\n"_s);
    // The division is rounded down to whole lines: with a path of 40 characters, line break
    // included, it gives 2,500,000 lines.
    QTest::newRow("100 MB of existing paths") << path.repeated(size / path.size());
    QTest::newRow("100 MB on one line") << QString(size, u'x');
}

void Test_pasteboard_ext::hugeTextIsNeitherFilesNorLink()
{
    QFETCH(QString, line);
    clipboard()->setText(line);
    line.clear();

    // Started after the text is on the clipboard, so it covers the two reads alone. The time is
    // reported and not compared with a limit; a slow answer shows in the log but does not fail.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Pasteboard::general().fileList(), std::nullopt);
    QCOMPARE(Pasteboard::general().URLLink(), std::nullopt);
    qInfo("answered in %lld ms", timer.elapsed());
}

// The rows fix which format supplies the URL and which the name, two separate choices. Plain text
// may name a link but never makes one, and a damaged or oversized format must lead to "no link".
void Test_pasteboard_ext::URLLink_data()
{
    QTest::addColumn<QVariantMap>("formats");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    const QString urlType = QString::fromLatin1(URLCorePboardType);
    const QString nameType = QString::fromLatin1(URLNCorePboardType);
    const QString listsType = QString::fromLatin1(WebURLsWithTitlesPboardType);
    const QString moz = u"text/x-moz-url"_s;
    const QString text = u"text/plain"_s;
    const QString uris = u"text/uri-list"_s;
    const QByteArray forty = "Forty characters of a single line of tex";
    // Guards the next row but two: the text has to be longer than the 32 characters a name is cut
    // to, or nothing would be cut.
    QVERIFY(forty.size() == 40);

    QTest::newRow("only a title list")
        << QVariantMap {{listsType, titleLists({u"https://example.com/a"_s}, {u"Example A"_s})}} << true
        << u"https://example.com/a"_s << u"Example A"_s;
    // The text's line is used as the name but cut after 32 characters: "Forty characters of a
    // single lin".
    QTest::newRow("a URL and a 40-character text") << QVariantMap {{urlType, "https://example.com/x"_ba}, {text, forty}}
                                                   << true << u"https://example.com/x"_s << QString::fromLatin1(forty.left(32));
    // The empty first line is skipped, the blanks before the title are removed and the second line
    // is left out.
    QTest::newRow("a text's first line") << QVariantMap {{urlType, "https://example.com/x"_ba}, {text, "\n  Title line\nsecond"_ba}}
                                         << true << u"https://example.com/x"_s << u"Title line"_s;
    QTest::newRow("a text's first line ending in CR LF")
        << QVariantMap {{urlType, "https://example.com/x"_ba}, {text, "Title\r\nmore"_ba}} << true << u"https://example.com/x"_s
        << u"Title"_s;
    // The emoji takes two UTF-16 code units, here the 32nd and 33rd. A plain cut after 32 would
    // keep the first of them, a lone surrogate, so the name ends after the 31 letters.
    QTest::newRow("no half of a character at the cut")
        << QVariantMap {{urlType, "https://example.com/x"_ba}, {text, QByteArray(31, 'a') + "\xF0\x9F\x98\x80 smile"}} << true
        << u"https://example.com/x"_s << QString(31, u'a');
    QTest::newRow("the name text wins over the text")
        << QVariantMap {{urlType, "https://example.com/x"_ba}, {nameType, "Named"_ba}, {text, "Plain"_ba}} << true
        << u"https://example.com/x"_s << u"Named"_s;
    QTest::newRow("a URL without a name") << QVariantMap {{urlType, " https://example.com/x\n"_ba}} << true
                                          << u"https://example.com/x"_s << QString();
    // The title list loses as a whole: its title "Two" belongs to another URL and must not become
    // the name of this one.
    QTest::newRow("the URL text wins over the title list")
        << QVariantMap {{urlType, "https://example.com/1"_ba}, {listsType, titleLists({u"https://example.com/2"_s}, {u"Two"_s})}}
        << true << u"https://example.com/1"_s << QString();
    QTest::newRow("the title replaces the text's name")
        << QVariantMap {{listsType, titleLists({u"https://example.com/a"_s}, {u"Title"_s})}, {text, "Plain"_ba}} << true
        << u"https://example.com/a"_s << u"Title"_s;
    // With no title at the URL's position, the name already taken from the text stays.
    QTest::newRow("a title list without titles keeps the text's name")
        << QVariantMap {{listsType, titleLists({u"https://example.com/a"_s}, {})}, {text, "Plain"_ba}} << true
        << u"https://example.com/a"_s << u"Plain"_s;
    QTest::newRow("a browser's link entry")
        << QVariantMap {{moz, utf16(u"https://example.net/paper\nOne paper"_s)}} << true << u"https://example.net/paper"_s
        << u"One paper"_s;
    // The same format as in the row above, but in UTF-8 and with CR LF; the reader has to tell the
    // two encodings apart from the bytes.
    QTest::newRow("a link entry in UTF-8") << QVariantMap {{moz, "https://example.net/two\r\nTwo\r\n"_ba}} << true
                                           << u"https://example.net/two"_s << u"Two"_s;
    // All three formats carry the same URL. The name has to be the page's title from the link
    // entry, not the URL that the plain text repeats.
    QTest::newRow("a link as a browser drags it")
        << QVariantMap {{moz, utf16(u"https://example.net/p\nThe page"_s)}, {uris, "https://example.net/p\r\n"_ba},
                        {text, "https://example.net/p"_ba}}
        << true << u"https://example.net/p"_s << u"The page"_s;
    QTest::newRow("a web link among files") << QVariantMap {{uris, "file://@/a.pdf\r\nhttps://example.org/p.pdf\r\n"_ba}} << true
                                            << u"https://example.org/p.pdf"_s << QString();
    QTest::newRow("files alone are no link") << QVariantMap {{uris, "file://@/a.pdf\r\n"_ba}} << false << QString() << QString();
    // A file beside the URL gives the name: its file name, percent-decoded and without the suffix.
    QTest::newRow("a link file names the link")
        << QVariantMap {{urlType, "https://example.com/w"_ba}, {uris, "file://@/Some%20Page.webloc"_ba}} << true
        << u"https://example.com/w"_s << u"Some Page"_s;
    QTest::newRow("a desktop link entry names the link")
        << QVariantMap {{urlType, "https://example.com/p"_ba}, {uris, "file://@/Link.desktop"_ba}} << true
        << u"https://example.com/p"_s << u"Project Page"_s;
    QTest::newRow("a desktop link entry without a name")
        << QVariantMap {{urlType, "https://example.com/u"_ba}, {uris, "file://@/Unnamed.desktop"_ba}} << true
        << u"https://example.com/u"_s << u"Unnamed"_s;
    QTest::newRow("a desktop application entry names nothing")
        << QVariantMap {{urlType, "https://example.com/e"_ba}, {uris, "file://@/Editor.desktop"_ba}} << true
        << u"https://example.com/e"_s << QString();
    // The unusable URL text is not made up for by the plain text, so there is no link, not even
    // one with just a name.
    QTest::newRow("a text that is no URL") << QVariantMap {{urlType, "not a link"_ba}, {text, "Plain"_ba}} << false << QString()
                                           << QString();
    QTest::newRow("only text") << QVariantMap {{text, "https://example.com/"_ba}} << false << QString() << QString();
    QTest::newRow("nothing") << QVariantMap() << false << QString() << QString();

    // About 700 KB of opened arrays that are never closed. A reader that called itself once per
    // level could run out of stack, so this has to end in a plain "no link".
    QByteArray deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    QTest::newRow("a title list nested 100,000 deep") << QVariantMap {{listsType, deep}} << false << QString() << QString();
    QTest::newRow("a title list of numbers")
        << QVariantMap {{listsType, propertyListData(QVariantList {QVariantList {1, 2}, QVariantList {3}})}} << false
        << QString() << QString();
    QTest::newRow("a title list that is a dictionary")
        << QVariantMap {{listsType, propertyListData(QVariantMap {{u"a"_s, u"https://example.com/"_s}})}} << false << QString()
        << QString();
    QTest::newRow("a title list that is no property list") << QVariantMap {{listsType, QByteArray(5000, '\xff')}} << false
                                                           << QString() << QString();
    // The entry begins with a valid URL of 21 bytes including its line break and exceeds
    // kLinkDataMaxBytes by just those bytes, so its size is the reason for the refusal.
    QTest::newRow("a link entry too large to be one")
        << QVariantMap {{moz, QByteArray("https://example.com/\n") + QByteArray(kLinkDataMaxBytes, 'x')}} << false << QString()
        << QString();
}

void Test_pasteboard_ext::URLLink()
{
    QFETCH(QVariantMap, formats);
    QFETCH(bool, found);
    QFETCH(QString, url);
    QFETCH(QString, name);
    const std::unique_ptr<QMimeData> data = board(formats);

    const std::optional<MYURLLink> link = Pasteboard(&std::as_const(*data)).URLLink();
    QCOMPARE(link.has_value(), found);
    // Without a link there is nothing to dereference, and the row's url and name are just
    // placeholders.
    if (!found)
        return;
    QCOMPARE(link->stringValue(), url);
    QCOMPARE(link->name, name);
}

// Each row says which overload is called, what goes in and what must be on the board afterwards.
// writtenName differs from name where the name is empty: the URL's text is written in its place.
void Test_pasteboard_ext::setURLLink_data()
{
    QTest::addColumn<int>("form"); // 0 a link, 1 a URL, 2 a text and a name
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");        // the URL's text as written
    QTest::addColumn<QString>("writtenName"); // as written
    QTest::addColumn<QString>("filePath");    // null: no file list

    QTest::newRow("a link with its name") << 0 << u"https://example.com/a?b=c"_s << u"Example"_s
                                          << u"https://example.com/a?b=c"_s << u"Example"_s << QString();
    QTest::newRow("a link without a name") << 0 << u"https://example.com/"_s << QString() << u"https://example.com/"_s
                                           << u"https://example.com/"_s << QString();
    QTest::newRow("a plain URL") << 1 << u"https://example.com/plain"_s << QString() << u"https://example.com/plain"_s
                                 << u"https://example.com/plain"_s << QString();
    QTest::newRow("a text and a name") << 2 << u"https://example.com/t"_s << u"Titled"_s << u"https://example.com/t"_s
                                       << u"Titled"_s << QString();
    // The blank appears in two forms: as %20 in the written URL and as a plain blank in the path
    // read back. The file need not exist, since this path comes from a URL and not from a text.
    QTest::newRow("a file") << 0 << u"file:///srv/a b.pdf"_s << u"A"_s << u"file:///srv/a%20b.pdf"_s << u"A"_s
                            << u"/srv/a b.pdf"_s;
    // The written text is pure ASCII: the host in its xn-- form and the path as percent-encoded
    // UTF-8.
    QTest::newRow("an international address") << 1 << u"https://例え.jp/パス"_s << QString()
                                              << u"https://xn--r8jz45g.jp/%E3%83%91%E3%82%B9"_s
                                              << u"https://xn--r8jz45g.jp/%E3%83%91%E3%82%B9"_s << QString();
}

void Test_pasteboard_ext::setURLLink()
{
    QFETCH(int, form);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, writtenName);
    QFETCH(QString, filePath);

    Pasteboard general = Pasteboard::general();
    if (form == 0)
        general.setURLLink(MYURLLink {QUrl(url), name});
    else if (form == 1)
        general.setURLLink(QUrl(url));
    else
        general.setURLLink(url, name);

    const QMimeData *written = clipboard()->mimeData();
    // The list is compared with its order, so adding, dropping or reordering a format in the
    // writer fails here even if all the data is right.
    QCOMPARE(written->formats(),
             (QStringList {u"text/plain"_s, u"text/plain;charset=utf-8"_s, QString::fromLatin1(WebURLsWithTitlesPboardType),
                           u"text/uri-list"_s, u"text/x-moz-url"_s, QString::fromLatin1(URLCorePboardType),
                           QString::fromLatin1(URLNCorePboardType)}));
    QCOMPARE(written->text(), text);
    QCOMPARE(written->urls(), QList<QUrl> {QUrl(url)});
    // URL and name are separated by a single newline, in UTF-16 like utf16() makes it.
    QCOMPARE(fromUtf16(written->data(u"text/x-moz-url"_s)), text + u'\n' + writtenName);
    QCOMPARE(propertyListFromData(written->data(QString::fromLatin1(WebURLsWithTitlesPboardType))),
             QVariant(QVariantList {QVariantList {text}, QVariantList {writtenName}}));
    QCOMPARE(written->data(QString::fromLatin1(URLCorePboardType)), text.toUtf8());
    QCOMPARE(written->data(QString::fromLatin1(URLNCorePboardType)), writtenName.toUtf8());

    // Reading back gives writtenName and not name: a link stored without a name returns with its
    // URL as the name.
    QCOMPARE(general.URLLink(), (MYURLLink {QUrl(url), writtenName}));
    // The same write makes a file list only for a file URL. For a web address both the URL list
    // and the text are present, yet neither may pass for files.
    QCOMPARE(general.fileList(), filePath.isNull() ? std::nullopt : std::optional(QStringList {filePath}));
}

void Test_pasteboard_ext::setURLList_data()
{
    QTest::addColumn<bool>("asUrls");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("writtenNames");

    const QStringList urls {u"https://example.com/1"_s, u"https://example.com/2"_s, u"file:///srv/three.pdf"_s};
    // The second name is empty and must be replaced by its URL. The third contains a line break,
    // which the title list keeps but the link entry cannot.
    QTest::newRow("links") << false << urls << QStringList {u"One"_s, QString(), u"Three\nlines"_s}
                           << QStringList {u"One"_s, urls.at(1), u"Three\nlines"_s};
    QTest::newRow("URLs") << true << urls << QStringList {} << urls;
}

void Test_pasteboard_ext::setURLList()
{
    QFETCH(bool, asUrls);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, names);
    QFETCH(QStringList, writtenNames);
    QList<QUrl> list;
    QList<MYURLLink> links;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        list << QUrl(urls.at(i));
        // value() gives an empty string past the end, so the row of plain URLs, which has no
        // names, works as well.
        links << MYURLLink {QUrl(urls.at(i)), names.value(i)};
    }

    // A local QMimeData stands in for a drag. Through the non-const pointer Pasteboard writes
    // straight into it, and the clipboard is not involved.
    QMimeData written;
    Pasteboard drag(&written);
    if (asUrls)
        drag.setURLList(list);
    else
        drag.setURLList(links);

    QCOMPARE(written.urls(), list);
    QCOMPARE(written.text(), urls.join(u'\n'));
    QCOMPARE(propertyListFromData(written.data(QString::fromLatin1(WebURLsWithTitlesPboardType))),
             QVariant(QVariantList {QVariantList(urls.cbegin(), urls.cend()),
                                    QVariantList(writtenNames.cbegin(), writtenNames.cend())}));
    QStringList entries;
    // The link entry has alternating lines, URL then name. A line break inside a name would shift
    // all the pairs after it, so "Three\nlines" is expected as "Three lines".
    for (qsizetype i = 0; i < urls.size(); ++i)
        entries << urls.at(i) << QString(writtenNames.at(i)).replace(u'\n', u' ');
    QCOMPARE(fromUtf16(written.data(u"text/x-moz-url"_s)), entries.join(u'\n'));
    // Reading gives one link, the first of the list.
    QCOMPARE(drag.URLLink(), (MYURLLink {list.constFirst(), writtenNames.constFirst()}));
    // The two web addresses are skipped, and they do not keep the file from being found.
    QCOMPARE(drag.fileList(), QStringList {u"/srv/three.pdf"_s});
}

void Test_pasteboard_ext::writersWithNothingWriteNothing_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("an empty file list") << Writer::FileList;
    QTest::newRow("files of another host") << Writer::FileListOfOtherHosts;
    QTest::newRow("an empty list of links") << Writer::LinkList;
    QTest::newRow("an empty list of URLs") << Writer::UrlList;
    QTest::newRow("an empty link") << Writer::EmptyLink;
    QTest::newRow("a null image") << Writer::NullImage;
    QTest::newRow("find text without a find buffer") << Writer::FindText;
}

void Test_pasteboard_ext::writersWithNothingWriteNothing()
{
    QFETCH(Writer, writer);
    // Some content has to be there first, or a writer that wrongly cleared the clipboard would go
    // unnoticed.
    clipboard()->setText(u"before"_s);
    // Created after setText(), so that the test's own write is not counted.
    QSignalSpy changes(clipboard(), &QClipboard::changed);

    Pasteboard general = Pasteboard::general();
    switch (writer) {
    case Writer::FileList: general.setFileList({}); break;
    case Writer::FileListOfOtherHosts: general.setFileList({u"file://elsewhere.invalid/etc/passwd"_s}); break;
    case Writer::LinkList: general.setURLList(QList<MYURLLink> {}); break;
    case Writer::UrlList: general.setURLList(QList<QUrl> {}); break;
    case Writer::EmptyLink: general.setURLLink(QUrl()); break;
    case Writer::NullImage: general.setImage(QImage()); break;
    case Writer::FindText:
        // The case depends on a platform without a find buffer; with one, setFindText() would have
        // somewhere to write.
        QVERIFY(!clipboard()->supportsFindBuffer());
        Pasteboard::setFindText(u"needle"_s);
        QCOMPARE(Pasteboard::find().stringValue(), std::nullopt);
        break;
    }
    // Both checks are needed: the count also catches a writer that puts the same content back, and
    // the text shows what the clipboard holds in the end.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(clipboard()->text(), u"before"_s);
}

void Test_pasteboard_ext::aReadOnlyBoardIsNotWritten()
{
    QMimeData dropped;
    // The pointer to const data marks the board as read-only; each call that follows must leave it
    // as it is and return without an error.
    Pasteboard board(&std::as_const(dropped));
    board.setStringValue(u"text"_s);
    board.setURLLink(QUrl(u"https://example.com/"_s));
    board.setFileList({here(u"@/a.pdf"_s)});
    board.setImage(filled({2, 2}, Qt::red));
    board.setInternalObject(1, QString::fromLatin1(dragDropControllerInternalPboardType));
    board.clear();
    QCOMPARE(dropped.formats(), QStringList());
    // The refused store must not leave an object that this board can find either.
    QVERIFY(!board.internalObjectForType(QString::fromLatin1(dragDropControllerInternalPboardType)).isValid());
}

// A null text in a row means that stringValue() must return nothing, not an empty string.
void Test_pasteboard_ext::stringValue_data()
{
    QTest::addColumn<QVariantMap>("formats");
    QTest::addColumn<QString>("text"); // null: none

    QTest::newRow("plain text") << QVariantMap {{u"text/plain"_s, "Hello"_ba}} << u"Hello"_s;
    // The literal is split before the "e" because a hexadecimal escape takes all the hex digits
    // that follow; "\x9Fe" would be read as one number.
    QTest::newRow("UTF-8 text") << QVariantMap {{u"text/plain;charset=utf-8"_s, "Gr\xC3\xBC\xC3\x9F" "e"_ba}} << u"Grüße"_s;
    QTest::newRow("text wins over HTML") << QVariantMap {{u"text/plain"_s, "plain"_ba}, {u"text/html"_s, "<b>bold</b>"_ba}}
                                         << u"plain"_s;
    QTest::newRow("HTML alone") << QVariantMap {{u"text/html"_s, "<p>Hello <b>world</b> &amp; more</p><p>again</p>"_ba}}
                                << u"Hello world & more\nagain"_s;
    QTest::newRow("RTF alone")
        << QVariantMap {{u"text/rtf"_s, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
                                        "{\\*\\generator Writer;}\\f0 Caf\\'e9 au lait\\par Price \\u8364?5\\tab "
                                        "\\'93done\\'94 \\{x\\}}"_ba}}
        << u"Café au lait\nPrice €5\t“done” {x}"_s;
    QTest::newRow("RTF with two-character fallbacks")
        << QVariantMap {{u"application/rtf"_s, "{\\rtf1{\\uc2 \\u-3913\\'3f\\'3f}}"_ba}} << QString(QChar(0xF0B7));
    // Opens 1001 groups, counting the outer one. The "x" at the bottom must not come out as text:
    // the nesting is refused as a whole.
    QTest::newRow("RTF nested too deeply") << QVariantMap {{u"text/rtf"_s, "{\\rtf1"_ba + QByteArray(1000, '{') + "x"}}
                                           << QString();
    QTest::newRow("no RTF under its name") << QVariantMap {{u"text/rtf"_s, "hello"_ba}} << QString();
    QTest::newRow("URLs are no text") << QVariantMap {{u"text/uri-list"_s, "https://example.com/"_ba}} << QString();
    QTest::newRow("nothing") << QVariantMap() << QString();
}

void Test_pasteboard_ext::stringValue()
{
    QFETCH(QVariantMap, formats);
    QFETCH(QString, text);
    const std::unique_ptr<QMimeData> data = board(formats);

    // Tested with isNull(), so a row can ask for nothing at all as opposed to an empty text.
    QCOMPARE(Pasteboard(&std::as_const(*data)).stringValue(), text.isNull() ? std::nullopt : std::optional(text));
}

void Test_pasteboard_ext::styledTextIsWrittenWithItsText()
{
    Pasteboard general = Pasteboard::general();
    // One call has to fill two formats, the HTML itself and the text drawn from it, so that
    // programs without HTML can paste it too.
    general.setAttributedString(u"<p>One <i>two</i></p>"_s);
    QVERIFY(clipboard()->mimeData()->html().contains(u"<i>two</i>"_s));
    QCOMPARE(clipboard()->text(), u"One two"_s);
    QCOMPARE(general.attributedString(), u"<p>One <i>two</i></p>"_s);
    QCOMPARE(general.stringValue(), u"One two"_s);
}

void Test_pasteboard_ext::image_data()
{
    QTest::addColumn<QVariantMap>("formats");
    QTest::addColumn<QSize>("size"); // invalid: no image
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("whyNone");

    // The two images differ in both size and colour, so the result shows which format was read
    // when a board has both.
    const QImage red = filled({3, 2}, Qt::red);
    const QImage blue = filled({4, 4}, Qt::blue);
    QTest::newRow("PNG") << QVariantMap {{u"image/png"_s, imageBytes(red, "PNG")}} << red.size() << QColor(Qt::red) << QString();
    QTest::newRow("another format") << QVariantMap {{u"image/bmp"_s, imageBytes(blue, "BMP")}} << blue.size()
                                    << QColor(Qt::blue) << QString();
    QTest::newRow("PNG first") << QVariantMap {{u"image/bmp"_s, imageBytes(blue, "BMP")}, {u"image/png"_s, imageBytes(red, "PNG")}}
                               << red.size() << QColor(Qt::red) << QString();
    QTest::newRow("this program's own image") << QVariantMap {{u"application/x-qt-image"_s, QVariant::fromValue(blue)}} << blue.size()
                                              << QColor(Qt::blue) << QString();
    // The 14 bytes are the 8 of the PNG signature and the word "broken". A PNG that cannot be read
    // gives way to the next format, and no reason is reported since an image was found.
    QTest::newRow("a broken PNG, then another format")
        << QVariantMap {{u"image/png"_s, QByteArray("\x89PNG\r\n\x1a\nbroken", 14)}, {u"image/bmp"_s, imageBytes(blue, "BMP")}}
        << blue.size() << QColor(Qt::blue) << QString();
    QTest::newRow("a broken PNG") << QVariantMap {{u"image/png"_s, QByteArray("\x89PNG\r\n\x1a\nbroken", 14)}} << QSize()
                                  << QColor() << u"The image data cannot be read."_s;
    QTest::newRow("20,000 × 20,000 pixels") << QVariantMap {{u"image/png"_s, pngHeaderOf(20000, 20000)}} << QSize() << QColor()
                                            << u"The image of 20000 × 20000 pixels is too large to use."_s;
    // Unlike a broken PNG, one that is too large ends the search: the small BMP is not used in its
    // place, and the reason names the announced size.
    QTest::newRow("a huge PNG beside a small image")
        << QVariantMap {{u"image/png"_s, pngHeaderOf(20000, 20000)}, {u"image/bmp"_s, imageBytes(blue, "BMP")}} << QSize()
        << QColor() << u"The image of 20000 × 20000 pixels is too large to use."_s;
    // A format that Qt cannot read counts as no image being there, so the reason stays empty.
    QTest::newRow("an unknown image format") << QVariantMap {{u"image/x-unknown"_s, "pixels"_ba}} << QSize() << QColor() << QString();
    QTest::newRow("text") << QVariantMap {{u"text/plain"_s, "no image"_ba}} << QSize() << QColor() << QString();
}

void Test_pasteboard_ext::image()
{
    QFETCH(QVariantMap, formats);
    QFETCH(QSize, size);
    QFETCH(QColor, color);
    QFETCH(QString, whyNone);
    const std::unique_ptr<QMimeData> data = board(formats);

    // Filled beforehand because image() has to set it in all cases; rows with an image expect it
    // to be empty afterwards.
    QString refusal = u"left over"_s;
    const QImage image = Pasteboard(&std::as_const(*data)).image(&refusal);
    QCOMPARE(refusal, whyNone);
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid()) {
        QCOMPARE(image.size(), size);
        // The far corner is checked, which lies inside the image only because the size was
        // compared first.
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), color);
    }
}

void Test_pasteboard_ext::setImageWritesPng()
{
    // A single opaque pixel in the far corner of a transparent image shows that size, position and
    // alpha all survive the PNG.
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixelColor(4, 2, QColor(10, 200, 30));

    Pasteboard::general().setImage(picture);

    QCOMPARE(clipboard()->mimeData()->formats(), QStringList {u"image/png"_s});
    // The decoder picks the pixel format itself, and images in different formats compare as
    // unequal; hence the conversion before the comparison.
    QCOMPARE(QImage::fromData(clipboard()->mimeData()->data(u"image/png"_s), "PNG").convertToFormat(QImage::Format_ARGB32), picture);
    QCOMPARE(Pasteboard::general().image().convertToFormat(QImage::Format_ARGB32), picture);
}

// Read from top to bottom, the rows give the order of preference: PNG, TIFF, PDF, HTML, RTF, a
// link's name, plain text. The kind is at the same time the expected file name.
void Test_pasteboard_ext::thumbnail_data()
{
    QTest::addColumn<QVariantMap>("formats");
    QTest::addColumn<QString>("kind"); // empty: no thumbnail
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray png = imageBytes(filled({2, 2}, Qt::green), "PNG");
    const QString urlType = QString::fromLatin1(URLCorePboardType);
    const QString nameType = QString::fromLatin1(URLNCorePboardType);
    QTest::newRow("PNG before the rest")
        << QVariantMap {{u"text/html"_s, "<p>x</p>"_ba}, {u"image/png"_s, png}, {u"text/plain"_s, "x"_ba}} << u"png"_s << png;
    // The four bytes end in a zero, which the _ba literal keeps; the file has to contain it as
    // well.
    QTest::newRow("TIFF before PDF") << QVariantMap {{u"application/pdf"_s, "%PDF-"_ba}, {u"image/tiff"_s, "II*\0"_ba}} << u"tiff"_s
                                     << "II*\0"_ba;
    QTest::newRow("PDF before HTML") << QVariantMap {{u"application/pdf"_s, "%PDF-1.4"_ba}, {u"text/html"_s, "<p>x</p>"_ba}}
                                     << u"pdf"_s << QByteArray("%PDF-1.4");
    QTest::newRow("HTML before RTF") << QVariantMap {{u"text/rtf"_s, "{\\rtf1 x}"_ba}, {u"text/html"_s, "<p>x</p>"_ba}} << u"html"_s
                                     << QByteArray("<p>x</p>");
    QTest::newRow("RTF") << QVariantMap {{u"application/rtf"_s, "{\\rtf1 x}"_ba}, {u"text/plain"_s, "x"_ba}} << u"rtf"_s
                         << QByteArray("{\\rtf1 x}");
    QTest::newRow("a link's name before the text")
        << QVariantMap {{urlType, "https://example.com/"_ba}, {nameType, "Caf\xC3\xA9"_ba}, {u"text/plain"_s, "plain"_ba}} << u"txt"_s
        << QByteArray("Caf\xC3\xA9");
    QTest::newRow("the text") << QVariantMap {{u"text/plain"_s, "plain words"_ba}} << u"txt"_s << QByteArray("plain words");
    QTest::newRow("nothing") << QVariantMap {{u"application/octet-stream"_s, "x"_ba}} << QString() << QByteArray();
}

void Test_pasteboard_ext::thumbnail()
{
    QFETCH(QVariantMap, formats);
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    const std::unique_ptr<QMimeData> data = board(formats);
    const Pasteboard pasteboard(&std::as_const(*data));

    const QString path = pasteboard.thumbnail();
    if (kind.isEmpty()) {
        QCOMPARE(path, QString());
        return;
    }
    const QFileInfo file(path);
    // The file is called just "png" or "txt", without a dot. What tells two thumbnails apart is
    // the folder: <temporary folder>/<UUID>/png.
    QCOMPARE(file.fileName(), kind);
    // A UUID has 36 characters when written without braces, with them 38.
    QCOMPARE(file.dir().dirName().size(), 36);
    QVERIFY(!QUuid::fromString(file.dir().dirName()).isNull());
    QCOMPARE(QFileInfo(file.dir().absolutePath()).dir().absolutePath(), private_temp_dir());
    QCOMPARE(readFile(path), bytes);

    // A second call on the same board must use a new folder, so a path handed out earlier keeps
    // its file.
    const QString again = pasteboard.thumbnail();
    QVERIFY(QFileInfo(again).dir() != file.dir());
    QCOMPARE(readFile(again), bytes);
}

void Test_pasteboard_ext::aStoredObjectIsFoundWhileTheClipboardIsUnchanged()
{
    const QString type = QString::fromLatin1(dragDropControllerInternalPboardType);
    Pasteboard general = Pasteboard::general();
    general.setInternalObject(QVariantList {1, 2}, type);

    // What is on the clipboard is a mere marker, the type's name as text. The object itself stays
    // in the registry of this process and is found through the marker.
    QCOMPARE(clipboard()->mimeData()->data(type), type.toUtf8());
    QCOMPARE(general.internalObjectForType(type), QVariant(QVariantList {1, 2}));
    // Asked twice on purpose: reading an object does not take it out of the registry.
    QCOMPARE(general.internalObjectForType(type), QVariant(QVariantList {1, 2}));
    QVERIFY(!general.internalObjectForType(u"other type"_s).isValid());

    Pasteboard::clearInternalObjects();
    // The marker is still on the clipboard here, but without an entry in the registry it leads to
    // nothing.
    QVERIFY(!general.internalObjectForType(type).isValid());
}

void Test_pasteboard_ext::aChangeOfTheClipboardEmptiesTheRegistry_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("this program copies text") << Change::OurOwnCopy;
    QTest::newRow("the clipboard is cleared") << Change::Cleared;
    QTest::newRow("the platform announces another program's copy") << Change::AnnouncedByThePlatform;
}

void Test_pasteboard_ext::aChangeOfTheClipboardEmptiesTheRegistry()
{
    QFETCH(Change, change);
    const QString first = u"first type"_s;
    const QString second = u"second type"_s;
    Pasteboard::general().setInternalObject(u"first"_s, first);
    QCOMPARE(Pasteboard::general().internalObjectForType(first), QVariant(u"first"_s));

    switch (change) {
    case Change::OurOwnCopy: Pasteboard::general().setStringValue(u"text"_s); break;
    case Change::Cleared: clipboard()->clear(); break;
    // Only the signal is sent; the clipboard's content and its marker stay as they are. The object
    // can therefore be gone only because the registry listens to the signal.
    case Change::AnnouncedByThePlatform: emit clipboard()->dataChanged(); break;
    }
    QVERIFY(!Pasteboard::general().internalObjectForType(first).isValid());

    // A later store makes the registry fresh again; the first object must be gone all the same.
    QMimeData drag;
    // Goes through a local QMimeData, so the clipboard does not change and no further signal
    // empties the registry.
    Pasteboard(&drag).setInternalObject(u"second"_s, second);
    // Puts the first type's marker there by hand. With the marker present, a first object that had
    // merely been hidden would be found again by the next line.
    drag.setData(first, first.toUtf8());
    QVERIFY(!Pasteboard(&std::as_const(drag)).internalObjectForType(first).isValid());
    QCOMPARE(Pasteboard(&std::as_const(drag)).internalObjectForType(second), QVariant(u"second"_s));
}

void Test_pasteboard_ext::aDropFromElsewhereFindsNoObject()
{
    const QString type = QString::fromLatin1(dragDropControllerInternalPboardType);
    QMimeData ours;
    Pasteboard(&ours).setInternalObject(7, type);
    QCOMPARE(ours.data(type), type.toUtf8());

    QMimeData theirs;
    theirs.setUrls({QUrl::fromLocalFile(here(u"@/a.pdf"_s))});
    // The registry holds an object of this type, but the board lacks the marker, so it must not be
    // handed out for content from elsewhere.
    QVERIFY(!Pasteboard(&std::as_const(theirs)).internalObjectForType(type).isValid());
    // The failed lookup before must not have emptied the registry.
    QCOMPARE(Pasteboard(&std::as_const(ours)).internalObjectForType(type), QVariant(7));
}

void Test_pasteboard_ext::theMarkerJoinsWhatThisProgramCopied()
{
    Pasteboard general = Pasteboard::general();
    general.setURLLink(MYURLLink {QUrl(u"https://example.com/"_s), u"Example"_s});
    // Storing an object adds its marker to what this program already put on the clipboard. Neither
    // the link nor an object stored earlier may be lost by it, although the store itself changes
    // the clipboard.
    general.setInternalObject(1, u"first type"_s);
    general.setInternalObject(2, u"second type"_s);

    QCOMPARE(general.internalObjectForType(u"first type"_s), QVariant(1));
    QCOMPARE(general.internalObjectForType(u"second type"_s), QVariant(2));
    QCOMPARE(general.URLLink(), (MYURLLink {QUrl(u"https://example.com/"_s), u"Example"_s}));

    // Another program's content is replaced, not joined (here: what the platform holds when this
    // program did not put it there).
    auto foreign = std::make_unique<QMimeData>();
    foreign->setText(u"theirs"_s);
    // The clipboard takes ownership of the data, hence release(). Setting it directly and not
    // through Pasteboard makes it count as foreign.
    clipboard()->setMimeData(foreign.release());
    general.setInternalObject(3, u"third type"_s);
    // Only the new marker is left. Had it joined the foreign content, "text/plain" would be listed
    // as well.
    QCOMPARE(clipboard()->mimeData()->formats(), QStringList {u"third type"_s});
    QCOMPARE(general.internalObjectForType(u"third type"_s), QVariant(3));
}

QTEST_MAIN(Test_pasteboard_ext)
#include "tst_pasteboard_ext.moc"
