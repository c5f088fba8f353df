#include "intake/watchedfolder.h"

#include "foundation/error.h"
#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString doneFolderName = QStringLiteral("Done");
// A whole PDF ends with its end-of-file marker, give or take a few line ends.
constexpr qint64 tailBytes = 1024;

bool isCandidateName(const QString &name)
{
    return !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

struct FileState
{
    bool regular = false;
    qint64 size = -1;
    qint64 changed = -1;
    ino_t inode = 0;
};

FileState stateOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {true, qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, info.st_ino};
}

bool endsLikeAPdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > tailBytes)
        file.seek(file.size() - tailBytes);
    return file.readAll().contains("%%EOF");
}

} // namespace

WatchedFolder::WatchedFolder(Deliver deliver, QObject *parent) : QObject(parent), m_deliver(std::move(deliver))
{
    connect(&m_checks, &QTimer::timeout, this, &WatchedFolder::checkCandidates);
    setQuietPeriod(quietMs);
}

WatchedFolder::~WatchedFolder()
{
    closeDescriptor();
}

void WatchedFolder::setQuietPeriod(int milliseconds)
{
    m_quietMs = std::max(milliseconds, 1);
    m_checks.setInterval(std::max(m_quietMs / 4, 1));
}

bool WatchedFolder::watch(const QString &folder, const QString &destination)
{
    closeDescriptor();
    m_candidates.clear();
    m_failed.clear();
    m_folder = QDir::cleanPath(folder);
    m_destination = destination;
    const auto refuse = [this](const QString &why) {
        log_line(QStringLiteral("the folder %1 cannot be watched: %2").arg(m_folder, why));
        messagesPort().displayNotification(QStringLiteral("Tolvaran"),
                                           tr("The folder “%1” is not watched: %2").arg(m_folder, why));
        closeDescriptor();
        return false;
    };
    if (!QDir::isAbsolutePath(m_folder) || !directory_exists(m_folder))
        return refuse(tr("it is not a folder"));
    m_descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_descriptor < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    m_watch = ::inotify_add_watch(m_descriptor, QFile::encodeName(m_folder).constData(),
                                  IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                                      | IN_ONLYDIR);
    if (m_watch < 0)
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WatchedFolder::readEvents);
    log_line(QStringLiteral("watching %1 for PDF files to deliver").arg(m_folder));
    // What is there already waits its quiet period like anything new.
    scanFolder();
    return true;
}

void WatchedFolder::stop()
{
    closeDescriptor();
    m_candidates.clear();
}

void WatchedFolder::closeDescriptor()
{
    m_notifier.reset();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_watch = -1;
    m_checks.stop();
}

void WatchedFolder::scanFolder()
{
    for (const QString &name : QDir(m_folder).entryList(QDir::Files | QDir::NoSymLinks))
        consider(name, false);
}

void WatchedFolder::readEvents()
{
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_descriptor, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                scanFolder();
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                endWatch(event->mask & IN_MOVE_SELF ? tr("it was moved away") : tr("it was removed"));
                return;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            const QString name = QFile::decodeName(event->name);
            if (event->mask & (IN_CREATE | IN_MODIFY))
                consider(name, true);
            else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                consider(name, false);
        }
    }
}

void WatchedFolder::consider(const QString &name, bool writing)
{
    if (!isCandidateName(name))
        return;
    const QString path = m_folder + QLatin1Char('/') + name;
    for (const Pending &pending : std::as_const(m_pending)) {
        if (pending.original == path)
            return;
    }
    const FileState state = stateOf(path);
    if (!state.regular) {
        m_candidates.remove(name);
        return;
    }
    // A file that failed is taken again once it is another file or has changed.
    if (const auto failed = m_failed.constFind(name); failed != m_failed.constEnd()) {
        if (*failed == std::pair(state.size, state.changed))
            return;
        m_failed.erase(failed);
    }
    Candidate &candidate = m_candidates[name];
    candidate.writing = writing;
    candidate.size = state.size;
    candidate.changed = state.changed;
    candidate.inode = state.inode;
    candidate.resting.start();
    if (!m_checks.isActive())
        m_checks.start();
}

