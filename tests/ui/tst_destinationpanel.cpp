/*
 * Exercises the destination chooser on two levels. Tables feed the static calculations (grid
 * shape, panel size, panel frame) directly, while the other tests open a real DestinationPanel and
 * drive it with keys, mouse clicks and store changes. Because chooseDestination() blocks in its
 * own event loop, a test first arms a timer through whenShown(), then makes the blocking call. The
 * timer's callback acts on the open panel, copies what it sees into locals of the test and ends
 * the choice; the comparisons follow once the call has returned. init() and cleanup() give each
 * data row its own settings, store and panel.
 */
#include <QtTest>

#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"
#include "support/throwawayfolders.h"
#include "ui/destinationpanel.h"
#include "ui/destinationpanelview.h"
#include "ui/myapplicationdelegate.h"
#include "ui/windowoperations.h"

#include <QCheckBox>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

// QTest::addColumn and QFETCH carry values by metatype, so the types used as table columns are
// declared here, at global scope as the macro requires.
Q_DECLARE_METATYPE(DestinationChoice)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace QTest {
// QCOMPARE calls this to print both values when a comparison fails. It has to be declared before
// the first QCOMPARE of a DestinationChoice, or the failure message would show no values.
template <>
char *toString(const DestinationChoice &choice)
{
    // Indexed by the numeric value of choice.answer, so the texts must stay in the order of that
    // enum, and a new answer needs a text here.
    static const char *const answers[] = {"chosen", "dismissed", "postponed"};
    // QtTest frees the returned text with delete[], which is what qstrdup's allocation calls for;
    // returning the QByteArray's own buffer would leave a dangling pointer. A chosen answer with
    // collect set and destination d1 reads "chosen to collect d1".
    return qstrdup(QByteArray(answers[int(choice.answer)])
                       .append(choice.collect ? " to collect " : " ")
                       .append(choice.destination.toUtf8())
                       .constData());
}
} // namespace QTest

namespace {

// Runs act as soon as the condition holds (checked on every pass of the loop that runs meanwhile).
void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> act)
{
    // The context owns the timer: if the condition never holds, the timer goes when the context is
    // destroyed, which for the panel happens in cleanup().
    auto *timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition = std::move(condition), act = std::move(act)] {
        if (!condition())
            return;
        // Stopped before act runs, because act may itself spin an event loop (a nested chooser,
        // for one), and a timer still running would then start act a second time.
        timer->stop();
        // The running lambda, with the act it holds, belongs to the timer's connection. Deleting
        // the timer directly would destroy them in mid-call, so deletion waits until control is
        // back in the event loop.
        timer->deleteLater();
        act();
    });
    // Returns at once, and act runs later from the event loop. Whatever act captures by reference
    // must therefore still be alive then; the tests manage this by blocking in chooseDestination()
    // in the same scope as their locals.
    timer->start();
}

// Runs act on the open chooser as soon as it is shown (chooseDestination blocks until it closes).
void whenShown(DestinationPanel &panel, std::function<void()> act)
{
    // Must be called before chooseDestination(), since nothing after that call runs until the
    // choice has ended. Both conditions are asked for, so that input goes to a window that is on
    // screen and has a choice open to receive it.
    whenTrue(&panel, [&panel] { return panel.isVisible() && panel.isChoosing(); }, std::move(act));
}

} // namespace

class Test_destinationpanel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each test and each of its data rows, and a slot ending in _data fills the table for the slot
    // of the same name without the ending.
    void initTestCase();
    void init();
    void cleanup();

    void gridShape_data();
    void gridShape();
    void panelFrame_data();
    void panelFrame();

    void keys_data();
    void keys();
    void builtChooserHasTheGridSize_data();
    void builtChooserHasTheGridSize();
    void tallChooserKeepsItsColumnsAndScrollsToTheSelection();
    void onlyMenuDestinationsInMenuOrder();
    void arrivalPointIsUsedOnceWhenFollowingTheMouse();
    void everyChoiceStartsEmptyAndRaised();
    void secondChooserIsNeverOpenedInsideTheFirst();
    void badDestinationsAreShownSanely();
    void screenshotOfFiveDestinations();
    void changesWhileOpenShowAtOnce();

private:
    // Adds a destination to the store (in_menu unless told otherwise).
    void addDestination(const QString &recid, const QString &name, qint64 order, bool inMenu = true);
    // Adds recids d0, d1 and so on, with the index as menu order, so the cell at index i answers
    // with "di".
    void addDestinations(int count);

    // Shared by all rounds, and removed with its contents when the test object is destroyed.
    QTemporaryDir m_root;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<MYApplicationDelegate> m_shell;
    // The panel doesn't hold this pointer itself; it gets the context through the callable passed
    // to it in init().
    std::unique_ptr<ManagedObjectContext> m_context;
    std::unique_ptr<DestinationPanel> m_panel;
    // Counts the calls of the preferences callback within one round; keys() compares it with the
    // table.
    int m_preferencesShown = 0;
};

// Runs before the first init(), so the folders are redirected before any settings, shell or store
// is created. If the temporary folder could not be made, the failure here keeps QtTest from
// running the tests at all.
void Test_destinationpanel::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

