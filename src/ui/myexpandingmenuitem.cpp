/*
 * Spreads one menu action over a list of titles. The action itself is the template and shows the
 * last title; for each earlier one an extra action is created and inserted ahead of it in the same
 * menu. Text, state and record are set by applyTitle(), icons by distributeImages(), and a trigger
 * of the template or of an extra item is reported through itemTriggered(). The hidden and enabled
 * flags are remembered, so they also apply to items made later.
 */
#include "ui/myexpandingmenuitem.h"

#include <QMenu>

MYExpandingMenuItem::MYExpandingMenuItem(const QString &text, QObject *parent) : QAction(text, parent)
{
    connect(this, &QAction::triggered, this, [this] { emit itemTriggered(this); });
}

MYExpandingMenuItem::~MYExpandingMenuItem()
{
    removeExpandedItems();
}

void MYExpandingMenuItem::setTitleMenu(QMenu *submenu)
{
    setMenu(submenu);
    setVisible(true);
    setEnabled(true);
}

void MYExpandingMenuItem::setTitles(const QVariantList &titles)
{
    removeExpandedItems();
    // Counts the template as well; distributeImages() compares the number of images with it.
    m_titleCount = int(titles.size());
    if (titles.isEmpty()) {
        // Hides the template without touching m_isHidden, so the next list that has titles brings
        // it back unless it was hidden on purpose.
        setVisible(false);
        return;
    }
    QMenu *menu = ownerMenu();
    const int last = int(titles.size()) - 1;
    applyTitle(this, titles.at(last), last);
    // Runs backwards from the template: for A, B, C the template is C, B goes in before it, then A
    // before B. Outside a menu there is nowhere to insert, so just the last title is shown.
    for (int i = last - 1; i >= 0 && menu; --i) {
        auto *item = new QAction(this);
        item->setProperty("tag", property("tag"));
        if (QMenu *submenu = this->menu()) {
            // The copy shares the template's items, so each keeps what it does.
            auto copy = std::make_unique<QMenu>(submenu->title());
            copy->addActions(submenu->actions());
            // An action does not own the menu set on it, so m_copiedMenus keeps the copy alive.
            item->setMenu(copy.get());
            m_copiedMenus.push_back(std::move(copy));
        }
        applyTitle(item, titles.at(i), i);
        connect(item, &QAction::triggered, this, [this, item] { emit itemTriggered(item); });
        // Each goes in just before the previous one, so the items end up in title order.
        QAction *before = m_expandedItems.isEmpty() ? this : m_expandedItems.first().data();
        menu->insertAction(before, item);
        m_expandedItems.prepend(item);
    }
    setVisible(!m_isHidden);
    distributeImages();
}

void MYExpandingMenuItem::applyTitle(QAction *item, const QVariant &title, int position)
{
    const QString text = title.isNull() || !title.isValid() ? nullTitle() : title.toString();
    item->setText(text);
    item->setSeparator(m_separatorTitles && text == separatorTitle());
    item->setEnabled(m_isEnabled);
    item->setVisible(!m_isHidden);
    const QVariant record = m_dataSource.value(position);
    item->setData(record);
    setRepresentedObject(record, item);
}

void MYExpandingMenuItem::setTitleText(const QString &title)
{
    // "Untitled" leaves the present text alone, but the enabled state is restored in either case,
    // which undoes the disabling by clearTitle().
    if (title != QLatin1String("Untitled"))
        setText(title);
    setEnabled(m_isEnabled);
}

void MYExpandingMenuItem::clearTitle()
{
    setMenu(nullptr);
    setEnabled(false);
}

void MYExpandingMenuItem::setImages(const QList<QIcon> &images)
{
    // Stored first, so images may come before or after the titles: setTitles() distributes them
    // again.
    m_images = images;
    distributeImages();
}

void MYExpandingMenuItem::distributeImages()
{
    // Unless there is exactly one image per title, the icons stay as they are. With three titles,
    // images 0 and 1 go to the extra items and image 2 to the template.
    if (m_images.isEmpty() || m_images.size() != m_titleCount)
        return;
    const QList<QAction *> items = expandedItems();
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setIcon(m_images.at(i));
    setIcon(m_images.last());
}

void MYExpandingMenuItem::setItemHidden(bool hidden)
{
    m_isHidden = hidden;
    for (QAction *item : expandedItems())
        item->setVisible(!hidden);
    setVisible(!hidden);
}

void MYExpandingMenuItem::setItemEnabled(bool enabled)
{
    m_isEnabled = enabled;
    for (QAction *item : expandedItems())
        item->setEnabled(enabled);
    setEnabled(enabled);
}

QList<QAction *> MYExpandingMenuItem::expandedItems() const
{
    QList<QAction *> items;
    for (const QPointer<QAction> &item : m_expandedItems) {
        if (item)
            items << item.data();
    }
    return items;
}

void MYExpandingMenuItem::setRepresentedObject(const QVariant &, QAction *)
{
}

QMenu *MYExpandingMenuItem::ownerMenu() const
{
    // The first menu found is used when the action sits in several; other widgets, such as tool
    // bars, are passed over.
    for (QObject *object : associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(object))
            return menu;
    }
    return nullptr;
}

void MYExpandingMenuItem::removeExpandedItems()
{
    // The items go before the copied menus they refer to. An item already deleted elsewhere has
    // become a null QPointer, and deleting null does nothing.
    for (const QPointer<QAction> &item : std::as_const(m_expandedItems))
        delete item.data();
    m_expandedItems.clear();
    m_copiedMenus.clear();
}
