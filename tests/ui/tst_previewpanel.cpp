/*
 * Checks how PreviewPanel shows files and how MYQuickLookController lends the one shared panel to
 * lists. The earlier tests build panels of their own, feed them paths through setItems() and read
 * back the kind, page, message or grabbed pixels. The later ones drive the shared panel through
 * lists from makeList(), where a selection travels from view to controller to panel and keys
 * pressed in the panel travel back. initTestCase() writes three sample files that the tests then
 * only read. The shared panel and its owner outlive a single test, so cleanup() closes the panel
 * and demands that no list still holds it.
 */
#include <QtTest>

#include "support/imagepixels.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"
#include "ui/myquicklookcontroller.h"
#include "ui/previewpanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <memory>

namespace {

// Each pair of colours differs by at least 100 in some channel, more than twice the tolerance in
// closeTo(), so no pixel can count for two pages. Green and blue, for instance, have 160 and 60 in
// the green channel. The number of colours is also the number of pages in the sample document.
const QList<QColor> pageColours{QColor(200, 30, 30), QColor(30, 160, 60), QColor(30, 60, 200)};

// A document of one page per colour: a heading, a few lines of text and a large block of the colour.
bool writePdf(const QString &path, const QList<QColor> &colours)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one point, so the rectangles below are measured in
    // points of an A4 page of about 595 × 842.
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Quarterly Report"));
    QPainter painter;
    // Fails if the file cannot be opened for writing, before anything is drawn.
    if (!painter.begin(&writer))
        return false;
    for (int page = 0; page < colours.size(); ++page) {
        // The writer starts out on a first page, so a new one is needed only from the second
        // colour on; calling it for page 0 too would leave a blank page in front and make the
        // count four.
        if (page > 0)
            writer.newPage();
        const QRect area = painter.viewport();
        QFont heading(QStringLiteral("DejaVu Sans"), 26, QFont::Bold);
        painter.setFont(heading);
        painter.drawText(QRect(50, 40, area.width() - 100, 50), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Quarterly Report, page %1").arg(page + 1));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        painter.drawText(QRect(50, 100, area.width() - 100, 80), Qt::TextWordWrap,
                         QStringLiteral("Deliveries went up in every region. The table below shows the share of "
                                        "each destination; the notes at the end explain the changes."));
        // The block covers the larger part of the page, which is what lets showsPage() ask for a
        // tenth of the view even when the page is scaled down with empty space around it.
        painter.fillRect(QRect(50, 200, area.width() - 100, area.height() - 300), colours.at(page));
    }
    // Ending the painter finishes the document, so its result belongs to the answer. It has to
    // happen while the writer still exists.
    return painter.end();
}

// Each channel may be up to 39 off, which leaves room for scaling and smoothing. For the colour
// 200, 30, 30 a pixel of 170, 60, 50 matches, but 160, 30, 30 does not, as its red is off by
// exactly 40.
bool closeTo(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40
        && qAbs(qBlue(pixel) - colour.blue()) < 40;
}

// How many pixels of the view's picture have the colour.
int pixelsOf(QWidget *view, const QColor &colour)
{
    return test_support::countPixels(view->grab().toImage(), [&colour](QRgb pixel) { return closeTo(pixel, colour); });
}

