/*
 * Keeps a set of records in one property-list file and hands them out under primary keys that
 * exist in memory alone. Loading runs through readFile(), which checks the file, then its header,
 * then its records against the model, and passes on a result when nothing was refused. Saving
 * builds the next record set beside m_records and writes it as one document. m_state ties the two
 * together: save() loads first if no load has happened yet, and refuses while the last load stands
 * as failed.
 */
#include "store/settingsfilestore.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/propertylist.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace {

// The same constant names the file's type entry and the error domain.
const QString kErrorDomain = QString::fromLatin1(kSettingsFileType);

// readFile() and save() share these keys. Changing the type, version or records key would make
// files already written be refused.
const QString kTypeKey = QStringLiteral("type");
const QString kVersionKey = QStringLiteral("version");
const QString kModelKey = QStringLiteral("model");
const QString kIdentifierKey = QStringLiteral("identifier");
const QString kRecordsKey = QStringLiteral("records");
const QString kEntityKey = QStringLiteral("entity");
const QString kValuesKey = QStringLiteral("values");

// Puts the path in front of the reason, as in "/tmp/a: not a regular file"; the description is
// passed through unchanged.
Error makeError(SettingsFileError code, const QString &description, const QString &path, const QString &reason)
{
    Error error;
    error.domain = kErrorDomain;
    error.code = qint64(code);
    error.description = description;
    error.failureReason = path + QStringLiteral(": ") + reason;
    return error;
}

// Compares the stored type and converts nothing. A missing map entry comes back as an invalid
// QVariant, which matches none of the types asked for here, so absence fails the same check as a
// wrong type.
bool isType(const QVariant &value, QMetaType::Type type)
{
    return value.typeId() == type;
}

// Why a value nested in an attribute is refused, or empty when it is fine. `config` holds only
// what its editor and the delivery code understand; the carried-only attributes any property list.
QString refusedNested(const QVariant &value, bool anyPropertyList, int depth)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return {};
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        // Data and dates are property-list values too, but they pass for Transformable attributes
        // alone, for which refusedValue() sets the flag.
        return anyPropertyList ? QString() : QStringLiteral("holds a %1 value").arg(QString::fromLatin1(value.typeName()));
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap: {
        // Tested before the elements are visited, so the recursion stays bounded however deeply
        // the file nests. The attribute's own value counts as depth 1.
        if (depth >= kSettingsValueMaxDepth)
            return QStringLiteral("is nested deeper than %1").arg(kSettingsValueMaxDepth);
        if (value.typeId() == QMetaType::QVariantList) {
            const QVariantList list = value.toList();
            for (const QVariant &element : list) {
                if (QString reason = refusedNested(element, anyPropertyList, depth + 1); !reason.isEmpty())
                    return reason;
            }
        } else {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (QString reason = refusedNested(it.value(), anyPropertyList, depth + 1); !reason.isEmpty())
                    return reason;
            }
        }
        return {};
    }
    // Catches whatever is not listed above, a 32-bit int included, and names the type in the
    // reason.
    default:
        return QStringLiteral("holds a %1 value").arg(QString::fromLatin1(value.typeName()));
    }
}

// Why the value read for an attribute is refused, or empty when the attribute may hold it.
QString refusedValue(const AttributeDescription &attribute, const QVariant &value)
{
    // Types must match exactly: the integer 1 given for a Boolean attribute is refused with "is
    // not a boolean" and not converted to true.
    switch (attribute.type) {
    case AttributeType::String:
        return isType(value, QMetaType::QString) ? QString() : QStringLiteral("is not a text");
    case AttributeType::Integer64:
        return isType(value, QMetaType::LongLong) ? QString() : QStringLiteral("is not an integer");
    case AttributeType::Boolean:
        return isType(value, QMetaType::Bool) ? QString() : QStringLiteral("is not a boolean");
    case AttributeType::Image:
        return isType(value, QMetaType::QByteArray) ? QString() : QStringLiteral("is not data");
    case AttributeType::Dictionary:
        if (!isType(value, QMetaType::QVariantMap))
            return QStringLiteral("is not a dictionary");
        return refusedNested(value, false, 1);
    case AttributeType::Transformable:
        return refusedNested(value, true, 1);
    }
    // Reached when the type holds a value outside the cases above; the attribute is then refused
    // and not let through unchecked.
    return QStringLiteral("has an unknown type");
}

} // namespace

// Touches no file. The model is kept by reference and must outlive the store. The fresh UUID
// serves until a loaded file brings its own, and it is what the first save of a new file writes.
SettingsFileStore::SettingsFileStore(QString path, const ManagedObjectModel &model)
    : m_path(std::move(path)), m_model(model), m_identifier(generateUUID())
{
}

QString SettingsFileStore::identifier() const
{
    return m_identifier;
}

