/*
 * Checks how a single Destination record takes, converts, refuses and returns values, and how its
 * edits reach the undo stack, the change signals and the file. Values go in through
 * setValueForKey, key paths or the typed setters and are read back through more than one route to
 * show that they agree. Every test gets a context on a new SQLite file in a temporary folder, and
 * some open a second context on that file to see what was really saved.
 */
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Qt Test calls init() and cleanup() around each test function and each data row, so no record or
// undo step carries over.
class Test_managedobject : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newRecordHoldsTheModelDefaults();
    void valuesAreKeptInTheirAttributeType_data();
    void valuesAreKeptInTheirAttributeType();
    void valuesAnAttributeCannotHoldAreRefused_data();
    void valuesAnAttributeCannotHoldAreRefused();
    void imagesAreKeptAsPng();
    void keyPathsReachIntoDictionaries();
    void keyPathWritesAreOneStep();
    void keyPathsThatCannotBeWritten_data();
    void keyPathsThatCannotBeWritten();
    void typedAccessorsReadTheNumericValue_data();
    void typedAccessorsReadTheNumericValue();
    void archivedObjectsComeBack();
    void objectAsDictionaryHoldsTheNonEmptyAttributes();
    void propertiesNotifyOnEditsAndUndo();
    void undoAndRedoRestoreValuesAndState();
    void undoBringsInsertedAndDeletedRecordsBackAndForth();
    void identityIsTemporaryUntilSaved();

private:
    DestinationItem *newDestination();

    // Declared before m_context, so that even without cleanup() the context is destroyed first and
    // the folder with its file last.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ManagedObjectContext> m_context;
};

void Test_managedobject::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Tests that reopen the store repeat this file name, so it must stay the same in all of them.
    m_context = std::make_unique<ManagedObjectContext>(
        ManagedObjectModel::destinations(), std::make_unique<SqliteStore>(m_folder->filePath(QStringLiteral("t.internalbd"))));
    // The folder is new, so this also shows that a path with no file yet gives a usable store.
    QVERIFY(m_context->hasStore());
}

void Test_managedobject::cleanup()
{
    // The context must be gone before QTemporaryDir deletes the folder that holds its file.
    m_context.reset();
    m_folder.reset();
}

// The cast gives null unless the entity is represented by a DestinationItem;
// newRecordHoldsTheModelDefaults checks that. The new record is unsaved, and its insertion is
// already a step on the undo stack.
DestinationItem *Test_managedobject::newDestination()
{
    return qobject_cast<DestinationItem *>(insertNewEntity(m_context.get(), QStringLiteral("Destination")));
}

void Test_managedobject::newRecordHoldsTheModelDefaults()
{
    DestinationItem *record = newDestination();
    QVERIFY(record);
    // objectAsDictionary leaves out empty attributes, so this comparison also proves that no
    // attribute beyond these five starts with a value.
    const QVariantMap expected {
        {QStringLiteral("order"), qlonglong(0)},     {QStringLiteral("in_menu"), false},
        {QStringLiteral("is_system"), false},        {QStringLiteral("do_compress"), false},
        {QStringLiteral("do_overwrite"), false},
    };
    QCOMPARE(record->objectAsDictionary(), expected);
    QCOMPARE(record->recid(), QString());
    // The typed getter turns an empty attribute into an empty map. valueForKey tells the two apart
    // by returning an invalid QVariant.
    QCOMPARE(record->config(), QVariantMap());
    QVERIFY(!record->valueForKey(QStringLiteral("config")).isValid());
    QVERIFY(record->image().isEmpty());
    QVERIFY(!record->rule().isValid());
}

