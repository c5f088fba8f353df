/*
 * Installs a package in two stages: it is unpacked into a temporary folder and checked there, and
 * after the user agrees its items are copied into the install folder. choosePlugin leads to
 * installPluginFile, which calls processFiles and then finishedInstalling; all of these are
 * virtual, so a subclass can change one step and keep the rest. processFiles stages its copies
 * under hidden names before renaming them, and items already in the install folder are left alone.
 */
#include "workflows/myplugininstaller.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/messages.h"
#include "foundation/messagesport.h"
#include "foundation/pathnames.h"
#include "foundation/propertylist.h"
#include "foundation/tempdir.h"
#include "platform/desktopservices.h"
#include "workflows/archiveextraction.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Shared by several failures: no temporary folder, an unreadable archive, and a property list that
// is missing or has no usable name entry.
QString missingMetadataAlert()
{
    return QCoreApplication::translate("PluginInstaller",
                                       "The plugin archive doesn't contain necessary metadata, aborting installation");
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool somethingAt(const QString &path)
{
    // lstat does not follow symbolic links, so a link whose target is gone still counts as
    // occupying the name.
    struct stat info;
    return ::lstat(native(path).constData(), &info) == 0;
}

// A folder path as a glob pattern that matches only that folder, whatever characters it holds.
QString globEscaped(const QString &path)
{
    QString escaped;
    escaped.reserve(path.size());
    for (const QChar c : path) {
        // A backslash makes the next character literal: "/tmp/a[1]" becomes "/tmp/a\[1]", while
        // unescaped it would match "/tmp/a1" instead. The backslash itself is escaped for the same
        // reason.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Moves a staged item to its final name unless something already has that name.
bool renameNoReplace(const QString &from, const QString &to)
{
    // With this flag the kernel tests for the target and renames in one step, so an item that
    // appears in between is not overwritten.
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: the check and the rename are no longer one step, but the
    // install folder is the user's own.
    if (errno == EINVAL && !somethingAt(to))
        return ::rename(native(from).constData(), native(to).constData()) == 0;
    // Reached when the name is taken and on other errors alike; the staged item is still at its
    // old path, and the caller removes it.
    return false;
}

} // namespace

MYPluginInstaller::MYPluginInstaller(QObject *parent)
    : QObject(parent)
    , m_pluginDirectory(QStringLiteral("${APP_SUPPORT_PLUGINS}"))
{
}

QStringList MYPluginInstaller::pluginFileTypes() const
{
    return {m_pluginExtension.isEmpty() ? QStringLiteral("zip") : m_pluginExtension};
}

bool MYPluginInstaller::isUsableName(const QString &name)
{
    // The name has to stay a single component of a path: a "/" would lead into another folder, and
    // "." and ".." stand for folders themselves.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

void MYPluginInstaller::finishedInstalling()
{
}

void MYPluginInstaller::openPluginDirectory()
{
    const QString folder = f(m_pluginDirectory);
    if (!mk_dirs(folder)) {
        log_line(QStringLiteral("unable to create dir %1").arg(folder));
        return;
    }
    open_url(folder);
}

void MYPluginInstaller::choosePlugin()
{
    // No choice or an empty path ends here without a message.
    const std::optional<QString> chosen = messagesPort().chooseOpenPath(pluginFileTypes());
    if (chosen && !chosen->isEmpty())
        installPluginFile(*chosen);
}

// Works in three passes: copy the new items under hidden names, give up and delete the copies if
// one fails, otherwise rename them into place. The package's info is not used here but is there
// for overrides.
void MYPluginInstaller::processFiles(const QStringList &items, const QVariantMap &info)
{
    Q_UNUSED(info);
    // Stops before a target path is built from an empty folder setting.
    if (m_pluginDirectory.isEmpty()) {
        log_line(QStringLiteral("pluginDirectory not set"));
        return;
    }
    const QString folder = f(m_pluginDirectory);
    if (!mk_dirs(folder)) {
        log_line(QStringLiteral("unable to create dir %1").arg(folder));
        return;
    }

    // Every new item is first copied under a hidden name, and only renamed into place once all
    // copies succeeded, so a full disk never leaves part of a package behind.
    struct Staged
    {
        QString part;
        QString target;
    };
    // The hidden copies lie in the install folder itself, since a rename cannot cross file
    // systems. The random part keeps two runs apart and the number added below keeps the items of
    // one run apart.
    QList<Staged> staged;
    const QString partPrefix = folder + QStringLiteral("/.tolvaran-part-")
        + QString::number(QRandomGenerator::global()->generate64(), 36) + QLatin1Char('-');
    bool copied = true;
    for (const QString &item : items) {
        const QString target = folder + QLatin1Char('/') + path_basename(item);
        // Skipped items get no number: with three items of which the second exists already, the
        // copies end in "-0" and "-1".
        if (somethingAt(target))
            continue;
        const QString part = partPrefix + QString::number(staged.size());
        // A URL, so that nothing in the name is read as a path variable.
        if (!cp_file(item, QUrl::fromLocalFile(part))) {
            copied = false;
            break;
        }
        staged << Staged {part, target};
    }
    if (!copied) {
        log_line(QStringLiteral("unable to copy the plugin files into %1").arg(folder));
        for (const Staged &item : std::as_const(staged))
            rm_file(item.part);
        return;
    }
    // If two items share a base name, both were staged because the target was still free; the
    // first rename wins and the second copy is deleted.
    for (const Staged &item : std::as_const(staged)) {
        if (!renameNoReplace(item.part, item.target))
            rm_file(item.part); // taken meanwhile: the existing item stays
    }
}

// Each check returns early, and until the user agrees nothing is written outside the temporary
// folder.
void MYPluginInstaller::installPluginFile(const QString &path)
{
    const QString staging = mk_temp();
    // The unpacked package only serves this installation, whatever its outcome.
    const auto removeStaging = qScopeGuard([&staging] { rm_dir(staging); });
    if (staging.isEmpty() || !mk_dirs(staging)) {
        log_line(QStringLiteral("unable to create a temporary folder to unpack %1").arg(path));
        MYDisplayAlert(missingMetadataAlert());
        return;
    }
    const ExtractionResult extracted = extractArchive(path, staging);
    // A refused archive gets its own alert with the reason; for an unreadable one the reason goes
    // only to the log.
    if (!extracted.ok()) {
        log_line(QStringLiteral("unable to unpack %1: %2").arg(path, extracted.reason));
        if (extracted.status == ExtractionResult::Status::Refused)
            MYDisplayAlert(QCoreApplication::translate("PluginInstaller", "The plugin archive is unsafe, aborting installation\n") + extracted.reason);
        else
            MYDisplayAlert(missingMetadataAlert());
        return;
    }

    // The path goes into glob patterns below, so special characters in it must not act as
    // wildcards.
    const QString folderPattern = globEscaped(staging);
    QString metadataPath;
    for (const QString &match : ls_files(folderPattern + QStringLiteral("/*.plist"))) {
        // A trailing "/" marks a folder in the listing; the first match that is not one supplies
        // the metadata.
        if (!match.endsWith(QLatin1Char('/'))) {
            metadataPath = match;
            break;
        }
    }
    const QVariant metadata = metadataPath.isEmpty() ? QVariant() : readPropertyListFile(metadataPath);
    // Anything but a dictionary at the top becomes an empty map, so a damaged list and a missing
    // one both end at the empty name below.
    const QVariantMap info = metadata.metaType().id() == QMetaType::QVariantMap ? metadata.toMap() : QVariantMap();
    const QVariant nameValue = info.value(QStringLiteral("name"));
    // Only a real string is accepted: a number 5 as the name is not turned into "5" but treated as
    // missing.
    const QString name = nameValue.metaType().id() == QMetaType::QString ? nameValue.toString() : QString();
    if (name.isEmpty()) {
        MYDisplayAlert(missingMetadataAlert());
        return;
    }
    // The name is what the package's workflow is called in the install folder.
    if (!isUsableName(name)) {
        MYDisplayAlert(QCoreApplication::translate("PluginInstaller", "The plugin name \"%1\" can't be used, aborting installation\n"
                                      "A name must not contain \"/\" and must not be \".\" or \"..\".")
                           .arg(name));
        return;
    }
    // The description is optional; without one the question shows just the name.
    const QString description = info.value(QStringLiteral("description")).toString();
    if (!MYDisplayQuestion(QCoreApplication::translate("PluginInstaller", "Installing Plugin %1\n%2").arg(name, description),
                           QCoreApplication::translate("PluginInstaller", "Yes - install"), QCoreApplication::translate("PluginInstaller", "No")))
        return;

    QStringList items;
    for (QString item : ls_files(folderPattern + QStringLiteral("/*"))) {
        // Drops the folder mark so the path ends in the item's own name, from which processFiles
        // forms the target.
        if (item.endsWith(QLatin1Char('/')))
            item.chop(1);
        items << item;
    }
    // Has to finish copying before this method returns, because the guard then deletes the
    // unpacked files.
    processFiles(items, info);
    finishedInstalling();
}
