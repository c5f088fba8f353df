#pragma once

#include <QAction>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

class QMenu;

// A menu item that stands for a list: given titles, it adds one item per title before itself in
// its menu and takes the last title itself. Each item carries the data source's record at its
// title's position as its data. Every added item's trigger is reported through itemTriggered, as
// the item's own.
class MYExpandingMenuItem : public QAction
{
    Q_OBJECT

public:
    // The title a missing element of a title list shows.
    static QString nullTitle() { return QStringLiteral("null title"); }
    // The title that makes an item a separator where separatorTitles is on.
    static QString separatorTitle() { return QStringLiteral("---"); }

    explicit MYExpandingMenuItem(const QString &text = {}, QObject *parent = nullptr);
    ~MYExpandingMenuItem() override;

    // The submenu's items, shown and enabled.
    void setTitleMenu(QMenu *submenu);
    // One item per title, in order, the last being this one; an empty list hides this item and
    // removes the ones it added.
    void setTitles(const QVariantList &titles);
    // "Untitled" keeps the present title; the stored enabled state is applied.
    void setTitleText(const QString &title);
    // No title at all: no submenu, disabled.
    void clearTitle();

    // One image per title (the last one for this item); a list of another length assigns none.
    void setImages(const QList<QIcon> &images);

    // Stored and applied to this item and every added one.
    void setItemHidden(bool hidden);
    void setItemEnabled(bool enabled);
    bool itemHidden() const { return m_isHidden; }
    bool itemEnabled() const { return m_isEnabled; }

    // The records given to the items as their data, in title order.
    void setDataSource(const QVariantList &records) { m_dataSource = records; }

    // Whether the title "---" makes a separator. Lists of catalogue entries use it to group;
    // lists of user-named things must not, or a thing named "---" could never be picked.
    void setSeparatorTitles(bool on) { m_separatorTitles = on; }
    bool separatorTitles() const { return m_separatorTitles; }

    // The items this one added, in menu order.
    QList<QAction *> expandedItems() const;

signals:
    // An item of the expansion (this one included) was chosen.
    void itemTriggered(QAction *item);

protected:
    // Called for each item with its record; subclasses take it from here.
    virtual void setRepresentedObject(const QVariant &record, QAction *item);

private:
    QMenu *ownerMenu() const;
    void removeExpandedItems();
    void applyTitle(QAction *item, const QVariant &title, int position);
    void distributeImages();

    QList<QPointer<QAction>> m_expandedItems;
    std::vector<std::unique_ptr<QMenu>> m_copiedMenus;
    QList<QIcon> m_images;
    QVariantList m_dataSource;
    int m_titleCount = 0;
    bool m_isHidden = false;
    bool m_isEnabled = true;
    bool m_separatorTitles = true;
};
