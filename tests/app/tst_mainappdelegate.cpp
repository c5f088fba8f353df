/*
 * Drives a MainAppDelegate through launch, driver installation, opened documents, settings and
 * banner clicks, and judges it by the signals it emits, the settings it stores and the files it
 * leaves. initTestCase() points the environment at folders below one temporary root for the whole
 * run, while init() gives each test row its own store folder and settings file, over which
 * makeController() builds the controller. Dialogs and banners end in a ScriptedMessagesPort, whose
 * answers have to be queued before the step that asks. What lands below the root outlives a test,
 * so tests clear it away or compare with the state before.
 */
#include <QtTest>

#include <QHostAddress>
#include <QTcpSocket>

#include <csignal>

#include "app/mainappdelegate.h"
#include "app/quitsignals.h"
#include "foundation/predicate.h"
#include "foundation/propertylist.h"
#include "foundation/settings.h"
#include "intake/deliveryreport.h"
#include "intake/failedjobs.h"
#include "net/httpserver.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "support/scriptedmessagesport.h"
#include "ui/sharingpage.h"

namespace {

// The start banner's body. launch() compares it whole, so a change of wording in the program has
// to be made here too.
const QString readyText = QStringLiteral(
    "The application is running in the background, relaunch by double clicking the app to show its preferences");

// The names come sorted on the order attribute, so a comparison checks the sequence as well as the
// content. A fetch that fails counts as no records, and the comparison with the expected names
// then reports it.
QStringList destinationNames(ManagedObjectContext *context)
{
    QStringList names;
    const auto records = entities(context, DestinationItem::entityName(), "TRUEPREDICATE", SortSpec("order"));
    for (ManagedObject *record : records.value_or(QList<ManagedObject *> {}))
        names << qobject_cast<DestinationItem *>(record)->name();
    return names;
}

} // namespace

// Qt Test runs the private slots it finds in the meta-object. A slot ending in _data fills the
// table for the slot of the same name, and init() and cleanup() run around every row of that
// table, not just once for each test. The helpers are under plain private so that they are not run
// as tests.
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
    void anOpenedDocumentsCopyGoesOnceItsJobIsOver_data();
    void anOpenedDocumentsCopyGoesOnceItsJobIsOver();
    void reopenShowsTheWindowUnlessFilesBroughtUsUp();
    void bannerClicks();
    void driverCheck_data();
    void driverCheck();
    void installerThatCannotStartOwesNoWelcome();
    void aQuitDuringTheInstallersDialogsWins_data();
    void aQuitDuringTheInstallersDialogsWins();
    void uninstallingRunsTheRemovalScriptAndQuits();
    void openedPackageIsInstalledAndListed();
    void launchStartsThePageFeed();
    void thePageFeedFollowsItsSettings();
    void becomingTheDefaultPdfApplication_data();
    void becomingTheDefaultPdfApplication();

private:
    // Tests change m_settings after creation and expect the controller to see it, so the returned
    // object must be gone before cleanup() frees the settings. Holding it in a local of the test
    // ensures that.
    std::unique_ptr<MainAppDelegate> makeController();
    // A driver in folders of the test: installed as current when asked, with a runner that notes
    // its arguments instead of asking for root's rights.
    PrintDriverPaths driverPaths(bool installedCurrent) const;
    // The arguments noted by the last run, one for each line. The list is empty as long as the
    // runner has not written anything, so a test that expects arguments has to wait for them.
    QStringList runnerArguments() const;

    // Shared by all tests of the run, because the environment variables set in initTestCase()
    // point into it.
    QTemporaryDir m_root;
    // New for each row: it holds settings.conf, the controller's store and the folders of
    // driverPaths().
    std::unique_ptr<QTemporaryDir> m_store;
    std::unique_ptr<Settings> m_settings;
};