// Each row writes given and expects kept, in both value and type.
void Test_managedobject::valuesAreKeptInTheirAttributeType_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QVariant>("kept");

    QTest::newRow("text") << "name" << QVariant(QStringLiteral("Büro")) << QVariant(QStringLiteral("Büro"));
    // An empty but non-null string is a value. The null string in the next row removes the value
    // instead, so the two must not be merged.
    QTest::newRow("empty text stays a text") << "name" << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    QTest::newRow("null text empties") << "name" << QVariant(QString()) << QVariant();
    // The URL is stored in encoded form, so the space in the path comes back as %20.
    QTest::newRow("url as its text") << "name" << QVariant(QUrl::fromLocalFile(QStringLiteral("/a b/")))
                                     << QVariant(QStringLiteral("file:///a%20b/"));
    QTest::newRow("int to integer") << "order" << QVariant(5) << QVariant(qlonglong(5));
    // The fraction is cut off, not rounded: 2.7 becomes 2.
    QTest::newRow("real truncated") << "order" << QVariant(2.7) << QVariant(qlonglong(2));
    // Surrounding blanks are ignored when text is read as a number.
    QTest::newRow("numeric text") << "order" << QVariant(QStringLiteral(" -12 ")) << QVariant(qlonglong(-12));
    QTest::newRow("bool to integer") << "order" << QVariant(true) << QVariant(qlonglong(1));
    QTest::newRow("integer to boolean") << "in_menu" << QVariant(qlonglong(7)) << QVariant(true);
    QTest::newRow("zero to boolean") << "do_compress" << QVariant(0) << QVariant(false);
    QTest::newRow("YES text") << "in_menu" << QVariant(QStringLiteral("YES")) << QVariant(true);
    QTest::newRow("false text") << "in_menu" << QVariant(QStringLiteral("false")) << QVariant(false);
    // Conversion reaches inside the dictionary: the int 1 is kept as qlonglong, so a record
    // compares equal before and after a reload.
    QTest::newRow("hash to dictionary")
        << "config" << QVariant(QVariantHash {{QStringLiteral("a"), 1}})
        << QVariant(QVariantMap {{QStringLiteral("a"), qlonglong(1)}});
    QTest::newRow("dictionary values as the store gives them back")
        << "config"
        << QVariant(QVariantMap {{QStringLiteral("list"), QStringList {QStringLiteral("x")}}, {QStringLiteral("n"), 3}})
        << QVariant(QVariantMap {{QStringLiteral("list"), QVariantList {QStringLiteral("x")}}, {QStringLiteral("n"), qlonglong(3)}});
    // This attribute isn't bound to one type, but its value is still normalised: a QStringList is
    // kept as a QVariantList.
    QTest::newRow("carried value of any kind") << "keywords" << QVariant(QStringList {QStringLiteral("a")})
                                               << QVariant(QVariantList {QStringLiteral("a")});
    QTest::newRow("carried real") << "category" << QVariant(2.5) << QVariant(2.5);
    QTest::newRow("invalid empties") << "tranform" << QVariant() << QVariant();
}

void Test_managedobject::valuesAreKeptInTheirAttributeType()
{
    QFETCH(QString, key);
    QFETCH(QVariant, given);
    QFETCH(QVariant, kept);

    DestinationItem *record = newDestination();
    // Gives the row "invalid empties" something to remove; without it that row would pass on an
    // attribute that was empty from the start.
    record->setValueForKey(QStringLiteral("before"), QStringLiteral("tranform"));
    record->setValueForKey(given, key);
    const QVariant value = record->valueForKey(key);
    QCOMPARE(value, kept);
    // QVariant can compare an int and a qlonglong as equal, so the type needs a check of its own.
    QCOMPARE(value.typeId(), kept.typeId());
}

// Each row must leave the record and the undo stack as they were and log one warning.
void Test_managedobject::valuesAnAttributeCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("given");

    QTest::newRow("number into text") << "name" << QVariant(5);
    QTest::newRow("word into integer") << "order" << QVariant(QStringLiteral("first"));
    QTest::newRow("word into boolean") << "in_menu" << QVariant(QStringLiteral("perhaps"));
    QTest::newRow("text into dictionary") << "config" << QVariant(QStringLiteral("output_dir"));
    QTest::newRow("list into dictionary") << "config" << QVariant(QVariantList {1});
    // An invalid value nested in a dictionary makes the whole dictionary unacceptable; the valid
    // part isn't stored either.
    QTest::newRow("dictionary holding nil") << "config" << QVariant(QVariantMap {{QStringLiteral("a"), QVariant()}});
    // The control character U+0001 isn't allowed in XML 1.0 text, so the value is refused when it
    // is set and not first when it is saved.
    QTest::newRow("text XML cannot carry") << "rule" << QVariant(QStringLiteral("a\x01"));
    QTest::newRow("text into image") << "image" << QVariant(QStringLiteral("icon"));
    QTest::newRow("unknown attribute") << "colour" << QVariant(QStringLiteral("red"));
}

