/*
 * Feeds the log window with two texts: the tail of a log file read from disk and an in-memory
 * diagnostic log. Showing the window sets the flag and reads at once; each read rearms a
 * single-shot timer that leads back to the read, until hiding the window stops it. The setters
 * signal only real changes.
 */
#include "intake/logreader.h"

#include "intake/sharedfiles.h"

#include <QFile>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The end of the file: all of it when small, else its last `limit` bytes from the first whole line
// on. Null when the file cannot be read.
std::optional<QByteArray> readTail(const QString &path, qint64 limit)
{
    // The log lies in the shared folder: a FIFO planted there must not hold the main thread.
    const int fd = openSharedFile(path, O_RDONLY, std::nullopt);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // The QFile owns the descriptor only once open succeeds; after a failed open it must be
        // closed here.
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    const qint64 size = file.size();
    if (size > limit && !file.seek(size - limit))
        return std::nullopt;
    QByteArray bytes = file.read(limit);
    if (bytes.isNull() && file.error() != QFile::NoError)
        return std::nullopt;
    // The seek may land inside a line or a UTF-8 character, so everything through the first line
    // feed goes: with limit 5, "ab\ncd\nef" is read as "cd\nef" and returned as "ef".
    if (size > limit) {
        const qsizetype newline = bytes.indexOf('\n');
        bytes = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }
    return bytes;
}

} // namespace

QString debugLogAppended(const QString &content, const QString &text)
{
    // The length is checked before appending: 4000 characters plus a text of 10 make 4011, and the
    // next call starts over.
    if (!content.isNull() && content.size() <= maxDebugLogLength)
        return content + QLatin1Char('\n') + text;
    return text;
}

LogReader::LogReader(const QString &logPath, QObject *parent) : QObject(parent), m_logPath(logPath)
{
    m_poll.setSingleShot(true);
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &LogReader::readLogFile);
}

void LogReader::readLogFile()
{
    if (!m_logWindowVisible)
        return;
    if (const std::optional<QByteArray> bytes = readTail(m_logPath, maxLogBytes))
        setLogContent(QString::fromUtf8(*bytes));
    // Rearmed after a failed read too, so a log that appears later is picked up.
    m_poll.start();
}

void LogReader::debugLog(const QString &text)
{
    setDebugLogContent(debugLogAppended(m_debugLogContent, text));
}

void LogReader::setLogContent(const QString &text)
{
    if (text == m_logContent && text.isNull() == m_logContent.isNull())
        return;
    m_logContent = text;
    emit logContentChanged();
}

void LogReader::setDebugLogContent(const QString &text)
{
    // QString compares null and empty as equal, but debugLogAppended treats them differently,
    // hence the second test.
    if (text == m_debugLogContent && text.isNull() == m_debugLogContent.isNull())
        return;
    m_debugLogContent = text;
    emit debugLogContentChanged();
}

void LogReader::setLogWindowVisible(bool visible)
{
    if (visible == m_logWindowVisible)
        return;
    // Set before the read, since readLogFile returns at once while the flag is false.
    m_logWindowVisible = visible;
    emit logWindowVisibleChanged();
    if (visible)
        readLogFile();
    else
        m_poll.stop();
}