// The folders must exist before a controller launches: a missing shared folder alone would raise
// alerts, and deliveries to the desktop need home/Desktop.
void Test_mainappdelegate::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QDir root(m_root.path());
    for (const char *folder : {"resources", "data", "home/Desktop", "shared/tolvaran_spool", "runtime"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
    // Before the variable table and the standard locations are first used.
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(root.filePath(QStringLiteral("resources"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
    qputenv("TOLVARAN_SHARED_DIR", QFile::encodeName(root.filePath(QStringLiteral("shared"))));
    // No program can be found by name, so a test cannot start a real desktop tool by accident. The
    // test scripts still run, as they name /bin/sh by its full path.
    qputenv("PATH", "/nonexistent");
    // The number has to differ from the controller's own default, or the test of the registered
    // defaults could not tell which of the two won.
    QVERIFY(writePropertyListFile(root.filePath(QStringLiteral("resources/Defaults.plist")), QVariantMap {{QStringLiteral("maxcount"), 8}}));
}

void Test_mainappdelegate::init()
{
    m_store = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_store->filePath(QStringLiteral("settings.conf")));
}

void Test_mainappdelegate::cleanup()
{
    // The settings go first, while the folder that holds their file still exists.
    m_settings.reset();
    m_store.reset();
}

std::unique_ptr<MainAppDelegate> Test_mainappdelegate::makeController()
{
    // The store folder belongs to the row and not to the controller, so a second controller made
    // in the same test finds the records of the first.
    return MYApplicationDelegate::create<MainAppDelegate>(*m_settings, m_store->path());
}

namespace {

// Makes missing parent folders and replaces an existing file; false when opening, writing in full
// or setting the permissions fails. The file is closed before anyone can use it, which scripts
// need: Linux refuses to execute a file that is still open for writing.
bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A file that cannot be opened gives an empty list, the same as an empty file. Skipping empty
// parts drops the piece after the last newline, so "a\nb\n" gives two lines, but an empty argument
// noted by a script would vanish too.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                          : QStringList();
}

} // namespace

// The install and uninstall scripts are only named here and never written: the runner notes their
// paths and does not run them, so the tests compare nothing but the command line.
PrintDriverPaths Test_mainappdelegate::driverPaths(bool installedCurrent) const
{
    const QString driver = m_store->filePath(QStringLiteral("driver"));
    PrintDriverPaths paths;
    paths.installedBackend = driver + QStringLiteral("/system/tolvaran");
    paths.installedDescription = driver + QStringLiteral("/system/tolvaran.ppd");
    paths.shippedBackend = driver + QStringLiteral("/shipped/tolvaran-backend");
    paths.shippedDescription = driver + QStringLiteral("/shipped/tolvaran.ppd");
    paths.installScript = driver + QStringLiteral("/shipped/install.sh");
    paths.uninstallScript = driver + QStringLiteral("/shipped/uninstall.sh");
    paths.privilegedRunner = driver + QStringLiteral("/run-privileged");
    writeFile(paths.shippedBackend, "backend of this build");
    writeFile(paths.shippedDescription, "*PPD-Adobe: \"4.3\"\n");
    // The installed files get the same bytes as the shipped ones, which is what makes the driver
    // count as current. Otherwise they are left out and the driver counts as missing.
    if (installedCurrent) {
        writeFile(paths.installedBackend, "backend of this build");
        writeFile(paths.installedDescription, "*PPD-Adobe: \"4.3\"\n");
    }
    // The redirection covers the whole loop, so each run replaces the record of the run before.
    // The shell creates the file before the first argument is in it, so a reader may see it empty
    // or half filled and has to try again.
    writeFile(paths.privilegedRunner,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(driver) + "/ran'\n", true);
    return paths;
}

QStringList Test_mainappdelegate::runnerArguments() const
{
    return linesOf(m_store->filePath(QStringLiteral("driver/ran")));
}

// In the first row a Yes is queued although no question is expected: if the check did ask, it
// would go on to install and the test would notice.
void Test_mainappdelegate::driverCheck_data()
{
    QTest::addColumn<bool>("installedCurrent");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("install");
    QTest::addColumn<bool>("asked");
    QTest::newRow("current, at launch") << true << false << true << false;
    QTest::newRow("current, Install Driver") << true << true << true << true;
    QTest::newRow("missing, No") << false << false << false << true;
    QTest::newRow("missing, Yes") << false << false << true << true;
}

void Test_mainappdelegate::driverCheck()
{
    QFETCH(bool, installedCurrent);
    QFETCH(bool, forced);
    QFETCH(bool, install);
    QFETCH(bool, asked);
    // The port is handed to nobody, so constructing it is what puts it in the place of real
    // dialogs. It is declared before the controller and therefore outlives it.
    ScriptedMessagesPort port;
    port.questionAnswers.enqueue(install);
    const auto controller = makeController();
    const PrintDriverPaths paths = driverPaths(installedCurrent);
    controller->setPrintDriverPaths(paths);
    QSignalSpy quit(controller.get(), &MainAppDelegate::quitRequested);

    // The rows expect installDriver() to ask even when the driver is current, while
    // installCUPSSupport(false), the check at launch, asks only when it is not.
    forced ? controller->installDriver() : controller->installCUPSSupport(false);

    const QStringList question {QStringLiteral("The print driver is out of date,\n would you like to install it?")};
    QCOMPARE(port.questions, asked ? question : QStringList());
    // Both parts are needed. In the row "current, at launch" the queued answer is Yes but nothing
    // is asked, so true for install and false for asked give no installation.
    const bool installing = asked && install;
    if (asked) {
        // The button that a plain Return would press must be the one that changes nothing; the
        // scripted answer true stands for the other button.
        QCOMPARE(port.shown.constFirst().defaultButton, QStringLiteral("No"));
        QCOMPARE(port.shown.constFirst().otherButton, QStringLiteral("Yes"));
    }
    QCOMPARE(m_settings->boolForKey(QStringLiteral("force_intro_window")), installing);
    QCOMPARE(quit.count(), installing ? 1 : 0);
    if (installing) {
        QCOMPARE(port.alerts, QStringList {QStringLiteral("The driver installer will terminate Tolvaran application\n\nThe app will be "
                                           "relaunched once the driver has been installed to complete the process")});
        // What comes before "--" is for the runner itself, here the program to relaunch; what
        // follows is the command to run with its arguments. The runner is a separate process that
        // may still be writing, hence the repeated comparison.
        QTRY_COMPARE(runnerArguments(), (QStringList {QStringLiteral("--relaunch"), QCoreApplication::applicationFilePath(), QStringLiteral("--"),
                                                      paths.installScript, paths.shippedBackend, paths.shippedDescription}));
    } else {
        QVERIFY(port.alerts.isEmpty());
        QVERIFY(runnerArguments().isEmpty());
    }
}

void Test_mainappdelegate::installerThatCannotStartOwesNoWelcome()
{
    ScriptedMessagesPort port;
    port.questionAnswers.enqueue(true);
    const auto controller = makeController();
    PrintDriverPaths paths = driverPaths(false);
    // The user says Yes and the start itself then fails, which is a different path from answering
    // No.
    paths.privilegedRunner = m_store->filePath(QStringLiteral("driver/no-such-runner"));
    controller->setPrintDriverPaths(paths);
    QSignalSpy quit(controller.get(), &MainAppDelegate::quitRequested);
    // This does more than silence the warning: the test fails if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unable to start .*no-such-runner")));
    controller->installCUPSSupport(false);
    QCOMPARE(quit.count(), 0);
    // The program goes on: the next start is no relaunch by the installer, and the user knows.
    QVERIFY(!m_settings->boolForKey(QStringLiteral("force_intro_window")));
    // A second Settings object on the same file shows what has really been written out. Comparing
    // with QVariant(false) also demands a stored value, where boolForKey() would not tell false
    // from absent.
    QCOMPARE(Settings(m_store->filePath(QStringLiteral("settings.conf"))).value(QStringLiteral("force_intro_window")), QVariant(false));
    // The first alert announces the installation before the start is tried, the second reports
    // that it failed.
    QCOMPARE(port.alerts.size(), 2);
    QVERIFY(port.alerts.constLast().startsWith(QStringLiteral("The driver installer could not be started.\n")));
}

namespace {

// A user at the installer's question or alert while a quit signal comes in: the first such dialog's
// own loop runs until the signal has been read, as a dialog's loop would.
class QuitDuringDialogPort : public ScriptedMessagesPort
{
public:
    // Runs before the queued answer is returned, so the quit is already known when the controller
    // receives the Yes.
    std::function<void()> duringQuestion;
    // Runs after the alert has been recorded, so an alert during which the quit arrives is still
    // counted.
    std::function<void()> duringAlert;

    bool displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle) override
    {
        // The exchange empties the member before the call, so the hook runs once at most, even if
        // it leads to another dialog.
        if (duringQuestion)
            std::exchange(duringQuestion, {})();
        return ScriptedMessagesPort::displayQuestion(text, firstTitle, secondTitle);
    }
    void displayAlert(const QString &text) override
    {
        ScriptedMessagesPort::displayAlert(text);
        if (duringAlert)
            std::exchange(duringAlert, {})();
    }
};

} // namespace

// A quit during the question must stop the installation before its alert, hence 0 alerts; a quit
// during the alert comes after that alert was recorded, hence 1.
void Test_mainappdelegate::aQuitDuringTheInstallersDialogsWins_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("duringAlert");
    QTest::addColumn<int>("alertsShown");
    QTest::newRow("SIGTERM while the alert is open") << int(SIGTERM) << true << 1;
    QTest::newRow("SIGINT while the alert is open") << int(SIGINT) << true << 1;
    QTest::newRow("SIGTERM while the question is open, answered Yes") << int(SIGTERM) << false << 0;
}