// Only the colour of that page is on the screen, over a good part of the view.
bool showsPage(QWidget *view, int page)
{
    // One grab serves all the counts, so they describe the same moment even if the view is still
    // being rendered between two calls.
    const QImage picture = view->grab().toImage();
    const int area = picture.width() * picture.height();
    for (int other = 0; other < pageColours.size(); ++other) {
        const int count = test_support::countPixels(picture, [&](QRgb p) { return closeTo(p, pageColours.at(other)); });
        // The page's own colour needs at least a tenth of the view, the others must be absent. In
        // a grab of 400 × 500 pixels that means 20,000 pixels of the right colour, and a single
        // pixel of a neighbouring page fails the check.
        if (other == page ? count < area / 10 : count > 0)
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase() before them and
// cleanup() after each test and each data row. A slot ending in _data only supplies the rows for
// the test of the same name.
class Test_previewpanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pdfPagesAreShownOneAtATime();
    void fitToWindowShowsTheWholePage();
    void imageIsFittedNeverEnlarged();
    void textFileIsShownAsText();
    void longTextFileIsCut();
    void unshowableFilesGetAMessage_data();
    void unshowableFilesGetAMessage();
    void encryptedPdfGetsAMessage();
    void severalItemsAreShownOneByOne();
    void noItemsCloseThePanel();

    void oneListAtATimeControlsThePanel();
    void destroyedOwnerFreesThePanel();
    void destroyedControllerFreesThePanel();
    void spaceTogglesThePanelWithTheSelection();
    void keysInThePanelMoveTheListsSelection();
    void keyboardMovingToAnotherListPassesThePanel();
    void recordsGiveTheirPaths();
    void itemsAreNamedAsTheirListNamesThem();

private:
    QString file(const QString &name) const { return m_root.filePath(name); }
    // Owns the three parts of one list. Members are destroyed in reverse order, so the controller
    // goes first, while its view and model still exist. Tests that want another order reset a
    // member themselves.
    struct List
    {
        std::unique_ptr<QListView> view;
        std::unique_ptr<QStandardItemModel> model;
        std::unique_ptr<MYQuickLookController> controller;
    };
    // A list of the files in a window of its own, with a controller attached.
    List makeList(const QStringList &paths);

    // Holds the files of the whole run, and is removed with the test object. Files written by one
    // test stay for the next, so each test uses file names of its own.
    QTemporaryDir m_root;
    // Paths of the sample files, set once in initTestCase(); the tests depend on their contents
    // (three pages, 400 × 300 pixels, three lines) as well as on their names.
    QString m_pdf;
    QString m_image;
    QString m_text;
};

void Test_previewpanel::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    m_pdf = file(QStringLiteral("Quarterly Report.pdf"));
    QVERIFY(writePdf(m_pdf, pageColours));
    m_image = file(QStringLiteral("photo.png"));
    // 400 pixels wide is narrower than the 640 pixel panel in imageIsFittedNeverEnlarged(), which
    // relies on there being room to enlarge it.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(240, 160, 20));
    QVERIFY(image.save(m_image));
    m_text = file(QStringLiteral("notes.txt"));
    QVERIFY(test_support::writeFile(m_text, "Shopping list\n- paper\n- toner, black\n"));
}

void Test_previewpanel::cleanup()
{
    // Asks only for a panel that exists already, since a test that works with its own PreviewPanel
    // may never have made the shared one.
    if (PreviewPanel *panel = PreviewPanel::sharedIfMade())
        panel->close();
    // Closing has to end the control as well. An owner left over here would make
    // beginPreviewPanelControl() refuse the lists of the next test, so the failure is reported
    // where it arose.
    QCOMPARE(MYQuickLookController::previewOwner(), nullptr);
}

Test_previewpanel::List Test_previewpanel::makeList(const QStringList &paths)
{
    List list;
    list.model = std::make_unique<QStandardItemModel>();
    for (const QString &path : paths) {
        // The item's text is only the file name; the controller gets the full path from the
        // separate role set on the next line. The model owns the item once the row is appended.
        auto *item = new QStandardItem(QFileInfo(path).fileName());
        item->setData(path, MYQuickLookController::defaultPathRole);
        list.model->appendRow(item);
    }
    list.view = std::make_unique<QListView>();
    list.view->setModel(list.model.get());
    list.controller = std::make_unique<MYQuickLookController>();
    list.controller->attachToView(list.view.get());
    // Moving the struct moves only the three pointers, not the objects, so the links between view,
    // model and controller stay valid in the caller.
    return list;
}

