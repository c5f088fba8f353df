/*
 * Shows one file at a time from a list in a tool window: a PDF page by page, an image, the start
 * of a text file, or a message with the file's icon. setItems and setCurrentItem choose the file,
 * and showCurrentItem empties the panel, picks a viewer by file type and falls back to a message
 * when loading fails. The kind set there steers paging, scaling and scrolling, and updateControls
 * derives the button bar from it. Keys the panel has no use for go on to the key target, which
 * gets the keyboard back when the active panel closes.
 */
#include "ui/previewpanel.h"

#include "platform/desktopservices.h"
#include "ui/icons.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QHideEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// In logical pixels; showMessage multiplies it by the screen's ratio.
constexpr int messageIconSide = 128;
constexpr int pdfMargin = 8;

// The one owner of the shared panel: null until shared() first fills it, and null again once the
// application's cleanup has reset it.
std::unique_ptr<PreviewPanel> &sharedSlot()
{
    static std::unique_ptr<PreviewPanel> panel;
    return panel;
}

// The constructor's initialiser list calls this with the panel itself as parent, which works
// because the QWidget base is complete by then.
QToolButton *toolButton(QWidget *parent, const QString &iconName, QStyle::StandardPixmap fallback, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::themeIcon(iconName, parent->style()->standardIcon(fallback)));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Reached with Tab; the arrows and Space stay with the panel and the list it shows.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A path that ends in a slash has no file name, so “/data/scans/” is shown whole while
// “/data/a.pdf” becomes “a.pdf”.
QString displayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Without a default branch the compiler can warn when an error value is not handled. None is
// listed for that completeness; showPdf asks for a text after a failed load.
QString pdfErrorText(QPdfDocument::Error error, const QString &name)
{
    switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
        return PreviewPanel::tr("“%1” is protected by a password, so there is no preview of it.").arg(name);
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return PreviewPanel::tr("“%1” is protected in a way the preview cannot open.").arg(name);
    case QPdfDocument::Error::FileNotFound:
    case QPdfDocument::Error::DataNotYetAvailable:
        return PreviewPanel::tr("“%1” cannot be read.").arg(name);
    case QPdfDocument::Error::None:
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::InvalidFileFormat:
        break;
    }
    return PreviewPanel::tr("“%1” is damaged or is not a PDF document.").arg(name);
}

// Text in UTF-8 as most text files are today, else read byte for byte as Latin-1, so that an
// older file still shows its words.
QString decodeText(const QByteArray &bytes, bool cutShort)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A cut in the middle of a character is no fault of the file.
    if (!utf8.hasError() || cutShort)
        return text;
    // The bytes of “café au lait” saved as Latin-1 hold E9 before a space, which is invalid UTF-8;
    // here E9 becomes é. Latin-1 gives each byte a character, so this step cannot fail.
    return QString::fromLatin1(bytes);
}

} // namespace

PreviewPanel *PreviewPanel::shared()
{
    std::unique_ptr<PreviewPanel> &panel = sharedSlot();
    if (!panel) {
        // Made without a parent, so the slot alone owns the panel.
        panel = std::make_unique<PreviewPanel>();
        // Windows must go before the application object does; static destruction is too late.
        qAddPostRoutine([] { sharedSlot().reset(); });
    }
    return panel.get();
}

// For callers that want to reach a panel already in use without creating one; the result can be
// null.
PreviewPanel *PreviewPanel::sharedIfMade()
{
    return sharedSlot().get();
}