void Test_mainappdelegate::aQuitDuringTheInstallersDialogsWins()
{
    QFETCH(int, signo);
    QFETCH(bool, duringAlert);
    QFETCH(int, alertsShown);
    QuitDuringDialogPort port;
    // The user agrees in every row, so only the quit can be the reason why nothing is installed.
    port.questionAnswers.enqueue(true);
    const auto controller = makeController();
    PrintDriverPaths paths = driverPaths(false);
    // An installer that is tried at all says so: it cannot be started from here.
    paths.privilegedRunner = m_store->filePath(QStringLiteral("driver/no-such-runner"));
    controller->setPrintDriverPaths(paths);
    // Together with the runner that does not exist, this turns any attempt to start the installer
    // into a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^unable to start ")));
    // Wired as the program wires them: a quit signal asks the controller's program to quit.
    QuitSignals quitSignals;
    connect(&quitSignals, &QuitSignals::quitRequested, controller.get(), [&controller] { controller->quitWasRequested(); });
    QSignalSpy signalled(&quitSignals, &QuitSignals::quitRequested);
    // The wait runs the event loop from inside the dialog until the quit has been passed on, so
    // the controller knows of it before the dialog returns.
    const auto quitArrives = [&signalled, signo] {
        QVERIFY(::raise(signo) == 0);
        QVERIFY(signalled.wait());
    };
    (duringAlert ? port.duringAlert : port.duringQuestion) = quitArrives;
    QSignalSpy quit(controller.get(), &MainAppDelegate::quitRequested);
    // Expected for the alert rows only. An expected message that never comes fails the test, and
    // the question row stops earlier without being required to give this warning.
    if (duringAlert)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^a quit was asked for .* the installer is not started")));

    controller->installCUPSSupport(false);

    QCOMPARE(signalled.count(), 1);
    QCOMPARE(signalled.constFirst().constFirst().toInt(), signo);
    QCOMPARE(port.alerts.size(), alertsShown);
    // The controller emits no quit of its own: it was told through quitWasRequested(), and the
    // quit that goes with a started installer must not follow.
    QCOMPARE(quit.count(), 0);
    // No installer runs, so none relaunches the program into the welcome.
    QVERIFY(!m_settings->boolForKey(QStringLiteral("force_intro_window")));
    QVERIFY(!Settings(m_store->filePath(QStringLiteral("settings.conf"))).value(QStringLiteral("force_intro_window")).toBool());
    QVERIFY(runnerArguments().isEmpty());
}

