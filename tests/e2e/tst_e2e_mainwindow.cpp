/*
 * Takes the program's main window through one long session, with key presses and mouse moves sent
 * by xdotool and widgets found over the accessibility bus. The steps build on each other: the
 * destination "Scans" is created, set up, given a job, renamed, moved, exported, removed, imported
 * again and given an icon. Input goes to whatever has the keyboard or lies under the pointer, so a
 * step waits for its visible result before the next one begins. Results are also checked outside
 * the window, in the delivered PDF, in an exported settings file and in the pixels of a
 * screenshot.
 */
#include <QtTest>

#include "desktopsession.h"
#include "driverinstall.h"
#include "e2efixture.h"
#include "support/atspi.h"
#include "support/currentuser.h"
#include "support/textpdfs.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;

} // namespace

// A user's session with the real program's main window on an X server of the test's own, found
// and used over the accessibility bus as assistive technology and people find it: by role and by
// the text shown.
class Test_e2e_mainwindow : public QObject
{
    Q_OBJECT

public:
    // The display is passed both to the program, through the world, and to each xdotool run, so
    // that input lands on the screen where the window is.
    explicit Test_e2e_mainwindow(const QString &display) : m_display(display) { }

private slots:
    void init();
    void cleanup();

    void aDayWithTheDestinationEditor();

private:
    QString folder(const QString &name) const { return m_folders->filePath(name); }
    QDBusMessage callScripting(const QString &method, const QVariantList &arguments = {}) const;
    void dump(const AccessibleRef &node, int depth = 0) const;
    // Every window's widgets as assistive technology reads them, for the log of a failed step.
    void dumpTop() const;
    QByteArray pdfInfo(const QString &file) const;
    // The attributes of the destination of that name in a settings file; empty when there is none.
    QVariantMap destinationNamed(const QString &settingsFile, const QString &name) const;
    bool xdotool(const QStringList &arguments) const;
    // A point of the node on the screen: across its middle, down the given part of its height.
    QPoint pointIn(const AccessibleRef &node, double down) const;
    bool click(const AccessibleRef &node) const;
    // Presses the left button on one node, moves as a hand does and lets go over the other.
    bool drag(const AccessibleRef &from, const AccessibleRef &to, double down) const;
    // Where the destination's row is on the screen (-1 when it is not listed).
    int rowTop(const AccessibleRef &window, const QString &name) const;
    // Key presses as a user types them, to the window that has the keyboard (xdotool's names).
    bool keys(const QStringList &names) const;
    // Text typed as a user types it.
    bool type(const QString &text) const;

    QString m_display;
    // Null when init() skipped the test, which cleanup() checks for.
    std::unique_ptr<E2EWorld> m_world;
    std::unique_ptr<AccessibilityBus> m_a11y;
    // Holds the installed driver and the exported settings files. cleanup() leaves it alone; it
    // goes when the next init() replaces it or the test object ends.
    std::unique_ptr<QTemporaryDir> m_folders;
};

void Test_e2e_mainwindow::init()
{
    // Looked for before anything is made, so that a skip leaves nothing to shut down.
    for (const char *tool : {"xdotool", "pdfinfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/setup.sh --test)").arg(QString::fromLatin1(tool))));
    }
    m_folders = std::make_unique<QTemporaryDir>();
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
    // The address exists only once the bus has been started.
    m_a11y = std::make_unique<AccessibilityBus>(m_world->busAddress());
    QVERIFY(m_a11y->isValid());
    // The display and the driver's folder are set here because the test starts the instance later,
    // with both already in place.
    m_world->setDisplay(m_display);
    QVERIFY(installDriverUnder(m_folders->filePath(QStringLiteral("driver")), kWaitMs));
    m_world->setDriverRoot(m_folders->filePath(QStringLiteral("driver")));
}

