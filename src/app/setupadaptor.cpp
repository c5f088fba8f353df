/*
 * Lists, exports and imports the destinations of one store for callers on the bus. Listing returns
 * them as JSON text. The two file methods check the path, pass it on with the store and hand any
 * error to failWith, which logs it and answers the caller.
 */
#include "app/setupadaptor.h"

#include "app/applicationadaptor.h"
#include "foundation/log.h"
#include "store/destinationsjson.h"
#include "store/destinationstore.h"
#include "store/settingsfiles.h"

#include <QDir>
#include <QJsonDocument>

namespace {

const QString failedError = QStringLiteral("com.mendrel.Tolvaran.Error.Failed");

} // namespace

SetupAdaptor::SetupAdaptor(ApplicationObject *object, DestinationStore &store)
    : QDBusAbstractAdaptor(object), m_object(object), m_store(store)
{
}

QString SetupAdaptor::ListDestinations()
{
    return QString::fromUtf8(QJsonDocument(destinationsAsJson(m_store.managedObjectContext())).toJson(QJsonDocument::Compact));
}

void SetupAdaptor::ExportSettings(const QString &path)
{
    // A relative path would be resolved against this process's working directory, not the
    // caller's.
    if (!QDir::isAbsolutePath(path))
        return failWith(QStringLiteral("not an absolute path: %1").arg(path));
    if (const std::optional<Error> error = exportDestinations(m_store, path))
        failWith(QStringLiteral("unable to export the destinations to %1: %2").arg(path, error->summary()));
}

void SetupAdaptor::ImportSettings(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return failWith(QStringLiteral("not an absolute path: %1").arg(path));
    if (const std::optional<Error> error = importDestinations(m_store, path))
        failWith(QStringLiteral("unable to import the destinations of %1: %2").arg(path, error->summary()));
}

// The bus call's context is held by the exported object, so the reply goes through it. Outside a
// bus call there is nobody to answer, and only the log line remains.
void SetupAdaptor::failWith(const QString &message)
{
    log_line(message);
    if (m_object->calledFromDBus())
        m_object->sendErrorReply(failedError, message);
}
