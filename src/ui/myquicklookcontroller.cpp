/*
 * Lends one shared preview panel to one list at a time and keeps it filled from that list's
 * selection. Ownership lives in file-level state: beginPreviewPanelControl sets owner and feeder,
 * binds the controller to the selection and fills the panel, while endPreviewPanelControl and
 * ownerDestroyed undo this. Selection and model signals run contentFromSelection, which ends in
 * setContent, and that reaches the panel only while the controller is the feeder. The space bar,
 * caught by the event filter, and focus changes decide when the panel changes hands, and a new
 * list can take it only after the old one has let go.
 */
#include "ui/myquicklookcontroller.h"

#include "ui/previewpanel.h"
#include "ui/windowoperations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <algorithm>

namespace {

// The process-wide state of the panel's ownership: the list that controls it, the controller that
// feeds it, and every controller there is (to find a list's controller).
QPointer<QWidget> s_owner;
QMetaObject::Connection s_ownerDestroyed;
QPointer<MYQuickLookController> s_feeder;
QList<MYQuickLookController *> s_controllers;

// Unwraps a record step by step: a map or object hands its "path" value back to this function, so
// that value may itself be a text or a file URL. A URL that is not a local file, or a value of no
// known kind, gives an empty path.
QString pathOfValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    case QMetaType::QVariantMap:
        return pathOfValue(value.toMap().value(QStringLiteral("path")));
    default:
        break;
    }
    if (auto *object = value.value<QObject *>())
        return pathOfValue(object->property("path"));
    return {};
}

// The widget or its nearest ancestor that has a controller attached.
QWidget *responderWithController(QWidget *widget)
{
    // The focus may sit in a child of the list, such as a cell editor, so the search climbs from
    // there and includes the widget itself.
    for (; widget; widget = widget->parentWidget()) {
        if (MYQuickLookController::controllerOfView(widget))
            return widget;
    }
    return nullptr;
}

// The panel lets its list go when it closes, and passes to the list the keyboard moves to while
// it is open. Installed once, on the shared panel.
PreviewPanel *panelWithHooks()
{
    PreviewPanel *panel = PreviewPanel::shared();
    static QPointer<PreviewPanel> hooked;
    // The guarded pointer turns null if the panel is destroyed, so a panel made later is hooked
    // afresh, while repeated calls for the same panel do not connect twice.
    if (hooked == panel)
        return panel;
    hooked = panel;
    QObject::connect(panel, &PreviewPanel::closed, panel, [panel] {
        MYQuickLookController::endPreviewPanelControl(s_owner);
        panel->setItems({});
    });
    QObject::connect(qApp, &QApplication::focusChanged, panel, [panel](QWidget *, QWidget *now) {
        // Focus moving into the panel itself is ignored, so the list that opened it keeps control.
        if (panel->isVisible() && now && now->window() != panel)
            MYQuickLookController::updateController();
    });
    return panel;
}

// The owner went without giving the panel up: nothing is left to show.
void ownerDestroyed()
{
    // When the controller dies before its list, the list's destroyed signal is still connected;
    // left so, it could later clear a panel that another list has taken by then.
    QObject::disconnect(s_ownerDestroyed);
    s_owner = nullptr;
    MYQuickLookController *feeder = s_feeder;
    // Cleared before setContent so that feedsPanel() is false and the emptied content is not
    // pushed through shared(); the panel is emptied below only if it exists.
    s_feeder = nullptr;
    if (feeder)
        feeder->setContent({});
    if (PreviewPanel *panel = PreviewPanel::sharedIfMade()) {
        panel->setKeyTarget(nullptr);
        panel->setItems({});
    }
}

} // namespace

MYQuickLookController::MYQuickLookController(QObject *parent) : QObject(parent)
{
    s_controllers.append(this);
}

MYQuickLookController::~MYQuickLookController()
{
    s_controllers.removeOne(this);
    if (s_feeder == this) {
        unbind();
        ownerDestroyed();
    }
}

void MYQuickLookController::setContent(const QStringList &paths, const QStringList &titles)
{
    // Selection and model signals often bring the same files again; stopping here spares the
    // listeners a signal and the panel a reload.
    if (paths == m_content && titles == m_titles)
        return;
    m_content = paths;
    m_titles = titles;
    emit contentChanged();
    if (feedsPanel())
        PreviewPanel::shared()->setItems(m_content, m_titles);
}

void MYQuickLookController::setContentRecords(const QVariantList &records)
{
    QStringList paths;
    for (const QVariant &record : records) {
        const QString path = pathOfValue(record);
        if (!path.isEmpty())
            paths << path;
    }
    setContent(paths);
}

void MYQuickLookController::attachToView(QAbstractItemView *view)
{
    if (view == m_view)
        return;
    if (m_view) {
        endPreviewPanelControl(m_view);
        m_view->removeEventFilter(this);
    }
    // A list has one controller.
    for (MYQuickLookController *other : std::as_const(s_controllers)) {
        // The nested call passes null, which makes this test fail in its own loop, so the
        // recursion ends after one level. It runs before m_view is set, so controllerOfView does
        // not find two controllers for one list.
        if (other != this && view && other->m_view == view)
            other->attachToView(nullptr);
    }
    m_view = view;
    if (view)
        view->installEventFilter(this);
}

void MYQuickLookController::attachPanel(PreviewPanel *panel, QWidget *view)
{
    s_feeder = this;
    panel->setWindowOpacity(1.0);
    panel->setKeyTarget(view);
    panel->setItems(m_content, m_titles);
}

