#pragma once

#include <QFileSystemWatcher>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches the end trigger file, so a job's trigger reaches the program even when the print
// backend cannot reach it over D-Bus. The shared folder is watched as well: a trigger file that is
// created or replaced (a new inode the file watch does not follow) is taken up again and counts.
// A trigger that lands while the watches are being set up counts too: nothing reports it.
class TriggerWatcher : public QObject
{
    Q_OBJECT

public:
    // A touch is a write and a change of mode; events this close together make one trigger.
    static constexpr int settleMs = 50;

    explicit TriggerWatcher(const QString &triggerPath, QObject *parent = nullptr);

    QString triggerPath() const { return m_triggerPath; }
    // True while the trigger file itself is watched.
    bool watchingFile() const;

signals:
    // The trigger file was written, created or replaced.
    void triggered();

private:
    void folderChanged();
    void fileChanged();
    void watchFile();
    // What tells one state of the trigger file from the next; empty while there is none.
    QByteArray triggerState() const;

    QString m_triggerPath;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
