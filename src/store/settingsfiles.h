#pragma once

// Export and import of destinations through settings files (see settingsfilestore.h for the format).
// Records are matched by `recid` alone; every attribute a record holds travels with it, so an export
// followed by an import gives the destinations back whole.

#include "foundation/error.h"
#include "store/entitymodel.h"

#include <QString>

#include <memory>
#include <optional>

class DestinationStore;
class ManagedObject;
class ManagedObjectContext;

// A short-lived context over the settings file at path (created by its first save when missing).
// A file that cannot be read is logged once and leaves the context empty; its save then fails
// without touching the file.
std::unique_ptr<ManagedObjectContext> makeAuxManagedObjectContext(
    const QString &path, const ManagedObjectModel &model = ManagedObjectModel::destinations());

// Copies every "Destination" of source into target, in fetch order. Null contexts copy nothing.
void destination_copy(ManagedObjectContext *source, ManagedObjectContext *target);

// Copies record into target: onto the first "Destination" with the same `recid`, else onto a new one
// given that `recid` (a record without `recid` always makes a new one). Every attribute the record
// holds overwrites the target's; an empty `type`, `order`, `name`, `rule`, `keywords`, `category`
// or `handler_list` empties the target's, other empty attributes leave the target's own value.
// Returns the target record, or null when there is no target context.
ManagedObject *destination_copy_item(ManagedObject *record, ManagedObjectContext *target);

// The user's actions. Each saves the store first and asks for the file through the messages port;
// a cancelled panel ends it. Results are not reported.
// Exports every destination into the chosen file, merging into it when it exists.
void saveAs(DestinationStore &store);
// Exports one destination (proposed file name: its `name`), merging into an existing file.
void saveItem(DestinationStore &store, ManagedObject *record);
// Imports the chosen file into the shared context, unsaved; a file that cannot be read imports nothing.
void mergeFrom(DestinationStore &store);

// The same without panels, for the command line: export every destination into path (merging into
// an existing file, the settings-file extension not added) and import path into the shared context,
// saved at once. Each gives the error that stopped it, or nothing when it succeeded.
std::optional<Error> exportDestinations(DestinationStore &store, const QString &path);
std::optional<Error> importDestinations(DestinationStore &store, const QString &path);