// The objects made in the initialisers all get a parent within the panel, so Qt deletes them along
// with it.
PreviewPanel::PreviewPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool),
      m_document(new QPdfDocument(this)),
      m_pages(new QStackedWidget(this)),
      m_messagePage(new QWidget(m_pages)),
      m_messageIcon(new QLabel(m_messagePage)),
      m_messageText(new QLabel(m_messagePage)),
      m_pdfPage(new QWidget(m_pages)),
      m_pdfView(new QPdfView(m_pdfPage)),
      m_imageArea(new QScrollArea(m_pages)),
      m_imageLabel(new QLabel(m_imageArea)),
      m_textView(new QPlainTextEdit(m_pages)),
      m_previousItem(toolButton(this, QStringLiteral("go-previous"), QStyle::SP_ArrowLeft, tr("Previous File"))),
      m_nextItem(toolButton(this, QStringLiteral("go-next"), QStyle::SP_ArrowRight, tr("Next File"))),
      m_itemLabel(new QLabel(this)),
      m_previousPage(toolButton(this, QStringLiteral("go-up"), QStyle::SP_ArrowUp, tr("Previous Page (Page Up)"))),
      m_nextPage(toolButton(this, QStringLiteral("go-down"), QStyle::SP_ArrowDown, tr("Next Page (Page Down)"))),
      m_pageLabel(new QLabel(this)),
      m_fit(toolButton(this, QStringLiteral("zoom-fit-best"), QStyle::SP_TitleBarMaxButton, tr("Fit to Window"))),
      m_note(new QLabel(this))
{
    setWindowTitle(tr("Preview"));
    // The panel itself holds the keyboard focus. The three content views refuse it below, so that
    // keys arrive in keyPressEvent instead of being used up by a view.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 260);
    resize(640, 760);

    m_messageIcon->setAlignment(Qt::AlignCenter);
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    m_messageText->setTextFormat(Qt::PlainText);
    auto *messageLayout = new QVBoxLayout(m_messagePage);
    messageLayout->setContentsMargins(24, 24, 24, 24);
    messageLayout->addStretch();
    messageLayout->addWidget(m_messageIcon);
    messageLayout->addSpacing(12);
    messageLayout->addWidget(m_messageText);
    messageLayout->addStretch();

    m_pdfView->setDocument(m_document);
    // One page is laid out at a time, so moving through the document means a jump of the page
    // navigator, not scrolling.
    m_pdfView->setPageMode(QPdfView::PageMode::SinglePage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitInView);
    // The view's own fitting leaves its document margins out of the height, so the room around
    // the page is the margin of a frame in the view's colour instead.
    m_pdfView->setDocumentMargins(QMargins());
    m_pdfView->setPageSpacing(0);
    m_pdfView->setFrameShape(QFrame::NoFrame);
    m_pdfPage->setBackgroundRole(QPalette::Dark);
    m_pdfPage->setAutoFillBackground(true);
    auto *pdfLayout = new QVBoxLayout(m_pdfPage);
    pdfLayout->setContentsMargins(pdfMargin, pdfMargin, pdfMargin, pdfMargin);
    pdfLayout->addWidget(m_pdfView);
    m_pdfView->setFocusPolicy(Qt::NoFocus);

    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageArea->setWidget(m_imageLabel);
    // The label fills the viewport, which centres a small image; one larger than the viewport
    // brings up the scroll bars.
    m_imageArea->setWidgetResizable(true);
    m_imageArea->setAlignment(Qt::AlignCenter);
    m_imageArea->setFocusPolicy(Qt::NoFocus);
    // The room for a fitted image is the viewport's size, not the panel's, so its resize events
    // are the ones eventFilter waits for.
    m_imageArea->viewport()->installEventFilter(this);

    m_textView->setReadOnly(true);
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_textView->setFocusPolicy(Qt::NoFocus);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The first page added to a stack becomes the current one, so a new panel starts on the blank
    // message page.
    m_pages->addWidget(m_messagePage);
    m_pages->addWidget(m_pdfPage);
    m_pages->addWidget(m_imageArea);
    m_pages->addWidget(m_textView);

    m_fit->setCheckable(true);
    // Set before the toggled signal is connected, so the starting state does not run
    // setFitToWindow.
    m_fit->setChecked(m_fitToWindow);
    m_fit->setText(tr("Fit to Window"));
    m_fit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setForegroundRole(QPalette::PlaceholderText);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 6);
    bar->addWidget(m_previousItem);
    bar->addWidget(m_itemLabel);
    bar->addWidget(m_nextItem);
    bar->addSpacing(12);
    bar->addWidget(m_previousPage);
    bar->addWidget(m_pageLabel);
    bar->addWidget(m_nextPage);
    bar->addSpacing(12);
    bar->addWidget(m_note, 1);
    bar->addStretch();
    bar->addWidget(m_fit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bar);

    // No range check is needed here: setCurrentItem ignores an index before the first or after the
    // last file.
    connect(m_previousItem, &QToolButton::clicked, this, [this] { setCurrentItem(m_current - 1); });
    connect(m_nextItem, &QToolButton::clicked, this, [this] { setCurrentItem(m_current + 1); });
    connect(m_previousPage, &QToolButton::clicked, this, &PreviewPanel::previousPage);
    connect(m_nextPage, &QToolButton::clicked, this, &PreviewPanel::nextPage);
    connect(m_fit, &QToolButton::toggled, this, &PreviewPanel::setFitToWindow);
    // The navigator reports page changes whatever caused them, which keeps the page label and
    // buttons right.
    connect(m_pdfView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &PreviewPanel::updateControls);

    updateControls();
}

