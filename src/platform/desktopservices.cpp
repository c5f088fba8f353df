/*
 * Runs shell commands and programs to their end, hands files and URLs to the desktop, and produces
 * icons and thumbnails for them. The two calls that run a child share the same set-up and
 * collection helpers and block the calling thread until it ends; opening and revealing only start
 * the request and do not learn whether anything appeared. Revealing a local item goes over the
 * session bus and falls back to open_url on its folder. Pictures go down a chain of file content,
 * theme icon and drawn shape, where a null image or icon means "try the next". No state is kept
 * between calls.
 */
#include "platform/desktopservices.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/variant_ext.h"
#include "platform/applications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

namespace {

constexpr int iconSide = 128;
constexpr int thumbnailSide = 512;

const QString shellProgram = QStringLiteral("/bin/sh");
const QString openerProgram = QStringLiteral("xdg-open");
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Children run in the resources folder, as they would inside the application bundle; a folder that
// is missing must not stop them from starting.
void prepareChild(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    // Only standard output is captured: error text goes straight to this process's standard error
    // and never mixes with the returned bytes, and the child reads this process's standard input.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    const QString resources = expandStr(QStringLiteral("${APP_RESOURCES}"));
    if (QFileInfo(resources).isDir())
        process.setWorkingDirectory(resources);
}

// Starts the child and collects its whole standard output; QProcess keeps reading the pipe while
// it waits, so a child with a large output is never blocked on a full pipe.
std::optional<QByteArray> runToEnd(QProcess &process)
{
    process.start();
    // -1 waits without a time limit, here and for the end of the child below. Only a failed start
    // gives nullopt; a crash or a non-zero exit still returns the output, so callers check the
    // process themselves.
    if (!process.waitForStarted(-1)) {
        log_line(QStringLiteral("cannot start %1: %2").arg(process.program(), process.errorString()));
        return std::nullopt;
    }
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

QString urlText(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

// cleanPath drops a trailing slash first. Without it "/home/docs/" would count as its own parent,
// whereas the folder that holds the item is "/home".
QString parentFolder(const QUrl &fileUrl)
{
    return QFileInfo(QDir::cleanPath(fileUrl.toLocalFile())).absolutePath();
}

// Asks the file manager to select the item; the answer comes later on the main loop, and a bus
// without a file manager (or one that refuses) gets the item's folder opened instead.
void showInFileManager(const QUrl &fileUrl)
{
    const QString parent = parentFolder(fileUrl);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        open_url(parent);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService,
                                                       QStringLiteral("ShowItems"));
    call << QStringList {fileUrl.toString(QUrl::FullyEncoded)} << QString();
    // The application object owns the watcher, because the reply arrives after this function has
    // returned. For the same reason the handler holds its own copy of the parent folder.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [parent](QDBusPendingCallWatcher *answered) {
        if (answered->isError()) {
            log_line(QStringLiteral("no file manager to show the item (%1), opening %2").arg(answered->error().message(), parent));
            open_url(parent);
        }
        // Deleted later rather than at once, since the watcher is still emitting the signal that
        // runs this handler.
        answered->deleteLater();
    });
}

// Returns the first name the current theme has, so callers list names from most to least specific.
// A null icon means none was found, which iconImage turns into its drawn fallback.
QIcon themedIcon(const QStringList &names)
{
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return {};
}

QImage transparentCanvas(int side)
{
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be filled before anything is painted over
    // it.
    canvas.fill(Qt::transparent);
    return canvas;
}

// A plain page with a folded corner, for when the icon theme has nothing to offer.
QImage genericDocumentIcon()
{
    QImage image = transparentCanvas(iconSide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal left = 24, top = 8, right = 104, bottom = 120, fold = 24;
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    painter.setBrush(QColor(0xfa, 0xfa, 0xfa));
    painter.drawPath(page);
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
    painter.drawPath(corner);
    painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 3));
    // The text lines run from y = 48 in steps of 12 while below 108, which gives five: 48, 60, 72,
    // 84 and 96.
    for (qreal y = top + fold + 16; y < bottom - 12; y += 12)
        painter.drawLine(QPointF(left + 12, y), QPointF(right - 12, y));
    return image;
}

