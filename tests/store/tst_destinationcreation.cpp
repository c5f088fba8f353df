/*
 * Runs the functions that make a destination record against a real store in a temporary folder,
 * and checks the fields of the new record, its undo steps and the input that is turned down. Data
 * rows name a creation function by a word, which create() turns into a call, so one test body
 * serves all seven functions. The folders are redirected once, before a row is built or a store
 * opened, since rows expect paths below the temporary home. Each data row then works in a store of
 * its own, and this lets the tests compare undo counts with plain numbers.
 */
#include "store/context_ext.h"
#include "store/destinationcreation.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "support/throwawayfolders.h"

#include <QRegularExpression>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Calls the creation function named by how with its two texts (the second only where it takes one).
DestinationItem *create(ManagedObjectContext *context, const QString &how, const QString &first, const QString &second)
{
    // Here the first text is the kind's code and the second the name. The other functions that
    // take two texts want the name or title first, so a row for "kind" has its texts the other way
    // round.
    if (how == u"kind")
        return createDestinationOfKind(context, first, second);
    if (how == u"application")
        return createApplicationDestination(context, first, second);
    if (how == u"browsed")
        return createBrowsedApplicationDestination(context, first, second);
    if (how == u"workflow")
        return createWorkflowDestination(context, first);
    if (how == u"dropped application")
        return createDroppedApplicationDestination(context, first, second);
    if (how == u"dropped workflow")
        return createDroppedWorkflowDestination(context, first);
    if (how == u"dropped folder")
        return createDroppedFolderDestination(context, first);
    // A misspelt word in a row has to stop the run. Returning null instead would let
    // refusedInputMakesNothing() take the mistake for a refusal and pass.
    qFatal("no creation function %s", qPrintable(how));
}

// The predicate matches every record, and a fetch without a value counts as an empty list. Callers
// compare whole lists of pointers, so the order of the records counts as well as their number.
QList<ManagedObject *> allDestinations(ManagedObjectContext *context)
{
    return entities(context, DestinationItem::entityName(), "TRUEPREDICATE").value_or(QList<ManagedObject *>());
}

} // namespace

class Test_destinationcreation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyWayGivesItsDefaults_data();
    void everyWayGivesItsDefaults();
    void refusedInputMakesNothing_data();
    void refusedInputMakesNothing();
    void withoutAContextNothingIsMade();

private:
    // The throwaway root: its name needs escaping in a URL and is no plain ASCII.
    QTemporaryDir m_root {QDir::tempPath() + u"/tolvaran créé #XXXXXX"_s};
    // Made by init() and dropped by cleanup(), so no record or undo step passes from one data row
    // to the next.
    std::unique_ptr<DestinationStore> m_store;
};

void Test_destinationcreation::initTestCase()
{
    // QTemporaryDir does not throw when it cannot make its folder; isValid() is the place where
    // the failure shows, and every later path is built on this folder.
    QVERIFY(m_root.isValid());
    // Has to come before the rows are used: they expect the Desktop and Dropbox folders below
    // "home" in m_root, not those of the user running the test.
    useThrowawayFolders(m_root);
}

void Test_destinationcreation::init()
{
    // The row's tag is part of the path, so tags must differ between the two data functions too,
    // or two rows would open the same store. A test without rows has a null tag and gets "store-".
    m_store = std::make_unique<DestinationStore>(m_root.filePath(u"store-%1"_s.arg(QString::fromUtf8(QTest::currentDataTag()))));
    QVERIFY(m_store->managedObjectContext());
}

void Test_destinationcreation::cleanup()
{
    m_store.reset();
}

