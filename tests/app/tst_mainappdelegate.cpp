#include <QtTest>

#include "app/mainappdelegate.h"
#include "foundation/predicate.h"
#include "foundation/propertylist.h"
#include "foundation/settings.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "support/scriptedmessagesport.h"

namespace {

const QString readyText = QStringLiteral(
    "The application is running in the background, relaunch by double clicking the app to show its preferences");

QStringList destinationNames(ManagedObjectContext *context)
{
    QStringList names;
    const auto records = entities(context, DestinationItem::entityName(), "TRUEPREDICATE", SortSpec("order"));
    for (ManagedObject *record : records.value_or(QList<ManagedObject *> {}))
        names << qobject_cast<DestinationItem *>(record)->name();
    return names;
}

} // namespace

class Test_mainappdelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void creationRegistersDefaultsAndCreatesTheSystemDestinationsOnce();
    void defaultDestination_data();
    void defaultDestination();
    void loadStepFillsTheContextAndMakesTheFolders();
    void launchChecksTheSharedDirectory();
    void launch_data();
    void launch();
    void arrivingFilesSwitchToAgentMode();
    void reopenShowsTheWindowUnlessFilesBroughtUsUp();
    void bannerClicks();

private:
    std::unique_ptr<MainAppDelegate> makeController();

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_store;
    std::unique_ptr<Settings> m_settings;
};

void Test_mainappdelegate::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QDir root(m_root.path());
    for (const char *folder : {"resources", "data", "home/Desktop", "shared/tolvaran_spool", "runtime"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    // Before the variable table and the standard locations are first used.
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(root.filePath("resources")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("data")));
    qputenv("HOME", QFile::encodeName(root.filePath("home")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("runtime")));
    qputenv("TOLVARAN_SHARED_DIR", QFile::encodeName(root.filePath("shared")));
    qputenv("PATH", "/nonexistent");
    QVERIFY(writePropertyListFile(root.filePath("resources/Defaults.plist"), QVariantMap {{"maxcount", 8}}));
}

void Test_mainappdelegate::init()
{
    m_store = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_store->filePath("settings.conf"));
}

void Test_mainappdelegate::cleanup()
{
    m_settings.reset();
    m_store.reset();
}

std::unique_ptr<MainAppDelegate> Test_mainappdelegate::makeController()
{
    return MYApplicationDelegate::create<MainAppDelegate>(*m_settings, m_store->path());
}

void Test_mainappdelegate::creationRegistersDefaultsAndCreatesTheSystemDestinationsOnce()
{
    {
        const auto controller = makeController();
        QCOMPARE(m_settings->integerForKey("maxcount"), 8); // "Defaults.plist" over the controller's 5
        QCOMPARE(m_settings->boolForKey("show_menubar_icon"), true);
        QCOMPARE(destinationNames(controller->managedObjectContext()),
                 (QStringList {"Open in Preview", "Copy to Desktop"}));
    }
    // The second launch finds them in the store file.
    const auto again = makeController();
    QCOMPARE(destinationNames(again->managedObjectContext()), (QStringList {"Open in Preview", "Copy to Desktop"}));
}

void Test_mainappdelegate::defaultDestination_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: absent
    QTest::addColumn<QString>("set");     // null: nothing set
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QVariant>("storedAfter");

    QTest::newRow("absent asks") << QVariant() << QString() << "Ask" << QVariant();
    QTest::newRow("stored") << QVariant("copy_to_desktop") << QString() << "copy_to_desktop" << QVariant("copy_to_desktop");
    QTest::newRow("Ask removes") << QVariant("copy_to_desktop") << "Ask" << "Ask" << QVariant();
    QTest::newRow("empty changes nothing") << QVariant("copy_to_desktop") << "" << "copy_to_desktop"
                                           << QVariant("copy_to_desktop");
    QTest::newRow("a name is stored") << QVariant() << "Copy to Desktop" << "Copy to Desktop" << QVariant("Copy to Desktop");
}

void Test_mainappdelegate::defaultDestination()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, set);
    QFETCH(QString, answer);
    QFETCH(QVariant, storedAfter);
    const auto controller = makeController();
    m_settings->setValue("destination_name", stored);
    if (!set.isNull())
        controller->setDefaultDestination(set);
    QCOMPARE(controller->defaultDestination(), answer);
    QCOMPARE(m_settings->value("destination_name"), storedAfter);
}