void Test_destinationpanel::init()
{
    // init() runs again for each data row, so the number gives each row files of its own:
    // settings-1.conf for the first, settings-2.conf for the next. Without it, a maxcount or
    // destination left by one row would be found by the following one.
    static int round = 0;
    ++round;
    m_settings = std::make_unique<Settings>(m_root.filePath(QStringLiteral("settings-%1.conf").arg(round)));
    // The shell is built on the settings, and the panel on the shell and the context, so the four
    // have to be created in this order.
    m_shell = MYApplicationDelegate::create<MYApplicationDelegate>(*m_settings);
    // The starting limit of five columns. The moves expected in keys_data() depend on it, for
    // example Down going from index 1 to index 6; tests that need another limit set it themselves
    // before opening the chooser.
    m_settings->setValue(QStringLiteral("maxcount"), 5);
    m_context = makeAuxManagedObjectContext(m_root.filePath(QStringLiteral("destinations-%1.tolvaran-settings").arg(round)));
    m_panel = std::make_unique<DestinationPanel>([this] { return m_context.get(); }, *m_shell);
    m_preferencesShown = 0;
    // The panel must already be hidden when it asks for the preferences. A failed QVERIFY returns
    // from this callback before the count, so the count in keys() comes out wrong as well.
    m_panel->setShowPreferences([this] {
        QVERIFY(!m_panel->isVisible());
        ++m_preferencesShown;
    });
}

void Test_destinationpanel::cleanup()
{
    // Torn down in the reverse order of init(): the panel was given the shell and reads m_context
    // through its callable, and the shell was given the settings, so each goes before what it was
    // built on.
    m_panel.reset();
    m_context.reset();
    m_shell.reset();
    m_settings.reset();
}

void Test_destinationpanel::addDestination(const QString &recid, const QString &name, qint64 order, bool inMenu)
{
    // Nothing here saves the store. The panel is handed this same context, so it sees the inserted
    // objects, and later edits of them, without a save.
    ManagedObject *record = m_context->insertNewObject(QStringLiteral("Destination"));
    // A failure returns from this helper only. The test is marked as failed, but the calling
    // method goes on.
    QVERIFY(record);
    record->setValueForKey(recid, QStringLiteral("recid"));
    record->setValueForKey(name, QStringLiteral("name"));
    record->setValueForKey(QStringLiteral("F"), QStringLiteral("type"));
    record->setValueForKey(order, QStringLiteral("order"));
    record->setValueForKey(inMenu, QStringLiteral("in_menu"));
}

void Test_destinationpanel::addDestinations(int count)
{
    // The initial letters matter to keys_data(): "paper" and "Print shop" share a letter in
    // different case, none of the names starts with r or z, and "Umbrella" is the only one with u.
    // Beyond nine the names repeat, so d9 is "Alpha" again, while the recids stay distinct.
    static const char *const names[] = {"Alpha", "Beta", "paper", "Print shop", "Scans", "Tax", "Umbrella", "Vault", "Work"};
    for (int i = 0; i < count; ++i)
        addDestination(QStringLiteral("d%1").arg(i), QString::fromLatin1(names[i % 9]), i);
}

void Test_destinationpanel::gridShape_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("maxcount");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QSize>("size");

    // A cell takes 128 in each direction and the panel adds 40 around the grid. Seven destinations
    // at five per row need two rows: 5 * 128 + 40 = 680 wide and 2 * 128 + 40 = 296 high.
    QTest::newRow("7 with 5") << 7 << qint64(5) << 5 << 2 << QSize(680, 296);
    QTest::newRow("5 with 5") << 5 << qint64(5) << 5 << 1 << QSize(680, 168);
    // Fewer destinations than the limit narrow the panel to their own number: 2 * 128 + 40 = 296.
    QTest::newRow("2 with 5") << 2 << qint64(5) << 2 << 1 << QSize(296, 168);
    // An empty chooser still gets the room of three cells in one row, 3 * 128 + 40 = 424 wide,
    // whatever the limit; the row with maxcount 0 further down expects the same.
    QTest::newRow("none") << 0 << qint64(5) << 3 << 1 << QSize(424, 168);
    QTest::newRow("11 with 5") << 11 << qint64(5) << 5 << 3 << QSize(680, 424);
    // A limit of zero or below counts as one column, so there is no division by zero and three
    // destinations stack up to 3 * 128 + 40 = 424 high.
    QTest::newRow("3 with maxcount 0: one column") << 3 << qint64(0) << 1 << 3 << QSize(168, 424);
    QTest::newRow("3 with maxcount -4: one column") << 3 << qint64(-4) << 1 << 3 << QSize(168, 424);
    QTest::newRow("none with maxcount 0") << 0 << qint64(0) << 3 << 1 << QSize(424, 168);
    QTest::newRow("4 with a huge maxcount") << 4 << qint64(1) << 1 << 4 << QSize(168, 552);
}

