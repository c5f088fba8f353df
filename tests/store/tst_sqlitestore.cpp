/*
 * Exercises SqliteStore on real files in temporary folders, mostly through a ManagedObjectContext
 * that owns the store. A typical test changes objects, saves, and then looks at the file from
 * outside: loadAll opens a second store on it, sqlValue and columns query it with plain SQL, and
 * file_md5 shows whether its bytes moved. Values are compared with sameValue, which is stricter
 * than QVariant's own equality. Fixtures for old, foreign or damaged files come from runSql, often
 * on top of a file made by writeStore. Blocks in braces matter throughout, because they end a
 * context, store or connection before the file is examined or the connection name is removed.
 */
#include "foundation/fileops.h"
#include "foundation/propertylist.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <unistd.h>

// Qt Test runs the private slots as test functions. A slot ending in _data runs first and fills
// the table for the slot of the same name, whose body then runs once for each row. Cleanup
// therefore has to be complete at the end of a row, not of the whole function.
class Test_sqlitestore : public QObject
{
    Q_OBJECT

private slots:
    void everyAttributeTypeComesBackExactly();
    void changingOnlyAValuesTypeIsSaved_data();
    void changingOnlyAValuesTypeIsSaved();
    void openingAnUpToDateFileChangesNothing();
    void olderFileGainsTheMissingColumns();
    void columnsOfANewerModelSurviveSaves();
    void refusedFilesAreLeftUntouched_data();
    void refusedFilesAreLeftUntouched();
    void failedSaveKeepsThePreviousState_data();
    void failedSaveKeepsThePreviousState();
    void primaryKeysAreNeverReused();
    void connectionsAreRemovedWithTheStore();
};

namespace {

const QString kEntity = QStringLiteral("Destination");

// Equal values of the same types all the way down: 3 and 3.0 differ here.
bool sameValue(const QVariant &left, const QVariant &right, QString &where)
{
    // The type check comes first because QVariant compares numbers by value across types:
    // qlonglong 1, true and 1.0 would count as equal without it. Containers are walked by hand
    // below for the same reason, since their own comparison would use that lenient rule on their
    // elements.
    if (left.typeId() != right.typeId()) {
        where += QStringLiteral(": %1 against %2").arg(QString::fromLatin1(left.typeName()), QString::fromLatin1(right.typeName()));
        return false;
    }
    if (left.typeId() == QMetaType::QVariantMap) {
        const QVariantMap a = left.toMap();
        const QVariantMap b = right.toMap();
        // QVariantMap keeps its keys sorted, so comparing the key lists ignores insertion order.
        // With equal key sets, the lookup in b below cannot fall back to a default value.
        if (a.keys() != b.keys()) {
            where += QStringLiteral(": keys differ");
            return false;
        }
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            // The path is built in a copy, so a matching sibling leaves no trace in it. A mismatch
            // deep inside gives a text such as "config.list[2]: qlonglong against double", and
            // where is left as it was when the values agree.
            QString inner = where + QLatin1Char('.') + it.key();
            if (!sameValue(it.value(), b.value(it.key()), inner)) {
                where = inner;
                return false;
            }
        }
        return true;
    }
    if (left.typeId() == QMetaType::QVariantList) {
        const QVariantList a = left.toList();
        const QVariantList b = right.toList();
        if (a.size() != b.size()) {
            where += QStringLiteral(": lengths differ");
            return false;
        }
        // Lists are compared by position, so the same elements in another order count as
        // different.
        for (qsizetype i = 0; i < a.size(); ++i) {
            QString inner = where + QStringLiteral("[%1]").arg(i);
            if (!sameValue(a[i], b[i], inner)) {
                where = inner;
                return false;
            }
        }
        return true;
    }
    if (left != right) {
        where += QStringLiteral(": %1 against %2").arg(left.toString(), right.toString());
        return false;
    }
    return true;
}

