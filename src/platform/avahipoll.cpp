#include "platform/avahipoll.h"

#include <avahi-common/watch.h>

#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <sys/time.h>

#include <chrono>

// Avahi declares these types opaque and leaves their definition to the loop that implements them.
struct AvahiWatch final : QObject
{
    AvahiWatch(QObject *owner, int fd, AvahiWatchCallback callback, void *userdata)
        : QObject(owner)
        , fd(fd)
        , callback(callback)
        , userdata(userdata)
        , reader(fd, QSocketNotifier::Read, this)
        , writer(fd, QSocketNotifier::Write, this)
    {
        connect(&reader, &QSocketNotifier::activated, this, [this] { dispatch(); });
        connect(&writer, &QSocketNotifier::activated, this, [this] { dispatch(); });
    }

    void setWanted(AvahiWatchEvent events)
    {
        wanted = events;
        reader.setEnabled(callback && (events & AVAHI_WATCH_IN));
        writer.setEnabled(callback && (events & AVAHI_WATCH_OUT));
    }

    void release()
    {
        callback = nullptr;
        setWanted(AvahiWatchEvent(0));
        deleteLater();
    }

    // Qt says only "readable" or "writable"; poll the descriptor once more for the whole truth, so
    // an error or hang-up reaches Avahi even while it waits for output only.
    void dispatch()
    {
        if (!callback)
            return;
        pollfd descriptor{fd, short(wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_OUT)), 0};
        if (::poll(&descriptor, 1, 0) <= 0)
            return;
        const int relevant = (wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_OUT)) | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP;
        const auto events = AvahiWatchEvent(descriptor.revents & relevant);
        if (!events)
            return;
        happened = events;
        callback(this, fd, events, userdata);
        happened = AvahiWatchEvent(0);
        // A hung-up descriptor stays "ready" for good; if Avahi neither freed the watch nor changed
        // what it waits for, stop listening rather than spin on it.
        if (callback && (events & (AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)))
            setWanted(AvahiWatchEvent(0));
    }

    const int fd;
    AvahiWatchCallback callback;
    void *const userdata;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    QSocketNotifier reader;
    QSocketNotifier writer;
};

struct AvahiTimeout final : QObject
{
    AvahiTimeout(QObject *owner, AvahiTimeoutCallback callback, void *userdata)
        : QObject(owner)
        , callback(callback)
        , userdata(userdata)
        , timer(this)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this] {
            if (this->callback)
                this->callback(this, this->userdata);
        });
    }

    // Avahi gives absolute wall-clock times (gettimeofday); a time already past fires on the next
    // pass of the loop. Rounded up, so the callback never runs before its time.
    void schedule(const struct timeval *when)
    {
        timer.stop();
        if (!when || !callback)
            return;
        timeval now{};
        gettimeofday(&now, nullptr);
        const qint64 micros = (qint64(when->tv_sec) - now.tv_sec) * 1000000 + (qint64(when->tv_usec) - now.tv_usec);
        const qint64 millis = micros <= 0 ? 0 : (micros + 999) / 1000;
        timer.start(std::chrono::milliseconds(millis));
    }

    void release()
    {
        callback = nullptr;
        timer.stop();
        deleteLater();
    }

    AvahiTimeoutCallback callback;
    void *const userdata;
    QTimer timer;
};

namespace {

AvahiWatch *watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void *userdata)
{
    auto *watch = new AvahiWatch(static_cast<QObject *>(api->userdata), fd, callback, userdata);
    watch->setWanted(event);
    return watch;
}

void watchUpdate(AvahiWatch *watch, AvahiWatchEvent event)
{
    watch->setWanted(event);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *watch)
{
    return watch->happened;
}

void watchFree(AvahiWatch *watch)
{
    watch->release();
}

AvahiTimeout *timeoutNew(const AvahiPoll *api, const struct timeval *when, AvahiTimeoutCallback callback, void *userdata)
{
    auto *timeout = new AvahiTimeout(static_cast<QObject *>(api->userdata), callback, userdata);
    timeout->schedule(when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *when)
{
    timeout->schedule(when);
}

void timeoutFree(AvahiTimeout *timeout)
{
    timeout->release();
}

} // namespace

AvahiQtPoll::AvahiQtPoll(QObject *parent)
    : QObject(parent)
    , m_poll(std::make_unique<AvahiPoll>())
{
    m_poll->userdata = static_cast<QObject *>(this);
    m_poll->watch_new = watchNew;
    m_poll->watch_update = watchUpdate;
    m_poll->watch_get_events = watchGetEvents;
    m_poll->watch_free = watchFree;
    m_poll->timeout_new = timeoutNew;
    m_poll->timeout_update = timeoutUpdate;
    m_poll->timeout_free = timeoutFree;
}

// Watches and timeouts still alive are children and go with us.
AvahiQtPoll::~AvahiQtPoll() = default;

const AvahiPoll *AvahiQtPoll::poll() const
{
    return m_poll.get();
}
