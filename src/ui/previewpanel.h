#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;

// The preview window every list shares: one file at a time of the items it is given, a PDF page by
// page, an image, or the text of a text file; for anything else, or a file it cannot show (damaged,
// protected by a password, too large), the file's icon and a sentence saying why. An empty list of
// items closes it. Keys it does not use itself go to its key target (the list whose selection it
// shows), so the arrows keep moving that selection; Escape and Space close it, and the keyboard
// goes back to that list.
class PreviewPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Nothing, Pdf, Image, Text, Message };

    // Images with more pixels are not decoded (about 200 MB as 32-bit pixels).
    static constexpr qint64 maxImagePixels = 50'000'000;
    // Text files are shown up to this many bytes.
    static constexpr qint64 maxTextBytes = 1024 * 1024;

    // The program's one panel, made on first use; it goes with the application object.
    static PreviewPanel *shared();
    // The shared panel when it has been made, else null.
    static PreviewPanel *sharedIfMade();

    explicit PreviewPanel(QWidget *parent = nullptr);
    ~PreviewPanel() override;

    // The files to show (paths); the first is shown. None: the panel closes. titles names them as
    // their list does (one a path, in order); a path without one is named by its file name.
    void setItems(const QStringList &paths, const QStringList &titles = {});
    QStringList items() const { return m_items; }
    int currentItem() const { return m_current; }
    // Shows the item at the position; a position outside the list changes nothing.
    void setCurrentItem(int index);
    QString currentPath() const;
    // What the window title and the panel's sentences call the current item.
    QString currentTitle() const;

    // What the panel shows of the current item, and for Message the sentence shown.
    Kind kind() const { return m_kind; }
    QString message() const;

    // Pages of the current PDF, counted from 0; 0 pages for anything else. A page outside the
    // document changes nothing.
    int pageCount() const;
    int currentPage() const;
    void setCurrentPage(int page);
    void nextPage();
    void previousPage();

    // Whole pages and images are fitted into the window (on by default); off shows them at their
    // own size, with scroll bars.
    bool fitToWindow() const { return m_fitToWindow; }
    void setFitToWindow(bool fit);

    // The widget unused keys go to (not owned); none: they are dropped.
    void setKeyTarget(QWidget *target) { m_keyTarget = target; }
    QWidget *keyTarget() const { return m_keyTarget; }

    QPdfView *pdfView() const { return m_pdfView; }

signals:
    // The panel was closed by the user or because nothing is left to show.
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showCurrentItem();
    void showPdf(const QString &path);
    void showImage(const QString &path);
    void showText(const QString &path);
    void showMessage(const QString &path, const QString &text);
    void clearContent();
    void applyImageScale();
    void applyPdfZoom();
    void updateControls();
    void scrollByPage(bool down);
    bool forwardToKeyTarget(QKeyEvent *event);

    QStringList m_items;
    QStringList m_titles;
    int m_current = -1;
    Kind m_kind = Kind::Nothing;
    bool m_fitToWindow = true;
    QPointer<QWidget> m_keyTarget;
    QImage m_image;

    QPdfDocument *m_document;
    QStackedWidget *m_pages;
    QWidget *m_messagePage;
    QLabel *m_messageIcon;
    QLabel *m_messageText;
    QWidget *m_pdfPage;
    QPdfView *m_pdfView;
    QScrollArea *m_imageArea;
    QLabel *m_imageLabel;
    QPlainTextEdit *m_textView;
    QToolButton *m_previousItem;
    QToolButton *m_nextItem;
    QLabel *m_itemLabel;
    QToolButton *m_previousPage;
    QToolButton *m_nextPage;
    QLabel *m_pageLabel;
    QToolButton *m_fit;
    QLabel *m_note;
};