// Runs the statements in order on a connection of its own, bypassing SqliteStore. A failed check
// returns from this helper and not from the test that called it; the failure is still recorded
// against that test.
void runSql(const QString &path, const QStringList &statements)
{
    const QString name = QStringLiteral("test-sql");
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        QVERIFY(database.open());
        QSqlQuery query(database);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement + QStringLiteral(": ") + query.lastError().text()));
        // Assigning an empty query lets go of the last statement, so that nothing is pending on
        // the connection when it is closed.
        query = QSqlQuery();
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Returns the first column of the first row. An invalid QVariant stands for a file that does not
// open, a statement that fails and a result without rows alike, so a caller comparing with a
// concrete value fails in those cases too.
QVariant sqlValue(const QString &path, const QString &statement)
{
    const QString name = QStringLiteral("test-sql-value");
    QVariant value;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(statement) && query.next())
                value = query.value(0);
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QStringList columns(const QString &path)
{
    const QString name = QStringLiteral("test-sql-columns");
    QStringList found;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            query.exec(QStringLiteral("PRAGMA table_info(\"Destination\")"));
            while (query.next())
                found << query.value(1).toString();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

// Reads the file through a fresh store, so the result reflects what was written and not what a
// context still holds in memory. A failed load is just a warning here; callers notice it through
// the number of records or their values. The model decides which columns are looked for, which is
// why a test can pass a newer one.
QList<StoredRecord> loadAll(const QString &path, const ManagedObjectModel &model = ManagedObjectModel::destinations())
{
    SqliteStore store(path, model);
    QList<StoredRecord> records;
    Error error;
    if (!store.load(records, &error))
        qWarning("load failed: %s", qPrintable(error.summary()));
    return records;
}

// Writes a store holding one destination named name, and returns its path.
void writeStore(const QString &path, const QString &name)
{
    // The context is local, so the store is closed when this helper returns and callers may hash
    // the file or edit it with SQL straight away.
    ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
    QVERIFY(context.hasStore());
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(&context, kEntity));
    record->setName(name);
    // failedSaveKeepsThePreviousState finds the record again by this recid, so the two have to
    // stay in step.
    record->setRecid(QStringLiteral("only"));
    QVERIFY(context.save());
}

// Encodes the same half-transparent 16 by 16 image on each call, so a test can store the result of
// one call and compare it with that of another. It also serves as a file that is plainly not a
// database.
QByteArray pngBytes()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

