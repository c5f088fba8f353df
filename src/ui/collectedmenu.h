#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class Collections;
class ManagedObjectContext;
class QAction;
class QMenu;

// The tray's entries for the jobs held in collections: per destination that collects, a submenu
// "Collected: N pages in M documents" with Deliver Now (asking for the PDF's name, the first job's
// title proposed), Reorder… and Discard (asked first). They follow the collections as they change.
class CollectedMenu : public QObject
{
    Q_OBJECT

public:
    // What the entries do; each is the controller's entry point of the same name.
    struct Commands
    {
        std::function<void(const QString &destination, const QString &title)> deliverCollected;
        std::function<bool(const QString &destination, const QStringList &documentIds)> reorderCollected;
        std::function<void(const QString &destination)> discardCollected;
    };
    using ContextProvider = std::function<ManagedObjectContext *()>;

    // The entries go into menu before the action before; collections and menu must outlive this.
    CollectedMenu(Collections &collections, QMenu &menu, QAction *before, ContextProvider contexts, Commands commands,
                  QObject *parent = nullptr);
    ~CollectedMenu() override;

    // One submenu action per collection that holds something, oldest first.
    QList<QAction *> entries() const;
    void rebuild();

    // The steps behind the entries (they may ask the user).
    void deliverNow(const QString &destination);
    void reorder(const QString &destination);
    void discard(const QString &destination);

private:
    QString destinationName(const QString &destination) const;

    Collections &m_collections;
    QMenu &m_menu;
    QPointer<QAction> m_before;
    ContextProvider m_contexts;
    Commands m_commands;
    QList<QMenu *> m_submenus;
};
