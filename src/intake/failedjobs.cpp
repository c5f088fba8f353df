/*
 * Keeps documents that could not be delivered in one folder, each beside an information file of
 * the same name plus ".info", and lists, removes and announces them. A spool job is moved there by
 * keep(), a loose document copied by keepCopy(); both pick a free name, write the document, then
 * its information, and undo what they wrote if a later step fails. The folder itself is the only
 * record: jobs() reads it anew on each call, and the information files are told apart by their
 * suffix.
 */
#include "intake/failedjobs.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/pathnames.h"
#include "intake/spoolfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString infoSuffix = QStringLiteral(".info");
// announce() shows only what follows this marker in a title.
const QString jobMarker = QStringLiteral("-D3F2UG-");

// Something at the path, a dangling link included.
bool taken(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A name in the folder that is free for the job and for its information file: "name.ext", then
// "name 1.ext", "name 2.ext" …
QString freePath(const QString &folder, const QString &name)
{
    // For "scan.pdf" the extension "pdf" and its dot are cut off, leaving "scan"; if that name is
    // taken the next tries are "scan 1.pdf" and "scan 2.pdf". A leftover "scan.pdf.info" alone
    // also makes "scan.pdf" count as taken, so a job is not paired with another's information.
    const QString extension = path_extension(name);
    const QString stem = extension.isEmpty() ? name : name.chopped(extension.size() + 1);
    QString candidate = folder + QLatin1Char('/') + name;
    for (int number = 1; taken(candidate) || taken(candidate + infoSuffix); ++number)
        candidate = folder + QLatin1Char('/') + stem + QLatin1Char(' ') + QString::number(number)
            + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    return candidate;
}

// Creates the file for its owner alone and refuses a path where something exists, a link included,
// so nothing is overwritten. True means all bytes were written and synced; otherwise the partial
// file is removed. Empty bytes give an empty file.
bool writeNew(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than offered, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    const bool complete = done == bytes.size() && ::fsync(fd) == 0;
    // close() stands first in the condition so that it runs in either case, and its result counts
    // because some file systems report a write error only then.
    if (::close(fd) != 0 || !complete) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}

// Copies the regular file at source (never through a link) into a new file at target, durably.
bool copyNew(const QString &source, const QString &target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status;
    // Checks the file that was opened rather than the path, which could have come to mean
    // something else in between. errno is set because keepCopy() logs it as the reason.
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    const QByteArray to = QFile::encodeName(target);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A count of 0 is the end of the file, a negative one a read error; only the first
            // makes the copy complete.
            copied = count == 0;
            break;
        }
        if (!writeAll(out, buffer, size_t(count))) {
            copied = false;
            break;
        }
    }
    copied = copied && ::fsync(out) == 0;
    // close() and unlink() may overwrite errno, so the cause of the failure is put aside and
    // restored for the caller's message.
    const int savedError = errno;
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied) {
        ::unlink(to.constData());
        errno = savedError;
    }
    return copied;
}

QByteArray titleLine(const QString &title)
{
    QString line = title;
    // The information is made of lines, so a line break in the title would otherwise start a line
    // of its own.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return "TITLE=" + line.toUtf8() + '\n';
}

} // namespace

FailedJobs::FailedJobs(const QString &folder) : m_folder(folder) { }

// Cleaned in both cases, because contains() compares it as text with the folder of a cleaned path.
QString FailedJobs::folder() const
{
    return m_folder.isEmpty() ? QDir::cleanPath(get_env(QStringLiteral("APP_SUPPORT")) + QStringLiteral("/Failed Jobs"))
                              : QDir::cleanPath(m_folder);
}