void Test_sqlitestore::everyAttributeTypeComesBackExactly()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.internalbd"));
    // Values chosen for what a text format can easily lose: quotes, markup characters, CR LF and a
    // trailing space, characters outside the basic plane, an empty key, empty containers, integers
    // at both ends of the signed range and one beyond it, and reals such as 3.0 that could come
    // back as integers. The byte array is given its length of 3 because its first byte is zero and
    // would otherwise end it.
    const QVariantMap config {
        {QStringLiteral("text"), QStringLiteral("Grüße \"quoted\" <tag> & 'apos'\ttab\nline\r\nend ")},
        {QStringLiteral("empty text"), QStringLiteral("")},
        {QStringLiteral("outside the basic plane"), QStringLiteral("📄 \u00A0\u2028")},
        {QStringLiteral(""), QStringLiteral("under an empty key")},
        {QStringLiteral("zero"), qlonglong(0)},
        {QStringLiteral("negative"), qlonglong(-1)},
        {QStringLiteral("smallest"), std::numeric_limits<qlonglong>::min()},
        {QStringLiteral("largest"), std::numeric_limits<qlonglong>::max()},
        {QStringLiteral("above signed"), std::numeric_limits<qulonglong>::max()},
        {QStringLiteral("real"), 0.1},
        {QStringLiteral("integral real"), 3.0},
        {QStringLiteral("denormal"), 5e-324},
        {QStringLiteral("largest real"), std::numeric_limits<double>::max()},
        {QStringLiteral("negative real"), -2.5},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("list"), QVariantList {qlonglong(1), QStringLiteral("two"), 3.5, false, QVariantList(),
                                               QVariantMap {{QStringLiteral("k"), QStringLiteral("v")}}}},
        {QStringLiteral("nested"), QVariantMap {{QStringLiteral("deeper"), QVariantMap {{QStringLiteral("deepest"), QVariantList {true}}}}}},
        {QStringLiteral("empty list"), QVariantList()},
        {QStringLiteral("empty dictionary"), QVariantMap()},
        {QStringLiteral("bytes"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56), Qt::UTC)},
    };
    // One value for the attributes that are to be present. The names do_overwrite and tranform are
    // missing on purpose: sameValue compares key lists, so an attribute that turns up as false or
    // "" instead of being absent makes the test fail. The empty name_pattern covers the opposite
    // case, an empty text that must not turn into an absent one.
    const QVariantMap expected {
        {QStringLiteral("recid"), QStringLiteral("6F1D2B9E-0C1A-4A55-9A57-0D7E1C3B2A10")},
        {QStringLiteral("name"), QStringLiteral("Bücher & Co")},
        {QStringLiteral("type"), QStringLiteral("F")},
        {QStringLiteral("order"), qlonglong(-5)},
        {QStringLiteral("in_menu"), true},
        {QStringLiteral("is_system"), false},
        {QStringLiteral("name_pattern"), QStringLiteral("")},
        {QStringLiteral("do_compress"), true},
        {QStringLiteral("config"), config},
        {QStringLiteral("image"), pngBytes()},
        {QStringLiteral("rule"), QVariantList {QStringLiteral("a"), qlonglong(2)}},
        {QStringLiteral("keywords"), QStringLiteral("printing, pdf")},
        {QStringLiteral("category"), qlonglong(7)},
        {QStringLiteral("handler_list"), QVariantMap {{QStringLiteral("h"), QVariantList {QByteArray("raw"), 1.25}}}},
    };
    {
        ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
        ManagedObject *record = insertNewEntity(&context, kEntity);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            record->setValueForKey(it.value(), it.key());
        // Absent stays absent: not false, not "".
        record->setValueForKey(QVariant(), QStringLiteral("do_overwrite"));
        // Checking the object before saving separates a value changed by the context from one
        // changed by the file.
        QString where = QStringLiteral("in memory");
        QVERIFY2(sameValue(record->objectAsDictionary(), expected, where), qPrintable(where));
        Error error;
        QVERIFY2(context.save(&error), qPrintable(error.summary()));
    }
    const QList<StoredRecord> records = loadAll(path);
    QCOMPARE(records.size(), 1);
    QString where = QStringLiteral("from the file");
    QVERIFY2(sameValue(records.first().values, expected, where), qPrintable(where));

    // The dictionary is kept as a readable property list.
    const QVariant stored = propertyListFromData(
        sqlValue(path, QStringLiteral("SELECT config FROM \"Destination\"")).toString().toUtf8());
    where = QStringLiteral("config column");
    QVERIFY2(sameValue(stored, config, where), qPrintable(where));
    // typeof reports how SQLite holds the value itself, so this fails if the image were written as
    // encoded text, even though such text could still load correctly.
    QCOMPARE(sqlValue(path, QStringLiteral("SELECT typeof(image) FROM \"Destination\"")).toString(), QStringLiteral("blob"));
    // Write-ahead logging is recorded in the database file and would be reported to this new
    // connection as well. The answer "delete" shows that saving did not switch the file to it.
    QCOMPARE(sqlValue(path, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
}

// Most pairs here are equal by value and differ in type, so a change test relying on QVariant
// equality would drop the edit. The dictionary and list rows put the difference one level down,
// where comparing the outer type is not enough.
void Test_sqlitestore::changingOnlyAValuesTypeIsSaved_data()
{
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("after");

    QTest::newRow("integer to boolean") << QVariant(qlonglong(1)) << QVariant(true);
    QTest::newRow("integer to real") << QVariant(qlonglong(1)) << QVariant(1.0);
    QTest::newRow("text to integer") << QVariant(QStringLiteral("1")) << QVariant(qlonglong(1));
    QTest::newRow("inside a dictionary") << QVariant(QVariantMap {{QStringLiteral("a"), qlonglong(0)}})
                                         << QVariant(QVariantMap {{QStringLiteral("a"), false}});
    QTest::newRow("inside a list") << QVariant(QVariantList {qlonglong(2)}) << QVariant(QVariantList {2.0});
}

void Test_sqlitestore::changingOnlyAValuesTypeIsSaved()
{
    QFETCH(QVariant, before);
    QFETCH(QVariant, after);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.internalbd"));
    ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
    ManagedObject *record = insertNewEntity(&context, kEntity);
    record->setValueForKey(before, QStringLiteral("category"));
    QVERIFY(context.save());
    // The count is taken after the first value is in place, so the check below sees the second
    // assignment alone: it has to add exactly one undo step, neither none nor two.
    const int steps = context.undoManager()->count();
    record->setValueForKey(after, QStringLiteral("category"));
    QCOMPARE(context.undoManager()->count(), steps + 1);
    QVERIFY(context.hasChanges());
    QVERIFY(context.save());
    QString where = QStringLiteral("category");
    // The context is still open while loadAll reads through a second connection, so the save has
    // to be committed by then. If nothing loads, value(0) gives an empty record and the comparison
    // fails instead of reading out of range.
    QVERIFY2(sameValue(loadAll(path).value(0).values.value(QStringLiteral("category")), after, where), qPrintable(where));
}

void Test_sqlitestore::openingAnUpToDateFileChangesNothing()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.internalbd"));
    writeStore(path, QStringLiteral("kept"));
    // writeStore has closed its store by now, so this is the hash of a file at rest.
    const QString before = file_md5(path);
    {
        ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
        QVERIFY(context.hasStore());
        // With nothing changed, save has to succeed and still write nothing; even an update with
        // the same values could alter the bytes. The directory listing below also rules out a
        // leftover journal or copy.
        QVERIFY(context.save());
    }
    QCOMPARE(file_md5(path), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList {QStringLiteral("s.internalbd")});
}

