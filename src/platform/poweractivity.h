#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

// Keeps the machine from idling or sleeping while we work, with logind inhibitor locks
// ("idle:sleep", blocking) taken over the given bus. Each lock is held for its own duration; the
// latest one is kept in a slot of its own. Nothing here waits for logind: the lock arrives on the
// main loop, and one that arrives after its time is released at once.
class PowerActivity : public QObject
{
    Q_OBJECT

public:
    explicit PowerActivity(const QDBusConnection &bus, QObject *parent = nullptr);

    // Takes a lock for the given seconds (negative or not a number: released on the next turn of
    // the main loop); destroying the object releases every lock it holds. Without logind nothing is held, and the first failure is logged.
    void begin(double seconds);

    // Requests sent to logind that have had no answer yet.
    int pendingRequests() const { return m_pending; }

    // The instance behind disable_app_nap(), on the system bus, owned by the application object.
    static PowerActivity &shared();

private:
    void reportFailure(const QString &reason);

    QDBusConnection m_bus;
    // The power-activity slot: the lock of the latest call, while it lasts.
    QPointer<QObject> m_latest;
    int m_pending = 0;
    bool m_failureReported = false;
};

// Holds a power activity for the given seconds (the job intake calls it on every batch of files).
void disable_app_nap(double seconds);
