#pragma once

#include <QAbstractItemView>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class PreviewPanel;
class QWidget;

// The go-between of a list and the shared preview panel. A list with a controller attached has
// the space bar toggle the panel; while the list controls the panel, the panel shows the files of
// the list's selected rows (the model's path role), follows the selection, and sends the keys it
// does not use back to the list.
//
// One list at a time controls the panel: another is refused until the first gives it up, which it
// does when the panel closes, when the keyboard moves to another list with a controller, and when
// it or its controller is destroyed.
class MYQuickLookController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList content READ content WRITE setContent NOTIFY contentChanged)

public:
    // The role under which models give a row's file path (as text or file URL); the same as
    // QFileSystemModel's FilePathRole.
    static constexpr int defaultPathRole = Qt::UserRole + 1;

    explicit MYQuickLookController(QObject *parent = nullptr);
    ~MYQuickLookController() override;

    // The files to preview. While this controller feeds the panel, the panel shows them at once.
    QStringList content() const { return m_content; }
    // titles names the files as the list does (one a path, in order; none: by their file names).
    void setContent(const QStringList &paths, const QStringList &titles = {});
    QStringList contentTitles() const { return m_titles; }
    // The same from records: path texts, file URLs, maps with a "path" entry, or objects with a
    // "path" property; a record without a path is left out.
    void setContentRecords(const QVariantList &records);

    // The list whose selection is previewed (not owned); the space bar of the list toggles the
    // panel. Attaching to another list lets go of the first.
    void attachToView(QAbstractItemView *view);
    QAbstractItemView *view() const { return qobject_cast<QAbstractItemView *>(m_view.data()); }
    // The model role the selected rows' paths are read from.
    int pathRole() const { return m_pathRole; }
    void setPathRole(int role) { m_pathRole = role; }
    // The model role the panel's names for the selected rows are read from; -1 (the default): the
    // panel names them by their file names.
    int titleRole() const { return m_titleRole; }
    void setTitleRole(int role) { m_titleRole = role; }

    // The panel shows this controller's content, fully opaque, and hands its unused keys to view.
    void attachPanel(PreviewPanel *panel, QWidget *view);

    // The list that controls the shared panel now, or null.
    static QWidget *previewOwner();
    // The controller attached to the list, or null.
    static MYQuickLookController *controllerOfView(const QWidget *view);
    // Whether the list may take the panel: it has a controller and no other list holds the panel.
    static bool acceptsPreviewPanelControl(const QWidget *view);
    // The list takes the panel (its controller feeds it, bound to the list's selection); false,
    // changing nothing, when it may not.
    static bool beginPreviewPanelControl(QWidget *view);
    // The list gives the panel up, when it holds it.
    static void endPreviewPanelControl(QWidget *view);

    // The shell's toggle: a visible panel is hidden; otherwise the list with the keyboard takes the
    // panel (the one holding it gives it up first) and the panel is shown and made active, unless it
    // has nothing to show.
    static void togglePreviewPanel();
    // The panel passes to the list with the keyboard, when that is another list with a controller.
    static void updateController();

signals:
    void contentChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bindToSelection();
    void unbind();
    void contentFromSelection();
    bool feedsPanel() const;

    // Kept as a widget: it is looked at while the list is being destroyed, when it is one no longer.
    QPointer<QWidget> m_view;
    int m_pathRole = defaultPathRole;
    int m_titleRole = -1;
    QStringList m_content;
    QStringList m_titles;
    QList<QMetaObject::Connection> m_binding;
};
