/*
 * Builds the tabbed window with its menus, keeps its frame in the settings and turns menu choices
 * into calls of the Commands callbacks. The constructor fills the tabs with placeholders, builds
 * the menus, binds undo and restores the frame; undo comes after the menus because its items go
 * into the Edit menu. Showing the window binds undo again and refreshes the pages, and becoming
 * active refreshes them too. Moves, resizes and closing go through saveFrame, the one place that
 * writes the frame setting. Callbacks may be empty, so each is tested before its call.
 */
#include "ui/mainwindow.h"

#include "foundation/messagesport.h"
#include "foundation/settings.h"
#include "intake/settingsregistry.h"
#include "ui/icons.h"
#include "ui/preferencespage.h"
#include "ui/windowoperations.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QUndoStack>

namespace {

constexpr QSize defaultSize(760, 560);
// How much of a remembered frame's top edge must lie on a screen for the window to be reachable
// there: enough of the title bar to grab it.
constexpr int titleBarHeight = 24;
// A window narrower than this needs only its own width on the screen.
constexpr int grabbableWidth = 100;

QString frameKey()
{
    return QString(setting_keys::MainWindow_frame);
}

} // namespace

std::optional<QRect> MainWindow::frameFromText(const QString &text)
{
    // Extra blanks are skipped, so four numbers with double blanks between them still pass; empty
    // text gives no parts and so no frame.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Negative positions stay valid, as a screen left of or above the primary one has them; only
    // the size must be positive.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QString MainWindow::frameText(const QRect &frame)
{
    return QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> MainWindow::placedFrame(const QRect &frame, const QList<QRect> &screenAreas)
{
    if (screenAreas.isEmpty())
        return std::nullopt;
    // The frame is the area inside the window's borders, so the title bar lies above its y. The
    // band reaches 24 pixels to either side of that edge: y 100 gives rows 76 to 123.
    const QRect titleBar(frame.x(), frame.y() - titleBarHeight, frame.width(), titleBarHeight * 2);
    for (const QRect &area : screenAreas) {
        const QRect shown = area.intersected(titleBar);
        // On a single area 1920 wide starting at 0, a 760 wide frame at x 1850 shows 70 pixels,
        // under 100, and is moved; at x 1800 it shows 120 and stays.
        if (!shown.isEmpty() && shown.width() >= qMin(grabbableWidth, frame.width()))
            return frame;
    }
    const QRect &area = screenAreas.constFirst();
    // A larger frame is cut to the area first, so it cannot stick out. A 760 by 560 frame on a
    // 1920 by 1080 area at 0, 0 lands at 580, 260.
    QRect placed(QPoint(0, 0), frame.size().boundedTo(area.size()));
    placed.moveCenter(area.center());
    return placed;
}

MainWindow::MainWindow(Settings &settings, Commands commands, QWidget *parent)
    : QMainWindow(parent),
      m_settings(settings),
      m_commands(std::move(commands)),
      m_tabs(new QTabWidget(this)),
      m_status(new QLabel(this))
{
    setWindowTitle(tr("Tolvaran"));
    setWindowIcon(Icons::applicationIcon());
    // In the order of the Tab enum, whose values are the indexes here, in m_pages and in the tab
    // widget.
    const QString titles[TabCount] = {tr("&General"), tr("&Printer"), tr("&Destinations"), tr("&Workflows"),
                                      tr("&Sharing"), tr("Histor&y")};
    for (int tab = 0; tab < TabCount; ++tab) {
        // Placeholders give each tab its index from the start, so setPage can fill the tabs in
        // whatever order.
        auto *empty = new QWidget;
        m_pages[tab] = empty;
        m_tabs->addTab(empty, titles[tab]);
    }
    m_tabs->setDocumentMode(true);
    setCentralWidget(m_tabs);
    // Plain text keeps angle brackets in a message from being read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, 0, 0);
    statusBar()->addWidget(m_status, 1);
    statusBar()->setSizeGripEnabled(true);
    buildMenus();
    bindUndoStack();
    restoreFrame();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_save = file->addAction(tr("&Save"), this, [this] {
        if (m_commands.saveAction)
            m_commands.saveAction();
    });
    m_save->setShortcut(QKeySequence::Save);
    file->addSeparator();
    m_export = file->addAction(tr("&Export Destinations…"), this, [this] {
        if (m_commands.saveAs)
            m_commands.saveAs();
    });
    m_exportSelected = file->addAction(tr("Export Se&lected Destination…"), this, [this] {
        // Asked again at the click, since the selection may have gone after the item was last
        // enabled.
        ManagedObject *record = m_selectedDestination ? m_selectedDestination() : nullptr;
        if (record && m_commands.saveItem)
            m_commands.saveItem(record);
    });
    m_import = file->addAction(tr("&Import Destinations…"), this, [this] {
        if (m_commands.mergeFrom)
            m_commands.mergeFrom();
    });
    file->addSeparator();
    m_close = file->addAction(tr("&Close Window"), this, &QWidget::close);
    m_close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    m_quit = file->addAction(tr("&Quit"), this, [this] {
        if (m_commands.quit)
            m_commands.quit();
    });
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Nothing tells the window of a changed selection, so the item's state is worked out whenever
    // the menu opens.
    connect(file, &QMenu::aboutToShow, this, &MainWindow::updateExportSelected);
    updateExportSelected();

    m_editMenu = menuBar()->addMenu(tr("&Edit"));
    // Stands first only until bindUndoStack, which needs an action to insert before, puts Undo and
    // Redo above it.
    m_editMenu->addSeparator();
    const auto forwarding = [this](const QString &text, QKeySequence::StandardKey key) {
        QAction *action = m_editMenu->addAction(text, this, [this, key] { forwardToFocus(key); });
        // A focused line or text field overrides these keys and keeps them for itself.
        action->setShortcuts(key);
        return action;
    };
    m_cut = forwarding(tr("Cu&t"), QKeySequence::Cut);
    m_copy = forwarding(tr("&Copy"), QKeySequence::Copy);
    m_paste = forwarding(tr("&Paste"), QKeySequence::Paste);
    m_delete = forwarding(tr("&Delete"), QKeySequence::Delete);
    m_editMenu->addSeparator();
    // Space, which lists take for the preview, is only shown: as a shortcut it would take the key
    // from every button and field of the window.
    m_quickLook = m_editMenu->addAction(
        tr("&Quick Look") + QLatin1Char('\t') + QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText), this,
        [this] {
            if (m_commands.togglePreviewPanel)
                m_commands.togglePreviewPanel();
        });
    m_quickLook->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));

    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    m_welcome = m_helpMenu->addAction(tr("&Welcome to Tolvaran"), this, [this] {
        if (m_commands.showWelcome)
            m_commands.showWelcome();
    });
    m_helpMenu->addSeparator();
    m_homePage = m_helpMenu->addAction(tr("Tolvaran &Home Page"), this, [this] {
        if (m_commands.goToHomePage)
            m_commands.goToHomePage();
    });
    m_bugReport = m_helpMenu->addAction(tr("&Report a Problem…"), this, [this] {
        if (m_commands.sendBugReport)
            m_commands.sendBugReport();
    });
}

