/*
 * Tests the object that owns the saved data of the application: where the file is created, what is
 * shown when it cannot be opened, when a save happens and how quitting waits for it. Each test
 * function or data row gets a new temporary folder and a new message port, and builds its own
 * DestinationStore on that folder. Results are read from three sides: the state of the store, the
 * errors collected by the port, and the file itself, which savedNames() opens separately. The
 * environment and the port must be ready before a store is created, so init() prepares both.
 */
#include "foundation/fileops.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"
#include "support/scriptedmessagesport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// The store under test is a local variable in each test, so it is gone before cleanup() removes
// the port and the folder.
class Test_destinationstore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartCreatesTheFolderAndTheFile_data();
    void firstStartCreatesTheFolderAndTheFile();
    void storeThatCannotBeOpenedAlertsOnEveryRequest_data();
    void storeThatCannotBeOpenedAlertsOnEveryRequest();
    void saveRules_data();
    void saveRules();
    void saveFailureIsShownAndTheChangesStay();
    void commitFailureIsLoggedAndTheSaveGoesOn();
    void quitting_data();
    void quitting();
    void windowsUndoThroughTheContext();

private:
    QString storeFolder() const { return m_temp->filePath(QStringLiteral("store")); }
    // The file name must be the one DestinationStore uses inside its folder; the tests put
    // obstacles at this path and read results from it.
    QString storePath() const { return storeFolder() + QStringLiteral("/Tolvaran.internalbd"); }
    static DestinationItem *addRecord(ManagedObjectContext *context, const QString &name);
    static QStringList savedNames(const QString &path);

    // Held by pointer so that init() can replace it: a folder kept by the class would carry files
    // from one test into the next.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Never handed to the store, yet the errors it shows arrive here.
    std::unique_ptr<ScriptedMessagesPort> m_port;
};

namespace {

// Has to match the logged text exactly, since ignoreMessage() compares the whole message.
const QString kCommitLine = QStringLiteral("MainAppDelegateBase:saveAction: unable to commit editing before saving");

} // namespace

void Test_destinationstore::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // Both variables are set anew before each test, which also restores XDG_DATA_HOME after the
    // row that removes it. The real data of the user stays out of reach.
    qputenv("HOME", QFile::encodeName(m_temp->filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_temp->filePath(QStringLiteral("data"))));
    m_port = std::make_unique<ScriptedMessagesPort>();
}

void Test_destinationstore::cleanup()
{
    m_port.reset();
    m_temp.reset();
}

DestinationItem *Test_destinationstore::addRecord(ManagedObjectContext *context, const QString &name)
{
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(context, QStringLiteral("Destination")));
    record->setName(name);
    return record;
}

// Reads the file through a store of its own, so it sees what was saved and not what a context
// holds in memory. A file that cannot be loaded gives an empty list, the same as one without
// records.
QStringList Test_destinationstore::savedNames(const QString &path)
{
    SqliteStore store(path);
    QList<StoredRecord> records;
    QStringList names;
    if (store.load(records, nullptr)) {
        for (const StoredRecord &record : std::as_const(records))
            names << record.values.value(QStringLiteral("name")).toString();
    }
    return names;
}

void Test_destinationstore::firstStartCreatesTheFolderAndTheFile_data()
{
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<QString>("expectedFolder");

    // Neither data nor data/deep exists yet, so the whole path has to be created, not just the
    // last folder.
    QTest::newRow("XDG_DATA_HOME, missing with its parents") << "data/deep/er" << "data/deep/er/com.mendrel.Tolvaran";
    // The empty text means that the variable is removed; the path then starts from HOME.
    QTest::newRow("no XDG_DATA_HOME") << "" << "home/.local/share/com.mendrel.Tolvaran";
}

