/*
 * Keeps a menu of destinations in step with the store and writes the chosen one to the settings. A
 * list model filtered to the destinations marked for the menu reports its row changes, and each
 * report is repeated on m_items and on the menu, so row n of the model stays item n of the list.
 * The check marks are not kept as state of their own: validateMenuItem works them out from the
 * stored name after a choice, on a change of the item and whenever the menu opens.
 */
#include "ui/docmenudestinationcontroller.h"

#include "foundation/settings.h"
#include "store/destinationlistmodel.h"

#include <QAction>
#include <QMenu>

namespace {

const QString destinationNameKey = QStringLiteral("destination_name");

// A name shown as it is: an ampersand is no mnemonic here.
QString menuText(const QString &name)
{
    // Doubling makes the menu draw one ampersand: "R&D" becomes "R&&D" and is shown as "R&D".
    QString text = name;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

DocMenuDestinationController::DocMenuDestinationController(Settings &settings, ContextProvider contexts, QObject *parent)
    : QObject(parent), m_settings(settings), m_contexts(std::move(contexts)),
      m_menu(std::make_unique<QMenu>(tr("Default Destination")))
{
    m_askEveryTime = m_menu->addAction(tr("Ask every time"));
    m_askEveryTime->setProperty("tag", askEveryTimeTag);
    m_askEveryTime->setCheckable(true);
    connect(m_askEveryTime, &QAction::triggered, this, [this] { toggleDestination(m_askEveryTime); });
    // Tagged with noTag so that the loops that set check marks pass over the separator.
    m_menu->addSeparator()->setProperty("tag", noTag);
    connect(m_menu.get(), &QMenu::aboutToShow, this, &DocMenuDestinationController::menuWillOpen);
    useContext(m_contexts ? m_contexts() : nullptr);
    validateMenuItem(m_askEveryTime);
}

DocMenuDestinationController::~DocMenuDestinationController() = default;

int DocMenuDestinationController::tagOf(const QAction *item)
{
    bool ok = false;
    const int tag = item->property("tag").toInt(&ok);
    return ok ? tag : noTag;
}

// Stores the choice, then sets the marks of all items again. A click has already flipped the
// item's own mark by now, so choosing the current destination a second time would leave it
// unchecked without this pass.
void DocMenuDestinationController::toggleDestination(QAction *item)
{
    if (tagOf(item) == askEveryTimeTag)
        m_settings.removeValue(destinationNameKey);
    else
        m_settings.setValue(destinationNameKey, item->data().toString());
    for (QAction *each : m_menu->actions()) {
        if (tagOf(each) != noTag)
            validateMenuItem(each);
    }
}

bool DocMenuDestinationController::validateMenuItem(QAction *item)
{
    const QString current = m_settings.stringForKey(destinationNameKey);
    // Compares the data and not the text, because the text has its ampersands doubled: "R&&D"
    // would not match a stored "R&D".
    const bool on = tagOf(item) == askEveryTimeTag ? current.isEmpty() : item->data().toString() == current;
    item->setChecked(on);
    item->setEnabled(true);
    return true;
}

void DocMenuDestinationController::menuWillOpen()
{
    useContext(m_contexts ? m_contexts() : nullptr);
    for (QAction *item : m_menu->actions()) {
        if (tagOf(item) != noTag)
            validateMenuItem(item);
    }
}

// Swaps in a model for another store; for the context already followed it returns early and keeps
// the items. The filter is set before the signals are connected, so the handlers first see rows
// when rebuild reads them.
void DocMenuDestinationController::useContext(ManagedObjectContext *context)
{
    if (m_destinations && m_destinations->context() == context)
        return;
    auto destinations = std::make_unique<DestinationListModel>(context);
    destinations->setFilter(Predicate::parse(QStringLiteral("in_menu == YES")));
    DestinationListModel *model = destinations.get();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { insertItems(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { removeItems(first, last); });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                moveItems(first, last, destination);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) { updateItems(topLeft.row(), bottomRight.row()); });
    connect(model, &QAbstractItemModel::modelReset, this, &DocMenuDestinationController::rebuild);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DocMenuDestinationController::rebuild);
    m_destinations = std::move(destinations);
    rebuild();
}

// Works for empty lists as well: with no items the range is 0 to -1 and the removal loop does not
// run, and with no rows nothing is inserted.
void DocMenuDestinationController::rebuild()
{
    removeItems(0, int(m_items.size()) - 1);
    if (m_destinations && m_destinations->rowCount() > 0)
        insertItems(0, m_destinations->rowCount() - 1);
}

QAction *DocMenuDestinationController::makeItem(int row)
{
    auto *item = new QAction(m_menu.get());
    // Neither askEveryTimeTag nor noTag, so the item counts as a destination and takes part in the
    // check mark loops.
    item->setProperty("tag", 0);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { toggleDestination(item); });
    // The item must be in m_items before updateItems runs, which finds it there by its row.
    m_items.insert(row, item);
    updateItems(row, row);
    return item;
}

void DocMenuDestinationController::insertItems(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        // Items follow the "Ask every time" item and its separator.
        QAction *before = m_items.value(row);
        QAction *item = makeItem(row);
        m_menu->insertAction(before, item);
    }
}

void DocMenuDestinationController::removeItems(int first, int last)
{
    // From the last row to the first, since each takeAt shifts the rows behind it. Deleting an
    // action also takes it out of the menu.
    for (int row = last; row >= first; --row)
        delete m_items.takeAt(row);
}

void DocMenuDestinationController::moveItems(int first, int last, int destination)
{
    // rowsMoved counts the destination as it was before the rows were taken out.
    const int count = last - first + 1;
    // With A B C D and rows 0 to 1 moved to destination 4, the count is 2 and the target is 4 - 2
    // = 2, which gives C D A B. A move towards the front needs no correction, as the rows taken
    // out lay behind the target.
    const int to = destination > first ? destination - count : destination;
    QList<QAction *> moved = m_items.mid(first, count);
    m_items.remove(first, count);
    for (QAction *item : moved)
        m_menu->removeAction(item);
    QAction *before = m_items.value(to);
    for (int i = 0; i < count; ++i) {
        m_items.insert(to + i, moved.at(i));
        m_menu->insertAction(before, moved.at(i));
    }
}

void DocMenuDestinationController::updateItems(int first, int last)
{
    for (int row = first; row <= last && row < m_items.size(); ++row) {
        QAction *item = m_items.at(row);
        const QString name = m_destinations->index(row, DestinationListModel::NameColumn).data().toString();
        item->setText(menuText(name));
        item->setData(name);
        validateMenuItem(item);
    }
}
