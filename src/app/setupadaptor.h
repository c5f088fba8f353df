#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

class ApplicationObject;
class DestinationStore;

// Setting the program up from a script (com.mendrel.Tolvaran.Setup): the destinations listed, and
// settings files exported and imported without panels. Failures are error replies
// com.mendrel.Tolvaran.Error.Failed carrying the reason.
class SetupAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.mendrel.Tolvaran.Setup")

public:
    // Attaches the interface to the exported object, which owns it.
    SetupAdaptor(ApplicationObject *object, DestinationStore &store);

public slots:
    QString ListDestinations();
    void ExportSettings(const QString &path);
    void ImportSettings(const QString &path);

private:
    void failWith(const QString &message);

    ApplicationObject *m_object;
    DestinationStore &m_store;
};