void Test_destinationstore::firstStartCreatesTheFolderAndTheFile()
{
    QFETCH(QString, dataHome);
    QFETCH(QString, expectedFolder);

    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_temp->filePath(dataHome)));
    const QString folder = m_temp->filePath(expectedFolder);

    DestinationStore store;
    QCOMPARE(store.applicationDocumentsDirectory(), QUrl::fromLocalFile(folder));
    // Neither creating the store nor asking for its folder may touch the disk. Only the request
    // for the context below does.
    QVERIFY(!QFileInfo::exists(folder));
    // Any value but 0 would do: it shows that opening the context resets the count.
    store.setChangeCount(4);
    ManagedObjectContext *context = store.managedObjectContext();
    QVERIFY(context);
    // A second request must return the same context, or callers would edit separate sets of
    // records.
    QCOMPARE(store.managedObjectContext(), context);
    QCOMPARE(store.persistentStoreCoordinator(), context->persistentStore());
    QCOMPARE(store.changeCount(), 0);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo(folder + QStringLiteral("/Tolvaran.internalbd")).isFile());
    QVERIFY(m_port->errors.isEmpty());
    // Compares addresses: the store uses the shared model and not a copy of it.
    QCOMPARE(&store.managedObjectModel(), &ManagedObjectModel::destinations());
}

void Test_destinationstore::storeThatCannotBeOpenedAlertsOnEveryRequest_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("namesTheFile");
    QTest::addColumn<qint64>("underlyingCode"); // 0: no underlying error

    QTest::newRow("a regular file in place of the folder") << "file" << true << qint64(0);
    QTest::newRow("folder cannot be created") << "blocked parent" << false << qint64(512);
    QTest::newRow("store file is not SQLite") << "not sqlite" << false << qint64(259);
    QTest::newRow("store file from a newer version") << "newer" << false << qint64(134100);
}

void Test_destinationstore::storeThatCannotBeOpenedAlertsOnEveryRequest()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, namesTheFile);
    QFETCH(qint64, underlyingCode);

    QString folder = storeFolder();
    // Each branch prepares one obstacle. All of them must be in place before the store is created
    // and asked for its context.
    if (obstacle == u"file") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("I am where the folder should be.\n");
    } else if (obstacle == u"blocked parent") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The parent of this folder is a regular file, so creating the folder fails. In the first
        // row the file stands at the folder's own path, which gets a different message.
        folder += QStringLiteral("/inside");
    } else if (obstacle == u"not sqlite") {
        QVERIFY(QDir().mkpath(folder));
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database at all, just text that is long enough\n");
    } else if (obstacle == u"newer") {
        QVERIFY(QDir().mkpath(folder));
        {
            // Loading from a new path creates a valid store file, which is then changed below. The
            // braces close this connection before the file is opened a second time.
            SqliteStore writer(storePath());
            QList<StoredRecord> records;
            QVERIFY(writer.load(records, nullptr));
        }
        const QString name = QStringLiteral("bump");
        {
            // The database object and its query must be gone before removeDatabase() is called,
            // otherwise Qt warns that the connection is still in use. The inner block takes care
            // of that.
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(storePath());
            QVERIFY(database.open());
            // Only the version is changed, so the file is refused for that reason and not because
            // it is damaged.
            QVERIFY(QSqlQuery(database).exec(QStringLiteral("UPDATE tolvaran_metadata SET value = 99 WHERE key = 'schema_version'")));
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Taken before the first attempt and compared at the end: a file that cannot be opened must
    // not be changed or replaced. In the rows without a store file both calls have to give the
    // same answer.
    const QString storeFileMd5 = file_md5(storePath());

    DestinationStore store(folder);
    // Two rounds show that a failure is not remembered silently: each request tries again and
    // alerts again, so the number of errors equals the number of the attempt.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        store.setChangeCount(7);
        QVERIFY(!store.managedObjectContext());
        // The count goes back to 0 even though no context could be opened.
        QCOMPARE(store.changeCount(), 0);
        QCOMPARE(m_port->errors.size(), attempt);
        const Error &shown = m_port->errors.last();
        QCOMPARE(shown.domain, QStringLiteral("YOUR_ERROR_DOMAIN"));
        QCOMPARE(shown.code, 9999);
        QCOMPARE(shown.description, QStringLiteral("Failed to initialize the application's saved data"));
        QCOMPARE(shown.failureReason,
                 namesTheFile ? QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(folder)
                              : QStringLiteral("There was an error creating or loading the application's saved data."));
        // The outer error is the same for all obstacles but for its reason; what really went wrong
        // is found only in the underlying error. The first row has none, which counts as 0.
        QCOMPARE(shown.underlying ? shown.underlying->code : 0, underlyingCode);
    }
    // This request needs the context as well, so it adds the third alert to the two from the loop.
    QVERIFY(!store.persistentStoreCoordinator());
    QCOMPARE(m_port->errors.size(), 3);
    QCOMPARE(file_md5(storePath()), storeFileMd5);

    // Saving asks for the context too: one more alert, and the commit finds no context.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(kCommitLine));
    store.saveAction();
    QCOMPARE(m_port->errors.size(), 4);
}

