/*
 * Exercises a record context backed by a SQLite file, together with the free functions that fetch,
 * insert and delete through it. Before each test function, and again for each data row, a new
 * temporary folder gets a store holding the same four saved destinations, so no test sees
 * another's edits. Expected lists are names in the order a fetch returns them, which makes
 * ordering part of most checks. To see what reached the file rather than what is in memory, tests
 * open a second context on the same path while the first stays open.
 */
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"

#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Lets a SortSpec travel through QVariant, which QtTest data columns and QFETCH rely on.
Q_DECLARE_METATYPE(SortSpec)

class Test_managedobjectcontext : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entitiesMatchTheFilter_data();
    void entitiesMatchTheFilter();
    void sortsInEveryForm_data();
    void sortsInEveryForm();
    void fetchErrorsGiveTheFailureResults_data();
    void fetchErrorsGiveTheFailureResults();
    void firstEntityTakesTheFirstInSortOrder();
    void insertOrUpdateFindsOrInsertsEmpty();
    void deletedRecordsLeaveFetchesAtOnceAndTheFileAtSave();
    void deletingIsOneUndoStep();
    void objectWithIDStringResolvesSavedAndNewRecords();
    void hasChangesFollowsEditsUntilSaved();
    void savedRecordsComeBackInOrder();
    void contextWithoutStoreFindsNothingAndCannotSave();
    void commitEditingAsksEveryLiveEditor();
    void recordSignalsFollowEveryChange_data();
    void recordSignalsFollowEveryChange();

private:
    // Borrowed pointer for the functions that take a raw context; it is valid only until cleanup()
    // resets m_context.
    ManagedObjectContext *context() { return m_context.get(); }
    // Builds an additional context on the current test's file and leaves m_context alone; the
    // caller owns the result.
    std::unique_ptr<ManagedObjectContext> reopen();
    DestinationItem *add(const QString &name, const QString &type, qint64 order, bool inMenu);
    QStringList names(const std::optional<QList<ManagedObject *>> &records);

    // Declared before the context so that it is destroyed after it; cleanup() keeps the same order
    // explicitly.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ManagedObjectContext> m_context;
};

namespace {

const QString kEntity = QStringLiteral("Destination");

} // namespace

// A failed QVERIFY in here makes QtTest skip the test function, so the tests can count on a loaded
// store with exactly four saved records.
void Test_managedobjectcontext::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_context = reopen();
    QVERIFY(m_context->hasStore());
    // Inserted out of every sort order on purpose.
    add(QStringLiteral("Beta"), QStringLiteral("F"), 3, true);
    // The lower-case initial makes literal comparison visible: 'a' sorts after 'B', 'D' and 'G'.
    add(QStringLiteral("alpha"), QStringLiteral("O"), 1, false);
    add(QStringLiteral("Gamma"), QStringLiteral("F"), 2, true);
    // Shares order 2 with Gamma, so sorting by order shows how ties are treated.
    add(QStringLiteral("Delta"), QStringLiteral("X"), 2, true);
    // Saving here lets tests start with hasChanges() false and lets a second context find all four
    // records in the file.
    QVERIFY(m_context->save());
}

void Test_managedobjectcontext::cleanup()
{
    // The context goes first because destroying the QTemporaryDir removes the folder its store
    // file is in.
    m_context.reset();
    m_folder.reset();
}

std::unique_ptr<ManagedObjectContext> Test_managedobjectcontext::reopen()
{
    // The file name is fixed, so each call within one test reaches the same data. m_folder must
    // already exist.
    return std::make_unique<ManagedObjectContext>(ManagedObjectModel::destinations(),
                                                  std::make_unique<SqliteStore>(m_folder->filePath(QStringLiteral("s.internalbd"))));
}

DestinationItem *Test_managedobjectcontext::add(const QString &name, const QString &type, qint64 order, bool inMenu)
{
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(context(), kEntity));
    record->setName(name);
    record->setType(type);
    record->setOrder(order);
    record->setIn_menu(inMenu);
    record->setRecid(name.toLower());
    record->setConfig({{QStringLiteral("output_dir"), QStringLiteral("file:///tmp/%1/").arg(name)}});
    return record;
}

