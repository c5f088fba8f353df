#include "store/settingsfiles.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "store/context_ext.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfilestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kEntity = QStringLiteral("Destination");
const QString kRecid = QStringLiteral("recid");

// Copied first and in this order; for these an empty value empties the target's attribute, as
// files of every version have always carried them.
const QStringList kAlwaysCopied = {
    QStringLiteral("type"),     QStringLiteral("order"),    QStringLiteral("name"),         QStringLiteral("rule"),
    QStringLiteral("keywords"), QStringLiteral("category"), QStringLiteral("handler_list"),
};

// Gives the text as a double-quoted literal for a predicate: a"b becomes "a\"b".
QString quotedPredicateText(QString text)
{
    // Backslashes are doubled before the quotes are escaped; the other way round, the backslash
    // put before a quote would itself be doubled and the quote would end the literal.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

ManagedObject *findByRecid(ManagedObjectContext *context, const QString &recid)
{
    const Filter filter(QStringLiteral("recid == %1").arg(quotedPredicateText(recid)));
    // When the filter has a predicate its answer is final, null included; the scan below runs only
    // when it has none.
    if (filter.predicate())
        return firstEntity(context, kEntity, filter);
    // Should a recid ever defeat the quoting, it must still match rather than be copied twice.
    for (ManagedObject *record : entities(context, kEntity, Filter("TRUEPREDICATE")).value_or(QList<ManagedObject *>())) {
        if (record->valueForKey(kRecid).toString() == recid)
            return record;
    }
    return nullptr;
}

// Writes one attribute across, unless the target's entity lacks it. emptyClears decides what an
// empty source value does: with true it is written and empties the target's, with false the target
// keeps its own.
void copyValue(ManagedObject *from, ManagedObject *to, const QString &key, bool emptyClears)
{
    if (!to->entity().attribute(key))
        return;
    const QVariant value = from->valueForKey(key);
    if (!value.isValid() && !emptyClears)
        return;
    // An equal value is no change, so re-importing a file leaves nothing unsaved behind.
    to->setValueForKey(value, key);
}

// The comparison is case-sensitive, and a path that already ends in the extension comes back
// unchanged.
QString withSettingsExtension(const QString &path)
{
    const QString extension = QLatin1Char('.') + QString::fromLatin1(kSettingsFileType);
    return path.endsWith(extension) ? path : path + extension;
}

// A null record stands for all destinations of the shared context.
void exportRecords(DestinationStore &store, const QString &proposedName, ManagedObject *record)
{
    const std::optional<QString> chosen =
        messagesPort().chooseSavePath(proposedName, QString::fromLatin1(kSettingsFileType));
    if (!chosen || chosen->isEmpty())
        return;
    const std::unique_ptr<ManagedObjectContext> file =
        makeAuxManagedObjectContext(withSettingsExtension(*chosen), store.managedObjectModel());
    // A file that does not exist yet loads as empty without an error, so only an existing file
    // that could not be read ends the export here.
    if (file->loadError())
        return;
    if (record)
        destination_copy_item(record, file.get());
    else
        destination_copy(store.managedObjectContext(), file.get());
    file->save();
}

} // namespace

// The context keeps a reference to the model, not a copy, so the model must outlive the returned
// context.
std::unique_ptr<ManagedObjectContext> makeAuxManagedObjectContext(const QString &path, const ManagedObjectModel &model)
{
    return std::make_unique<ManagedObjectContext>(model, std::make_unique<SettingsFileStore>(path, model));
}

void destination_copy(ManagedObjectContext *source, ManagedObjectContext *target)
{
    if (!source || !target)
        return;
    // A failed fetch gives nullopt and copies nothing, just as an empty source does.
    const std::optional<QList<ManagedObject *>> records = entities(source, kEntity, Filter("TRUEPREDICATE"));
    if (!records)
        return;
    for (ManagedObject *record : *records)
        destination_copy_item(record, target);
}

ManagedObject *destination_copy_item(ManagedObject *record, ManagedObjectContext *target)
{
    if (!record || !target)
        return nullptr;
    const QVariant recid = record->valueForKey(kRecid);
    // Without an identity there is nothing to match: such a record always arrives as a new one.
    ManagedObject *copy = recid.toString().isEmpty() ? nullptr : findByRecid(target, recid.toString());
    if (!copy) {
        copy = insertNewEntity(target, kEntity);
        if (!copy)
            return nullptr;
        // Only a new copy needs its recid set; a matched one was found by that very value.
        if (recid.isValid())
            copy->setValueForKey(recid, kRecid);
    }
    for (const QString &key : kAlwaysCopied)
        copyValue(record, copy, key, true);
    // The recid and the always-copied attributes are left out here because they are settled above;
    // the rest go over only when the record has a value for them.
    for (const AttributeDescription &attribute : record->entity().attributes) {
        if (attribute.name != kRecid && !kAlwaysCopied.contains(attribute.name))
            copyValue(record, copy, attribute.name, false);
    }
    return copy;
}

