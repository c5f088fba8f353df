#include "app/deliveriesadaptor.h"

#include "app/applicationadaptor.h"
#include "app/mainappdelegate.h"
#include "foundation/log.h"
#include "intake/collection.h"
#include "intake/deliveryreport.h"
#include "intake/processorfactory.h"
#include "store/deliveryhistory.h"
#include "store/managedobject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString failedError = QStringLiteral("com.mendrel.Tolvaran.Error.Failed");

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

DeliveriesAdaptor::DeliveriesAdaptor(ApplicationObject *object, MainAppDelegate &application)
    : QDBusAbstractAdaptor(object), m_object(object), m_application(application)
{
}

QString DeliveriesAdaptor::ListCollected()
{
    QJsonArray list;
    for (const Collection &collection : m_application.collections().all()) {
        QJsonArray documents;
        for (const CollectedDocument &document : collection.documents) {
            documents.append(QJsonObject {{QStringLiteral("id"), document.id},
                                          {QStringLiteral("title"), document.title},
                                          {QStringLiteral("pages"), document.pages},
                                          {QStringLiteral("added"), document.added.toString(Qt::ISODate)}});
        }
        ManagedObject *record = destinationForName(m_application.managedObjectContext(), collection.destinationId);
        list.append(QJsonObject {{QStringLiteral("destination"), collection.destinationId},
                                 {QStringLiteral("name"), record ? record->valueForKey(QStringLiteral("name")).toString() : QString()},
                                 {QStringLiteral("summary"), collection.summary()},
                                 {QStringLiteral("pages"), collection.pages()},
                                 {QStringLiteral("documents"), documents}});
    }
    return compact(list);
}

QString DeliveriesAdaptor::DeliverCollected(const QString &destination, const QString &title)
{
    const DeliveryReport report = m_application.deliverCollected(destination, title);
    if (report.result != DeliveryReport::Result::Delivered) {
        failWith(QStringLiteral("the collection of %1 was not delivered: %2").arg(destination, report.failure));
        return {};
    }
    return report.resultPath;
}

void DeliveriesAdaptor::ReorderCollected(const QString &destination, const QStringList &documentIds)
{
    if (!m_application.reorderCollected(destination, documentIds))
        failWith(QStringLiteral("the collection of %1 was not reordered: the order must name each of its documents once")
                     .arg(destination));
}

void DeliveriesAdaptor::DiscardCollected(const QString &destination)
{
    m_application.discardCollected(destination);
}

QString DeliveriesAdaptor::ListHistory()
{
    QJsonArray list;
    for (const HistoryEntry &entry : m_application.deliveryHistory().entries()) {
        list.append(QJsonObject {{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("time"), entry.time.toString(Qt::ISODateWithMs)},
                                 {QStringLiteral("title"), entry.title},
                                 {QStringLiteral("destination"), entry.destinationId},
                                 {QStringLiteral("name"), entry.destinationName},
                                 {QStringLiteral("result"), entry.resultPath},
                                 {QStringLiteral("failure"), entry.failure}});
    }
    return compact(list);
}

void DeliveriesAdaptor::DeliverAgain(qlonglong entry, const QString &destination)
{
    if (!m_application.deliverAgain(entry, destination))
        failWith(QStringLiteral("history entry %1 has no delivered file to deliver again").arg(entry));
}

void DeliveriesAdaptor::failWith(const QString &message)
{
    log_line(message);
    if (m_object->calledFromDBus())
        m_object->sendErrorReply(failedError, message);
}