void Test_previewpanel::pdfPagesAreShownOneAtATime()
{
    PreviewPanel panel;
    panel.setItems({m_pdf});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Pdf);
    QCOMPARE(panel.pageCount(), 3);
    QCOMPARE(panel.currentPage(), 0);
    // Page numbers count from 0. The page number changes at once but the picture may come later,
    // so the number is compared directly and the pixels are polled.
    QTRY_VERIFY(showsPage(panel.pdfView(), 0));

    panel.nextPage();
    QCOMPARE(panel.currentPage(), 1);
    QTRY_VERIFY(showsPage(panel.pdfView(), 1));

    // Page Down turns the page; past the last page nothing changes.
    QTest::keyClick(&panel, Qt::Key_PageDown);
    QCOMPARE(panel.currentPage(), 2);
    QTRY_VERIFY(showsPage(panel.pdfView(), 2));
    // Already on page 2, the last of three: the call must neither wrap round to page 0 nor leave
    // the valid range.
    panel.nextPage();
    QCOMPARE(panel.currentPage(), 2);

    // The key leads from page 2 to 1 and the call from 1 to 0, so both ways back are used; the
    // second call below then has to stay at 0.
    QTest::keyClick(&panel, Qt::Key_PageUp);
    panel.previousPage();
    QCOMPARE(panel.currentPage(), 0);
    QTRY_VERIFY(showsPage(panel.pdfView(), 0));
    panel.previousPage();
    QCOMPARE(panel.currentPage(), 0);
    // A picture to look at, not a check: the result of save() is ignored, so a machine without
    // that folder still passes.
    panel.grab().save(QStringLiteral("/work/screens/previewpanel-pdf.png"));
}

void Test_previewpanel::fitToWindowShowsTheWholePage()
{
    PreviewPanel panel;
    // Smaller than an A4 page at its own size (595 × 842 points), so fitting has to shrink the
    // page and switching it off has to bring up scroll bars in both directions.
    panel.resize(480, 560);
    panel.setItems({m_pdf});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.fitToWindow());
    QPdfView *view = panel.pdfView();
    // A view that has not drawn anything also has nothing to scroll. Waiting for the first page's
    // colour keeps the two checks below from passing on an empty view.
    QTRY_VERIFY(pixelsOf(view, pageColours.at(0)) > 0);
    // Nothing of the page is out of sight.
    QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);

    // At its own size the page is larger than the window.
    panel.setFitToWindow(false);
    // The new layout may take a turn of the event loop, so the first bar is polled; the second is
    // read once the first has changed.
    QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);

    panel.setFitToWindow(true);
    QTRY_COMPARE(view->verticalScrollBar()->maximum(), 0);
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
}

void Test_previewpanel::imageIsFittedNeverEnlarged()
{
    const QString large = file(QStringLiteral("large.png"));
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(large));

    PreviewPanel panel;
    panel.resize(640, 600);
    panel.setItems({large});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Image);
    auto *label = panel.findChild<QScrollArea *>()->widget();
    // The pixmap's width is in device pixels. Dividing by the ratio gives the width on screen in
    // the units of resize(), so that 1200 pixels at a ratio of 2 count as 600.
    const auto shownWidth = [label] {
        const QPixmap pixmap = static_cast<QLabel *>(label)->pixmap();
        return qRound(pixmap.width() / pixmap.devicePixelRatio());
    };
    QVERIFY(shownWidth() < 640);
    // More than 400 shows that the panel has width to spare for the small image further down, so
    // that its 400 there is a choice and not the limit of the window.
    QVERIFY(shownWidth() > 400);
    panel.setFitToWindow(false);
    // With fitting off the image has its full width, whatever the size of the panel.
    QCOMPARE(shownWidth(), 2000);

    // A small image stays as small as it is.
    panel.setFitToWindow(true);
    panel.setItems({m_image});
    QCOMPARE(shownWidth(), 400);
}

void Test_previewpanel::textFileIsShownAsText()
{
    PreviewPanel panel;
    panel.setItems({m_text});
    // The panel is never shown here: setItems() alone loads the file, and the kind and text can be
    // read directly afterwards.
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Text);
    QCOMPARE(panel.findChild<QPlainTextEdit *>()->toPlainText(), QStringLiteral("Shopping list\n- paper\n- toner, black\n"));
    // Pages are counted for PDF documents only; text reports 0 and not 1.
    QCOMPARE(panel.pageCount(), 0);
}

