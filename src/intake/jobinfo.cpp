/*
 * Turns the text of a job's information file into a key map and derives the job's title from it.
 * Reading is bounded: the descriptor is read to slightly past a limit, cut back to whole lines,
 * then decoded and split into pairs. The title falls back to the job's file name, and the context
 * is the same map with that title filled in.
 */
#include "intake/jobinfo.h"

#include "foundation/pathnames.h"
#include "foundation/string_ext.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString titleKey = QStringLiteral("TITLE");

// Reads up to limit bytes from an open descriptor, retrying interrupted reads.
QByteArray readUpTo(int fd, qint64 limit)
{
    QByteArray bytes;
    char buffer[16 * 1024];
    while (bytes.size() < limit) {
        // Reads whole buffers, so the result can pass the limit: with a limit of 65537, four full
        // reads give 65536 and a fifth may bring it to 81920. The caller cuts the surplus.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Ends at end of file and on errors, including a non-blocking descriptor with no data yet;
        // what was read so far is still returned.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

} // namespace

QVariantMap parse_info(const QByteArray &text)
{
    QVariantMap info;
    const QString decoded = QString::fromUtf8(text);
    // The views point into decoded, which must therefore outlive the loop.
    for (QStringView line : QStringView(decoded).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        // Covers both a missing "=" (-1) and a line that starts with one (0). Only the first "="
        // splits, so "A=b=c" gives the key "A" and the value "b=c".
        if (equals <= 0)
            continue;
        const QString key = trim(line.left(equals).toString());
        const QString value = trim(line.mid(equals + 1).toString());
        // Checked again after trimming, since a key or value of spaces alone is empty only now.
        if (key.isEmpty() || value.isEmpty())
            continue;
        info.insert(key, value);
    }
    return info;
}

QByteArray read_info_text(int fd)
{
    // The one byte beyond the limit shows whether the text is longer and whether its last line
    // ended exactly there.
    const QByteArray bytes = readUpTo(fd, maxInfoFileBytes + 1);
    if (bytes.size() <= maxInfoFileBytes)
        return bytes;
    // If no line feed lies within the limit, lastIndexOf gives -1 and the text is cut to nothing.
    QByteArray kept = bytes.left(maxInfoFileBytes);
    // A line is complete only when its line feed came within the limit.
    if (bytes.at(maxInfoFileBytes) != '\n')
        kept.truncate(kept.lastIndexOf('\n') + 1);
    return kept;
}

QVariantMap read_info(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Non-blocking, so that a FIFO put in a file's place cannot stop the loop.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QVariantMap info;
    struct stat status;
    // Checks the opened file, not the path, so the file that is tested is the one that is read.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        info = parse_info(read_info_text(fd));
    ::close(fd);
    return info;
}

QString job_title(const QString &jobPath, const QVariantMap &info)
{
    const QString title = info.value(titleKey).toString();
    if (!title.isEmpty())
        return title;
    const QString name = path_basename(jobPath);
    // Matches the end of the name, so any prefix before it is accepted.
    if (name.endsWith(QLatin1String("D3F2UG-ScreenShot.pdf")))
        return QStringLiteral("Current Screenshot");
    return path_basename_noext(name);
}

QVariantMap job_context(const QString &jobPath, const QVariantMap &info)
{
    QVariantMap context = info;
    // Insert replaces an existing entry, and the caller's map stays unchanged because context is a
    // copy.
    context.insert(titleKey, job_title(jobPath, info));
    return context;
}
