#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

class ApplicationObject;
class MainAppDelegate;

// Collections and the delivery history from a script (com.mendrel.Tolvaran.Deliveries). Lists
// are JSON texts; a destination is a recid or name. Failures are error replies
// com.mendrel.Tolvaran.Error.Failed carrying the reason.
class DeliveriesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.mendrel.Tolvaran.Deliveries")

public:
    // Attaches the interface to the exported object, which owns it.
    DeliveriesAdaptor(ApplicationObject *object, MainAppDelegate &application);

public slots:
    // Every collection: [{"destination", "name", "summary", "pages", "documents": [{"id", "title",
    // "pages", "added"}]}], oldest first.
    QString ListCollected();
    // Delivers the destination's collection as one PDF (titled by its first job when title is
    // empty); the delivered path.
    QString DeliverCollected(const QString &destination, const QString &title);
    void ReorderCollected(const QString &destination, const QStringList &documentIds);
    void DiscardCollected(const QString &destination);
    // The history, newest first: [{"id", "time", "title", "destination", "name", "result", "failure"}].
    QString ListHistory();
    // Delivers a copy of what the entry delivered to the destination (empty: the chooser asks).
    void DeliverAgain(qlonglong entry, const QString &destination);

private:
    void failWith(const QString &message);

    ApplicationObject *m_object;
    MainAppDelegate &m_application;
};
