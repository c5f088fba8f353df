#include "platform/applications.h"

#include "foundation/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString desktopSuffix = QStringLiteral(".desktop");
constexpr int iconSize = 128;

// What a record's identifier stands for on this desktop: the default application of a MIME type
// (written "mime:type") or a desktop-file id, tried in order.
struct Alias
{
    const char16_t *identifier;
    std::initializer_list<const char16_t *> targets;
};

const Alias aliases[] = {
    {u"com.apple.Preview", {u"mime:application/pdf"}},
    {u"com.apple.Safari", {u"mime:x-scheme-handler/https", u"mime:x-scheme-handler/http", u"mime:text/html"}},
    {u"com.apple.iBooksX", {u"mime:application/epub+zip"}},
    {u"com.apple.iBooks", {u"mime:application/epub+zip"}},
    {u"com.apple.iTunes", {u"mime:audio/mpeg"}},
    {u"com.apple.Music", {u"mime:audio/mpeg"}},
    {u"com.apple.TextEdit", {u"mime:text/plain"}},
    {u"com.getdropbox.dropbox", {u"dropbox.desktop"}},
    {u"com.apple.finder", {u"mime:inode/directory"}},
    {u"com.apple.mail", {u"mime:x-scheme-handler/mailto"}},
    {u"com.apple.Photos", {u"mime:image/jpeg"}},
    {u"com.apple.QuickTimePlayerX", {u"mime:video/mp4"}},
    {u"com.apple.Terminal",
     {u"org.gnome.Console.desktop", u"org.gnome.Terminal.desktop", u"org.kde.konsole.desktop",
      u"xfce4-terminal.desktop", u"debian-xterm.desktop"}},
    {u"com.apple.iWork.Pages", {u"mime:application/vnd.oasis.opendocument.text"}},
    {u"com.apple.iWork.Numbers", {u"mime:application/vnd.oasis.opendocument.spreadsheet"}},
    {u"com.apple.iWork.Keynote", {u"mime:application/vnd.oasis.opendocument.presentation"}},
    {u"com.microsoft.Word", {u"mime:application/vnd.openxmlformats-officedocument.wordprocessingml.document"}},
    {u"com.microsoft.Excel", {u"mime:application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}},
    {u"com.microsoft.Powerpoint",
     {u"mime:application/vnd.openxmlformats-officedocument.presentationml.presentation"}},
    {u"com.adobe.Reader", {u"mime:application/pdf"}},
    {u"com.adobe.Acrobat.Pro", {u"mime:application/pdf"}},
    {u"com.google.Chrome", {u"google-chrome.desktop", u"chromium.desktop"}},
    {u"org.mozilla.firefox", {u"firefox-esr.desktop", u"firefox.desktop"}},
    {u"net.kovidgoyal.calibre", {u"calibre-gui.desktop"}},
};

QString environmentPath(const char *name)
{
    return QFile::decodeName(qgetenv(name));
}

// The base-directory rules: relative entries are ignored, an unset or empty list takes its default.
QStringList directoryList(const char *name, const QStringList &fallback)
{
    QStringList dirs;
    for (const QString &dir : environmentPath(name).split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir) && !dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs.isEmpty() ? fallback : dirs;
}

QString baseHome(const char *name, const QString &underHome)
{
    const QString value = environmentPath(name);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + u'/' + underHome;
}

// Folders holding desktop entries, highest precedence first.
QStringList applicationDirs()
{
    QStringList dirs{baseHome("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications")};
    for (const QString &dir :
         directoryList("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")})) {
        const QString applications = dir + QStringLiteral("/applications");
        if (!dirs.contains(applications))
            dirs.append(applications);
    }
    return dirs;
}

bool validDesktopId(const QString &id)
{
    return id.endsWith(desktopSuffix) && id.size() > desktopSuffix.size() && !id.startsWith(u'.')
        && !id.contains(u'/') && !id.contains(QChar(0));
}

