#include "foundation/mainloop.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Longer waits are treated as waiting forever (also keeps the nanosecond arithmetic in range).
constexpr double ForeverSeconds = 1e9;
// QTimer takes int milliseconds; a longer wait re-arms its wake-up in pieces of this size.
constexpr qint64 LongestWakeMs = 24LL * 60 * 60 * 1000;
constexpr int IdlePassWaitMs = 100;

bool haveApplication(const char *function)
{
    if (QCoreApplication::instance())
        return true;
    log_line(QStringLiteral("%1: no application object, no event loop to run").arg(QLatin1String(function)));
    return false;
}

QDeadlineTimer deadlineAfter(double seconds)
{
    if (!(seconds > 0)) // NaN as well
        return QDeadlineTimer(0, Qt::PreciseTimer);
    if (seconds >= ForeverSeconds)
        return QDeadlineTimer(QDeadlineTimer::Forever, Qt::PreciseTimer);
    const auto wait = std::chrono::nanoseconds(static_cast<qint64>(std::ceil(seconds * 1e9)));
    return QDeadlineTimer(wait, Qt::PreciseTimer);
}

// Rounded up, so that the wake-up never comes before the deadline.
int wakeIntervalMs(const QDeadlineTimer &deadline)
{
    const qint64 remainingNs = deadline.remainingTimeNSecs();
    if (remainingNs < 0) // forever
        return int(LongestWakeMs);
    return int(std::min((remainingNs + 999'999) / 1'000'000, LongestWakeMs));
}

} // namespace

void sleep_main_loop(double seconds)
{
    if (!haveApplication("sleep_main_loop"))
        return;
    const QDeadlineTimer deadline = deadlineAfter(seconds);
    // A waiting pass returns once it has handled something; this timer is that something at the deadline,
    // so the pass never outlasts the wait.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    do {
        if (deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            break;
        }
        if (!wake.isActive())
            wake.start(wakeIntervalMs(deadline));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (!deadline.hasExpired());
}

void run_idle_loop()
{
    if (!haveApplication("run_idle_loop"))
        return;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(IdlePassWaitMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
