/*
 * Keeps records in an SQLite file with one table per entity of the model and one column per
 * attribute. open() looks at the file, makes a connection and passes it through inspect(), then
 * through createLayout() for a database without tables or upgradeLayout() for one with them.
 * load() opens on demand and reads the model's tables, while save() needs a store already open and
 * writes one transaction. The methods share the connection through m_connectionName and fetch a
 * handle by that name. encoded() and decoded() are the two halves of the column format and must
 * change together.
 */
#include "store/sqlitestore.h"

#include "store/storeerrors.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/propertylist.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <sys/stat.h>


// Layout of the store file, schema version 1.
//
//   CREATE TABLE tolvaran_metadata (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)
//     'schema_version'    this layout's number; a file with a larger one is refused and left as it is
//     'model_version'     the newest model version that has written the file
//     'store_identifier'  a UUID made with the file; record identities carry it
//     'last_primary_key'  the last primary key handed out: keys are unique across all tables of the
//                         file and never reused, so a record's identity never passes to another
//
//   CREATE TABLE "<entity>" ("_pk" INTEGER PRIMARY KEY, "<attribute>" <column>, …)   one per entity
//     String         TEXT
//     Integer64      INTEGER
//     Boolean        INTEGER, 0 or 1
//     Dictionary     TEXT, an XML property list: keeps texts, integers apart from reals, booleans,
//                    nested arrays and dictionaries exactly
//     Image          BLOB, the PNG bytes
//     Transformable  TEXT, an XML property list of any value
//   NULL is an empty attribute. Integer and boolean columns carry the model's default (DEFAULT 0).
//
// Models only ever add attributes (and entities). Opening a file written by an older model creates the
// missing tables and adds the missing columns (ALTER TABLE … ADD COLUMN, rows taking the default), in
// one transaction, without asking anybody. Columns of a newer model are left alone: reads skip them and
// updates do not touch them.
//
// Durability: rollback journal (journal_mode=DELETE, the file stands alone at rest) with
// synchronous=FULL; every save is one BEGIN IMMEDIATE … COMMIT, so a crash or power cut at any moment
// leaves the previous or the new state, and the next opener rolls a torn transaction back.