void Test_previewpanel::longTextFileIsCut()
{
    const QString log = file(QStringLiteral("long.log"));
    // The letter takes one byte, so the limit in bytes can be compared with a length in
    // characters. 5000 bytes too many must disappear, and no notice about the cut may be added to
    // the text itself.
    QVERIFY(test_support::writeFile(log, QByteArray(PreviewPanel::maxTextBytes + 5000, 'x')));
    PreviewPanel panel;
    panel.setItems({log});
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Text);
    QCOMPARE(panel.findChild<QPlainTextEdit *>()->toPlainText().size(), PreviewPanel::maxTextBytes);
}

void Test_previewpanel::unshowableFilesGetAMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: nothing written
    QTest::addColumn<QString>("message");

    QTest::newRow("PDF of text") << "Invoice.pdf" << QByteArray("these are not the pages you are looking for\n")
                                 << "“Invoice.pdf” is damaged or is not a PDF document.";
    QTest::newRow("PDF of a header only") << "Empty.pdf" << QByteArray("%PDF-1.7\n%%EOF\n")
                                          << "“Empty.pdf” is damaged or is not a PDF document.";
    // The file has a header and no pixel data, yet the message names the size. The panel must
    // therefore go by the 20,000 × 20,000 in the header, 400 million pixels, without first
    // decoding the image.
    QTest::newRow("huge image") << "poster.pbm" << QByteArray("P4\n20000 20000\n")
                                << "“poster.pbm” is too large to preview (20,000 × 20,000 pixels).";
    // The expected text stops after the colon, because the reason that follows is not fixed here;
    // the test compares only the beginning.
    QTest::newRow("image without pixels") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\n")
                                          << "“broken.png” cannot be shown: ";
    QTest::newRow("gone") << "gone.pdf" << QByteArray() << "“gone.pdf” is not there any more.";
    // The length is given because the bytes contain zeros. Without it the array would end before
    // the first zero, after 5 of the 10 bytes.
    QTest::newRow("other kind") << "archive.zip" << QByteArray("PK\x03\x04\x14\0\0\0\0\0", 10)
                                << "There is no preview of “archive.zip” (";
}

void Test_previewpanel::unshowableFilesGetAMessage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // The message with the size groups its digits as 20,000, which depends on the locale. This
    // sets the default for the whole process, so it stays in force for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString path = file(QStringLiteral("unshowable/") + name);
    // Null and empty differ here: only the null array of the row for the vanished file skips the
    // writing, while an empty one would make an empty file.
    if (!bytes.isNull())
        QVERIFY(test_support::writeFile(path, bytes));

    PreviewPanel panel;
    // Loading a good document first means that its three pages have to be dropped; a leftover
    // count would show in the comparison with 0 below.
    panel.setItems({m_pdf});
    panel.setItems({path});
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Message);
    QVERIFY2(panel.message().startsWith(message), qPrintable(panel.message()));
    QCOMPARE(panel.pageCount(), 0);
    // The panel goes on working for the next file.
    panel.setItems({m_pdf});
    QCOMPARE(panel.pageCount(), 3);
}

void Test_previewpanel::encryptedPdfGetsAMessage()
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    // The encrypted file is made by an outside program, so a machine without it reports the test
    // as skipped and not as failed.
    if (qpdf.isEmpty())
        QSKIP("qpdf is not installed");
    const QString locked = file(QStringLiteral("Salaries.pdf"));
    // The first password is the one needed to open the document. With an owner password alone the
    // file could still be opened without asking, and the test would get pages instead of a
    // message.
    QCOMPARE(QProcess::execute(qpdf, {QStringLiteral("--encrypt"), QStringLiteral("user-secret"),
                                      QStringLiteral("owner-secret"), QStringLiteral("256"), QStringLiteral("--"),
                                      m_pdf, locked}),
             0);
    PreviewPanel panel;
    panel.setItems({locked});
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Message);
    QCOMPARE(panel.message(), QStringLiteral("“Salaries.pdf” is protected by a password, so there is no preview of it."));
    panel.resize(480, 420);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.grab().save(QStringLiteral("/work/screens/previewpanel-message.png"));
}

