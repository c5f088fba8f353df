/*
 * Checks how createSystemDestinations() fills a store with its two standard records and when a
 * later start adds one again. Each test function or data row gets a new temporary folder that
 * serves as home, config and store location, so nothing carries over between them. The environment
 * is redirected first, because the expected desktop URL depends on it. Persistence is tested by
 * saving one DestinationStore and opening another on the same folder.
 */
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "store/systemdestinations.h"
#include "support/scriptedmessagesport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

class Test_systemdestinations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void desktopFolderIsTheXdgDesktop_data();
    void desktopFolderIsTheXdgDesktop();
    void emptyStoreGetsExactlyTheTwoRecords();
    void laterStartsCreateNothingWhileCopyToDesktopExists_data();
    void laterStartsCreateNothingWhileCopyToDesktopExists();

private:
    // Both paths hang off m_temp, so they can be used only between init() and cleanup().
    QString home() const { return m_temp->filePath(QStringLiteral("home")); }
    QString storeFolder() const { return m_temp->filePath(QStringLiteral("store")); }
    static QStringList names(ManagedObjectContext *context, const SortSpec &sort);

    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<ScriptedMessagesPort> m_port;
};

void Test_systemdestinations::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    QVERIFY(QDir().mkpath(home()));
    // Set before a test body runs, so that the desktop lookup resolves inside the temporary folder
    // and not in the real account. The config folder is only named here; a test that needs it
    // creates it.
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_temp->filePath(QStringLiteral("config"))));
    m_port = std::make_unique<ScriptedMessagesPort>();
}

void Test_systemdestinations::cleanup()
{
    // An entry in the port's errors fails the test just run, even when its own comparisons passed.
    QVERIFY(m_port->errors.isEmpty());
    m_port.reset();
    m_temp.reset();
}

QStringList Test_systemdestinations::names(ManagedObjectContext *context, const SortSpec &sort)
{
    QStringList found;
    // The predicate lets every Destination through, so callers comparing the list also notice a
    // surplus or duplicate record.
    const QList<ManagedObject *> records = entities(context, QStringLiteral("Destination"), "TRUEPREDICATE", sort).value();
    for (ManagedObject *record : records)
        found << record->valueForKey(QStringLiteral("name")).toString();
    return found;
}

void Test_systemdestinations::desktopFolderIsTheXdgDesktop_data()
{
    QTest::addColumn<QString>("userDirs");
    QTest::addColumn<QString>("expectedPath");

    QTest::newRow("no user-dirs.dirs: ~/Desktop") << "" << "/Desktop/";
    // $HOME stands for the test's home. In the URL the space becomes %20 and é, two bytes in
    // UTF-8, becomes %C3%A9; the closing slash is expected too.
    QTest::newRow("renamed desktop, escaped") << "XDG_DESKTOP_DIR=\"$HOME/Mon Bureau é\"\n" << "/Mon%20Bureau%20%C3%A9/";
}

