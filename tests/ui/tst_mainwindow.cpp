/*
 * Tests the main window's tabs, saved frame, closing, menus, screenshots and keyboard access. A
 * test makes a PreferencesWorld for the stores, a Calls record and then a window whose commands
 * write into that record, so triggering an item can be checked by reading the list back.
 * FilledWindow adds the pages, destinations, failed jobs and history for the tests that look at
 * whole tabs. The helpers before it collect the Alt keys shown and walk the page with Tab, and the
 * last test joins their results into one list of problems for each language.
 */
#include "intake/settingsregistry.h"
#include "preferencesworld.h"
#include "support/scriptedmessagesport.h"
#include "store/deliveryhistory.h"
#include "ui/destinationspage.h"
#include "ui/generalpage.h"
#include "ui/historypage.h"
#include "ui/mainwindow.h"
#include "ui/printerpage.h"
#include "ui/sharingpage.h"
#include "ui/workflowspage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What the window's commands were asked to do, in order.
struct Calls
{
    // Names are added as commands run, so comparing the whole list also shows that nothing else
    // was asked for.
    QStringList made;
    QList<ManagedObject *> exported;
    // Read each time the window asks whether a tray icon is shown, so it may be set before or
    // after the window is made.
    bool trayShown = false;
};

// The callbacks keep a reference to calls and the pointer to world, so both must outlive the
// window; the tests declare them before it. Without a world there is no undo stack command, which
// suits tests that leave Undo and Redo alone.
MainWindow::Commands recordingCommands(Calls &calls, PreferencesWorld *world = nullptr)
{
    MainWindow::Commands commands;
    commands.saveAction = [&calls] { calls.made << u"save"_s; };
    commands.saveAs = [&calls] { calls.made << u"export"_s; };
    commands.saveItem = [&calls](ManagedObject *record) {
        calls.made << u"export selected"_s;
        calls.exported << record;
    };
    commands.mergeFrom = [&calls] { calls.made << u"import"_s; };
    commands.goToHomePage = [&calls] { calls.made << u"home page"_s; };
    commands.sendBugReport = [&calls] { calls.made << u"bug report"_s; };
    commands.quit = [&calls] { calls.made << u"quit"_s; };
    commands.trayIconShown = [&calls] { return calls.trayShown; };
    if (world)
        commands.undoStack = [world] { return world->store->windowWillReturnUndoManager(); };
    return commands;
}

// The window with every page of the program (the Destinations tab keeps its stand-in).
void addPages(MainWindow &window, PreferencesWorld &world)
{
    // Fixed answers, so that the page looks the same on a desktop with or without a tray.
    GeneralPage::Tray tray;
    tray.available = [] { return true; };
    tray.shown = [] { return true; };
    window.setPage(MainWindow::GeneralTab,
                   new GeneralPage(*world.settings, *world.shell, world.context(), tray, {}));
    window.setPage(MainWindow::PrinterTab,
                   new PrinterPage(PrintDriverPaths {}, *world.failedJobs, *world.log, {}));
    window.setPage(MainWindow::WorkflowsTab,
                   new WorkflowsPage(*world.settings, *world.catalogue, *world.pluginEditor, *world.filterEditor,
                                     *world.installer));
    SharingPage::Commands sharing;
    sharing.pageFeedPort = [] { return qint64(8631); };
    window.setPage(MainWindow::SharingTab, new SharingPage(*world.settings, sharing));
}