QStringList Test_managedobjectcontext::names(const std::optional<QList<ManagedObject *>> &records)
{
    // A failed fetch (no value) and a fetch without matches both come out as an empty list. A test
    // that must tell them apart has to check the optional itself first.
    QStringList found;
    for (ManagedObject *record : records.value_or(QList<ManagedObject *>()))
        found << record->valueForKey(QStringLiteral("name")).toString();
    return found;
}

void Test_managedobjectcontext::entitiesMatchTheFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    // Insertion order, which is what a fetch without a sort is expected to return.
    const QStringList all {QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("Gamma"), QStringLiteral("Delta")};
    QTest::newRow("TRUEPREDICATE") << "TRUEPREDICATE" << all;
    QTest::newRow("FALSEPREDICATE") << "FALSEPREDICATE" << QStringList();
    QTest::newRow("recid") << "recid == 'gamma'" << QStringList {QStringLiteral("Gamma")};
    QTest::newRow("kind and menu") << "type == \"F\" AND in_menu == YES"
                                   << QStringList {QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QTest::newRow("not in menu") << "in_menu == NO" << QStringList {QStringLiteral("alpha")};
    QTest::newRow("config key path") << "config.output_dir ENDSWITH 'Delta/'" << QStringList {QStringLiteral("Delta")};
    QTest::newRow("no match") << "name == 'Epsilon'" << QStringList();
    // add() never sets this key, so the comparison with nil holds for all four records.
    QTest::newRow("nil") << "tranform == nil" << all;
}

void Test_managedobjectcontext::entitiesMatchTheFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);

    const std::optional<QList<ManagedObject *>> found = entities(context(), kEntity, filter);
    // A filter that matches nothing must still give a list, an empty one; a missing value is
    // reserved for failed fetches.
    QVERIFY(found);
    QCOMPARE(names(found), expected);
    // The same filter goes through the existence check and the single-record fetch, so the three
    // functions cannot drift apart unnoticed.
    QCOMPARE(containsEntity(context(), kEntity, filter), !expected.isEmpty());
    ManagedObject *first = firstEntity(context(), kEntity, filter);
    // With no match, the null record and expected.value(0) on an empty list both turn into an
    // empty string, so one comparison serves both cases.
    QCOMPARE(first ? first->valueForKey(QStringLiteral("name")).toString() : QString(), expected.value(0));
}

void Test_managedobjectcontext::sortsInEveryForm_data()
{
    QTest::addColumn<SortSpec>("sort");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("absent: the order records came in")
        << SortSpec() << QStringList {QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("Gamma"), QStringLiteral("Delta")};
    // The order values are alpha 1, Gamma 2, Delta 2, Beta 3. Gamma stays ahead of Delta because
    // it was inserted first.
    QTest::newRow("key text order, ties keep their order")
        << SortSpec(QStringLiteral("order"))
        << QStringList {QStringLiteral("alpha"), QStringLiteral("Gamma"), QStringLiteral("Delta"), QStringLiteral("Beta")};
    // Compared by character code, B (66), D (68) and G (71) come before a (97); a case-insensitive
    // sort would put alpha first.
    QTest::newRow("key text name, literal comparison")
        << SortSpec("name") << QStringList {QStringLiteral("Beta"), QStringLiteral("Delta"), QStringLiteral("Gamma"), QStringLiteral("alpha")};
    // Descending order does not reverse ties: Gamma still precedes Delta, so flipping the
    // ascending result would be wrong.
    QTest::newRow("one descriptor, descending")
        << SortSpec(SortDescriptor {QStringLiteral("order"), false})
        << QStringList {QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta"), QStringLiteral("alpha")};
    // The second descriptor decides only where the first one ties: Delta and Gamma both have order
    // 2, and the name puts Delta ahead.
    QTest::newRow("list of descriptors")
        << SortSpec(QList<SortDescriptor> {{QStringLiteral("order"), true}, {QStringLiteral("name"), true}})
        << QStringList {QStringLiteral("alpha"), QStringLiteral("Delta"), QStringLiteral("Gamma"), QStringLiteral("Beta")};
    QTest::newRow("key path into config")
        << SortSpec(SortDescriptor {QStringLiteral("config.output_dir"), false})
        << QStringList {QStringLiteral("alpha"), QStringLiteral("Gamma"), QStringLiteral("Delta"), QStringLiteral("Beta")};
}

void Test_managedobjectcontext::sortsInEveryForm()
{
    QFETCH(SortSpec, sort);
    QFETCH(QStringList, expected);

    QCOMPARE(names(entities(context(), kEntity, "TRUEPREDICATE", sort)), expected);
    // The single-record fetch has to honour the sort as well, not just return the first record
    // inserted.
    ManagedObject *first = firstEntity(context(), kEntity, "TRUEPREDICATE", sort);
    QVERIFY(first);
    QCOMPARE(first->valueForKey(QStringLiteral("name")).toString(), expected.first());
}

void Test_managedobjectcontext::fetchErrorsGiveTheFailureResults_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("filter");
    // True where the call must emit the parse warning; an unknown entity fails without that
    // message.
    QTest::addColumn<bool>("logged");

    QTest::newRow("filter that does not parse") << kEntity << "name == " << true;
    QTest::newRow("unbalanced parenthesis") << kEntity << "(type == 'F'" << true;
    QTest::newRow("empty filter") << kEntity << "" << true;
    QTest::newRow("unknown entity") << "Printer" << "TRUEPREDICATE" << false;
}