// Removal is not confirmed by a question, and nothing stands before "--", as the program is not to
// be relaunched afterwards.
void Test_mainappdelegate::uninstallingRunsTheRemovalScriptAndQuits()
{
    ScriptedMessagesPort port;
    const auto controller = makeController();
    const PrintDriverPaths paths = driverPaths(true);
    controller->setPrintDriverPaths(paths);
    QSignalSpy quit(controller.get(), &MainAppDelegate::quitRequested);
    controller->uninstallDriver();
    QCOMPARE(quit.count(), 1);
    QTRY_COMPARE(runnerArguments(), (QStringList {QStringLiteral("--"), paths.uninstallScript, paths.shippedBackend, paths.shippedDescription}));
    QVERIFY(port.questions.isEmpty());
}

// The package comes from the build folder and has to be built before this test runs. The installed
// workflow lands in the shared data folder, so removing it later also keeps it from other tests.
void Test_mainappdelegate::openedPackageIsInstalledAndListed()
{
    ScriptedMessagesPort port;
    port.questionAnswers.enqueue(true);
    const auto controller = makeController();
    QSignalSpy listed(controller.get(), &MainAppDelegate::allPluginFilesChanged);
    QVERIFY(controller->openFiles({QStringLiteral(TOLVARAN_BUILD_DIR "/Packages/SaveChecksum.tolplugin")}));
    QCOMPARE(port.questions.size(), 1);
    QVERIFY(port.questions.constFirst().startsWith(QStringLiteral("Installing Plugin Save Checksum\n")));
    QVERIFY(QFileInfo(m_root.filePath(QStringLiteral("data/Tolvaran/PlugIns/Save Checksum.workflow"))).isExecutable());
    QVERIFY(controller->allPluginFiles().contains(QStringLiteral("Save Checksum")));
    QVERIFY(!listed.isEmpty());

    // Every batch starts from lists brought up to date: a workflow removed meanwhile is gone.
    QVERIFY(QFile::remove(m_root.filePath(QStringLiteral("data/Tolvaran/PlugIns/Save Checksum.workflow"))));
    // The path names no file, so the lists must be refreshed whether or not the batch holds a job
    // that can be read.
    controller->processPDFFiles({m_root.filePath(QStringLiteral("no such job.pdf"))});
    QVERIFY(!controller->allPluginFiles().contains(QStringLiteral("Save Checksum")));
}

