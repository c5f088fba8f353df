/*
 * Turns starting at login on and off by writing and removing desktop entries, and works out the
 * current state from the same files. Nothing is remembered between calls: each one reads the
 * folders again, so changes made by other programs are seen. The user's folder is consulted before
 * the system ones, and a user entry under our file name decides the matter even when it is
 * inactive.
 */
#include "ui/autostart.h"

#include "platform/desktopentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Marks the entries we write, so turning off finds them under any name.
const QString ownerKey = QStringLiteral("X-Tolvaran-Autostart");

// An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config.
QString configHome()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(set) ? set : QDir::homePath() + QStringLiteral("/.config");
}

QStringList systemAutostartFolders()
{
    QStringList folders;
    const QString set = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString &dir : (set.isEmpty() ? QStringLiteral("/etc/xdg") : set).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << dir + QStringLiteral("/autostart");
    }
    return folders;
}

QString userFolder()
{
    return configHome() + QStringLiteral("/autostart");
}

bool active(const DesktopEntry &entry)
{
    return !entry.hidden() && entry.value(QStringLiteral("X-GNOME-Autostart-enabled")) != u"false";
}

// The first folder with a readable entry wins, so an inactive entry in an earlier folder hides an
// active one in a later folder.
std::optional<DesktopEntry> systemEntry()
{
    for (const QString &folder : systemAutostartFolders()) {
        if (auto entry = DesktopEntry::fromFile(folder + QLatin1Char('/') + Autostart::entryName()))
            return entry;
    }
    return std::nullopt;
}

// The user's entries that we wrote, ours by name or by mark.
QStringList ownEntries()
{
    QStringList own;
    const QDir folder(userFolder());
    for (const QString &name : folder.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        const std::optional<DesktopEntry> entry = DesktopEntry::fromFile(path);
        // A file under our own name counts even when it cannot be parsed, so turning off removes
        // it too.
        if (name == Autostart::entryName() || (entry && entry->value(ownerKey) == u"true"))
            own << path;
    }
    return own;
}

// One Exec argument, quoted as desktop entries want it, then escaped as every string value is.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool plain = !argument.isEmpty();
    for (QChar c : argument)
        plain = plain && !reserved.contains(c);
    QString quoted = argument;
    if (!plain) {
        quoted.clear();
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted = u'"' + quoted + u'"';
    }
    // Percent signs are doubled so that they are not read as field codes. Backslashes come last,
    // so those added by the quoting are doubled as well: a$b becomes "a\$b" and then "a\\$b".
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return quoted;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("Autostart", text);
}

Autostart::Result write(const QString &content)
{
    if (!QDir().mkpath(userFolder()))
        return {false, translated("The folder %1 cannot be made.").arg(userFolder())};
    // The new content replaces the old entry only at commit(), so a failed write leaves the
    // previous entry in place.
    QSaveFile file(Autostart::userEntryPath());
    const QByteArray bytes = content.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {false, translated("%1 cannot be written: %2").arg(Autostart::userEntryPath(), file.errorString())};
    return {true, {}};
}

} // namespace

QString Autostart::userEntryPath()
{
    return userFolder() + QLatin1Char('/') + entryName();
}

bool Autostart::isEnabled()
{
    bool userMasks = false;
    for (const QString &path : ownEntries()) {
        const std::optional<DesktopEntry> entry = DesktopEntry::fromFile(path);
        if (entry && active(*entry))
            return true;
        // Only the entry under our file name can mask a system one; an inactive entry that is ours
        // by mark alone does not.
        userMasks = userMasks || QFileInfo(path).fileName() == entryName();
    }
    if (userMasks)
        return false;
    const std::optional<DesktopEntry> system = systemEntry();
    return system && active(*system);
}

Autostart::Result Autostart::setEnabled(bool enabled, const QString &program)
{
    if (enabled) {
        // The arg() call with several arguments fills all places in one pass, so a %1 inside the
        // program path is not taken for a place to fill.
        return write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvaran\n"
                                    "Comment=%1\nExec=%2 --agent\nIcon=com.mendrel.Tolvaran\nTerminal=false\n"
                                    "NoDisplay=true\n%3=true\n")
                         .arg(translated("Delivers what you print"), execArgument(program), ownerKey));
    }
    for (const QString &path : ownEntries()) {
        // A file that vanished in the meantime counts as removed.
        if (!QFile::remove(path) && QFileInfo::exists(path))
            return {false, translated("%1 cannot be removed.").arg(path)};
    }
    const std::optional<DesktopEntry> system = systemEntry();
    // The removal above also takes away an earlier mask, so it is written anew whenever the system
    // entry is still active.
    if (system && active(*system))
        return write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvaran\nHidden=true\n%1=true\n").arg(ownerKey));
    return {true, {}};
}
