#pragma once

#include <QString>
#include <QStringList>

class SpoolJob;

// The user's own folder of jobs that could not be delivered, ${APP_SUPPORT}/Failed Jobs: a failed
// job (or the program's copy of a handed document) is moved there with its information file
// instead of being lost, and stays until a retry delivers it or the user clears the folder.
class FailedJobs
{
public:
    // Why a job was kept.
    static QString deliveryFailedReason() { return QStringLiteral("delivery failed"); }
    static QString noDestinationReason() { return QStringLiteral("no destination"); }
    // The user went from the chooser to the preferences.
    static QString noDestinationChosenReason() { return QStringLiteral("no destination chosen"); }
    static QString cancelledReason() { return QStringLiteral("cancelled"); }

    // folder replaces ${APP_SUPPORT}/Failed Jobs (tests).
    explicit FailedJobs(const QString &folder = {});

    QString folder() const;

    // Moves the spool job into the folder under a free name, with its information file (which
    // gains the title when it had none, so a renamed job keeps its title), then removes it from the
    // spool. The kept path; empty (and logged) when it could not be kept, the job then staying in
    // the spool; empty without a log line for a job file that is gone.
    QString keep(SpoolJob &job, const QString &title, const QString &reason);
    // The same for a copy the program made of a handed document (a regular file, not followed
    // when a link): its bytes go into the folder under a free name with an information file
    // holding the title; the copy itself is left to its owner. The kept path; empty (and logged)
    // when it could not be kept.
    QString keepCopy(const QString &copy, const QString &title, const QString &reason);

    // The kept job files (not their information files), oldest first.
    QStringList jobs() const;
    // True when the path is a job file directly inside the folder.
    bool contains(const QString &path) const;
    // Removes a kept job and its information file after its delivery.
    bool remove(const QString &path);
    // Removes every kept job with its information file, and information files left without their
    // job; anything else in the folder stays. The number of jobs removed.
    int clear();

    // The banner "Delivery failed" naming the document (for a cancelled save panel, a banner titled
    // with the document that says so); kept tells whether it waits in the folder.
    static void announce(const QString &title, const QString &reason, bool kept);

private:
    QString m_folder;
};