void Test_sqlitestore::olderFileGainsTheMissingColumns()
{
    // A file as model version 0 wrote it: no is_system, image or carried-only attributes.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("old.internalbd"));
    const QString config = QString::fromUtf8(
        propertyListData(QVariantMap {{QStringLiteral("output_dir"), QStringLiteral("file:///home/u/Desktop/")},
                                      {QStringLiteral("ask_to_confim"), true}}));
    // The keys 3 and 7 leave a gap and last_primary_key is 7, so the next object has to become p8.
    // Apostrophes in the property list are doubled, as an SQL literal requires. In the row for key
    // 3, arg replaces %1 and leaves %t alone, because place markers are numbers.
    runSql(path, {
        QStringLiteral("CREATE TABLE tolvaran_metadata (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)"),
        QStringLiteral("INSERT INTO tolvaran_metadata VALUES ('schema_version', 1), ('model_version', 0), "
                       "('store_identifier', '0B7C7F4E-2D1A-4E8B-9C55-3A1F6D2E8B90'), ('last_primary_key', 7)"),
        QStringLiteral("CREATE TABLE \"Destination\" (\"_pk\" INTEGER PRIMARY KEY, \"recid\" TEXT, \"name\" TEXT, \"type\" TEXT, "
                       "\"order\" INTEGER, \"in_menu\" INTEGER, \"name_pattern\" TEXT, \"do_compress\" INTEGER, "
                       "\"do_overwrite\" INTEGER, \"tranform\" TEXT, \"config\" TEXT)"),
        QStringLiteral("INSERT INTO \"Destination\" VALUES (3, 'copy_to_desktop', 'Copy to Desktop', 'F', 2, 1, '%t.pdf', 0, 1, NULL, '%1')")
            .arg(QString(config).replace(QLatin1Char('\''), QStringLiteral("''"))),
        QStringLiteral("INSERT INTO \"Destination\" VALUES (7, 'r7', 'Second', 'O', 1, 0, NULL, 1, 0, 'Sepia', NULL)"),
    });

    {
        ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
        QVERIFY2(context.hasStore(), qPrintable(context.loadError() ? context.loadError()->summary() : QString()));
        QCOMPARE(context.persistentStore()->identifier(), QStringLiteral("0B7C7F4E-2D1A-4E8B-9C55-3A1F6D2E8B90"));
        // Sorting by order puts key 7 (order 1) before key 3 (order 2), so second is records[0]
        // and copy is records[1]. The records loaded at the end of the test come in key order
        // instead: 3, 7, 8.
        const QList<ManagedObject *> records = entities(&context, kEntity, "TRUEPREDICATE", "order").value();
        QCOMPARE(records.size(), 2);
        auto *second = qobject_cast<DestinationItem *>(records[0]);
        auto *copy = qobject_cast<DestinationItem *>(records[1]);
        QCOMPARE(copy->name(), QStringLiteral("Copy to Desktop"));
        QCOMPARE(copy->config().value(QStringLiteral("output_dir")), QVariant(QStringLiteral("file:///home/u/Desktop/")));
        QCOMPARE(copy->config().value(QStringLiteral("ask_to_confim")), QVariant(true));
        QCOMPARE(copy->do_overwrite(), true);
        QCOMPARE(second->tranform(), QStringLiteral("Sepia"));
        QCOMPARE(second->do_compress(), true);
        // New attributes: the model's default where it has one, else empty.
        QCOMPARE(copy->valueForKey(QStringLiteral("is_system")), QVariant(false));
        QVERIFY(!copy->valueForKey(QStringLiteral("image")).isValid());
        QVERIFY(!copy->rule().isValid());
        // Filling in defaults for new attributes while opening must not count as an edit, or the
        // document would look modified before the user has touched it.
        QVERIFY(!context.hasChanges());

        // These three assignments go to attributes the old table had no column for, so the save
        // works only if the columns exist by then.
        copy->setIs_system(true);
        copy->setImage(pngBytes());
        copy->setKeywords(QVariantList {QStringLiteral("desk")});
        ManagedObject *third = insertNewEntity(&context, kEntity);
        third->setValueForKey(QStringLiteral("r8"), QStringLiteral("recid"));
        QVERIFY(context.save());
        QVERIFY2(third->objectIDString().endsWith(QStringLiteral("/Destination/p8")), qPrintable(third->objectIDString()));
    }

    QStringList expectedColumns {QStringLiteral("_pk")};
    for (const AttributeDescription &attribute : ManagedObjectModel::destinations().entity(kEntity)->attributes)
        expectedColumns << attribute.name;
    QStringList found = columns(path);
    // Both lists are sorted because columns added to an existing table go at its end, so their
    // order differs from the model's.
    found.sort();
    expectedColumns.sort();
    QCOMPARE(found, expectedColumns);
    // The file started at model version 0, so this shows that the upgrade is recorded and not just
    // carried out.
    QCOMPARE(sqlValue(path, QStringLiteral("SELECT value FROM tolvaran_metadata WHERE key = 'model_version'")).toLongLong(),
             qlonglong(ManagedObjectModel::destinations().version()));

    const QList<StoredRecord> records = loadAll(path);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].values.value(QStringLiteral("is_system")), QVariant(true));
    QCOMPARE(records[0].values.value(QStringLiteral("image")).toByteArray(), pngBytes());
    QCOMPARE(records[0].values.value(QStringLiteral("keywords")), QVariant(QVariantList {QStringLiteral("desk")}));
    QCOMPARE(records[2].values.value(QStringLiteral("recid")), QVariant(QStringLiteral("r8")));
}