PreviewPanel::~PreviewPanel()
{
    // The view lets go of the document before the document goes.
    m_pdfView->setDocument(nullptr);
}

// Titles belong to paths by index; a missing or empty one falls back to the file name. The first
// file is loaded afresh even if the list is the same as before. An empty list releases the old
// content and then closes a visible panel.
void PreviewPanel::setItems(const QStringList &paths, const QStringList &titles)
{
    m_items = paths;
    m_titles = titles;
    m_current = paths.isEmpty() ? -1 : 0;
    showCurrentItem();
    if (paths.isEmpty() && isVisible())
        close();
}

// With three files, indexes 0 to 2 are taken and -1 or 3 is ignored. Choosing the current file
// again does not reload it.
void PreviewPanel::setCurrentItem(int index)
{
    if (index < 0 || index >= m_items.size() || index == m_current)
        return;
    m_current = index;
    showCurrentItem();
}

QString PreviewPanel::currentPath() const
{
    // setItems and setCurrentItem leave m_current at -1 or at a valid index, so at() stays within
    // the list.
    return m_current >= 0 ? m_items.at(m_current) : QString();
}

QString PreviewPanel::currentTitle() const
{
    if (m_current < 0)
        return {};
    // value() gives an empty string past the end, which is what lets the title list be shorter
    // than the paths.
    const QString title = m_titles.value(m_current);
    return title.isEmpty() ? displayName(currentPath()) : title;
}

QString PreviewPanel::message() const
{
    return m_kind == Kind::Message ? m_messageText->text() : QString();
}

int PreviewPanel::pageCount() const
{
    return m_kind == Kind::Pdf ? m_document->pageCount() : 0;
}

int PreviewPanel::currentPage() const
{
    // Pages count from 0; the 0 returned for other kinds of content is no page, so check
    // pageCount() first.
    return m_kind == Kind::Pdf ? m_pdfView->pageNavigator()->currentPage() : 0;
}

// Pages outside the document are ignored, which lets nextPage and previousPage step blindly: on
// the last of 3 pages, page 3 is asked for and nothing happens.
void PreviewPanel::setCurrentPage(int page)
{
    if (m_kind != Kind::Pdf || page < 0 || page >= pageCount() || page == currentPage())
        return;
    QPdfPageNavigator *navigator = m_pdfView->pageNavigator();
    navigator->jump(page, QPointF(), navigator->currentZoom());
    updateControls();
}

void PreviewPanel::nextPage()
{
    setCurrentPage(currentPage() + 1);
}

void PreviewPanel::previousPage()
{
    setCurrentPage(currentPage() - 1);
}

void PreviewPanel::setFitToWindow(bool fit)
{
    if (fit == m_fitToWindow)
        return;
    // Stored before the button is set, because setChecked emits toggled and that calls this method
    // again; the second call finds the value equal and returns.
    m_fitToWindow = fit;
    m_fit->setChecked(fit);
    // The zoom is set on the PDF view even when no PDF is shown, while the image step returns
    // unless an image is current.
    applyPdfZoom();
    applyImageScale();
}

void PreviewPanel::showCurrentItem()
{
    // Everything of the last file goes first, so a failed load cannot leave its pages, text or
    // note beside the new message.
    clearContent();
    const QString path = currentPath();
    if (path.isEmpty()) {
        m_kind = Kind::Nothing;
        m_pages->setCurrentWidget(m_messagePage);
        updateControls();
        return;
    }
    const QFileInfo info(path);
    const QString name = currentTitle();
    if (!info.exists()) {
        showMessage(path, tr("“%1” is not there any more.").arg(name));
    } else if (info.isDir()) {
        showMessage(path, tr("“%1” is a folder.").arg(name));
    } else {
        // The order of the tests matters. An SVG file is an image type that also descends from
        // plain text, so testing for images first sends it to showImage. The inherits test for
        // text also takes in source code and other types derived from plain text.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        if (type.inherits(QStringLiteral("application/pdf")))
            showPdf(path);
        else if (type.name().startsWith(QLatin1String("image/")))
            showImage(path);
        else if (type.inherits(QStringLiteral("text/plain")))
            showText(path);
        else
            showMessage(path, tr("There is no preview of “%1” (%2).").arg(name, type.comment()));
    }
    // Runs last because it reads the kind, the page count and the note that the branches above
    // have just set.
    updateControls();
}

