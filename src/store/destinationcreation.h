#pragma once

// The ways a user makes a new destination, each with the defaults of its kind. Every new record
// gets a fresh `recid`, `in_menu` on and `order` 0, and is made as one undo step of the context.
// Names are trimmed of blanks at both ends; a blank name makes nothing (null).

#include <QString>

class DestinationItem;
class ManagedObjectContext;

// A destination of the kind (a code such as "F", "D", "I", "K", "B", "O"; any other code gets no
// defaults) named as typed.
DestinationItem *createDestinationOfKind(ManagedObjectContext *context, const QString &kind, const QString &name);
// An application destination from the application list (title and desktop id; none: the default
// PDF viewer's alias "com.apple.Preview").
DestinationItem *createApplicationDestination(ManagedObjectContext *context, const QString &title,
                                              const QString &appid);
// An application destination for a desktop entry the user browsed to (its file name without the
// extension names it).
DestinationItem *createBrowsedApplicationDestination(ManagedObjectContext *context, const QString &fileBaseName,
                                                     const QString &appid);
// Destinations for things dropped onto the destination list: an application (its display name and
// desktop id), a workflow (by its path), a folder (by its path).
DestinationItem *createDroppedApplicationDestination(ManagedObjectContext *context, const QString &displayName,
                                                     const QString &appid);
DestinationItem *createDroppedWorkflowDestination(ManagedObjectContext *context, const QString &workflowPath);
DestinationItem *createDroppedFolderDestination(ManagedObjectContext *context, const QString &folderPath);
