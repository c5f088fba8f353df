#pragma once

// Destinations made for an end-to-end test and handed to the running program as a user would
// (tolvaran import), and calls of its interface for collections and the history.

#include "e2efixture.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"
#include "support/currentuser.h"
#include "support/testfiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVariantMap>

namespace e2e_destinations {

// A destination record: recid, name, kind, name pattern and config.
struct Destination
{
    QString recid;
    QString type;
    QVariantMap config;
    QString namePattern = QStringLiteral("%t.pdf");
    // Further attributes of the record (do_overwrite, do_compress, tranform …).
    QVariantMap attributes = {};
};

// The folder as a destination's output_dir.
inline QString folderUrl(const QString &folder)
{
    return QUrl::fromLocalFile(folder + QLatin1Char('/')).toString();
}

// Imports the destinations (each named after its recid) into the running program; its exit status.
inline int importDestinations(E2EWorld &world, const QList<Destination> &destinations)
{
    const QString file = world.serviceDir() + QStringLiteral("/../test.tolvaran-settings");
    QFile::remove(file);
    {
        const std::unique_ptr<ManagedObjectContext> settings = makeAuxManagedObjectContext(file);
        for (const Destination &destination : destinations) {
            ManagedObject *record = settings->insertNewObject(QStringLiteral("Destination"));
            record->setValueForKey(destination.recid, QStringLiteral("recid"));
            record->setValueForKey(destination.recid, QStringLiteral("name"));
            record->setValueForKey(destination.type, QStringLiteral("type"));
            record->setValueForKey(destination.namePattern, QStringLiteral("name_pattern"));
            record->setValueForKey(true, QStringLiteral("in_menu"));
            record->setValueForKey(destination.config, QStringLiteral("config"));
            for (auto attribute = destination.attributes.cbegin(); attribute != destination.attributes.cend(); ++attribute)
                record->setValueForKey(attribute.value(), attribute.key());
        }
        if (!settings->save())
            return -1;
    }
    return world.runProgram({QStringLiteral("import"), file});
}

// The information file of a job of the running user for the destination.
inline QByteArray infoFor(const QString &title, const QString &destination)
{
    return QStringLiteral("TITLE=%1\nNAME=%2\nUSER=%3\n").arg(title, destination, currentUserName()).toUtf8();
}

// The running user's spool name for a document.
inline QString jobName(const QString &document)
{
    return currentUserName() + QStringLiteral("-D3F2UG-") + document;
}

// Calls a method of the running program's collections and history interface.
inline QDBusMessage callDeliveries(const E2EWorld &world, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.mendrel.Tolvaran"), QStringLiteral("/com/mendrel/Tolvaran"),
                                                       QStringLiteral("com.mendrel.Tolvaran.Deliveries"), method);
    call.setArguments(arguments);
    return world.bus().call(call, QDBus::Block, 60000);
}

// The JSON list a listing method answers; empty when the call failed.
inline QJsonArray listOf(const E2EWorld &world, const QString &method)
{
    const QDBusMessage reply = callDeliveries(world, method);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return QJsonDocument::fromJson(reply.arguments().constFirst().toString().toUtf8()).array();
}

} // namespace e2e_destinations