void Test_sqlitestore::columnsOfANewerModelSurviveSaves()
{
    QList<AttributeDescription> attributes = ManagedObjectModel::destinations().entity(kEntity)->attributes;
    // The newer model is the current one plus a single attribute under version 2. It is handed to
    // both the context and the store, which each take a model of their own.
    attributes.append({QStringLiteral("colour"), AttributeType::String, {}});
    const ManagedObjectModel newer(2, {EntityDescription {kEntity, attributes}});

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.internalbd"));
    {
        ManagedObjectContext context(newer, std::make_unique<SqliteStore>(path, newer));
        ManagedObject *record = insertNewEntity(&context, kEntity);
        record->setValueForKey(QStringLiteral("red"), QStringLiteral("colour"));
        record->setValueForKey(QStringLiteral("before"), QStringLiteral("name"));
        QVERIFY(context.save());
    }
    {
        ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
        QVERIFY(context.hasStore());
        ManagedObject *record = firstEntity(&context, kEntity, "TRUEPREDICATE");
        // Under the current model the extra column is not visible. Saving a changed name must
        // still leave its content alone, so rewriting the whole row from the known attributes
        // would lose "red".
        QVERIFY(!record->valueForKey(QStringLiteral("colour")).isValid());
        record->setValueForKey(QStringLiteral("after"), QStringLiteral("name"));
        QVERIFY(context.save());
    }
    const QList<StoredRecord> records = loadAll(path, newer);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].values.value(QStringLiteral("colour")), QVariant(QStringLiteral("red")));
    QCOMPARE(records[0].values.value(QStringLiteral("name")), QVariant(QStringLiteral("after")));
    // The version stays at 2 after a save under the current model. Lowering it would misdescribe a
    // table that still has the newer column.
    QCOMPARE(sqlValue(path, QStringLiteral("SELECT value FROM tolvaran_metadata WHERE key = 'model_version'")).toLongLong(), 2);
}