void Test_destinationpanel::gridShape()
{
    QFETCH(int, count);
    QFETCH(qint64, maxcount);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QSize, size);
    const DestinationPanel::GridShape shape = DestinationPanel::gridShape(count, maxcount);
    QCOMPARE(shape.columns, columns);
    QCOMPARE(shape.rows, rows);
    // The size is worked out from the shape just computed, so a wrong shape stops the test at the
    // lines above before it can show up as a wrong size.
    QCOMPARE(DestinationPanel::panelSize(shape), size);
}

void Test_destinationpanel::panelFrame_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::optional<QPoint>>("arrival");
    QTest::addColumn<int>("previousHeight");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1280, 800);
    const std::optional<QPoint> none;
    // Centring gives x = 1000 - 340 = 660 and y = 500 - 84 = 416. The right edge would then be at
    // 1340 on a screen 1280 wide, so the frame is pushed 60 to the left.
    QTest::newRow("centred on the arrival point") << QSize(680, 168) << std::optional(QPoint(1000, 500)) << 168 << screen
                                                  << QRect(660, 416, 680, 168).translated(-60, 0);
    // A change of height moves the frame by the difference from the previous height. Centring
    // gives y = 400 - 148 = 252, and 296 - 168 = 128 is added, which makes 380.
    QTest::newRow("grown by a row: 128 lower") << QSize(680, 296) << std::optional(QPoint(700, 400)) << 168 << screen
                                               << QRect(360, 252 + 128, 680, 296);
    // The same rule with a negative difference: 400 - 84 = 316, then 168 - 296 = -128, which gives
    // 188.
    QTest::newRow("shrunk by a row: 128 higher") << QSize(680, 168) << std::optional(QPoint(700, 400)) << 296 << screen
                                                 << QRect(360, 316 - 128, 680, 168);
    // Without an arrival point the frame sits in the middle of the area: (1280 - 424) / 2 = 428
    // and (800 - 168) / 2 = 316.
    QTest::newRow("no arrival: centred on the screen") << QSize(424, 168) << none << 168 << screen << QRect(428, 316, 424, 168);
    // Centring would put x at 1250 - 148 = 1102. The largest x that keeps the panel whole is 1280
    // - 296 = 984.
    QTest::newRow("off the right") << QSize(296, 168) << std::optional(QPoint(1250, 400)) << 168 << screen
                                   << QRect(984, 316, 296, 168);
    QTest::newRow("off the left") << QSize(296, 168) << std::optional(QPoint(10, 400)) << 168 << screen
                                  << QRect(0, 316, 296, 168);
    // Centring would put y at 790 - 84 = 706; it is held at 800 - 168 = 632.
    QTest::newRow("off the bottom") << QSize(296, 168) << std::optional(QPoint(600, 790)) << 168 << screen
                                    << QRect(452, 632, 296, 168);
    QTest::newRow("tall chooser near the top stays whole") << QSize(680, 424) << std::optional(QPoint(600, 20)) << 424 << screen
                                                           << QRect(260, 0, 680, 424);
    // A panel larger than the area cannot be kept whole by moving it. It starts at the area's edge
    // and its size is cut to fit, here from 680 to 640, while y stays at the centred 200 - 84 =
    // 116.
    QTest::newRow("wider than a small screen: cut, left edge") << QSize(680, 168) << std::optional(QPoint(300, 200)) << 168
                                                               << QRect(0, 0, 640, 480) << QRect(0, 116, 640, 168);
    // 1320 is the height of ten rows (10 * 128 + 40). It is cut to the 600 available and starts at
    // the top, while the width fits and is centred at (800 - 680) / 2 = 60.
    QTest::newRow("taller than a small screen: cut, top edge") << QSize(680, 1320) << none << 168 << QRect(0, 0, 800, 600)
                                                               << QRect(60, 0, 680, 600);
    // The area does not start at the origin: centring gives (1188, -54), and both coordinates are
    // raised to the area's own corner (1280, 32), not to zero.
    QTest::newRow("second screen with a panel on top") << QSize(424, 168) << std::optional(QPoint(1400, 30)) << 168
                                                        << QRect(1280, 32, 1024, 736) << QRect(1280, 32, 424, 168);
    // An empty area means there is nothing to keep the frame inside, so the centred position
    // stands even with a negative x: 100 - 212 = -112.
    QTest::newRow("no screen: as placed") << QSize(424, 168) << std::optional(QPoint(100, 100)) << 168 << QRect()
                                          << QRect(-112, 16, 424, 168);
}

void Test_destinationpanel::panelFrame()
{
    QFETCH(QSize, size);
    QFETCH(std::optional<QPoint>, arrival);
    QFETCH(int, previousHeight);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    const QRect frame = DestinationPanel::panelFrame(size, arrival, previousHeight, area);
    QCOMPARE(frame, expected);
    // An empty rectangle contains nothing, so the check is left out for the row without a screen.
    if (!area.isEmpty())
        QVERIFY(area.contains(frame));
}