void Test_destinationstore::saveRules_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<qint64>("changeCount");
    QTest::addColumn<qint64>("changeCountAfter");

    QTest::newRow("unsaved changes") << true << qint64(0) << qint64(0);
    QTest::newRow("unsaved changes and a count") << true << qint64(3) << qint64(0);
    QTest::newRow("only a positive count") << false << qint64(2) << qint64(0);
    QTest::newRow("nothing to save") << false << qint64(0) << qint64(0);
    // Together with the row of count 2 this shows that only a count above 0 leads to a save: -1 is
    // left as it is, while a save would have set it to 0.
    QTest::newRow("nothing and a negative count") << false << qint64(-1) << qint64(-1);
}

void Test_destinationstore::saveRules()
{
    QFETCH(bool, edit);
    QFETCH(qint64, changeCount);
    QFETCH(qint64, changeCountAfter);

    DestinationStore store(storeFolder());
    ManagedObjectContext *context = store.managedObjectContext();
    QVERIFY(context);
    addRecord(context, QStringLiteral("saved before"));
    // Gives every row one saved record and no open changes, so the file holds 2 records after a
    // row with an edit and 1 otherwise.
    QVERIFY(context->save());
    if (edit)
        addRecord(context, QStringLiteral("new"));
    // Set last, so that nothing done before can alter the count the row starts with.
    store.setChangeCount(changeCount);

    store.saveAction();
    QCOMPARE(store.changeCount(), changeCountAfter);
    QVERIFY(!context->hasChanges());
    QCOMPARE(savedNames(storePath()).size(), edit ? 2 : 1);
    QVERIFY(m_port->errors.isEmpty());
}

void Test_destinationstore::saveFailureIsShownAndTheChangesStay()
{
    DestinationStore store(storeFolder());
    ManagedObjectContext *context = store.managedObjectContext();
    QVERIFY(context);
    addRecord(context, QStringLiteral("waiting"));
    store.setChangeCount(4);
    // The journal cannot be created while a folder holds its name: the save fails with an I/O error.
    QVERIFY(QDir().mkdir(storePath() + QStringLiteral("-journal")));

    store.saveAction();
    QCOMPARE(m_port->errors.size(), 1);
    QCOMPARE(m_port->errors.first().code, 134030);
    // The count is reset even when the save fails. The changes in the context are what makes the
    // next attempt save again.
    QCOMPARE(store.changeCount(), 0);
    QVERIFY(context->hasChanges());
    // Nothing of the failed save may be in the file, not even a part.
    QVERIFY(savedNames(storePath()).isEmpty());

    QVERIFY(QDir().rmdir(storePath() + QStringLiteral("-journal")));
    store.saveAction();
    // Still the one error from before: the second save went through without an alert, and the
    // waiting record was written.
    QCOMPARE(m_port->errors.size(), 1);
    QCOMPARE(savedNames(storePath()), QStringList {QStringLiteral("waiting")});
}