QStringList tabTitles(const QTabWidget *tabs)
{
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

// The title is compared with its ampersand, as in "&File". The result is null when no menu has
// that title.
QMenu *menuTitled(MainWindow &window, const QString &title)
{
    for (QAction *action : window.menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Every key a user can press with Alt in the window as it shows now (the menu bar's, the tabs', the
// current page's buttons, group boxes and labels of fields), with the texts that claim it.
QMultiMap<QString, QString> mnemonicsShown(MainWindow &window)
{
    QMultiMap<QString, QString> keys;
    // QKeySequence::mnemonic() turns "Histor&y" into Alt+Y and gives an empty sequence for a text
    // without a marked letter, which claims nothing. The map keeps several texts under one key,
    // and that is how a clash can be seen later.
    const auto claim = [&keys](const QString &text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            keys.insert(key.toString(), text);
    };
    for (const QAction *menu : window.menuBar()->actions()) {
        if (menu->isVisible())
            claim(menu->text());
    }
    // Searches the whole window, so tab bars inside a page are included along with the main one.
    for (const QTabBar *bar : window.findChildren<QTabBar *>()) {
        if (!bar->isVisible())
            continue;
        for (int tab = 0; tab < bar->count(); ++tab)
            claim(bar->tabText(tab));
    }
    // Limited to the current page, because the same letter may serve again on another tab.
    for (const QWidget *widget : window.tabs()->currentWidget()->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        // The order of the tests does not matter, as no widget is of two of these classes. A label
        // counts when it has a buddy, since without one its ampersand gives no key.
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            claim(button->text());
        else if (const auto *box = qobject_cast<const QGroupBox *>(widget))
            claim(box->title());
        else if (const auto *label = qobject_cast<const QLabel *>(widget); label && label->buddy())
            claim(label->text());
    }
    return keys;
}

// The keys that more than one text claims, as "Alt+F: &File, a &folder".
QStringList clashes(const QMultiMap<QString, QString> &keys)
{
    QStringList found;
    // Each key comes once, and values() lists its texts with the latest claim first.
    for (const QString &key : keys.uniqueKeys()) {
        const QStringList texts = keys.values(key);
        if (texts.size() > 1)
            found << key + u": "_s + texts.join(u", "_s);
    }
    return found;
}

// The controls of the current page that Tab walks past, from the tab bar round to it again.
QList<QWidget *> tabWalk(MainWindow &window)
{
    // The window must be active before this is called: without that, no widget of the program has
    // the focus and there is nothing to send the first press to.
    QWidget *start = window.tabs()->tabBar();
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget *> reached;
    // Views that move between their cells with Tab take a press per cell; a walk that does not come
    // back within this many presses is stuck.
    for (int press = 0; press < 400; ++press) {
        // Sent to whichever widget has the focus now, as each press may have moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == start)
            break;
        // A view that takes several presses is listed once.
        if (!reached.contains(focus))
            reached << focus;
    }
    return reached;
}

// The controls of the current page a user can act on with the keyboard: shown, enabled and taking
// focus from Tab (a control's inner parts stand for the control).
QList<QWidget *> keyboardControls(MainWindow &window)
{
    QList<QWidget *> controls;
    // The policy is tested bit by bit: StrongFocus is 11 and contains TabFocus, which is 1, while
    // ClickFocus is 2 and does not. A widget with a focus proxy is left out because the focus goes
    // to the proxy instead.
    for (QWidget *widget : window.tabs()->currentWidget()->findChildren<QWidget *>()) {
        // A scrolled area is passed through: Tab goes to its controls and scrolls them into view.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->focusProxy() && !qobject_cast<QScrollArea *>(widget))
            controls << widget;
    }
    return controls;
}

QString describe(const QWidget *widget)
{
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    // A button that shows just an icon has no text, so the accessible name identifies it in the
    // problem list.
    if (text.isEmpty())
        text = widget->accessibleName();
    return u"%1 \"%2\""_s.arg(QLatin1String(widget->metaObject()->className()), text);
}

// The window as the program fills it: every page, a destination of each kind, kept jobs, a log and
// deliveries in the history.
struct FilledWindow
{
    // The order of the members matters. history takes its path from world, and the window, which
    // refers to world, calls and history, is declared after them so that it is destroyed before
    // them.
    PreferencesWorld world;
    Calls calls;
    DeliveryHistory history {world.folder.filePath(u"History.sqlite"_s)};
    std::unique_ptr<MainWindow> window;
    QList<DestinationItem *> destinations;

    FilledWindow()
    {
        for (const char *name : {"Copy to Desktop", "Open in Document Viewer", "Invoices & Receipts", "Kindle"})
            destinations << world.addDestination(QString::fromUtf8(name));
        // Names one of the destinations added just above, so the setting points to a record that
        // exists.
        world.settings->setValue(u"destination_name"_s, u"Invoices & Receipts"_s);
        world.addFailedJob(u"alice-D3F2UG-Quarterly report.pdf"_s, u"Quarterly report"_s, 7200);
        world.addFailedJob(u"alice-D3F2UG-Boarding pass.pdf"_s, u"Boarding pass"_s, 600);
        world.addFailedJob(u"bob-D3F2UG-Invoice 2031.pdf"_s, u"Invoice 2031"_s, 60);
        world.writeLog("2027-01-02 18:20:01 tolvaran: job 41 from alice: Quarterly report, 3 pages\n"
                       "2027-01-02 18:20:01 tolvaran: spooled as alice-D3F2UG-Quarterly report.pdf\n"
                       "2027-01-02 18:31:40 tolvaran: job 42 from alice: Boarding pass, 1 page\n");
        // The jobs, the log and the workflows are in place before addPages() builds the pages that
        // list them.
        world.catalogue->installWorkflows();
        // With the tray shown, closing the window asks no question.
        calls.trayShown = true;
        window = std::make_unique<MainWindow>(*world.settings, recordingCommands(calls, &world));
        addPages(*window, world);
        // The two pages the program adds itself, so that their tabs are seen as a user sees them.
        window->setDestinationsPage(new DestinationsPage([this] { return world.context(); }));
        const QDateTime now = QDateTime::currentDateTime();
        // One delivery that has a file and no error, and below it one that has an error and no
        // file, so that the history shows both outcomes.
        history.add({0, now.addSecs(-3600), u"Quarterly report"_s, {}, u"Copy to Desktop"_s,
                     world.folder.filePath(u"home/Desktop/Quarterly report.pdf"_s), {}});
        history.add({0, now.addSecs(-60), u"Invoice 2031"_s, {}, u"Invoices & Receipts"_s, {},
                     u"the folder cannot be written"_s});
        HistoryPage::Commands historyCommands;
        historyCommands.keepsHistory = [] { return true; };
        historyCommands.setKeepHistory = [](bool) {};
        window->setPage(MainWindow::HistoryTab,
                        new HistoryPage(history, [this] { return world.context(); }, historyCommands));
        window->setStatusText(u"3 failed jobs waiting for a retry"_s);
        // The same 760 by 560 that the last test allows a tab to need.
        window->resize(760, 560);
    }

    // A destination of each kind besides the ones listed first, for the properties each kind shows.
    void addEveryKind()
    {
        // The letter is passed on as the kind and also ends the name, as in "Kind D". These eight
        // and the four from the constructor make twelve destinations.
        for (const char *kind : {"D", "I", "B", "K", "O", "X", "M", "P"})
            destinations << world.addDestination(u"Kind %1"_s.arg(QLatin1String(kind)), QString::fromLatin1(kind));
    }
};

// The program's catalogue for a language, installed while this lives; English needs none.
class Language
{
public:
    explicit Language(const QString &name)
    {
        // Returns with m_loaded still false, which is why usable() asks about English separately.
        if (name == u"en"_s)
            return;
        // For "de" this looks for the catalogue tolvaran_de in the folder set by the build. If it
        // cannot be loaded nothing is installed, and usable() reports it.
        m_loaded = m_catalogue.load(u"tolvaran_"_s + name, QStringLiteral(TOLVARAN_TRANSLATIONS_DIR));
        if (m_loaded)
            QCoreApplication::installTranslator(&m_catalogue);
    }
    // Does no harm when nothing was installed: Qt then finds no such translator to remove.
    ~Language() { QCoreApplication::removeTranslator(&m_catalogue); }
    bool usable(const QString &name) const { return name == u"en"_s || m_loaded; }

private:
    QTranslator m_catalogue;
    bool m_loaded = false;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tabsInOrder();
    void showPreferences_data();
    void showPreferences();
    void aPageTakesItsTabsPlace();
    void frameIsRestored();
    void placedFrame_data();
    void placedFrame();
    void closing_data();
    void closing();
    void menuItems_data();
    void menuItems();
    void exportSelectedFollowsTheProvider();
    void undoAndRedoFollowTheStore();
    void editItemsGoToTheFocusedField();
    void jobActionsGetAMenuOfTheirOwn();
    void screenshotsOfEveryTab();
    void everyTabFitsTheWindowAndItsKeysAreUnique_data();
    void everyTabFitsTheWindowAndItsKeysAreUnique();

private:
    QTemporaryDir m_root;
};

void TestMainWindow::initTestCase()
{
    useThrowawayFolders(m_root);
}

void TestMainWindow::tabsInOrder()
{
    PreferencesWorld world;
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls));
    QCOMPARE(window.windowTitle(), u"Tolvaran"_s);
    // Compared with the ampersands, so the keys are fixed too. History is marked at its last
    // letter, as Alt+H belongs to the Help menu.
    QCOMPARE(tabTitles(window.tabs()),
             (QStringList {u"&General"_s, u"&Printer"_s, u"&Destinations"_s, u"&Workflows"_s, u"&Sharing"_s,
                          u"Histor&y"_s}));
    QCOMPARE(window.tabs()->currentIndex(), int(MainWindow::GeneralTab));
}

// Requests count tabs from zero, but 0 itself means "leave the tab as it is", so General cannot be
// asked for from another tab. Values outside 1 to 5 also change nothing, yet the window is shown
// in each row.
void TestMainWindow::showPreferences_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("shown");
    QTest::newRow("the bus's 2 is Destinations") << 0 << 2 << int(MainWindow::DestinationsTab);
    QTest::newRow("0 keeps the tab") << 3 << 0 << 3;
    QTest::newRow("Sharing") << 1 << 4 << int(MainWindow::SharingTab);
    QTest::newRow("the last tab") << 1 << 5 << int(MainWindow::HistoryTab);
    QTest::newRow("one past the last keeps the tab") << 1 << 6 << 1;
    QTest::newRow("below 0 keeps the tab") << 4 << -1 << 4;
}

void TestMainWindow::showPreferences()
{
    QFETCH(int, current);
    QFETCH(int, requested);
    QFETCH(int, shown);
    PreferencesWorld world;
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls));
    window.tabs()->setCurrentIndex(current);
    QVERIFY(!window.isVisible());
    window.showPreferences(requested);
    QVERIFY(window.isVisible());
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(window.tabs()->currentIndex(), shown);
}

