#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// A notification posted by a sender under a name, with user information.
struct Notification
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QObject *sender READ senderObject)
    Q_PROPERTY(QVariantMap userInfo MEMBER userInfo)

public:
    QString name;
    QPointer<QObject> sender; // null once the sender is gone
    QVariantMap userInfo;

    QObject *senderObject() const { return sender.data(); }
};
Q_DECLARE_METATYPE(Notification)

// Named notifications delivered synchronously on the thread that posts them (the main thread here).
class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Notification &)>;

    // The one centre of the process.
    static NotificationCenter &defaultCenter();

    // Delivers the notification now to every matching observer, in the order they registered; observers
    // that register during the delivery get the next one, observers removed or destroyed meanwhile get none.
    void post(const QString &name, QObject *sender, const QVariantMap &userInfo = {});

    // Calls handler for each notification called name that sender posts (any sender when sender is null)
    // until removed or observer is destroyed; a registration with a sender that is gone never matches again.
    void addObserver(QObject *observer, const QString &name, QObject *sender, Handler handler);
    // Removes observer's registrations for name, whatever sender they were made for.
    void removeObserver(QObject *observer, const QString &name);
    // Removes every registration of observer.
    void removeObserver(QObject *observer);

private:
    struct Registration
    {
        const QObject *observerKey = nullptr; // identity only; observer tells whether it still lives
        QPointer<QObject> observer;
        QString name;
        bool anySender = false;
        QPointer<QObject> sender;
        Handler handler;
        bool active = true;
    };

    NotificationCenter();
    void removeWhere(const std::function<bool(const Registration &)> &matches);
    void forgetObserver(const QObject *observer);

    // shared_ptr: a delivery in progress keeps its registration (and the handler it runs) alive.
    std::vector<std::shared_ptr<Registration>> m_registrations;
    QHash<const QObject *, QMetaObject::Connection> m_observerWatches;
};