void Test_managedobjectcontext::fetchErrorsGiveTheFailureResults()
{
    QFETCH(QString, entity);
    QFETCH(QString, filter);
    QFETCH(bool, logged);

    const QRegularExpression parseLine(QStringLiteral("^unable to parse the predicate"));
    // QTest::ignoreMessage() covers one message and fails the test if it never arrives. It
    // therefore has to be armed again before each call, which also proves that each function
    // reports the bad filter.
    const auto expectLog = [&] {
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, parseLine);
    };
    expectLog();
    // No value at all, as opposed to the empty list that a valid filter without matches gives.
    QVERIFY(!entities(context(), entity, filter));
    expectLog();
    QVERIFY(!entities(context(), entity, filter, QStringLiteral("order")));
    expectLog();
    QVERIFY(!firstEntity(context(), entity, filter));
    expectLog();
    QVERIFY(!firstEntity(context(), entity, filter, QStringLiteral("order")));
    expectLog();
    QVERIFY(!containsEntity(context(), entity, filter));
    expectLog();
    QCOMPARE(deleteEntities(context(), entity, filter), 0);
    expectLog();
    // A filter that cannot be evaluated must not be taken for "no match", which would insert a
    // record.
    QVERIFY(!insertOrUpdateEntity(context(), entity, filter));
    // None of the failed calls may have added, removed or dirtied anything.
    QCOMPARE(entities(context(), kEntity, "TRUEPREDICATE")->size(), 4);
    QVERIFY(!m_context->hasChanges());

    // A null context gives the same failure results even though entity and filter are valid here.
    QVERIFY(!entities(nullptr, kEntity, "TRUEPREDICATE"));
    QVERIFY(!firstEntity(nullptr, kEntity, "TRUEPREDICATE"));
    QVERIFY(!containsEntity(nullptr, kEntity, "TRUEPREDICATE"));
    QCOMPARE(deleteEntities(nullptr, kEntity, "TRUEPREDICATE"), 0);
    QVERIFY(!insertNewEntity(nullptr, kEntity));
    QVERIFY(!objectWithIDString(nullptr, QStringLiteral("x-coredata:///Destination/t1")));
}

