#include "intake/manualjobsources.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/mainloop.h"
#include "foundation/messagesport.h"
#include "foundation/pasteboard_ext.h"
#include "foundation/pathnames.h"
#include "foundation/settings.h"
#include "foundation/string_ext.h"
#include "foundation/tempdir.h"
#include "intake/handedcopies.h"
#include "intake/settingsregistry.h"
#include "scripting/asglue.h"

#include <QCoreApplication>
#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QTimer>

namespace {

// The path a file: URL of this computer (or a text without scheme, a plain path) names; none for
// any other link, whose path would name whatever local file happens to share it.
std::optional<QString> localPathOf(const QUrl &url)
{
    if (url.scheme().isEmpty() && url.host().isEmpty())
        return url.path(QUrl::FullyDecoded);
    return localFilePath(url);
}

// Logged, and a banner tells whoever sent it (the headless port only logs that too).
void refuseLink(const QUrl &url)
{
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    log_line(QStringLiteral("service: %1 is not a file of this computer, not delivered").arg(shown));
    messagesPort().displayNotification(QCoreApplication::translate("ManualJobSources", "Not delivered"),
                                       QCoreApplication::translate("ManualJobSources", "%1 is not a file of this computer").arg(shown));
}

// A "file:/…" text that f() left as it was (one slash, or another host) still names a path.
QString withoutFileScheme(const QString &path)
{
    return path.startsWith(QLatin1String("file:/")) ? QUrl(path).path(QUrl::FullyDecoded) : path;
}

// The data's own plain text; QMimeData::text() would make one from its URLs.
std::optional<QString> plainText(const QMimeData &data)
{
    if (!data.hasFormat(QStringLiteral("text/plain")) && !data.hasFormat(QStringLiteral("text/plain;charset=utf-8")))
        return std::nullopt;
    return data.text();
}

} // namespace

QStringList make_temp_fl(const QStringList &paths)
{
    if (paths.isEmpty())
        return paths;
    const QString folder = mk_temp();
    try {
        ensure_directory_exists(folder);
    } catch (const InternalError &error) {
        log_line(QStringLiteral("no temporary copies of %1 files: %2").arg(paths.size()).arg(error.reason()));
        return {};
    }

    QStringList names;
    names.reserve(paths.size());
    for (const QString &path : paths)
        names << path_basename(normalized_path(path));
    // Numbered subfolders never take a name that a copy needs directly in the folder.
    const QSet<QString> topLevelNames(names.cbegin(), names.cend());
    QSet<QString> placed;
    QHash<QString, int> lastSubfolder;

    QStringList copies;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &name = names.at(i);
        if (name.isEmpty() || name == QLatin1String("/") || name == QLatin1String("..")
            || name == QLatin1String(".")) {
            log_line(QStringLiteral("unable to copy %1: it names no file").arg(paths.at(i)));
            continue;
        }
        QString into = folder;
        if (placed.contains(name)) {
            int number = lastSubfolder.value(name, 1) + 1;
            while (topLevelNames.contains(QString::number(number)))
                ++number;
            lastSubfolder.insert(name, number);
            into = folder + QLatin1Char('/') + QString::number(number);
            mk_dirs(into);
        } else {
            placed.insert(name);
        }
        const QString copy = into + QLatin1Char('/') + name;
        // A URL keeps cp_file from expanding "${…}" or "~" in the file's name.
        if (!cp_file(paths.at(i), QUrl::fromLocalFile(copy)))
            log_line(QStringLiteral("unable to copy %1 to %2").arg(paths.at(i), copy));
        copies << copy;
    }
    remember_handed_copies(folder, copies);
    return copies;
}

std::optional<QUrl> serviceLink(const QMimeData &data)
{
    if (const std::optional<MYURLLink> link = Pasteboard(&data).URLLink())
        return link->url;
    return std::nullopt;
}