void TestMainWindow::aPageTakesItsTabsPlace()
{
    PreferencesWorld world;
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls));
    // A tab other than the replaced one, to show that taking a page out and putting one in leaves
    // the user's tab current.
    window.tabs()->setCurrentIndex(MainWindow::SharingTab);
    QPointer<QWidget> standIn = window.page(MainWindow::DestinationsTab);
    auto *page = new QWidget;
    window.setDestinationsPage(page);
    QCOMPARE(window.tabs()->widget(MainWindow::DestinationsTab), page);
    QCOMPARE(window.tabs()->tabText(MainWindow::DestinationsTab), u"&Destinations"_s);
    QCOMPARE(window.tabs()->count(), int(MainWindow::TabCount));
    QCOMPARE(window.tabs()->currentIndex(), int(MainWindow::SharingTab));
    QVERIFY(standIn.isNull());
}

void TestMainWindow::frameIsRestored()
{
    PreferencesWorld world;
    Calls calls;
    calls.trayShown = true;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Set in from the corner of the usable screen area, so that nothing has a reason to move it
    // when it is restored.
    const QRect frame(area.x() + 40, area.y() + 60, 620, 470);
    {
        MainWindow window(*world.settings, recordingCommands(calls));
        window.show();
        window.setGeometry(frame);
        // The window system applies a new geometry in its own time, and closing sooner could store
        // another frame.
        QTRY_COMPARE(window.geometry(), frame);
        window.close();
    }
    QCOMPARE(world.settings->stringForKey(u"MainWindow_frame"_s), MainWindow::frameText(frame));
    MainWindow again(*world.settings, recordingCommands(calls));
    // Already right before the window is shown, so it does not appear in one place and jump to
    // another.
    QCOMPARE(again.geometry(), frame);
    again.show();
    QTRY_COMPARE(again.geometry(), frame);
}