void Test_destinationcreation::everyWayGivesItsDefaults_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("pattern"); // invalid: not set
    QTest::addColumn<bool>("compress");
    // output_dir given as the folder's path; the record holds it as a file URL.
    QTest::addColumn<QVariantMap>("config");

    const QString home = m_root.filePath(u"home"_s);
    // For functions with one text this is ignored. For "application without id" it is the input
    // under test.
    const QString none;
    // An invalid QVariant is not equal to one that holds an empty string, so rows with this value
    // demand that name_pattern was left unset, not set to nothing.
    const QVariant notSet;
    const QVariant plain(u"%t.pdf"_s);
    const QVariant output(u"Output-%t.pdf"_s);
    const auto folder = [](const QString &path) { return QVariantMap {{u"output_dir"_s, path}}; };
    const auto appid = [](const QString &id) { return QVariantMap {{u"appid"_s, id}}; };
    const auto plugin = [](const QString &name) { return QVariantMap {{u"plugin_name"_s, name}}; };

    // Blanks, tabs and line ends around the name are cut: " \t Work \r\n" becomes "Work". The
    // folder kind points at the Desktop below home, and its path ends in a slash.
    QTest::newRow("folder") << u"kind"_s << u"F"_s << u" \t Work \r\n"_s << u"F"_s << u"Work"_s << output << false
                            << folder(home + u"/Desktop/"_s);
    QTest::newRow("Dropbox folder") << u"kind"_s << u"D"_s << u"Shared"_s << u"D"_s << u"Shared"_s << output << true
                                    << folder(home + u"/Dropbox/Public/"_s);
    QTest::newRow("music library") << u"kind"_s << u"I"_s << u"Music"_s << u"I"_s << u"Music"_s << plain << false
                                   << QVariantMap {{u"author_name"_s, u"Tolvaran"_s}};
    QTest::newRow("Kindle") << u"kind"_s << u"K"_s << u"Kindle"_s << u"K"_s << u"Kindle"_s << plain << true << QVariantMap();
    QTest::newRow("book library") << u"kind"_s << u"B"_s << u"Books"_s << u"B"_s << u"Books"_s << plain << true << QVariantMap();
    QTest::newRow("application kind") << u"kind"_s << u"O"_s << u"Viewer"_s << u"O"_s << u"Viewer"_s << plain << false
                                      << appid(u"com.apple.Preview"_s);
    QTest::newRow("e-mail") << u"kind"_s << u"M"_s << u"Mail it"_s << u"M"_s << u"Mail it"_s << plain << true << QVariantMap();
    QTest::newRow("printer") << u"kind"_s << u"P"_s << u"Office"_s << u"P"_s << u"Office"_s << plain << false
                             << QVariantMap {{u"copies"_s, 1}};
    // A code without defaults of its own still makes a record, with no pattern and an empty
    // config. "X" made by kind ends the same way, whereas the workflow function below gives a
    // pattern and a plugin_name.
    QTest::newRow("other code") << u"kind"_s << u"Z"_s << u"Odd"_s << u"Z"_s << u"Odd"_s << notSet << false << QVariantMap();
    QTest::newRow("workflow code by kind") << u"kind"_s << u"X"_s << u"Flow"_s << u"X"_s << u"Flow"_s << notSet << false
                                           << QVariantMap();
    QTest::newRow("application from the list") << u"application"_s << u" Document Viewer\t"_s << u"org.gnome.Evince.desktop"_s
                                                << u"O"_s << u"Document Viewer"_s << plain << false
                                                << appid(u"org.gnome.Evince.desktop"_s);
    // Without an id the application falls back to the same appid that the "O" kind gets.
    QTest::newRow("application without id") << u"application"_s << u"Viewer"_s << none << u"O"_s << u"Viewer"_s << plain
                                             << false << appid(u"com.apple.Preview"_s);
    // Unlike an application from the list, a browsed one gets no pattern, although both are of
    // type "O" and both have their names trimmed.
    QTest::newRow("browsed application") << u"browsed"_s << u" org.gnome.Evince "_s << u"org.gnome.Evince.desktop"_s << u"O"_s
                                         << u"org.gnome.Evince"_s << notSet << false << appid(u"org.gnome.Evince.desktop"_s);
    // Only the record's name is trimmed. plugin_name keeps the title as it was given, with the
    // leading blank and the line end.
    QTest::newRow("workflow from the list") << u"workflow"_s << u" Save as Text\n"_s << none << u"X"_s << u"Save as Text"_s
                                            << plain << false << plugin(u" Save as Text\n"_s);
    QTest::newRow("dropped application") << u"dropped application"_s << u"  Okular "_s << u"org.kde.okular.desktop"_s << u"O"_s
                                         << u"Okular"_s << output << false << appid(u"org.kde.okular.desktop"_s);
    // The name is the last part of the path without its suffix, "My Flow". The closing slash goes
    // from plugin_name but the suffix stays.
    QTest::newRow("dropped workflow") << u"dropped workflow"_s << u"/opt/flows/My Flow.workflow/"_s << none << u"X"_s
                                      << u"My Flow"_s << output << false << plugin(u"/opt/flows/My Flow.workflow"_s);
    // The name stops at the dot, so "Scans.2024" is called "Scans", while output_dir keeps the
    // full folder name and gains a closing slash.
    QTest::newRow("dropped folder") << u"dropped folder"_s << home + u"/Scans.2024"_s << none << u"F"_s << u"Scans"_s << output
                                    << true << folder(home + u"/Scans.2024/"_s);
    // The folder the user dropped, not the one its name would expand to.
    QTest::newRow("dropped folder named like a variable") << u"dropped folder"_s << home + u"/${HOME}"_s << none << u"F"_s
                                                          << u"${HOME}"_s << output << true << folder(home + u"/${HOME}/"_s);
}

