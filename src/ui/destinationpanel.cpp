/*
 * Runs the destination chooser as a question asked from ordinary code: chooseDestination() builds
 * the grid, shows the window and blocks in a nested event loop until an ending operation stores an
 * answer and quits the loop. The entries come from a fresh list model behind a one-column proxy.
 * The answer, the picked identifier and the collect flag are reset before the window shows and
 * read after the loop has returned. Size and place follow from the entry count and the screen
 * area, and are worked out again when entries come or go during a choice.
 */
#include "ui/destinationpanel.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "store/destinationlistmodel.h"
#include "ui/destinationpanelview.h"
#include "ui/myapplicationdelegate.h"
#include "ui/windowoperations.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace {

const QString followMouseKey = QStringLiteral("follow_mouse");
const QString maxcountKey = QStringLiteral("maxcount");
// Unlike the two settings above, this key names a value in the shell's application context, and
// that value is a point, not a switch.
const QString followPointKey = QStringLiteral("do_follow_mouse");

constexpr int emptyColumns = 3;
constexpr int preferencesButtonHeight = 18;

// The chooser's entries, one cell per destination: the destination list's rows as one column
// holding the name, the icon and the recid.
class ChooserEntries : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The filter below lets just the icon column through, so the mapped index is the row's
        // icon cell; the name is fetched from its sibling in the same source row.
        const QModelIndex source = mapToSource(index);
        if (!source.isValid())
            return {};
        const auto column = [&source](int column) { return source.siblingAtColumn(column); };
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return column(DestinationListModel::NameColumn).data(Qt::DisplayRole);
        case Qt::DecorationRole:
            return column(DestinationListModel::IconColumn).data(Qt::DecorationRole);
        case DestinationPanelView::itemRole:
            return source.data(DestinationListModel::RecidRole);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &) const override
    {
        // One accepted column gives the view one cell per destination; letting a second one
        // through would add cells that are not destinations.
        return sourceColumn == DestinationListModel::IconColumn;
    }
};

} // namespace

