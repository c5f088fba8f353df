#pragma once

#include "ui/mydragcontroller.h"

#include <functional>

class DestinationItem;
class ManagedObjectContext;

// Drag and drop of the destination list. Rows are moved within the list (renumbering `order`);
// a dropped or pasted application entry, workflow or folder becomes a new destination; deleting
// or dragging rows out removes their destinations as one undo step. Copied destinations also go
// to the clipboard as their names, one a line.
class DestinationDragController : public MYDragController
{
    Q_OBJECT

public:
    using ContextProvider = std::function<ManagedObjectContext *()>;

    // New destinations go into the context the provider gives (null: none can be made).
    explicit DestinationDragController(ContextProvider contexts, QObject *parent = nullptr);
    ~DestinationDragController() override;

    // Between rows only, and not while the list is disabled; a row dragged within the list may
    // not land on its own place or just below itself.
    Qt::DropActions validateDrop(MYTableView *table, const DropInfo &info, int &row, DropPosition &position) override;
    using MYDragController::validateDrop;

    // The first dropped file decides, the rest is ignored: a desktop entry of an installed
    // application, a workflow (file or folder named *.workflow) or a folder; anything else is
    // refused with dropRefused. The new record's place in the list does not depend on the drop's.
    bool readObjectsFromPasteboardAboveNode(const Pasteboard &pasteboard, ManagedObject *node) override;
    // A paste makes a destination the same way.
    bool readObjectsFromPasteboardToNode(const Pasteboard &pasteboard, ManagedObject *node) override;
    // The records for the program's own views, and their names as text for every other program.
    bool writeObjects(const QList<ManagedObject *> &records, Pasteboard &pasteboard) override;
    // Deletes the destinations from their context as one undo step.
    bool removeObjects(const QList<ManagedObject *> &records) override;

signals:
    // One short line for the page's status text: why a drop or paste made no destination.
    void dropRefused(const QString &reason);

private:
    // The destination a dropped or pasted path makes, or null with the reason given by dropRefused.
    DestinationItem *createDestinationForPath(const QString &path);
    DestinationItem *createApplicationDestination(ManagedObjectContext *context, const QString &path);
    DestinationItem *refuse(const QString &reason);

    ContextProvider m_contexts;
};
