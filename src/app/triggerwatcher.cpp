/*
 * Reports changes of one file through triggered(), after a short settling time. Events from the
 * file's watch and from the watch on its folder both start the single-shot timer, whose timeout is
 * the signal. The folder watch picks the file up again when its own watch has been lost.
 */
#include "app/triggerwatcher.h"

#include "foundation/log.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

TriggerWatcher::TriggerWatcher(const QString &triggerPath, QObject *parent)
    : QObject(parent), m_triggerPath(triggerPath), m_folder(QFileInfo(triggerPath).absolutePath())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &TriggerWatcher::triggered);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TriggerWatcher::folderChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &TriggerWatcher::fileChanged);
    // Taken before the watches exist and compared once they do: a change in between raises no
    // event but makes the two states differ.
    const QByteArray before = triggerState();
    if (!m_watcher.addPath(m_folder))
        log_line(QStringLiteral("unable to watch %1 for triggers").arg(m_folder));
    watchFile();
    if (triggerState() != before)
        m_settle.start();
}

QByteArray TriggerWatcher::triggerState() const
{
    struct stat status;
    if (::stat(QFile::encodeName(m_triggerPath).constData(), &status) != 0)
        return {};
    // Device and inode expose a replaced file; the change time also catches a change of mode,
    // which leaves size and modification time alone.
    return QByteArray::number(quint64(status.st_dev)) + ':' + QByteArray::number(quint64(status.st_ino)) + ':'
        + QByteArray::number(qint64(status.st_size)) + ':' + QByteArray::number(qint64(status.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(status.st_mtim.tv_nsec)) + ':' + QByteArray::number(qint64(status.st_ctim.tv_sec))
        + '.' + QByteArray::number(qint64(status.st_ctim.tv_nsec));
}

bool TriggerWatcher::watchingFile() const
{
    return m_watcher.files().contains(m_triggerPath);
}

void TriggerWatcher::watchFile()
{
    if (!watchingFile() && QFileInfo::exists(m_triggerPath))
        m_watcher.addPath(m_triggerPath);
}

void TriggerWatcher::folderChanged()
{
    // The folder itself may have been made again: watch it anew (a no-op while still watched).
    if (!m_watcher.directories().contains(m_folder))
        m_watcher.addPath(m_folder);
    // While the file's own watch holds, fileChanged covers it, so folder events, such as another
    // file being created, must not count as triggers.
    if (watchingFile())
        return;
    watchFile();
    if (watchingFile())
        m_settle.start();
}

void TriggerWatcher::fileChanged()
{
    // A file replaced by rename or removed drops out of the watch; folderChanged takes it up again.
    if (QFileInfo::exists(m_triggerPath)) {
        watchFile();
        // Starting a running timer begins its interval anew: events at 0 and 30 ms give one
        // trigger at about 80 ms.
        m_settle.start();
    }
}