void Test_mainappdelegate::loadStepFillsTheContextAndMakesTheFolders()
{
    const auto controller = makeController();
    controller->awakeFromNib();
    const QVariantMap &context = controller->applicationContext();
    const QList<SortDescriptor> byOrder {SortDescriptor {"order", true}};
    QCOMPARE(context.value("SORT_DESCRIPTORS").value<QList<SortDescriptor>>(), byOrder);
    QCOMPARE(context.value("SAMPLE_PDF_FILE").toUrl().fileName(), QStringLiteral("test.pdf"));
    const QString plugins = m_root.filePath("data/Tolvaran/PlugIns");
    QCOMPARE(context.value("APP_SUPPORT_PLUGINS").toString(), plugins);
    QCOMPARE(context.value("APP_SUPPORT_PLUGINS_FILTERS").toString(), plugins + "/Filters");
    QVERIFY(QFileInfo(plugins + "/Filters").isDir());
    // The installation stamp is made here, once.
    const QString stamp = m_settings->stringForKey("app_tm_seed");
    QVERIFY(QRegularExpression("^[0-9A-F]+$").match(stamp).hasMatch());
    controller->setupUpdateChecker();
    QCOMPARE(m_settings->stringForKey("app_tm_seed"), stamp);
}

void Test_mainappdelegate::launchChecksTheSharedDirectory()
{
    ScriptedMessagesPort port;
    const auto controller = makeController();
    qputenv("TOLVARAN_SHARED_DIR", QFile::encodeName(m_root.filePath("no-such-folder")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^error writing to file "));
    controller->applicationDidFinishLaunching();
    qputenv("TOLVARAN_SHARED_DIR", QFile::encodeName(m_root.filePath("shared")));
    QCOMPARE(port.alerts,
             (QStringList {"The Tolvaran shared directory doesn't exist. Install the Tolvaran Print Driver first.",
                           "The Tolvaran is not able to write to the shared directory. You may have to reinstall "
                           "the Tolvaran Print Driver."}));
}

void Test_mainappdelegate::launch_data()
{
    QTest::addColumn<bool>("agent");
    QTest::newRow("normal launch") << false;
    QTest::newRow("started by jobs") << true;
}

void Test_mainappdelegate::launch()
{
    QFETCH(bool, agent);
    const QString trigger = m_root.filePath("shared/.tolvaran_trigger_file_start");
    QFile::remove(trigger);
    ScriptedMessagesPort port;
    const auto controller = makeController();
    controller->setInAgentMode(agent);
    controller->applicationDidFinishLaunching();
    QVERIFY(port.alerts.isEmpty());
    QVERIFY(QFileInfo(trigger).isFile());
    using Banners = QList<QPair<QString, QString>>;
    const Banners expected = agent ? Banners() : Banners {{"Tolvaran ready", readyText}};
    QCOMPARE(port.notifications, expected);
}

void Test_mainappdelegate::arrivingFilesSwitchToAgentMode()
{
    const auto controller = makeController();
    QVERIFY(!controller->inAgentMode());
    const QString document = m_root.filePath("elsewhere.pdf");
    // A document from elsewhere goes to the job loop on the loop's next turn; nothing more here.
    QVERIFY(controller->openFiles({document}));
    QVERIFY(controller->inAgentMode());
    QVERIFY(controller->applicationContext().contains("do_follow_mouse"));
}

void Test_mainappdelegate::reopenShowsTheWindowUnlessFilesBroughtUsUp()
{
    const auto controller = makeController();
    QSignalSpy window(controller.get(), &MainAppDelegate::mainWindowRequested);
    controller->setInAgentMode(true);
    QVERIFY(controller->applicationShouldHandleReopen());
    QTRY_VERIFY(!controller->inAgentMode());
    QCOMPARE(window.count(), 0);
    QVERIFY(controller->applicationShouldHandleReopen());
    QTRY_COMPARE(window.count(), 1);

    controller->setInAgentMode(true);
    controller->applicationWillResignActive();
    QVERIFY(!controller->inAgentMode());
}

void Test_mainappdelegate::bannerClicks()
{
    const auto controller = makeController();
    QSignalSpy window(controller.get(), &MainAppDelegate::mainWindowRequested);
    QSignalSpy reveal(controller.get(), &MainAppDelegate::revealRequested);
    const QString delivered = m_root.filePath("home/Desktop/Report.pdf");
    QFile file(delivered);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    controller->didActivateNotification("Tolvaran ready", QString());
    controller->didActivateNotification("Tolvaran", delivered);
    controller->didActivateNotification("Tolvaran", m_root.filePath("home/Desktop/gone.pdf"));
    controller->didActivateNotification("Tolvaran", QString());
    QCOMPARE(window.count(), 1);
    QCOMPARE(reveal.count(), 1);
    QCOMPARE(reveal.first().first().toString(), delivered);
}

QTEST_MAIN(Test_mainappdelegate)
#include "tst_mainappdelegate.moc"