// Assigns its two output parameters at the very end, so a refusal leaves the caller's values
// alone. A missing file is a success that leaves both untouched; load() passes in empty ones and
// so gets an empty store.
bool SettingsFileStore::readFile(QList<StoredRecord> &records, QString &fileIdentifier, Error *error) const
{
    const QString unreadable = QCoreApplication::translate("SettingsFileStore", "The settings file could not be read.");
    // The common way out for faults: log, fill the error if wanted, return false. `logged` is set
    // where the reader has already written its line, which keeps it to one line per fault.
    auto refuse = [&](SettingsFileError code, const QString &description, const QString &reason, bool logged = false) {
        if (!logged)
            log_line(QStringLiteral("settings file %1: %2; nothing read").arg(m_path, reason));
        if (error)
            *error = makeError(code, description, m_path, reason);
        return false;
    };

    const QFileInfo info(m_path);
    if (!info.exists())
        return true;
    // Directories and devices end here, before their size is asked for or their content read.
    if (!info.isFile())
        return refuse(SettingsFileError::Unreadable, unreadable, QStringLiteral("not a regular file"));
    // The limit itself is still allowed: 16777216 bytes pass, one more is refused without reading
    // the content.
    if (info.size() > kSettingsFileMaxSize)
        return refuse(SettingsFileError::TooLarge, unreadable,
                      QStringLiteral("larger than %1 bytes").arg(kSettingsFileMaxSize));

    // The reader logs its own line, naming the file and what is wrong with it.
    const QVariant document = readPropertyListFile(m_path);
    if (!document.isValid())
        return refuse(SettingsFileError::Unreadable, unreadable, QStringLiteral("not a readable property list"), true);

    const QString notOurs = QCoreApplication::translate("SettingsFileStore", "The file is not a settings file.");
    if (!isType(document, QMetaType::QVariantMap))
        return refuse(SettingsFileError::NotOurs, notOurs, QStringLiteral("the property list is not a dictionary"));
    const QVariantMap root = document.toMap();
    const QString type = QString::fromLatin1(kSettingsFileType);
    // A missing type gives an invalid QVariant, which is unequal to the text, so it ends like a
    // wrong one.
    if (root.value(kTypeKey) != QVariant(type))
        return refuse(SettingsFileError::NotOurs, notOurs, QStringLiteral("its type is not \"%1\"").arg(type));
    // Settled before the rest of the layout is judged, so that a file of a newer layout is
    // reported as newer and not as damaged. With 1 as the supported version, 0 is invalid, 1
    // passes and 2 is newer.
    const QVariant version = root.value(kVersionKey);
    if (!isType(version, QMetaType::LongLong) || version.toLongLong() < 1)
        return refuse(SettingsFileError::NotOurs, notOurs, QStringLiteral("it has no valid version"));
    if (version.toLongLong() > kSettingsFileVersion)
        return refuse(SettingsFileError::NewerVersion, QCoreApplication::translate("SettingsFileStore", "The settings file was written by a newer version."),
                      QStringLiteral("version %1 is newer than %2").arg(version.toLongLong()).arg(kSettingsFileVersion));

    const QString damaged = QCoreApplication::translate("SettingsFileStore", "The settings file is damaged.");
    // The type alone is checked. The number decides nothing, because entities and attributes
    // unknown to the model are skipped below.
    if (root.contains(kModelKey) && !isType(root.value(kModelKey), QMetaType::LongLong))
        return refuse(SettingsFileError::NotOurs, notOurs, QStringLiteral("its model version is not an integer"));
    const QVariant identifier = root.value(kIdentifierKey);
    // The identifier may be absent but not empty, since load() takes an empty string to mean that
    // the file has none.
    if (identifier.isValid() && (!isType(identifier, QMetaType::QString) || identifier.toString().isEmpty()))
        return refuse(SettingsFileError::NotOurs, notOurs, QStringLiteral("its identifier is not a text"));
    if (!isType(root.value(kRecordsKey), QMetaType::QVariantList))
        return refuse(SettingsFileError::BadRecord, damaged, QStringLiteral("it has no list of records"));

    const QVariantList list = root.value(kRecordsKey).toList();
    QList<StoredRecord> read;
    read.reserve(list.size());
    for (qsizetype index = 0; index < list.size(); ++index) {
        // Counts positions in the file from 1, skipped records included, so the number in a
        // message can differ from the primary key load() hands out.
        const QString where = QStringLiteral("record %1").arg(index + 1);
        if (!isType(list.at(index), QMetaType::QVariantMap))
            return refuse(SettingsFileError::BadRecord, damaged, where + QStringLiteral(" is not a dictionary"));
        const QVariantMap entry = list.at(index).toMap();
        const QVariant entityName = entry.value(kEntityKey);
        if (!isType(entityName, QMetaType::QString))
            return refuse(SettingsFileError::BadRecord, damaged, where + QStringLiteral(" names no entity"));
        if (!isType(entry.value(kValuesKey), QMetaType::QVariantMap))
            return refuse(SettingsFileError::BadRecord, damaged, where + QStringLiteral(" has no values"));
        // Looked up after the shape of the record was checked: a malformed record refuses the file
        // even if its entity is unknown.
        const EntityDescription *entity = m_model.entity(entityName.toString());
        if (!entity)
            continue;

        StoredRecord record;
        record.entity = entity->name;
        const QVariantMap values = entry.value(kValuesKey).toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // An unknown attribute is skipped before its value is looked at, so its type cannot
            // refuse the file.
            const AttributeDescription *attribute = entity->attribute(it.key());
            if (!attribute)
                continue;
            if (const QString reason = refusedValue(*attribute, it.value()); !reason.isEmpty())
                return refuse(SettingsFileError::BadRecord, damaged,
                              QStringLiteral("%1: \"%2\" %3").arg(where, it.key(), reason));
            record.values.insert(it.key(), it.value());
        }
        read.append(std::move(record));
    }

    if (identifier.isValid())
        fileIdentifier = identifier.toString();
    records = std::move(read);
    return true;
}