void TestMainWindow::placedFrame_data()
{
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("placed");
    const QRect laptop(0, 0, 1280, 800);
    // Stands directly to the right of the laptop's screen and covers x from 1280 to 3199.
    const QRect monitor(1280, 0, 1920, 1080);
    QTest::newRow("on the screen") << QList<QRect> {laptop} << QRect(100, 100, 760, 560) << QRect(100, 100, 760, 560);
    QTest::newRow("on the second screen") << QList<QRect> {laptop, monitor} << QRect(2000, 300, 760, 560)
                                          << QRect(2000, 300, 760, 560);
    // Centred on the screen that is left, with its size kept: (1280 - 760) / 2 = 260 and (800 -
    // 560) / 2 = 120.
    QTest::newRow("the second screen is gone") << QList<QRect> {laptop} << QRect(2000, 300, 760, 560)
                                               << QRect(260, 120, 760, 560);
    // 1280 - 1100 leaves 180 pixels of the title bar to take hold of, so the frame stays. In the
    // next row 1280 - 1250 leaves 30, which is too little, and the frame is centred.
    QTest::newRow("mostly off the right, the title bar still grabbable")
        << QList<QRect> {laptop} << QRect(1100, 100, 760, 560) << QRect(1100, 100, 760, 560);
    QTest::newRow("only a sliver of the title bar") << QList<QRect> {laptop} << QRect(1250, 100, 760, 560)
                                                    << QRect(260, 120, 760, 560);
    // The frame ends at -600 + 560 = -40, above the screen's top edge.
    QTest::newRow("title bar above the top") << QList<QRect> {laptop} << QRect(100, -600, 760, 560)
                                             << QRect(260, 120, 760, 560);
    // Cut down to the screen's size first, after which centring puts it at (0, 0).
    QTest::newRow("larger than the screen that is left")
        << QList<QRect> {laptop} << QRect(1500, 0, 1800, 1000) << QRect(0, 0, 1280, 800);
    // With no screen there is no place to give. The function returns no value, which the test
    // turns into an empty QRect.
    QTest::newRow("no screens") << QList<QRect> {} << QRect(100, 100, 760, 560) << QRect();
}