void Test_managedobjectcontext::firstEntityTakesTheFirstInSortOrder()
{
    // Beta (order 3) was inserted before Gamma (order 2), so getting Gamma shows that sorting
    // happens before the first record is taken.
    ManagedObject *first = firstEntity(context(), kEntity, "type == 'F'", QStringLiteral("order"));
    QVERIFY(first);
    QCOMPARE(first->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Gamma"));
    QVERIFY(!firstEntity(context(), kEntity, "type == 'K'", QStringLiteral("order")));

    // The same fetch with an already parsed predicate. Beta, Gamma and Delta have order 2 or more,
    // and descending by name puts Gamma first.
    auto predicate = Predicate::parse(QStringLiteral("order >= 2"));
    QVERIFY(predicate);
    first = firstEntity(context(), kEntity, Filter(predicate), SortDescriptor {QStringLiteral("name"), false});
    QCOMPARE(first->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Gamma"));
}

void Test_managedobjectcontext::insertOrUpdateFindsOrInsertsEmpty()
{
    ManagedObject *existing = firstEntity(context(), kEntity, "recid == 'beta'");
    // A match returns the very same object and leaves the context unmodified.
    QCOMPARE(insertOrUpdateEntity(context(), kEntity, "recid == 'beta'"), existing);
    QVERIFY(!m_context->hasChanges());

    ManagedObject *created = insertOrUpdateEntity(context(), kEntity, "recid == 'epsilon'");
    QVERIFY(created);
    QVERIFY(created != existing);
    // The new record takes nothing from the filter: recid is still unset, so the caller has to
    // fill it in before the filter can find this record.
    QVERIFY(!created->valueForKey(QStringLiteral("recid")).isValid());
    QCOMPARE(created->integerForKey(QStringLiteral("order")), 0);
    // Unsaved inserts take part in fetches: four saved records plus this one.
    QCOMPARE(entities(context(), kEntity, "TRUEPREDICATE")->size(), 5);
    QVERIFY(m_context->hasChanges());
}

void Test_managedobjectcontext::deletedRecordsLeaveFetchesAtOnceAndTheFileAtSave()
{
    QCOMPARE(deleteEntities(context(), kEntity, "type == 'F'"), 2);
    QCOMPARE(names(entities(context(), kEntity, "TRUEPREDICATE")), (QStringList {QStringLiteral("alpha"), QStringLiteral("Delta")}));
    QVERIFY(!containsEntity(context(), kEntity, "recid == 'beta'"));
    // Records whose deletion is still unsaved are not found and counted a second time.
    QCOMPARE(deleteEntities(context(), kEntity, "type == 'F'"), 0);
    QVERIFY(m_context->hasChanges());

    // The file still holds all four before save(). The temporary context lives until the end of
    // the full expression, so its records may be used only within this statement.
    QCOMPARE(entities(reopen().get(), kEntity, "TRUEPREDICATE")->size(), 4);
    QVERIFY(m_context->save());
    QCOMPARE(names(entities(reopen().get(), kEntity, "TRUEPREDICATE", "name")),
             (QStringList {QStringLiteral("Delta"), QStringLiteral("alpha")}));
}

void Test_managedobjectcontext::deletingIsOneUndoStep()
{
    QUndoStack *undo = m_context->undoManager();
    // Drops whatever steps the setup left, so the count below covers the deletion alone.
    undo->clear();
    QCOMPARE(deleteEntities(context(), kEntity, "in_menu == YES"), 3);
    // Beta, Gamma and Delta go in a single step, so one undo has to bring back all three.
    QCOMPARE(undo->count(), 1);
    undo->undo();
    QCOMPARE(entities(context(), kEntity, "TRUEPREDICATE")->size(), 4);
    // Undoing back to the saved state counts as unchanged; it is not recorded as a further edit.
    QVERIFY(!m_context->hasChanges());
}

void Test_managedobjectcontext::objectWithIDStringResolvesSavedAndNewRecords()
{
    ManagedObject *saved = firstEntity(context(), kEntity, "recid == 'alpha'");
    const QString savedID = saved->objectIDString();
    QCOMPARE(objectWithIDString(context(), savedID), saved);

    // A record that was never saved already has an identity that can be looked up.
    ManagedObject *fresh = insertNewEntity(context(), kEntity);
    QCOMPARE(objectWithIDString(context(), fresh->objectIDString()), fresh);

    // The same identity stays with the record in a later session.
    QCOMPARE(objectWithIDString(reopen().get(), savedID)->valueForKey(QStringLiteral("name")), QVariant(QStringLiteral("alpha")));

    // Using the real store identifier keeps most of the addresses below right except for one part.
    const QString storeID = m_context->persistentStore()->identifier();
    // In turn: a null string, a key no record has, an unknown entity, a different store, an
    // unknown identity for an unsaved record, a wrong scheme, and a key that is not a number.
    const QStringList unknown {
        QString(),
        QStringLiteral("x-coredata://%1/Destination/p999").arg(storeID),
        QStringLiteral("x-coredata://%1/Printer/p1").arg(storeID),
        QString(savedID).replace(storeID, QStringLiteral("8A2F0C4E-0000-0000-0000-000000000000")),
        QStringLiteral("x-coredata:///Destination/tNOPE"),
        QStringLiteral("file:///Destination/p1"),
        QStringLiteral("x-coredata://%1/Destination/pabc").arg(storeID),
    };
    for (const QString &uri : unknown)
        QVERIFY2(!objectWithIDString(context(), uri), qPrintable(uri));

    // The identity stops resolving as soon as the record is deleted, without waiting for save().
    m_context->deleteObject(saved);
    QVERIFY(!objectWithIDString(context(), savedID));
}

void Test_managedobjectcontext::hasChangesFollowsEditsUntilSaved()
{
    QVERIFY(!m_context->hasChanges());
    ManagedObject *record = insertNewEntity(context(), kEntity);
    QVERIFY(m_context->hasChanges());
    QVERIFY(m_context->save());
    QVERIFY(!m_context->hasChanges());

    // The record was saved without a name. Setting one makes the context dirty, and clearing it
    // again makes it clean, so the state depends on the difference from the saved values and not
    // on whether a setter ran.
    record->setValueForKey(QStringLiteral("Epsilon"), QStringLiteral("name"));
    QVERIFY(m_context->hasChanges());
    record->setValueForKey(QVariant(), QStringLiteral("name"));
    QVERIFY(!m_context->hasChanges());
    // Writes a single entry inside config through a key path; the save must take it and leave
    // nothing pending.
    record->setValueForKeyPath(true, QStringLiteral("config.ask_to_confim"));
    QVERIFY(m_context->save());
    QVERIFY(!m_context->hasChanges());

    // A deletion is a pending change too, until it is saved.
    m_context->deleteObject(record);
    QVERIFY(m_context->hasChanges());
    QVERIFY(m_context->save());
    QVERIFY(!m_context->hasChanges());

    // A record inserted and deleted before any save leaves nothing to save.
    m_context->deleteObject(insertNewEntity(context(), kEntity));
    QVERIFY(!m_context->hasChanges());
}

void Test_managedobjectcontext::savedRecordsComeBackInOrder()
{
    // Loads from the file in a separate context, so the checks below cover what was stored, not
    // the objects init() made.
    std::unique_ptr<ManagedObjectContext> again = reopen();
    QCOMPARE(names(entities(again.get(), kEntity, "TRUEPREDICATE")),
             (QStringList {QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("Gamma"), QStringLiteral("Delta")}));
    // The cast succeeds only if loading creates the entity's own class rather than a plain
    // ManagedObject.
    auto *gamma = qobject_cast<DestinationItem *>(firstEntity(again.get(), kEntity, "recid == 'gamma'"));
    QVERIFY(gamma);
    QCOMPARE(gamma->order(), 2);
    QCOMPARE(gamma->in_menu(), true);
    QCOMPARE(gamma->config().value(QStringLiteral("output_dir")), QVariant(QStringLiteral("file:///tmp/Gamma/")));
    // Loading and reading records must not mark them as edited.
    QVERIFY(!again->hasChanges());
}

void Test_managedobjectcontext::contextWithoutStoreFindsNothingAndCannotSave()
{
    // Having no store is a permitted state and not a load error, but fetches report failure rather
    // than an empty list.
    ManagedObjectContext storeless(ManagedObjectModel::destinations(), nullptr);
    QVERIFY(!storeless.hasStore());
    QVERIFY(!storeless.loadError());
    QVERIFY(!entities(&storeless, kEntity, "TRUEPREDICATE"));
    // Inserting works in memory without a store. The save then fails with a description and keeps
    // the insert pending, so nothing is silently dropped.
    QVERIFY(insertNewEntity(&storeless, kEntity));
    Error error;
    QVERIFY(!storeless.save(&error));
    QVERIFY(!error.description.isEmpty());
    QVERIFY(storeless.hasChanges());

    QFile notAStore(m_folder->filePath(QStringLiteral("text.internalbd")));
    QVERIFY(notAStore.open(QIODevice::WriteOnly));
    notAStore.write("just some text, long enough to have a header\n");
    // Closing writes the buffered text out before the store opens the same path.
    notAStore.close();
    ManagedObjectContext refused(ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(notAStore.fileName()));
    QVERIFY(!refused.hasStore());
    // Here a store was given but could not be read, so a load error is set, unlike in the context
    // built without one. The unusable store is not exposed either.
    QVERIFY(refused.loadError());
    QVERIFY(!refused.persistentStore());
    QVERIFY(!containsEntity(&refused, kEntity, "TRUEPREDICATE"));
}

void Test_managedobjectcontext::commitEditingAsksEveryLiveEditor()
{
    // With no editors registered there is nothing to refuse, so committing succeeds.
    QVERIFY(m_context->commitEditing());
    int asked = 0;
    // Held by pointer so that this owner can be destroyed in the middle of the test.
    auto failing = std::make_unique<QObject>();
    QObject willing;
    m_context->registerEditor(failing.get(), [&asked] { ++asked; return false; });
    m_context->registerEditor(&willing, [&asked] { ++asked; return true; });
    QVERIFY(!m_context->commitEditing());
    // Both were asked: one editor's refusal fails the commit but does not keep the others from
    // committing.
    QCOMPARE(asked, 2);

    failing.reset();
    // Destroying the owner removed its editor without an explicit call. Only the willing one is
    // asked, which takes the count from 2 to 3.
    QVERIFY(m_context->commitEditing());
    QCOMPARE(asked, 3);

    // Registering again replaces the owner's earlier editor.
    m_context->registerEditor(&willing, [] { return false; });
    QVERIFY(!m_context->commitEditing());
    // The count stays at 3, so the replaced callback was not called alongside the new one.
    QCOMPARE(asked, 3);
}

void Test_managedobjectcontext::recordSignalsFollowEveryChange_data()
{
    // Each step is a small command that the test function interprets, such as "rename beta B": a
    // recid followed by the new name.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // "+r" inserted, "-r" removed, "~r.key" a value changed (r: the record's recid, "new" for
    // none), "*" objectsChanged.
    using L = QStringList;
    QTest::newRow("edit") << L {QStringLiteral("rename beta B")} << L {QStringLiteral("~beta.name"), QStringLiteral("*")};
    // Undo and redo announce the change just as the edit did, so a listener needs no special
    // handling for them.
    QTest::newRow("edit undone and redone") << L {QStringLiteral("rename beta B"), QStringLiteral("undo"), QStringLiteral("redo")}
                                            << L {QStringLiteral("~beta.name"), QStringLiteral("*"), QStringLiteral("~beta.name"), QStringLiteral("*"), QStringLiteral("~beta.name"), QStringLiteral("*")};
    QTest::newRow("delete") << L {QStringLiteral("delete beta")} << L {QStringLiteral("-beta"), QStringLiteral("*")};
    QTest::newRow("delete undone brings it back") << L {QStringLiteral("delete beta"), QStringLiteral("undo")} << L {QStringLiteral("-beta"), QStringLiteral("*"), QStringLiteral("+beta"), QStringLiteral("*")};
    QTest::newRow("delete redone") << L {QStringLiteral("delete beta"), QStringLiteral("undo"), QStringLiteral("redo")} << L {QStringLiteral("-beta"), QStringLiteral("*"), QStringLiteral("+beta"), QStringLiteral("*"), QStringLiteral("-beta"), QStringLiteral("*")};
    QTest::newRow("insert undone and redone") << L {QStringLiteral("insert"), QStringLiteral("undo"), QStringLiteral("redo")} << L {QStringLiteral("+new"), QStringLiteral("*"), QStringLiteral("-new"), QStringLiteral("*"), QStringLiteral("+new"), QStringLiteral("*")};
    // Each record gets its own pair of signals even within one undo step. Removal runs beta then
    // gamma, and undo restores gamma then beta.
    QTest::newRow("deleting two, undone in reverse") << L {QStringLiteral("delete type == 'F'"), QStringLiteral("undo")}
                                                     << L {QStringLiteral("-beta"), QStringLiteral("*"), QStringLiteral("-gamma"), QStringLiteral("*"), QStringLiteral("+gamma"), QStringLiteral("*"), QStringLiteral("+beta"), QStringLiteral("*")};
    // The record is already out of the context, so its edit gives only the general signal and no
    // value change.
    QTest::newRow("a deleted record's edit is no record's change") << L {QStringLiteral("delete beta"), QStringLiteral("rename beta B")}
                                                                   << L {QStringLiteral("-beta"), QStringLiteral("*"), QStringLiteral("*")};
    QTest::newRow("edit without undo") << L {QStringLiteral("no undo"), QStringLiteral("rename beta B")} << L {QStringLiteral("~beta.name"), QStringLiteral("*")};
    // Beta already has this name, so not even the general signal is sent.
    QTest::newRow("same value again changes nothing") << L {QStringLiteral("rename beta Beta")} << L {};
}

void Test_managedobjectcontext::recordSignalsFollowEveryChange()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    QUndoStack *undo = m_context->undoManager();
    // Leaves undo with only this row's steps to act on, not the setup's.
    undo->clear();
    // Reads the recid while the signal is being delivered, so a removed record must still be
    // readable at that moment.
    const auto label = [](ManagedObject *object) {
        const QString recid = object->valueForKey(QStringLiteral("recid")).toString();
        return recid.isEmpty() ? QStringLiteral("new") : recid;
    };
    QStringList log;
    // Sender and receiver share a thread, so these slots run directly and the log keeps the exact
    // order of emission.
    connect(context(), &ManagedObjectContext::objectInserted, this, [&](ManagedObject *object) { log << u'+' + label(object); });
    connect(context(), &ManagedObjectContext::objectRemoved, this, [&](ManagedObject *object) { log << u'-' + label(object); });
    connect(context(), &ManagedObjectContext::objectValueChanged, this,
            [&](ManagedObject *object, const QString &key) { log << u'~' + label(object) + u'.' + key; });
    connect(context(), &ManagedObjectContext::objectsChanged, this, [&] { log << QStringLiteral("*"); });

    // Records deleted by a step stay reachable by their recid for later steps.
    QHash<QString, ManagedObject *> byRecid;
    // Collected before the first step because deleted records no longer turn up in fetches.
    const QList<ManagedObject *> records = entities(context(), kEntity, "TRUEPREDICATE").value();
    for (ManagedObject *record : records)
        byRecid.insert(record->valueForKey(QStringLiteral("recid")).toString(), record);
    for (const QString &step : steps) {
        const QStringList words = step.split(u' ');
        // Whole-step commands are compared first. "delete" then has two forms: "delete beta" names
        // a known recid and removes that object, while "delete type == 'F'" does not, so the text
        // after the seven characters of "delete " is used as a filter.
        if (step == u"undo")
            undo->undo();
        else if (step == u"redo")
            undo->redo();
        else if (step == u"insert")
            QVERIFY(insertNewEntity(context(), kEntity));
        else if (step == u"no undo")
            m_context->disableUndoRegistration();
        else if (words.first() == u"rename")
            byRecid.value(words.at(1))->setValueForKey(words.at(2), QStringLiteral("name"));
        else if (words.first() == u"delete" && byRecid.contains(words.at(1)))
            m_context->deleteObject(byRecid.value(words.at(1)));
        else if (words.first() == u"delete")
            deleteEntities(context(), kEntity, Filter(step.mid(7)));
        else
            QFAIL(qPrintable(step));
    }
    // Ends the effect of a "no undo" step; the call is made for every row.
    m_context->enableUndoRegistration();
    // The slots hold references to this function's locals, whereas the context lives on until
    // cleanup().
    disconnect(context(), nullptr, this, nullptr);
    // Comparing whole lists catches missing, extra and misplaced signals alike.
    QCOMPARE(log, expected);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(Test_managedobjectcontext)
#include "tst_managedobjectcontext.moc"
