#include "intake/processorfactory.h"

#include "delivery/copyfileprocessor.h"
#include "delivery/dropboxfileprocessor.h"
#include "delivery/emailfileprocessor.h"
#include "delivery/kindlefileprocessor.h"
#include "delivery/libraryfileprocessor.h"
#include "delivery/openfileprocessor.h"
#include "delivery/pluginfileprocessor.h"
#include "delivery/printonfileprocessor.h"
#include "store/context_ext.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

ProcessorKind processorKindForType(const QString &type)
{
    if (type == QLatin1String("X"))
        return ProcessorKind::Plugin;
    if (type == QLatin1String("D"))
        return ProcessorKind::Dropbox;
    if (type == QLatin1String("I"))
        return ProcessorKind::ITunes;
    if (type == QLatin1String("K"))
        return ProcessorKind::Kindle;
    if (type == QLatin1String("B"))
        return ProcessorKind::IBooks;
    if (type == QLatin1String("O"))
        return ProcessorKind::Open;
    if (type == QLatin1String("M"))
        return ProcessorKind::Mail;
    if (type == QLatin1String("P"))
        return ProcessorKind::PrintOn;
    return ProcessorKind::Copy;
}

std::unique_ptr<CopyFileProcessor> createProcessor(ProcessorKind kind)
{
    switch (kind) {
    case ProcessorKind::Plugin:
        return std::make_unique<PluginFileProcessor>();
    case ProcessorKind::Dropbox:
        return std::make_unique<DropboxFileProcessor>();
    case ProcessorKind::ITunes:
        return std::make_unique<iTunesFileProcessor>();
    case ProcessorKind::Kindle:
        return std::make_unique<KindleFileProcessor>();
    case ProcessorKind::IBooks:
        return std::make_unique<iBooksFileProcessor>();
    case ProcessorKind::Open:
        return std::make_unique<OpenFileProcessor>();
    case ProcessorKind::Mail:
        return std::make_unique<EmailFileProcessor>();
    case ProcessorKind::PrintOn:
        return std::make_unique<PrintOnFileProcessor>();
    case ProcessorKind::Copy:
        break;
    }
    return std::make_unique<CopyFileProcessor>();
}

namespace {

// The answers for one context, name by name, kept until the context reports any change to its
// records, so that a batch looks a name up once and still sees an edit made while it runs.
struct Lookups
{
    struct Answer
    {
        QPointer<ManagedObject> record;
        bool none = false; // the name names no record
    };

    QPointer<ManagedObjectContext> context;
    QHash<QString, Answer> answers;
    QList<QMetaObject::Connection> watches;

    void follow(ManagedObjectContext *newContext)
    {
        for (const QMetaObject::Connection &watch : std::as_const(watches))
            QObject::disconnect(watch);
        watches.clear();
        answers.clear();
        context = newContext;
        const auto forget = [this] { answers.clear(); };
        watches << QObject::connect(newContext, &ManagedObjectContext::objectsChanged, forget)
                << QObject::connect(newContext, &ManagedObjectContext::objectInserted, forget)
                << QObject::connect(newContext, &ManagedObjectContext::objectRemoved, forget)
                << QObject::connect(newContext, &ManagedObjectContext::objectValueChanged, forget);
    }
};

Lookups &lookups()
{
    static Lookups kept;
    return kept;
}

ManagedObject *lookUp(ManagedObjectContext *context, const QString &name)
{
    const std::optional<QList<ManagedObject *>> records = entities(context, QStringLiteral("Destination"), "TRUEPREDICATE");
    if (!records)
        return nullptr;
    const QString recid = QStringLiteral("recid");
    const QString title = QStringLiteral("name");
    for (ManagedObject *record : *records) {
        if (record->valueForKey(recid).toString() == name || record->valueForKey(title).toString() == name)
            return record;
    }
    return nullptr;
}

} // namespace

ManagedObject *destinationForName(ManagedObjectContext *context, const QString &name)
{
    if (!context || name.isEmpty())
        return nullptr;
    Lookups &kept = lookups();
    if (kept.context != context)
        kept.follow(context);
    if (const auto answer = kept.answers.constFind(name); answer != kept.answers.cend()) {
        if (answer->none)
            return nullptr;
        if (answer->record)
            return answer->record;
    }
    ManagedObject *record = lookUp(context, name);
    kept.answers.insert(name, {record, record == nullptr});
    return record;
}

std::unique_ptr<CopyFileProcessor> copyProcessorForName(ManagedObjectContext *context, const QString &name)
{
    ManagedObject *record = destinationForName(context, name);
    if (!record)
        return nullptr;
    std::unique_ptr<CopyFileProcessor> processor = createProcessor(processorKindForType(record->valueForKey(QStringLiteral("type")).toString()));
    processor->setDo_compress(record->boolForKey(QStringLiteral("do_compress")));
    processor->setDo_overwrite(record->boolForKey(QStringLiteral("do_overwrite")));
    processor->setTranform(record->valueForKey(QStringLiteral("tranform")).toString());
    processor->setName_pattern(record->valueForKey(QStringLiteral("name_pattern")).toString());
    processor->setConfig(record->valueForKey(QStringLiteral("config")).toMap());
    processor->setDestinationId(record->valueForKey(QStringLiteral("recid")).toString());
    return processor;
}
