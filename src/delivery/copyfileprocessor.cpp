#include "delivery/copyfileprocessor.h"

#include "delivery/namepattern.h"
#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/mainloop.h"
#include "foundation/messagesport.h"
#include "foundation/pathnames.h"
#include "foundation/tempdir.h"
#include "store/destinationitem.h"
#include "workflows/pdfoperations.h"
#include "workflows/workflowrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <typeinfo>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Separates the printing user from the document's name in spool job names.
constexpr QLatin1String jobMarker("-D3F2UG-");
constexpr QLatin1String untitledName("Untitled");

// The spool folder of the print backend: <shared>/tolvaran_spool, the shared folder being
// $TOLVARAN_SHARED_DIR or /var/spool/tolvaran.
QString spoolDirectory()
{
    QString shared = QString::fromUtf8(qgetenv("TOLVARAN_SHARED_DIR"));
    if (shared.isEmpty())
        shared = QStringLiteral("/var/spool/tolvaran");
    return QDir::cleanPath(shared + QStringLiteral("/tolvaran_spool"));
}

bool liesInSpool(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return absolute.startsWith(spoolDirectory() + QLatin1Char('/'));
}

// Anything at the path, a dangling symbolic link included.
bool somethingAt(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Destinations go to cp_file as file URLs: a path text would be expanded there, and a "${…}" or
// "%" in a document's title must stay a name, not become a path.
QVariant literalPath(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

qsizetype utf8Length(const QString &text)
{
    return text.toUtf8().size();
}

// The longest start of the text that fits in the budget of UTF-8 bytes, cut between characters
// as a reader sees them, or between code points when the first such character alone is too long.
QString cutToBytes(const QString &text, qsizetype budget)
{
    if (utf8Length(text) <= budget)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype atGrapheme = 0;
    qsizetype atCodePoint = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char16_t unit = text.at(i).unicode();
        // A lone surrogate is written as U+FFFD, three bytes.
        const qsizetype needed = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        if (bytes + needed > budget)
            break;
        bytes += needed;
        i += width;
        atCodePoint = i;
        graphemes.setPosition(i);
        if (graphemes.isAtBoundary())
            atGrapheme = i;
    }
    return text.left(atGrapheme > 0 ? atGrapheme : atCodePoint);
}

// The name cut to the byte limit with its extension kept; an extension too long to keep with at
// least one character before it is no extension worth keeping, and is cut like the rest.
QString fitName(const QString &name, qsizetype limit = CopyFileProcessor::maxFileNameBytes)
{
    if (utf8Length(name) <= limit)
        return name;
    const QString extension = path_extension(name);
    if (!extension.isEmpty()) {
        const QString suffix = QLatin1Char('.') + extension;
        const QString stem = name.left(name.size() - suffix.size());
        const QString cut = cutToBytes(stem, limit - utf8Length(suffix));
        if (!cut.isEmpty())
            return cut + suffix;
    }
    return cutToBytes(name, limit);
}

// Characters that cannot stand in a delivered name, with what takes their place. NUL cannot be
// in any file name at all and is dropped.
QString replaceUnsafeCharacters(QString name)
{
    static constexpr std::array<std::pair<char16_t, char16_t>, 9> table = {{
        {u'/', u';'}, {u'?', u'.'}, {u'<', u'('}, {u'>', u')'}, {u'\\', u';'},
        {u':', u';'}, {u'*', u'#'}, {u'|', u';'}, {u'"', u'\''},
    }};
    for (const auto &[from, to] : table)
        name.replace(QChar(from), QChar(to));
    name.remove(QChar(u'\0'));
    // A lone surrogate reaches the disk as U+FFFD; say so in the name too, so resultFile matches.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            name[i] = QChar::ReplacementCharacter;
    }
    return name;
}

// A name that is one plain component a folder can hold, as it stands.
bool usableAsIs(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'))
        && utf8Length(name) <= CopyFileProcessor::maxFileNameBytes;
}

// Whether the name produced by a pattern ends in an extension; a last part that is nothing but
// one (".pdf", after an empty title or a title ending in "/") has it too, so it is not doubled.
bool hasExtension(const QString &name)
{
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return !path_extension(last).isEmpty() || (last.size() > 1 && last.startsWith(QLatin1Char('.')));
}

