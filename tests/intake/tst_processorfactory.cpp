/*
 * Checks how a destination record becomes a configured file processor: type letter to kind, kind
 * to class, and text to record by recid or name. Each test gets a fresh Intake over its own work
 * folder, so changes to the store don't carry over. Lookups go through destinationForName and
 * copyProcessorForName, which must agree on whether a record exists. The longest test changes
 * records after a lookup has been answered, to show that remembered answers give way to the
 * store's present state.
 */
#include "intake/processorfactory.h"

#include "delivery/copyfileprocessor.h"
#include "intakefixture.h"

#include <QUndoStack>

using namespace intake_test;
using namespace Qt::StringLiterals;

// Lets ProcessorKind be stored in a QVariant, which the test data columns and QFETCH rely on.
Q_DECLARE_METATYPE(ProcessorKind)

class Test_processorfactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kindCodes_data();
    void kindCodes();
    void eachKindHasItsProcessor_data();
    void eachKindHasItsProcessor();
    void lookup_data();
    void lookup();
    void theFirstRecordInStoreOrderWins_data();
    void theFirstRecordInStoreOrderWins();
    void keptAnswersFollowEveryChange_data();
    void keptAnswersFollowEveryChange();
    void processorIsConfiguredFromTheRecord();
    void absentAttributesReadAsNothing();
    void noContextFindsNothing();

private:
    QTemporaryDir m_root;
    // m_intake is built on the path of m_work, so it is declared after it and goes first on
    // destruction, as in cleanup.
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<Intake> m_intake;
};

void Test_processorfactory::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Done once, before init builds the first Intake.
    useThrowawayFolders(m_root);
}

// Runs before each test and each data row. QTemporaryDir replaces the XXXXXX with a unique suffix,
// so no row sees another's folder.
void Test_processorfactory::init()
{
    m_work = std::make_unique<QTemporaryDir>(m_root.filePath(u"work-XXXXXX"_s));
    QVERIFY(m_work->isValid());
    m_intake = std::make_unique<Intake>(m_work->path());
}

void Test_processorfactory::cleanup()
{
    // Makes every test fail if the port collected an error, even where the test itself doesn't
    // look at them.
    QVERIFY(m_intake->port.errors.isEmpty());
    m_intake.reset();
    m_work.reset();
}

void Test_processorfactory::kindCodes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<ProcessorKind>("kind");
    QTest::newRow("X") << u"X"_s << ProcessorKind::Plugin;
    QTest::newRow("D") << u"D"_s << ProcessorKind::Dropbox;
    QTest::newRow("I") << u"I"_s << ProcessorKind::ITunes;
    QTest::newRow("K") << u"K"_s << ProcessorKind::Kindle;
    QTest::newRow("B") << u"B"_s << ProcessorKind::IBooks;
    QTest::newRow("O") << u"O"_s << ProcessorKind::Open;
    QTest::newRow("M") << u"M"_s << ProcessorKind::Mail;
    QTest::newRow("P") << u"P"_s << ProcessorKind::PrintOn;
    QTest::newRow("F") << u"F"_s << ProcessorKind::Copy;
    // From here on the rows show the fallback: a type that is not exactly one of the known capital
    // letters gives Copy, including the empty type and "O" followed by a space.
    QTest::newRow("empty") << QString() << ProcessorKind::Copy;
    QTest::newRow("lower case") << u"x"_s << ProcessorKind::Copy;
    QTest::newRow("two letters") << u"XD"_s << ProcessorKind::Copy;
    QTest::newRow("with a space") << u"O "_s << ProcessorKind::Copy;
}

void Test_processorfactory::kindCodes()
{
    QFETCH(QString, type);
    QFETCH(ProcessorKind, kind);
    QCOMPARE(processorKindForType(type), kind);
}

void Test_processorfactory::eachKindHasItsProcessor_data()
{
    QTest::addColumn<ProcessorKind>("kind");
    QTest::addColumn<QString>("className");
    QTest::newRow("plug-in") << ProcessorKind::Plugin << u"PluginFileProcessor"_s;
    QTest::newRow("synchronised folder") << ProcessorKind::Dropbox << u"DropboxFileProcessor"_s;
    QTest::newRow("music library") << ProcessorKind::ITunes << u"iTunesFileProcessor"_s;
    QTest::newRow("reading device") << ProcessorKind::Kindle << u"KindleFileProcessor"_s;
    QTest::newRow("books library") << ProcessorKind::IBooks << u"iBooksFileProcessor"_s;
    QTest::newRow("open with") << ProcessorKind::Open << u"OpenFileProcessor"_s;
    QTest::newRow("e-mail") << ProcessorKind::Mail << u"EmailFileProcessor"_s;
    QTest::newRow("print on") << ProcessorKind::PrintOn << u"PrintOnFileProcessor"_s;
    QTest::newRow("folder") << ProcessorKind::Copy << u"CopyFileProcessor"_s;
}