void Test_managedobject::valuesAnAttributeCannotHoldAreRefused()
{
    QFETCH(QString, key);
    QFETCH(QVariant, given);

    DestinationItem *record = newDestination();
    const QVariantMap before = record->objectAsDictionary();
    // Taken after the insertion, which is a step itself, so that a refused write must add nothing
    // to it.
    const int steps = m_context->undoManager()->count();
    // Must come before the write, and the test fails if no such message arrives. The pattern takes
    // either form: "Destination.name not set: " with a reason, or "Destination has no attribute
    // colour".
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Destination(\\.%1 not set: | has no attribute %1)").arg(key)));
    record->setValueForKey(given, key);
    QCOMPARE(record->objectAsDictionary(), before);
    // A refused key is either still empty, like name, or had a default before, like order.
    QVERIFY(!record->valueForKey(key).isValid() || before.contains(key));
    QCOMPARE(m_context->undoManager()->count(), steps);
}

// An image handed over as QImage is encoded when it is set, so image() returns bytes and not a
// picture object.
void Test_managedobject::imagesAreKeptAsPng()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    DestinationItem *record = newDestination();
    record->setValueForKey(image, QStringLiteral("image"));
    // The hex escape ends before the P, which is no hex digit, so the literal is the byte 0x89
    // followed by PNG, the start of every PNG file.
    QVERIFY(record->image().startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(record->image()).size(), QSize(4, 3));

    // A null image empties the attribute, as a null string does for text.
    record->setValueForKey(QImage(), QStringLiteral("image"));
    QVERIFY(!record->valueForKey(QStringLiteral("image")).isValid());
}

void Test_managedobject::keyPathsReachIntoDictionaries()
{
    DestinationItem *record = newDestination();
    // A path through an empty attribute gives an invalid value, so callers need not check for the
    // dictionary first.
    QVERIFY(!record->valueForKeyPath(QStringLiteral("config.output_dir")).isValid());
    record->setConfig({{QStringLiteral("output_dir"), QStringLiteral("file:///tmp/")},
                       {QStringLiteral("inner"), QVariantMap {{QStringLiteral("depth"), 2}}}});
    QCOMPARE(record->valueForKeyPath(QStringLiteral("config.output_dir")), QVariant(QStringLiteral("file:///tmp/")));
    QCOMPARE(record->valueForKeyPath(QStringLiteral("config.inner.depth")), QVariant(qlonglong(2)));
    // A path that goes on past a text, names an absent entry or starts with an unknown attribute
    // reads as invalid too.
    QVERIFY(!record->valueForKeyPath(QStringLiteral("config.output_dir.more")).isValid());
    QVERIFY(!record->valueForKeyPath(QStringLiteral("config.absent")).isValid());
    QVERIFY(!record->valueForKeyPath(QStringLiteral("nothing.here")).isValid());
    // Without a dot the path is a plain key, and both ways of reading must agree.
    QCOMPARE(record->valueForKeyPath(QStringLiteral("config")), record->valueForKey(QStringLiteral("config")));
}

void Test_managedobject::keyPathWritesAreOneStep()
{
    DestinationItem *record = newDestination();
    const int steps = m_context->undoManager()->count();
    record->setValueForKeyPath(true, QStringLiteral("config.ask_to_confim"));
    // The dictionaries deep and er don't exist yet and are created on the way, while the entry
    // written before stays in place.
    record->setValueForKeyPath(QStringLiteral("x"), QStringLiteral("config.deep.er.key"));
    QCOMPARE(record->config(),
             (QVariantMap {{QStringLiteral("ask_to_confim"), true},
                           {QStringLiteral("deep"),
                            QVariantMap {{QStringLiteral("er"), QVariantMap {{QStringLiteral("key"), QStringLiteral("x")}}}}}}));
    // Each write is one step however many levels it creates, so a single undo takes it back whole.
    QCOMPARE(m_context->undoManager()->count(), steps + 2);

    // Writing an invalid value removes the entry. It can't be stored as such, since a dictionary
    // holding an invalid value is refused.
    record->setValueForKeyPath(QVariant(), QStringLiteral("config.ask_to_confim"));
    QVERIFY(!record->config().contains(QStringLiteral("ask_to_confim")));
    m_context->undoManager()->undo();
    QCOMPARE(record->valueForKeyPath(QStringLiteral("config.ask_to_confim")), QVariant(true));

    record->setValueForKeyPath(QStringLiteral("Desk"), QStringLiteral("name"));
    QCOMPARE(record->name(), QStringLiteral("Desk"));
}

