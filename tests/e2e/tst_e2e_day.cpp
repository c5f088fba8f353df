/*
 * Plays a user's day against one long-lived setup: documents are printed through a private print
 * server, windows are read and pressed through the accessibility bus, keys and clicks come from
 * xdotool, and the tray menu is used over D-Bus. main() brings up the X server and sets the
 * environment, initTestCase() builds the desktop services around one session bus, and the slots
 * then run in declaration order on a program that stays up between them. State carries over from
 * slot to slot: files on the desktop, banners, the default destination chosen in the tray.
 * cleanup() merely reports on a failed slot, and cleanupTestCase() takes the setup down.
 */
#include <QtTest>

#include "desktopsession.h"
#include "driverinstall.h"
#include "e2efixture.h"
#include "traypanel.h"
#include "support/atspi.h"
#include "support/fakefilemanager.h"
#include "support/fakenotificationserver.h"
#include "support/testfiles.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>
#include <optional>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

// One name for the queue added in initTestCase() and for the jobs the slots print to it and ask
// about.
const QString queue = QStringLiteral("Print_to_Tolvaran");
// The colour of the block on the first page of every printed document, looked for on the screen.
const QColor pageBlock(200, 40, 40);

// A two-page PDF as a program's print dialog hands it over: a title line and a red block on the
// first page, a line on the second.
bool writePdf(const QString &path, const QString &title)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(title);
    QPainter painter;
    // begin() fails when the file cannot be opened for writing, and no PDF is made then.
    if (!painter.begin(&writer))
        return false;
    painter.setPen(Qt::darkBlue);
    painter.drawText(QRect(200, 200, 4000, 400), title + QStringLiteral(", page one"));
    // The writer counts 1200 units to the inch by default, so the block measures about 5.8 by 5
    // inches and stays a large area even when a preview scales the page down.
    painter.fillRect(QRect(200, 800, 7000, 6000), pageBlock);
    writer.newPage();
    painter.drawText(QRect(200, 200, 4000, 400), QStringLiteral("Page two"));
    return painter.end();
}

