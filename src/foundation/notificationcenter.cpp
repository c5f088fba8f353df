/*
 * Stores registrations in a list and delivers a posted notification by walking a copy of it and
 * calling the matching handlers directly. Removal marks a registration inactive as well as erasing
 * it, which is how a delivery already under way learns of it. For each registered observer one
 * connection to its destroyed signal is kept, so its registrations go when it does.
 */
#include "foundation/notificationcenter.h"

#include "foundation/log.h"

#include <algorithm>

NotificationCenter::NotificationCenter()
{
    // Operations take notifications by type name through the meta-object system.
    qRegisterMetaType<Notification>();
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    const Notification notification{name, sender, userInfo};
    // A snapshot, so handlers may add and remove registrations while we deliver.
    const auto registrations = m_registrations;
    for (const auto &registration : registrations) {
        // Checked just before each call, because an earlier handler in this same loop may have
        // removed or destroyed this observer.
        if (!registration->active || !registration->observer || registration->name != name)
            continue;
        // A vanished sender reads as null and would otherwise match a post made without a sender.
        if (!registration->anySender && (registration->sender.isNull() || registration->sender.data() != sender))
            continue;
        registration->handler(notification);
    }
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, QObject *sender, Handler handler)
{
    if (!observer || !handler) {
        log_line(QStringLiteral("notification centre: observer for %1 without object or handler ignored").arg(name));
        return;
    }
    auto registration = std::make_shared<Registration>();
    // The bare address is kept because the guarded pointer is already null when destroyed is
    // emitted; it is compared, never dereferenced.
    registration->observerKey = observer;
    registration->observer = observer;
    registration->name = name;
    // Must be recorded now: later a null sender pointer could also mean that the sender has died.
    registration->anySender = sender == nullptr;
    registration->sender = sender;
    registration->handler = std::move(handler);
    // Duplicates are not merged, so registering twice runs the handler twice per post.
    m_registrations.push_back(std::move(registration));

    if (!m_observerWatches.contains(observer)) {
        m_observerWatches.insert(observer, connect(observer, &QObject::destroyed, this, [this](QObject *gone) {
                                     m_observerWatches.remove(gone);
                                     removeWhere([gone](const Registration &r) { return r.observerKey == gone; });
                                 }));
    }
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    removeWhere([observer, &name](const Registration &r) { return r.observerKey == observer && r.name == name; });
    forgetObserver(observer);
}

void NotificationCenter::removeObserver(QObject *observer)
{
    removeWhere([observer](const Registration &r) { return r.observerKey == observer; });
    forgetObserver(observer);
}

void NotificationCenter::removeWhere(const std::function<bool(const Registration &)> &matches)
{
    // Marking has to come before erasing, since the snapshot in post shares these objects but not
    // the list.
    for (const auto &registration : m_registrations) {
        if (matches(*registration))
            registration->active = false; // a delivery holding a snapshot must skip it too
    }
    std::erase_if(m_registrations, [](const auto &registration) { return !registration->active; });
}

void NotificationCenter::forgetObserver(const QObject *observer)
{
    const bool stillObserving = std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                                            [observer](const auto &r) { return r->observerKey == observer; });
    // The watch stays while registrations under other names remain. If the observer was never
    // registered, take() yields an empty connection and disconnect does nothing.
    if (!stillObserving)
        disconnect(m_observerWatches.take(observer));
}
