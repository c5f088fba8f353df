/*
 * Drives the failed jobs list and the workflows list of a real main window with keys and menu
 * items, and checks what the shared preview panel then shows. init() builds a message port, a
 * world of stores and settings, and a window with two pages on top of them; cleanup() closes the
 * panel and takes the rest down in the opposite order. A failed job test first writes a file, then
 * calls refreshFailedJobs() so that the list sees it, then focuses the list and selects a row. The
 * Quick Look command runs from the window through a callback to the shell.
 */
#include "preferencesworld.h"
#include "support/scriptedmessagesport.h"
#include "support/textpdfs.h"
#include "ui/mainwindow.h"
#include "ui/myquicklookcontroller.h"
#include "ui/previewpanel.h"
#include "ui/printerpage.h"
#include "ui/workflowspage.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// The lists of the main window that preview their selection: Space on the list, or Quick Look in
// the Edit menu, shows the selected files in the shared preview panel, and again hides it.
class TestListPreviews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aFailedJobIsPreviewedFromItsFirstPage();
    void aFailedJobIsPreviewedUnderItsListedTitle_data();
    void aFailedJobIsPreviewedUnderItsListedTitle();
    void quickLookToggles();
    void aWorkflowIsPreviewed();
    void welcomeIsInTheHelpMenu();

private:
    // A real PDF of the pages kept in Failed Jobs under the file name, as the job loop keeps one.
    QString keepFailedPdf(const QString &fileName, const QStringList &pages);
    void focusList(QListWidget *list);

    QTemporaryDir m_root;
    std::unique_ptr<ScriptedMessagesPort> m_port;
    std::unique_ptr<PreferencesWorld> m_world;
    std::unique_ptr<MainWindow> m_window;
    // The window owns both pages once setPage() has them, so these pointers are good from init()
    // until cleanup() resets the window.
    PrinterPage *m_printer = nullptr;
    WorkflowsPage *m_workflows = nullptr;
    int m_welcomes = 0;
};

void TestListPreviews::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

void TestListPreviews::init()
{
    // Made before the world and the window and released after them, so it is in place for as long
    // as either could have something to ask or report.
    m_port = std::make_unique<ScriptedMessagesPort>();
    m_world = std::make_unique<PreferencesWorld>();
    // Installed before the workflows page is built; aWorkflowIsPreviewed() needs at least one
    // entry in its list.
    m_world->catalogue->installWorkflows();
    MainWindow::Commands commands;
    MYApplicationDelegate *shell = m_world->shell.get();
    // Holds a bare pointer to the shell, which belongs to m_world, so the window must be destroyed
    // before the world.
    commands.togglePreviewPanel = [shell] { shell->togglePreviewPanel(); };
    commands.showWelcome = [this] { ++m_welcomes; };
    m_window = std::make_unique<MainWindow>(*m_world->settings, commands);
    m_printer = new PrinterPage(PrintDriverPaths {}, *m_world->failedJobs, *m_world->log, {});
    m_window->setPage(MainWindow::PrinterTab, m_printer);
    m_workflows = new WorkflowsPage(*m_world->settings, *m_world->catalogue, *m_world->pluginEditor,
                                    *m_world->filterEditor, *m_world->installer);
    m_window->setPage(MainWindow::WorkflowsTab, m_workflows);
    m_window->showPreferences(MainWindow::PrinterTab);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestListPreviews::cleanup()
{
    // The panel is shared by the whole program and outlives a test. Asking for it this way does
    // not create one when the test never opened it.
    if (PreviewPanel *panel = PreviewPanel::sharedIfMade())
        panel->close();
    m_window.reset();
    m_world.reset();
    m_port.reset();
    m_welcomes = 0;
}

QString TestListPreviews::keepFailedPdf(const QString &fileName, const QStringList &pages)
{
    // The title is the part before the first dot, "Report" for Report.pdf. addFailedJob() gives
    // the path of the kept job, and a PDF with one page for each text is then written to it. An
    // empty result means that the PDF could not be written.
    const QString path = m_world->addFailedJob(fileName, fileName.section(u'.', 0, 0));
    return test_support::writeTextPdf(path, pages) ? path : QString();
}

void TestListPreviews::focusList(QListWidget *list)
{
    m_window->activateWindow();
    list->setFocus(Qt::OtherFocusReason);
    // Focus arrives only after the window system has activated the window, so this waits. A failed
    // wait leaves this function and not the calling test.
    QTRY_VERIFY(list->hasFocus());
}

void TestListPreviews::aFailedJobIsPreviewedFromItsFirstPage()
{
    const QString report = keepFailedPdf(u"Report.pdf"_s, {u"First"_s, u"Second"_s});
    QVERIFY(!report.isEmpty());
    m_printer->refreshFailedJobs();
    QListWidget *list = m_printer->failedJobList();
    QCOMPARE(list->count(), 1);
    focusList(list);
    list->setCurrentRow(0);
    QVERIFY(list->item(0)->isSelected());

    QTest::keyClick(list, Qt::Key_Space);
    PreviewPanel *panel = PreviewPanel::sharedIfMade();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->items(), QStringList {report});
    QCOMPARE(panel->kind(), PreviewPanel::Kind::Pdf);
    QCOMPARE(panel->pageCount(), 2);
    QCOMPARE(panel->currentPage(), 0);
    QCOMPARE(MYQuickLookController::previewOwner(), list);

    // Another job kept meanwhile leaves the selection, and the preview, on the first.
    QVERIFY(!keepFailedPdf(u"Later.pdf"_s, {u"Later"_s}).isEmpty());
    // The refresh must keep the selected job by what it is and not lose it as the list changes
    // around it; the panel's items would show a change at once.
    m_printer->refreshFailedJobs();
    QCOMPARE(list->count(), 2);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->items(), QStringList {report});

    // Both selected: both shown, in list order.
    list->selectAll();
    // No key is pressed again: an open panel follows the list's selection.
    QCOMPARE(panel->items().size(), 2);

    // The two windows drawn where they stand on the screen.
    const QRect both = m_window->geometry().united(panel->geometry());
    QImage screen(both.size(), QImage::Format_RGB32);
    screen.fill(Qt::darkGray);
    QPainter painter(&screen);
    // Each window is moved by the corner of the joined rectangle. With the window at (100, 50) and
    // the panel at (300, 20), that corner is (100, 20), so they are drawn at (0, 30) and (200, 0).
    painter.drawPixmap(m_window->geometry().topLeft() - both.topLeft(), m_window->grab());
    // Drawn second, so the panel covers the window where they overlap.
    painter.drawPixmap(panel->geometry().topLeft() - both.topLeft(), panel->grab());
    painter.end();
    QVERIFY(screen.save(screenshotPath(u"preview-over-printer-tab.png"_s)));
}

