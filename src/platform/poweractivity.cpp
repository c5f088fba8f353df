/*
 * Each request creates a timed lock object and then asks logind, without blocking, for an
 * inhibitor descriptor. The answer is handed to that object if it still exists, and the object
 * closes the descriptor when its timer fires or its PowerActivity is destroyed. Overlapping
 * requests each have their own object, so one ending does not shorten another. Timers and answers
 * both need a running event loop.
 */
#include "platform/poweractivity.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// One inhibitor lock: logind keeps it while any copy of its descriptor is open, so it ends when
// this object lets go of the descriptor, at its time or when its owner goes.
class PowerLock : public QObject
{
public:
    PowerLock(int milliseconds, QObject *parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        // A coarse timer may fire a little early; the lock must last at least its time.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Closing the descriptor here ends the inhibition now; deleteLater() frees the object
            // only once control is back in the event loop.
            m_descriptor = QDBusUnixFileDescriptor();
            deleteLater();
        });
        m_timer.start(milliseconds);
    }

    void hold(const QDBusUnixFileDescriptor &descriptor) { m_descriptor = descriptor; }

private:
    QTimer m_timer;
    QDBusUnixFileDescriptor m_descriptor;
};

int milliseconds(double seconds)
{
    // NaN would pass through std::clamp unchanged, and converting it to int is undefined. Other
    // values are clamped first: 1.5 gives 1500, -3 gives 0, and anything above about 24.8 days
    // gives INT_MAX.
    if (std::isnan(seconds))
        return 0;
    return int(std::clamp(seconds * 1000.0, 0.0, double(INT_MAX)));
}

} // namespace

PowerActivity::PowerActivity(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) { }

void PowerActivity::begin(double seconds)
{
    // The timer starts before logind is asked, so time spent waiting for the answer counts towards
    // the duration. Without a bus the object simply stays empty until it expires.
    auto *lock = new PowerLock(milliseconds(seconds), this);
    m_latest = lock;
    if (!m_bus.isConnected()) {
        reportFailure(QStringLiteral("no connection to the system bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Tolvaran") << QStringLiteral("Mendrel Initiated no-nap")
         << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    ++m_pending;
    // The QPointer turns null when the lock expires first, and using this as context drops the
    // handler if the PowerActivity goes before the answer.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, held = QPointer<PowerLock>(lock)](QDBusPendingCallWatcher *answered) {
                --m_pending;
                answered->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answered;
                if (reply.isError()) {
                    reportFailure(QStringLiteral("%1: %2").arg(reply.error().name(), reply.error().message()));
                    return;
                }
                // A lock whose time has passed is dropped with the reply.
                if (held)
                    held->hold(reply.value());
            });
}

void PowerActivity::reportFailure(const QString &reason)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    log_line(QStringLiteral("cannot keep the machine awake, no logind inhibitor lock (%1)").arg(reason));
}

PowerActivity &PowerActivity::shared()
{
    static QPointer<PowerActivity> instance;
    // The QPointer clears itself when the application object deletes its child, so no dangling
    // instance is returned.
    if (!instance)
        instance = new PowerActivity(QDBusConnection::systemBus(), QCoreApplication::instance());
    return *instance;
}

void disable_app_nap(double seconds)
{
    PowerActivity::shared().begin(seconds);
}