void Test_processorfactory::eachKindHasItsProcessor()
{
    QFETCH(ProcessorKind, kind);
    QFETCH(QString, className);
    // metaObject() is virtual, so the name is that of the class really created, whatever pointer
    // type createProcessor returns.
    QCOMPARE(QString::fromLatin1(createProcessor(kind)->metaObject()->className()), className);
}

void Test_processorfactory::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    // This row and the next find records that the test never adds; they come with a fresh Intake.
    // The looked-up text may be a recid or a name, and the expected value is always the record's
    // name.
    QTest::newRow("by recid") << u"copy_to_desktop"_s << u"Copy to Desktop"_s;
    QTest::newRow("by name") << u"Open in Preview"_s << u"Open in Preview"_s;
    QTest::newRow("case matters") << u"copy to desktop"_s << QString();
    QTest::newRow("no trimming") << u"copy_to_desktop "_s << QString();
    QTest::newRow("no match") << u"Nowhere"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void Test_processorfactory::lookup()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    // A record whose texts are empty must not answer for an empty name.
    insertNewEntity(m_intake->context(), DestinationItem::entityName());
    ManagedObject *record = destinationForName(m_intake->context(), name);
    // A record without a name would also read as an empty text here, so for the empty lookup this
    // line alone can't tell a wrong match from none. The processor check below does.
    QCOMPARE(record ? record->valueForKey(u"name"_s).toString() : QString(), found);
    const std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(m_intake->context(), name);
    QCOMPARE(bool(processor), !found.isEmpty());
    // The processor knows its destination, whose counter numbers its names.
    if (processor)
        QCOMPARE(processor->destinationId(), record->valueForKey(u"recid"_s).toString());
}

// The text "Shared" is the name of one record and the recid of another, so both match it.
void Test_processorfactory::theFirstRecordInStoreOrderWins_data()
{
    QTest::addColumn<bool>("nameFirst");
    QTest::newRow("the name's record first") << true;
    QTest::newRow("the recid's record first") << false;
}

void Test_processorfactory::theFirstRecordInStoreOrderWins()
{
    QFETCH(bool, nameFirst);
    const QString byName = m_work->filePath(u"by-name"_s);
    const QString byRecid = m_work->filePath(u"by-recid"_s);
    // Only the order of insertion differs between the branches. The record added first must win,
    // so neither a recid match nor a name match has precedence over the other.
    if (nameFirst) {
        m_intake->addFolderDestination(u"r1"_s, u"Shared"_s, byName);
        m_intake->addFolderDestination(u"Shared"_s, u"Other"_s, byRecid);
    } else {
        m_intake->addFolderDestination(u"Shared"_s, u"Other"_s, byRecid);
        m_intake->addFolderDestination(u"r1"_s, u"Shared"_s, byName);
    }
    // Saves the inserted records before the lookup, so the order tested is that of saved records.
    m_intake->store.saveAction();

    const std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(m_intake->context(), u"Shared"_s);
    QVERIFY(processor);
    // The folder tells which record answered. It is expected with a trailing slash, although the
    // path given above has none.
    QCOMPARE(processor->outputDir(), nameFirst ? byName + u"/"_s : byRecid + u"/"_s);
}

void Test_processorfactory::keptAnswersFollowEveryChange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("foundAfter"); // the record's recid, empty for none

    // "Kept" is the record's name and "kept" its recid. As lookups respect case, each row reaches
    // the record through just one of the two, and changing that one must make it unfindable.
    QTest::newRow("the record renamed") << u"Kept"_s << u"rename"_s << QString();
    QTest::newRow("its recid changed") << u"kept"_s << u"recid"_s << QString();
    QTest::newRow("the record deleted") << u"Kept"_s << u"delete"_s << QString();
    QTest::newRow("its deletion undone") << u"Kept"_s << u"delete, undo"_s << u"kept"_s;
    // Here and in the next row the remembered answer is "no record". That too must lapse once a
    // record takes the name.
    QTest::newRow("a name that named none given to a record") << u"Later"_s << u"name other"_s << u"other"_s;
    QTest::newRow("a new record with a name that named none") << u"Newcomer"_s << u"insert"_s << u"new"_s;
    // Afterwards two records are called "Kept". The earlier one was inserted first and so takes
    // over the answer.
    QTest::newRow("the one before it given the name") << u"Kept"_s << u"name earlier"_s << u"earlier"_s;
    QTest::newRow("another record's folder changed") << u"Kept"_s << u"unrelated"_s << u"kept"_s;
}