// How many pixels of the image inside the box (x, y, width, height) have the colour.
int pixelsOf(const QImage &image, const QList<int> &box, const QColor &colour)
{
    // The comparison is exact, so pixels blended at the edges of a shape are not counted. A box
    // without its four numbers counts as 0, which keeps a polling caller waiting.
    int count = 0;
    if (box.size() != 4)
        return count;
    // The box is cut to the image, so a window partly off the screen counts as far as it shows: x
    // -10 with width 50 covers columns 0 to 39.
    for (int y = qMax(0, box[1]); y < qMin(image.height(), box[1] + box[3]); ++y)
        for (int x = qMax(0, box[0]); x < qMin(image.width(), box[0] + box[2]); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

} // namespace

// A user's day with the real program on a desktop of the test's own: an X server, a session bus
// with a panel that hosts tray icons, a notification server and a file manager, the accessibility
// bus, and a print server whose queue is the program's printer. Each step stands on the ones before.
class Test_e2e_day : public QObject
{
    Q_OBJECT

public:
    explicit Test_e2e_day(const QString &display) : m_display(display) { }

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // Qt Test runs the slots in this order, and they cannot be reordered freely: the Report.pdf
    // delivered in the second is what the third's banner points to and what the fourth expects to
    // find on the desktop.
    void firstStartWelcomesOnce();
    void printedJobWithoutDefaultAsksWhereItGoes();
    void bannerClickShowsTheFileInItsFolder();
    void defaultFromTheTrayTakesTheNextJob();
    void failedJobIsShownPreviewedAndRetried();
    void aWebPageIsCapturedOnTheDesktop();

private:
    QString document(const QString &name) const { return m_folders->filePath(QStringLiteral("documents/") + name); }
    bool startProgram();
    // The window of that title of the running program, as assistive technology finds it.
    std::optional<AccessibleRef> waitForWindow(const QString &title) const;
    bool windowShown(const QString &title) const;
    // The shown top-level window of the program that holds a node of that name.
    std::optional<AccessibleRef> shownWindowWith(const QString &name) const;
    bool xdotool(const QStringList &arguments) const;
    bool keys(const QStringList &names) const;
    bool click(const AccessibleRef &node) const;
    void dump(const AccessibleRef &node, int depth = 0) const;

    QString m_display;
    std::unique_ptr<QTemporaryDir> m_folders;
    std::unique_ptr<E2EWorld> m_world;
    std::unique_ptr<AccessibilityBus> m_a11y;
    std::unique_ptr<PrivateCups> m_cups;
    std::unique_ptr<TrayPanel> m_panel;
    std::unique_ptr<FakeNotificationServer> m_notifications;
    std::unique_ptr<FakeFileManager> m_fileManager;
    // QDBusConnection has no default constructor, so this starts as an unconnected one until
    // initTestCase() assigns the real connection.
    QDBusConnection m_desktopServices {QString()};
};

void Test_e2e_day::initTestCase()
{
    m_folders = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_folders->filePath(QStringLiteral("documents"))));
    // One document for each job of the day: Report goes through the chooser, Invoice to the
    // default destination, and Statement to a folder that cannot be made.
    for (const char *name : {"Report", "Invoice", "Statement"})
        QVERIFY(writePdf(document(QString::fromLatin1(name) + QStringLiteral(".pdf")), QString::fromLatin1(name)));

    // The bus comes before the rest because the accessibility bus, the panel, the desktop services
    // and the print server are all given its address.
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    m_world->setDisplay(m_display);
    QVERIFY(installDriverUnder(m_folders->filePath(QStringLiteral("driver")), kWaitMs));
    m_world->setDriverRoot(m_folders->filePath(QStringLiteral("driver")));
    m_a11y = std::make_unique<AccessibilityBus>(m_world->busAddress());
    QVERIFY(m_a11y->isValid());
    m_panel = std::make_unique<TrayPanel>();
    // The panel serves its watcher before the program is first started, so the tray icon has
    // somewhere to register.
    QVERIFY(m_panel->start(m_world->busAddress()));

    // The notification server and the file manager share a connection, as one desktop shell would.
    m_desktopServices = QDBusConnection::connectToBus(m_world->busAddress(), QStringLiteral("day-desktop-services"));
    m_notifications = std::make_unique<FakeNotificationServer>();
    QVERIFY(m_notifications->serveOn(m_desktopServices));
    m_fileManager = std::make_unique<FakeFileManager>();
    // The object is exported before the service name is claimed, so a caller that sees the name
    // also finds the object.
    QVERIFY(m_desktopServices.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_fileManager.get(),
                                             QDBusConnection::ExportAllSlots));
    QVERIFY(m_desktopServices.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    m_cups = std::make_unique<PrivateCups>();
    // CUPS picks the backend by the scheme of the device URI, so this name has to match the
    // tolvaran:/ of the queue added below.
    QVERIFY(m_cups->addBackend(QStringLiteral("tolvaran"), QStringLiteral(TOLVARAN_BACKEND)));
    // The shared folder and the session bus are private to this test, so the print server has to
    // be told where they are.
    QVERIFY2(m_cups->start({{QStringLiteral("TOLVARAN_SHARED_DIR"), m_world->sharedDir()},
                            {QStringLiteral("TOLVARAN_SESSION_BUS_ADDRESS"), m_world->busAddress()}}),
             qPrintable(m_cups->error()));
    QVERIFY2(m_cups->addQueue(queue, QStringLiteral("tolvaran:/"), QStringLiteral(TOLVARAN_PPD), QStringLiteral("Print to Tolvaran")),
             qPrintable(m_cups->error()));
}