// A name made from the job never hides the delivered file: its leading dots go, as the print
// backend drops them from spool names. A name that is nothing but an extension (".pdf") keeps one
// dot, so that it is completed as such.
QString withoutLeadingDots(const QString &name)
{
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == u'.')
        ++start;
    if (start == 0)
        return name;
    const QString rest = name.mid(start);
    return rest.contains(QLatin1Char('.')) ? rest : QLatin1Char('.') + rest;
}

// A name the pattern ends in ".pdf" for a PostScript job would call its bytes what they are not;
// it ends in the job's own extension instead.
QString withPostScriptExtension(const QString &name, const QString &jobExtension)
{
    if (jobExtension.compare(QLatin1String("ps"), Qt::CaseInsensitive) != 0
        || path_extension(name).compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return name;
    return name.left(name.size() - 3) + jobExtension;
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The target with the prepared file's extension in place of its own, when they differ.
QString withExtensionOf(const QString &target, const QString &prepared)
{
    const QString extension = path_extension(prepared);
    if (extension.isEmpty() || extension == path_extension(target))
        return target;
    const QString name = fitName(path_basename_noext(target) + QLatin1Char('.') + extension);
    return joinPath(path_dirname(target), name);
}

// mk_unique_filename's choice, kept within the name limit: a name already at the limit has no
// room for " N", so its stem gives way (or the whole name, when the extension fills the limit).
QString freeNameBeside(const QString &target)
{
    constexpr qsizetype limit = CopyFileProcessor::maxFileNameBytes;
    const QString candidate = mk_unique_filename(target);
    if (utf8Length(path_basename(candidate)) <= limit)
        return candidate;
    const QString name = path_basename(target);
    const QString stem = path_basename_noext(target);
    const QString extension = path_extension(target);
    for (qint64 n = 1;; ++n) {
        const QString number = QLatin1Char(' ') + QString::number(n);
        const QString suffix = number + QLatin1Char('.') + extension;
        const QString cutStem = cutToBytes(stem, limit - utf8Length(suffix));
        const QString numbered =
            cutStem.isEmpty() ? cutToBytes(name, limit - utf8Length(number)) + number : cutStem + suffix;
        const QString path = joinPath(path_dirname(target), numbered);
        if (!somethingAt(path))
            return path;
    }
}

// Puts a copy of the source at the destination, replacing the file there only once the copy is
// complete, so a failed copy leaves the old file as it was.
bool replaceWithCopy(const QString &source, const QString &destination)
{
    const QString staging = QStringLiteral(".tolvaran-partial-%1.tmp").arg(::getpid());
    const QString staged = mk_unique_filename(joinPath(path_dirname(destination), staging));
    if (!cp_file(source, literalPath(staged)))
        return false;
    if (mv_file(staged, destination))
        return true;
    rm_file(staged);
    return false;
}

// A hidden name in the folder for a copy on its way to its name there.
QString hiddenNameIn(const QString &folder)
{
    return joinPath(folder, QStringLiteral(".tolvaran-partial-%1-%2.tmp")
                                .arg(::getpid())
                                .arg(QString::number(QRandomGenerator::global()->generate64(), 36)));
}

// The bytes of a delivery, written into the folder they go to before they have a name there: an
// unnamed file where the file system offers one (a kill leaves nothing behind), else a hidden
// file. Dropped unless named. Created with the permissions the user's new files get.
class UnnamedCopy
{
public:
    UnnamedCopy(const QString &folder, const std::function<bool(int)> &writeInto) : m_folder(folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        for (int attempt = 0; m_fd < 0 && attempt < 8; ++attempt) {
            // No unnamed files here (or not on this kernel): a hidden name stands in.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != EEXIST)
                return;
            m_hidden = hiddenNameIn(folder);
            m_fd = ::open(QFile::encodeName(m_hidden).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        }
        if (m_fd < 0)
            return;
        m_written = writeInto(m_fd);
        const int error = errno;
        // A hidden file is named by its path from here on; an unnamed one stays open until named.
        if (!m_hidden.isEmpty())
            m_written = ::close(std::exchange(m_fd, -1)) == 0 && m_written;
        if (!m_written)
            drop();
        errno = error;
    }
    ~UnnamedCopy() { drop(); }
    UnnamedCopy(const UnnamedCopy &) = delete;
    UnnamedCopy &operator=(const UnnamedCopy &) = delete;

    const QString &folder() const { return m_folder; }
    bool isWritten() const { return m_written; }

    // Gives the copy the name: without replacing anything there, or replacing the file there.
    // errno tells why not (EEXIST: the name is taken).
    bool name(const QString &destination, bool replace)
    {
        if (!m_written)
            return false;
        if (m_hidden.isEmpty()) {
            // An unnamed file gets a name of its own only by a link, which never replaces: a
            // replacement goes through a hidden name.
            if (!replace)
                return linkTo(destination);
            const QString hidden = hiddenNameIn(m_folder);
            if (!linkTo(hidden))
                return false;
            m_hidden = hidden;
            ::close(std::exchange(m_fd, -1));
        }
        if (!claim(destination, replace))
            return false;
        m_hidden.clear();
        return true;
    }

private:
    bool linkTo(const QString &destination)
    {
        // By the descriptor itself where we may, else by its name in /proc.
        const QByteArray to = QFile::encodeName(destination);
        bool linked = ::linkat(m_fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0;
        if (!linked && (errno == ENOENT || errno == EPERM)) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
        }
        if (linked)
            ::close(std::exchange(m_fd, -1));
        return linked;
    }

    // The hidden file takes the name; where the file system cannot rename without replacing, a
    // hard link claims the name just as atomically.
    bool claim(const QString &destination, bool replace)
    {
        const QByteArray from = QFile::encodeName(m_hidden);
        const QByteArray to = QFile::encodeName(destination);
        if (replace)
            return ::rename(from.constData(), to.constData()) == 0;
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        if (::link(from.constData(), to.constData()) != 0)
            return false;
        ::unlink(from.constData());
        return true;
    }

    void drop()
    {
        const int error = errno;
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
        if (!m_hidden.isEmpty())
            ::unlink(QFile::encodeName(std::exchange(m_hidden, QString())).constData());
        errno = error;
    }

    QString m_folder;
    int m_fd = -1;
    QString m_hidden;
    bool m_written = false;
};

// A delivered file is a new file of the user's: spool jobs are private to their owner (0600), but
// what lands in the user's folders gets the permissions the user's other new files get.
void giveNewFilePermissions(const QString &path)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

} // namespace

CopyFileProcessor::CopyFileProcessor(QObject *parent) : QObject(parent) { }

CopyFileProcessor::~CopyFileProcessor() = default;

void CopyFileProcessor::notifySucessTitle(const QString &text, const QString &path) const
{
    const QString title = QStringLiteral("Tolvaran");
    if (path.isEmpty())
        messagesPort().displayNotification(title, text);
    else
        messagesPort().displayDeliveryNotification(title, text, path);
}

QString CopyFileProcessor::outputDir()
{
    return DestinationItem::outputFolder(m_config);
}

QString CopyFileProcessor::filledPattern() const
{
    // The fallback is made only when needed: the login name costs a look into the user database.
    const auto contextText = [this](const char *key, const auto &fallback) {
        const QVariant value = m_context.value(QString::fromLatin1(key));
        return value.isValid() && !value.isNull() ? value.toString() : QString(fallback());
    };
    QString title = contextText("TITLE", [] { return QStringLiteral("Unknown"); });
    // A job without its own title is titled by its spool name; the user part is not the title.
    const qsizetype marker = title.indexOf(jobMarker);
    if (marker >= 0)
        title = title.mid(marker + jobMarker.size());
    if (title.isEmpty())
        title = QString(untitledName);
    if (isExtendedPattern(m_name_pattern))
        return expandNamePattern(m_name_pattern, jobNameFields(m_context, title, m_destinationId, m_jobFile));

    QString result = m_name_pattern;
    result.replace(QStringLiteral("%t"), title);
    if (result.contains(QLatin1String("%u")))
        result.replace(QStringLiteral("%u"), contextText("USER", [] { return user_name(); }));
    result.replace(QStringLiteral("%h"), contextText("HOST", [] { return QStringLiteral("localhost"); }));
    return result;
}

QString CopyFileProcessor::sanitizeName(const QString &name) const
{
    QString shortened = name;
    const qsizetype marker = shortened.indexOf(jobMarker);
    if (marker >= 0)
        shortened = shortened.mid(marker + jobMarker.size());
    else if (m_name_pattern.isEmpty() && usableAsIs(name))
        return name;

    const QString extension = path_extension(shortened);
    QString result = shortened;
    if (!m_name_pattern.isEmpty()) {
        result = filledPattern();
        // Without a job extension there is nothing to add: a bare trailing dot helps nobody.
        if (!hasExtension(result) && !extension.isEmpty())
            result += QLatin1Char('.') + extension;
        result = withPostScriptExtension(result, extension);
    }
    result = replaceUnsafeCharacters(result);
    // A pattern may make a hidden file on purpose; a title or a job's name may not.
    if (!m_name_pattern.startsWith(QLatin1Char('.')))
        result = withoutLeadingDots(result);

    const QString cleanExtension = replaceUnsafeCharacters(extension);
    const QString suffix = cleanExtension.isEmpty() ? QString() : QLatin1Char('.') + cleanExtension;
    // Nothing left but dots, or nothing but an extension (a job named only by its user).
    if (std::all_of(result.cbegin(), result.cend(), [](QChar c) { return c == u'.'; }))
        result = QString(untitledName) + suffix;
    else if (result.startsWith(QLatin1Char('.')) && result.indexOf(QLatin1Char('.'), 1) < 0)
        result = QString(untitledName) + result;
    result = fitName(result);
    if (!usableAsIs(result))
        result = fitName(QString(untitledName) + suffix);
    return usableAsIs(result) ? result : QString(untitledName);
}

bool CopyFileProcessor::isPlainCopyProcessor() const
{
    return typeid(*this) == typeid(CopyFileProcessor);
}

bool CopyFileProcessor::is_running() const
{
    if (m_runningCheck)
        return m_runningCheck();
    sleep_main_loop(0);
    return true;
}

QString CopyFileProcessor::newTemporaryFolder()
{
    try {
        return ensure_directory_exists(mk_temp());
    } catch (const InternalError &error) {
        log_line(QStringLiteral("no temporary folder for the delivery: %1").arg(error.reason()));
        return {};
    }
}

bool CopyFileProcessor::copyTo(const QString &source, const QString &destination)
{
    if (cp_file(source, literalPath(destination)))
        return true;
    log_line(QStringLiteral("unable to copy %1 to %2").arg(source, destination));
    return false;
}

QString CopyFileProcessor::preparedForCompression(const QString &jobPath) const
{
    if (m_jobIsPrivateCopy || liesInSpool(jobPath)) {
        compress_pdf(jobPath, true);
        return jobPath;
    }
    // A document the user handed us is never rewritten: compress a copy of it.
    try {
        const QString folder = ensure_directory_exists(mk_temp());
        const QString copy = joinPath(folder, path_basename(jobPath));
        if (!cp_file(jobPath, literalPath(copy))) {
            log_line(QStringLiteral("unable to copy %1 for compression, delivering it uncompressed").arg(jobPath));
            return jobPath;
        }
        compress_pdf(copy, true);
        return copy;
    } catch (const InternalError &error) {
        log_line(QStringLiteral("%1, delivering %2 uncompressed").arg(error.reason(), jobPath));
        return jobPath;
    }
}

bool CopyFileProcessor::processFile(const QString &path)
{
    try {
        if (!file_exists(path)) {
            log_line(QStringLiteral("job file %1 is missing, nothing delivered").arg(path));
            return false;
        }
        m_jobFile = path;
        const QString name = sanitizeName(path_basename(path));
        const QString folder = outputDir();
        if (folder.isEmpty())
            return false;
        QString target = joinPath(folder, name);

        QString prepared = path;
        if (m_do_compress)
            prepared = preparedForCompression(prepared);
        if (!m_tranform.isEmpty()) {
            prepared = execute_filter(prepared, m_tranform);
            target = withExtensionOf(target, prepared);
        }

        return copyTempFile(prepared, target);
    } catch (const InternalError &error) {
        log_line(QStringLiteral("job %1 not delivered: %2").arg(path, error.reason()));
    } catch (const std::exception &error) {
        log_line(QStringLiteral("job %1 not delivered: %2").arg(path, QString::fromUtf8(error.what())));
    }
    return false;
}

bool CopyFileProcessor::processCheckedJob(const CheckedJob &job)
{
    // Compression and filters work on a file, and the other kinds hand one on.
    if (!isPlainCopyProcessor() || m_do_compress || !m_tranform.isEmpty() || patternReadsJobFile(m_name_pattern)) {
        const QString copy = job.privateCopy ? job.privateCopy() : QString();
        if (copy.isEmpty())
            return false;
        // Ours alone: compression may rewrite it where it is.
        m_jobIsPrivateCopy = true;
        const bool delivered = processFile(copy);
        m_jobIsPrivateCopy = false;
        return delivered;
    }
    try {
        const QString folder = outputDir();
        if (folder.isEmpty())
            return false;
        return placeCopy({job.path, job.writeInto}, joinPath(folder, sanitizeName(path_basename(job.path))));
    } catch (const InternalError &error) {
        log_line(QStringLiteral("job %1 not delivered: %2").arg(job.path, error.reason()));
    } catch (const std::exception &error) {
        log_line(QStringLiteral("job %1 not delivered: %2").arg(job.path, QString::fromUtf8(error.what())));
    }
    return false;
}

bool CopyFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    return placeCopy({preparedPath, {}}, targetPath);
}

bool CopyFileProcessor::placeCopy(const CopySource &source, const QString &targetPath)
{
    const QString &preparedPath = source.path;
    QString deliveredPath;
    const bool ask = m_config.value(QStringLiteral("ask_to_confim")).toBool();
    if (ask) {
        const std::optional<QString> chosen = messagesPort().chooseSavePath(targetPath, QString());
        if (!chosen || chosen->isEmpty()) {
            m_cancelled = true;
            return false;
        }
        deliveredPath = *chosen;
    } else if (!source.writeInto) {
        ensure_dirname_exists(targetPath);
    }
    // The copy takes its name only once it is complete, and never from something else; a name
    // that was free at the look but taken by then is met by the rules for a taken name.
    constexpr int attempts = 8;
    bool copied = false;
    // Why writing the job's bytes failed, for the log: a full or read-only folder says so. (The
    // copy of a file keeps no reliable errno through its clean-up, so it says nothing more.)
    int failure = 0;
    std::optional<UnnamedCopy> bytes;
    if (source.writeInto && !ask) {
        // The bytes first: a folder that is not there is made when they find none. Then the name
        // as it is, since a link never takes a name that is there; a taken one gets the rules.
        bytes.emplace(path_dirname(targetPath), source.writeInto);
        if (!bytes->isWritten() && (errno == ENOENT || errno == ENOTDIR)) {
            ensure_dirname_exists(targetPath);
            bytes.emplace(path_dirname(targetPath), source.writeInto);
        }
        deliveredPath = targetPath;
        copied = bytes->name(targetPath, false);
        failure = copied ? 0 : errno;
    }
    const bool nameTaken = bytes && bytes->isWritten() && !copied && errno == EEXIST;
    for (int attempt = 0; attempt < attempts && !copied && (!bytes || nameTaken); ++attempt) {
        bool replace = false;
        if (ask) {
            // A folder picked in the panel is never removed to make room.
            if (directory_exists(deliveredPath)) {
                log_line(QStringLiteral("unable to save %1 as %2: a folder is there").arg(preparedPath, deliveredPath));
                m_resultFile = deliveredPath;
                return false;
            }
            replace = somethingAt(deliveredPath);
        } else if (!somethingAt(targetPath)) {
            deliveredPath = targetPath;
        } else if (m_do_overwrite && !directory_exists(targetPath)) {
            deliveredPath = targetPath;
            replace = true;
        } else {
            deliveredPath = freeNameBeside(targetPath);
        }
        if (source.writeInto) {
            // Written once, into the folder; each name tried is then only a link or a rename.
            if (!bytes || bytes->folder() != path_dirname(deliveredPath))
                bytes.emplace(path_dirname(deliveredPath), source.writeInto);
            if (!bytes->isWritten()) {
                failure = errno;
                break;
            }
            copied = bytes->name(deliveredPath, replace);
            failure = copied ? 0 : errno;
        } else {
            copied = replace ? replaceWithCopy(preparedPath, deliveredPath) : cp_file(preparedPath, literalPath(deliveredPath));
        }
        if (copied || replace || !somethingAt(deliveredPath))
            break;
    }
    if (!copied && failure != 0)
        log_line(QStringLiteral("unable to copy %1 to %2: %3").arg(preparedPath, deliveredPath, qt_error_string(failure)));
    else if (!copied)
        log_line(QStringLiteral("unable to copy %1 to %2").arg(preparedPath, deliveredPath));
    else if (!source.writeInto)
        giveNewFilePermissions(deliveredPath);
    m_resultFile = deliveredPath;
    if (copied && isPlainCopyProcessor())
        notifySucessTitle(QCoreApplication::translate("CopyFileProcessor", "File Copied"), deliveredPath);
    return copied;
}