QStringList serviceFileList(const QMimeData &data)
{
    // The board leaves other hosts' files out; whoever sent them hears why.
    if (data.hasUrls() && data.data(QStringLiteral("text/uri-list")).size() <= kUriListMaxBytes) {
        for (const QUrl &url : data.urls()) {
            if (url.isLocalFile() && !localFilePath(url))
                refuseLink(url);
        }
    }
    return Pasteboard(&data).fileList().value_or(QStringList());
}

std::unique_ptr<QMimeData> pasteboardFromArguments(const QStringList &items)
{
    QList<QUrl> urls;
    QStringList lines;
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        if (item.startsWith(QLatin1Char('/'))) {
            if (path_exists(item))
                urls << QUrl::fromLocalFile(item);
            else
                lines << item;
            continue;
        }
        const QUrl url(item, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            lines << item;
        else if (!url.isLocalFile() || path_exists(url.toLocalFile()))
            urls << url;
        else
            lines << item;
    }
    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty())
        data->setUrls(urls);
    if (!lines.isEmpty())
        data->setText(lines.join(QLatin1Char('\n')));
    return data;
}

ManualJobSources::ManualJobSources(ProcessPDFFiles processPDFFiles, Settings &settings, QObject *parent)
    : QObject(parent), m_processPDFFiles(std::move(processPDFFiles)), m_settings(settings)
{
}

void ManualJobSources::choosePDFFiles()
{
    emit activateRequested();
    const std::optional<QStringList> chosen = messagesPort().chooseOpenPaths({QStringLiteral("pdf")});
    if (!chosen)
        return;
    processLater(make_temp_fl(*chosen));
}

void ManualJobSources::printForemostDocument()
{
    AppleScript *script = ASGlue::sharedInstance();
    const QString path = script ? withoutFileScheme(f(script->executeSubroutine(QStringLiteral("printForemost"), {}))) : QString();
    // Printing nothing is not a success to keep quiet about.
    if (path.isEmpty()) {
        log_line(QStringLiteral("no document to print: give files"));
        return;
    }
    // The document's own file: it lies outside the spool, so the job loop leaves it in place.
    m_processPDFFiles({path}, defaultDestination());
}

void ManualJobSources::printDocuments(const QVariantList &files)
{
    for (const QVariant &item : files) {
        const QString path = withoutFileScheme(f(item));
        if (path.isEmpty())
            continue;
        if (path_extension(path) == QLatin1String("pdf")) {
            const QStringList copy = make_temp_fl({path});
            if (!copy.isEmpty())
                m_processPDFFiles(copy, defaultDestination());
        } else {
            printAS(path);
        }
    }
}

void ManualJobSources::printAS(const QString &path)
{
    ASGlue::run(QStringLiteral("printFile"), {path});
    // The application needs a moment to hand its job to the printer before the next one comes.
    sleep_main_loop(2);
}

void ManualJobSources::handleFromService(const QMimeData &pasteboard)
{
    std::optional<QUrl> link = serviceLink(pasteboard);
    const std::optional<QString> plain = plainText(pasteboard);
    if (!link && plain) {
        const QString text = trim(*plain);
        const QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && url.isValid())
            link = url;
    }
    if (link) {
        const std::optional<QString> path = localPathOf(*link);
        if (!path) {
            refuseLink(*link);
            return;
        }
        if (path->isEmpty()) {
            log_line(QStringLiteral("service: %1 names nothing to print").arg(link->toDisplayString(QUrl::RemoveUserInfo)));
            return;
        }
        processLater({*path});
        return;
    }
    const QStringList files = serviceFileList(pasteboard);
    if (!files.isEmpty())
        processLater(files);
}

void ManualJobSources::processLater(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Not inside the dialog or the service call that handed the files over.
    QTimer::singleShot(0, this, [this, paths] { m_processPDFFiles(paths, QString()); });
}

QString ManualJobSources::defaultDestination() const
{
    return m_settings.stringForKey(QString(setting_keys::destination_name));
}
