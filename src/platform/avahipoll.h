#pragma once

#include <QObject>

#include <memory>

struct AvahiPoll;

// Avahi's main-loop interface over the Qt event loop of the thread that owns the object: a
// socket notifier per watched descriptor and direction, a single-shot timer per timeout. Every
// callback runs on that thread. Watches and timeouts Avahi frees from inside a callback are
// disabled at once and deleted later, since the notifier that called back is still on the stack.
class AvahiQtPoll final : public QObject
{
public:
    explicit AvahiQtPoll(QObject *parent = nullptr);
    ~AvahiQtPoll() override;

    // The table to hand to avahi_client_new; valid while this object lives.
    const AvahiPoll *poll() const;

private:
    std::unique_ptr<AvahiPoll> m_poll;
};
