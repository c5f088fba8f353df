#pragma once

#include "foundation/messagesport.h"

#include <QEventLoop>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DestinationListModel;
class DestinationPanelView;
class MYApplicationDelegate;
class ManagedObjectContext;
class QAbstractItemModel;
class QCheckBox;
class QSortFilterProxyModel;
class QToolButton;

// The chooser: a small floating window with a grid of the destinations marked for the menu, in
// menu order, that takes the keyboard and holds the job loop in a nested loop until the user
// picks one (Return, a double click; Shift+Return or the Collect box to collect it), dismisses it (Escape, closing the window) or goes to the
// preferences. It is built afresh for every choice, placed at the point where the job's files
// arrived when follow_mouse is on, else in the middle of the screen with the pointer, and always
// kept whole on that screen. While it is open it follows the store: a renamed, added or unmarked
// destination shows at once, and the grid grows or shrinks from its top left corner.
class DestinationPanel : public QWidget
{
    Q_OBJECT

public:
    // Space the window adds around its cells, across and down.
    static constexpr int panelPadding = 40;

    struct GridShape
    {
        int columns = 0;
        int rows = 0;
        bool operator==(const GridShape &) const = default;
    };

    // The store's editing context, asked anew for every choice (null: no destinations).
    using ContextProvider = std::function<ManagedObjectContext *()>;

    // shell holds the settings (follow_mouse, maxcount) and the application context
    // (do_follow_mouse); it must outlive the panel.
    DestinationPanel(ContextProvider contexts, MYApplicationDelegate &shell, QWidget *parent = nullptr);
    ~DestinationPanel() override;

    // Called, after the window is hidden, when the user asks for the preferences.
    void setShowPreferences(std::function<void()> showPreferences);

    // Shows the chooser and waits for the answer. A call while a choice is already open opens no
    // second chooser; it is answered as postponed.
    DestinationChoice chooseDestination();
    // True while a choice is open.
    bool isChoosing() const { return m_loop.isRunning(); }

    // The ending operations of a choice.
    // The entry at the position is the choice.
    void selectDestination(qsizetype index);
    // No choice (Escape).
    void cancelOperation();
    // No choice now; the preferences come forward.
    void showPreferences();

    // The result of the current choice: the chosen entry's identifier; empty until one is chosen.
    QString pluginName() const { return m_pluginName; }
    void setPluginName(const QString &name) { m_pluginName = name; }

    DestinationPanelView *destinationView() const { return m_destinationView; }
    // The grid's entries: display text the title, decoration the icon, DestinationPanelView::itemRole
    // the identifier (recid).
    QAbstractItemModel *destnationList() const;
    QToolButton *preferencesButton() const { return m_preferencesButton; }
    // Checked, the chosen destination collects this batch's jobs instead of delivering them
    // (Shift+Return does the same); unchecked at every choice.
    QCheckBox *collectBox() const { return m_collectBox; }

    // Columns and rows for count entries with at most maxcount columns (below 1 taken as 1); an
    // empty chooser is 3 x 1.
    static GridShape gridShape(qsizetype count, qint64 maxcount);
    // The window's size for a grid.
    static QSize panelSize(GridShape shape);
    // Where a chooser of the size goes: centred on the arrival point when there is one, grown
    // and shrunk downwards from the top edge a frame of the previous height would have there;
    // else centred in the area. Then kept whole inside the area (a chooser larger than the area
    // is cut to it and its grid scrolls).
    static QRect panelFrame(QSize size, std::optional<QPoint> arrivalPoint, int previousHeight, const QRect &area);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildList();
    // Shows the destinations of the context the provider gives now (or none).
    void useContext(ManagedObjectContext *context);
    // The window's size for the grid within the area: a grid taller than the area scrolls, and
    // the window is that much wider for its scroll bar, so that no column is lost to it.
    QSize fittedSize(GridShape shape, const QRect &area) const;
    // Sizes the window and its grid for the entries, at the frame's place.
    void applyFrame(const QRect &frame);
    // The grid's shape after entries came or went during a choice.
    void entriesChanged();
    void endChoice(DestinationChoice::Answer answer);

    ContextProvider m_contexts;
    MYApplicationDelegate &m_shell;
    std::function<void()> m_showPreferences;
    std::unique_ptr<DestinationListModel> m_destinations;
    QSortFilterProxyModel *m_destnationList;
    DestinationPanelView *m_destinationView;
    QToolButton *m_preferencesButton;
    QCheckBox *m_collectBox;
    bool m_collectByKey = false;
    QEventLoop m_loop;
    QString m_pluginName;
    std::optional<DestinationChoice::Answer> m_answer;
};