void Test_e2e_mainwindow::cleanup()
{
    if (!m_world)
        return;
    // The screenshot and the widget tree need the windows still open, so they are taken before the
    // instances are finished.
    if (QTest::currentTestFailed()) {
        saveJourneyScreenshot(QStringLiteral("failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        dumpTop();
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    }
    const QString problem = m_world->finishInstances();
    m_world.reset();
    m_a11y.reset();
    // Last, because a failing QVERIFY2 returns and would skip the resets above.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Blocks until the reply or the time limit. A failure comes back as a message of type error and
// not as an exception, so the caller has to check the type.
QDBusMessage Test_e2e_mainwindow::callScripting(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.mendrel.Tolvaran"), QStringLiteral("/com/mendrel/Tolvaran"),
                                                       QStringLiteral("com.mendrel.Tolvaran.Scripting"), method);
    call.setArguments(arguments);
    return m_world->bus().call(call, QDBus::Block, kWaitMs);
}

// One xdotool run presses the names in order, 80 ms apart; a name such as "ctrl+a" is pressed as a
// chord. True means only that the keys were sent, not that the program has dealt with them, so
// callers wait for the effect.
bool Test_e2e_mainwindow::keys(const QStringList &names) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
    return tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool Test_e2e_mainwindow::type(const QString &text) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    // The text is a single argument with no shell in between, so spaces and characters such as %
    // arrive as written.
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    return tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Goes down the tree depth first and indents each level by two spaces.
void Test_e2e_mainwindow::dump(const AccessibleRef &node, int depth) const
{
    qInfo().noquote() << QString(depth * 2, QLatin1Char(' ')) << m_a11y->roleName(node) << m_a11y->name(node)
                      << m_a11y->actions(node);
    for (const AccessibleRef &child : m_a11y->children(node))
        dump(child, depth + 1);
}

void Test_e2e_mainwindow::aDayWithTheDestinationEditor()
{
    E2EWorld &world = *m_world;
    AccessibilityBus &a11y = *m_a11y;
    QVERIFY(world.startInstance());

    // The bus's preferences command opens the window at the destination list.
    QCOMPARE(callScripting(QStringLiteral("SnowPreferences")).type(), QDBusMessage::ReplyMessage);
    const std::optional<AccessibleRef> window = a11y.waitFor(QStringLiteral("frame"), QStringLiteral("Tolvaran"), kWaitMs);
    QVERIFY(window);
    const std::optional<AccessibleRef> add = a11y.waitFor(*window, QStringLiteral("button menu"), QStringLiteral("Add"), kWaitMs);
    QVERIFY(add);
    // A widget can be in the tree before it is on the screen, so being found is not enough.
    QTRY_VERIFY_WITH_TIMEOUT(a11y.hasState(*add, AccessibleState::Showing), kWaitMs);
    // A field of another page: it is in the tree but not showing, which proves that the window
    // opened at the destinations and not at its general settings.
    const std::optional<AccessibleRef> generalField = a11y.find(*window, QStringLiteral("check box"), QStringLiteral("Open the chooser at the mouse pointer"));
    QVERIFY(generalField);
    QVERIFY(!a11y.hasState(*generalField, AccessibleState::Showing));
    saveJourneyScreenshot(QStringLiteral("journey-01-destinations"));

    // A folder destination by kind: the Add menu's Folder, named at the prompt.
    QVERIFY(keys({QStringLiteral("alt+a")}));
    // Gives the menu time to open and take the keyboard; a Down sent too early would go to the
    // window behind it.
    QTest::qWait(500);
    // Opened by the keyboard, the menu has no current item yet: Down makes the first one current.
    QVERIFY(keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    const std::optional<AccessibleRef> prompt = a11y.waitFor(QStringLiteral("dialog"), QString(), kWaitMs);
    QVERIFY(prompt);
    saveJourneyScreenshot(QStringLiteral("journey-02-prompt"));
    QVERIFY(type(QStringLiteral("Scans")));
    QVERIFY(keys({QStringLiteral("Return")}));
    // Not const, because the row is looked up again after the undo, the move and the import
    // instead of relying on the earlier reference.
    std::optional<AccessibleRef> cell = a11y.waitFor(*window, QStringLiteral("cell"), QStringLiteral("Scans"), kWaitMs);
    QVERIFY(cell);

    // Its file names and compression, in the properties beside the list.
    const std::optional<AccessibleRef> pattern = a11y.waitFor(*window, QStringLiteral("text"), QStringLiteral("File name:"), kWaitMs);
    QVERIFY(pattern);
    // The pattern a new destination starts with. Waiting for it keeps the typing below from
    // running into the field while it is still being filled.
    QTRY_COMPARE_WITH_TIMEOUT(a11y.text(*pattern), QStringLiteral("Output-%t.pdf"), kWaitMs);
    QVERIFY(a11y.grabFocus(*pattern));
    // Selects the old pattern, so that the typed one replaces it instead of being added to it.
    QVERIFY(keys({QStringLiteral("ctrl+a")}));
    QVERIFY(type(QStringLiteral("Scan-%t.pdf")));
    QVERIFY(keys({QStringLiteral("Return")}));
    const std::optional<AccessibleRef> compress = a11y.find(*window, QStringLiteral("check box"), QStringLiteral("Compress the PDF"));
    QVERIFY(compress);
    // Toggle would switch off a box that is already on, so it is used only when the box is
    // unchecked.
    if (!a11y.hasState(*compress, AccessibleState::Checked))
        QVERIFY(a11y.doAction(*compress, QStringLiteral("Toggle")));
    QTRY_VERIFY_WITH_TIMEOUT(a11y.hasState(*compress, AccessibleState::Checked), kWaitMs);
    saveJourneyScreenshot(QStringLiteral("journey-03-properties"));

    // A job without a destination: the chooser asks, the new destination takes it.
    const QString job = currentUserName() + QStringLiteral("-D3F2UG-Report.pdf");
    // The information has a title and no NAME line, so nothing in it picks a destination.
    QVERIFY(world.writeJob(job, "TITLE=Report\n"));
    // Puts a real one-page PDF under the job's name, which the compression needs to have something
    // to read.
    QVERIFY(test_support::writeTextPdf(QDir(world.spoolDir()).filePath(job), {QStringLiteral("Receipt")}));
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}), 0);
    const std::optional<AccessibleRef> chooser = a11y.waitFor(QString(), QStringLiteral("Choose Destination"), kWaitMs);
    QVERIFY(chooser);
    QVERIFY(a11y.waitFor(*chooser, QStringLiteral("list item"), QStringLiteral("Scans"), kWaitMs));
    saveJourneyScreenshot(QStringLiteral("journey-04-chooser"));
    // The letter picks Scans by its first character, and Return confirms it.
    QVERIFY(keys({QStringLiteral("s"), QStringLiteral("Return")}));
    // The name proves both the choice and the edit: the pattern Scan-%t.pdf with the title Report
    // gives Scan-Report.pdf, while the starting pattern would have given Output-Report.pdf.
    const QString delivered = QDir(world.desktopDir()).filePath(QStringLiteral("Scan-Report.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(delivered), kWaitMs);
    // Waits until no hidden working file is left on the Desktop before the delivered one is read.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(world.desktopDir()).entryList(QDir::Hidden | QDir::Files).join(QLatin1Char(' ')).contains(QLatin1String(".tolvaran-")), kWaitMs);
    // Compressed on the way: the delivered file was written by Ghostscript.
    QVERIFY2(pdfInfo(delivered).contains("Ghostscript"), pdfInfo(delivered).constData());

    // Renamed in place, then the rename undone.
    QVERIFY(click(*cell));
    // F2 opens the row's name for editing, and ctrl+a selects it whole so that the typing replaces
    // it.
    QVERIFY(keys({QStringLiteral("F2"), QStringLiteral("ctrl+a")}));
    QVERIFY(type(QStringLiteral("Receipts")));
    QVERIFY(keys({QStringLiteral("Return")}));
    QVERIFY(a11y.waitFor(*window, QStringLiteral("cell"), QStringLiteral("Receipts"), kWaitMs));
    saveJourneyScreenshot(QStringLiteral("journey-05-renamed"));
    QVERIFY(keys({QStringLiteral("ctrl+z")}));
    cell = a11y.waitFor(*window, QStringLiteral("cell"), QStringLiteral("Scans"), kWaitMs);
    QVERIFY(cell);
    // The new name must be gone as well; otherwise the undo would have added a row instead of
    // renaming one.
    QVERIFY(!a11y.find(*window, QStringLiteral("cell"), QStringLiteral("Receipts")));

    // Dragged below the last destination.
    const std::optional<AccessibleRef> last = a11y.find(*window, QStringLiteral("cell"), QStringLiteral("Copy to Desktop"));
    QVERIFY(last);
    // Lets go at nine tenths of the row's height, well below its middle, so that the drop falls
    // after the row and not before it.
    QVERIFY(drag(*cell, *last, 0.9));
    // Both rows are looked up afresh at each poll. While Scans is not listed its top is -1, which
    // cannot be greater than the other's, so a missing row does not pass as a moved one.
    QTRY_VERIFY_WITH_TIMEOUT(rowTop(*window, QStringLiteral("Scans")) > rowTop(*window, QStringLiteral("Copy to Desktop")), kWaitMs);
    saveJourneyScreenshot(QStringLiteral("journey-06-reordered"));

    // Exported, removed, imported: it comes back whole.
    const QString exported = folder(QStringLiteral("Mine.tolvaran-settings"));
    QVERIFY(keys({QStringLiteral("alt+f")}));
    // As with the Add menu, the File menu needs a moment before the letter reaches it.
    QTest::qWait(500);
    QVERIFY(keys({QStringLiteral("e")}));
    QVERIFY(a11y.waitFor(QStringLiteral("dialog"), QString(), kWaitMs));
    QTest::qWait(500);
    // Replaces whatever name the file dialog suggests with the full path, so the folder it opened
    // in does not matter.
    QVERIFY(keys({QStringLiteral("ctrl+a")}));
    QVERIFY(type(exported));
    QVERIFY(keys({QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(exported), kWaitMs);
    cell = a11y.find(*window, QStringLiteral("cell"), QStringLiteral("Scans"));
    QVERIFY(cell);
    // Selects the row, since Remove has no other way to be told which destination is meant.
    QVERIFY(click(*cell));
    const std::optional<AccessibleRef> remove = a11y.find(*window, QStringLiteral("push button"), QStringLiteral("Remove"));
    QVERIFY(remove);
    QVERIFY(a11y.doAction(*remove, QStringLiteral("Press")));
    // The row must be gone before the import, or the search for it afterwards could find the old
    // one and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!a11y.find(*window, QStringLiteral("cell"), QStringLiteral("Scans")), kWaitMs);
    QVERIFY(keys({QStringLiteral("alt+f")}));
    QTest::qWait(500);
    QVERIFY(keys({QStringLiteral("i")}));
    QVERIFY(a11y.waitFor(QStringLiteral("dialog"), QString(), kWaitMs));
    QTest::qWait(500);
    QVERIFY(keys({QStringLiteral("ctrl+a")}));
    QVERIFY(type(exported));
    QVERIFY(keys({QStringLiteral("Return")}));
    cell = a11y.waitFor(*window, QStringLiteral("cell"), QStringLiteral("Scans"), kWaitMs);
    QVERIFY(cell);
    const QString again = folder(QStringLiteral("Again.tolvaran-settings"));
    // A second export, made from the command line into another file, shows what is stored and not
    // only what the window displays.
    QCOMPARE(world.runProgram({QStringLiteral("export"), again}), 0);
    const QVariantMap scans = destinationNamed(again, QStringLiteral("Scans"));
    QCOMPARE(scans.value(QStringLiteral("type")).toString(), QStringLiteral("F"));
    QCOMPARE(scans.value(QStringLiteral("name_pattern")).toString(), QStringLiteral("Scan-%t.pdf"));
    QCOMPARE(scans.value(QStringLiteral("do_compress")).toBool(), true);
    // The folder is stored as a URL and compared as a local path; the slash at the end is part of
    // the expected value.
    QCOMPARE(QUrl(scans.value(QStringLiteral("config")).toMap().value(QStringLiteral("output_dir")).toString()).toLocalFile(),
             world.desktopDir() + QLatin1Char('/'));
    saveJourneyScreenshot(QStringLiteral("journey-07-imported"));

    // An icon pasted from another program's clipboard, shown in the chooser.
    QImage icon(64, 64, QImage::Format_RGB32);
    // A pure magenta that the window's own drawing is not expected to use, so that the icon can be
    // counted in the screenshot by exact colour.
    icon.fill(QColor(255, 0, 255));
    offerClipboardImage(icon);
    QVERIFY(click(*cell));
    const std::optional<AccessibleRef> paste = a11y.find(*window, QStringLiteral("push button"), QStringLiteral("Paste Icon"));
    QVERIFY(paste);
    // Not doAction as with the other buttons: the image is offered from the test's side, which has
    // to stay free to answer while the program pastes.
    QVERIFY(a11y.doActionLater(*paste, QStringLiteral("Press")));
    const std::optional<AccessibleRef> clearIcon = a11y.find(*window, QStringLiteral("push button"), QStringLiteral("Clear Icon"));
    QVERIFY(clearIcon);
    // The button can be used only once there is an icon to clear, so this is the sign that the
    // paste has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(a11y.hasState(*clearIcon, AccessibleState::Sensitive), kWaitMs);
    const QString second = currentUserName() + QStringLiteral("-D3F2UG-Second.pdf");
    QVERIFY(world.writeJob(second, "TITLE=Second\n"));
    QVERIFY(test_support::writeTextPdf(QDir(world.spoolDir()).filePath(second), {QStringLiteral("Second")}));
    QCOMPARE(world.runProgram({QStringLiteral("--trigger")}), 0);
    // The chooser of this job: the one on the screen.
    std::optional<AccessibleRef> item;
    // The first job's chooser may still be in the tree though hidden, so a row named Scans counts
    // only when it is showing. The assignment inside the condition keeps the row that was found
    // for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((item = a11y.findIf(*a11y.waitFor(QString(), QStringLiteral("Choose Destination"), kWaitMs),
                                                 [&](const AccessibleRef &node) {
                                                     return a11y.name(node) == QLatin1String("Scans")
                                                            && a11y.hasState(node, AccessibleState::Showing);
                                                 })),
                             kWaitMs);
    // Leaves time for the chooser to be painted; the accessibility tree can be ready before the
    // pixels are.
    QTest::qWait(500);
    const QImage screen = saveJourneyScreenshot(QStringLiteral("journey-08-chooser-icon"));
    const QList<int> box = a11y.extents(*item);
    // Guards the indexing below, which needs left, top, width and height.
    QCOMPARE(box.size(), 4);
    int magenta = 0;
    // Counts within the row alone. The box is in screen coordinates and indexes the picture
    // directly, so the screenshot must start at the screen's top left corner.
    for (int y = box[1]; y < box[1] + box[3]; ++y)
        for (int x = box[0]; x < box[0] + box[2]; ++x)
            magenta += screen.pixelColor(x, y) == QColor(255, 0, 255);
    // More than a solid square of 20 by 20, which has exactly 400 pixels; one of 24 by 24 gives
    // 576 and passes. Blended edge pixels do not count.
    QVERIFY2(magenta > 400, qPrintable(QString::number(magenta)));
    // Closes the chooser without choosing, so that it is not left open when the instance is told
    // to finish.
    QVERIFY(keys({QStringLiteral("Escape")}));
}

// Fetches all destinations, as no predicate is given, and returns the first whose name is equal. A
// failed fetch counts as an empty list, so it gives the same empty map as an unknown name. The
// dictionary is built while the context the record came from still exists.
QVariantMap Test_e2e_mainwindow::destinationNamed(const QString &settingsFile, const QString &name) const
{
    const std::unique_ptr<ManagedObjectContext> context = makeAuxManagedObjectContext(settingsFile);
    const std::optional<QList<ManagedObject *>> records = context->fetch(QStringLiteral("Destination"), nullptr);
    for (ManagedObject *record : records.value_or(QList<ManagedObject *>())) {
        if (record->valueForKey(QStringLiteral("name")).toString() == name)
            return record->objectAsDictionary();
    }
    return {};
}

// Empty when the tool does not finish, so a caller that searches the output fails there instead of
// stopping here.
QByteArray Test_e2e_mainwindow::pdfInfo(const QString &file) const
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {file});
    return tool.waitForFinished(kWaitMs) ? tool.readAllStandardOutput() : QByteArray();
}