// A write can create missing dictionaries but must not replace a text that stands in the way. With
// config.output_dir.more the text under output_dir has to survive.
void Test_managedobject::keyPathsThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("keyPath");

    QTest::newRow("into a text attribute") << "name.first";
    QTest::newRow("through a text inside the dictionary") << "config.output_dir.more";
    QTest::newRow("unknown attribute") << "colour.red";
}

void Test_managedobject::keyPathsThatCannotBeWritten()
{
    QFETCH(QString, keyPath);

    DestinationItem *record = newDestination();
    // Both attributes get real values, so that the paths meet an existing text and not an empty
    // attribute.
    record->setName(QStringLiteral("n"));
    record->setConfig({{QStringLiteral("output_dir"), QStringLiteral("file:///tmp/")}});
    const QVariantMap before = record->objectAsDictionary();
    // The dots of the key path act as wildcards in this pattern, which still match the dots in the
    // message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Destination.*%1.* not set$").arg(keyPath)));
    record->setValueForKeyPath(1, keyPath);
    QCOMPARE(record->objectAsDictionary(), before);
}

// stored is written first, then read as integer and as boolean. The two readings are independent:
// the text YES counts as true although its integer is 0.
void Test_managedobject::typedAccessorsReadTheNumericValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<bool>("boolean");

    // Writing an invalid value removes the default 0, so this row reads a truly empty attribute.
    QTest::newRow("empty integer") << "order" << QVariant() << qint64(0) << false;
    QTest::newRow("integer") << "order" << QVariant(qlonglong(-3)) << qint64(-3) << true;
    // A detour through double would be noticed here, because a double can't hold 2^63 - 1 exactly.
    QTest::newRow("largest integer") << "order" << QVariant(std::numeric_limits<qlonglong>::max())
                                     << std::numeric_limits<qint64>::max() << true;
    QTest::newRow("empty boolean") << "in_menu" << QVariant() << qint64(0) << false;
    QTest::newRow("true") << "in_menu" << QVariant(true) << qint64(1) << true;
    QTest::newRow("empty text") << "name" << QVariant() << qint64(0) << false;
    // Digits at the start are enough: "12 copies" reads as 12 and, being non-zero, as true.
    QTest::newRow("text with a leading number") << "name" << QVariant(QStringLiteral("12 copies")) << qint64(12) << true;
    QTest::newRow("text YES") << "name" << QVariant(QStringLiteral("YES")) << qint64(0) << true;
    QTest::newRow("text no") << "name" << QVariant(QStringLiteral("no")) << qint64(0) << false;
    // Truncation goes towards zero, so -2.9 gives -2 and not -3.
    QTest::newRow("carried real") << "category" << QVariant(-2.9) << qint64(-2) << true;
    // A list has no numeric reading and gives 0 and false instead of an error.
    QTest::newRow("carried list") << "rule" << QVariant(QVariantList {1}) << qint64(0) << false;
}

void Test_managedobject::typedAccessorsReadTheNumericValue()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(qint64, integer);
    QFETCH(bool, boolean);

    DestinationItem *record = newDestination();
    record->setValueForKey(stored, key);
    QCOMPARE(record->integerForKey(key), integer);
    QCOMPARE(record->integer64ForKey(key), integer);
    QCOMPARE(record->boolForKey(key), boolean);
}

void Test_managedobject::archivedObjectsComeBack()
{
    DestinationItem *record = newDestination();
    const QVariantMap object {{QStringLiteral("paper"), QStringLiteral("A4")}, {QStringLiteral("copies"), qlonglong(2)},
                              {QStringLiteral("duplex"), true}, {QStringLiteral("scale"), 0.95}};
    record->archiveObject(object, QStringLiteral("handler_list"));
    // The object is kept as one block of bytes, so valueForKey gives the archive and only
    // unarchiveObjectForKey gives the dictionary back.
    QCOMPARE(record->valueForKey(QStringLiteral("handler_list")).typeId(), QMetaType::QByteArray);
    QCOMPARE(record->unarchiveObjectForKey(QStringLiteral("handler_list")), QVariant(object));

    QVERIFY(m_context->save());
    // The second context reads the file by itself, so the archive must have been written by the
    // save above and can't come from the first context's memory.
    ManagedObjectContext reopened(ManagedObjectModel::destinations(),
                                  std::make_unique<SqliteStore>(m_folder->filePath(QStringLiteral("t.internalbd"))));
    ManagedObject *again = firstEntity(&reopened, QStringLiteral("Destination"), QStringLiteral("TRUEPREDICATE"));
    QVERIFY(again);
    QCOMPARE(again->unarchiveObjectForKey(QStringLiteral("handler_list")), QVariant(object));

    // Archiving an invalid value empties the attribute; it doesn't store an archive of nothing.
    record->archiveObject(QVariant(), QStringLiteral("handler_list"));
    QVERIFY(!record->valueForKey(QStringLiteral("handler_list")).isValid());
    QVERIFY(!record->unarchiveObjectForKey(QStringLiteral("handler_list")).isValid());
    // A value that isn't an archive reads as invalid when unarchived, though the text itself stays
    // available through valueForKey.
    record->setValueForKey(QStringLiteral("plain"), QStringLiteral("handler_list"));
    QVERIFY(!record->unarchiveObjectForKey(QStringLiteral("handler_list")).isValid());
}