// Numbers the records from 1 in file order, anew on each load, so a key from before a reload may
// name another record. A failure empties m_records and stays in m_loadError, from which save()
// takes its reason; the caller's list is then left alone.
bool SettingsFileStore::load(QList<StoredRecord> &records, Error *error)
{
    QList<StoredRecord> read;
    QString fileIdentifier;
    if (!readFile(read, fileIdentifier, &m_loadError)) {
        m_state = State::Failed;
        m_records.clear();
        if (error)
            *error = m_loadError;
        return false;
    }
    // A file without an identifier leaves the present one in force.
    if (!fileIdentifier.isEmpty())
        m_identifier = fileIdentifier;
    m_records.clear();
    m_nextKey = 1;
    // The key is set through the reference, so the list moved out to the caller carries the same
    // keys as m_records.
    for (StoredRecord &record : read) {
        record.primaryKey = m_nextKey++;
        m_records.insert(record.primaryKey, record);
    }
    m_state = State::Loaded;
    records = std::move(read);
    return true;
}

bool SettingsFileStore::save(StoreChanges &changes, Error *error)
{
    const QString description = QCoreApplication::translate("SettingsFileStore", "The settings file could not be saved.");
    auto refuse = [&](const QString &reason) {
        if (error)
            *error = makeError(SettingsFileError::Unwritable, description, m_path, reason);
        return false;
    };

    // A file that could not be read is never overwritten: it may be somebody else's.
    if (m_state == State::NotLoaded) {
        // The list can be dropped because load() has already filled m_records. A missing file
        // loads as empty, which lets the first save create it.
        QList<StoredRecord> ignored;
        if (!load(ignored, nullptr))
            return refuse(m_loadError.failureReason);
    } else if (m_state == State::Failed) {
        return refuse(m_loadError.failureReason);
    }

    QMap<qint64, StoredRecord> next = m_records;
    // Deletions come first: a record both deleted and updated is refused below as not in the file.
    // Removing an unknown key does nothing.
    for (const qint64 key : std::as_const(changes.deleted))
        next.remove(key);
    for (const StoredRecord &record : std::as_const(changes.updated)) {
        auto it = next.find(record.primaryKey);
        if (it == next.end())
            return refuse(QStringLiteral("record %1 is not in the file").arg(record.primaryKey));
        // Replaces the whole map, so an attribute missing from the update disappears from the
        // record.
        it->values = record.values;
    }
    qint64 nextKey = m_nextKey;
    QList<qint64> insertedKeys;
    // Works on a copy, so the caller's records get no key before the write has succeeded. With
    // three records loaded the first new key is 4, and as the map is sorted by key, new records go
    // to the end of the file.
    for (StoredRecord record : std::as_const(changes.inserted)) {
        record.primaryKey = nextKey++;
        insertedKeys.append(record.primaryKey);
        next.insert(record.primaryKey, std::move(record));
    }

    QVariantList list;
    list.reserve(next.size());
    for (const StoredRecord &record : std::as_const(next)) {
        const EntityDescription *entity = m_model.entity(record.entity);
        if (!entity)
            return refuse(QStringLiteral("the model has no entity \"%1\"").arg(record.entity));
        QVariantMap values;
        for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
            // Invalid values are left out, and so read back as absent attributes.
            if (entity->attribute(it.key()) && it.value().isValid())
                values.insert(it.key(), it.value());
        }
        list.append(QVariantMap{{kEntityKey, record.entity}, {kValuesKey, values}});
    }
    const QVariantMap document{
        {kTypeKey, QString::fromLatin1(kSettingsFileType)},
        {kVersionKey, kSettingsFileVersion},
        {kModelKey, qint64(m_model.version())},
        {kIdentifierKey, m_identifier},
        {kRecordsKey, list},
    };
    // Writes through a QSaveFile and logs its own line on failure.
    if (!writePropertyListFile(m_path, document))
        return refuse(QStringLiteral("unable to write the file"));

    // Memory follows once the file holds the new state. Adopting `next` earlier would let a later
    // save write changes that had been refused.
    m_records = std::move(next);
    m_nextKey = nextKey;
    // Same order as the insertion loop, so key i belongs to record i.
    for (qsizetype i = 0; i < changes.inserted.size(); ++i)
        changes.inserted[i].primaryKey = insertedKeys.at(i);
    return true;
}