void Test_previewpanel::severalItemsAreShownOneByOne()
{
    PreviewPanel panel;
    panel.setItems({m_text, m_pdf, m_image});
    QCOMPARE(panel.currentPath(), m_text);
    panel.setCurrentItem(1);
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Pdf);
    // Three items have the indexes 0 to 2, so 3 is out of range: it is ignored, and the panel
    // keeps item 1 instead of moving to the nearest one.
    panel.setCurrentItem(3);
    QCOMPARE(panel.currentItem(), 1);
    panel.setCurrentItem(2);
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Image);
    // Without a title from a list, the window is named after the file, without its folder.
    QCOMPARE(panel.windowTitle(), QStringLiteral("photo.png"));
}

void Test_previewpanel::noItemsCloseThePanel()
{
    PreviewPanel panel;
    // The spy has to exist before the panel closes, as it records only signals sent after it was
    // made.
    QSignalSpy closed(&panel, &PreviewPanel::closed);
    panel.setItems({m_pdf});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setItems({});
    QVERIFY(!panel.isVisible());
    QCOMPARE(panel.kind(), PreviewPanel::Kind::Nothing);
    // Exactly one signal: emptying the panel and closing the window are one event for whoever
    // listens.
    QCOMPARE(closed.count(), 1);
}

void Test_previewpanel::oneListAtATimeControlsThePanel()
{
    List first = makeList({m_pdf});
    List second = makeList({m_text});
    QListView plain; // a list without a controller never takes the panel
    QVERIFY(!MYQuickLookController::beginPreviewPanelControl(&plain));

    // Control does not depend on the panel being visible. It is held from here until
    // endPreviewPanelControl(), and meanwhile other lists are refused and not queued.
    QVERIFY(MYQuickLookController::beginPreviewPanelControl(first.view.get()));
    QVERIFY(!MYQuickLookController::acceptsPreviewPanelControl(second.view.get()));
    QVERIFY(!MYQuickLookController::beginPreviewPanelControl(second.view.get()));
    QCOMPARE(MYQuickLookController::previewOwner(), first.view.get());

    // The second list's selection does not reach the panel it does not hold.
    first.view->setCurrentIndex(first.model->index(0, 0));
    second.view->setCurrentIndex(second.model->index(0, 0));
    QCOMPARE(PreviewPanel::shared()->items(), QStringList{m_pdf});

    MYQuickLookController::endPreviewPanelControl(second.view.get()); // not the owner: nothing
    QCOMPARE(MYQuickLookController::previewOwner(), first.view.get());
    MYQuickLookController::endPreviewPanelControl(first.view.get());
    QCOMPARE(MYQuickLookController::previewOwner(), nullptr);
    // The second list was selected while it had no control. Taking control has to pick up that
    // existing selection, since no further change of selection will come to deliver it.
    QVERIFY(MYQuickLookController::beginPreviewPanelControl(second.view.get()));
    QCOMPARE(PreviewPanel::shared()->items(), QStringList{m_text});
    MYQuickLookController::endPreviewPanelControl(second.view.get());
}

void Test_previewpanel::destroyedOwnerFreesThePanel()
{
    List first = makeList({m_pdf});
    List second = makeList({m_text});
    first.view->show();
    first.view->setCurrentIndex(first.model->index(0, 0));
    // togglePreviewPanel() is given no list, so this one needs the keyboard focus in an active
    // window to become the owner.
    first.view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(first.view.get()));
    MYQuickLookController::togglePreviewPanel();
    // A guarded pointer, as the panel must survive the list that opened it.
    QPointer<PreviewPanel> panel = PreviewPanel::shared();
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(MYQuickLookController::previewOwner(), first.view.get());

    // The view goes while its controller and model are still there, the reverse of the usual order
    // in List. The controller must give up the panel and empty it without touching the view again.
    first.view.reset();
    QCOMPARE(MYQuickLookController::previewOwner(), nullptr);
    QVERIFY(!panel->isVisible());
    QVERIFY(panel->items().isEmpty());
    QVERIFY(MYQuickLookController::beginPreviewPanelControl(second.view.get()));
    MYQuickLookController::endPreviewPanelControl(second.view.get());
}