void Test_managedobject::objectAsDictionaryHoldsTheNonEmptyAttributes()
{
    DestinationItem *record = newDestination();
    record->setRecid(QStringLiteral("r1"));
    // An empty text and an empty dictionary count as values once they are set, so both must appear
    // in the result. Attributes that were not touched and have no default stay out.
    record->setName(QStringLiteral(""));
    record->setConfig({});
    record->setRule(QVariantList {QStringLiteral("x")});
    record->setOrder(4);
    const QVariantMap expected {
        {QStringLiteral("recid"), QStringLiteral("r1")}, {QStringLiteral("name"), QStringLiteral("")},
        {QStringLiteral("config"), QVariantMap()},       {QStringLiteral("rule"), QVariantList {QStringLiteral("x")}},
        {QStringLiteral("order"), qlonglong(4)},         {QStringLiteral("in_menu"), false},
        {QStringLiteral("is_system"), false},            {QStringLiteral("do_compress"), false},
        {QStringLiteral("do_overwrite"), false},
    };
    QCOMPARE(record->objectAsDictionary(), expected);
}

void Test_managedobject::propertiesNotifyOnEditsAndUndo()
{
    DestinationItem *record = newDestination();
    QSignalSpy names(record, &DestinationItem::nameChanged);
    QSignalSpy configs(record, &DestinationItem::configChanged);
    QSignalSpy values(record, &ManagedObject::valueChanged);

    // Written through the meta-object property, which must take the same path as the setter and
    // emit nameChanged.
    record->setProperty("name", QStringLiteral("Desk"));
    QCOMPARE(record->name(), QStringLiteral("Desk"));
    // The same value again is no edit: nameChanged stays at 1. An extra undo step here would also
    // not show up in the other counts, so the signal is what proves it.
    record->setName(QStringLiteral("Desk"));
    record->setValueForKeyPath(QStringLiteral("com.apple.Preview"), QStringLiteral("config.appid"));
    m_context->undoManager()->undo();
    QCOMPARE(names.count(), 1);
    // One signal for the key path write and one for its undo. With the single change of name that
    // makes three for valueChanged.
    QCOMPARE(configs.count(), 2);
    QCOMPARE(values.count(), 3);
    QCOMPARE(values.first().first().toString(), QStringLiteral("name"));
    QCOMPARE(record->property("in_menu"), QVariant(false));
}

void Test_managedobject::undoAndRedoRestoreValuesAndState()
{
    DestinationItem *record = newDestination();
    record->setName(QStringLiteral("saved name"));
    // From here the saved state is the name "saved name" and the order 0, and hasChanges() is
    // measured against it.
    QVERIFY(m_context->save());
    QVERIFY(!m_context->hasChanges());
    QUndoStack *undo = m_context->undoManager();

    record->setName(QStringLiteral("edited"));
    record->setOrder(9);
    QVERIFY(m_context->hasChanges());
    undo->undo();
    // The first undo takes back the order alone. The name still differs from the file, so there is
    // something to save.
    QCOMPARE(record->order(), 0);
    QVERIFY(m_context->hasChanges());
    undo->undo();
    QCOMPARE(record->name(), QStringLiteral("saved name"));
    // Back at the saved values the record counts as unchanged, although redo steps remain on the
    // stack.
    QVERIFY(!m_context->hasChanges());
    undo->redo();
    QCOMPARE(record->name(), QStringLiteral("edited"));
    QVERIFY(m_context->hasChanges());
    undo->redo();
    QCOMPARE(record->order(), 9);
    QVERIFY(m_context->save());
    // The save leaves the undo stack in place, which is what lets the steps below go back behind
    // it.
    QVERIFY(!m_context->hasChanges());

    // Undo after a save changes the record against the file again.
    undo->undo();
    QCOMPARE(record->order(), 0);
    QVERIFY(m_context->hasChanges());
}