void Test_destinationstore::commitFailureIsLoggedAndTheSaveGoesOn()
{
    DestinationStore store(storeFolder());
    ManagedObjectContext *context = store.managedObjectContext();
    QObject editor;
    // An editor that refuses to hand over its input. The save must log this and still write what
    // the context already has.
    context->registerEditor(&editor, [] { return false; });
    addRecord(context, QStringLiteral("typed"));

    QTest::ignoreMessage(QtWarningMsg, qPrintable(kCommitLine));
    store.saveAction();
    QCOMPARE(savedNames(storePath()), QStringList {QStringLiteral("typed")});
}

void Test_destinationstore::quitting_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("later");

    QTest::newRow("store never used") << "unused" << false;
    QTest::newRow("no unsaved changes") << "clean" << false;
    // A change count alone leads to a save in saveAction() but does not delay quitting; only
    // unsaved changes in the context do.
    QTest::newRow("only a change count") << "count" << false;
    QTest::newRow("unsaved changes") << "changed" << true;
    // A failed save does not stop the application from quitting: the reply comes later and is
    // still true.
    QTest::newRow("unsaved changes, save fails") << "failing" << true;
}

void Test_destinationstore::quitting()
{
    QFETCH(QString, state);
    QFETCH(bool, later);

    DestinationStore store(storeFolder());
    QSignalSpy replies(&store, &DestinationStore::replyToApplicationShouldTerminate);
    if (state != u"unused") {
        ManagedObjectContext *context = store.managedObjectContext();
        QVERIFY(context);
        if (state == u"count")
            store.setChangeCount(1);
        if (state == u"changed" || state == u"failing")
            addRecord(context, QStringLiteral("unsaved"));
        if (state == u"failing")
            QVERIFY(QDir().mkdir(storePath() + QStringLiteral("-journal")));
    }

    QElapsedTimer clock;
    // Started before the call, so the time measured below cannot be shorter than the real delay of
    // the reply.
    clock.start();
    const DestinationStore::TerminateReply reply = store.applicationShouldTerminate();
    if (!later) {
        QCOMPARE(reply, DestinationStore::TerminateNow);
        // Gives a queued reply the chance to arrive; after TerminateNow there must be none.
        QCoreApplication::processEvents();
        QVERIFY(replies.isEmpty());
        // Quitting must not create a store file if the store was never used. In the other rows the
        // file exists because the context was opened.
        QCOMPARE(QFileInfo::exists(storePath()), state != u"unused");
        return;
    }
    QCOMPARE(reply, DestinationStore::TerminateLater);
    // The answer must not come from within the call, as the caller first has to learn that it
    // should wait.
    QVERIFY(replies.isEmpty());
    // Read before waiting for the reply: the save is finished, or has failed, by the time the call
    // returns.
    QCOMPARE(savedNames(storePath()), state == u"failing" ? QStringList() : QStringList {QStringLiteral("unsaved")});
    QCOMPARE(m_port->errors.size(), state == u"failing" ? 1 : 0);
    QVERIFY(replies.wait(5000));
    // The reply is held back for about a second even though the save is already done; 900 ms
    // leaves room for an early timer.
    QVERIFY(clock.elapsed() >= 900);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().first(), QVariant(true));
}

void Test_destinationstore::windowsUndoThroughTheContext()
{
    DestinationStore store(storeFolder());
    // Asked for before anyone has requested the context, so this call has to open it and return
    // its undo stack.
    QUndoStack *undo = store.windowWillReturnUndoManager();
    QVERIFY(undo);
    QCOMPARE(undo, store.managedObjectContext()->undoManager());
    DestinationItem *record = addRecord(store.managedObjectContext(), QStringLiteral("first"));
    record->setName(QStringLiteral("second"));
    // Takes back only the second name. The name given in addRecord() is a step of its own and
    // stays.
    undo->undo();
    QCOMPARE(record->name(), QStringLiteral("first"));
}

// No window or picture is needed, so a core application is enough. It still provides the events
// that the delayed reply in quitting() depends on.
QTEST_GUILESS_MAIN(Test_destinationstore)
#include "tst_destinationstore.moc"
