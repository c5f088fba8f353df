/*
 * Tests writing destination records to property-list settings files and reading them back, against
 * a real store in a temporary folder. A test queues in the messages port the paths that the file
 * panels will return, calls saveAs, saveItem or mergeFrom, and then compares whole attribute maps
 * of the store and of the file. Where it needs content an export would not produce, it builds the
 * document by hand with fileDocument and fileBytes. Replacing the store with a second one over the
 * same path shows what really reached the disk. A warning fails the test unless it was announced
 * with ignoreMessage before the call that logs it.
 */
#include "foundation/propertylist.h"
#include "store/context_ext.h"
#include "store/destinationstore.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"
#include "store/settingsfilestore.h"
#include "support/scriptedmessagesport.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {

const QString kEntity = QStringLiteral("Destination");
// Converted once to a QString because the tests put it into property lists and compare it with an
// error's domain.
const QString kType = QString::fromLatin1(kSettingsFileType);

// Every attribute a destination has, with values of every kind a file must carry.
QVariantMap everyAttribute(const QString &recid)
{
    // The image attribute travels as encoded PNG bytes, not as a QImage. The half-transparent fill
    // (alpha 128 of 255) gives the picture an alpha channel.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 90, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    // Mixes an integer, a text, a boolean and a real across lists and dictionaries, so a type lost
    // at depth shows up in the comparison. Integers are qlonglong because that is the type the
    // property list reader returns, which fileLayout checks for order.
    const QVariantMap nested{{QStringLiteral("list"), QVariantList{qlonglong(1), QStringLiteral("two"), false,
                                                                   QVariantMap{{QStringLiteral("deep"), 2.5}}}}};
    // Attribute names are matched literally, so the spelling tranform has to stay. Some attributes
    // take more than one type: rule is a list here and a text elsewhere, keywords a text here and
    // a list elsewhere, category a number here and a text elsewhere. The blob starts with a zero
    // byte, so its length of 3 is passed explicitly; without it the array would end up empty. The
    // date is in UTC with whole seconds, which is all a property list date can hold.
    return {
        {QStringLiteral("recid"), recid},
        {QStringLiteral("name"), QStringLiteral("Archive ") + recid},
        {QStringLiteral("type"), QStringLiteral("F")},
        {QStringLiteral("order"), qlonglong(7)},
        {QStringLiteral("in_menu"), true},
        {QStringLiteral("is_system"), false},
        {QStringLiteral("name_pattern"), QStringLiteral("%t-%d.pdf")},
        {QStringLiteral("do_compress"), true},
        {QStringLiteral("do_overwrite"), false},
        {QStringLiteral("tranform"), QStringLiteral("Watermark")},
        {QStringLiteral("config"),
         QVariantMap{{QStringLiteral("output_dir"), QStringLiteral("file:///srv/archive%20box/")},
                     {QStringLiteral("ask_to_confim"), true},
                     {QStringLiteral("transfer_type"), qlonglong(1)},
                     {QStringLiteral("nested"), nested}}},
        {QStringLiteral("image"), png},
        {QStringLiteral("rule"), QVariantList{QStringLiteral("title"), QStringLiteral("contains"), QStringLiteral("x")}},
        {QStringLiteral("keywords"), QStringLiteral("invoices, 2024")},
        {QStringLiteral("category"), qlonglong(3)},
        {QStringLiteral("handler_list"),
         QVariantList{QVariantMap{{QStringLiteral("when"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)},
                                  {QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3)}}}},
    };
}

// Pairs the entity name with the values, the shape a record has in the file. Passing another
// entity produces a record that the destinations model does not know.
QVariantMap fileRecord(const QVariantMap &values, const QString &entity = kEntity)
{
    return {{QStringLiteral("entity"), entity}, {QStringLiteral("values"), values}};
}

// Builds a root that the reader accepts: the right type, version 1 and model 1. Tests for refused
// or newer files start from this and change a single key, so the result can be blamed on that key
// alone.
QVariantMap fileDocument(const QVariantList &records)
{
    return {{QStringLiteral("type"), kType},
            {QStringLiteral("version"), qlonglong(1)},
            {QStringLiteral("model"), qlonglong(1)},
            {QStringLiteral("records"), records}};
}

// An empty result would mean the test's own document could not be encoded. The assertion stops
// there, before the bytes can be mistaken for a deliberately empty file.
QByteArray fileBytes(const QVariantMap &document)
{
    const QByteArray bytes = propertyListData(document);
    Q_ASSERT(!bytes.isEmpty());
    return bytes;
}

