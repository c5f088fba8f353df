#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The in-memory diagnostic log after one more line: the old content, a line feed and the text
// while the old content is present and at most maxDebugLogLength long; else the text alone, so the
// log starts over once it has grown past that length.
inline constexpr qsizetype maxDebugLogLength = 4000;
QString debugLogAppended(const QString &content, const QString &text);

// The log window's state: the backend log as last read, and the diagnostic log. While the window
// is visible the backend log is read once a second; closing the window ends the reading.
class LogReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString logContent READ logContent WRITE setLogContent NOTIFY logContentChanged)
    Q_PROPERTY(QString debugLogContent READ debugLogContent WRITE setDebugLogContent NOTIFY debugLogContentChanged)
    Q_PROPERTY(bool logWindowVisible READ logWindowVisible WRITE setLogWindowVisible NOTIFY logWindowVisibleChanged)

public:
    static constexpr int pollIntervalMs = 1000;
    // The window shows the end of the backend log: at most this many bytes of it.
    static constexpr qint64 maxLogBytes = 1024 * 1024;

    explicit LogReader(const QString &logPath, QObject *parent = nullptr);

    QString logPath() const { return m_logPath; }

    // One read of the backend log while the window is visible: its text (the last maxLogBytes,
    // starting at a whole line) replaces logContent when it differs, and the next read is due one
    // second later. An unreadable log stores nothing and still reads again. With the window hidden
    // nothing is read and nothing is scheduled.
    void readLogFile();
    // Appends a line to the diagnostic log (see debugLogAppended).
    void debugLog(const QString &text);

    QString logContent() const { return m_logContent; }
    void setLogContent(const QString &text);
    QString debugLogContent() const { return m_debugLogContent; }
    void setDebugLogContent(const QString &text);
    bool logWindowVisible() const { return m_logWindowVisible; }
    // Showing the window reads the log at once; hiding it ends the polling.
    void setLogWindowVisible(bool visible);
    // True while a next read is scheduled.
    bool polling() const { return m_poll.isActive(); }

signals:
    void logContentChanged();
    void debugLogContentChanged();
    void logWindowVisibleChanged();

private:
    QString m_logPath;
    QString m_logContent;
    QString m_debugLogContent;
    bool m_logWindowVisible = false;
    QTimer m_poll;
};
