/*
 * Joins what a destination has collected into one PDF and hands it to the destination's processor.
 * A delivery works on a snapshot of the collection: its documents are merged in a new temporary
 * folder, sorted into joined and left out, and the joined file is processed under the first
 * document's context. The collection on disk changes at the very end, once the processor has
 * reported success. Every earlier return leaves it as it was and tells the outcome in the report.
 */
#include "intake/collecteddelivery.h"

#include "delivery/copyfileprocessor.h"
#include "foundation/error.h"
#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/tempdir.h"
#include "intake/collection.h"
#include "intake/processorfactory.h"
#include "store/managedobject.h"
#include "workflows/pdfmerge.h"

#include <QCoreApplication>

namespace {

// A free function has no class to take the translation context from, so it is spelled out here.
QString tr(const char *text)
{
    return QCoreApplication::translate("CollectedDelivery", text);
}

// The joined file's name: the title made into a file name by the processor's own rules.
QString fileNameFor(const QString &title)
{
    CopyFileProcessor naming;
    naming.setName_pattern(QStringLiteral("%t.pdf"));
    naming.setContext({{QStringLiteral("TITLE"), title}});
    return naming.sanitizeName(QStringLiteral("joined.pdf"));
}

} // namespace

CollectedDelivery::CollectedDelivery(Collections &collections, ContextProvider contexts)
    : m_collections(collections), m_contexts(std::move(contexts))
{
}

DeliveryReport CollectedDelivery::deliver(const QString &destinationId, const QString &title)
{
    DeliveryReport report;
    report.time = QDateTime::currentDateTime();
    report.destinationId = destinationId;
    // Failed is the starting result, so the error returns below need to set only the failure text;
    // an empty collection and a success overwrite it.
    report.result = DeliveryReport::Result::Failed;
    const Collection held = m_collections.collection(destinationId);
    if (held.isEmpty()) {
        report.result = DeliveryReport::Result::NotDelivered;
        report.failure = tr("nothing is collected");
        return report;
    }
    // A title of blanks counts as none given: "  " falls back to the first document's title, and
    // "Untitled" stands in when that is empty too.
    report.title = !title.trimmed().isEmpty() ? title.trimmed() : held.documents.constFirst().title;
    if (report.title.isEmpty())
        report.title = QStringLiteral("Untitled");

    ManagedObjectContext *context = m_contexts();
    ManagedObject *record = destinationForName(context, destinationId);
    std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(context, destinationId);
    if (!record || !processor) {
        report.failure = tr("its destination is gone");
        messagesPort().displayAlert(tr("The collected documents were not delivered\n"
                                       "Their destination is gone; they stay collected until you discard them."));
        return report;
    }
    report.destinationName = record->valueForKey(QStringLiteral("name")).toString();

    QString folder;
    try {
        // mk_temp() gives a path where nothing exists, so the joined file gets a folder to itself.
        // If that cannot be made, folder stays empty and the merge below is skipped.
        folder = ensure_directory_exists(mk_temp());
    } catch (const InternalError &error) {
        log_line(QStringLiteral("no temporary folder to join the collection: %1").arg(error.reason()));
    }
    QStringList inputs;
    for (const CollectedDocument &document : held.documents)
        inputs << document.path;
    const QString joined = folder + QLatin1Char('/') + fileNameFor(report.title);
    report.jobPath = joined;
    const PdfMergeResult merged = folder.isEmpty() ? PdfMergeResult {false, inputs, tr("no temporary folder")}
                                                   : merge_pdfs(inputs, joined, report.title);
    QStringList delivered;
    QStringList leftOut;
    // The merge names what it left out by path, while the collection lets documents go by id.
    for (const CollectedDocument &document : held.documents) {
        if (merged.leftOut.contains(document.path))
            leftOut << QStringLiteral("“%1”").arg(document.title);
        else
            delivered << document.id;
    }
    if (!merged.written) {
        log_line(QStringLiteral("collection of %1 not joined: %2").arg(destinationId, merged.reason));
        report.failure = tr("the documents could not be joined");
        messagesPort().displayAlert(tr("The collected documents were not delivered\n"
                                       "None of them could be read; they stay collected until you discard them."));
        return report;
    }
    if (!leftOut.isEmpty())
        messagesPort().displayAlert(tr("Some collected documents were left out\n"
                                       "%1 could not be read (the file is damaged). The others were joined; these stay "
                                       "collected until you discard them.")
                                        .arg(leftOut.join(QStringLiteral(", "))));

    QVariantMap jobContext = held.documents.constFirst().context;
    jobContext.remove(QStringLiteral("NAME"));
    jobContext.insert(QStringLiteral("TITLE"), report.title);
    processor->setContext(jobContext);
    const bool ok = processor->processFile(joined);
    report.resultPath = processor->resultFile();
    if (!ok) {
        report.failure = tr("delivery failed");
        messagesPort().displayNotification(tr("Delivery failed"),
                                           tr("\"%1\": delivery failed. The documents stay collected.").arg(report.title));
        return report;
    }
    report.result = DeliveryReport::Result::Delivered;
    // Only ids joined from the snapshot go, so a document added meanwhile or left out stays. A
    // crash between delivery and removal leaves the documents collected, not lost.
    m_collections.remove(destinationId, delivered);
    return report;
}
