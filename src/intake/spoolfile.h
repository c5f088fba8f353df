#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <sys/types.h>

// A job file of the shared spool, taken safely. The spool is writable by every user, and the
// kernel's link protections may be off, so a name there proves nothing: the job and its
// information file are opened through a descriptor of the spool folder without following links
// and without blocking, and the open files must be regular, have one link and belong to the user
// or to the backend's account (root or "lp"). Whatever fails these checks is neither read, nor
// delivered, nor removed, and is reported in one log line, once per entry. Deliveries copy from
// the checked descriptor (into the target, or into a private copy), and removal goes through the
// folder's descriptor, so nothing swapped in after the checks is ever delivered or deleted.
// The spool folder, opened once for a batch of jobs, without following a link.
class SpoolFolder
{
public:
    SpoolFolder();
    ~SpoolFolder();
    SpoolFolder(const SpoolFolder &) = delete;
    SpoolFolder &operator=(const SpoolFolder &) = delete;

    // The folder's descriptor; -1 (with errno set then) when it cannot be opened.
    int descriptor() const { return m_descriptor; }
    int openError() const { return m_error; }

private:
    int m_descriptor = -1;
    int m_error = 0;
};

class SpoolJob
{
public:
    enum class Status {
        Ready,   // checked and open
        Missing, // no job file (any information file that passes the checks is still removable)
        Refused, // fails the checks; left alone
    };

    // Opens and checks the spool job at path (a file directly inside spoolDirectory()), and reads
    // its information file; through the batch's folder when given (it must outlive the job).
    explicit SpoolJob(const QString &path, const SpoolFolder *folder = nullptr);
    ~SpoolJob();
    SpoolJob(const SpoolJob &) = delete;
    SpoolJob &operator=(const SpoolJob &) = delete;

    Status status() const { return m_status; }
    QString path() const { return m_path; }
    // The job file's name in the spool.
    QString name() const { return m_name; }
    // The keys of the information file; none without one.
    const QVariantMap &info() const { return m_info; }
    // The information file's text as read (capped like read_info); empty without one.
    const QByteArray &infoText() const { return m_infoText; }

    // A copy of the checked job under its own name in the private temporary folder, removed with
    // this object; empty (and logged) when it cannot be made or the job is not Ready.
    QString privateCopy();
    // Writes the checked job's bytes into a new file at target (never replacing anything there),
    // flushed to disk when durable, as a copy that must outlive the spool's.
    bool copyTo(const QString &target, bool durable = true) const;
    // Writes the checked job's bytes, from its start, into the open file.
    bool copyInto(int out) const;
    // Removes the job file and its information file from the spool where they are still the files
    // that were checked; true when nothing of the job is left there.
    bool remove();

    // Whether an account may own files in the spool that we take: ours, root's or the backend's.
    static bool isTrustedOwner(uid_t owner);

    // Called with the entry's name between its look and its open, where another user could swap
    // it (tests put the swap there); none by default.
    using LookOpenSeam = std::function<void(const QString &name)>;
    static void setBetweenLookAndOpen(LookOpenSeam seam);

private:
    // Leaves the job alone with one log line; an entry already reported (by device and inode)
    // for this program's life is not reported again.
    bool refuse(const QString &what, const struct stat *entry = nullptr);
    bool checkOpened(int fd, const QString &name, const struct stat &seen);
    bool removeEntry(const QString &name, dev_t device, ino_t inode);

    QString m_path;
    QString m_name;
    Status m_status = Status::Refused;
    int m_directory = -1;
    bool m_ownsDirectory = true;
    int m_job = -1;
    dev_t m_jobDevice = 0;
    ino_t m_jobInode = 0;
    bool m_hasInfo = false;
    dev_t m_infoDevice = 0;
    ino_t m_infoInode = 0;
    QVariantMap m_info;
    QByteArray m_infoText;
    QString m_copyFolder;
    QString m_copyPath;
};

// Removes the regular files directly inside the spool folder (jobs and information files of every
// user), never following links and leaving folders, links and special files alone; how many.
int clear_spool();
