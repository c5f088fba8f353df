#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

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
// beside the destination store (made with the first entry). Every add is one transaction that
// also lets the oldest entries beyond capacity go. A file that is not a history is moved aside
// (".damaged") with one log line and a new one begun; when no file can be used at all, the
// history stays empty and adding fails.
class DeliveryHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int capacity = 200;

    explicit DeliveryHistory(QString file, QObject *parent = nullptr);
    ~DeliveryHistory() override;

    QString file() const { return m_file; }

    // Adds the entry (its id is ignored); false when it could not be written.
    bool add(const HistoryEntry &entry);
    // Every entry, newest first.
    QList<HistoryEntry> entries() const;
    // The entry of that id; none when it is not (or no longer) kept.
    std::optional<HistoryEntry> entry(qint64 id) const;
    // Lets every entry go.
    void clear();

signals:
    void changed();

private:
    bool open() const;
    bool openFile() const;

    QString m_file;
    QString m_connectionName;
    mutable bool m_open = false;
    mutable bool m_unusable = false;
};
