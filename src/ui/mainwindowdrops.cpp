#include "ui/mainwindowdrops.h"

#include "foundation/log.h"
#include "foundation/pasteboard_ext.h"
#include "intake/handeddocuments.h"
#include "intake/manualjobsources.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>

MainWindowDrops::MainWindowDrops(QMainWindow *window, ProcessPDFFiles processPDFFiles, QObject *parent)
    : QObject(parent), m_window(window), m_processPDFFiles(std::move(processPDFFiles))
{
    m_window->setAcceptDrops(true);
    // Drag events reach the widget under the pointer first; fields that take dropped text would
    // otherwise keep a file's name for themselves.
    qApp->installEventFilter(this);
}

MainWindowDrops::~MainWindowDrops() = default;

void MainWindowDrops::keepOwnDrops(QWidget *widget)
{
    if (widget)
        m_ownDrops << widget;
}

bool MainWindowDrops::takesDrag(QWidget *target, const QMimeData *data) const
{
    if (!data || target->window() != m_window)
        return false;
    for (const QPointer<QWidget> &own : m_ownDrops) {
        if (own && (own == target || own->isAncestorOf(target)))
            return false;
    }
    // A file list given as plain text is taken only where no widget wants the text itself.
    if (!data->hasUrls() && target != m_window)
        return false;
    const std::optional<QStringList> files = Pasteboard(data).fileList();
    return files && !files->isEmpty();
}

bool MainWindowDrops::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    if (!takesDrag(static_cast<QWidget *>(watched), drop->mimeData()))
        return QObject::eventFilter(watched, event);
    if (type == QEvent::Drop) {
        const HandedDocuments sorted = sortHandedDocuments(Pasteboard(drop->mimeData()).fileList().value_or(QStringList()));
        const QString refused = refusalText(sorted.refused);
        if (refused.isEmpty())
            m_window->statusBar()->clearMessage();
        else
            m_window->statusBar()->showMessage(refused, refusalShownMs);
        for (const RefusedDocument &document : sorted.refused)
            log_line(QStringLiteral("dropped file %1 not delivered: %2").arg(document.path, document.reason));
        if (sorted.pdfs.isEmpty()) {
            drop->ignore();
            return true;
        }
        deliver(sorted.pdfs);
    }
    // Copied: the files stay where they are.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    return true;
}

void MainWindowDrops::deliver(const QStringList &paths)
{
    const QStringList copies = make_temp_fl(paths);
    if (copies.isEmpty()) {
        m_window->statusBar()->showMessage(tr("The dropped files could not be copied for delivery."), refusalShownMs);
        return;
    }
    // Not inside the drop: the file manager waits for it to end, and the chooser may ask first.
    QTimer::singleShot(0, this, [this, copies] {
        if (m_processPDFFiles)
            m_processPDFFiles(copies, QString());
    });
}