void TestMainWindow::placedFrame()
{
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, frame);
    QFETCH(QRect, placed);
    QCOMPARE(MainWindow::placedFrame(frame, areas).value_or(QRect()), placed);
    // Each frame must survive being written as text and read back, among them the one with a
    // negative y.
    QCOMPARE(MainWindow::frameFromText(MainWindow::frameText(frame)), std::optional<QRect>(frame));
}

void TestMainWindow::closing_data()
{
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<QVariant>("remembered");
    QTest::addColumn<QList<bool>>("answers"); // to the question, true for Quit
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("quits");
    // Each row closes the window twice.
    QTest::newRow("the tray shows the program") << true << QVariant() << QList<bool> {} << 0 << 0;
    // One question for two closes: the first answer is remembered, so the second close does not
    // ask.
    QTest::newRow("no tray, keep running") << false << QVariant() << QList<bool> {false} << 1 << 0;
    // Quits twice, once for the answer and once for the remembered choice.
    QTest::newRow("no tray, quit") << false << QVariant() << QList<bool> {true} << 1 << 2;
    QTest::newRow("no tray, kept running before") << false << QVariant(true) << QList<bool> {} << 0 << 0;
    QTest::newRow("no tray, quit before") << false << QVariant(false) << QList<bool> {} << 0 << 2;
}