void Test_mainappdelegate::launchStartsThePageFeed()
{
    ScriptedMessagesPort port;
    const auto controller = makeController();
    controller->applicationDidFinishLaunching();
    QVERIFY(controller->httpServer().isRunning());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(controller->httpServer().activePort()));
    // This succeeds although the server shares this thread: the system completes the connection
    // for a listening socket before the server has accepted it.
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /feed HTTP/1.0\r\n\r\n");
    QByteArray answer;
    // The expression is evaluated on each try, so += collects an answer that arrives in pieces,
    // and the event loop running between the tries lets the server work.
    QTRY_VERIFY((answer += client.readAll()).contains("</rss>"));
    QVERIFY(answer.startsWith("HTTP/1.1 200") || answer.startsWith("HTTP/1.0 200"));
}

void Test_mainappdelegate::thePageFeedFollowsItsSettings()
{
    // The answer to a GET of the address's path, as far as it came.
    const auto fetch = [](qint64 port, const QUrl &address) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!client.waitForConnected(5000))
            return QByteArray();
        // Only the path of the address is sent. The request is HTTP/1.0, where the server closing
        // the connection marks the end of the answer.
        client.write("GET " + address.path().toUtf8() + " HTTP/1.0\r\n\r\n");
        // The server answers on this thread's loop, which the wait keeps running.
        QByteArray answer;
        const bool closed = QTest::qWaitFor([&] {
            answer += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        }, 5000);
        // Bytes that came with the close are read last. An answer not finished within five seconds
        // is returned as empty, so half a page cannot pass the checks.
        return closed ? answer + client.readAll() : QByteArray();
    };
    ScriptedMessagesPort port;
    m_settings->setValue(QStringLiteral("HTTPServer_enabled"), false);
    const auto controller = makeController();
    controller->applicationDidFinishLaunching();
    QVERIFY(!controller->httpServer().isRunning());
    // Port 0 stands for a server that is not running.
    QCOMPARE(controller->pageFeedPort(), 0);

    m_settings->setValue(QStringLiteral("HTTPServer_enabled"), true);
    // The setting is stored first, and this call then brings the server in line with it.
    controller->updatePageFeed();
    const qint64 listening = controller->pageFeedPort();
    QVERIFY(listening > 0);
    // The addresses the Sharing tab shows are the list and the feed.
    QVERIFY(fetch(listening, SharingPage::pagesAddress(listening)).contains("<TITLE>Tolvaran::all printed pages</TITLE>"));
    QVERIFY(fetch(listening, SharingPage::feedAddress(listening)).contains("</rss>"));

    m_settings->setValue(QStringLiteral("HTTPServer_enabled"), false);
    controller->updatePageFeed();
    QCOMPARE(controller->pageFeedPort(), 0);
    // That the port is reported as 0 would not prove that the socket is closed, so the old port
    // number is tried and has to refuse.
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, quint16(listening));
    QVERIFY(!refused.waitForConnected(5000));
}

void Test_mainappdelegate::becomingTheDefaultPdfApplication_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("Make it Default") << true;
    QTest::newRow("Cancel") << false;
}

void Test_mainappdelegate::becomingTheDefaultPdfApplication()
{
    QFETCH(bool, accept);
    const QString tools = m_store->filePath(QStringLiteral("tools"));
    const QString record = m_store->filePath(QStringLiteral("xdg-mime.args"));
    // A script of the tool's name that writes down its arguments, so the desktop's real file
    // associations stay untouched.
    QVERIFY(writeFile(tools + QStringLiteral("/xdg-mime"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(record) + "'\n", true));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools));
    ScriptedMessagesPort port;
    port.questionAnswers.enqueue(accept);
    const auto controller = makeController();
    controller->makeItDefaultApp();
    // Restored before the first check: a failing QCOMPARE leaves the function at once, and the
    // changed PATH would then stay for the tests that follow.
    qputenv("PATH", path);
    QCOMPARE(port.questions.size(), 1);
    QVERIFY(port.questions.constFirst().startsWith(QStringLiteral("Do you want to make Tolvaran the default handler for PDF files?\n")));
    QCOMPARE(port.shown.constFirst().defaultButton, QStringLiteral("Cancel"));
    const QStringList expected = accept ? QStringList {QStringLiteral("default"), QStringLiteral("com.mendrel.Tolvaran.desktop"), QStringLiteral("application/pdf")} : QStringList();
    // Read without waiting, so makeItDefaultApp() must not return before the tool has finished.
    // After Cancel the record file does not exist, which linesOf() gives as an empty list.
    QCOMPARE(linesOf(record), expected);
}