void Test_systemdestinations::desktopFolderIsTheXdgDesktop()
{
    QFETCH(QString, userDirs);
    QFETCH(QString, expectedPath);

    // A row without text leaves even the config folder uncreated, which exercises the fallback.
    if (!userDirs.isEmpty()) {
        QVERIFY(QDir().mkpath(m_temp->filePath(QStringLiteral("config"))));
        QFile file(m_temp->filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(userDirs.toUtf8());
    }
    const QString expected = QUrl::fromLocalFile(home()).toString(QUrl::FullyEncoded) + expectedPath;
    QCOMPARE(desktopFolderURLText(), expected);
    QVERIFY(QUrl(desktopFolderURLText()).isLocalFile());
}

void Test_systemdestinations::emptyStoreGetsExactlyTheTwoRecords()
{
    DestinationStore store(storeFolder());
    ManagedObjectContext *context = store.managedObjectContext();
    QVERIFY(context);
    createSystemDestinations(context);

    QCOMPARE(names(context, QStringLiteral("order")), (QStringList {QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop")}));
    // Without a requested order Copy comes first although its order is 2, so this sequence does
    // not come from that field.
    QCOMPARE(names(context, SortSpec()), (QStringList {QStringLiteral("Copy to Desktop"), QStringLiteral("Open in Preview")}));

    // The maps are compared whole, so an additional key fails just as a missing or changed one
    // does.
    const QVariantMap copy {
        {QStringLiteral("name"), QStringLiteral("Copy to Desktop")},
        {QStringLiteral("type"), QStringLiteral("F")},
        {QStringLiteral("recid"), QStringLiteral("copy_to_desktop")},
        {QStringLiteral("name_pattern"), QStringLiteral("%t.pdf")},
        {QStringLiteral("order"), qlonglong(2)},
        {QStringLiteral("in_menu"), true},
        {QStringLiteral("is_system"), true},
        {QStringLiteral("config"), QVariantMap {{QStringLiteral("output_dir"), desktopFolderURLText()}}},
        {QStringLiteral("do_compress"), false},
        {QStringLiteral("do_overwrite"), false},
    };
    // Unlike the copy record, this one is not marked as system, and its config names an
    // application instead of a folder.
    const QVariantMap preview {
        {QStringLiteral("name"), QStringLiteral("Open in Preview")},
        {QStringLiteral("type"), QStringLiteral("O")},
        {QStringLiteral("recid"), QStringLiteral("open_in_preview")},
        {QStringLiteral("name_pattern"), QStringLiteral("%t.pdf")},
        {QStringLiteral("order"), qlonglong(1)},
        {QStringLiteral("in_menu"), true},
        {QStringLiteral("is_system"), false},
        {QStringLiteral("config"), QVariantMap {{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}}},
        {QStringLiteral("do_compress"), false},
        {QStringLiteral("do_overwrite"), false},
    };
    QCOMPARE(firstEntity(context, QStringLiteral("Destination"), "recid == 'copy_to_desktop'")->objectAsDictionary(), copy);
    QCOMPARE(firstEntity(context, QStringLiteral("Destination"), "recid == 'open_in_preview'")->objectAsDictionary(), preview);

    // Unsaved until the next save, and not something the user's first Undo takes away.
    QVERIFY(context->hasChanges());
    QVERIFY(!context->undoManager()->canUndo());
    // The second store shares no context with the first, so the records must reach it through the
    // folder.
    store.saveAction();
    DestinationStore reopened(storeFolder());
    QCOMPARE(names(reopened.managedObjectContext(), QStringLiteral("order")),
             (QStringList {QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop")}));
}

void Test_systemdestinations::laterStartsCreateNothingWhileCopyToDesktopExists_data()
{
    // The recid removed between the two starts, and the names expected by order after the second.
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing deleted") << "" << QStringList {QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop")};
    QTest::newRow("Open in Preview deleted") << "open_in_preview" << QStringList {QStringLiteral("Copy to Desktop")};
    // Open in Preview survives from the first start. Creating both again would list it twice,
    // giving three names instead of two.
    QTest::newRow("Copy to Desktop deleted: it alone again")
        << "copy_to_desktop" << QStringList {QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop")};
}

void Test_systemdestinations::laterStartsCreateNothingWhileCopyToDesktopExists()
{
    QFETCH(QString, deleted);
    QFETCH(QStringList, expected);

    {
        // The scope ends this store before the next one opens the folder, as between two program
        // runs.
        DestinationStore first(storeFolder());
        createSystemDestinations(first.managedObjectContext());
        first.saveAction();
    }
    if (!deleted.isEmpty()) {
        DestinationStore user(storeFolder());
        // Exactly one match is required; a recid that matched nothing would make the row pass or
        // fail for the wrong reason.
        QCOMPARE(deleteEntities(user.managedObjectContext(), QStringLiteral("Destination"),
                                QStringLiteral("recid == '%1'").arg(deleted)),
                 1);
        user.saveAction();
    }
    DestinationStore later(storeFolder());
    createSystemDestinations(later.managedObjectContext());
    QCOMPARE(names(later.managedObjectContext(), QStringLiteral("order")), expected);
    // Equal names alone could hide a rewrite. The context must stay unchanged unless the copy
    // record had to be created.
    QCOMPARE(later.managedObjectContext()->hasChanges(), deleted == u"copy_to_desktop");

    // A null context must be tolerated: returning normally is the whole check.
    createSystemDestinations(nullptr);
}

QTEST_GUILESS_MAIN(Test_systemdestinations)
#include "tst_systemdestinations.moc"