DestinationPanel::DestinationPanel(ContextProvider contexts, MYApplicationDelegate &shell, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      m_contexts(std::move(contexts)),
      m_shell(shell),
      m_destnationList(new ChooserEntries(this)),
      m_destinationView(new DestinationPanelView(this)),
      m_preferencesButton(new QToolButton(this)),
      m_collectBox(new QCheckBox(this))
{
    setWindowTitle(tr("Choose Destination"));
    setAccessibleName(windowTitle());
    m_destinationView->setModel(m_destnationList);
    connect(m_destinationView, &MYCollectionView::itemClicked, this, &DestinationPanel::selectDestination);
    connect(m_destnationList, &QAbstractItemModel::rowsInserted, this, &DestinationPanel::entriesChanged);
    connect(m_destnationList, &QAbstractItemModel::rowsRemoved, this, &DestinationPanel::entriesChanged);
    connect(m_destnationList, &QAbstractItemModel::modelReset, this, &DestinationPanel::entriesChanged);

    m_preferencesButton->setText(tr("Preferences…"));
    m_preferencesButton->setToolTip(tr("Set up destinations; the job waits in Failed Jobs"));
    m_preferencesButton->setAutoRaise(true);
    m_preferencesButton->setFocusPolicy(Qt::StrongFocus);
    QFont small = m_preferencesButton->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_preferencesButton->setFont(small);
    connect(m_preferencesButton, &QToolButton::clicked, this, &DestinationPanel::showPreferences);
    m_collectBox->setText(tr("&Collect"));
    m_collectBox->setToolTip(tr("Hold the jobs in the destination's collection instead of delivering them (Shift+Return)"));
    m_collectBox->setFont(small);
    // The grid keeps the keyboard: Collect, then Return picks.
    m_collectBox->setFocusPolicy(Qt::TabFocus);
    // A click on the box hands the focus back to the grid, so that Return picks a destination
    // instead of staying with the box.
    connect(m_collectBox, &QCheckBox::clicked, m_destinationView, [this] { m_destinationView->setFocus(Qt::OtherFocusReason); });
    // The filter sees the grid's key presses before the grid does, which is how Shift+Return is
    // told from a plain Return.
    m_destinationView->installEventFilter(this);
    setTabOrder(m_destinationView, m_collectBox);
    setTabOrder(m_collectBox, m_preferencesButton);

    // Gives the window the size of an empty chooser, 3 x 128 + 40 = 424 wide and 128 + 40 = 168
    // high, until the first choice sizes it.
    setFixedSize(panelSize(gridShape(0, 1)));
}

DestinationPanel::~DestinationPanel()
{
    // Whoever waits for an answer gets one.
    if (m_loop.isRunning())
        m_loop.quit();
    // The list model is a member and is destroyed before the base class deletes the proxy, so the
    // proxy lets go of it first.
    m_destnationList->setSourceModel(nullptr);
}

QAbstractItemModel *DestinationPanel::destnationList() const
{
    return m_destnationList;
}

void DestinationPanel::setShowPreferences(std::function<void()> showPreferences)
{
    m_showPreferences = std::move(showPreferences);
}

// Fills whole rows up to maxcount columns and rounds the row count up: 7 entries with a maxcount
// of 3 give 3 columns and (7 + 3 - 1) / 3 = 3 rows. Entries that fit in one row get just the
// columns they need, so 2 entries with a maxcount of 5 give 2 x 1.
DestinationPanel::GridShape DestinationPanel::gridShape(qsizetype count, qint64 maxcount)
{
    if (count <= 0)
        return {emptyColumns, 1};
    const qint64 columns = qMax<qint64>(maxcount, 1);
    if (count > columns)
        return {int(columns), int((count + columns - 1) / columns)};
    return {int(count), 1};
}

QSize DestinationPanel::panelSize(GridShape shape)
{
    const int side = DestinationPanelView::cellSide;
    return {shape.columns * side + panelPadding, shape.rows * side + panelPadding};
}

QRect DestinationPanel::panelFrame(QSize size, std::optional<QPoint> arrivalPoint, int previousHeight, const QRect &area)
{
    // The size is cut to the area before it is used for centring, so that an oversized chooser is
    // placed by the size it will really have. An empty area sets no limit.
    if (!area.isEmpty())
        size = size.boundedTo(area.size());
    QRect frame(QPoint(), size);
    if (arrivalPoint) {
        frame.moveTo(arrivalPoint->x() - size.width() / 2, arrivalPoint->y() - size.height() / 2);
        // The chooser grows and shrinks downwards from where its top edge was put.
        if (previousHeight > 0)
            frame.translate(0, size.height() - previousHeight);
    } else if (!area.isEmpty()) {
        frame.moveCenter(area.center());
    }
    return constrainToVisibleFrame(frame, area);
}

void DestinationPanel::useContext(ManagedObjectContext *context)
{
    // A new list for every choice, so that icons are looked up afresh (an application installed
    // or removed since); during the choice it follows the store.
    auto destinations = std::make_unique<DestinationListModel>(context);
    // The filter is set before the proxy gets the model, so the grid never holds destinations that
    // are not marked for the menu.
    destinations->setFilter(Predicate::parse(QStringLiteral("in_menu == YES")));
    // The proxy moves to the new model before the assignment below destroys the old one; swapped
    // round, it would still refer to a deleted model.
    m_destnationList->setSourceModel(destinations.get());
    m_destinations = std::move(destinations);
}

void DestinationPanel::buildList()
{
    useContext(m_contexts ? m_contexts() : nullptr);

    // Taken, not just read: a later choice without a new arrival does not go back there.
    const QVariant stored = m_shell.takeContextValue(followPointKey);
    const Settings &settings = m_shell.settings();
    std::optional<QPoint> arrival;
    // The point counts only when the setting is on and the value really holds a point; otherwise
    // the chooser is centred. It has been taken from the context in either case.
    if (settings.boolForKey(followMouseKey) && stored.canConvert<QPoint>())
        arrival = stored.toPoint();
    const GridShape shape = gridShape(m_destnationList->rowCount(), settings.integerForKey(maxcountKey));
    const QRect area = visibleFrameUnderMouse();
    applyFrame(panelFrame(fittedSize(shape, area), arrival, height(), area));
}

// Widens the window by a scroll bar when the rows do not fit, then cuts it to the area. A 3 x 9
// grid wants 9 x 128 + 40 = 1192 pixels of height; in an area 1000 high it becomes 1000 high and
// 424 plus the scroll bar wide.
QSize DestinationPanel::fittedSize(GridShape shape, const QRect &area) const
{
    QSize size = panelSize(shape);
    if (area.isEmpty())
        return size;
    if (size.height() > area.height())
        size.rwidth() += m_destinationView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_destinationView);
    return size.boundedTo(area.size());
}

void DestinationPanel::entriesChanged()
{
    // Swapping the model in buildList also raises these signals, but at that time the loop is not
    // running and buildList places the window itself.
    if (!isChoosing())
        return;
    const GridShape shape = gridShape(m_destnationList->rowCount(), m_shell.settings().integerForKey(maxcountKey));
    const QRect area = visibleFrameUnderMouse();
    // Starts from the present position, so the top left corner stays where it is unless the new
    // size has to be moved to fit the area.
    applyFrame(constrainToVisibleFrame(QRect(pos(), fittedSize(shape, area)), area));
}

