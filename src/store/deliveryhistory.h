#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// One delivery as the history keeps it.
struct HistoryEntry
{
    qint64 id = 0; // given by the history, growing with every entry
    QDateTime time;
    QString title;
    QString destinationId;
    QString destinationName;
    // What was delivered (or where it was to go); may be empty.
    QString resultPath;
    // Why it was not delivered; empty for a delivery.
    QString failure;

    bool delivered() const { return failure.isEmpty(); }
};

// The last deliveries, newest first, at most capacity of them, in an SQLite file of their own
// beside the destination store (made with the first entry). Adds wait at most writeDelayMs and
// are then written together, in one transaction that also lets the oldest entries beyond capacity
// go: a burst of jobs costs the job loop one write, not one per job. Reading writes what waits
// first, and so does the history's end; a crash loses at most the last moment's entries, as the
// history is kept for the user's convenience. A file that is not a history is moved aside
// (".damaged") with one log line and a new one begun; when no file can be used at all, the
// history stays empty and adding fails.
class DeliveryHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int capacity = 200;
    static constexpr int writeDelayMs = 250;

    explicit DeliveryHistory(QString file, QObject *parent = nullptr);
    ~DeliveryHistory() override;

    QString file() const { return m_file; }

    // Adds the entry (its id is ignored) to be written shortly; false when no history can be kept.
    bool add(const HistoryEntry &entry);
    // Every entry, newest first.
    QList<HistoryEntry> entries();
    // The entry of that id; none when it is not (or no longer) kept.
    std::optional<HistoryEntry> entry(qint64 id);
    // True when no entry is kept or waiting.
    bool isEmpty();
    // Lets every entry go.
    void clear();
    // Writes the entries that wait; false when they could not be written (they are dropped, with
    // one log line).
    bool flush();

signals:
    // Entries were written or let go.
    void changed();

private:
    bool open();
    bool openFile();
    // Writes what waits before a read; the views hear of it on the loop's next turn, not from
    // inside the read.
    void flushBeforeReading();

    QString m_file;
    QString m_connectionName;
    bool m_open = false;
    bool m_unusable = false;
    QList<HistoryEntry> m_pending;
    QTimer m_writeTimer;
};