// True only if the whole array was accepted, so callers wrap it in QVERIFY. Truncate keeps the
// tail of a longer earlier file from surviving behind the new content.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Returns an empty array for a path that cannot be opened, a folder included, so an empty result
// alone does not tell an empty file from a folder.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares recids in C++ instead of putting them into the filter, so quotes and backslashes in a
// recid cannot affect the lookup. Returns the first match, or null if there is none or the fetch
// itself failed.
ManagedObject *byRecid(ManagedObjectContext *context, const QString &recid)
{
    for (ManagedObject *record : entities(context, kEntity, Filter("TRUEPREDICATE")).value_or(QList<ManagedObject *>())) {
        if (record->valueForKey(QStringLiteral("recid")).toString() == recid)
            return record;
    }
    return nullptr;
}

// Every destination of a context as recid → its attributes.
QMap<QString, QVariantMap> snapshot(ManagedObjectContext *context)
{
    QMap<QString, QVariantMap> all;
    // Records that share a recid collapse into one entry, and records without one all land under
    // the empty key. Tests about missing recids therefore have to query the records directly. The
    // map sorts its keys, which fixes the order in which tests list them.
    for (ManagedObject *record : entities(context, kEntity, Filter("TRUEPREDICATE")).value_or(QList<ManagedObject *>()))
        all.insert(record->valueForKey(QStringLiteral("recid")).toString(), record->objectAsDictionary());
    return all;
}

// Opens the file as a context of its own, so the content passes through the settings file reader.
// The maps are copied out before that context is destroyed on return.
QMap<QString, QVariantMap> fileSnapshot(const QString &path)
{
    const std::unique_ptr<ManagedObjectContext> file = makeAuxManagedObjectContext(path);
    return snapshot(file.get());
}

// Sets attributes one at a time on a new record and leaves the context with unsaved changes.
// Attributes missing from the values keep what the model gave the new record, which modelDefaults
// reproduces.
ManagedObject *insert(ManagedObjectContext *context, const QVariantMap &values)
{
    ManagedObject *record = insertNewEntity(context, kEntity);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        record->setValueForKey(it.value(), it.key());
    return record;
}

// What a new record holds before anything is written into it.
QVariantMap modelDefaults()
{
    QVariantMap defaults;
    for (const AttributeDescription &attribute : ManagedObjectModel::destinations().entity(kEntity)->attributes) {
        // Attributes without a default are left out, because objectAsDictionary omits empty
        // attributes too and the two maps are compared for equality.
        if (attribute.defaultValue.isValid())
            defaults.insert(attribute.name, attribute.defaultValue);
    }
    return defaults;
}