// Runs in the constructor and at every show, so Undo and Redo follow a stack that appears or is
// replaced later.
void MainWindow::bindUndoStack()
{
    QUndoStack *stack = m_commands.undoStack ? m_commands.undoStack() : nullptr;
    // m_undo is null on the first run, so even a missing stack gets its disabled pair.
    // m_boundStack turns null when its stack is destroyed, so a new stack at the same address is
    // not mistaken for the old one.
    if (m_undo && stack == m_boundStack)
        return;
    m_boundStack = stack;
    QAction *undo = nullptr;
    QAction *redo = nullptr;
    if (stack) {
        // The stack keeps the text and enabled state of these actions current, but the window is
        // their parent, so a replaced pair has to be deleted below.
        undo = stack->createUndoAction(this, tr("&Undo"));
        redo = stack->createRedoAction(this, tr("&Redo"));
    } else {
        undo = new QAction(tr("&Undo"), this);
        redo = new QAction(tr("&Redo"), this);
        undo->setEnabled(false);
        redo->setEnabled(false);
    }
    undo->setShortcut(QKeySequence::Undo);
    // Set explicitly because the standard Redo key is Ctrl+Y on Windows, which Quick Look has
    // here; two actions sharing a shortcut make it ambiguous.
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Fetched once, before inserting, so that Redo lands after Undo. On a later run this is the
    // old Undo; deleting the old pair takes it out of the menu.
    QAction *before = m_editMenu->actions().constFirst();
    m_editMenu->insertAction(before, undo);
    m_editMenu->insertAction(before, redo);
    delete m_undo;
    delete m_redo;
    m_undo = undo;
    m_redo = redo;
}

void MainWindow::updateExportSelected()
{
    m_exportSelected->setEnabled(m_selectedDestination && m_selectedDestination() != nullptr);
}

void MainWindow::forwardToFocus(int standardKey)
{
    // The window remembers its focus widget even while an open menu has the keyboard, so a choice
    // from the menu still reaches the field or list.
    QWidget *focus = focusWidget();
    if (!focus)
        return;
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(standardKey));
    if (bindings.isEmpty() || bindings.constFirst().isEmpty())
        return;
    // The focused widget does what it does for the key: a field cuts its text, a list copies or
    // deletes its selection.
    const QKeyCombination combination = bindings.constFirst()[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(focus, &release);
}

void MainWindow::setPage(Tab tab, QWidget *page)
{
    if (tab < 0 || tab >= TabCount || !page)
        return;
    // Removing a tab can change the current one, so the index is noted first and set again once
    // the new page is in.
    const int current = m_tabs->currentIndex();
    const QString title = m_tabs->tabText(tab);
    QWidget *old = m_pages[tab];
    m_tabs->removeTab(tab);
    m_tabs->insertTab(tab, page, title);
    m_pages[tab] = page;
    m_tabs->setCurrentIndex(current);
    // removeTab leaves the page alive. If it was destroyed elsewhere, the QPointer gave null and
    // this does nothing.
    delete old;
}