// Each row lists words that keys() turns into input one after another: named keys, the two Shift
// chords, "close", "collect", "preferences", "double-click N" for the cell at index N, and plain
// letters. The last column is how often the preferences callback must have been called by the end.
void Test_destinationpanel::keys_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<DestinationChoice>("expected");
    QTest::addColumn<int>("preferences");

    // Alpha, Beta, paper, Print shop, Scans, Tax, Umbrella in 5 columns and 2 rows.
    const auto pick = [](int index) { return DestinationChoice::chosen(QStringLiteral("d%1").arg(index)); };
    QTest::newRow("Return picks the first") << 7 << QStringList {QStringLiteral("Return")} << pick(0) << 0;
    QTest::newRow("Enter picks too") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Enter")} << pick(1) << 0;
    QTest::newRow("Right moves by a cell") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Return")} << pick(2) << 0;
    QTest::newRow("Right stops at the last") << 3 << QStringList {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Return")} << pick(2) << 0;
    QTest::newRow("Left stops at the first") << 7 << QStringList {QStringLiteral("Left"), QStringLiteral("Return")} << pick(0) << 0;
    QTest::newRow("Left moves back") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Left"), QStringLiteral("Return")} << pick(1) << 0;
    // Index 1 plus a row of five is index 6, the last of seven.
    QTest::newRow("Down moves by a row") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")} << pick(6) << 0;
    // From index 3 a full row down would be index 8, past the end, so the move is cut to the last
    // cell, 6.
    QTest::newRow("Down stops at the last") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")} << pick(6) << 0;
    QTest::newRow("Down in one row stops at the last") << 3 << QStringList {QStringLiteral("Down"), QStringLiteral("Return")} << pick(2) << 0;
    // The first Down goes from 0 to 5, the second would reach 10 and stops at 6, and Up takes five
    // off again, leaving 1.
    QTest::newRow("Up moves back by a row") << 7 << QStringList {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("Return")} << pick(1) << 0;
    QTest::newRow("Up stops at the first") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Up"), QStringLiteral("Return")} << pick(0) << 0;
    // Matching ignores case and takes the first hit in menu order: "paper" at index 2 comes before
    // "Print shop" at 3.
    QTest::newRow("letter selects the first of its names") << 7 << QStringList {QStringLiteral("p"), QStringLiteral("Return")} << pick(2) << 0;
    QTest::newRow("capital letter, same") << 7 << QStringList {QStringLiteral("P"), QStringLiteral("Return")} << pick(2) << 0;
    // If letters were gathered into a prefix, "pr" would reach "Print shop" at index 3. Each
    // letter is looked up alone instead; none of the names starts with r, so the selection stays
    // at 2.
    QTest::newRow("no type-ahead: r alone") << 7 << QStringList {QStringLiteral("p"), QStringLiteral("r"), QStringLiteral("Return")} << pick(2) << 0;
    QTest::newRow("letter after moving") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("u"), QStringLiteral("Return")} << pick(6) << 0;
    QTest::newRow("unknown letter leaves the selection") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("z"), QStringLiteral("Return")} << pick(1) << 0;
    QTest::newRow("Escape dismisses") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Escape")} << DestinationChoice::dismissed() << 0;
    QTest::newRow("Escape dismisses an empty chooser") << 0 << QStringList {QStringLiteral("Escape")} << DestinationChoice::dismissed() << 0;
    // Return must leave an empty chooser open, so the Escape after it is what produces the
    // dismissed answer.
    QTest::newRow("Return in an empty chooser does nothing") << 0 << QStringList {QStringLiteral("Return"), QStringLiteral("Escape")}
                                                             << DestinationChoice::dismissed() << 0;
    QTest::newRow("closing dismisses") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("close")} << DestinationChoice::dismissed() << 0;
    QTest::newRow("Preferences postpones") << 7 << QStringList {QStringLiteral("preferences")} << DestinationChoice::postponed() << 1;
    // The keyboard focus starts on the grid; the first Tab reaches the collect box and the second
    // the preferences button, which Space presses. The order of the widgets in the tab chain is
    // thus part of what is checked.
    QTest::newRow("Preferences by the keyboard") << 7 << QStringList {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Space")} << DestinationChoice::postponed() << 1;
    const auto collect = [](int index) { return DestinationChoice::chosenToCollect(QStringLiteral("d%1").arg(index)); };
    QTest::newRow("Shift+Return collects") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("Shift+Return")} << collect(1) << 0;
    QTest::newRow("Shift+Enter collects") << 7 << QStringList {QStringLiteral("Shift+Enter")} << collect(0) << 0;
    QTest::newRow("Shift+Return in an empty chooser does nothing") << 0 << QStringList {QStringLiteral("Shift+Return"), QStringLiteral("Escape")}
                                                                   << DestinationChoice::dismissed() << 0;
    QTest::newRow("Collect box, then Return") << 7 << QStringList {QStringLiteral("Right"), QStringLiteral("collect"), QStringLiteral("Return")} << collect(1) << 0;
    // Toggled, the box hands the keyboard back to the grid, so Return picks at once.
    QTest::newRow("Collect box by the keyboard") << 7 << QStringList {QStringLiteral("Tab"), QStringLiteral("Space"), QStringLiteral("Return")} << collect(0) << 0;
    QTest::newRow("Collect box twice delivers") << 7 << QStringList {QStringLiteral("collect"), QStringLiteral("collect"), QStringLiteral("Return")} << pick(0) << 0;
    QTest::newRow("Preferences of an empty chooser") << 0 << QStringList {QStringLiteral("preferences")} << DestinationChoice::postponed() << 1;
    QTest::newRow("double click picks") << 7 << QStringList {QStringLiteral("double-click 3")} << pick(3) << 0;
}