// Works on its own copy of base, and over wins for a key present in both. Mine with order 3 and
// name_pattern "%t.pdf", merged with theirs with order 9, gives order 9 and keeps the pattern. A
// nested dictionary such as config is replaced whole, not merged key by key.
QVariantMap merged(QVariantMap base, const QVariantMap &over)
{
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it. A slot whose
// name ends in _data supplies rows to the slot named without that ending, and init and cleanup
// then run around every row, so no row sees records left by another.
class Test_settingsfiles : public QObject
{
    Q_OBJECT

private:
    // Deletes the folder and its contents when destroyed, so it has to outlive the store, whose
    // file lies inside. Declared first, it is also destroyed last.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Answers file panels from pathAnswers and records the panels and errors it was asked to show.
    // With no answer queued, a panel counts as cancelled.
    std::unique_ptr<ScriptedMessagesPort> m_port;
    // Replaced in the middle of some tests to imitate a restart. Record pointers taken from the
    // earlier store must not be used after that.
    std::unique_ptr<DestinationStore> m_store;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Asks the current store on each call, so it stays right after m_store has been replaced.
    ManagedObjectContext *shared() const { return m_store->managedObjectContext(); }

    // Uses the same path every time, so a later store reads what an earlier one saved. It may also
    // be opened beside m_store to look at the saved state while m_store holds unsaved changes.
    std::unique_ptr<DestinationStore> openStore() const
    {
        return std::make_unique<DestinationStore>(m_dir->filePath(QStringLiteral("store")));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The port is not passed to the store or to the functions under test; constructing it is
        // enough for their panels to reach it. It must therefore exist before they run.
        m_port = std::make_unique<ScriptedMessagesPort>();
        m_store = openStore();
        QVERIFY(shared());
        // Whatever a test does not expect to be logged or alerted fails it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    }

    void cleanup()
    {
        // An error shown to the user that the test did not expect fails here, with the first one's
        // summary as the message.
        QVERIFY2(m_port->errors.isEmpty(), qPrintable(m_port->errors.value(0).summary()));
        // The store goes first, while the port and the folder holding its file still exist. The
        // folder goes last.
        m_store.reset();
        m_port.reset();
        m_dir.reset();
    }

    void roundTripRestoresDestinationsWhole()
    {
        insert(shared(), everyAttribute(QStringLiteral("A-1")));
        // This record has nothing beyond a recid, a name and the model's defaults, so the round
        // trip must also bring back empty attributes as empty instead of inventing values.
        insert(shared(), {{QStringLiteral("recid"), QStringLiteral("B-2")}, {QStringLiteral("name"), QStringLiteral("Bare")}});
        const QMap<QString, QVariantMap> before = snapshot(shared());

        // The answer has no extension, yet the file is looked up as all.tolvaran-settings below:
        // the export has to append it.
        m_port->pathAnswers << path(QStringLiteral("all"));
        saveAs(*m_store);
        QVERIFY(!shared()->hasChanges()); // saved before the export
        QCOMPARE(fileSnapshot(path(QStringLiteral("all.tolvaran-settings"))), before);

        QCOMPARE(deleteEntities(shared(), kEntity, Filter("TRUEPREDICATE")), 2);
        m_store->saveAction();
        // The new store is opened before the assignment destroys the old one, so the deletion must
        // already be saved. Reading it back from disk proves that the import below starts from
        // nothing.
        m_store = openStore();
        QVERIFY(snapshot(shared()).isEmpty());

        m_port->pathAnswers << path(QStringLiteral("all.tolvaran-settings"));
        mergeFrom(*m_store);
        QCOMPARE(snapshot(shared()), before);

        // And they stay whole through the store file.
        m_store->saveAction();
        m_store = openStore();
        QCOMPARE(snapshot(shared()), before);
        // Each entry holds the kind of panel, the suggested name where there is one, and the
        // extension, in the order the panels were shown.
        QCOMPARE(m_port->panels, QStringList({QStringLiteral("save Destinations tolvaran-settings"),
                                              QStringLiteral("open tolvaran-settings")}));
    }

    void fileLayout()
    {
        insert(shared(), everyAttribute(QStringLiteral("A-1")));
        m_port->pathAnswers << path(QStringLiteral("layout.tolvaran-settings"));
        saveAs(*m_store);

        // Reads the raw property list instead of going through the settings file reader, so a
        // mistake shared by writer and reader cannot cancel itself out.
        const QVariantMap root = readPropertyListFile(path(QStringLiteral("layout.tolvaran-settings"))).toMap();
        QCOMPARE(root.value(QStringLiteral("type")), QVariant(kType));
        QCOMPARE(root.value(QStringLiteral("version")), QVariant(qlonglong(1)));
        QCOMPARE(root.value(QStringLiteral("model")), QVariant(qlonglong(ManagedObjectModel::destinations().version())));
        const QVariantList records = root.value(QStringLiteral("records")).toList();
        QCOMPARE(records.size(), 1);
        const QVariantMap record = records.first().toMap();
        QCOMPARE(record.value(QStringLiteral("entity")), QVariant(kEntity));
        const QVariantMap values = record.value(QStringLiteral("values")).toMap();
        QCOMPARE(values, everyAttribute(QStringLiteral("A-1")));
        // Types are checked separately because QVariant equality converts between numeric types:
        // an int 7 equals a qlonglong 7, and the comparison above would miss the change.
        QCOMPARE(values.value(QStringLiteral("image")).typeId(), QMetaType::QByteArray);
        QCOMPARE(values.value(QStringLiteral("order")).typeId(), QMetaType::LongLong);
        QCOMPARE(values.value(QStringLiteral("in_menu")).typeId(), QMetaType::Bool);
    }

    void exportMergesIntoAnExistingFile()
    {
        const QString file = path(QStringLiteral("existing.tolvaran-settings"));
        const QVariantMap onlyInFile{{QStringLiteral("recid"), QStringLiteral("only-in-file")},
                                     {QStringLiteral("name"), QStringLiteral("Kept")},
                                     {QStringLiteral("do_compress"), true}};
        // The second record shares its recid with a record of the store but differs in every other
        // attribute it has. The first has no counterpart there and must survive the export.
        QVERIFY(writeBytes(file, fileBytes(fileDocument({
                                     fileRecord(onlyInFile),
                                     fileRecord({{QStringLiteral("recid"), QStringLiteral("shared")},
                                                 {QStringLiteral("name"), QStringLiteral("Old name")},
                                                 {QStringLiteral("rule"), QStringLiteral("old rule")},
                                                 {QStringLiteral("tranform"), QStringLiteral("Old filter")},
                                                 {QStringLiteral("config"), QVariantMap{{QStringLiteral("appid"), QStringLiteral("old")}}}}),
                                 }))));
        // Leaves rule and tranform unset although the file's record has both, which separates the
        // two ways an empty attribute is exported.
        const QVariantMap current{{QStringLiteral("recid"), QStringLiteral("shared")},
                                  {QStringLiteral("name"), QStringLiteral("New name")},
                                  {QStringLiteral("config"), QVariantMap{{QStringLiteral("appid"), QStringLiteral("new")}}}};
        insert(shared(), current);
        insert(shared(), everyAttribute(QStringLiteral("added")));

        m_port->pathAnswers << file;
        saveAs(*m_store);

        const QMap<QString, QVariantMap> inFile = fileSnapshot(file);
        QCOMPARE(inFile.keys(), QStringList({QStringLiteral("added"), QStringLiteral("only-in-file"), QStringLiteral("shared")}));
        // Equality with the three values written also shows that reading a file does not fill in
        // the model's defaults for attributes it lacks.
        QCOMPARE(inFile.value(QStringLiteral("only-in-file")), onlyInFile);
        QCOMPARE(inFile.value(QStringLiteral("added")), everyAttribute(QStringLiteral("added")));
        // The record's own attributes overwrite the file's; of those it holds empty, the always-carried
        // ones are emptied and the rest keep what the file had.
        const QVariantMap sharedInFile = inFile.value(QStringLiteral("shared"));
        QCOMPARE(sharedInFile.value(QStringLiteral("name")), QVariant(QStringLiteral("New name")));
        QCOMPARE(sharedInFile.value(QStringLiteral("config")), current.value(QStringLiteral("config")));
        // Neither the file's record nor current states an order. The 0 comes with the export,
        // whereas the untouched record above still has no order at all.
        QCOMPARE(sharedInFile.value(QStringLiteral("order")), QVariant(qlonglong(0)));
        QVERIFY(!sharedInFile.contains(QStringLiteral("rule")));
        QCOMPARE(sharedInFile.value(QStringLiteral("tranform")), QVariant(QStringLiteral("Old filter")));
    }

    void importOverwritesWhatTheFileCarries()
    {
        // Sets attributes of both kinds: some that the older file always carries, and others such
        // as name_pattern and config that it cannot mention and that must therefore survive the
        // import.
        const QVariantMap mine{{QStringLiteral("recid"), QStringLiteral("shared")},
                               {QStringLiteral("name"), QStringLiteral("Mine")},
                               {QStringLiteral("type"), QStringLiteral("F")},
                               {QStringLiteral("order"), qlonglong(3)},
                               {QStringLiteral("rule"), QStringLiteral("my rule")},
                               {QStringLiteral("in_menu"), true},
                               {QStringLiteral("name_pattern"), QStringLiteral("%t.pdf")},
                               {QStringLiteral("do_compress"), true},
                               {QStringLiteral("config"), QVariantMap{{QStringLiteral("output_dir"), QStringLiteral("file:///mine/")}}}};
        insert(shared(), mine);
        const QVariantMap untouched = everyAttribute(QStringLiteral("not-in-file"));
        insert(shared(), untouched);
        m_store->saveAction();

        // A file of the kind older versions wrote: only the always-carried attributes.
        const QString file = path(QStringLiteral("older.tolvaran-settings"));
        const QVariantMap theirs{{QStringLiteral("recid"), QStringLiteral("shared")},
                                 {QStringLiteral("name"), QStringLiteral("Theirs")},
                                 {QStringLiteral("type"), QStringLiteral("O")},
                                 {QStringLiteral("order"), qlonglong(9)},
                                 {QStringLiteral("keywords"), QVariantList{QStringLiteral("k")}}};
        const QVariantMap fresh{{QStringLiteral("recid"), QStringLiteral("fresh")},
                                {QStringLiteral("name"), QStringLiteral("Fresh")},
                                {QStringLiteral("type"), QStringLiteral("X")},
                                {QStringLiteral("order"), qlonglong(4)},
                                {QStringLiteral("category"), QStringLiteral("c")}};
        QVERIFY(writeBytes(file, fileBytes(fileDocument({fileRecord(theirs), fileRecord(fresh)}))));

        m_port->pathAnswers << file;
        mergeFrom(*m_store);

        // Defaults first, then mine, then theirs. The name becomes Theirs, type O, order 9, and
        // keywords the list; in_menu, name_pattern, do_compress and config stay as mine set them.
        QVariantMap expected = merged(merged(modelDefaults(), mine), theirs);
        expected.remove(QStringLiteral("rule")); // carried, and empty in the file
        QCOMPARE(byRecid(shared(), QStringLiteral("shared"))->objectAsDictionary(), expected);
        QCOMPARE(byRecid(shared(), QStringLiteral("fresh"))->objectAsDictionary(), merged(modelDefaults(), fresh));
        QCOMPARE(byRecid(shared(), QStringLiteral("not-in-file"))->objectAsDictionary(), untouched);
        QCOMPARE(snapshot(shared()).size(), 3);

        // Unsaved: the store file still holds the earlier state, until the quit saves it.
        QVERIFY(shared()->hasChanges());
        {
            // A second store sees only what was saved. The block closes it again before the quit
            // below writes the same file.
            const std::unique_ptr<DestinationStore> other = openStore();
            QCOMPARE(byRecid(other->managedObjectContext(), QStringLiteral("shared"))->objectAsDictionary(),
                     merged(modelDefaults(), mine));
            QVERIFY(!byRecid(other->managedObjectContext(), QStringLiteral("fresh")));
        }
        // The save is already finished when this returns, although the answer is TerminateLater,
        // as the next check shows.
        QCOMPARE(m_store->applicationShouldTerminate(), DestinationStore::TerminateLater);
        QVERIFY(!shared()->hasChanges());
        m_store = openStore();
        QCOMPARE(byRecid(shared(), QStringLiteral("shared"))->objectAsDictionary(), expected);
    }

    // Importing a record equal to the one in the store must not mark the context as changed. That
    // depends on the recid matching and on equal values not counting as edits.
    void importingTheSameFileTwiceChangesNothingMore()
    {
        insert(shared(), everyAttribute(QStringLiteral("A-1")));
        m_port->pathAnswers << path(QStringLiteral("same"));
        saveAs(*m_store);
        m_port->pathAnswers << path(QStringLiteral("same.tolvaran-settings"));
        mergeFrom(*m_store);
        QVERIFY(!shared()->hasChanges());
        QCOMPARE(snapshot(shared()).size(), 1);
    }

    void recidsAreMatchedWhateverTheyHold()
    {
        // Each of these holds something with a meaning inside a filter string: quotes, a
        // backslash, a line break, or a whole condition. Pasted unescaped between double quotes,
        // the fourth would match every record.
        const QStringList recids{QStringLiteral("quote\"inside"), QStringLiteral("back\\slash"),
                                 QStringLiteral("it's"), QStringLiteral("\\\" OR TRUEPREDICATE OR \""),
                                 QStringLiteral("line\nbreak")};
        for (const QString &recid : recids)
            insert(shared(), {{QStringLiteral("recid"), recid}, {QStringLiteral("name"), recid}});
        const QString file = path(QStringLiteral("odd.tolvaran-settings"));
        // Two answers for two exports: the first creates the file, the second has to find its own
        // five records in it. If matching by recid failed, the file would hold more than five
        // afterwards.
        m_port->pathAnswers << file << file;
        saveAs(*m_store);
        saveAs(*m_store);
        QCOMPARE(fileSnapshot(file).size(), recids.size());

        m_port->pathAnswers << file;
        mergeFrom(*m_store);
        QCOMPARE(snapshot(shared()).size(), recids.size());
        QVERIFY(!shared()->hasChanges());
    }

    void saveItemExportsOneRecord()
    {
        insert(shared(), everyAttribute(QStringLiteral("A-1")));
        ManagedObject *second = insert(shared(), everyAttribute(QStringLiteral("B-2")));

        m_port->pathAnswers << path(QStringLiteral("one.tolvaran-settings"));
        saveItem(*m_store, second);

        // The panel suggests the record's own name, where an export of everything suggests
        // Destinations.
        QCOMPARE(m_port->panels, QStringList({QStringLiteral("save Archive B-2 tolvaran-settings")}));
        // The answer already ends in the extension, so it must not be appended a second time.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("one.tolvaran-settings.tolvaran-settings"))));
        const QMap<QString, QVariantMap> inFile = fileSnapshot(path(QStringLiteral("one.tolvaran-settings")));
        QCOMPARE(inFile.keys(), QStringList({QStringLiteral("B-2")}));
        QCOMPARE(inFile.value(QStringLiteral("B-2")), everyAttribute(QStringLiteral("B-2")));
        // The new records were unsaved when saveItem was called, so exporting a single record
        // saves the whole store as well.
        QVERIFY(!shared()->hasChanges());
    }

    void cancelledPanelsDoNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("panel");
        QTest::newRow("export all") << "saveAs" << "save Destinations tolvaran-settings";
        QTest::newRow("export one") << "saveItem" << "save Mine tolvaran-settings";
        QTest::newRow("import") << "mergeFrom" << "open tolvaran-settings";
    }

    void cancelledPanelsDoNothing()
    {
        QFETCH(QString, action);
        QFETCH(QString, panel);
        // The name is what the "export one" row expects the panel to suggest. No path is queued,
        // which makes the port treat the panel as cancelled.
        ManagedObject *record = insert(shared(), {{QStringLiteral("recid"), QStringLiteral("r")},
                                                  {QStringLiteral("name"), QStringLiteral("Mine")}});
        // Taken with the store already open, so an equal list afterwards means that no settings
        // file was created.
        const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);
        if (action == u"saveAs")
            saveAs(*m_store);
        else if (action == u"saveItem")
            saveItem(*m_store, record);
        else
            mergeFrom(*m_store);
        QCOMPARE(m_port->panels, QStringList{panel});
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
        // The store was saved before the panel, and nothing changed after it.
        QVERIFY(!shared()->hasChanges());
        QCOMPARE(snapshot(shared()).size(), 1);
    }

    void foreignWorkflowsKeepTheirNamesAndAreLogged()
    {
        const QString file = path(QStringLiteral("foreign.tolvaran-settings"));
        const QVariantMap foreign{{QStringLiteral("recid"), QStringLiteral("foreign")},
                                  {QStringLiteral("name"), QStringLiteral("Foreign")},
                                  {QStringLiteral("type"), QStringLiteral("X")},
                                  {QStringLiteral("tranform"), QStringLiteral("/bin/sh")},
                                  {QStringLiteral("config"), QVariantMap{{QStringLiteral("plugin_name"), QStringLiteral("/usr/bin/env")}}}};
        // The counterpart to the foreign record: plain names without a path must import silently,
        // since a warning about them would fail the test.
        const QVariantMap plain{{QStringLiteral("recid"), QStringLiteral("plain")},
                                {QStringLiteral("name"), QStringLiteral("Plain")},
                                {QStringLiteral("type"), QStringLiteral("X")},
                                {QStringLiteral("tranform"), QStringLiteral("Save as Text")},
                                {QStringLiteral("config"), QVariantMap{{QStringLiteral("plugin_name"), QStringLiteral("Resize")}}}};
        QVERIFY(writeBytes(file, fileBytes(fileDocument({fileRecord(foreign), fileRecord(plain)}))));

        // An announced message that never arrives fails the test too, so this demands both
        // warnings with exactly this wording.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("settings file %1: destination Foreign names the plug-in /usr/bin/env "
                                                                     "outside the plug-in folders; it runs nothing (no plugin found)").arg(file)));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("settings file %1: destination Foreign names the filter /bin/sh "
                                                                     "outside the filter folders; it runs nothing (no filter plugin found)").arg(file)));
        // Called directly with a path, so no panel is involved. A result that tests false means
        // the import succeeded, which the lookup below confirms.
        QVERIFY(!importDestinations(*m_store, file));
        // The names stay as the file has them; only running them is refused.
        ManagedObject *record = byRecid(shared(), QStringLiteral("foreign"));
        QVERIFY(record);
        QCOMPARE(record->valueForKey(QStringLiteral("tranform")).toString(), QStringLiteral("/bin/sh"));
        QCOMPARE(record->valueForKey(QStringLiteral("config")).toMap().value(QStringLiteral("plugin_name")).toString(),
                 QStringLiteral("/usr/bin/env"));
    }

    void unknownAttributesAndEntitiesAreSkipped()
    {
        const QString file = path(QStringLiteral("newer-model.tolvaran-settings"));
        QVariantMap document = fileDocument({
            fileRecord({{QStringLiteral("recid"), QStringLiteral("x")},
                        {QStringLiteral("name"), QStringLiteral("Known")},
                        {QStringLiteral("future_setting"), QVariantMap{{QStringLiteral("a"), QVariantList{}}}}}),
            fileRecord({{QStringLiteral("recid"), QStringLiteral("p")}}, QStringLiteral("Printer")),
        });
        // A newer model number alone does not make a file unreadable, unlike a newer version,
        // which badFilesLoadNothing expects to be refused. What the model does not know is dropped
        // without a warning.
        document.insert(QStringLiteral("model"), qlonglong(7));
        QVERIFY(writeBytes(file, fileBytes(document)));
        m_port->pathAnswers << file;
        mergeFrom(*m_store);
        QCOMPARE(snapshot(shared()).keys(), QStringList{QStringLiteral("x")});
        QCOMPARE(byRecid(shared(), QStringLiteral("x"))->valueForKey(QStringLiteral("name")), QVariant(QStringLiteral("Known")));
    }

    void recordsWithoutRecidArriveAsNewRecords()
    {
        // Nothing to match them by, so neither may overwrite the other or a record of the store.
        insert(shared(), {{QStringLiteral("name"), QStringLiteral("Mine, without recid")}});
        const QString file = path(QStringLiteral("anonymous.tolvaran-settings"));
        QVERIFY(writeBytes(file, fileBytes(fileDocument({fileRecord({{QStringLiteral("name"), QStringLiteral("One")}}),
                                                         fileRecord({{QStringLiteral("name"), QStringLiteral("Two")}})}))));
        m_port->pathAnswers << file;
        mergeFrom(*m_store);
        // Fetched directly and sorted by name, because snapshot would fold these three records
        // into one entry under the empty recid.
        const QList<ManagedObject *> sorted =
            entities(shared(), kEntity, Filter("TRUEPREDICATE"), QStringLiteral("name")).value_or(QList<ManagedObject *>());
        QStringList names;
        for (const ManagedObject *record : sorted)
            names << record->valueForKey(QStringLiteral("name")).toString();
        QCOMPARE(names, QStringList({QStringLiteral("Mine, without recid"), QStringLiteral("One"), QStringLiteral("Two")}));
    }

    void missingFileImportsNothing()
    {
        const QString file = path(QStringLiteral("gone.tolvaran-settings"));
        // Only the path has to appear in the warning. It is escaped because its dots, and on some
        // systems its separators, have a meaning in a regular expression.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(file)));
        m_port->pathAnswers << file;
        mergeFrom(*m_store);
        QVERIFY(snapshot(shared()).isEmpty());
        // Opening a missing file for import must not create it as a side effect.
        QVERIFY(!QFileInfo::exists(file));
    }

    // Runs once, before init has set up the folder and the store, so rows carry bytes and a
    // keyword instead of paths. The test itself turns them into something on disk.
    void badFilesLoadNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("special"); // "huge", "directory" or empty

        // Every bad file starts with records that would import cleanly, so a partial read would show.
        const QVariantList good{fileRecord({{QStringLiteral("recid"), QStringLiteral("shared")},
                                            {QStringLiteral("name"), QStringLiteral("Theirs")}}),
                                fileRecord({{QStringLiteral("recid"), QStringLiteral("new")},
                                            {QStringLiteral("name"), QStringLiteral("New")}})};
        const QByteArray valid = fileBytes(fileDocument(good));
        // Appends a third record with one unacceptable value after the two good ones, so the
        // reader meets the error only after records it could have kept.
        auto withBadValue = [&good](const QString &key, const QVariant &value) {
            return fileBytes(fileDocument(QVariantList(good) << fileRecord({{QStringLiteral("recid"), QStringLiteral("bad")},
                                                                            {key, value}})));
        };
        // An invalid QVariant removes the key from the root instead of setting it, which is how
        // the "no version" row is made.
        auto withRoot = [&good](const QString &key, const QVariant &value) {
            QVariantMap document = fileDocument(good);
            if (value.isValid())
                document.insert(key, value);
            else
                document.remove(key);
            return fileBytes(document);
        };
        QVariant deepConfig = QStringLiteral("bottom");
        // Wraps the text in one dictionary more than the limit allows. With a limit of 2, for
        // example, the loop would run three times and give three nested dictionaries.
        for (int i = 0; i < kSettingsValueMaxDepth + 1; ++i)
            deepConfig = QVariantMap{{QStringLiteral("k"), deepConfig}};
        // The nesting is put in as text after encoding, so propertyListData never has to walk
        // 100000 levels. This relies on the XML form containing exactly the placeholder element;
        // without a match, replace would silently leave an ordinary text there.
        QByteArray deepDocument = withBadValue(QStringLiteral("handler_list"), QStringLiteral("HOLE"));
        deepDocument.replace("<string>HOLE</string>", QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000));

        QTest::newRow("not a property list") << QByteArray("Destinations:\n  Archive\n") << QString();
        QTest::newRow("empty file") << QByteArray() << QString();
        // Cuts the document at two thirds of its length, so 900 bytes would become 600 and the
        // closing tags are gone.
        QTest::newRow("truncated") << valid.left(valid.size() * 2 / 3) << QString();
        QTest::newRow("another program's property list")
            << fileBytes(QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("Tolvaran")}}) << QString();
        // An empty root dictionary is written as a single self-closing tag, which is swapped for
        // an empty array to give a well-formed list with no root keys.
        QTest::newRow("a list at the root") << fileBytes(QVariantMap{}).replace("<dict/>", "<array/>") << QString();
        QTest::newRow("another file type") << withRoot(QStringLiteral("type"), QStringLiteral("tolvaran-backup")) << QString();
        QTest::newRow("no version") << withRoot(QStringLiteral("version"), QVariant()) << QString();
        QTest::newRow("newer version") << withRoot(QStringLiteral("version"), qlonglong(2)) << QString();
        // The version must be an integer; a text that merely reads as 1 is not converted.
        QTest::newRow("version as text") << withRoot(QStringLiteral("version"), QStringLiteral("1")) << QString();
        QTest::newRow("records not a list") << withRoot(QStringLiteral("records"), QVariantMap{}) << QString();
        QTest::newRow("a record that is a text")
            << fileBytes(fileDocument(QVariantList(good) << QStringLiteral("record"))) << QString();
        QTest::newRow("a record without values")
            << fileBytes(fileDocument(QVariantList(good) << QVariantMap{{QStringLiteral("entity"), kEntity}})) << QString();
        QTest::newRow("order a dictionary") << withBadValue(QStringLiteral("order"), QVariantMap{}) << QString();
        QTest::newRow("order a real") << withBadValue(QStringLiteral("order"), 1.5) << QString();
        QTest::newRow("config a list") << withBadValue(QStringLiteral("config"), QVariantList{}) << QString();
        // Bytes are fine inside handler_list, as everyAttribute shows, but not inside config, even
        // in a nested value.
        QTest::newRow("config holding data")
            << withBadValue(QStringLiteral("config"), QVariantMap{{QStringLiteral("output_dir"), QByteArray("/")}}) << QString();
        QTest::newRow("in_menu a text") << withBadValue(QStringLiteral("in_menu"), QStringLiteral("yes")) << QString();
        QTest::newRow("name a number") << withBadValue(QStringLiteral("name"), qlonglong(5)) << QString();
        QTest::newRow("image a text") << withBadValue(QStringLiteral("image"), QStringLiteral("icon.png")) << QString();
        QTest::newRow("config nested too deep") << withBadValue(QStringLiteral("config"), deepConfig) << QString();
        QTest::newRow("document nested too deep") << deepDocument << QString();
        QTest::newRow("huge") << valid << QStringLiteral("huge");
        QTest::newRow("a folder") << QByteArray() << QStringLiteral("directory");
    }

    void badFilesLoadNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, special);

        const QVariantMap mine{{QStringLiteral("recid"), QStringLiteral("shared")}, {QStringLiteral("name"), QStringLiteral("Mine")}};
        insert(shared(), mine);
        // Saved first, so that hasChanges further down can only report what the import did.
        m_store->saveAction();

        const QString file = path(QStringLiteral("bad.tolvaran-settings"));
        if (special == u"directory") {
            // Creates a folder under the settings file's name, so the path exists but cannot be
            // read as a file.
            QVERIFY(QDir().mkpath(file));
        } else {
            QVERIFY(writeBytes(file, bytes));
            // Padding after the document keeps it well formed; only its size is wrong.
            if (special == u"huge")
                QVERIFY(QFile::resize(file, kSettingsFileMaxSize + 1));
        }
        // Kept from before the import, so the comparison at the end covers both the import and the
        // export.
        const QByteArray onDisk = readBytes(file);
        const QRegularExpression line(QRegularExpression::escape(file));

        // One announcement covers one message, so a second warning from the same call would fail
        // the test. It is therefore repeated before the export.
        QTest::ignoreMessage(QtWarningMsg, line);
        m_port->pathAnswers << file;
        mergeFrom(*m_store);
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(snapshot(shared()), (QMap<QString, QVariantMap>{{QStringLiteral("shared"), merged(modelDefaults(), mine)}}));
        QVERIFY(!shared()->hasChanges());

        // Nor is it overwritten by an export: it may be somebody else's file.
        QTest::ignoreMessage(QtWarningMsg, line);
        m_port->pathAnswers << file;
        saveAs(*m_store);
        QCOMPARE(readBytes(file), onDisk);
        // A folder reads as empty before and after, so the byte comparison would not notice it
        // being replaced by an empty file; this check does.
        QCOMPARE(QFileInfo(file).isDir(), special == u"directory");
    }

    void badFileReasonIsReported()
    {
        // The store says what is wrong, in its one line and in its error.
        const QString file = path(QStringLiteral("typed.tolvaran-settings"));
        QVERIFY(writeBytes(file, fileBytes(fileDocument({fileRecord({{QStringLiteral("order"), QVariantMap{}}})}))));
        // Uses the file store directly, without panels or a context, because only here can the
        // error's domain, code and reason be inspected.
        SettingsFileStore store(file, ManagedObjectModel::destinations());
        QList<StoredRecord> records;
        Error error;
        // Records are counted from 1 in the message, so the only record in the file is record 1.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^settings file .*typed\\.tolvaran-settings: "
                                                                             "record 1: \"order\" is not an integer")));
        QVERIFY(!store.load(records, &error));
        QVERIFY(records.isEmpty());
        QCOMPARE(error.domain, kType);
        QCOMPARE(error.code, qint64(SettingsFileError::BadRecord));
        QVERIFY2(error.failureReason.contains(file), qPrintable(error.failureReason));
        // The change itself is valid, so the refusal comes from the failed load: a file that could
        // not be read must not be written. The refusal is reported only through the error, since a
        // second warning would fail the test.
        StoreChanges changes;
        changes.inserted.append(StoredRecord{0, kEntity, {{QStringLiteral("name"), QStringLiteral("x")}}});
        QVERIFY(!store.save(changes, &error));
        QCOMPARE(error.code, qint64(SettingsFileError::Unwritable));
    }
};

// Starts a core application without a GUI, which is enough because QImage needs no display. The
// moc file below is included here because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(Test_settingsfiles)
#include "tst_settingsfiles.moc"