namespace {

// Part of the file format: inspect() refuses a database that has tables but not this one, so
// renaming it would shut out existing files.
constexpr QLatin1StringView kMetadataTable("tolvaran_metadata");
constexpr QLatin1StringView kPrimaryKeyColumn("_pk");
using namespace store_errors;
// How long a statement waits for a lock held by another connection before it fails as busy: five
// seconds.
constexpr int kBusyTimeoutMs = 5000;

// Table and column names cannot be bound as parameters, so they go into the statement text through
// here. A quote inside the name is doubled: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Used for new tables and for added columns alike, so an upgraded file declares a column just as a
// new one does.
QString columnDefinition(const AttributeDescription &attribute)
{
    QString definition = quoted(attribute.name);
    switch (attribute.type) {
    case AttributeType::String:
        definition += QStringLiteral(" TEXT");
        break;
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        definition += QStringLiteral(" INTEGER");
        // toLongLong() turns a boolean default into the 0 or 1 that encoded() writes, so true
        // gives "INTEGER DEFAULT 1". Rows that exist when the column is added take this default;
        // without one they hold NULL.
        if (attribute.defaultValue.isValid())
            definition += QStringLiteral(" DEFAULT %1").arg(attribute.defaultValue.toLongLong());
        break;
    case AttributeType::Dictionary:
    case AttributeType::Transformable:
        definition += QStringLiteral(" TEXT");
        break;
    case AttributeType::Image:
        definition += QStringLiteral(" BLOB");
        break;
    }
    return definition;
}

// Wraps an SQL error as the underlying error, with SQLite's own code and text. Qt hands the native
// code out as a string, hence the conversion. Without a valid SQL error, `underlying` stays empty.
Error makeError(qint64 code, const QString &description, const QString &reason, const QSqlError &sqlError = {})
{
    Error error {kCocoaDomain, code, description, reason, {}};
    if (sqlError.isValid()) {
        auto underlying = std::make_shared<Error>();
        underlying->domain = kSqliteDomain;
        underlying->code = sqlError.nativeErrorCode().toLongLong();
        underlying->description = sqlError.databaseText().isEmpty() ? sqlError.text() : sqlError.databaseText();
        error.underlying = underlying;
    }
    return error;
}

// Returns false whatever happens, so that a failing path is one return statement; the error may be
// null.
bool fail(Error *error, const Error &made)
{
    if (error)
        *error = made;
    return false;
}

// Prefers SQLite's own message and falls back to Qt's text when the database gave none.
QString sqlProblem(const QSqlError &sqlError)
{
    return sqlError.databaseText().isEmpty() ? sqlError.text() : sqlError.databaseText();
}

// The value as its column holds it; nullopt when it cannot be written.
std::optional<QVariant> encoded(const AttributeDescription &attribute, const QVariant &value)
{
    // An invalid value is a success and becomes NULL. Callers must keep this apart from nullopt,
    // which stops the save.
    if (!value.isValid())
        return QVariant();
    switch (attribute.type) {
    case AttributeType::String:
        return QVariant(value.toString());
    case AttributeType::Integer64:
        return QVariant(value.toLongLong());
    case AttributeType::Boolean:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case AttributeType::Dictionary:
    case AttributeType::Transformable: {
        // Even an empty dictionary makes a non-empty property list, so no bytes at all means the
        // value could not be written.
        const QByteArray data = propertyListData(value);
        if (data.isEmpty())
            return std::nullopt;
        return QVariant(QString::fromUtf8(data));
    }
    case AttributeType::Image:
        return QVariant(value.toByteArray());
    }
    return std::nullopt;
}

// The attribute's value from its column; invalid for NULL, and for a value that does not decode (one log line).
QVariant decoded(const AttributeDescription &attribute, const QSqlQuery &query, int column, const QString &where)
{
    // Asked before converting, because the conversions below would turn NULL into 0, false or an
    // empty text and lose the difference.
    if (query.isNull(column))
        return {};
    const QVariant raw = query.value(column);
    switch (attribute.type) {
    case AttributeType::String:
        return QVariant(raw.toString());
    case AttributeType::Integer64:
        return QVariant(raw.toLongLong());
    case AttributeType::Boolean:
        // Any number but 0 reads as true, although encoded() writes just 0 and 1.
        return QVariant(raw.toLongLong() != 0);
    case AttributeType::Dictionary:
    case AttributeType::Transformable: {
        // SQLite types the value and not the column, so a TEXT column can hold a blob; both forms
        // are taken as the bytes of the property list.
        const QByteArray data = raw.typeId() == QMetaType::QByteArray ? raw.toByteArray() : raw.toString().toUtf8();
        QVariant value = propertyListFromData(data);
        // A Dictionary has to decode to a map, whereas a Transformable may be whatever decodes. A
        // bad value costs this one attribute; the rest of the record still loads.
        if (!value.isValid() || (attribute.type == AttributeType::Dictionary && value.typeId() != QMetaType::QVariantMap)) {
            log_line(QStringLiteral("%1: %2 does not hold a readable value; left empty").arg(where, attribute.name));
            return {};
        }
        return value;
    }
    case AttributeType::Image: {
        const QByteArray bytes = raw.toByteArray();
        // An empty blob counts as no image, so an empty byte array that was saved reads back as an
        // absent value.
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    }
    return {};
}

// Qt registers connections by name for the whole process, and adding one under a name in use
// replaces the earlier one. A random name keeps several stores apart, even on the same path.
QString newConnectionName()
{
    return QStringLiteral("tolvaran-store-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

// Takes the path and the model; the file is not touched before open() or load().
SqliteStore::SqliteStore(QString path, const ManagedObjectModel &model) : m_path(std::move(path)), m_model(model)
{
}

// Without this the connection would stay registered with Qt after the store is gone.
SqliteStore::~SqliteStore()
{
    close();
}

// Set by inspect() from an existing file or by createLayout() for a new one. It is cleared when
// open() refuses the file from inspect() on, and survives close().
QString SqliteStore::identifier() const
{
    return m_identifier;
}

// Empty until inspect() has accepted the file and again after close(), so the name of a connection
// still being checked is not handed out.
QString SqliteStore::connectionName() const
{
    return m_open ? m_connectionName : QString();
}

// Goes by the connection name and not by m_open, so it also clears away a connection whose opening
// stopped half way. A second call does nothing.
void SqliteStore::close()
{
    if (m_connectionName.isEmpty())
        return;
    {
        // The block destroys the handle before removeDatabase(), which otherwise warns that the
        // connection is still in use. Passing false keeps database() from opening a closed
        // connection just to close it.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
    m_open = false;
}

// A repeated call on an open store returns true without looking at the file again; a file replaced
// in the meantime is noticed by save().
bool SqliteStore::open(Error *error)
{
    if (m_open)
        return true;
    const QString description = QCoreApplication::translate("SqliteStore", "The store file could not be opened.");
    const QString name = path_basename(m_path);

    // Look before SQLite does: opening would create a missing file and may write to one it accepts.
    const QFileInfo info(m_path);
    // Decides later whether a failure may delete the file: one that was there before this call
    // stays in place.
    const bool existed = info.exists();
    if (existed) {
        if (!info.isFile())
            return fail(error, makeError(kFileReadUnknownError, description,
                                         QStringLiteral("“%1” is not a regular file.").arg(m_path)));
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, makeError(kFileReadUnknownError, description,
                                         QStringLiteral("“%1” cannot be read: %2").arg(m_path, file.errorString())));
        // An SQLite file starts with these 16 bytes, the last one a NUL, hence the explicit
        // length. An empty file passes: SQLite takes it as a new database, inspect() finds no
        // tables and createLayout() fills it. A file of five bytes is refused, as it cannot match.
        const QByteArray header = file.read(16);
        if (!header.isEmpty() && header != QByteArray("SQLite format 3\0", 16))
            return fail(error, makeError(kFileReadCorruptFileError, description,
                                         QStringLiteral("“%1” is not an SQLite database.").arg(m_path)));
    } else if (!QFileInfo(info.absolutePath()).isDir()) {
        // SQLite creates a missing file but not a missing folder, so this case gets a message of
        // its own.
        return fail(error, makeError(kStoreOpenError, description,
                                     QCoreApplication::translate("SqliteStore", "The folder of “%1” does not exist.").arg(m_path)));
    }

    m_connectionName = newConnectionName();
    // Kept outside the block because the handle has to be destroyed before close() removes the
    // connection, while the error is still needed after that.
    QSqlError openError;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(m_path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!database.open())
            openError = database.lastError();
    }
    if (openError.isValid()) {
        close();
        if (!existed)
            QFile::remove(m_path);
        return fail(error, makeError(kStoreOpenError, description, QStringLiteral("%1: %2").arg(name, sqlProblem(openError)),
                                     openError));
    }
    QStringList tables;
    qint64 fileModelVersion = 0;
    // From here on every failure closes the connection again, and removes a file this call created.
    std::optional<Error> refused = inspect(tables, fileModelVersion);
    if (!refused) {
        m_open = true;
        Error layoutError;
        // No tables means a new or empty database, which inspect() accepts without asking for
        // metadata. Should the layout step fail, the close() below resets m_open.
        if (!(tables.isEmpty() ? createLayout(&layoutError) : upgradeLayout(tables, fileModelVersion, &layoutError)))
            refused = layoutError;
    }
    if (refused) {
        // inspect() may have taken the identifier from a file it then refused, for instance one
        // with a newer layout.
        m_identifier.clear();
        close();
        if (!existed)
            QFile::remove(m_path);
        return fail(error, *refused);
    }

    struct stat status {};
    // Taken after opening, when a new file exists as well. Device and inode stand for the file
    // itself and not its path, which is what save() compares.
    if (::stat(QFile::encodeName(m_path).constData(), &status) == 0) {
        m_device = status.st_dev;
        m_inode = status.st_ino;
    }
    return true;
}

std::optional<Error> SqliteStore::inspect(QStringList &tables, qint64 &fileModelVersion)
{
    const QString description = QCoreApplication::translate("SqliteStore", "The store file could not be opened.");
    const QString name = path_basename(m_path);
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(database);
    // Reads the shared query's last error, so it has to be called before another statement runs on
    // that query.
    const auto sqlFailure = [&](qint64 code) {
        const QSqlError sqlError = query.lastError();
        return makeError(code, description, QStringLiteral("%1: %2").arg(name, sqlProblem(sqlError)), sqlError);
    };
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return sqlFailure(kFileReadCorruptFileError);
    while (query.next())
        tables << query.value(0).toString();
    // next() returns false at the end of the rows and on an error alike; lastError() tells a
    // complete list from one cut short.
    if (query.lastError().isValid())
        return sqlFailure(kFileReadCorruptFileError);

    if (!tables.isEmpty()) {
        // Some other program's database ends here, before the journal mode or the tables are
        // touched.
        if (!tables.contains(kMetadataTable)) {
            return makeError(kStoreInvalidTypeError, description,
                             QStringLiteral("“%1” is an SQLite database, but not a destination store.").arg(m_path));
        }
        QVariantMap metadata;
        if (!query.exec(QStringLiteral("SELECT key, value FROM %1").arg(quoted(kMetadataTable))))
            return sqlFailure(kFileReadCorruptFileError);
        while (query.next())
            metadata.insert(query.value(0).toString(), query.value(1));
        bool schemaOk = false;
        // A missing key gives an invalid QVariant, for which the conversion sets schemaOk to
        // false, so absence and a value that is no number are refused together.
        const qint64 schemaVersion = metadata.value(QStringLiteral("schema_version")).toLongLong(&schemaOk);
        m_identifier = metadata.value(QStringLiteral("store_identifier")).toString();
        if (!schemaOk || schemaVersion < 1 || m_identifier.isEmpty()) {
            return makeError(kStoreInvalidTypeError, description,
                             QStringLiteral("“%1” is not a destination store: its description is damaged.").arg(m_path));
        }
        if (schemaVersion > kSchemaVersion) {
            return makeError(kStoreIncompatibleVersionError, description,
                             QStringLiteral("“%1” was written by a newer version of the program (store layout %2; "
                                            "this version reads layouts up to %3).")
                                 .arg(m_path)
                                 .arg(schemaVersion)
                                 .arg(kSchemaVersion));
        }
        // A missing model version reads as 0, which upgradeLayout() takes as older than a positive
        // one and replaces.
        fileModelVersion = metadata.value(QStringLiteral("model_version")).toLongLong();
    }

    // Accepted: only from here on may the file change.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !query.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return sqlFailure(kStoreOpenError);
    return std::nullopt;
}

// Builds the whole layout in one transaction, so a failure leaves no half-made tables that a later
// open() would take for an existing store. m_identifier is set after the COMMIT, when the file
// really carries it.
bool SqliteStore::createLayout(Error *error)
{
    const QString description = QCoreApplication::translate("SqliteStore", "The store file could not be created.");
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(database);
    // The error is copied before the ROLLBACK, because running another statement on the same query
    // replaces it. If BEGIN itself failed there is no transaction, and the ROLLBACK fails without
    // effect.
    const auto failed = [&] {
        const QSqlError sqlError = query.lastError();
        query.exec(QStringLiteral("ROLLBACK"));
        return fail(error, makeError(kStoreOpenError, description,
                                     QStringLiteral("%1: %2").arg(path_basename(m_path), sqlProblem(sqlError)), sqlError));
    };
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // in the middle of the work.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed();
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)").arg(quoted(kMetadataTable))))
        return failed();
    const QString identifier = generateUUID();
    // The last key starts at 0 and save() counts up before use, so the first record gets key 1.
    const QList<QPair<QString, QVariant>> metadata = {
        {QStringLiteral("schema_version"), QVariant(qlonglong(kSchemaVersion))},
        {QStringLiteral("model_version"), QVariant(qlonglong(m_model.version()))},
        {QStringLiteral("store_identifier"), QVariant(identifier)},
        {QStringLiteral("last_primary_key"), QVariant(qlonglong(0))},
    };
    if (!query.prepare(QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)").arg(quoted(kMetadataTable))))
        return failed();
    // The statement is prepared once and run again with new bindings for each pair.
    for (const auto &[key, value] : metadata) {
        query.bindValue(0, key);
        query.bindValue(1, value);
        if (!query.exec())
            return failed();
    }
    for (const EntityDescription &entity : m_model.entities()) {
        // An INTEGER PRIMARY KEY column is SQLite's own row number, so finding a row by key needs
        // no extra index.
        QStringList columns {quoted(kPrimaryKeyColumn) + QStringLiteral(" INTEGER PRIMARY KEY")};
        for (const AttributeDescription &attribute : entity.attributes)
            columns << columnDefinition(attribute);
        if (!query.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity.name), columns.join(QStringLiteral(", ")))))
            return failed();
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return failed();
    m_identifier = identifier;
    return true;
}

// Compares the file with the model and collects the statements first; when there are none, it
// returns without starting a transaction. Columns are compared by name alone: nothing is dropped,
// and a column that exists keeps its declared type.
bool SqliteStore::upgradeLayout(const QStringList &tables, qint64 fileModelVersion, Error *error)
{
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QStringList statements;
    for (const EntityDescription &entity : m_model.entities()) {
        if (!tables.contains(entity.name)) {
            QStringList columns {quoted(kPrimaryKeyColumn) + QStringLiteral(" INTEGER PRIMARY KEY")};
            for (const AttributeDescription &attribute : entity.attributes)
                columns << columnDefinition(attribute);
            statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity.name), columns.join(QStringLiteral(", ")));
            continue;
        }
        QStringList present;
        QSqlQuery info(database);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(entity.name)))) {
            const QSqlError sqlError = info.lastError();
            return fail(error, makeError(kStoreOpenError, QCoreApplication::translate("SqliteStore", "The store file could not be opened."),
                                         QStringLiteral("%1: %2").arg(path_basename(m_path), sqlProblem(sqlError)), sqlError));
        }
        // table_info returns one row per column, with the column's name in field 1.
        while (info.next())
            present << info.value(1).toString();
        for (const AttributeDescription &attribute : entity.attributes) {
            if (!present.contains(attribute.name))
                statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(entity.name), columnDefinition(attribute));
        }
    }
    // The version is raised but not lowered: a file written by model 5 and opened with model 3
    // keeps 5.
    if (fileModelVersion < m_model.version()) {
        statements << QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES ('model_version', %2)")
                          .arg(quoted(kMetadataTable))
                          .arg(m_model.version());
    }
    if (statements.isEmpty())
        return true;

    QSqlQuery query(database);
    const auto failed = [&] {
        const QSqlError sqlError = query.lastError();
        query.exec(QStringLiteral("ROLLBACK"));
        return fail(error, makeError(kStoreOpenError, QCoreApplication::translate("SqliteStore", "The store file could not be brought up to date."),
                                     QStringLiteral("%1: %2").arg(path_basename(m_path), sqlProblem(sqlError)), sqlError));
    };
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed();
    // SQLite runs CREATE and ALTER inside transactions, so if the third statement fails, the first
    // two are undone as well and the next opening finds the old layout.
    for (const QString &statement : std::as_const(statements)) {
        if (!query.exec(statement))
            return failed();
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return failed();
    return true;
}