void Test_e2e_day::cleanup()
{
    // Runs after each slot and leaves the program and its surroundings standing for the next one;
    // when the slot failed it collects what can explain the failure.
    if (!QTest::currentTestFailed() || !m_world)
        return;
    // The picture is taken first, while the screen still shows the state in which the slot failed.
    saveJourneyScreenshot(QStringLiteral("day-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
    for (const AccessibleRef &application : m_a11y->applications())
        for (const AccessibleRef &top : m_a11y->children(application))
            dump(top);
    qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    // This log lies in the shared folder, apart from the program's own; it is left out if it
    // cannot be opened.
    QFile printLog(m_world->sharedDir() + QStringLiteral("/tolvaran.log"));
    if (printLog.open(QIODevice::ReadOnly))
        qInfo().noquote() << "print log:\n" << QString::fromUtf8(printLog.readAll());
    qInfo() << "spool:" << m_world->spoolEntries() << "failed jobs:" << QDir(m_world->failedJobsDir()).entryList(QDir::Files)
            << "desktop:" << m_world->delivered();
    for (const FakeNotificationServer::Banner &banner : std::as_const(m_notifications->banners))
        qInfo() << "banner:" << banner.id << banner.summary << banner.body;
}

void Test_e2e_day::cleanupTestCase()
{
    // Empty when initTestCase() failed before it got as far as making the world.
    if (!m_world)
        return;
    // The program is ended first, while the print server, the panel and the accessibility bus it
    // works with are still up. Its result is checked last, because a failing check returns and
    // would skip the rest.
    const QString problem = m_world->finishInstances();
    m_cups.reset();
    m_world.reset();
    m_panel.reset();
    m_a11y.reset();
    // Qt keeps a named connection in a table of the process until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("day-desktop-services"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

bool Test_e2e_day::startProgram()
{
    // As the desktop starts it for the user: no --agent.
    return m_world->startInstance(QStringList());
}

void Test_e2e_day::firstStartWelcomesOnce()
{
    QVERIFY(startProgram());
    const std::optional<AccessibleRef> welcome = waitForWindow(QStringLiteral("Welcome to Tolvaran"));
    QVERIFY(welcome);
    const std::optional<AccessibleRef> close = m_a11y->waitFor(*welcome, QStringLiteral("push button"), QStringLiteral("Close"), kWaitMs);
    QVERIFY(close);
    // Being in the accessibility tree does not mean being on the screen, so the button's state is
    // waited for before it is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(m_a11y->hasState(*close, AccessibleState::Showing), kWaitMs);
    // The pause is for the picture; no check depends on it.
    QTest::qWait(300);
    saveJourneyScreenshot(QStringLiteral("day-01-welcome"));
    QVERIFY(m_a11y->doAction(*close, QStringLiteral("Press")));
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(QStringLiteral("Welcome to Tolvaran")), kWaitMs);

    // The next start of the day welcomes nobody: it says it runs in the background, and that is all.
    QVERIFY2(m_world->finishInstances().isEmpty(), m_world->instanceLog().constData());
    // Counted before the start, so the wait below can be satisfied by a new banner and not by one
    // left from the first start.
    const qsizetype bannersBefore = m_notifications->banners.size();
    QVERIFY(startProgram());
    // The banner shows that the start has got far enough for the next check to mean something;
    // right after launch the window would be missing in any case.
    QTRY_VERIFY_WITH_TIMEOUT(m_notifications->banners.size() > bannersBefore, kWaitMs);
    QVERIFY(!windowShown(QStringLiteral("Welcome to Tolvaran")));
    saveJourneyScreenshot(QStringLiteral("day-02-second-start"));
}

void Test_e2e_day::printedJobWithoutDefaultAsksWhereItGoes()
{
    const int job = m_cups->print(queue, document(QStringLiteral("Report.pdf")));
    QVERIFY(job > 0);
    const std::optional<AccessibleRef> chooser = waitForWindow(QStringLiteral("Choose Destination"));
    QVERIFY(chooser);
    // The keys below pick an entry by its initial, so the list has to be filled before they are
    // sent.
    QVERIFY(m_a11y->waitFor(*chooser, QStringLiteral("list item"), QStringLiteral("Copy to Desktop"), kWaitMs));
    QTest::qWait(300);
    saveJourneyScreenshot(QStringLiteral("day-03-chooser"));
    // The chooser has the keyboard: the destination's initial, then Return.
    QVERIFY(keys({QStringLiteral("c"), QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(m_world->delivered(), QStringList {QStringLiteral("Report.pdf")}, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_cups->jobEnded(queue, job), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!windowShown(QStringLiteral("Choose Destination")), kWaitMs);
    // The file on the desktop has to equal the printed one byte for byte: neither the queue nor
    // the program may rewrite the PDF.
    QFile original(document(QStringLiteral("Report.pdf")));
    QFile delivered(QDir(m_world->desktopDir()).filePath(QStringLiteral("Report.pdf")));
    QVERIFY(original.open(QIODevice::ReadOnly) && delivered.open(QIODevice::ReadOnly));
    QCOMPARE(delivered.readAll(), original.readAll());
}

void Test_e2e_day::bannerClickShowsTheFileInItsFolder()
{
    const FakeNotificationServer::Banner *banner = nullptr;
    // The banner is the one that the delivery of the slot before brought. The assignment inside
    // the condition leaves the pointer at the result of the last try.
    QTRY_VERIFY_WITH_TIMEOUT((banner = m_notifications->newestWithBody(QStringLiteral("File Copied"))), kWaitMs);
    // In desktop notifications the action named "default" is the one invoked by a click on the
    // banner itself, so it must be offered.
    QVERIFY2(banner->actions.contains(QStringLiteral("default")), qPrintable(banner->actions.join(QLatin1Char(' '))));
    // Nothing has been shown up to here, so the entry compared below can only come from this
    // click.
    QVERIFY(m_fileManager->shown.isEmpty());
    QVERIFY(m_notifications->invoke(banner->id));
    // Compared as text, so the address is built fully encoded; the expected value is one request
    // that names one file.
    const QString file = QUrl::fromLocalFile(QDir(m_world->desktopDir()).filePath(QStringLiteral("Report.pdf"))).toString(QUrl::FullyEncoded);
    QTRY_COMPARE_WITH_TIMEOUT(m_fileManager->shown, QList<QStringList> {QStringList {file}}, kWaitMs);
}

void Test_e2e_day::defaultFromTheTrayTakesTheNextJob()
{
    // The icon of the program running now: the first start's went with it. Its default destination
    // is a choice among the destinations, in a menu of its own (other menus name destinations too).
    const QDBusConnection bus = m_world->bus();
    QString icon;
    // Reads the menu anew on each call, from the icon named in icon at that moment. The submenu is
    // returned by value because root ends with the call; if it is missing, an empty node comes
    // back in which the searches below find nothing.
    const auto defaults = [&bus, &icon] {
        const TrayMenuNode root = trayMenu(bus, icon);
        const TrayMenuNode *menu = root.find(QStringLiteral("Default Destination"));
        return menu ? *menu : TrayMenuNode();
    };
    TrayMenuNode menu;
    // The comma runs left to right: first the newest icon is looked up, then its menu is read,
    // then the entry is sought in that menu. Doing all of it on each try covers a program that has
    // not yet registered its icon or filled its menu.
    QTRY_VERIFY_WITH_TIMEOUT((icon = m_panel->newestItemService(), menu = defaults()).find(QStringLiteral("Copy to Desktop")), kWaitMs);
    QVERIFY(!menu.find(QStringLiteral("Copy to Desktop"))->checked());
    QVERIFY(menu.find(QStringLiteral("Ask every time")) && menu.find(QStringLiteral("Ask every time"))->checked());
    // find() points into menu, so the id is taken here, before the next wait assigns menu again
    // and leaves earlier pointers dangling.
    QVERIFY(clickTrayMenuEntry(bus, icon, menu.find(QStringLiteral("Copy to Desktop"))->id));
    QTRY_VERIFY_WITH_TIMEOUT((menu = defaults()).find(QStringLiteral("Copy to Desktop")) && menu.find(QStringLiteral("Copy to Desktop"))->checked(),
                             kWaitMs);
    QVERIFY(!menu.find(QStringLiteral("Ask every time"))->checked());
    // Choosing a default delivers nothing by itself, so the desktop still holds the one file.
    QCOMPARE(m_world->delivered(), QStringList {QStringLiteral("Report.pdf")});

    const qsizetype bannersBefore = m_notifications->banners.size();
    const int job = m_cups->print(queue, document(QStringLiteral("Invoice.pdf")));
    QVERIFY(job > 0);
    // Invoice.pdf is expected first although it arrived later: the list goes by name and not by
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(m_world->delivered(), (QStringList {QStringLiteral("Invoice.pdf"), QStringLiteral("Report.pdf")}), kWaitMs);
    // Straight there: its banner came, and no chooser ever asked.
    QTRY_VERIFY_WITH_TIMEOUT(m_notifications->banners.size() > bannersBefore, kWaitMs);
    QVERIFY(!windowShown(QStringLiteral("Choose Destination")));
    QTRY_VERIFY_WITH_TIMEOUT(m_cups->jobEnded(queue, job), kWaitMs);
    saveJourneyScreenshot(QStringLiteral("day-04-default-destination"));
}

void Test_e2e_day::failedJobIsShownPreviewedAndRetried()
{
    E2EWorld &world = *m_world;
    AccessibilityBus &a11y = *m_a11y;
    // A folder destination whose folder cannot be made: a file has the place of its parent folder,
    // and root's rights do not help there.
    const QString drive = m_folders->filePath(QStringLiteral("Drive"));
    const QString outbox = drive + QStringLiteral("/Outbox");
    {
        QFile blocker(drive);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QString settingsFile = m_folders->filePath(QStringLiteral("Outbox.tolvaran-settings"));
    {
        // The block closes the settings context before the program imports the file.
        const std::unique_ptr<ManagedObjectContext> settings = makeAuxManagedObjectContext(settingsFile);
        ManagedObject *record = settings->insertNewObject(QStringLiteral("Destination"));
        record->setValueForKey(QStringLiteral("outbox"), QStringLiteral("recid"));
        record->setValueForKey(QStringLiteral("Outbox"), QStringLiteral("name"));
        record->setValueForKey(QStringLiteral("F"), QStringLiteral("type"));
        record->setValueForKey(-10, QStringLiteral("order"));
        record->setValueForKey(true, QStringLiteral("in_menu"));
        record->setValueForKey(QStringLiteral("%t.pdf"), QStringLiteral("name_pattern"));
        record->setValueForKey(QVariantMap {{QStringLiteral("output_dir"), QUrl::fromLocalFile(outbox).toString()}},
                               QStringLiteral("config"));
        QVERIFY(settings->save());
    }
    QCOMPARE(world.runProgram({QStringLiteral("import"), settingsFile}), 0);

    // The option carries the recid of the record just imported, and it has to win over the default
    // destination that the slot before left set: the job must fail at outbox and not land on the
    // desktop.
    const int job = m_cups->print(queue, document(QStringLiteral("Statement.pdf")),
                                  {QStringLiteral("-o"), QStringLiteral("tolvaran-destination=outbox")});
    QVERIFY(job > 0);
    // Counts the PDFs alone, so other files kept beside a failed job do not disturb the count.
    const auto failedJobs = [&world] {
        return QDir(world.failedJobsDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    };
    QTRY_COMPARE_WITH_TIMEOUT(failedJobs().size(), qsizetype(1), kWaitMs);
    // The blocking file must still be there: the program may not clear it away to make its folder.
    QVERIFY(QFileInfo(drive).isFile());

    // The Printer tab lists it by its title.
    QCOMPARE(world.bus().call(QDBusMessage::createMethodCall(QStringLiteral("com.mendrel.Tolvaran"), QStringLiteral("/com/mendrel/Tolvaran"),
                                                             QStringLiteral("com.mendrel.Tolvaran.Scripting"), QStringLiteral("SnowPreferences")),
                              QDBus::Block, kWaitMs)
                 .type(),
             QDBusMessage::ReplyMessage);
    const std::optional<AccessibleRef> window = waitForWindow(QStringLiteral("Tolvaran"));
    QVERIFY(window);
    const std::optional<AccessibleRef> printerTab = a11y.waitFor(*window, QStringLiteral("page tab"), QStringLiteral("Printer"), kWaitMs);
    QVERIFY(printerTab);
    QTRY_VERIFY_WITH_TIMEOUT(a11y.hasState(*printerTab, AccessibleState::Showing), kWaitMs);
    QVERIFY(click(*printerTab));
    std::optional<AccessibleRef> failed;
    // The entry's name has to start with the title, and anything it adds after that is ignored.
    // Showing is asked for as well, because the entry is clicked at its place on the screen.
    QTRY_VERIFY_WITH_TIMEOUT((failed = a11y.findIf(*window, [&a11y](const AccessibleRef &node) {
                                  return a11y.roleName(node) == QLatin1String("list item")
                                      && a11y.name(node).startsWith(QLatin1String("Statement"))
                                      && a11y.hasState(node, AccessibleState::Showing);
                              })),
                             kWaitMs);
    const std::optional<AccessibleRef> retry = a11y.find(*window, QStringLiteral("push button"), QStringLiteral("Retry"));
    QVERIFY(retry);
    // Enabled while a failed job is listed; the end of this test expects it to be disabled once
    // the list is empty.
    QVERIFY(a11y.hasState(*retry, AccessibleState::Sensitive));
    QTest::qWait(300);
    saveJourneyScreenshot(QStringLiteral("day-05-failed-job"));

    // Selected and looked at with Space: the preview shows the job's first page.
    QVERIFY(click(*failed));
    // The selection is waited for before Space is sent, since the key goes to whatever has the
    // keyboard at that moment.
    QTRY_VERIFY_WITH_TIMEOUT(a11y.hasState(*failed, AccessibleState::Selected), kWaitMs);
    QVERIFY(keys({QStringLiteral("space")}));
    // The preview is the window that counts the job's pages, at its first.
    std::optional<AccessibleRef> preview;
    QTRY_VERIFY_WITH_TIMEOUT((preview = shownWindowWith(QStringLiteral("Page 1 of 2"))), kWaitMs);
    QImage screen;
    // Each try takes a new picture and asks for the preview's position again, so a window still
    // being drawn or moved gets another chance. Only pixels within the preview count, and there
    // must be more than a patch of 50 by 40 of them.
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(screen = saveJourneyScreenshot(QStringLiteral("day-06-preview")), a11y.extents(*preview), pageBlock) > 2000,
                             kWaitMs);
    QVERIFY(keys({QStringLiteral("Escape")}));
    QTRY_VERIFY_WITH_TIMEOUT(!shownWindowWith(QStringLiteral("Page 1 of 2")), kWaitMs);

    // The folder made, Retry delivers the job there and Failed Jobs is empty again.
    QVERIFY(QFile::remove(drive));
    // Drive, until now the name of the blocking file, becomes a folder with Outbox in it, so the
    // same destination path can now be used.
    QVERIFY(QDir().mkpath(outbox));
    QVERIFY(a11y.doAction(*retry, QStringLiteral("Press")));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(outbox).entryList(QDir::Files), QStringList {QStringLiteral("Statement.pdf")}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(failedJobs(), QStringList(), kWaitMs);
    // Unlike the search above, this one does not ask for Showing: the entry has to be gone from
    // the tree, not just out of sight.
    QTRY_VERIFY_WITH_TIMEOUT(!a11y.findIf(*window, [&a11y](const AccessibleRef &node) {
                                 return a11y.roleName(node) == QLatin1String("list item")
                                     && a11y.name(node).startsWith(QLatin1String("Statement"));
                             }),
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!a11y.hasState(*retry, AccessibleState::Sensitive), kWaitMs);
    QTest::qWait(300);
    saveJourneyScreenshot(QStringLiteral("day-07-retried"));
}

std::optional<AccessibleRef> Test_e2e_day::waitForWindow(const QString &title) const
{
    return m_a11y->waitForShownWindow(title, kWaitMs);
}

// Looks once and does not wait, so callers that expect a window to close poll it.
bool Test_e2e_day::windowShown(const QString &title) const
{
    return m_a11y->shownWindow(title).has_value();
}

// Goes through the top-level windows of the applications on the accessibility bus and passes over
// hidden ones, even if they hold the name. It returns the window and not the node, because the
// caller needs the window's extents.
std::optional<AccessibleRef> Test_e2e_day::shownWindowWith(const QString &name) const
{
    for (const AccessibleRef &application : m_a11y->applications()) {
        for (const AccessibleRef &top : m_a11y->children(application)) {
            if (m_a11y->hasState(top, AccessibleState::Showing) && m_a11y->find(top, QString(), name))
                return top;
        }
    }
    return std::nullopt;
}

// False stands alike for a tool that could not be started, ran out of time, crashed or reported an
// error.
bool Test_e2e_day::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool Test_e2e_day::keys(const QStringList &names) const
{
    // No window is named, so the keys go to the one that has the focus; callers first make sure
    // that it is the right one.
    return xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
}

bool Test_e2e_day::click(const AccessibleRef &node) const
{
    // A node without a usable position makes the click fail instead of sending it to some other
    // place.
    const QList<int> box = m_a11y->extents(node);
    if (box.size() != 4)
        return false;
    // Aims at the middle of the node: a box at 100, 50 of size 80 by 20 is clicked at 140, 60.
    return xdotool({QStringLiteral("mousemove"), QString::number(box[0] + box[2] / 2), QString::number(box[1] + box[3] / 2),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// Prints a node before its children and indents by two spaces a level, so the log reads as a tree.
void Test_e2e_day::dump(const AccessibleRef &node, int depth) const
{
    qInfo().noquote() << QString(depth * 2, QLatin1Char(' ')) << m_a11y->roleName(node) << m_a11y->name(node)
                      << m_a11y->actions(node);
    for (const AccessibleRef &child : m_a11y->children(node))
        dump(child, depth + 1);
}

void Test_e2e_day::aWebPageIsCapturedOnTheDesktop()
{
    E2EWorld &world = *m_world;
    // The process is the one started for the second time in the first slot, so the check below
    // covers the whole day's printing, previewing and retrying.
    const qint64 pid = world.instance().processId();
    QVERIFY(pid > 0);
    // On Linux this file lists what is mapped into the process, and Mesa's graphics drivers are
    // libraries whose names end in _dri.so.
    const auto mapsGraphicsDriver = [pid] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("_dri.so");
    };
    // A day without a capture never loads the graphics driver: the web engine's shared contexts
    // are made with its first page.
    QVERIFY(!mapsGraphicsDriver());

    const QString page = m_folders->filePath(QStringLiteral("documents/Timetable.html"));
    // The page's title has to come back as the name of the PDF, and the sentence in its body as
    // text in it.
    QVERIFY(test_support::writeFile(page, "<!DOCTYPE html><html><head><title>Timetable</title></head>"
                            "<body><h1>Autumn timetable</h1><p>Departures every hour.</p></body></html>"));
    QByteArray output;
    QCOMPARE(world.runProgram({QStringLiteral("print-web"), QUrl::fromLocalFile(page).toString()}, &output), 0);
    // The path is taken from the last line of the output, so lines printed before it do no harm.
    const QString pdf = QString::fromLocal8Bit(output.trimmed().split('\n').constLast());
    QVERIFY2(pdf.endsWith(QLatin1String("/Timetable.pdf")), output.constData());
    QProcess text;
    // The dash makes pdftotext write to standard output instead of a file beside the PDF.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(kWaitMs));
    QVERIFY(text.readAllStandardOutput().contains("Departures every hour."));
}

// The day needs a print server of its own and xdotool besides the X server: without them the whole
// program is skipped (exit 77).
int main(int argc, char **argv)
{
    if (const QString why = PrivateCups::cannotRun(); !why.isEmpty()) {
        fprintf(stderr, "SKIP: %s\n", qPrintable(why));
        return 77;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        fprintf(stderr, "SKIP: xdotool is not installed (scripts/setup.sh --test)\n");
        return 77;
    }
    // Declared before the application object, so it is destroyed after it and the display outlasts
    // its client.
    PrivateXServer desktop;
    if (!desktop.start()) {
        fprintf(stderr, "SKIP: no X server could be started (Xvfb, scripts/setup.sh --test)\n");
        return 77;
    }
    // Both variables are read when QGuiApplication is constructed, so they have to be set before
    // it.
    qputenv("DISPLAY", desktop.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Drawing text into the PDFs needs Qt's fonts and so a GUI application, not just a core one.
    QGuiApplication application(argc, argv);
    Test_e2e_day test(desktop.display());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_day.moc"