// Makes a record, compares each default, then makes a second from the same input and walks both
// creations back and forth through the undo stack. The checks on undo depend on these being the
// only two steps in the store.
void Test_destinationcreation::everyWayGivesItsDefaults()
{
    QFETCH(QString, how);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QVariant, pattern);
    QFETCH(bool, compress);
    QFETCH(QVariantMap, config);

    ManagedObjectContext *context = m_store->managedObjectContext();
    QUndoStack *undo = context->undoManager();
    // Later counts and lists are measured against this one and not against zero, so the test holds
    // whatever a new store already contains.
    const QList<ManagedObject *> before = allDestinations(context);

    DestinationItem *record = create(context, how, first, second);
    QVERIFY(record);
    QCOMPARE(allDestinations(context).size(), before.size() + 1);
    QCOMPARE(record->type(), type);
    QCOMPARE(record->name(), name);
    QCOMPARE(record->valueForKey(u"name_pattern"_s), pattern);
    QCOMPARE(record->do_compress(), compress);
    QCOMPARE(record->valueForKey(u"in_menu"_s), QVariant(true));
    // toLongLong() gives 0 for an invalid value as well, so this check alone would also pass for
    // an unset order; the isValid() check after it tells a stored 0 from none.
    QCOMPARE(record->valueForKey(u"order"_s).toLongLong(), 0);
    QVERIFY(record->valueForKey(u"order"_s).isValid());

    // A copy, from which output_dir is taken after its own checks. The rest must then equal the
    // expected map exactly, so an extra key fails the row.
    QVariantMap stored = record->config();
    if (config.contains(u"output_dir"_s)) {
        // A folder is kept as the text of its file URL, escaped, and reads back as the folder the
        // copy delivers to.
        const QString text = stored.value(u"output_dir"_s).toString();
        // Strict mode rejects text that is not properly escaped, where the default tolerant mode
        // would quietly repair it and hide the mistake.
        const QUrl url(text, QUrl::StrictMode);
        QVERIFY2(url.isValid() && url.isLocalFile() && text.startsWith(u"file:///"_s), qPrintable(text));
        // The root's own name holds a blank and a "#". Left unescaped, the "#" would start a URL
        // fragment and cut the path off there.
        QVERIFY2(!text.contains(u' ') && !text.contains(u'#'), qPrintable(text));
        QCOMPARE(url.toLocalFile(), config.value(u"output_dir"_s).toString());
        // Both sides go through cleanPath(), so a closing slash makes no difference here. This
        // must run before output_dir is removed from the map below.
        QCOMPARE(QDir::cleanPath(DestinationItem::outputFolder(stored)), QDir::cleanPath(config.value(u"output_dir"_s).toString()));
        stored.remove(u"output_dir"_s);
        config.remove(u"output_dir"_s);
    }
    QCOMPARE(stored, config);
    // A stored config, even an empty one.
    QVERIFY(record->valueForKey(u"config"_s).isValid());

    // Upper case and no braces: the text QUuid::toString() gives by default would not match.
    static const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    QVERIFY2(uuid.match(record->recid()).hasMatch(), qPrintable(record->recid()));
    // The same input is no duplicate to be merged: it makes another record with a recid of its
    // own.
    DestinationItem *again = create(context, how, first, second);
    QVERIFY(again);
    QVERIFY(again->recid() != record->recid());

    // Each creation is one step of undo, whole.
    QCOMPARE(undo->count(), 2);
    // Takes back only the second record; the first must outlive this step.
    undo->undo();
    QCOMPARE(allDestinations(context).size(), before.size() + 1);
    QVERIFY(!allDestinations(context).contains(again));
    undo->undo();
    QCOMPARE(undo->index(), 0);
    QCOMPARE(allDestinations(context), before);
    // Redo has to bring back the same object, since contains() compares pointers, and its fields
    // must read as they did before the undo.
    undo->redo();
    QVERIFY(allDestinations(context).contains(record));
    QCOMPARE(record->name(), name);
    QCOMPARE(record->type(), type);
}

