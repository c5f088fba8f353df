#include <QtTest>

#include "foundation/propertylist.h"
#include "foundation/settings.h"
#include "ui/myapplicationdelegate.h"

namespace {

// A controller that registers values of its own before the shell's, as the main controller does.
class Controller : public MYApplicationDelegate
{
public:
    using MYApplicationDelegate::MYApplicationDelegate;

    void registerDefaults() override
    {
        contextSeenWhileRegistering = applicationContext();
        settings().registerDefaults({{QStringLiteral("maxcount"), 5}, {QStringLiteral("show_menubar_icon"), true}});
        MYApplicationDelegate::registerDefaults();
        ++registrations;
    }
    bool openLocation(const QUrl &url) override
    {
        opened << url;
        return url.scheme() == QLatin1String("tolvaran");
    }

    QVariantMap contextSeenWhileRegistering;
    int registrations = 0;
    QList<QUrl> opened;
};

} // namespace

class Test_myapplicationdelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void creationRegistersTheControllersDefaultsThenTheFile();
    void creationRunsOnce();
    void contextChangesAreAnnounced();
    void openLocation_data();
    void openLocation();
    void shellHandlesNoLocation();
    void quittingWritesTheSettings();

private:
    QTemporaryDir m_resources;
    QTemporaryDir m_config;
};

void Test_myapplicationdelegate::initTestCase()
{
    QVERIFY(m_resources.isValid() && m_config.isValid());
    // Before the variable table is built.
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(m_resources.path()));
    QVERIFY(writePropertyListFile(m_resources.filePath(QStringLiteral("Defaults.plist")),
                                  QVariantMap {{QStringLiteral("maxcount"), 7}, {QStringLiteral("HOME_PAGE"), QStringLiteral("https://example.org/")}}));
}

void Test_myapplicationdelegate::creationRegistersTheControllersDefaultsThenTheFile()
{
    Settings settings(m_config.filePath(QStringLiteral("create.conf")));
    const auto controller = MYApplicationDelegate::create<Controller>(settings);
    QCOMPARE(controller->registrations, 1);
    QVERIFY(controller->contextSeenWhileRegistering.isEmpty());
    QCOMPARE(settings.integerForKey(QStringLiteral("maxcount")), 7); // the file's value wins
    QCOMPARE(settings.boolForKey(QStringLiteral("show_menubar_icon")), true);
    QCOMPARE(settings.stringForKey(QStringLiteral("HOME_PAGE")), QStringLiteral("https://example.org/"));
}

void Test_myapplicationdelegate::creationRunsOnce()
{
    Settings settings(m_config.filePath(QStringLiteral("once.conf")));
    const auto controller = MYApplicationDelegate::create<Controller>(settings);
    controller->setContextValue(QStringLiteral("SAMPLE_PDF_FILE"), QUrl(QStringLiteral("file:///test.pdf")));
    controller->init();
    QCOMPARE(controller->registrations, 1);
    QCOMPARE(controller->applicationContext().size(), 1);
}

void Test_myapplicationdelegate::contextChangesAreAnnounced()
{
    Settings settings(m_config.filePath(QStringLiteral("context.conf")));
    const auto controller = MYApplicationDelegate::create<Controller>(settings);
    QSignalSpy changes(controller.get(), &MYApplicationDelegate::applicationContextChanged);

    controller->setContextValue(QStringLiteral("do_follow_mouse"), QPoint(10, 20));
    QCOMPARE(controller->contextValue(QStringLiteral("do_follow_mouse")).toPoint(), QPoint(10, 20));
    QCOMPARE(controller->takeContextValue(QStringLiteral("do_follow_mouse")).toPoint(), QPoint(10, 20));
    QVERIFY(!controller->applicationContext().contains(QStringLiteral("do_follow_mouse")));
    QVERIFY(!controller->takeContextValue(QStringLiteral("do_follow_mouse")).isValid());
    controller->setContextValue(QStringLiteral("CURRENT_DOCUMENT_ID"), QStringLiteral("doc"));
    controller->setContextValue(QStringLiteral("CURRENT_DOCUMENT_ID"), QVariant());
    QVERIFY(controller->applicationContext().isEmpty());

    QCOMPARE(changes.count(), 4); // set, take, set, removal by an invalid value
    for (const QList<QVariant> &change : changes)
        QVERIFY(change.first().toString() == QStringLiteral("do_follow_mouse") || change.first().toString() == QStringLiteral("CURRENT_DOCUMENT_ID"));
}

void Test_myapplicationdelegate::openLocation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reachesHook");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<qint64>("errorNumber");
    QTest::addColumn<QString>("logged");

    QTest::newRow("handled") << "tolvaran:open?x=1" << true << true << qint64(0) << "";
    QTest::newRow("not handled") << "https://example.org/a.pdf" << true << false << qint64(-1708)
                                 << "https://example.org/a.pdf";
    QTest::newRow("not handled, logged without user info")
        << "https://alice:s3cret@example.org/a.pdf" << true << false << qint64(-1708) << "https://example.org/a.pdf";
    QTest::newRow("empty") << "" << false << false << qint64(0) << "";
    QTest::newRow("no URL") << "just words" << false << false << qint64(0) << "";
}

void Test_myapplicationdelegate::openLocation()
{
    QFETCH(QString, text);
    QFETCH(bool, reachesHook);
    QFETCH(bool, handled);
    QFETCH(qint64, errorNumber);
    QFETCH(QString, logged);

    Settings settings(m_config.filePath(QStringLiteral("location.conf")));
    const auto controller = MYApplicationDelegate::create<Controller>(settings);
    if (reachesHook && !handled)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("error handling this URL ") + logged));
    const MYApplicationDelegate::OpenLocationReply reply = controller->handleOpenLocation(text);
    QCOMPARE(controller->opened.size(), reachesHook ? 1 : 0);
    QCOMPARE(reply.handled, handled);
    QCOMPARE(reply.errorNumber, errorNumber);
    QCOMPARE(reply.errorText, errorNumber ? QStringLiteral("error handling this URL") : QString());
}

void Test_myapplicationdelegate::shellHandlesNoLocation()
{
    Settings settings(m_config.filePath(QStringLiteral("shell.conf")));
    const auto shell = MYApplicationDelegate::create<MYApplicationDelegate>(settings);
    QTest::ignoreMessage(QtWarningMsg, "error handling this URL tolvaran:x");
    const MYApplicationDelegate::OpenLocationReply reply = shell->handleOpenLocation(QStringLiteral("tolvaran:x"));
    QVERIFY(!reply.handled);
    QCOMPARE(reply.errorNumber, MYApplicationDelegate::kLocationNotHandledError);
}

void Test_myapplicationdelegate::quittingWritesTheSettings()
{
    const QString file = m_config.filePath(QStringLiteral("quit.conf"));
    Settings settings(file);
    const auto shell = MYApplicationDelegate::create<MYApplicationDelegate>(settings);
    settings.setValue(QStringLiteral("destination_name"), QStringLiteral("copy_to_desktop"));
    shell->applicationWillTerminate();
    // The file itself: other settings objects of this process would see the value unsaved.
    QFile onDisk(file);
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QVERIFY(onDisk.readAll().contains("destination_name=copy_to_desktop"));
}

QTEST_GUILESS_MAIN(Test_myapplicationdelegate)
#include "tst_myapplicationdelegate.moc"