void PreviewPanel::showPdf(const QString &path)
{
    const QPdfDocument::Error error = m_document->load(path);
    if (error != QPdfDocument::Error::None) {
        m_document->close();
        showMessage(path, pdfErrorText(error, currentTitle()));
        return;
    }
    if (m_document->pageCount() <= 0) {
        m_document->close();
        showMessage(path, tr("“%1” has no pages.").arg(currentTitle()));
        return;
    }
    m_kind = Kind::Pdf;
    m_pages->setCurrentWidget(m_pdfPage);
    // Each PDF opens on its first page, whatever page the navigator stood on before.
    m_pdfView->pageNavigator()->jump(0, QPointF(), m_pdfView->pageNavigator()->currentZoom());
    applyPdfZoom();
}

void PreviewPanel::showImage(const QString &path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so that a photo taken sideways appears upright.
    reader.setAutoTransform(true);
    const QString name = currentTitle();
    if (!reader.canRead()) {
        showMessage(path, tr("There is no preview of “%1”: its kind of image cannot be read here.").arg(name));
        return;
    }
    // The size comes from the file's header; the pixels are only decoded when they fit.
    const QSize size = reader.size();
    // Widened before multiplying: 50,000 × 50,000 is 2,500,000,000, more than a 32-bit int holds.
    if (size.isValid() && qint64(size.width()) * size.height() > maxImagePixels) {
        showMessage(path, tr("“%1” is too large to preview (%2 × %3 pixels).")
                              .arg(name, QLocale().toString(size.width()), QLocale().toString(size.height())));
        return;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        showMessage(path, tr("“%1” cannot be shown: %2").arg(name, reader.errorString()));
        return;
    }
    // Kept at full size, so each new fit is scaled from the original and not from an already
    // reduced copy. The kind has to be set before applyImageScale, which does nothing for other
    // kinds.
    m_image = std::move(image);
    m_kind = Kind::Image;
    m_pages->setCurrentWidget(m_imageArea);
    applyImageScale();
}

void PreviewPanel::showText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(path, tr("“%1” cannot be read: %2").arg(currentTitle(), file.errorString()));
        return;
    }
    const QByteArray bytes = file.read(maxTextBytes);
    // A file of exactly maxTextBytes has been read to its end and gets no note.
    const bool cutShort = !file.atEnd();
    m_textView->setPlainText(decodeText(bytes, cutShort));
    if (cutShort)
        m_note->setText(tr("Only the first %1 are shown.").arg(QLocale().formattedDataSize(maxTextBytes)));
    m_kind = Kind::Text;
    m_pages->setCurrentWidget(m_textView);
}

