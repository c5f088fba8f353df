#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class DestinationListModel;
class ManagedObjectContext;
class QAction;
class QMenu;
class Settings;

// The menu that switches the default destination (destination_name): "Ask every time" (tag 99)
// and one checkable item per destination marked for the menu, in list order; the current choice
// carries the check mark. Items keep the destination's name as their data, so a name with an
// ampersand or one that reads "---" is an ordinary item. The items follow the store one by one, so
// a destination renamed, added or unmarked meanwhile shows at once, even in the open menu.
class DocMenuDestinationController : public QObject
{
    Q_OBJECT

public:
    static constexpr int askEveryTimeTag = 99;
    static constexpr int noTag = -1;

    using ContextProvider = std::function<ManagedObjectContext *()>;

    // The settings and the store must outlive this controller.
    DocMenuDestinationController(Settings &settings, ContextProvider contexts, QObject *parent = nullptr);
    ~DocMenuDestinationController() override;

    // The menu, filled from the store; it owns its items.
    QMenu *menu() const { return m_menu.get(); }

    // The item's tag (noTag for none).
    static int tagOf(const QAction *item);

    // Tag 99 removes destination_name; any other item stores its destination's name there.
    void toggleDestination(QAction *item);
    // The check mark from destination_name: on for the named destination, and for tag 99 when no
    // name is stored. Every item stays enabled; always true.
    bool validateMenuItem(QAction *item);
    // Follows the store the provider gives now and brings every check mark up to date.
    void menuWillOpen();

private:
    // Follows the context (a new store, or none), with items made afresh.
    void useContext(ManagedObjectContext *context);
    // The destination items from the list's rows, all of them made afresh.
    void rebuild();
    QAction *makeItem(int row);
    void insertItems(int first, int last);
    void removeItems(int first, int last);
    void moveItems(int first, int last, int destination);
    void updateItems(int first, int last);

    Settings &m_settings;
    ContextProvider m_contexts;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_askEveryTime;
    // The destinations marked for the menu, and one item per row of them, in the same order.
    std::unique_ptr<DestinationListModel> m_destinations;
    QList<QAction *> m_items;
};