// The codes fall into groups: content that is not a usable SQLite database gives 259, a database
// without complete metadata of ours gives 134000, and a layout number above the known one gives
// 134100.
void Test_sqlitestore::refusedFilesAreLeftUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("code");

    QTest::newRow("text") << "text" << qint64(259);
    QTest::newRow("PNG image") << "png" << qint64(259);
    QTest::newRow("shorter than the header") << "short" << qint64(259);
    QTest::newRow("SQLite header, then garbage") << "garbage" << qint64(259);
    QTest::newRow("another program's database") << "foreign" << qint64(134000);
    QTest::newRow("our file, damaged description") << "damaged" << qint64(134000);
    QTest::newRow("our file, newer layout") << "newer" << qint64(134100);
}

void Test_sqlitestore::refusedFilesAreLeftUntouched()
{
    QFETCH(QString, kind);
    QFETCH(qint64, code);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tolvaran.internalbd"));
    // The file is local to the lambda, so it is flushed and closed on return, before it is hashed
    // or opened as a store.
    const auto writeBytes = [&](const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    if (kind == u"text") {
        writeBytes("These are my notes, not a database.\n");
    } else if (kind == u"png") {
        writeBytes(pngBytes());
    } else if (kind == u"short") {
        writeBytes("SQLite");
    } else if (kind == u"garbage") {
        // The length of 16 keeps the zero byte that ends SQLite's signature. With 4080 more bytes
        // the file is 4096 long, so it passes a check of the signature and fails later, when its
        // content is read.
        QByteArray bytes("SQLite format 3\0", 16);
        bytes += QByteArray(4080, '\x5a');
        writeBytes(bytes);
    } else if (kind == u"foreign") {
        runSql(path, {QStringLiteral("CREATE TABLE notes (body TEXT)"), QStringLiteral("INSERT INTO notes VALUES ('hello')")});
    } else if (kind == u"damaged") {
        writeStore(path, QStringLiteral("x"));
        // The table and the other entries stay, so the file is still recognisable and just one
        // required entry is gone.
        runSql(path, {QStringLiteral("DELETE FROM tolvaran_metadata WHERE key = 'store_identifier'")});
    } else if (kind == u"newer") {
        writeStore(path, QStringLiteral("x"));
        // The older-file test uses layout number 1; this raises it to 2. The extra column by
        // itself would be acceptable, as columnsOfANewerModelSurviveSaves shows, so it is the
        // number that leads to the refusal.
        runSql(path, {QStringLiteral("UPDATE tolvaran_metadata SET value = 2 WHERE key = 'schema_version'"),
                      QStringLiteral("ALTER TABLE \"Destination\" ADD COLUMN \"colour\" TEXT")});
    }
    // The hash is taken after the fixture is complete and before the store under test sees the
    // file.
    const QString before = file_md5(path);
    QVERIFY(!before.isEmpty());

    {
        SqliteStore store(path);
        QList<StoredRecord> records;
        Error error;
        QVERIFY(!store.load(records, &error));
        QCOMPARE(error.code, code);
        QCOMPARE(error.domain, QStringLiteral("NSCocoaErrorDomain"));
        QVERIFY(!error.description.isEmpty());
        QVERIFY(records.isEmpty());
        QVERIFY(store.identifier().isEmpty());
        // A store that has refused its file must refuse to save as well; otherwise a caller that
        // ignored the load error would write into someone else's file.
        StoreChanges changes;
        changes.inserted.append(StoredRecord {0, kEntity, {{QStringLiteral("name"), QStringLiteral("n")}}});
        QVERIFY(!store.save(changes, &error));
    }
    QCOMPARE(file_md5(path), before);
    // An unchanged hash does not show whether something was put next to the file, so the listing
    // checks that no journal, backup or renamed copy appeared.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList {QStringLiteral("Tolvaran.internalbd")});

    // A folder where the file should be is refused as well.
    QTemporaryDir other;
    QVERIFY(QDir(other.path()).mkdir(QStringLiteral("Tolvaran.internalbd")));
    SqliteStore store(other.filePath(QStringLiteral("Tolvaran.internalbd")));
    QList<StoredRecord> records;
    QVERIFY(!store.load(records, nullptr));
}

namespace {

// A small file system of its own, so that a disk can run full; needs root.
class TinyFileSystem
{
public:
    explicit TinyFileSystem(const QString &where) : m_where(where)
    {
        // The user check comes first, so without root no mount command is started. The file system
        // is mounted over the given folder and hides what was in it until the destructor unmounts
        // it; m_mounted keeps the destructor from unmounting something this object did not mount.
        m_mounted = ::geteuid() == 0
            && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                           QStringLiteral("size=512k"), QStringLiteral("tmpfs"), where})
                == 0;
    }
    ~TinyFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_where});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_where;
    bool m_mounted = false;
};