void TestMainWindow::closing()
{
    QFETCH(bool, trayShown);
    QFETCH(QVariant, remembered);
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(int, quits);
    PreferencesWorld world;
    const QString key(setting_keys::keep_running_without_tray);
    // An invalid variant means that the key is left out of the settings, the state in which the
    // window still has to ask.
    if (remembered.isValid())
        world.settings->setValue(key, remembered);
    // Takes the window's questions in place of a dialog. The answers are queued before the first
    // close and used in order.
    ScriptedMessagesPort port;
    for (bool answer : answers)
        port.questionAnswers.enqueue(answer);
    Calls calls;
    calls.trayShown = trayShown;
    MainWindow window(*world.settings, recordingCommands(calls));
    for (int round = 0; round < 2; ++round) {
        window.showPreferences(0);
        // Closing is accepted in both outcomes: the window goes away even when the program keeps
        // running.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }
    QCOMPARE(port.questions.size(), questions);
    if (questions > 0) {
        QVERIFY(port.questions.constFirst().contains(u"No tray icon shows Tolvaran"_s));
        // Return keeps the program running.
        QCOMPARE(port.shown.constFirst().defaultButton, u"Keep Running"_s);
        // The setting says "keep running" while an answer of true says "quit", so the stored value
        // is the opposite of the answer: no quits means true.
        QCOMPARE(world.settings->value(key), QVariant(quits == 0));
    }
    QCOMPARE(calls.made.count(u"quit"_s), quits);
    // With a tray icon there was nothing to choose, so no choice may be stored.
    if (trayShown)
        QVERIFY(!world.settings->contains(key));
}

void TestMainWindow::menuItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QKeySequence>("shortcut");
    // Empty for items that run none of the recorded commands; for these the test ends after the
    // shortcut.
    QTest::addColumn<QString>("command");
    QTest::newRow("Save") << u"save"_s << QKeySequence(u"Ctrl+S"_s) << u"save"_s;
    QTest::newRow("Export") << u"export"_s << QKeySequence() << u"export"_s;
    QTest::newRow("Import") << u"import"_s << QKeySequence() << u"import"_s;
    QTest::newRow("Quit") << u"quit"_s << QKeySequence(u"Ctrl+Q"_s) << u"quit"_s;
    QTest::newRow("Home page") << u"home page"_s << QKeySequence() << u"home page"_s;
    QTest::newRow("Bug report") << u"bug report"_s << QKeySequence() << u"bug report"_s;
    QTest::newRow("Close") << u"close"_s << QKeySequence(u"Ctrl+W"_s) << QString();
    QTest::newRow("Undo") << u"undo"_s << QKeySequence(u"Ctrl+Z"_s) << QString();
    QTest::newRow("Redo") << u"redo"_s << QKeySequence(u"Ctrl+Shift+Z"_s) << QString();
}

void TestMainWindow::menuItems()
{
    QFETCH(QString, item);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, command);
    PreferencesWorld world;
    Calls calls;
    calls.trayShown = true;
    MainWindow window(*world.settings, recordingCommands(calls, &world));
    const QHash<QString, QAction *> items {
        {u"save"_s, window.saveItem()},         {u"export"_s, window.exportItem()},
        {u"import"_s, window.importItem()},     {u"quit"_s, window.quitItem()},
        {u"home page"_s, window.homePageItem()}, {u"bug report"_s, window.bugReportItem()},
        {u"close"_s, window.closeItem()},       {u"undo"_s, window.undoItem()},
        {u"redo"_s, window.redoItem()},
    };
    // A name that is not in the table gives a null pointer, which the next line reports.
    QAction *action = items.value(item);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), shortcut);
    if (command.isEmpty())
        return;
    action->trigger();
    // The whole list is compared, so an item that ran a second command would fail.
    QCOMPARE(calls.made, QStringList {command});
}