QWidget *MainWindow::page(Tab tab) const
{
    return tab >= 0 && tab < TabCount ? m_pages[tab].data() : nullptr;
}

void MainWindow::setSelectedDestinationProvider(std::function<ManagedObject *()> provider)
{
    m_selectedDestination = std::move(provider);
    updateExportSelected();
}

void MainWindow::setJobActions(const QList<QAction *> &actions, std::function<void()> aboutToShow)
{
    if (!m_jobsMenu) {
        m_jobsMenu = new QMenu(tr("&Jobs"), this);
        menuBar()->insertMenu(m_helpMenu->menuAction(), m_jobsMenu);
    }
    // Deletes the separators, which the menu owns; actions with another parent live on and can be
    // added again.
    m_jobsMenu->clear();
    // Without this, each call would leave the former callback connected beside the new one.
    disconnect(m_jobsMenu, &QMenu::aboutToShow, this, nullptr);
    for (QAction *action : actions) {
        if (action)
            m_jobsMenu->addAction(action);
        else
            m_jobsMenu->addSeparator();
    }
    if (aboutToShow)
        connect(m_jobsMenu, &QMenu::aboutToShow, this, std::move(aboutToShow));
}

void MainWindow::setStatusText(const QString &text)
{
    m_status->setText(text);
}

QString MainWindow::statusText() const
{
    return m_status->text();
}

void MainWindow::setShowsInTaskbar(bool shows)
{
    // Qt's one portable way to keep a window out of the taskbar is the tool window type.
    if (windowFlags().testFlag(Qt::Tool) == !shows)
        return;
    // Changing window flags hides the window, so its visibility is noted first and restored
    // afterwards.
    const bool visible = isVisible();
    setWindowFlag(Qt::Tool, !shows);
    if (visible)
        show();
}

void MainWindow::showPreferences(int tab)
{
    if (tab > 0 && tab < m_tabs->count())
        m_tabs->setCurrentIndex(tab);
    // Clears only the minimized bit, so a window that was maximized before comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    makeKeyAndActivate(this);
}

void MainWindow::refreshPages()
{
    for (const QPointer<QWidget> &page : m_pages) {
        // Placeholders and pages destroyed meanwhile fail the cast and are skipped.
        if (auto *preferences = qobject_cast<PreferencesPage *>(page.data()))
            preferences->refresh();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Must come while the window is still visible, as saveFrame ignores a hidden one.
    saveFrame();
    event->accept();
    if (!keepsRunningWhenClosed() && m_commands.quit)
        m_commands.quit();
}

bool MainWindow::keepsRunningWhenClosed()
{
    // With a tray icon the question is not asked and a stored answer is not looked at.
    if (m_commands.trayIconShown && m_commands.trayIconShown())
        return true;
    const QString key(setting_keys::keep_running_without_tray);
    if (m_settings.contains(key))
        return m_settings.boolForKey(key);
    const bool quit = messagesPort().displayQuestion(
        tr("Keep Tolvaran running without its window?\n"
           "No tray icon shows Tolvaran on this desktop. Kept running, it goes on delivering print jobs in the "
           "background, and starting Tolvaran again brings this window back. Tolvaran asks this only once."),
        tr("Quit"), tr("Keep Running"));
    // Once stored, the key is found by the check above, so the question does not come again.
    m_settings.setValue(key, !quit);
    return !quit;
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    saveFrame();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    saveFrame();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    bindUndoStack();
    refreshPages();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The same event comes when the window loses activation; only gaining it refreshes.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshPages();
}

void MainWindow::restoreFrame()
{
    // Holds when no usable frame is stored or no screen is known.
    resize(defaultSize);
    const std::optional<QRect> saved = frameFromText(m_settings.stringForKey(frameKey()));
    if (!saved)
        return;
    QList<QRect> areas;
    // The primary screen goes first because placedFrame centres a lost window on the first area.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    }
    if (const std::optional<QRect> placed = placedFrame(*saved, areas)) {
        // Keeps move and resize events caused by setGeometry from writing the setting.
        m_restoring = true;
        setGeometry(*placed);
        m_restoring = false;
    }
}

void MainWindow::saveFrame()
{
    // A maximized, minimized or full-screen geometry is not stored, so the last normal frame
    // survives.
    if (m_restoring || !isVisible() || windowState() != Qt::WindowNoState)
        return;
    // geometry() leaves out the window's borders, just as setGeometry expects, so the window does
    // not creep from start to start.
    const QString text = frameText(geometry());
    // Dragging sends many events; an unchanged frame is not written again.
    if (m_settings.stringForKey(frameKey()) != text)
        m_settings.setValue(frameKey(), text);
}