// Returns false just when the file cannot be opened; running out of space is the expected end.
// Writing is unbuffered so that each call reports what reached the disk, and the loop stops at the
// first block that is cut short or fails.
bool fillDisk(const QString &path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    return true;
}

// Gives false as well when chattr cannot be started, because execute then returns a negative
// number. The caller treats that as the flag not being available.
bool setImmutable(const QString &path, bool immutable)
{
    return QProcess::execute(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

// The read-only row has no retry because its obstacle stays in place until the guard at the end of
// the test. The others are removed in the middle of the test, after which the same context has to
// be able to save.
void Test_sqlitestore::failedSaveKeepsThePreviousState_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("retrySucceeds");

    QTest::newRow("read-only file") << "read-only" << false;
    QTest::newRow("journal cannot be made (I/O error)") << "journal" << true;
    QTest::newRow("file replaced by a folder") << "replaced" << true;
    QTest::newRow("disk full") << "full" << true;
}

void Test_sqlitestore::failedSaveKeepsThePreviousState()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, retrySucceeds);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared after folder and before the context, because locals are destroyed in reverse: the
    // context closes its file first, then the file system is unmounted, then the temporary folder
    // is deleted. In another order the unmount could find the file still in use.
    std::optional<TinyFileSystem> tiny;
    if (obstacle == u"full") {
        tiny.emplace(folder.path());
        if (!tiny->mounted())
            QSKIP("a full disk is made with a tmpfs mount, which needs root");
    }
    const QString path = folder.filePath(QStringLiteral("s.internalbd"));
    writeStore(path, QStringLiteral("previous"));
    const QString before = file_md5(path);

    bool immutable = false;
    if (obstacle == u"read-only") {
        if (::geteuid() == 0) {
            // Root writes through permissions; the immutable flag stops it.
            immutable = setImmutable(path, true);
            if (!immutable)
                QSKIP("root ignores file permissions and chattr +i is not available here");
        } else {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        }
    }
    // Runs on any return from here on, including that of a failed check, so the immutable flag
    // cannot stay behind and keep QTemporaryDir from deleting the file.
    const auto restore = qScopeGuard([&] {
        if (immutable)
            setImmutable(path, false);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });

    // The store is opened before the remaining obstacles are put up, so that it is the save that
    // meets them and not the load. The read-only file is already in place and has to open
    // normally.
    ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
    QVERIFY(context.hasStore());
    auto *record = qobject_cast<DestinationItem *>(firstEntity(&context, kEntity, "recid == 'only'"));
    QVERIFY(record);

    if (obstacle == u"journal") {
        // SQLite puts its rollback journal next to the database under this name. A folder of that
        // name prevents the journal from being created, and so the write transaction from going
        // ahead.
        QVERIFY(QDir().mkdir(path + QStringLiteral("-journal")));
    } else if (obstacle == u"replaced") {
        QVERIFY(QFile::rename(path, path + QStringLiteral(".moved")));
        QVERIFY(QDir().mkdir(path));
    } else if (obstacle == u"full") {
        QVERIFY(fillDisk(folder.filePath(QStringLiteral("filler"))));
    }

    record->setName(QStringLiteral("next"));
    // 96 KiB is far more than the filled disk has left, so the save cannot fit into leftover
    // space. The buffer may start uninitialised because the 24576 generated words cover its 98304
    // bytes, and the fixed seed gives the same noise on each run.
    QByteArray noise(96 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    record->setImage(noise);
    Error error;
    QVERIFY(!context.save(&error));
    QCOMPARE(error.domain, QStringLiteral("NSCocoaErrorDomain"));
    // The different obstacles lead to one code, so callers can recognise a failed save without
    // knowing its cause; the cause belongs in failureReason.
    QCOMPARE(error.code, 134030);
    QVERIFY(!error.failureReason.isEmpty());
    // A failed save must leave the edits pending, with the new name still in the object. Clearing
    // the changed state here would make the retry below a save of nothing.
    QVERIFY(context.hasChanges());
    QCOMPARE(record->name(), QStringLiteral("next"));

    // The obstacle has to go before the hash is taken, since in the replaced case the path names a
    // folder until the original file is moved back.
    if (obstacle == u"journal") {
        QVERIFY(QDir().rmdir(path + QStringLiteral("-journal")));
    } else if (obstacle == u"replaced") {
        QVERIFY(QDir().rmdir(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".moved"), path));
    } else if (obstacle == u"full") {
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("filler"))));
    }
    // Equal bytes show that the failed save left no partial write behind, and loading the file
    // again shows that it is still usable.
    QCOMPARE(file_md5(path), before);
    const QList<StoredRecord> records = loadAll(path);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].values.value(QStringLiteral("name")), QVariant(QStringLiteral("previous")));

    // The changes are still there to be saved once the obstacle is gone.
    if (retrySucceeds) {
        // The retry uses the same context and store, without opening the file again. Both the name
        // and the image have to arrive, so the pending changes were kept complete.
        QVERIFY2(context.save(&error), qPrintable(error.summary()));
        QVERIFY(!context.hasChanges());
        const QList<StoredRecord> saved = loadAll(path);
        QCOMPARE(saved[0].values.value(QStringLiteral("name")), QVariant(QStringLiteral("next")));
        QCOMPARE(saved[0].values.value(QStringLiteral("image")).toByteArray(), noise);
    }
}