void TestMainWindow::exportSelectedFollowsTheProvider()
{
    PreferencesWorld world;
    DestinationItem *record = world.addDestination(u"Letters"_s);
    // Captured by reference further down, so changing this variable changes what the provider
    // answers without setting it again.
    ManagedObject *selected = nullptr;
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls));
    QMenu *file = menuTitled(window, u"&File"_s);
    QVERIFY(file);
    // Opens no menu; the signal alone makes the window decide anew whether the item is enabled.
    // Here there is no provider yet, and in the next step there is one that answers null.
    emit file->aboutToShow();
    QVERIFY(!window.exportSelectedItem()->isEnabled());
    window.setSelectedDestinationProvider([&selected] { return selected; });
    emit file->aboutToShow();
    QVERIFY(!window.exportSelectedItem()->isEnabled());
    // Triggering the item with nothing selected must not reach the command, which would otherwise
    // be handed a null record.
    window.exportSelectedItem()->trigger();
    QVERIFY(calls.made.isEmpty());
    selected = record;
    emit file->aboutToShow();
    QVERIFY(window.exportSelectedItem()->isEnabled());
    window.exportSelectedItem()->trigger();
    QCOMPARE(calls.made, QStringList {u"export selected"_s});
    QCOMPARE(calls.exported, QList<ManagedObject *> {record});
}

void TestMainWindow::undoAndRedoFollowTheStore()
{
    PreferencesWorld world;
    DestinationItem *record = world.addDestination(u"Letters"_s);
    // Adding the destination was itself a step that could be undone. Without this, Undo would be
    // enabled before the rename.
    world.context()->undoManager()->clear();
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls, &world));
    QVERIFY(!window.undoItem()->isEnabled());
    record->setName(u"Invoices"_s);
    // No menu is opened in this test, so both items have to follow the store as it changes.
    QVERIFY(window.undoItem()->isEnabled());
    window.undoItem()->trigger();
    QCOMPARE(record->name(), u"Letters"_s);
    // The rename was the single step on the stack, so undoing it leaves nothing to undo and one
    // step to redo.
    QVERIFY(!window.undoItem()->isEnabled());
    QVERIFY(window.redoItem()->isEnabled());
    window.redoItem()->trigger();
    QCOMPARE(record->name(), u"Invoices"_s);
}

void TestMainWindow::editItemsGoToTheFocusedField()
{
    PreferencesWorld world;
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls));
    // A plain page with one field takes the place of the Destinations tab, so the focus can be put
    // in a known widget.
    auto *page = new QWidget;
    auto *field = new QLineEdit(u"Quarterly report"_s, page);
    (new QVBoxLayout(page))->addWidget(field);
    window.setDestinationsPage(page);
    window.showPreferences(MainWindow::DestinationsTab);
    QTRY_VERIFY(window.isActiveWindow());
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    // The first ten characters are "Quarterly " with its space, so cutting them leaves "report".
    field->setSelection(0, 10);
    window.cutItem()->trigger();
    QCOMPARE(field->text(), u"report"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Quarterly "_s);
    // Set to the end, so that the pasted text follows "report".
    field->setCursorPosition(field->text().size());
    window.pasteItem()->trigger();
    QCOMPARE(field->text(), u"reportQuarterly "_s);
    // Selects the six letters of "report". Copying keeps the selection, and the delete below then
    // removes the same letters.
    field->setSelection(0, 6);
    window.copyItem()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"report"_s);
    window.deleteItem()->trigger();
    QCOMPARE(field->text(), u"Quarterly "_s);
}

void TestMainWindow::jobActionsGetAMenuOfTheirOwn()
{
    PreferencesWorld world;
    Calls calls;
    MainWindow window(*world.settings, recordingCommands(calls));
    QAction stop(u"Stop"_s);
    QAction retry(u"Retry Failed Jobs (2)"_s);
    int refreshed = 0;
    // The null entry between the two actions becomes a separator, so the menu has three entries.
    // The callback must run each time the menu is about to be shown, so that the actions are up to
    // date when seen.
    window.setJobActions({&stop, nullptr, &retry}, [&refreshed] { ++refreshed; });
    QStringList titles;
    for (QAction *action : window.menuBar()->actions())
        titles << action->text();
    // Jobs goes before Help, which stays last.
    QCOMPARE(titles, (QStringList {u"&File"_s, u"&Edit"_s, u"&Jobs"_s, u"&Help"_s}));
    QMenu *jobs = menuTitled(window, u"&Jobs"_s);
    QCOMPARE(jobs->actions().size(), 3);
    QVERIFY(jobs->actions().at(1)->isSeparator());
    emit jobs->aboutToShow();
    QCOMPARE(refreshed, 1);
    window.setStatusText(u"2 failed job(s) waiting for a retry"_s);
    QCOMPARE(window.statusText(), u"2 failed job(s) waiting for a retry"_s);
}

