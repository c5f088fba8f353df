#pragma once

#include "store/deliveryhistory.h"

#include <QString>

#include <functional>

class ManagedObjectContext;
class QMenu;
class QObject;

// What can be done with a delivery the history kept; each is the controller's entry point.
struct HistoryCommands
{
    // Shows the delivered file in the file manager.
    std::function<void(const QString &path)> reveal;
    // Opens the delivered file in its application.
    std::function<void(const QString &path)> open;
    // Delivers a copy again to the destination (a recid; empty: the chooser asks); false when it
    // could not (the entry or its file is gone).
    std::function<bool(qint64 entry, const QString &destination)> deliverAgain;
};

// One line for an entry: its title, where it went (or that it failed) and when.
QString historyEntryText(const HistoryEntry &entry);
// Whether the entry's delivered file is still there to reveal, open or deliver again.
bool historyFileExists(const HistoryEntry &entry);
// The same, asked when an action is taken: a file moved or deleted since its menu or button was
// made is not there, and the user is told so; false then.
bool historyFileStillThere(const HistoryEntry &entry);
// Adds Reveal, Open and a "Deliver Again to" submenu (the chooser, then every destination of the
// context) for the entry to the menu; the actions are the menu's.
void addHistoryActions(QMenu *menu, const HistoryEntry &entry, const HistoryCommands &commands,
                       ManagedObjectContext *context);
