#pragma once

#include "intake/deliveryreport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;

// Another way in for jobs: PDF files saved into a folder the user chose become jobs for a chosen
// destination. The folder is watched through inotify. A file is taken once it is complete: closed
// after its last write (or moved in, or there when the watch began), its size and time unchanged
// for the quiet period, and ending like a whole PDF (a file that never does is taken after
// incompleteGrace quiet periods all the same). A taken file is copied into the private temporary
// folder and the copy goes through the job loop; once the job loop reports that copy delivered
// (or collected), the original is moved into the folder's "Done" subfolder under a free name. It
// is never deleted: a failed one stays where it is, not taken again until it changes. Hidden
// files, files not ending in ".pdf", links and what lies in subfolders are left alone. A folder
// that goes away while watched ends the watch, and the user is told.
class WatchedFolder : public QObject
{
    Q_OBJECT

public:
    // Hands a copy to the job loop for the destination (a recid or name; empty: the chooser asks).
    using Deliver = std::function<void(const QString &copy, const QString &destination)>;

    static constexpr int quietMs = 1000;
    static constexpr int incompleteGrace = 30;

    explicit WatchedFolder(Deliver deliver, QObject *parent = nullptr);
    ~WatchedFolder() override;

    // Watches the folder for the destination, instead of any folder watched before; false (logged,
    // and the user told) when it is not a folder that can be watched.
    bool watch(const QString &folder, const QString &destination);
    // Ends the watch; copies on their way still move their originals when they are delivered.
    void stop();
    bool isWatching() const { return m_descriptor >= 0 && m_watch >= 0; }
    QString folder() const { return m_folder; }
    QString destination() const { return m_destination; }

    // What the job loop (or another deliverer) reports of a job; reports of copies of ours move
    // their originals.
    void jobFinished(const DeliveryReport &report);

    // How long a file must rest before it is taken (tests shorten it).
    void setQuietPeriod(int milliseconds);

signals:
    // A file was taken: its copy is on its way to the job loop.
    void fileTaken(const QString &original, const QString &copy);
    // A delivered file's original was moved into the Done subfolder.
    void fileDone(const QString &original, const QString &movedTo);
    // The folder went away while watched; the watch has ended.
    void watchEnded(const QString &folder);

private:
    struct Candidate
    {
        qint64 size = -1;
        qint64 changed = -1; // modification time, nanoseconds
        ino_t inode = 0;
        bool writing = false;
        QElapsedTimer resting;
    };
    struct Pending
    {
        QString original;
        qint64 size = -1;
        qint64 changed = -1;
        ino_t inode = 0;
    };

    void readEvents();
    void scanFolder();
    void consider(const QString &name, bool writing);
    void checkCandidates();
    void take(const QString &name, const Candidate &candidate);
    void endWatch(const QString &why);
    void closeDescriptor();

    Deliver m_deliver;
    QString m_folder;
    QString m_destination;
    int m_descriptor = -1;
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_checks;
    int m_quietMs = quietMs;
    QHash<QString, Candidate> m_candidates;
    // Copies on their way, by the copy's path.
    QHash<QString, Pending> m_pending;
    // Names that failed, with the size and time they had then: not taken again until they change.
    QHash<QString, std::pair<qint64, qint64>> m_failed;
};