void TestMainWindow::screenshotsOfEveryTab()
{
    FilledWindow filled;
    MainWindow &window = *filled.window;
    const char *names[] = {"general", "printer", "destinations", "workflows", "sharing", "history"};
    // Stops the build when a tab is added without a name for its picture.
    static_assert(std::size(names) == MainWindow::TabCount);
    for (int tab = 0; tab < MainWindow::TabCount; ++tab) {
        // A request for 0 keeps the current tab. The loop still starts on General, because a new
        // window stands there and 0 comes first.
        window.showPreferences(tab);
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(saveScreenshot(&window, u"mainwindow-%1.png"_s.arg(QLatin1String(names[tab]))));
    }
}

void TestMainWindow::everyTabFitsTheWindowAndItsKeysAreUnique_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << u"en"_s;
    QTest::newRow("German") << u"de"_s;
}

void TestMainWindow::everyTabFitsTheWindowAndItsKeysAreUnique()
{
    QFETCH(QString, language);
    // Installed before the window is built, as the widgets take their texts while they are
    // constructed, and declared first so that it is removed last.
    const Language texts(language);
    QVERIFY(texts.usable(language));
    FilledWindow filled;
    filled.addEveryKind();
    MainWindow &window = *filled.window;
    // The program's Jobs menu is there too.
    QAction stop(u"Stop"_s);
    // Adds the Jobs menu, whose Alt+J counts among the keys that must not clash.
    window.setJobActions({&stop});
    auto *destinations = qobject_cast<DestinationsPage *>(window.page(MainWindow::DestinationsTab));
    QVERIFY(destinations);
    // Problems are gathered and not checked one by one, so a single run reports all the tabs.
    QStringList problems;
    const auto look = [&](const QString &view) {
        // Delivers the layout requests left by the change of tab or destination; without this the
        // size hint could be that of the view before.
        QCoreApplication::sendPostedEvents();
        // Nothing on the tab makes the window grow past its usual size.
        const QSize needed = window.minimumSizeHint();
        if (needed.width() > 760 || needed.height() > 560)
            problems << u"%1 needs %2 x %3"_s.arg(view).arg(needed.width()).arg(needed.height());
        for (const QString &clash : clashes(mnemonicsShown(window)))
            problems << view + u": "_s + clash;
        // The walk moves the focus through the page and ends back at the tab bar, so the same
        // window can be used for the next view.
        const QList<QWidget *> reached = tabWalk(window);
        for (QWidget *control : keyboardControls(window)) {
            if (!reached.contains(control))
                problems << view + u": Tab never reaches "_s + describe(control);
        }
    };
    for (int tab = 0; tab < MainWindow::TabCount; ++tab) {
        window.showPreferences(tab);
        QTRY_VERIFY(window.isActiveWindow());
        if (tab != MainWindow::DestinationsTab) {
            look(window.tabs()->tabText(tab));
            continue;
        }
        // The Destinations tab shows other properties for another kind, so it is looked at once
        // for each record. With five other tabs and twelve destinations that makes 17 views for a
        // language.
        for (DestinationItem *record : std::as_const(filled.destinations)) {
            destinations->selectRecord(record);
            look(window.tabs()->tabText(tab) + u", "_s + record->name());
        }
    }
    // Printed before the check below, which ends the test and gives just their number.
    for (const QString &problem : std::as_const(problems))
        qWarning().noquote() << problem;
    QVERIFY2(problems.isEmpty(), qPrintable(u"%1 problems, listed above"_s.arg(problems.size())));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