// Also the way out for the viewers when loading fails, so it sets the kind itself and overrides
// nothing they have to undo.
void PreviewPanel::showMessage(const QString &path, const QString &text)
{
    m_kind = Kind::Message;
    const qreal ratio = devicePixelRatioF();
    // Scaled to device pixels and then marked with the ratio: on a screen with ratio 2 the icon
    // has up to 256 pixels a side and still takes up 128.
    QPixmap icon = QPixmap::fromImage(file_icon(path)).scaled(QSize(messageIconSide, messageIconSide) * ratio,
                                                               Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon.setDevicePixelRatio(ratio);
    m_messageIcon->setPixmap(icon);
    m_messageText->setText(text);
    m_pages->setCurrentWidget(m_messagePage);
}

// Leaves m_kind as it was, so the caller must set the new kind afterwards.
void PreviewPanel::clearContent()
{
    m_document->close();
    m_image = QImage();
    m_imageLabel->clear();
    m_textView->clear();
    m_messageIcon->clear();
    m_messageText->clear();
    m_note->clear();
}

// Works in device pixels. A viewport of 600 × 400 at ratio 2 has room for 1200 × 800, so a 3000 ×
// 1500 image is reduced to 1200 × 600 and covers 600 × 300 on screen. Without fitting, one image
// pixel takes one device pixel.
void PreviewPanel::applyImageScale()
{
    if (m_kind != Kind::Image || m_image.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage shown = m_image;
    const QSize room = m_imageArea->viewport()->size() * ratio;
    // Fitted images get smaller, never larger than they are.
    if (m_fitToWindow && !room.isEmpty() && (m_image.width() > room.width() || m_image.height() > room.height()))
        shown = m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(ratio);
    m_imageLabel->setPixmap(pixmap);
}

void PreviewPanel::applyPdfZoom()
{
    if (m_fitToWindow) {
        m_pdfView->setZoomMode(QPdfView::ZoomMode::FitInView);
    } else {
        m_pdfView->setZoomMode(QPdfView::ZoomMode::Custom);
        m_pdfView->setZoomFactor(1.0);
    }
}

// Holds no state of its own, so it can be called after any change, and must be called after a
// change to the item, the kind or the note.
void PreviewPanel::updateControls()
{
    const int items = int(m_items.size());
    const bool severalItems = items > 1;
    m_previousItem->setVisible(severalItems);
    m_nextItem->setVisible(severalItems);
    m_itemLabel->setVisible(severalItems);
    m_previousItem->setEnabled(m_current > 0);
    // With three files and m_current at 2, 2 + 1 < 3 is false and the button is disabled. The
    // labels add 1 because files and pages count from 0.
    m_nextItem->setEnabled(m_current + 1 < items);
    m_itemLabel->setText(tr("%1 of %2").arg(m_current + 1).arg(items));

    const bool pdf = m_kind == Kind::Pdf;
    m_previousPage->setVisible(pdf);
    m_nextPage->setVisible(pdf);
    m_pageLabel->setVisible(pdf);
    m_previousPage->setEnabled(pdf && currentPage() > 0);
    m_nextPage->setEnabled(pdf && currentPage() + 1 < pageCount());
    m_pageLabel->setText(tr("Page %1 of %2").arg(currentPage() + 1).arg(pageCount()));

    m_fit->setVisible(pdf || m_kind == Kind::Image);
    // The text doubles as the switch: clearContent empties it, and showText fills it for a file
    // cut short.
    m_note->setVisible(!m_note->text().isEmpty());
    setWindowTitle(m_current >= 0 ? currentTitle() : tr("Preview"));
}

// Does nothing when a message or no item is shown, as there is nothing to scroll.
void PreviewPanel::scrollByPage(bool down)
{
    QAbstractScrollArea *area = nullptr;
    if (m_kind == Kind::Text)
        area = m_textView;
    else if (m_kind == Kind::Image)
        area = m_imageArea;
    if (area)
        area->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderPageStepAdd
                                                      : QAbstractSlider::SliderPageStepSub);
}

// Returns whether there was a target, not whether it used the key. The target gets a copy, so its
// accepting or ignoring does not touch the panel's own event. The event type is kept, since a list
// may act on the release, as MYTableView does for Return.
bool PreviewPanel::forwardToKeyTarget(QKeyEvent *event)
{
    if (!m_keyTarget)
        return false;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QCoreApplication::sendEvent(m_keyTarget, &copy);
    return true;
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // Holding the key down sends repeats, and without this test a Space held since it opened
        // the panel would close it again at once. Repeats are still accepted, so they go no
        // further.
        if (!event->isAutoRepeat())
            close();
        event->accept();
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (m_kind == Kind::Pdf) {
            event->key() == Qt::Key_PageDown ? nextPage() : previousPage();
            event->accept();
            return;
        }
        scrollByPage(event->key() == Qt::Key_PageDown);
        event->accept();
        return;
    default:
        // Keys such as the arrows thus reach the list while the panel has the focus.
        if (forwardToKeyTarget(event))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }
}

// The same four keys as in keyPressEvent are kept here, so the target is not sent a release whose
// press it never got.
void PreviewPanel::keyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        event->accept();
        return;
    default:
        if (forwardToKeyTarget(event))
            event->accept();
        else
            QWidget::keyReleaseEvent(event);
    }
}

bool PreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only looks on: the event continues to the scroll area, which needs it for its own layout.
    if (watched == m_imageArea->viewport() && event->type() == QEvent::Resize)
        applyImageScale();
    return QWidget::eventFilter(watched, event);
}

// Runs for hide() as well as close(), so closed() is emitted either way.
void PreviewPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A window minimised by the desktop is still open.
    if (!event->spontaneous())
        emit closed();
}

void PreviewPanel::closeEvent(QCloseEvent *event)
{
    // The keyboard goes back to the list the panel showed.
    if (isActiveWindow() && m_keyTarget) {
        m_keyTarget->window()->activateWindow();
        m_keyTarget->setFocus(Qt::OtherFocusReason);
    }
    QWidget::closeEvent(event);
}