void Test_destinationpanel::keys()
{
    QFETCH(int, count);
    QFETCH(QStringList, keys);
    QFETCH(DestinationChoice, expected);
    QFETCH(int, preferences);
    addDestinations(count);

    DestinationPanel &panel = *m_panel;
    whenShown(panel, [&panel, keys] {
        static const QHash<QString, Qt::Key> named = {
            {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter}, {QStringLiteral("Left"), Qt::Key_Left},   {QStringLiteral("Right"), Qt::Key_Right},
            {QStringLiteral("Up"), Qt::Key_Up},         {QStringLiteral("Down"), Qt::Key_Down},   {QStringLiteral("Escape"), Qt::Key_Escape}, {QStringLiteral("Tab"), Qt::Key_Tab},
            {QStringLiteral("Space"), Qt::Key_Space},
        };
        static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifier>> chords = {
            {QStringLiteral("Shift+Return"), {Qt::Key_Return, Qt::ShiftModifier}},
            {QStringLiteral("Shift+Enter"), {Qt::Key_Enter, Qt::ShiftModifier}},
        };
        // A word found in none of the lists below ends up typed letter by letter. A misspelt key
        // name in the table would therefore select by its letters rather than fail, so new words
        // need a branch or a table entry.
        for (const QString &key : keys) {
            // Once a key has ended the choice, the remaining words of the row are dropped.
            if (!panel.isChoosing())
                return;
            // Keys go where the window has its keyboard focus, as a user's would.
            QWidget *target = panel.focusWidget() ? panel.focusWidget() : panel.destinationView();
            if (key == QLatin1String("close")) {
                panel.close();
            } else if (key == QLatin1String("collect")) {
                QTest::mouseClick(panel.collectBox(), Qt::LeftButton);
            } else if (chords.contains(key)) {
                QTest::keyClick(target, chords.value(key).first, chords.value(key).second);
            } else if (key == QLatin1String("preferences")) {
                QTest::mouseClick(panel.preferencesButton(), Qt::LeftButton);
            } else if (key.startsWith(QLatin1String("double-click "))) {
                DestinationPanelView *view = panel.destinationView();
                // mid(13) skips "double-click " with its trailing space, so "double-click 3" gives
                // row 3 of the model.
                const QModelIndex cell = view->model()->index(key.mid(13).toInt(), 0);
                const QPoint centre = view->visualRect(cell).center();
                // visualRect() works in viewport coordinates, so the mouse events go to the
                // viewport and not to the view itself.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
            } else if (named.contains(key)) {
                QTest::keyClick(target, named.value(key));
            } else {
                QTest::keyClicks(target, key);
            }
        }
        // Keys that end nothing must not leave the test waiting: the choice is then dismissed.
        QTimer::singleShot(0, &panel, [&panel] {
            // Runs on a later pass of the chooser's loop, after all the keys have been sent.
            if (panel.isChoosing())
                panel.cancelOperation();
        });
    });
    // Blocks here; the callback above runs from inside this call.
    const DestinationChoice choice = panel.chooseDestination();
    QCOMPARE(choice, expected);
    QCOMPARE(m_preferencesShown, preferences);
    QVERIFY(!panel.isVisible());
}

void Test_destinationpanel::builtChooserHasTheGridSize_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("maxcount");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("perRow");

    QTest::newRow("7 with 5") << 7 << qint64(5) << QSize(680, 296) << 5;
    QTest::newRow("5 with 5") << 5 << qint64(5) << QSize(680, 168) << 5;
    QTest::newRow("2 with 5") << 2 << qint64(5) << QSize(296, 168) << 2;
    QTest::newRow("none") << 0 << qint64(5) << QSize(424, 168) << 3;
    QTest::newRow("maxcount 0") << 2 << qint64(0) << QSize(168, 296) << 1;
}