void DestinationPanel::applyFrame(const QRect &frame)
{
    const GridShape shape = gridShape(m_destnationList->rowCount(), m_shell.settings().integerForKey(maxcountKey));
    // Only a chooser cut to a small screen scrolls; a scroll bar would otherwise take a column.
    const bool cut = frame.height() < panelSize(shape).height() || frame.width() < panelSize(shape).width();
    m_destinationView->setVerticalScrollBarPolicy(cut ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedSize(frame.size());
    move(frame.topLeft());
    // Half the padding, 20 pixels, lies on each side of the grid; the lower strip holds the button
    // and the box.
    const int inset = panelPadding / 2;
    // One pixel more: the list view wraps a cell that ends exactly at its right edge.
    m_destinationView->setGeometry(inset, inset, frame.width() - panelPadding + 1, frame.height() - panelPadding);
    const QSize button(m_preferencesButton->sizeHint().width(), preferencesButtonHeight);
    m_preferencesButton->setGeometry(frame.width() - inset / 2 - button.width(),
                                     frame.height() - inset + (inset - button.height()) / 2, button.width(), button.height());
    // The box starts 10 pixels from the left edge and is at most as wide as leaves it ending where
    // the button begins, so the two never overlap in a narrow window.
    const QSize box(qMin(m_collectBox->sizeHint().width(), frame.width() - button.width() - inset), button.height());
    m_collectBox->setGeometry(inset / 2, frame.height() - inset + (inset - box.height()) / 2, box.width(), box.height());
}

// Blocks its caller while events keep being handled, so a second call can arrive during the first;
// it is turned away before it can reset the open choice's state.
DestinationChoice DestinationPanel::chooseDestination()
{
    if (m_loop.isRunning()) {
        log_line(QStringLiteral("destination chooser: already open, this job is kept"));
        return DestinationChoice::postponed();
    }
    m_pluginName.clear();
    m_answer.reset();
    m_collectByKey = false;
    m_collectBox->setChecked(false);
    buildList();
    // Above every floating window, at every choice.
    setTopMost(this, true);
    fadeIn(this);
    m_destinationView->setFocus(Qt::ActiveWindowFocusReason);
    // With an entry selected from the start, Return works at once without moving the selection
    // first.
    if (m_destnationList->rowCount() > 0)
        m_destinationView->selectIndex(0);

    m_loop.exec();

    // A loop ended by something else (the program quitting) is nobody's answer.
    if (!m_answer) {
        // The ending operations hide the window themselves; a loop ended from elsewhere has left
        // it showing.
        hide();
        return DestinationChoice::postponed();
    }
    switch (*m_answer) {
    case DestinationChoice::Answer::Chosen:
        // Both ways of asking for collection count, and both are still readable here because
        // nothing resets them until the next choice.
        if (m_collectByKey || m_collectBox->isChecked())
            return DestinationChoice::chosenToCollect(m_pluginName);
        return DestinationChoice::chosen(m_pluginName);
    case DestinationChoice::Answer::Dismissed:
        return DestinationChoice::dismissed();
    case DestinationChoice::Answer::Postponed:
        break;
    }
    return DestinationChoice::postponed();
}

// The first answer stands: a call with no choice open, or after an answer was stored, changes
// nothing. It only stores the answer and quits; chooseDestination() turns it into the result.
void DestinationPanel::endChoice(DestinationChoice::Answer answer)
{
    if (!m_loop.isRunning() || m_answer)
        return;
    m_answer = answer;
    hide();
    m_loop.quit();
}

void DestinationPanel::selectDestination(qsizetype index)
{
    // The position may be stale or negative, and a click may come with no choice open; neither may
    // touch the stored identifier.
    if (index < 0 || index >= m_destnationList->rowCount() || !m_loop.isRunning())
        return;
    const QModelIndex entry = m_destnationList->index(int(index), 0);
    const QString recid = entry.data(DestinationPanelView::itemRole).toString();
    // The job loop takes a recid or a name.
    m_pluginName = recid.isEmpty() ? entry.data(Qt::DisplayRole).toString() : recid;
    endChoice(DestinationChoice::Answer::Chosen);
}

void DestinationPanel::cancelOperation()
{
    endChoice(DestinationChoice::Answer::Dismissed);
}

void DestinationPanel::showPreferences()
{
    if (!m_loop.isRunning())
        return;
    // The choice ends before the callback runs, so the window is already hidden.
    // chooseDestination() returns only after the callback has, since this call is made from inside
    // its loop.
    endChoice(DestinationChoice::Answer::Postponed);
    if (m_showPreferences)
        m_showPreferences();
}

void DestinationPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelOperation();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DestinationPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_destinationView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, which is masked out so that it
        // counts like Return; any further modifier besides Shift leaves the key to the grid.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            if (m_destnationList->rowCount() > 0) {
                m_collectByKey = true;
                // Without a selection the first entry is taken, as a negative index would be
                // ignored by selectDestination().
                selectDestination(qMax<qsizetype>(m_destinationView->selectedIndex(), 0));
            }
            // The key is used up even when the list is empty, so the grid never handles it as an
            // ordinary pick.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DestinationPanel::closeEvent(QCloseEvent *event)
{
    // Closing is a dismissal; the window goes anyway.
    if (m_loop.isRunning() && !m_answer) {
        // Stores the answer directly instead of through endChoice(), because the close event
        // itself takes the window away.
        m_answer = DestinationChoice::Answer::Dismissed;
        m_loop.quit();
    }
    QWidget::closeEvent(event);
}