void Test_previewpanel::destroyedControllerFreesThePanel()
{
    List list = makeList({m_pdf});
    list.view->setCurrentIndex(list.model->index(0, 0));
    QVERIFY(MYQuickLookController::beginPreviewPanelControl(list.view.get()));
    QCOMPARE(PreviewPanel::shared()->items(), QStringList{m_pdf});
    // Here the view survives its controller. Control belongs to the view but depends on the
    // controller, so the panel must be given up and emptied as well.
    list.controller.reset();
    QCOMPARE(MYQuickLookController::previewOwner(), nullptr);
    QVERIFY(PreviewPanel::shared()->items().isEmpty());
    // Without a controller the list is an ordinary list again.
    QVERIFY(!MYQuickLookController::beginPreviewPanelControl(list.view.get()));
}

void Test_previewpanel::spaceTogglesThePanelWithTheSelection()
{
    List list = makeList({m_text, m_pdf, m_image});
    list.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.view->show();
    list.view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(list.view.get()));

    // Nothing selected: nothing to show, the panel stays closed.
    QTest::keyClick(list.view.get(), Qt::Key_Space);
    QVERIFY(!PreviewPanel::shared()->isVisible());
    // Gives back control in case the key press took it without opening the panel. If the list is
    // not the owner, the call does nothing.
    MYQuickLookController::endPreviewPanelControl(list.view.get());

    // Row 2 is selected before row 1, so a panel that followed the order of selecting would list
    // the image first.
    list.view->selectionModel()->select(list.model->index(2, 0), QItemSelectionModel::Select);
    list.view->selectionModel()->select(list.model->index(1, 0), QItemSelectionModel::Select);
    QTest::keyClick(list.view.get(), Qt::Key_Space);
    PreviewPanel *panel = PreviewPanel::shared();
    // The window system activates windows in its own time, hence the polling here and wherever
    // focus goes back to the list.
    QTRY_VERIFY(panel->isActiveWindow());
    QCOMPARE(panel->items(), (QStringList{m_pdf, m_image})); // in the list's order
    QCOMPARE(MYQuickLookController::previewOwner(), list.view.get());

    // The selection changes, the panel follows; an empty selection closes it.
    list.view->selectionModel()->select(list.model->index(0, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(panel->items(), QStringList{m_text});
    QCOMPARE(panel->kind(), PreviewPanel::Kind::Text);
    // No key is pressed and close() is not called: losing the last selected row is enough to close
    // the panel and to end the control.
    list.view->selectionModel()->clearSelection();
    QVERIFY(!panel->isVisible());
    QCOMPARE(MYQuickLookController::previewOwner(), nullptr);

    // Space in the panel closes it, and the list lets it go.
    QTRY_VERIFY(list.view->hasFocus());
    list.view->selectionModel()->select(list.model->index(1, 0), QItemSelectionModel::Select);
    MYQuickLookController::togglePreviewPanel();
    QTRY_VERIFY(panel->isActiveWindow());
    QTest::keyClick(panel, Qt::Key_Space);
    QVERIFY(!panel->isVisible());
    QCOMPARE(MYQuickLookController::previewOwner(), nullptr);
    QTRY_VERIFY(list.view->hasFocus());
}

void Test_previewpanel::keysInThePanelMoveTheListsSelection()
{
    List list = makeList({m_text, m_pdf, m_image});
    list.view->show();
    // The list has its default mode of one selected row, so the panel holds a single item and Down
    // must change the list's selection instead of stepping through items.
    list.view->setCurrentIndex(list.model->index(0, 0));
    list.view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(list.view.get()));
    QTest::keyClick(list.view.get(), Qt::Key_Space);
    PreviewPanel *panel = PreviewPanel::shared();
    QTRY_VERIFY(panel->isActiveWindow());
    QCOMPARE(panel->currentPath(), m_text);

    // The key is sent to the panel, yet the list's current row moves from 0 to 1. The panel then
    // follows that selection, so it ends up with the PDF by way of the list.
    QTest::keyClick(panel, Qt::Key_Down);
    QCOMPARE(list.view->currentIndex().row(), 1);
    QCOMPARE(panel->currentPath(), m_pdf);
    QCOMPARE(panel->kind(), PreviewPanel::Kind::Pdf);
    QTest::keyClick(panel, Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
}

void Test_previewpanel::keyboardMovingToAnotherListPassesThePanel()
{
    // Declared before the lists so that it is destroyed after them. The layout makes both views
    // children of this window, and a window that went first would delete views which the lists
    // still own and delete again.
    QWidget window;
    List first = makeList({m_pdf});
    List second = makeList({m_text});
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(first.view.get());
    layout->addWidget(second.view.get());
    first.view->setCurrentIndex(first.model->index(0, 0));
    second.view->setCurrentIndex(second.model->index(0, 0));
    window.show();
    first.view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    MYQuickLookController::togglePreviewPanel();
    PreviewPanel *panel = PreviewPanel::shared();
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->items(), QStringList{m_pdf});

    // Opening the panel may have made it the active window. The focus can only move between the
    // lists once their own window is active again.
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    second.view->setFocus();
    // Unlike a direct beginPreviewPanelControl(), which is refused while another list holds the
    // panel, moving the focus hands control over. The panel stays open and changes its contents.
    QTRY_COMPARE(MYQuickLookController::previewOwner(), second.view.get());
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->items(), QStringList{m_text});
    panel->close();
}