void Test_managedobject::undoBringsInsertedAndDeletedRecordsBackAndForth()
{
    QUndoStack *undo = m_context->undoManager();
    // Sorted by name, so the result doesn't depend on where a record is put when undo brings it
    // back. value() throws if the fetch fails, so a failure can't pass as an empty list.
    const auto names = [this] {
        QStringList found;
        const QList<ManagedObject *> records =
            entities(m_context.get(), QStringLiteral("Destination"), QStringLiteral("TRUEPREDICATE"), QStringLiteral("name")).value();
        for (ManagedObject *object : records)
            found << object->valueForKey(QStringLiteral("name")).toString();
        return found;
    };
    DestinationItem *kept = newDestination();
    kept->setName(QStringLiteral("kept"));
    QVERIFY(m_context->save());
    // Drops the steps that created kept, so the undos below can't reach them.
    undo->clear();

    DestinationItem *added = newDestination();
    added->setName(QStringLiteral("added"));
    QCOMPARE(names(), (QStringList {QStringLiteral("added"), QStringLiteral("kept")}));
    // Steps come off in reverse, so the insertion needs the second undo. The redos run forwards:
    // insertion first, then name.
    undo->undo(); // the name
    undo->undo(); // the insertion
    QCOMPARE(names(), QStringList {QStringLiteral("kept")});
    // An insertion that was undone before it was saved leaves nothing to store.
    QVERIFY(!m_context->hasChanges());
    undo->redo();
    undo->redo();
    QCOMPARE(names(), (QStringList {QStringLiteral("added"), QStringLiteral("kept")}));

    // added is still unsaved at this point; only kept is known to the file.
    m_context->deleteObject(kept);
    QCOMPARE(names(), QStringList {QStringLiteral("added")});
    undo->undo();
    QCOMPARE(names(), (QStringList {QStringLiteral("added"), QStringLiteral("kept")}));
    undo->redo();
    // Writes the deletion of kept and the insertion of added together.
    QVERIFY(m_context->save());

    // A deletion undone after it was saved is stored again by the next save.
    undo->undo();
    QVERIFY(m_context->hasChanges());
    QVERIFY(m_context->save());
    ManagedObjectContext reopened(ManagedObjectModel::destinations(),
                                  std::make_unique<SqliteStore>(m_folder->filePath(QStringLiteral("t.internalbd"))));
    // A context of its own reads the file: added from the earlier save and kept from the last one.
    QCOMPARE(entities(&reopened, QStringLiteral("Destination"), QStringLiteral("TRUEPREDICATE"))->size(), 2);
}

void Test_managedobject::identityIsTemporaryUntilSaved()
{
    DestinationItem *record = newDestination();
    const QString temporary = record->objectIDString();
    // Before a save the part for the store identifier is empty, and the t is followed by 36
    // characters, the length of a UUID in text form with its dashes.
    QVERIFY2(QRegularExpression(QStringLiteral("^x-coredata:///Destination/t[0-9A-F-]{36}$")).match(temporary).hasMatch(),
             qPrintable(temporary));
    QCOMPARE(m_context->objectWithIDString(temporary), record);

    QVERIFY(m_context->save());
    const QString permanent = record->objectIDString();
    const QString storeID = m_context->persistentStore()->identifier();
    QVERIFY(!storeID.isEmpty());
    // A save puts in the store identifier and changes the t to p. An ID string taken before the
    // save must be fetched again.
    QVERIFY2(permanent.startsWith(QStringLiteral("x-coredata://%1/Destination/p").arg(storeID)), qPrintable(permanent));
    QCOMPARE(m_context->objectWithIDString(permanent), record);
    // The temporary identity isn't kept as an alias; after the save it finds nothing.
    QVERIFY(!m_context->objectWithIDString(temporary));
}

// No GUI application is started; QImage works without one.
QTEST_GUILESS_MAIN(Test_managedobject)
#include "tst_managedobject.moc"