void Test_sqlitestore::primaryKeysAreNeverReused()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.internalbd"));
    QString identifier;
    QString deletedID;
    {
        ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
        // Read before the first save and compared again after reopening, so the identifier must be
        // settled early and end up in the file. Object IDs contain it and would stop matching if
        // it changed.
        identifier = context.persistentStore()->identifier();
        QVERIFY(!QUuid::fromString(identifier).isNull());
        insertNewEntity(&context, kEntity);
        ManagedObject *last = insertNewEntity(&context, kEntity);
        QVERIFY(context.save());
        deletedID = last->objectIDString();
        // The object with the highest key is deleted on purpose. The two inserts take p1 and p2;
        // with p2 gone, picking the highest remaining key plus one would hand out p2 again, so the
        // new object must get p3 from a remembered counter.
        context.deleteObject(last);
        QVERIFY(context.save());
    }
    ManagedObjectContext context(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(path));
    QCOMPARE(context.persistentStore()->identifier(), identifier);
    ManagedObject *fresh = insertNewEntity(&context, kEntity);
    QVERIFY(context.save());
    QVERIFY(fresh->objectIDString() != deletedID);
    // A reference to the deleted object kept elsewhere has to lead nowhere and not to the object
    // created after it.
    QVERIFY(!objectWithIDString(&context, deletedID));
    QCOMPARE(fresh->objectIDString(), QStringLiteral("x-coredata://%1/Destination/p3").arg(identifier));
}

void Test_sqlitestore::connectionsAreRemovedWithTheStore()
{
    QTemporaryDir folder;
    // Connection names are shared by the whole process, so the comparison is with the list from
    // before and does not assume that it is empty.
    const QStringList before = QSqlDatabase::connectionNames();
    QString name;
    {
        SqliteStore first(folder.filePath(QStringLiteral("a.internalbd")));
        SqliteStore second(folder.filePath(QStringLiteral("b.internalbd")));
        QList<StoredRecord> records;
        // Neither file exists yet, so this also shows that loading a new path succeeds, and that a
        // null error pointer is accepted.
        QVERIFY(first.load(records, nullptr));
        QVERIFY(second.load(records, nullptr));
        name = first.connectionName();
        QVERIFY(!name.isEmpty());
        // Two open stores need different names, because adding a connection under a name in use
        // replaces the earlier one.
        QVERIFY(name != second.connectionName());
        QVERIFY(QSqlDatabase::connectionNames().contains(name));
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

// Runs the tests with a QCoreApplication, so no display is needed; encoding a QImage works without
// one. The moc file is included after this because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(Test_sqlitestore)
#include "tst_sqlitestore.moc"