QWidget *MYQuickLookController::previewOwner()
{
    return s_owner;
}

MYQuickLookController *MYQuickLookController::controllerOfView(const QWidget *view)
{
    if (!view)
        return nullptr;
    const auto found = std::find_if(s_controllers.cbegin(), s_controllers.cend(),
                                    [view](const MYQuickLookController *c) { return c->m_view == view; });
    return found == s_controllers.cend() ? nullptr : *found;
}

bool MYQuickLookController::acceptsPreviewPanelControl(const QWidget *view)
{
    return controllerOfView(view) && (!s_owner || s_owner == view);
}

bool MYQuickLookController::beginPreviewPanelControl(QWidget *view)
{
    if (!acceptsPreviewPanelControl(view))
        return false;
    if (s_owner == view)
        return true;
    MYQuickLookController *controller = controllerOfView(view);
    PreviewPanel *panel = panelWithHooks();
    s_owner = view;
    s_ownerDestroyed = connect(view, &QObject::destroyed, view, [] { ownerDestroyed(); });
    // Binding comes first: it reads the current selection into m_content while this controller is
    // not yet the feeder, and attachPanel then makes it the feeder and hands that content over in
    // one go.
    controller->bindToSelection();
    controller->attachPanel(panel, view);
    return true;
}

void MYQuickLookController::endPreviewPanelControl(QWidget *view)
{
    if (!view || s_owner != view)
        return;
    disconnect(s_ownerDestroyed);
    s_owner = nullptr;
    if (MYQuickLookController *feeder = s_feeder) {
        s_feeder = nullptr;
        feeder->unbind();
    }
    // The items stay in the panel: a list taking over replaces them at once, and the closing hook
    // empties them itself.
    if (PreviewPanel *panel = PreviewPanel::sharedIfMade())
        panel->setKeyTarget(nullptr);
}

void MYQuickLookController::updateController()
{
    QWidget *responder = responderWithController(QApplication::focusWidget());
    if (!responder || responder == s_owner)
        return;
    // The old owner must let go first, since beginPreviewPanelControl refuses while another list
    // holds the panel. With no owner this call does nothing.
    endPreviewPanelControl(s_owner);
    beginPreviewPanelControl(responder);
}

void MYQuickLookController::togglePreviewPanel()
{
    PreviewPanel *panel = PreviewPanel::sharedIfMade();
    if (panel && panel->isVisible()) {
        panel->close();
        return;
    }
    updateController();
    panel = panelWithHooks();
    // A list that took control above keeps it even when nothing is shown, so its selection goes on
    // feeding the panel and a later toggle can open it.
    if (!s_owner || panel->items().isEmpty())
        return;
    // Kept above the window of the list it shows.
    panel->winId();
    // A widget has no windowHandle() until its native window exists; asking for winId() just above
    // creates the panel's.
    if (QWindow *ownerWindow = s_owner->window()->windowHandle())
        panel->windowHandle()->setTransientParent(ownerWindow);
    makeKeyAndActivate(panel);
}

bool MYQuickLookController::eventFilter(QObject *watched, QEvent *event)
{
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (watched != m_view || !key)
        return QObject::eventFilter(watched, event);
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    // The keypad flag is tolerated, but Space with Shift, Ctrl, Alt or Meta passes on to the list.
    if (keyEvent->key() != Qt::Key_Space || (keyEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    // The press toggles; its release and the repeats of a held key are the panel's too.
    if (event->type() == QEvent::KeyPress && !keyEvent->isAutoRepeat())
        togglePreviewPanel();
    return true;
}

void MYQuickLookController::bindToSelection()
{
    unbind();
    QAbstractItemView *list = view();
    if (!list)
        return;
    if (QItemSelectionModel *selection = list->selectionModel())
        m_binding << connect(selection, &QItemSelectionModel::selectionChanged, this,
                             &MYQuickLookController::contentFromSelection);
    // A model reset drops the selection without a selectionChanged signal, and dataChanged may
    // give a selected row another path, so both read the selection anew.
    if (QAbstractItemModel *model = list->model()) {
        m_binding << connect(model, &QAbstractItemModel::modelReset, this, &MYQuickLookController::contentFromSelection);
        m_binding << connect(model, &QAbstractItemModel::dataChanged, this, &MYQuickLookController::contentFromSelection);
    }
    contentFromSelection();
}

void MYQuickLookController::unbind()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_binding))
        disconnect(connection);
    m_binding.clear();
}

void MYQuickLookController::contentFromSelection()
{
    QStringList paths;
    QStringList titles;
    const QAbstractItemView *list = view();
    const QItemSelectionModel *selection = list ? list->selectionModel() : nullptr;
    if (selection) {
        QList<QModelIndex> rows;
        for (const QModelIndex &index : selection->selectedIndexes()) {
            // The selection lists cells, so three selected rows of four columns arrive as twelve
            // indexes; mapping each to column 0 leaves three.
            const QModelIndex first = index.siblingAtColumn(0);
            if (!rows.contains(first))
                rows << first;
        }
        std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        for (const QModelIndex &row : std::as_const(rows)) {
            const QString path = pathOfValue(row.data(m_pathRole));
            // Skipping the row before either append keeps titles the same length as paths whenever
            // a title role is set.
            if (path.isEmpty())
                continue;
            paths << path;
            if (m_titleRole >= 0)
                titles << row.data(m_titleRole).toString();
        }
    }
    setContent(paths, titles);
}

bool MYQuickLookController::feedsPanel() const
{
    return s_feeder == this;
}
