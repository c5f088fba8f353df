#pragma once

// The ways a user makes a new destination, each with the defaults of its kind. Every new record
// gets a fresh `recid`, `in_menu` on and `order` 0, and is made as one undo step of the context.
// Names are trimmed of blanks at both ends; a blank name makes nothing (null).

#include <QString>

class DestinationItem;
class ManagedObjectContext;

// A destination of the kind (a code such as "F", "D", "I", "K", "B", "O", "M", "P"; any other code
// gets no defaults) named as typed.
DestinationItem *createDestinationOfKind(ManagedObjectContext *context, const QString &kind, const QString &name);
// An application destination from the application list (title and desktop id; none: the default
// PDF viewer's alias "com.apple.Preview").
DestinationItem *createApplicationDestination(ManagedObjectContext *context, const QString &title,
                                              const QString &appid);
// An application destination for a desktop entry the user browsed to (its file name without the
// extension names it).
DestinationItem *createBrowsedApplicationDestination(ManagedObjectContext *context, const QString &fileBaseName,
                                                     const QString &appid);
// A plug-in destination for the workflow of the plug-in list named title (kept unchanged as the
// plug-in's name; the destination's name is it trimmed).
DestinationItem *createWorkflowDestination(ManagedObjectContext *context, const QString &title);
// Destinations for things dropped onto the destination list: an application (its display name and
// desktop id), a workflow and a folder (by their absolute paths, taken as they are: a name that
// reads like a path variable is a name; a relative path makes nothing).
DestinationItem *createDroppedApplicationDestination(ManagedObjectContext *context, const QString &displayName,
                                                     const QString &appid);
DestinationItem *createDroppedWorkflowDestination(ManagedObjectContext *context, const QString &workflowPath);
DestinationItem *createDroppedFolderDestination(ManagedObjectContext *context, const QString &folderPath);