// The answers kept between jobs never outlive a change: every lookup after it finds what a look
// through the store finds.
void Test_processorfactory::keptAnswersFollowEveryChange()
{
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(QString, foundAfter);
    ManagedObjectContext *context = m_intake->context();
    DestinationItem *earlier = m_intake->addFolderDestination(u"earlier"_s, u"Earlier"_s, m_work->filePath(u"e"_s));
    DestinationItem *kept = m_intake->addFolderDestination(u"kept"_s, u"Kept"_s, m_work->filePath(u"k"_s));
    DestinationItem *other = m_intake->addFolderDestination(u"other"_s, u"Other"_s, m_work->filePath(u"o"_s));
    // Reduces a lookup to the recid of the record found, or an empty text for none, the same form
    // as the foundAfter column.
    const auto recidOf = [&](const QString &text) {
        const ManagedObject *record = destinationForName(context, text);
        return record ? record->valueForKey(u"recid"_s).toString() : QString();
    };
    // Asked twice before: the answer is kept.
    QCOMPARE(recidOf(name), recidOf(name));

    if (change == u"rename"_s) {
        kept->setName(u"Renamed"_s);
    } else if (change == u"recid"_s) {
        // The lookup text stays "kept", which now matches neither the new recid "changed" nor the
        // name "Kept".
        kept->setRecid(u"changed"_s);
    } else if (change.startsWith(u"delete"_s)) {
        // Serves both "delete" and "delete, undo"; the ending decides whether the deletion is
        // taken back.
        context->deleteObject(kept);
        // Asking between deletion and undo leaves "no record" as the latest answer, so the undo
        // has to displace that one as well.
        QCOMPARE(recidOf(name), QString());
        if (change.endsWith(u"undo"_s))
            context->undoManager()->undo();
    } else if (change == u"name other"_s) {
        other->setName(u"Later"_s);
    } else if (change == u"insert"_s) {
        m_intake->addFolderDestination(u"new"_s, u"Newcomer"_s, m_work->filePath(u"n"_s));
    } else if (change == u"name earlier"_s) {
        earlier->setName(u"Kept"_s);
    } else {
        // Reached by "unrelated": only the folder of another record changes, and the answer for
        // "Kept" must stay the same.
        other->setConfig({{u"output_dir"_s, QUrl::fromLocalFile(m_work->filePath(u"elsewhere/"_s)).toString()}});
    }
    QCOMPARE(recidOf(name), foundAfter);
    // The processor lookup is asked after the same change and must not find a record that the
    // plain lookup no longer finds, or the reverse.
    const std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(context, name);
    QCOMPARE(bool(processor), !foundAfter.isEmpty());
}

void Test_processorfactory::processorIsConfiguredFromTheRecord()
{
    DestinationItem *record = m_intake->addFolderDestination(u"set"_s, u"Configured"_s, m_work->path());
    record->setDo_compress(true);
    record->setDo_overwrite(true);
    // The placeholder is compared unexpanded below: configuring the processor copies the text and
    // leaves ${APP_SUPPORT_PLUGINS} in it.
    record->setTranform(u"${APP_SUPPORT_PLUGINS}/Filters/Grey.workflow"_s);
    record->setName_pattern(u"%u-%t.pdf"_s);
    // Replaces the configuration that addFolderDestination made. The map is compared as a whole,
    // so keys must pass through with their spelling unchanged, "ask_to_confim" included.
    const QVariantMap config {{u"output_dir"_s, u"file:///srv/out/"_s}, {u"ask_to_confim"_s, true}};
    record->setConfig(config);
    record->setType(u"K"_s);

    const std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(m_intake->context(), u"set"_s);
    QVERIFY(processor);
    QCOMPARE(processor->do_compress(), true);
    QCOMPARE(processor->do_overwrite(), true);
    QCOMPARE(processor->tranform(), u"${APP_SUPPORT_PLUGINS}/Filters/Grey.workflow"_s);
    QCOMPARE(processor->name_pattern(), u"%u-%t.pdf"_s);
    QCOMPARE(processor->config(), config);
    // The record supplies no context, so a newly configured processor starts with an empty one.
    QCOMPARE(processor->context(), QVariantMap());
}

void Test_processorfactory::absentAttributesReadAsNothing()
{
    ManagedObject *bare = insertNewEntity(m_intake->context(), DestinationItem::entityName());
    // Only the recid is set, enough for the lookup to find the record. The attributes left unset
    // must read as false, an empty text or an empty map instead of making the lookup fail.
    bare->setValueForKey(u"bare"_s, u"recid"_s);
    const std::unique_ptr<CopyFileProcessor> processor = copyProcessorForName(m_intake->context(), u"bare"_s);
    QVERIFY(processor);
    QCOMPARE(processor->do_compress(), false);
    QCOMPARE(processor->do_overwrite(), false);
    QCOMPARE(processor->tranform(), QString());
    QCOMPARE(processor->name_pattern(), QString());
    QCOMPARE(processor->config(), QVariantMap());
}

void Test_processorfactory::noContextFindsNothing()
{
    // The text is that of a record an Intake normally has, so finding nothing is due to the null
    // context alone.
    QVERIFY(!destinationForName(nullptr, u"copy_to_desktop"_s));
    QVERIFY(!copyProcessorForName(nullptr, u"copy_to_desktop"_s));
}

QTEST_GUILESS_MAIN(Test_processorfactory)
#include "tst_processorfactory.moc"