bool Test_e2e_mainwindow::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    // waitForFinished() is also false when the tool could not be started, so that case comes back
    // as false too.
    return tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A box of left 100, top 200, width 80 and height 30 with down 0.9 gives (140, 227). Without a box
// the result is the null point, which callers take as "not on the screen"; the screen's corner (0,
// 0) would read the same.
QPoint Test_e2e_mainwindow::pointIn(const AccessibleRef &node, double down) const
{
    const QList<int> box = m_a11y->extents(node);
    if (box.size() != 4)
        return {};
    return {box[0] + box[2] / 2, box[1] + int(box[3] * down)};
}

// Moves and clicks in one xdotool run, so nothing comes between the two.
bool Test_e2e_mainwindow::click(const AccessibleRef &node) const
{
    const QPoint point = pointIn(node, 0.5);
    return !point.isNull()
           && xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool Test_e2e_mainwindow::drag(const AccessibleRef &from, const AccessibleRef &to, double down) const
{
    const QPoint start = pointIn(from, 0.5);
    const QPoint end = pointIn(to, down);
    // Checked before the button goes down, so that a missing node does not leave it pressed.
    if (start.isNull() || end.isNull())
        return false;
    if (!xdotool({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()), QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    // In steps, as a hand moves: the drag starts once the pointer has gone the start distance.
    for (int step = 1; step <= 10; ++step) {
        // Reckoned from the start each time, multiplying before dividing, so rounding does not add
        // up and the tenth step lands exactly on the end. From 100 to 227, the third step is 100 +
        // 381 / 10, which is 138.
        const QPoint at = start + (end - start) * step / 10;
        if (!xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}))
            return false;
        // Spaces the moves out, so that the program sees a movement and not one jump.
        QTest::qWait(60);
    }
    // Lets the list settle on the place for the drop before the button is released.
    QTest::qWait(200);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// A larger value is lower on the screen. The search does not wait, so callers poll it.
int Test_e2e_mainwindow::rowTop(const AccessibleRef &window, const QString &name) const
{
    const std::optional<AccessibleRef> cell = m_a11y->find(window, QStringLiteral("cell"), name);
    const QList<int> box = cell ? m_a11y->extents(*cell) : QList<int>();
    return box.size() == 4 ? box[1] : -1;
}

// Takes in every application on the bus, not only the program, so a window that got in the way
// shows up in the log too.
void Test_e2e_mainwindow::dumpTop() const
{
    for (const AccessibleRef &application : m_a11y->applications())
        for (const AccessibleRef &top : m_a11y->children(application))
            dump(top);
}

// Used in place of Qt's own main macros, because the test object has to be constructed with a
// display.
TOLVARAN_DESKTOP_TEST_MAIN(Test_e2e_mainwindow)
#include "tst_e2e_mainwindow.moc"
