#pragma once

#include <QString>

// The lock a running instance holds for its life on "instance.lock" in the private temporary
// folder (flock, so it goes with the process however it ends). It keeps a second instance off the
// store and the spool where no session bus can tell that one runs, and it tells the instance that
// holds it that everything else in that folder was left by earlier runs.
class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock; false when another instance of this user holds it (or there is no private
    // folder to hold it in, one log line).
    bool acquire();
    // Removes everything but the lock from the private folder, never following links; how many
    // entries went. Only while the lock is held: another instance's files are not ours to remove.
    int removeLeftovers() const;

private:
    QString m_folder;
    int m_fd = -1;
};