// Opens the file on first use. save() does not, so load() or open() must have succeeded before it.
bool SqliteStore::load(QList<StoredRecord> &records, Error *error)
{
    if (!open(error))
        return false;
    return readRecords(records, error);
}

// Delivers the records entity by entity in the model's order, sorted by key within each. The
// caller's list is replaced after the last table was read, so a failure leaves it as it was.
bool SqliteStore::readRecords(QList<StoredRecord> &records, Error *error)
{
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QList<StoredRecord> read;
    for (const EntityDescription &entity : m_model.entities()) {
        // The columns are named in the model's order, so field 0 is the key and field i + 1 is
        // attribute i, wherever the column stands in the file. Columns added by an upgrade come
        // last in the table, so `SELECT *` would break this match.
        QStringList columns {quoted(kPrimaryKeyColumn)};
        for (const AttributeDescription &attribute : entity.attributes)
            columns << quoted(attribute.name);
        QSqlQuery query(database);
        // The rows are walked once from first to last, so Qt need not cache them.
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                            .arg(columns.join(QStringLiteral(", ")), quoted(entity.name), quoted(kPrimaryKeyColumn)))) {
            const QSqlError sqlError = query.lastError();
            return fail(error, makeError(kFileReadCorruptFileError, QCoreApplication::translate("SqliteStore", "The store file could not be read."),
                                         QStringLiteral("%1: %2").arg(path_basename(m_path), sqlProblem(sqlError)), sqlError));
        }
        const QString where = QStringLiteral("%1 %2").arg(path_basename(m_path), entity.name);
        while (query.next()) {
            StoredRecord record;
            record.primaryKey = query.value(0).toLongLong();
            record.entity = entity.name;
            for (qsizetype i = 0; i < entity.attributes.size(); ++i) {
                const QVariant value = decoded(entity.attributes[i], query, int(i + 1), where);
                // An empty attribute becomes a missing key, which bindValues in save() turns back
                // into NULL.
                if (value.isValid())
                    record.values.insert(entity.attributes[i].name, value);
            }
            read.append(std::move(record));
        }
        // The loop also ends when a row cannot be read; without this test a partial table would
        // pass as a complete one.
        if (query.lastError().isValid()) {
            const QSqlError sqlError = query.lastError();
            return fail(error, makeError(kFileReadCorruptFileError, QCoreApplication::translate("SqliteStore", "The store file could not be read."),
                                         QStringLiteral("%1: %2").arg(path_basename(m_path), sqlProblem(sqlError)), sqlError));
        }
    }
    records = std::move(read);
    return true;
}