void Test_mainappdelegate::creationRegistersDefaultsAndCreatesTheSystemDestinationsOnce()
{
    {
        // The inner block destroys the first controller before the second one opens the same
        // store.
        const auto controller = makeController();
        QCOMPARE(m_settings->integerForKey(QStringLiteral("maxcount")), 8); // "Defaults.plist" over the controller's 5
        QCOMPARE(m_settings->boolForKey(QStringLiteral("show_menubar_icon")), true);
        QCOMPARE(destinationNames(controller->managedObjectContext()),
                 (QStringList {QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop")}));
    }
    // The second launch finds them in the store file.
    const auto again = makeController();
    // Exactly two names again: a second launch that created them anew would list four.
    QCOMPARE(destinationNames(again->managedObjectContext()), (QStringList {QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop")}));
}

void Test_mainappdelegate::defaultDestination_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: absent
    // Null and empty are different cases here. QString() skips the call of the setter, while "" is
    // empty but not null, so the row "empty changes nothing" does call it and the stored
    // copy_to_desktop must survive.
    QTest::addColumn<QString>("set");     // null: nothing set
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QVariant>("storedAfter");

    QTest::newRow("absent asks") << QVariant() << QString() << "Ask" << QVariant();
    QTest::newRow("stored") << QVariant(QStringLiteral("copy_to_desktop")) << QString() << "copy_to_desktop" << QVariant(QStringLiteral("copy_to_desktop"));
    QTest::newRow("Ask removes") << QVariant(QStringLiteral("copy_to_desktop")) << "Ask" << "Ask" << QVariant();
    QTest::newRow("empty changes nothing") << QVariant(QStringLiteral("copy_to_desktop")) << "" << "copy_to_desktop"
                                           << QVariant(QStringLiteral("copy_to_desktop"));
    QTest::newRow("a name is stored") << QVariant() << "Copy to Desktop" << "Copy to Desktop" << QVariant(QStringLiteral("Copy to Desktop"));
}

void Test_mainappdelegate::defaultDestination()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, set);
    QFETCH(QString, answer);
    QFETCH(QVariant, storedAfter);
    const auto controller = makeController();
    // Set after creation, so nothing the controller stores while being created can replace the
    // row's value.
    m_settings->setValue(QStringLiteral("destination_name"), stored);
    if (!set.isNull())
        controller->setDefaultDestination(set);
    QCOMPARE(controller->defaultDestination(), answer);
    QCOMPARE(m_settings->value(QStringLiteral("destination_name")), storedAfter);
}

// Creation alone is not enough for these checks; awakeFromNib() is the step that fills the
// context.
void Test_mainappdelegate::loadStepFillsTheContextAndMakesTheFolders()
{
    const auto controller = makeController();
    controller->awakeFromNib();
    const QVariantMap &context = controller->applicationContext();
    const QList<SortDescriptor> byOrder {SortDescriptor {QStringLiteral("order"), true}};
    QCOMPARE(context.value(QStringLiteral("SORT_DESCRIPTORS")).value<QList<SortDescriptor>>(), byOrder);
    QCOMPARE(context.value(QStringLiteral("SAMPLE_PDF_FILE")).toUrl().fileName(), QStringLiteral("test.pdf"));
    const QString plugins = m_root.filePath(QStringLiteral("data/Tolvaran/PlugIns"));
    QCOMPARE(context.value(QStringLiteral("APP_SUPPORT_PLUGINS")).toString(), plugins);
    QCOMPARE(context.value(QStringLiteral("APP_SUPPORT_PLUGINS_FILTERS")).toString(), plugins + QStringLiteral("/Filters"));
    QVERIFY(QFileInfo(plugins + QStringLiteral("/Filters")).isDir());
    // The installation stamp is made here, once.
    const QString stamp = m_settings->stringForKey(QStringLiteral("app_tm_seed"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(stamp).hasMatch());
    // Another call must find the stamp and keep it, or the installation would get a new one at
    // each launch.
    controller->setupUpdateChecker();
    QCOMPARE(m_settings->stringForKey(QStringLiteral("app_tm_seed")), stamp);
}

void Test_mainappdelegate::launchChecksTheSharedDirectory()
{
    ScriptedMessagesPort port;
    const auto controller = makeController();
    // Changed only after the controller exists, so the folder must be looked up during the launch.
    // It is put back before the comparison, which would leave the function on failure and hand the
    // wrong folder to later tests.
    qputenv("TOLVARAN_SHARED_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("no-such-folder"))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^error writing to file ")));
    controller->applicationDidFinishLaunching();
    qputenv("TOLVARAN_SHARED_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("shared"))));
    // Both alerts are expected in this order: finding no folder does not end the check, and the
    // attempt to write there then fails as well.
    QCOMPARE(port.alerts,
             (QStringList {QStringLiteral("The Tolvaran shared directory doesn't exist. Install the Tolvaran Print Driver first."),
                           QStringLiteral("The Tolvaran is not able to write to the shared directory. You may have to reinstall "
                           "the Tolvaran Print Driver.")}));
}

// The welcome comes when it was never shown or when it is forced, but agent mode outweighs both:
// the row "started by jobs" has never shown it, forces it and still expects none.
void Test_mainappdelegate::launch_data()
{
    QTest::addColumn<bool>("agent");
    QTest::addColumn<QVariant>("introShown"); // invalid: never shown
    QTest::addColumn<QVariant>("forceIntro");
    QTest::addColumn<bool>("welcome");
    QTest::newRow("first normal launch") << false << QVariant() << QVariant() << true;
    QTest::newRow("started by jobs") << true << QVariant() << QVariant(true) << false;
    QTest::newRow("welcome seen") << false << QVariant(true) << QVariant(false) << false;
    QTest::newRow("relaunched by the driver installer") << false << QVariant(true) << QVariant(true) << true;
}

void Test_mainappdelegate::launch()
{
    QFETCH(bool, agent);
    QFETCH(QVariant, introShown);
    QFETCH(QVariant, forceIntro);
    QFETCH(bool, welcome);
    const QString trigger = m_root.filePath(QStringLiteral("shared/.tolvaran_trigger_file_start"));
    // The shared folder is kept between rows, so an old trigger file would make it look as if this
    // launch had written one.
    QFile::remove(trigger);
    ScriptedMessagesPort port;
    const auto controller = makeController();
    controller->setInAgentMode(agent);
    m_settings->setValue(QStringLiteral("intro_shown"), introShown);
    m_settings->setValue(QStringLiteral("force_intro_window"), forceIntro);
    QList<QString> order;
    connect(controller.get(), &MainAppDelegate::introWindowRequested, this, [&] {
        // The order is judged at the moment of the signal, as afterwards both the file and the
        // banner exist. A wrong order is recorded under another text, which the comparison then
        // shows.
        order << (QFileInfo(trigger).isFile() && port.notifications.isEmpty() ? QStringLiteral("welcome") : QStringLiteral("welcome out of order"));
    });
    controller->applicationDidFinishLaunching();
    QVERIFY(port.alerts.isEmpty());
    // The welcome window comes once the trigger file is written, before the start banner.
    QCOMPARE(order, welcome ? QList<QString> {QStringLiteral("welcome")} : QList<QString>());
    QVERIFY(QFileInfo(trigger).isFile());
    using Banners = QList<QPair<QString, QString>>;
    const Banners expected = agent ? Banners() : Banners {{QStringLiteral("Tolvaran ready"), readyText}};
    QCOMPARE(port.notifications, expected);
}

void Test_mainappdelegate::arrivingFilesSwitchToAgentMode()
{
    const auto controller = makeController();
    QVERIFY(!controller->inAgentMode());
    // The file need not exist: the test ends without running the event loop, so the job is never
    // started.
    const QString document = m_root.filePath(QStringLiteral("elsewhere.pdf"));
    // A document from elsewhere goes to the job loop on the loop's next turn; nothing more here.
    QVERIFY(controller->openFiles({document}));
    QVERIFY(controller->inAgentMode());
    QVERIFY(controller->applicationContext().contains(QStringLiteral("do_follow_mouse")));
}

void Test_mainappdelegate::anOpenedDocumentsCopyGoesOnceItsJobIsOver_data()
{
    QTest::addColumn<int>("answer"); // the chooser's DestinationChoice::Answer
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<bool>("kept");
    // Each answer has its own outcome: chosen delivers and keeps nothing, dismissed does neither,
    // and put off keeps the document without delivering it. In all three the private copy must be
    // gone.
    QTest::newRow("delivered") << int(DestinationChoice::Answer::Chosen) << true << false;
    QTest::newRow("dismissed") << int(DestinationChoice::Answer::Dismissed) << false << false;
    QTest::newRow("put off, kept in Failed Jobs") << int(DestinationChoice::Answer::Postponed) << false << true;
}

void Test_mainappdelegate::anOpenedDocumentsCopyGoesOnceItsJobIsOver()
{
    QFETCH(int, answer);
    QFETCH(bool, delivered);
    QFETCH(bool, kept);
    ScriptedMessagesPort port;
    // The answer must be in the port before openFiles(), because the job asks for its destination
    // while the loop runs further down.
    switch (DestinationChoice::Answer(answer)) {
    case DestinationChoice::Answer::Chosen:
        port.destinationAnswers << DestinationChoice::chosen(QStringLiteral("copy_to_desktop"));
        break;
    case DestinationChoice::Answer::Dismissed:
        port.destinationAnswers << DestinationChoice::dismissed();
        break;
    case DestinationChoice::Answer::Postponed:
        port.destinationAnswers << DestinationChoice::postponed();
        break;
    }
    const auto controller = makeController();
    const QString document = m_store->filePath(QStringLiteral("papers/Minutes.pdf"));
    const QByteArray bytes = "%PDF-1.4\n% the minutes\n";
    QVERIFY(writeFile(document, bytes));
    const QString privateFolder = m_root.filePath(QStringLiteral("runtime/tolvaran"));
    // Other tests share this folder, so it is compared with its earlier content and not expected
    // to be empty.
    const QStringList before = QDir(privateFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QList<DeliveryReport> reports;
    connect(controller.get(), &MainAppDelegate::deliveryReported, this, [&reports](const DeliveryReport &report) { reports << report; });

    QVERIFY(controller->openFiles({document}));
    QTRY_COMPARE(reports.size(), 1);

    const DeliveryReport report = reports.constFirst();
    // The job has to work on a copy in the private folder; a path elsewhere could be the user's
    // own document, which the next check wants gone.
    QVERIFY2(report.jobPath.startsWith(privateFolder + QStringLiteral("/")), qPrintable(report.jobPath));
    QVERIFY(!QFileInfo::exists(report.jobPath));
    QCOMPARE(QDir(privateFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    const QString onDesktop = m_root.filePath(QStringLiteral("home/Desktop/Minutes.pdf"));
    QCOMPARE(QFileInfo::exists(onDesktop), delivered);
    // The desktop is shared by the rows, and a copy left by "delivered" would make "dismissed"
    // look delivered. Where there is no such file, the call simply fails.
    QFile::remove(onDesktop);
    const QString keptPath = m_root.filePath(QStringLiteral("data/Tolvaran/Failed Jobs/Minutes.pdf"));
    QCOMPARE(controller->failedJobs().jobs(), kept ? QStringList {keptPath} : QStringList());
    // Failed Jobs lies in the shared data folder, so a document kept here would show up in the
    // next row's list.
    controller->failedJobs().clear();
    // The user's own document is as it was.
    QFile original(document);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), bytes);
}

void Test_mainappdelegate::reopenShowsTheWindowUnlessFilesBroughtUsUp()
{
    const auto controller = makeController();
    QSignalSpy window(controller.get(), &MainAppDelegate::mainWindowRequested);
    // The first reopen in agent mode only ends that mode, as it was the arriving files that
    // brought the program up. The second finds the mode off and asks for the window.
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
    const QString delivered = m_root.filePath(QStringLiteral("home/Desktop/Report.pdf"));
    // The file has to exist, even if empty, because a click is expected to reveal only what is
    // still there.
    QFile file(delivered);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QStringList order;
    // Signal spies count each signal apart, so one shared list records the order between the two
    // signals.
    connect(controller.get(), &MainAppDelegate::activationRequested, this, [&order] { order << QStringLiteral("activate"); });
    connect(controller.get(), &MainAppDelegate::mainWindowRequested, this, [&order] { order << QStringLiteral("main window"); });

    controller->didActivateNotification(QStringLiteral("Tolvaran ready"), QString());
    // The program comes forward, then its main window, which is left the active one.
    QCOMPARE(order, (QStringList {QStringLiteral("activate"), QStringLiteral("main window")}));
    // Of these three clicks only the first, with an existing file, reveals something. The missing
    // file and the empty path do nothing, so reveal stays at 1, and order keeps the 2 entries of
    // the click before.
    controller->didActivateNotification(QStringLiteral("Tolvaran"), delivered);
    controller->didActivateNotification(QStringLiteral("Tolvaran"), m_root.filePath(QStringLiteral("home/Desktop/gone.pdf")));
    controller->didActivateNotification(QStringLiteral("Tolvaran"), QString());
    QCOMPARE(order.size(), 2);
    QCOMPARE(window.count(), 1);
    QCOMPARE(reveal.count(), 1);
    QCOMPARE(reveal.first().first().toString(), delivered);
}

// The include that follows is needed because a class with Q_OBJECT is defined in a source file:
// its generated code has to be compiled together with it.
QTEST_MAIN(Test_mainappdelegate)
#include "tst_mainappdelegate.moc"