// A folder with a tab, for when the icon theme has nothing to offer for one.
QImage genericFolderIcon()
{
    QImage image = transparentCanvas(iconSide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal left = 8, top = 24, right = 120, bottom = 108, tabWidth = 44, tabHeight = 12;
    QPainterPath folder;
    folder.moveTo(left, top);
    folder.lineTo(left + tabWidth, top);
    folder.lineTo(left + tabWidth + tabHeight, top + tabHeight);
    folder.lineTo(right, top + tabHeight);
    folder.lineTo(right, bottom);
    folder.lineTo(left, bottom);
    folder.closeSubpath();
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    painter.setBrush(QColor(0xe8, 0xc4, 0x6a));
    painter.drawPath(folder);
    painter.setBrush(QColor(0xf2, 0xd4, 0x85));
    // The front panel starts 10 below the folder's upper edge, at y = 46, and is 62 high, so it
    // ends exactly on the bottom edge at 108.
    painter.drawRect(QRectF(left, top + tabHeight + 10, right - left, bottom - top - tabHeight - 10));
    return image;
}

// The icon at 128 × 128: a theme that has only smaller sizes is scaled up, centred; without one
// the drawn fallback.
QImage iconImage(const QIcon &icon, QImage (*fallback)() = genericDocumentIcon)
{
    if (icon.isNull())
        return fallback();
    // The ratio 1.0 asks for real pixels, so a high-density screen does not change the size. The
    // pixmap may still come back smaller than requested.
    const QImage drawn = icon.pixmap(QSize(iconSide, iconSide), 1.0).toImage();
    if (drawn.isNull())
        return fallback();
    if (drawn.size() == QSize(iconSide, iconSide))
        return drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A 48 × 32 icon becomes 128 × 85 and is drawn at (0, 21), leaving transparent bands above and
    // below.
    const QImage scaled = drawn.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage image = transparentCanvas(iconSide);
    QPainter painter(&image);
    painter.drawImage((iconSide - scaled.width()) / 2, (iconSide - scaled.height()) / 2, scaled);
    return image;
}

QIcon mimeIcon(const QMimeType &type)
{
    return themedIcon({type.iconName(), type.genericIconName()});
}

// The MIME type also selects the drawn fallback, so a folder still looks like a folder when the
// theme has no icon for it.
QImage pathIcon(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    return iconImage(mimeIcon(type), type.inherits(QStringLiteral("inode/directory")) ? genericFolderIcon : genericDocumentIcon);
}

// Returns a null image for a document that cannot be loaded, has no pages or has an empty first
// page; file_thumbnail then uses the icon.
QImage pdfThumbnail(const QString &path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return {};
    // The page is fitted to the box in either direction, so small pages are enlarged: 595 × 842
    // points become 362 × 512 pixels. The lower bound of 1 keeps a very narrow page from rounding
    // to zero width.
    const QSize size = page.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const QImage rendered = document.render(0, size);
    if (rendered.isNull())
        return {};
    // Pages without a background of their own render transparent; a thumbnail shows paper.
    QImage paper(rendered.size(), QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, rendered);
    return paper;
}

QImage imageThumbnail(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file. A quarter turn swaps the sides, but the limit is
    // square, so the result still fits.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Setting the size before reading lets the reader deliver a reduced picture directly: 4000 ×
    // 3000 comes out as 512 × 384. For 10000 × 5 the height would truncate to 0, hence the minimum
    // of 1.
    if (size.isValid() && (size.width() > thumbnailSide || size.height() > thumbnailSide))
        reader.setScaledSize(size.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Catches formats that cannot tell their size before they are read; those arrive here at full
    // size.
    if (!image.isNull() && (image.width() > thumbnailSide || image.height() > thumbnailSide))
        image = image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

std::optional<QString> eval_shell(const QString &command)
{
    const QFileInfo script(command);
    // The file is looked up from this process's working directory, but the child may start in the
    // resources folder, so a relative script name must be made absolute to mean the same file.
    const QStringList arguments = !command.isEmpty() && script.isFile() ? QStringList {script.absoluteFilePath()}
                                                                        : QStringList {QStringLiteral("-c"), command};
    QProcess shell;
    prepareChild(shell, shellProgram, arguments);
    const std::optional<QByteArray> output = runToEnd(shell);
    if (!output || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return std::nullopt;
    // A byte-order mark is output like any other. A sequence cut off at the end counts as
    // undecodable too: the decoder may keep it back silently, so the text must give the bytes back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*output);
    if (decoder.hasError() || text.toUtf8() != *output)
        return std::nullopt;
    // Only one newline goes, unlike the shell's own command substitution: "a\n\n" becomes "a\n".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

int exec_command(const QString &program, const QStringList &arguments)
{
    QProcess child;
    prepareChild(child, program, arguments);
    const std::optional<QByteArray> output = runToEnd(child);
    if (!output)
        return -1;
    if (!output->isEmpty())
        log_line(QStringLiteral(">>>%1").arg(QString::fromUtf8(*output)));
    return child.exitCode();
}

bool open_url(const QVariant &target)
{
    QString argument;
    if (target.userType() == QMetaType::QUrl) {
        const QUrl url = target.toUrl();
        if (!url.isValid() || url.isEmpty())
            return false;
        argument = urlText(url);
    } else {
        const QString text = target.toString();
        // A path is passed on without being parsed as a URL, so characters such as '#', '?' and
        // '%' in file names keep their literal meaning.
        if (text.startsWith(QLatin1Char('/'))) {
            argument = text;
        } else {
            const QUrl url(text, QUrl::StrictMode);
            if (!url.isValid() || url.isEmpty())
                return false;
            argument = url.toString(QUrl::FullyEncoded);
        }
    }
    const QString opener = QStandardPaths::findExecutable(openerProgram);
    if (opener.isEmpty()) {
        log_line(QStringLiteral("no %1 on the PATH to open %2").arg(openerProgram, argument));
        return false;
    }
    // The opener runs detached and may outlive this process. Success here means that it was
    // launched, not that it could open the target.
    if (!QProcess::startDetached(opener, {argument})) {
        log_line(QStringLiteral("cannot start %1 to open %2").arg(opener, argument));
        return false;
    }
    return true;
}

bool reveal_url(const QVariant &target)
{
    const QVariant item = firstOfList(target);
    if (isNothing(item))
        return false;
    QUrl url;
    if (item.userType() == QMetaType::QUrl) {
        url = item.toUrl();
    } else {
        const QString text = item.toString();
        // fromLocalFile escapes special characters in the path, so "/tmp/a#b" stays one file name
        // instead of gaining a fragment.
        url = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    }
    if (!url.isValid() || url.isEmpty())
        return false;
    // The file manager's answer comes after this returns, so a refusal shows up only in the log
    // and as an opened folder, not in the result.
    if (url.isLocalFile())
        showInFileManager(url);
    else
        open_url(url);
    return true;
}

QImage file_icon(const QString &text)
{
    if (text.startsWith(QLatin1Char('/')))
        return pathIcon(text);
    if (text.startsWith(QLatin1String("file://")))
        return pathIcon(QUrl(text).toLocalFile());
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) {
        const QImage browser = app_icon(QStringLiteral("com.apple.Safari"));
        // An application icon of another size goes through iconImage, so that web addresses also
        // give 128 × 128.
        if (!browser.isNull())
            return browser.size() == QSize(iconSide, iconSide) ? browser : iconImage(QIcon(QPixmap::fromImage(browser)));
        return iconImage(themedIcon({QStringLiteral("web-browser")}));
    }
    const QMimeDatabase types;
    if (text.startsWith(QLatin1String("message:")))
        return iconImage(mimeIcon(types.mimeTypeForName(QStringLiteral("message/rfc822"))));
    // An internet location: the desktop's internet-shortcut type, else a web page.
    const QMimeType shortcut = types.mimeTypeForName(QStringLiteral("application/x-mswinurl"));
    // The web-page icon is tried before the shortcut type's generic one, so a recognisable picture
    // wins over a broad category.
    return iconImage(themedIcon({shortcut.iconName(), QStringLiteral("text-html"), shortcut.genericIconName()}));
}

QImage file_thumbnail(const QVariant &file)
{
    QString path;
    if (file.userType() == QMetaType::QUrl) {
        const QUrl url = file.toUrl();
        path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    } else {
        path = file.toString();
        if (path.startsWith(QLatin1String("file:")))
            path = QUrl(path).toLocalFile();
    }
    const QFileInfo info(path);
    if (info.isFile()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        QImage thumbnail;
        if (type.inherits(QStringLiteral("application/pdf")))
            thumbnail = pdfThumbnail(path);
        else if (!QImageReader::imageFormat(path).isEmpty())
            thumbnail = imageThumbnail(path);
        // A damaged PDF or image leaves the thumbnail null and goes on to the icon, as folders and
        // missing files do.
        if (!thumbnail.isNull())
            return thumbnail;
    }
    // file_icon recognises a path by its leading '/', so a relative one such as "docs/a.txt" is
    // made absolute; otherwise it would get the icon of an internet location.
    return file_icon(path.isEmpty() ? path : info.absoluteFilePath());
}