// Writes insertions, updates and deletions, in that order, in one transaction. On failure neither
// the file nor the keys in `changes` are altered.
bool SqliteStore::save(StoreChanges &changes, Error *error)
{
    const QString description = QCoreApplication::translate("SqliteStore", "The changes could not be saved.");
    const QString name = path_basename(m_path);
    if (!m_open)
        return fail(error, makeError(kStoreSaveError, description, QStringLiteral("%1 is not open.").arg(name)));
    struct stat status {};
    // If the file was moved or replaced, the open connection would go on writing to the old one,
    // and the save would seem to succeed while the file at this path stays unchanged.
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0 || status.st_dev != m_device || status.st_ino != m_inode) {
        return fail(error, makeError(kStoreSaveError, description,
                                     QCoreApplication::translate("SqliteStore", "The store file “%1” was moved, removed or replaced since it was opened.").arg(m_path)));
    }

    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery control(database);
    QString problem;
    QSqlError sqlError;
    // Statements run on several queries, so the one that failed is passed in. Its error is copied
    // out before the ROLLBACK.
    const auto failed = [&](QSqlQuery &query) {
        sqlError = query.lastError();
        problem = sqlProblem(sqlError);
        return false;
    };
    // The write lock is taken before the last key is read. Otherwise another connection could read
    // the same number before this COMMIT, and both would hand out the same keys.
    if (!control.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        failed(control);
        return fail(error, makeError(kStoreSaveError, description, QStringLiteral("%1: %2").arg(name, problem), sqlError));
    }

    QList<qint64> assigned;
    // Does the work between BEGIN and COMMIT. A false return comes with `problem` filled; rolling
    // back is left to the code after it.
    const auto write = [&]() -> bool {
        qint64 lastKey = 0;
        {
            // The block ends the SELECT before writing starts. Without a stored row, lastKey stays
            // 0 and the numbering starts at 1.
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("SELECT value FROM %1 WHERE key = 'last_primary_key'").arg(quoted(kMetadataTable))))
                return failed(query);
            if (query.next())
                lastKey = query.value(0).toLongLong();
        }
        // Binds the attributes to positions 0 to n - 1 in the model's order. Both statements using
        // it must place their marks in that order and leave position n to the key: with three
        // attributes the key is at position 3.
        const auto bindValues = [&](QSqlQuery &query, const EntityDescription &entity, const StoredRecord &record) {
            for (qsizetype i = 0; i < entity.attributes.size(); ++i) {
                const AttributeDescription &attribute = entity.attributes[i];
                // An attribute missing from the record gives an invalid value and is bound as
                // NULL, which also overrides the column's default.
                const std::optional<QVariant> value = encoded(attribute, record.values.value(attribute.name));
                if (!value) {
                    problem = QStringLiteral("the value of %1 cannot be stored").arg(attribute.name);
                    return false;
                }
                query.bindValue(int(i), *value);
            }
            return true;
        };
        // Takes the key as an argument because it serves two cases: new records with a fresh key,
        // and vanished rows put back under their old one.
        const auto insert = [&](const EntityDescription &entity, const StoredRecord &record, qint64 key) {
            QStringList columns;
            QStringList marks;
            for (const AttributeDescription &attribute : entity.attributes) {
                columns << quoted(attribute.name);
                marks << QStringLiteral("?");
            }
            columns << quoted(kPrimaryKeyColumn);
            marks << QStringLiteral("?");
            QSqlQuery query(database);
            if (!query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(entity.name), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
                return failed(query);
            if (!bindValues(query, entity, record))
                return false;
            query.bindValue(int(entity.attributes.size()), QVariant(qlonglong(key)));
            // failed() returns false, so the right-hand side notes the error and passes the
            // failure on.
            return query.exec() || failed(query);
        };

        for (const StoredRecord &record : std::as_const(changes.inserted)) {
            const EntityDescription *entity = m_model.entity(record.entity);
            if (!entity) {
                problem = QStringLiteral("no entity %1 in the store").arg(record.entity);
                return false;
            }
            // Counts up before use: if 7 was the last key, the first new record gets 8.
            if (!insert(*entity, record, ++lastKey))
                return false;
            assigned.append(lastKey);
        }
        for (const StoredRecord &record : std::as_const(changes.updated)) {
            const EntityDescription *entity = m_model.entity(record.entity);
            if (!entity) {
                problem = QStringLiteral("no entity %1 in the store").arg(record.entity);
                return false;
            }
            // Sets each attribute of the model, so a value missing from the record empties its
            // column. Columns the model does not know are not named and keep their content.
            QStringList assignments;
            for (const AttributeDescription &attribute : entity->attributes)
                assignments << quoted(attribute.name) + QStringLiteral(" = ?");
            QSqlQuery query(database);
            if (!query.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                   .arg(quoted(entity->name), assignments.join(QStringLiteral(", ")), quoted(kPrimaryKeyColumn))))
                return failed(query);
            if (!bindValues(query, *entity, record))
                return false;
            query.bindValue(int(entity->attributes.size()), QVariant(qlonglong(record.primaryKey)));
            if (!query.exec())
                return failed(query);
            // A row removed behind our back comes back: the context still holds the record.
            if (query.numRowsAffected() == 0 && !insert(*entity, record, record.primaryKey))
                return false;
        }
        // The list carries keys without entities, so each table is tried. Keys are unique across
        // the tables, so one row at most goes, and a key found nowhere is no error. Running last,
        // this also removes a row the update loop has just put back.
        for (qint64 key : std::as_const(changes.deleted)) {
            for (const EntityDescription &entity : m_model.entities()) {
                QSqlQuery query(database);
                if (!query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(entity.name), quoted(kPrimaryKeyColumn))))
                    return failed(query);
                query.bindValue(0, QVariant(qlonglong(key)));
                if (!query.exec())
                    return failed(query);
            }
        }
        // Saved in the same transaction as the rows, so new rows cannot be committed without the
        // counter that covers them. Deletions do not lower it, which keeps a freed key from being
        // handed out again.
        QSqlQuery query(database);
        if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES ('last_primary_key', ?)").arg(quoted(kMetadataTable))))
            return failed(query);
        query.bindValue(0, QVariant(qlonglong(lastKey)));
        return query.exec() || failed(query);
    };

    if (!write() || !control.exec(QStringLiteral("COMMIT"))) {
        // A failing write() has filled `problem` itself; if it is still empty, the COMMIT was what
        // failed and `control` holds its error.
        if (problem.isEmpty())
            failed(control);
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return fail(error, makeError(kStoreSaveError, description, QStringLiteral("%1: %2").arg(name, problem), sqlError));
    }
    // Held back until the COMMIT has succeeded: after a rollback the stored counter is unchanged,
    // and the same keys go to the next records inserted.
    for (qsizetype i = 0; i < changes.inserted.size(); ++i)
        changes.inserted[i].primaryKey = assigned[i];
    return true;
}