// Moves a spool job into the folder and gives its new path, or an empty string when it was not
// kept. The spool copy is removed last, after document and information are both in place, so a
// failure before that leaves the job in the spool.
QString FailedJobs::keep(SpoolJob &job, const QString &title, const QString &reason)
{
    if (job.status() != SpoolJob::Status::Ready)
        return {};
    const QString where = folder();
    if (!mk_dirs(where)) {
        log_line(QStringLiteral("unable to keep failed job %1: cannot create %2").arg(job.path(), where));
        return {};
    }
    // Set each time, so that a folder which already existed with wider permissions is also
    // narrowed to its owner.
    QFile::setPermissions(where, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString kept = freePath(where, job.name());
    if (!job.copyTo(kept)) {
        log_line(QStringLiteral("unable to keep failed job %1 as %2 (%3)")
                     .arg(job.path(), kept, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    QByteArray info = job.infoText();
    // A title the job brought itself is left as it is. Otherwise one is added on its own line:
    // "USER=ann" without a final line break becomes "USER=ann", then "TITLE=Letter".
    if (!job.info().contains(QStringLiteral("TITLE"))) {
        if (!info.isEmpty() && !info.endsWith('\n'))
            info += '\n';
        info += titleLine(title);
    }
    if (!writeNew(kept + infoSuffix, info)) {
        log_line(QStringLiteral("unable to keep the information of failed job %1 as %2").arg(job.path(), kept + infoSuffix));
        rm_file(kept);
        return {};
    }
    // Kept twice would be delivered twice: the spool copy must go, or the kept one does.
    if (!job.remove()) {
        rm_file(kept);
        rm_file(kept + infoSuffix);
        return {};
    }
    log_line(QStringLiteral("job %1 not delivered (%2), kept as %3").arg(job.path(), reason, kept));
    return kept;
}

// Like keep(), but for a plain file: the file at copy is not removed here, whatever the outcome,
// and the information consists of the title alone.
QString FailedJobs::keepCopy(const QString &copy, const QString &title, const QString &reason)
{
    const QString where = folder();
    if (!mk_dirs(where)) {
        log_line(QStringLiteral("unable to keep the copy %1 of a failed document: cannot create %2").arg(copy, where));
        return {};
    }
    QFile::setPermissions(where, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString kept = freePath(where, path_basename(copy));
    if (!copyNew(copy, kept)) {
        log_line(QStringLiteral("unable to keep the copy %1 of a failed document as %2 (%3)")
                     .arg(copy, kept, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    if (!writeNew(kept + infoSuffix, titleLine(title))) {
        log_line(QStringLiteral("unable to keep the information of the failed document %1 as %2").arg(copy, kept + infoSuffix));
        rm_file(kept);
        return {};
    }
    log_line(QStringLiteral("document copy %1 not delivered (%2), kept as %3").arg(copy, reason, kept));
    return kept;
}

QStringList FailedJobs::jobs() const
{
    const QString where = folder();
    struct Entry
    {
        QString path;
        struct timespec modified;
    };
    QList<Entry> entries;
    const QStringList names = QDir(where).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        struct stat status;
        const QString path = where + QLatin1Char('/') + name;
        // Information files are not jobs, and a file that vanished since the listing is passed
        // over. The sort is stable and the names came in order, so equal times stay sorted by
        // name.
        if (!name.endsWith(infoSuffix) && ::stat(QFile::encodeName(path).constData(), &status) == 0)
            entries.append({path, status.st_mtim});
    }
    // In the order they failed, which is the order they were printed in.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.modified.tv_sec != b.modified.tv_sec ? a.modified.tv_sec < b.modified.tv_sec : a.modified.tv_nsec < b.modified.tv_nsec;
    });
    QStringList found;
    for (const Entry &entry : std::as_const(entries))
        found << entry.path;
    return found;
}

// Judges the path by its text and does not ask whether the file exists. Cleaning it first means
// "Failed Jobs/../a.pdf" is not taken for a file of the folder; files in subfolders are refused
// too.
bool FailedJobs::contains(const QString &path) const
{
    return !path.endsWith(infoSuffix) && path_dirname(QDir::cleanPath(path)) == folder();
}

bool FailedJobs::remove(const QString &path)
{
    if (!contains(path))
        return false;
    // The result speaks for the document alone; a job without an information file is removed just
    // the same.
    const bool removed = rm_file(path);
    if (taken(path + infoSuffix))
        rm_file(path + infoSuffix);
    return removed;
}

int FailedJobs::clear()
{
    int removed = 0;
    for (const QString &path : jobs()) {
        if (remove(path))
            ++removed;
    }
    // The second pass takes information files that have no document beside them, which jobs() does
    // not list. They are not counted in the result.
    const QString where = folder();
    const QStringList leftovers = QDir(where).entryList({QStringLiteral("*") + infoSuffix}, QDir::Files | QDir::NoSymLinks);
    for (const QString &name : leftovers)
        rm_file(where + QLatin1Char('/') + name);
    if (removed > 0)
        log_line(QStringLiteral("%1 failed job(s) cleared from %2").arg(removed).arg(where));
    return removed;
}

void FailedJobs::announce(const QString &title, const QString &reason, bool kept)
{
    QString document = title;
    // Everything up to and including the first marker is dropped, so "7-D3F2UG-Letter" is shown as
    // "Letter"; a title without it is shown whole.
    if (const qsizetype marker = document.indexOf(jobMarker); marker >= 0)
        document = document.mid(marker + jobMarker.size());
    // The user chose not to save it: nothing failed.
    if (reason == cancelledReason()) {
        // Recognised by comparing texts, so a caller reporting a cancelled job must pass exactly
        // what cancelledReason() returns.
        messagesPort().displayNotification(document, kept ? QCoreApplication::translate("FailedJobs", "not delivered: cancelled, kept in Failed Jobs")
                                                           : QCoreApplication::translate("FailedJobs", "not delivered: cancelled"));
        return;
    }
    // Both values go into one arg() call, so a title that itself contains "%2" is not filled in
    // with the reason.
    QString text = QCoreApplication::translate("FailedJobs", "\"%1\": %2.").arg(document, reason);
    if (kept)
        text += QCoreApplication::translate("FailedJobs", " It is kept in Failed Jobs until Retry delivers it.");
    messagesPort().displayNotification(QCoreApplication::translate("FailedJobs", "Delivery failed"), text);
}