// Names that are empty or hold nothing but blanks are refused, as are dropped paths that are not
// absolute: "Scans" would do as a name but does not say which folder was dropped.
void Test_destinationcreation::refusedInputMakesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    const QString blank = u" \t\r\n "_s;
    QTest::newRow("kind, empty name") << u"kind"_s << u"F"_s << QString();
    QTest::newRow("kind, blank name") << u"kind"_s << u"D"_s << blank;
    QTest::newRow("application, blank title") << u"application"_s << blank << u"org.gnome.Evince.desktop"_s;
    QTest::newRow("browsed, blank name") << u"browsed"_s << blank << u"x.desktop"_s;
    QTest::newRow("workflow, blank title") << u"workflow"_s << blank << QString();
    QTest::newRow("dropped application, blank name") << u"dropped application"_s << QString() << u"x.desktop"_s;
    QTest::newRow("dropped workflow, relative") << u"dropped workflow"_s << u"flows/A.workflow"_s << QString();
    QTest::newRow("dropped folder, relative") << u"dropped folder"_s << u"Scans"_s << QString();
    QTest::newRow("dropped folder, none") << u"dropped folder"_s << QString() << QString();
}

// A null result is not enough. The unchanged list, the empty undo stack and a context without
// changes together show that no record was inserted and then taken out again.
void Test_destinationcreation::refusedInputMakesNothing()
{
    QFETCH(QString, how);
    QFETCH(QString, first);
    QFETCH(QString, second);
    ManagedObjectContext *context = m_store->managedObjectContext();
    const QList<ManagedObject *> before = allDestinations(context);
    QCOMPARE(create(context, how, first, second), nullptr);
    QCOMPARE(allDestinations(context), before);
    QCOMPARE(context->undoManager()->count(), 0);
    QVERIFY(!context->hasChanges());
}

void Test_destinationcreation::withoutAContextNothingIsMade()
{
    QCOMPARE(createDestinationOfKind(nullptr, u"F"_s, u"Work"_s), nullptr);
    // The root is an existing folder with an absolute path, so the null context is the one reason
    // left for the refusal.
    QCOMPARE(createDroppedFolderDestination(nullptr, m_root.path()), nullptr);
}

QTEST_MAIN(Test_destinationcreation)
#include "tst_destinationcreation.moc"