void Test_destinationpanel::builtChooserHasTheGridSize()
{
    QFETCH(int, count);
    QFETCH(qint64, maxcount);
    QFETCH(QSize, size);
    QFETCH(int, perRow);
    addDestinations(count);
    // Changed after the panel was constructed but before it is opened, so the limit has to be read
    // when the choice starts.
    m_settings->setValue(QStringLiteral("maxcount"), maxcount);

    DestinationPanel &panel = *m_panel;
    QSize seen;
    int seenPerRow = 0;
    // Starts at a value no model can report. With 0, the row without destinations would pass even
    // if the callback had never run.
    qsizetype cells = -1;
    QString title;
    QRect lastCell;
    whenShown(panel, [&] {
        seen = panel.size();
        if (count > 0)
            lastCell = panel.destinationView()->visualRect(panel.destnationList()->index(count - 1, 0));
        seenPerRow = panel.destinationView()->itemsPerRow();
        cells = panel.destnationList()->rowCount();
        title = panel.windowTitle();
        panel.cancelOperation();
    });
    panel.chooseDestination();
    QCOMPARE(seen, size);
    QCOMPARE(seenPerRow, perRow);
    QCOMPARE(cells, qsizetype(count));
    // The cells are laid out in that grid.
    if (count > 0)
        QCOMPARE(lastCell, QRect((count - 1) % perRow * 128, (count - 1) / perRow * 128, 128, 128));
    QCOMPARE(title, QStringLiteral("Choose Destination"));
    QVERIFY(panel.windowFlags().testFlag(Qt::Tool));
    QVERIFY(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void Test_destinationpanel::tallChooserKeepsItsColumnsAndScrollsToTheSelection()
{
    // Eight rows of five: taller than the screen, so the grid scrolls.
    addDestinations(40);
    DestinationPanel &panel = *m_panel;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Forty destinations in rows of five need 8 * 128 + 40 = 1064 in height. On a taller screen
    // nothing would scroll and the rest would prove nothing, so the test fails here instead.
    QVERIFY(DestinationPanel::panelSize(DestinationPanel::gridShape(40, 5)).height() > area.height());
    QRect frame;
    int perRow = 0;
    bool scrollBar = false;
    QRect selectedCell;
    QRect viewport;
    QModelIndex selected;
    whenShown(panel, [&] {
        frame = panel.geometry();
        DestinationPanelView *view = panel.destinationView();
        perRow = view->itemsPerRow();
        scrollBar = view->verticalScrollBar()->isVisible();
        for (int step = 0; step < 7; ++step)
            QTest::keyClick(view, Qt::Key_Down);
        // Seven times Down leads from index 0 to 35, the first cell of the eighth and last row,
        // and Right to 36. Reaching it requires the grid to scroll.
        QTest::keyClick(view, Qt::Key_Right);
        selected = view->currentIndex();
        selectedCell = view->visualRect(selected);
        viewport = view->viewport()->rect();
        QVERIFY(panel.grab().save(QStringLiteral("/work/screens/chooser-forty-scrolled.png")));
        panel.cancelOperation();
    });
    panel.chooseDestination();
    QVERIFY2(frame.width() <= area.width() && frame.height() <= area.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(frame.width()).arg(frame.height()).arg(area.width()).arg(area.height())));
    QVERIFY(scrollBar);
    // All five columns, the scroll bar beside them.
    QCOMPARE(perRow, 5);
    // The model is a flat list, so row() is the index among all destinations, not the line of the
    // grid.
    QCOMPARE(selected.row(), 36);
    QVERIFY2(viewport.contains(selectedCell), qPrintable(QStringLiteral("cell %1,%2").arg(selectedCell.y()).arg(selectedCell.height())));
}

void Test_destinationpanel::onlyMenuDestinationsInMenuOrder()
{
    // Inserted out of order on purpose, with a negative order among them. Sorting by order gives
    // -3, 2, 9; "Hidden" would fall between the first two if in_menu were ignored.
    addDestination(QStringLiteral("late"), QStringLiteral("Late"), 9);
    addDestination(QStringLiteral("hidden"), QStringLiteral("Hidden"), 0, false);
    addDestination(QStringLiteral("early"), QStringLiteral("Early"), -3);
    addDestination(QStringLiteral("middle"), QStringLiteral("Middle"), 2);

    DestinationPanel &panel = *m_panel;
    QStringList shown;
    whenShown(panel, [&] {
        for (int row = 0; row < panel.destnationList()->rowCount(); ++row)
            shown << panel.destnationList()->index(row, 0).data().toString();
        // One step right from "Early" is "Middle", so the answer proves that the selection follows
        // the sorted list and not the order of insertion.
        QTest::keyClick(panel.destinationView(), Qt::Key_Right);
        QTest::keyClick(panel.destinationView(), Qt::Key_Return);
    });
    QCOMPARE(panel.chooseDestination(), DestinationChoice::chosen(QStringLiteral("middle")));
    QCOMPARE(shown, (QStringList {QStringLiteral("Early"), QStringLiteral("Middle"), QStringLiteral("Late")}));

    // Built afresh: a destination unmarked since is gone.
    const auto records = m_context->fetch(QStringLiteral("Destination"), nullptr);
    QVERIFY(records);
    for (ManagedObject *record : *records) {
        if (record->valueForKey(QStringLiteral("recid")).toString() == QLatin1String("middle"))
            record->setValueForKey(false, QStringLiteral("in_menu"));
    }
    // Otherwise the names from the first opening would still be in the list.
    shown.clear();
    whenShown(panel, [&] {
        for (int row = 0; row < panel.destnationList()->rowCount(); ++row)
            shown << panel.destnationList()->index(row, 0).data().toString();
        panel.cancelOperation();
    });
    panel.chooseDestination();
    QCOMPARE(shown, (QStringList {QStringLiteral("Early"), QStringLiteral("Late")}));
}

void Test_destinationpanel::arrivalPointIsUsedOnceWhenFollowingTheMouse()
{
    addDestinations(2);
    m_settings->setValue(QStringLiteral("follow_mouse"), true);
    DestinationPanel &panel = *m_panel;
    const QRect area = visibleFrameUnderMouse();
    QVERIFY(!area.isEmpty());
    // Off the centre, so that an ignored arrival point cannot pass for a used one. The offset must
    // also leave room for the panel: for 296 x 168 the area has to reach at least 185 to the right
    // of its centre and 105 below it, or the frame would be pushed back and the comparison would
    // fail.
    const QPoint arrival = area.center() + QPoint(37, 21);
    m_shell->setContextValue(QStringLiteral("do_follow_mouse"), arrival);
    // The chooser's height does not change (one row before and after), so it is centred on the point.
    QRect placed;
    whenShown(panel, [&] {
        placed = QRect(panel.pos(), panel.size());
        panel.cancelOperation();
    });
    panel.chooseDestination();
    QCOMPARE(placed.topLeft(), arrival - QPoint(placed.width() / 2, placed.height() / 2));
    // Opening the chooser takes the point out of the shell's context, so it cannot affect a later
    // choice.
    QVERIFY(!m_shell->applicationContext().contains(QStringLiteral("do_follow_mouse")));

    // Without a new arrival it opens in the middle of the screen.
    whenShown(panel, [&] {
        placed = QRect(panel.pos(), panel.size());
        panel.cancelOperation();
    });
    panel.chooseDestination();
    // The expected place comes from panelFrame() itself, which has its own table. Passing the
    // panel's own height as the previous one leaves out any shift for a changed height.
    QCOMPARE(placed, DestinationPanel::panelFrame(placed.size(), std::nullopt, placed.height(), area));

    // follow_mouse off: the point is not used, and still removed.
    m_settings->setValue(QStringLiteral("follow_mouse"), false);
    // The point is put back because the first opening removed it.
    m_shell->setContextValue(QStringLiteral("do_follow_mouse"), arrival);
    whenShown(panel, [&] {
        placed = QRect(panel.pos(), panel.size());
        panel.cancelOperation();
    });
    panel.chooseDestination();
    QCOMPARE(placed, DestinationPanel::panelFrame(placed.size(), std::nullopt, placed.height(), area));
    QVERIFY(!m_shell->applicationContext().contains(QStringLiteral("do_follow_mouse")));
}

void Test_destinationpanel::everyChoiceStartsEmptyAndRaised()
{
    addDestinations(2);
    DestinationPanel &panel = *m_panel;
    whenShown(panel, [&] { QTest::keyClick(panel.destinationView(), Qt::Key_Return); });
    QCOMPARE(panel.chooseDestination(), DestinationChoice::chosen(QStringLiteral("d0")));
    // The answer stays readable after the choice has closed, until the next choice clears it.
    QCOMPARE(panel.pluginName(), QStringLiteral("d0"));

    // Level lowered by somebody meanwhile: the next choice raises it again.
    panel.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Neither empty nor "d0", so an empty value afterwards can only have been read from the open
    // panel.
    QString during = QStringLiteral("unset");
    bool onTop = false;
    qreal opacity = 0;
    whenShown(panel, [&] {
        during = panel.pluginName();
        onTop = panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // The fade ends opaque.
        whenTrue(&panel, [&panel] { return panel.windowOpacity() == 1.0; }, [&] {
            // This runs from a second timer, after the outer callback has returned. The captured
            // variables belong to the test method, which is still blocked in chooseDestination(),
            // so the references hold.
            opacity = panel.windowOpacity();
            panel.close();
        });
    });
    QCOMPARE(panel.chooseDestination(), DestinationChoice::dismissed());
    QCOMPARE(during, QString());
    QVERIFY(onTop);
    QCOMPARE(opacity, 1.0);
    // A dismissed choice leaves no name behind.
    QCOMPARE(panel.pluginName(), QString());
}

void Test_destinationpanel::secondChooserIsNeverOpenedInsideTheFirst()
{
    addDestinations(2);
    DestinationPanel &panel = *m_panel;
    std::optional<DestinationChoice> inner;
    whenShown(panel, [&] {
        // Called while the outer choice is open. It has to return at once with postponed and leave
        // the open chooser able to take the keys that follow; if it waited, those keys would never
        // be sent.
        inner = panel.chooseDestination();
        QTest::keyClick(panel.destinationView(), Qt::Key_Right);
        QTest::keyClick(panel.destinationView(), Qt::Key_Return);
    });
    QCOMPARE(panel.chooseDestination(), DestinationChoice::chosen(QStringLiteral("d1")));
    // The optional would still be empty if the callback had not run, which tells that case apart
    // from a wrong answer.
    QCOMPARE(inner, std::optional(DestinationChoice::postponed()));
}

void Test_destinationpanel::badDestinationsAreShownSanely()
{
    // Three kinds of odd record: no name, a name of a thousand wide letters, and no recid. All
    // three must still get a cell.
    addDestination(QStringLiteral("noname"), QString(), 0);
    addDestination(QStringLiteral("long"), QString(1000, QLatin1Char('W')), 1);
    addDestination(QString(), QStringLiteral("Only a name"), 2);
    DestinationPanel &panel = *m_panel;
    QImage drawn;
    whenShown(panel, [&] {
        drawn = panel.grab().toImage();
        QTest::keyClick(panel.destinationView(), Qt::Key_Right);
        QTest::keyClick(panel.destinationView(), Qt::Key_Right);
        QTest::keyClick(panel.destinationView(), Qt::Key_Return);
    });
    // Without a recid the name is the answer; the job loop takes either.
    QCOMPARE(panel.chooseDestination(), DestinationChoice::chosen(QStringLiteral("Only a name")));
    // grab() returns device pixels, so the logical size of three cells in one row is multiplied by
    // the screen's ratio.
    QCOMPARE(drawn.size(), QSize(424, 168) * panel.devicePixelRatioF());
    QVERIFY(drawn.save(QCoreApplication::applicationDirPath() + QStringLiteral("/chooser-bad-input.png")));

    // A record without a name can still be picked and answers with its recid.
    whenShown(panel, [&] { QTest::keyClick(panel.destinationView(), Qt::Key_Return); });
    QCOMPARE(panel.chooseDestination(), DestinationChoice::chosen(QStringLiteral("noname")));
}

void Test_destinationpanel::screenshotOfFiveDestinations()
{
    addDestination(QStringLiteral("copy_to_desktop"), QStringLiteral("Copy to Desktop"), 0);
    addDestination(QStringLiteral("open_in_preview"), QStringLiteral("Open in Preview"), 1);
    addDestination(QStringLiteral("scans"), QStringLiteral("Scans"), 2);
    addDestination(QStringLiteral("invoices"), QStringLiteral("Invoices and receipts of the year for the accountant"), 3);
    addDestination(QStringLiteral("kindle"), QStringLiteral("Kindle"), 4);
    DestinationPanel &panel = *m_panel;
    QImage shot;
    whenShown(panel, [&] {
        // Moves the selection to the second cell, so the picture shows it away from its starting
        // place.
        QTest::keyClick(panel.destinationView(), Qt::Key_Right);
        shot = panel.grab().toImage();
        panel.cancelOperation();
    });
    panel.chooseDestination();
    QCOMPARE(shot.size(), QSize(680, 168) * panel.devicePixelRatioF());
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/chooser-five-destinations.png");
    QVERIFY(shot.save(file));
    // noquote() prints the path bare, without the quotation marks and escapes that qInfo() puts
    // around a QString.
    qInfo().noquote() << "screenshot:" << file;
}

void Test_destinationpanel::changesWhileOpenShowAtOnce()
{
    addDestination(QStringLiteral("a"), QStringLiteral("Alpha"), 1);
    addDestination(QStringLiteral("b"), QStringLiteral("Beta"), 2);
    DestinationPanel &panel = *m_panel;
    QStringList shown;
    QSize grown;
    QPoint placed;
    QPoint movedTo;
    whenShown(panel, [&] {
        placed = panel.pos();
        // Selects "Beta", at index 1 for now.
        QTest::keyClick(panel.destinationView(), Qt::Key_Right);
        const auto records = m_context->fetch(QStringLiteral("Destination"), nullptr);
        for (ManagedObject *record : *records) {
            if (record->valueForKey(QStringLiteral("recid")).toString() == QLatin1String("a"))
                record->setValueForKey(QStringLiteral("Aleph"), QStringLiteral("name"));
        }
        // A new one goes first; the selection stays on Beta.
        addDestination(QStringLiteral("c"), QStringLiteral("Gamma"), 0);
        // Control does not return to the event loop between the edits and these reads, so the
        // list, the size and the position must all have been updated within the calls that changed
        // the store.
        for (int row = 0; row < panel.destnationList()->rowCount(); ++row)
            shown << panel.destnationList()->index(row, 0).data().toString();
        grown = panel.size();
        movedTo = panel.pos();
        QVERIFY(panel.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/chooser-grown-while-open.png")));
        QTest::keyClick(panel.destinationView(), Qt::Key_Return);
    });
    // "Gamma" in front pushes "Beta" from index 1 to 2. A selection kept by index would now answer
    // "a"; b shows that it stays with the record.
    QCOMPARE(panel.chooseDestination(), DestinationChoice::chosen(QStringLiteral("b")));
    QCOMPARE(shown, (QStringList {QStringLiteral("Gamma"), QStringLiteral("Aleph"), QStringLiteral("Beta")}));
    // From two cells to three: 2 * 128 + 40 = 296 becomes 3 * 128 + 40 = 424 in width, with the
    // height unchanged.
    QCOMPARE(grown, QSize(424, 168));
    // The expected corner is the old one, passed with the new size through
    // constrainToVisibleFrame(), so the panel is not centred anew when it grows.
    QCOMPARE(movedTo, constrainToVisibleFrame(QRect(placed, grown), visibleFrameUnderMouse()).topLeft());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(Test_destinationpanel)
#include "tst_destinationpanel.moc"