// A workflow an imported record names by a path outside the plug-in folders runs nothing (the
// plug-in processor and the filter step look only there); the import says so, record by record.
void logForeignWorkflows(const QString &path, ManagedObjectContext *file)
{
    // Both folders and the plug-in path go through cleanPath, since they are compared as plain
    // text below.
    const QStringList folders {QDir::cleanPath(f(QStringLiteral("${APP_SUPPORT_PLUGINS}"))),
                               QDir::cleanPath(f(QStringLiteral("${APP_RESOURCES}/PlugIns")))};
    for (ManagedObject *record : entities(file, kEntity, Filter("TRUEPREDICATE")).value_or(QList<ManagedObject *>())) {
        const QString name = record->valueForKey(QStringLiteral("name")).toString();
        const QString plugin = record->valueForKey(QStringLiteral("config")).toMap().value(QStringLiteral("plugin_name")).toString();
        const QString pluginPath = QDir::cleanPath(f(plugin));
        // A name without a slash is not reported. A path passes only when it ends in .workflow and
        // its direct parent is one of the two folders, so PlugIns/Sub/A.workflow is logged
        // although it lies below one.
        if (plugin.contains(QLatin1Char('/'))
            && !(pluginPath.endsWith(QLatin1String(".workflow")) && folders.contains(QFileInfo(pluginPath).path())))
            log_line(QStringLiteral("settings file %1: destination %2 names the plug-in %3 outside the plug-in folders; it runs nothing (no plugin found)")
                         .arg(path, name, plugin));
        // Filters are judged more strictly than plug-ins: a slash anywhere in the value is enough
        // to have it logged.
        const QString filter = record->valueForKey(QStringLiteral("tranform")).toString();
        if (filter.contains(QLatin1Char('/')))
            log_line(QStringLiteral("settings file %1: destination %2 names the filter %3 outside the filter folders; it runs nothing (no filter plugin found)")
                         .arg(path, name, filter));
    }
}

void saveAs(DestinationStore &store)
{
    store.saveAction();
    exportRecords(store, QStringLiteral("Destinations"), nullptr);
}

// The null check comes before saveAction(), so a call without a record does not save the store
// either.
void saveItem(DestinationStore &store, ManagedObject *record)
{
    if (!record)
        return;
    store.saveAction();
    exportRecords(store, record->valueForKey(QStringLiteral("name")).toString(), record);
}

void mergeFrom(DestinationStore &store)
{
    store.saveAction();
    const std::optional<QString> chosen = messagesPort().chooseOpenPath({QString::fromLatin1(kSettingsFileType)});
    if (!chosen || chosen->isEmpty())
        return;
    // A missing file would open as an empty context without an error, so it has to be caught here
    // to be logged.
    if (!QFileInfo::exists(*chosen)) {
        log_line(QStringLiteral("settings file %1: does not exist; nothing imported").arg(*chosen));
        return;
    }
    const std::unique_ptr<ManagedObjectContext> file = makeAuxManagedObjectContext(*chosen, store.managedObjectModel());
    // A file that could not be read was logged when it was opened and imports nothing.
    if (file->loadError())
        return;
    logForeignWorkflows(*chosen, file.get());
    destination_copy(file.get(), store.managedObjectContext());
}

namespace {

// Errors raised here share their domain with those of the settings file store and carry code 0.
Error settingsFileError(const QString &description, const QString &reason)
{
    return Error {QString::fromLatin1(kSettingsFileType), 0, description, reason, nullptr};
}

} // namespace

std::optional<Error> exportDestinations(DestinationStore &store, const QString &path)
{
    store.saveAction();
    ManagedObjectContext *context = store.managedObjectContext();
    if (!context)
        return settingsFileError(QCoreApplication::translate("SettingsFiles", "The destinations could not be read"), QCoreApplication::translate("SettingsFiles", "the store cannot be opened"));
    const std::unique_ptr<ManagedObjectContext> file = makeAuxManagedObjectContext(path, store.managedObjectModel());
    if (const std::optional<Error> error = file->loadError())
        return error;
    destination_copy(context, file.get());
    Error error;
    if (!file->save(&error))
        return error;
    return std::nullopt;
}

std::optional<Error> importDestinations(DestinationStore &store, const QString &path)
{
    store.saveAction();
    if (!QFileInfo(path).isFile())
        return settingsFileError(QCoreApplication::translate("SettingsFiles", "The settings file could not be read"), QStringLiteral("%1 is not a file").arg(path));
    ManagedObjectContext *context = store.managedObjectContext();
    if (!context)
        return settingsFileError(QCoreApplication::translate("SettingsFiles", "The destinations could not be imported"), QCoreApplication::translate("SettingsFiles", "the store cannot be opened"));
    const std::unique_ptr<ManagedObjectContext> file = makeAuxManagedObjectContext(path, store.managedObjectModel());
    if (const std::optional<Error> error = file->loadError())
        return error;
    logForeignWorkflows(path, file.get());
    destination_copy(file.get(), context);
    Error error;
    if (context->hasChanges() && !context->save(&error))
        return error;
    return std::nullopt;
}