void Test_previewpanel::recordsGiveTheirPaths()
{
    MYQuickLookController controller;
    // A plain object with a dynamic property stands for a record. It is passed by pointer, so it
    // has to live as long as the controller may read it.
    QObject record;
    record.setProperty("path", m_image);
    // Six records give four paths: text, local file URL, map and object count, while the web
    // address and the number are left out silently. The order is kept, and so is the image that
    // appears twice.
    controller.setContentRecords({m_text, QUrl::fromLocalFile(m_pdf), QVariantMap{{QStringLiteral("path"), m_image}},
                                  QVariant::fromValue(&record), QUrl(QStringLiteral("https://example.org/a.pdf")), 42});
    QCOMPARE(controller.content(), (QStringList{m_text, m_pdf, m_image, m_image}));
}

void Test_previewpanel::itemsAreNamedAsTheirListNamesThem()
{
    // This file is never written, so the item ends in a message, which must use the title and not
    // this long file name.
    const QString gone = file(QStringLiteral("root-D3F2UG-Gone.pdf"));
    List list = makeList({m_pdf, gone, m_image});
    constexpr int titleRole = Qt::UserRole + 7;
    list.model->item(0)->setData(QStringLiteral("Report for the Board"), titleRole);
    list.model->item(1)->setData(QStringLiteral("Minutes"), titleRole);
    // The third has no title of its own: its file name names it.
    list.controller->setTitleRole(titleRole);
    list.view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.view->show();
    list.view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(list.view.get()));
    list.view->selectAll();
    QTest::keyClick(list.view.get(), Qt::Key_Space);
    PreviewPanel *panel = PreviewPanel::sharedIfMade();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    // Titles run parallel to the paths, one for each item. The third stays as an empty entry, for
    // leaving it out would shift later titles to the wrong files.
    QCOMPARE(list.controller->contentTitles(), (QStringList {QStringLiteral("Report for the Board"), QStringLiteral("Minutes"), QString()}));

    QCOMPARE(panel->windowTitle(), QStringLiteral("Report for the Board"));
    panel->setCurrentItem(1);
    QCOMPARE(panel->windowTitle(), QStringLiteral("Minutes"));
    QCOMPARE(panel->message(), QStringLiteral("“Minutes” is not there any more."));
    panel->setCurrentItem(2);
    QCOMPARE(panel->windowTitle(), QStringLiteral("photo.png"));

    // A title changed in the list reaches the panel.
    list.model->item(0)->setData(QStringLiteral("Board Report, final"), titleRole);
    panel->setCurrentItem(0);
    QCOMPARE(panel->currentTitle(), QStringLiteral("Board Report, final"));
}

// The class is declared in a source file, so its generated meta-object code is included below,
// after the declaration it refers to.
QTEST_MAIN(Test_previewpanel)
#include "tst_previewpanel.moc"