void WatchedFolder::checkCandidates()
{
    QStringList ready;
    for (auto it = m_candidates.begin(); it != m_candidates.end();) {
        Candidate &candidate = it.value();
        const FileState state = stateOf(m_folder + QLatin1Char('/') + it.key());
        if (!state.regular) {
            it = m_candidates.erase(it);
            continue;
        }
        if (state.size != candidate.size || state.changed != candidate.changed || state.inode != candidate.inode) {
            candidate.size = state.size;
            candidate.changed = state.changed;
            candidate.inode = state.inode;
            candidate.resting.start();
        } else if (!candidate.writing && candidate.resting.hasExpired(m_quietMs)
                   && (endsLikeAPdf(m_folder + QLatin1Char('/') + it.key())
                       || candidate.resting.hasExpired(qint64(m_quietMs) * incompleteGrace))) {
            ready << it.key();
        }
        ++it;
    }
    for (const QString &name : std::as_const(ready))
        take(name, m_candidates.take(name));
    if (m_candidates.isEmpty())
        m_checks.stop();
}

void WatchedFolder::take(const QString &name, const Candidate &candidate)
{
    const QString original = m_folder + QLatin1Char('/') + name;
    QString copy;
    try {
        copy = ensure_directory_exists(mk_temp()) + QLatin1Char('/') + name;
    } catch (const InternalError &error) {
        log_line(QStringLiteral("no temporary folder for %1: %2").arg(original, error.reason()));
        return;
    }
    if (!cp_file(original, QUrl::fromLocalFile(copy))) {
        log_line(QStringLiteral("unable to copy %1 from the watched folder").arg(original));
        m_failed.insert(name, {candidate.size, candidate.changed});
        return;
    }
    log_line(QStringLiteral("taking %1 from the watched folder").arg(original));
    m_pending.insert(copy, {original, candidate.size, candidate.changed, candidate.inode});
    emit fileTaken(original, copy);
    m_deliver(copy, m_destination);
}

void WatchedFolder::jobFinished(const DeliveryReport &report)
{
    const auto found = m_pending.constFind(report.jobPath);
    if (found == m_pending.constEnd())
        return;
    const Pending pending = *found;
    m_pending.erase(found);
    const QString name = QFileInfo(pending.original).fileName();
    const QString folder = QFileInfo(pending.original).absolutePath();
    const FileState now = stateOf(pending.original);
    const bool unchanged = now.regular && now.inode == pending.inode && now.size == pending.size && now.changed == pending.changed;
    if (!report.succeeded()) {
        // Left where it is; taken again only once it changes.
        if (unchanged && folder == m_folder)
            m_failed.insert(name, {pending.size, pending.changed});
        return;
    }
    // A file written anew meanwhile is a new job, not the one delivered.
    if (!unchanged) {
        if (folder == m_folder && isWatching())
            consider(name, false);
        return;
    }
    const QString done = folder + QLatin1Char('/') + doneFolderName;
    if (!mk_dirs(done)) {
        log_line(QStringLiteral("unable to make %1, %2 stays where it is").arg(done, pending.original));
        return;
    }
    // Never over another file: a name taken meanwhile gets the next free one.
    const QByteArray from = QFile::encodeName(pending.original);
    QString target;
    for (int attempt = 0; attempt < 8; ++attempt) {
        target = mk_unique_filename(done + QLatin1Char('/') + name);
        const QByteArray to = QFile::encodeName(target);
        bool moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
        // Where the file system cannot rename without replacing, a hard link claims the name as surely.
        if (!moved && errno == EINVAL)
            moved = ::link(from.constData(), to.constData()) == 0 && ::unlink(from.constData()) == 0;
        if (moved) {
            emit fileDone(pending.original, target);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    log_line(QStringLiteral("unable to move %1 into %2: %3").arg(pending.original, done, QString::fromLocal8Bit(std::strerror(errno))));
}

void WatchedFolder::endWatch(const QString &why)
{
    const QString folder = m_folder;
    stop();
    log_line(QStringLiteral("the watched folder %1 is gone (%2), it is no longer watched").arg(folder, why));
    messagesPort().displayNotification(QStringLiteral("Tolvaran"),
                                       tr("The watched folder “%1” is no longer watched: %2.").arg(folder, why));
    emit watchEnded(folder);
}