// The file for the id inside one folder: "a-b-c.desktop" may be "a-b-c.desktop", "a/b-c.desktop",
// "a-b/c.desktop" or "a/b/c.desktop"; the plain file wins.
QString locateIn(const QString &dir, const QString &id)
{
    const QString direct = dir + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    const qsizetype last = id.size() - desktopSuffix.size();
    for (qsizetype dash = id.indexOf(u'-'); dash > 0 && dash < last; dash = id.indexOf(u'-', dash + 1)) {
        const QString sub = dir + u'/' + id.left(dash);
        if (QFileInfo(sub).isDir()) {
            const QString found = locateIn(sub, id.mid(dash + 1));
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

bool installed(const DesktopEntry &entry)
{
    return entry.type() == u"Application" && !entry.hidden() && entry.tryExecSatisfied();
}

struct Located
{
    DesktopEntry entry;
    int dirIndex;
};

std::optional<Located> locate(const QString &id, const QStringList &dirs)
{
    if (!validDesktopId(id))
        return std::nullopt;
    for (int i = 0; i < dirs.size(); ++i) {
        const QString path = locateIn(dirs.at(i), id);
        if (path.isEmpty())
            continue;
        std::optional<DesktopEntry> entry = DesktopEntry::fromFile(path, id);
        if (!entry)
            continue; // unreadable: the next folder may still have a good one
        // The first entry with the id is the application; a hidden one deletes it.
        if (!installed(*entry))
            return std::nullopt;
        return Located{*entry, i};
    }
    return std::nullopt;
}

// One mimeapps.list file of the lookup chain. Its level orders it against the entry folders: its
// added and removed associations apply to entries in folders of the same or a later level only.
struct AssociationFile
{
    DesktopEntry content;
    int level;
    bool desktopSpecific;
};

// The folders and files one lookup consults, read once for it.
struct Associations
{
    QStringList dirs;
    QList<AssociationFile> files;
    int firstDataLevel = 0;

    int levelOfDir(int dirIndex) const { return firstDataLevel + dirIndex; }
};

Associations associations()
{
    Associations result;
    result.dirs = applicationDirs();
    QStringList desktops;
    for (const QString &desktop : environmentPath("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    const QStringList configDirs = directoryList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});

    const auto addFolder = [&](const QString &dir, int level) {
        for (const QString &desktop : desktops) {
            if (auto content = DesktopEntry::readKeyFile(dir + u'/' + desktop + QStringLiteral("-mimeapps.list")))
                result.files.append({*content, level, true});
        }
        if (auto content = DesktopEntry::readKeyFile(dir + QStringLiteral("/mimeapps.list")))
            result.files.append({*content, level, false});
    };
    addFolder(baseHome("XDG_CONFIG_HOME", QStringLiteral(".config")), 0);
    for (int i = 0; i < configDirs.size(); ++i)
        addFolder(configDirs.at(i), 1 + i);
    result.firstDataLevel = 1 + int(configDirs.size());
    for (int i = 0; i < result.dirs.size(); ++i)
        addFolder(result.dirs.at(i), result.levelOfDir(i));
    return result;
}

// Desktop-file ids in one folder whose entries list the MIME type: from its cache when it has one,
// else from the entries themselves.
QStringList idsListing(const QString &dir, const QString &mimeType)
{
    if (const auto cache = DesktopEntry::readKeyFile(dir + QStringLiteral("/mimeinfo.cache")))
        return cache->listValue(mimeType, QStringLiteral("MIME Cache"));
    QStringList ids;
    QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString id = QDir(dir).relativeFilePath(path).replace(u'/', u'-');
        const std::optional<DesktopEntry> entry = DesktopEntry::fromFile(path, id);
        if (entry && entry->mimeTypes().contains(mimeType))
            ids.append(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList associated(const QString &mimeType, const Associations &chain)
{
    const QStringList &dirs = chain.dirs;
    struct Removal
    {
        QString id;
        int level;
    };
    QList<Removal> removed;
    const auto isRemoved = [&removed](const QString &id, int entryLevel) {
        return std::any_of(removed.begin(), removed.end(),
                           [&](const Removal &r) { return r.id == id && r.level <= entryLevel; });
    };
    QStringList result;
    for (const AssociationFile &file : chain.files) {
        // Desktop-specific files only name defaults.
        if (file.desktopSpecific)
            continue;
        for (const QString &id : file.content.listValue(mimeType, QStringLiteral("Added Associations"))) {
            if (result.contains(id))
                continue;
            const std::optional<Located> found = locate(id, dirs);
            if (!found)
                continue;
            const int entryLevel = chain.levelOfDir(found->dirIndex);
            if (entryLevel >= file.level && !isRemoved(id, entryLevel))
                result.append(id);
        }
        for (const QString &id : file.content.listValue(mimeType, QStringLiteral("Removed Associations")))
            removed.append({id, file.level});
    }
    for (int i = 0; i < dirs.size(); ++i) {
        const int level = chain.levelOfDir(i);
        for (const QString &id : idsListing(dirs.at(i), mimeType)) {
            if (result.contains(id) || isRemoved(id, level))
                continue;
            // An entry of the same id in an earlier folder replaces this one, and speaks for itself.
            const std::optional<Located> found = locate(id, dirs);
            if (found && found->dirIndex == i)
                result.append(id);
        }
    }
    return result;
}

// The type, its canonical name, then the types it is a kind of; every type is a kind of
// application/octet-stream, whose handlers (hex editors) are no one's idea of a default.
QStringList typeChain(const QString &mimeType)
{
    QStringList chain{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid())
        return chain;
    if (!chain.contains(type.name()))
        chain.append(type.name());
    for (const QString &ancestor : type.allAncestors()) {
        if (ancestor != u"application/octet-stream" && !chain.contains(ancestor))
            chain.append(ancestor);
    }
    return chain;
}

// Our own entry declares the PDF type and may be made its default: a job "opened" with it would
// only come back to us as a new document, so it never counts as an application to open with.
const QString ownDesktopId = QStringLiteral("com.mendrel.Tolvaran.desktop");

// The default of the mimeapps.list chain, then the associations, trying the type's parents after
// it; with skipOwn, our own entry is passed over for the next one of that order.
QString defaultFor(const QString &mimeType, bool skipOwn)
{
    if (mimeType.isEmpty())
        return {};
    const Associations chain = associations();
    for (const QString &type : typeChain(mimeType)) {
        for (const AssociationFile &file : chain.files) {
            for (const QString &id : file.content.listValue(type, QStringLiteral("Default Applications"))) {
                if ((!skipOwn || id != ownDesktopId) && locate(id, chain.dirs))
                    return id;
            }
        }
        for (const QString &id : associated(type, chain)) {
            if (!skipOwn || id != ownDesktopId)
                return id;
        }
    }
    return {};
}

QString fileMimeType(const QUrl &file)
{
    return file.isLocalFile() ? QMimeDatabase().mimeTypeForFile(file.toLocalFile()).name() : QString();
}

QString installedId(const QString &target)
{
    if (target.startsWith(u"mime:"))
        return defaultApplicationFor(target.mid(5));
    return target != ownDesktopId && findDesktopEntry(target) ? target : QString();
}

std::optional<DesktopEntry> entryFor(const QString &identifier)
{
    const QString id = resolveApplication(identifier);
    return id.isEmpty() ? std::nullopt : findDesktopEntry(id);
}

QImage themeIcon(const QString &name)
{
    // Theme lookups need the GUI application; without one only image files can be read.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) {
        // Some entries name the theme icon with its file's extension.
        for (const char *extension : {".png", ".svg", ".xpm"}) {
            if (name.endsWith(QLatin1String(extension))) {
                icon = QIcon::fromTheme(name.chopped(int(qstrlen(extension))));
                break;
            }
        }
    }
    if (icon.isNull())
        return {};
    return icon.pixmap(iconSize, iconSize).toImage();
}

std::optional<QString> programPath(const QString &program)
{
    if (QDir::isAbsolutePath(program))
        return program;
    if (program.contains(u'/'))
        return std::nullopt; // relative to whatever our working directory happens to be
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

bool launch(const QStringList &line, const QString &workingDirectory)
{
    const std::optional<QString> program = programPath(line.front());
    if (!program) {
        log_line(QStringLiteral("cannot find the program %1").arg(line.front()));
        return false;
    }
    if (!QProcess::startDetached(*program, line.mid(1), workingDirectory)) {
        log_line(QStringLiteral("cannot start %1").arg(*program));
        return false;
    }
    return true;
}

bool launchEntry(const DesktopEntry &entry, const QList<QUrl> &files)
{
    const QList<QStringList> lines = entry.commandLines(files);
    if (lines.isEmpty())
        return false;
    const QString path = entry.value(QStringLiteral("Path"));
    const QString workingDirectory = QDir::isAbsolutePath(path) && QFileInfo(path).isDir() ? path : QDir::homePath();
    bool all = true;
    for (const QStringList &line : lines)
        all = launch(line, workingDirectory) && all;
    return all;
}

// xdg-open would hand a file whose default is us back to us: the next handler opens it instead.
std::optional<bool> openPassingOverUs(const QUrl &file)
{
    const QString type = fileMimeType(file);
    if (type.isEmpty() || defaultFor(type, false) != ownDesktopId)
        return std::nullopt;
    const QString other = defaultFor(type, true);
    const std::optional<DesktopEntry> entry = other.isEmpty() ? std::nullopt : findDesktopEntry(other);
    if (!entry) {
        log_line(QStringLiteral("no application but Tolvaran opens %1").arg(file.toLocalFile()));
        return false;
    }
    return launchEntry(*entry, {file});
}

bool openWithDefaults(const QList<QUrl> &files)
{
    if (files.isEmpty())
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        log_line(QStringLiteral("cannot find xdg-open"));
        return false;
    }
    bool all = true;
    for (const QUrl &file : files) {
        // A relative path or a URL without a scheme could pass for an option.
        QString argument;
        if (file.isLocalFile() && QDir::isAbsolutePath(file.toLocalFile()))
            argument = file.toLocalFile();
        else if (!file.isLocalFile() && file.isValid() && !file.scheme().isEmpty())
            argument = file.toString(QUrl::FullyEncoded);
        if (argument.isEmpty()) {
            log_line(QStringLiteral("cannot open %1").arg(file.toString()));
            all = false;
            continue;
        }
        if (const std::optional<bool> opened = openPassingOverUs(file)) {
            all = *opened && all;
            continue;
        }
        all = launch({opener, argument}, QDir::homePath()) && all;
    }
    return all;
}

} // namespace

QString resolveApplication(const QString &identifier)
{
    if (identifier.isEmpty())
        return {};
    const QString asId = identifier.endsWith(desktopSuffix) ? identifier : identifier + desktopSuffix;
    if (asId == ownDesktopId)
        return {};
    if (findDesktopEntry(asId))
        return asId;
    for (const Alias &alias : aliases) {
        if (identifier.compare(QStringView(alias.identifier), Qt::CaseInsensitive) != 0)
            continue;
        for (const char16_t *target : alias.targets) {
            const QString id = installedId(QString::fromUtf16(target));
            if (!id.isEmpty())
                return id;
        }
    }
    return {};
}

std::optional<DesktopEntry> findDesktopEntry(const QString &desktopId)
{
    std::optional<Located> found = locate(desktopId, applicationDirs());
    if (!found)
        return std::nullopt;
    return std::move(found->entry);
}

QStringList applicationsFor(const QString &mimeType)
{
    return associated(mimeType, associations());
}

QString defaultApplicationFor(const QString &mimeType)
{
    return defaultFor(mimeType, true);
}

bool onlyWeOpen(const QUrl &file)
{
    const QString type = fileMimeType(file);
    return !type.isEmpty() && defaultFor(type, false) == ownDesktopId && defaultFor(type, true).isEmpty();
}

std::optional<QString> app_name(const QString &identifier)
{
    const std::optional<DesktopEntry> entry = entryFor(identifier);
    if (!entry)
        return std::nullopt;
    const QString name = entry->name();
    if (!name.isEmpty())
        return name;
    return entry->id().chopped(desktopSuffix.size());
}

QImage app_icon(const QString &identifier)
{
    const std::optional<DesktopEntry> entry = entryFor(identifier);
    if (!entry)
        return {};
    const QString icon = entry->icon();
    if (icon.isEmpty())
        return {};
    if (!QDir::isAbsolutePath(icon))
        return themeIcon(icon);
    QImage image(icon);
    if (image.isNull() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        image = QIcon(icon).pixmap(iconSize, iconSize).toImage(); // formats only the icon engines read
    return image;
}

bool open_with_application(const QList<QUrl> &files, const QString &identifier)
{
    const std::optional<DesktopEntry> entry = identifier.isEmpty() ? std::nullopt : entryFor(identifier);
    if (!entry) {
        if (!identifier.isEmpty())
            log_line(QStringLiteral("no application installed for %1; opening with the default").arg(identifier));
        return openWithDefaults(files);
    }
    if (entry->commandLines(files).isEmpty()) {
        log_line(QStringLiteral("cannot run %1 on these files; opening with the default").arg(entry->id()));
        return openWithDefaults(files);
    }
    return launchEntry(*entry, files);
}