void TestListPreviews::aFailedJobIsPreviewedUnderItsListedTitle_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a printed job") << u"root-D3F2UG-Scan.pdf"_s << u"Quarterly Scan"_s << true;
    // The file name ends in "Scan 1" and the title is "Scan", so a title taken from the file name
    // would fail this row.
    QTest::newRow("a job kept under a second name") << u"root-D3F2UG-Scan 1.pdf"_s << u"Scan"_s << true;
    QTest::newRow("a damaged job") << u"root-D3F2UG-Broken.pdf"_s << u"Letter to the Bank"_s << false;
}

void TestListPreviews::aFailedJobIsPreviewedUnderItsListedTitle()
{
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(bool, readable);
    const QString job = m_world->addFailedJob(fileName, title);
    // An unreadable row keeps the file as addFailedJob() left it, and the panel has to answer with
    // a message in place of pages.
    if (readable)
        QVERIFY(test_support::writeTextPdf(job, {u"Page"_s}));
    m_printer->refreshFailedJobs();
    QListWidget *list = m_printer->failedJobList();
    QCOMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().startsWith(title + u" — "_s));
    focusList(list);
    list->setCurrentRow(0);

    QTest::keyClick(list, Qt::Key_Space);
    PreviewPanel *panel = PreviewPanel::sharedIfMade();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->items(), QStringList {job});
    QCOMPARE(panel->currentTitle(), title);
    QCOMPARE(panel->windowTitle(), title);
    QCOMPARE(panel->kind(), readable ? PreviewPanel::Kind::Pdf : PreviewPanel::Kind::Message);
    if (!readable) {
        QVERIFY2(panel->message().contains(u"“"_s + title + u"”"_s), qPrintable(panel->message()));
        // The message must speak of the job by its title; this piece of the file name would give
        // away that the name was used.
        QVERIFY2(!panel->message().contains(u"D3F2UG"_s), qPrintable(panel->message()));
    }
}

void TestListPreviews::quickLookToggles()
{
    QVERIFY(!keepFailedPdf(u"Report.pdf"_s, {u"First"_s}).isEmpty());
    m_printer->refreshFailedJobs();
    QListWidget *list = m_printer->failedJobList();
    focusList(list);
    list->setCurrentRow(0);

    QAction *quickLook = m_window->quickLookItem();
    // Qt's menus show the text after a tab in the shortcut column. Space is thus shown to the
    // user, while the shortcut that the action really holds is the one checked next.
    QVERIFY(quickLook->text().endsWith(u"\tSpace"_s));
    QCOMPARE(quickLook->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    quickLook->trigger();
    PreviewPanel *panel = PreviewPanel::sharedIfMade();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    quickLook->trigger();
    QVERIFY(!panel->isVisible());

    // With nothing selected there is nothing to show.
    focusList(list);
    // Clearing the selection leaves the current row as it is, so this also shows that the preview
    // goes by the selection and not by the current item.
    list->clearSelection();
    quickLook->trigger();
    QVERIFY(!panel->isVisible());
}

void TestListPreviews::aWorkflowIsPreviewed()
{
    m_window->showPreferences(MainWindow::WorkflowsTab);
    QListWidget *list = m_workflows->pluginList();
    QVERIFY(list->count() > 0);
    focusList(list);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Space);
    PreviewPanel *panel = PreviewPanel::sharedIfMade();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    // The list keeps the workflow's path as the tool tip, and the panel must be showing that same
    // file.
    QCOMPARE(panel->items(), QStringList {list->item(0)->toolTip()});
    QVERIFY(panel->kind() != PreviewPanel::Kind::Nothing);
}

void TestListPreviews::welcomeIsInTheHelpMenu()
{
    // Found by its text with the ampersand; it stays null when no menu matches, which the check
    // after the loop catches.
    QMenu *help = nullptr;
    for (QAction *action : m_window->menuBar()->actions()) {
        if (action->text() == u"&Help"_s)
            help = action->menu();
    }
    QVERIFY(help);
    QCOMPARE(help->actions().constFirst(), m_window->welcomeItem());
    QCOMPARE(m_window->welcomeItem()->text(), u"&Welcome to Tolvaran"_s);
    m_window->welcomeItem()->trigger();
    QCOMPARE(m_welcomes, 1);
}

QTEST_MAIN(TestListPreviews)
#include "tst_listpreviews.moc"
