/*
 * Turns files dropped on the destination table into destination records, and handles moving,
 * copying and deleting the existing ones. A drop is first judged by validateDrop(); a dropped path
 * then goes through createDestinationForPath(), which picks the kind of destination by file type.
 * Refusals on that path end in refuse(), which reports the reason by signal and hands back null,
 * so callers can return its result directly. Copying rows adds their names as text to what the
 * base class writes.
 */
#include "ui/destinationdragcontroller.h"

#include "platform/applications.h"
#include "platform/desktopentry.h"
#include "store/destinationcreation.h"
#include "store/destinationitem.h"
#include "store/destinationlistmodel.h"
#include "store/managedobjectcontext.h"
#include "ui/mytableview.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>

static_assert(int(DestinationListModel::RecordRole) == MYDragController::RecordRole,
              "the destination list gives its records under the role the views read");

namespace {

const QString desktopSuffix = QStringLiteral("desktop");
const QString workflowSuffix = QStringLiteral("workflow");

// The desktop-file ids the entry at the path may be installed under, most likely first: its path
// below an "applications" folder with "/" made "-" ("kde4/foo.desktop" is "kde4-foo.desktop"),
// then its file name (a launcher copied elsewhere keeps the name of the one installed).
QStringList candidateDesktopIds(const QString &path)
{
    QStringList ids;
    const QString clean = QDir::cleanPath(path);
    const qsizetype below = clean.lastIndexOf(QStringLiteral("/applications/"));
    // sizeof counts the closing zero byte, hence the -1: 14 characters are skipped.
    // "/usr/share/applications/kde4/foo.desktop" gives "kde4-foo.desktop" and then "foo.desktop";
    // a file directly in the folder gives the same id twice, and the second is dropped.
    if (below >= 0)
        ids.append(clean.mid(below + qsizetype(sizeof("/applications/")) - 1).replace(QLatin1Char('/'), QLatin1Char('-')));
    const QString name = QFileInfo(clean).fileName();
    if (!ids.contains(name))
        ids.append(name);
    return ids;
}

} // namespace

DestinationDragController::DestinationDragController(ContextProvider contexts, QObject *parent)
    : MYDragController(parent), m_contexts(std::move(contexts))
{
    setSortKey(QStringLiteral("order"));
}

DestinationDragController::~DestinationDragController() = default;

Qt::DropActions DestinationDragController::validateDrop(MYTableView *table, const DropInfo &info, int &row,
                                                        DropPosition &position)
{
    // Drops are taken between rows, not on one, since a destination holds no others.
    if (dropDisabled() || !table || position == DropPosition::On || !table->isEnabled())
        return Qt::IgnoreAction;
    if (info.source == table) {
        // The row is the gap's index, counted from the row below it. Dragging row 3 refuses gaps 3
        // and 4, while gap 2 or 5 moves it. Drops from elsewhere skip this test.
        const QList<int> dragged = lastDragSelectedIndexes();
        // The gap above a dragged row or directly below it: the list would stay as it is.
        if (dragged.contains(row) || dragged.contains(row - 1))
            return Qt::IgnoreAction;
    }
    return Qt::MoveAction;
}

// The node is not used, and of several dropped paths the first alone becomes a destination.
bool DestinationDragController::readObjectsFromPasteboardAboveNode(const Pasteboard &pasteboard, ManagedObject *)
{
    const std::optional<QStringList> paths = pasteboard.fileList();
    if (!paths || paths->isEmpty()) {
        refuse(tr("Only an application, a workflow or a folder can become a destination."));
        return false;
    }
    return createDestinationForPath(paths->constFirst()) != nullptr;
}

bool DestinationDragController::readObjectsFromPasteboardToNode(const Pasteboard &pasteboard, ManagedObject *node)
{
    return readObjectsFromPasteboardAboveNode(pasteboard, node);
}

DestinationItem *DestinationDragController::createDestinationForPath(const QString &path)
{
    const QFileInfo info(path);
    // A path ending in "/" has an empty file name, so the whole path is shown in messages instead.
    const QString shown = info.fileName().isEmpty() ? path : info.fileName();
    // A relative name would be taken from wherever the program happened to start.
    if (!info.isAbsolute() || !info.exists())
        return refuse(tr("“%1” cannot be found.").arg(shown));
    ManagedObjectContext *context = m_contexts ? m_contexts() : nullptr;
    if (!context)
        return refuse(tr("The destinations cannot be changed now."));
    // Cleaning also removes a trailing slash, so "/home/a/Docs/" and "/home/a/Docs" give the same
    // path.
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    // The order of these tests matters. A folder named "x.desktop" fails isFile() and is treated
    // as a folder, while a workflow is tested before isDir() because it may itself be a directory.
    // Suffixes are compared with their case.
    if (info.isFile() && info.suffix() == desktopSuffix)
        return createApplicationDestination(context, absolute);
    if (info.suffix() == workflowSuffix)
        return createDroppedWorkflowDestination(context, absolute);
    if (info.isDir())
        return createDroppedFolderDestination(context, absolute);
    return refuse(tr("“%1” cannot become a destination: only an application, a workflow or a folder can.").arg(shown));
}

DestinationItem *DestinationDragController::createApplicationDestination(ManagedObjectContext *context,
                                                                         const QString &path)
{
    const QString shown = QFileInfo(path).fileName();
    // The entry is only read for its type and name; nothing of its command line is used or kept.
    const std::optional<DesktopEntry> dropped = DesktopEntry::fromFile(path);
    if (!dropped || dropped->type() != QLatin1String("Application"))
        return refuse(tr("“%1” is not an application.").arg(shown));
    // The record names the application by its desktop-file id, so it must be one the desktop knows.
    for (const QString &id : candidateDesktopIds(path)) {
        // The first id that is found decides; a failure to create the record from it ends the
        // search instead of trying the next id.
        const std::optional<DesktopEntry> installed = findDesktopEntry(id);
        if (!installed)
            continue;
        // The name known for the installed id is preferred, with the dropped file's own name as
        // the fallback. The id is passed on, not the path, so the dropped copy may be moved or
        // deleted later.
        DestinationItem *created = createDroppedApplicationDestination(context, app_name(id).value_or(dropped->name()), id);
        return created ? created : refuse(tr("“%1” has no name to show.").arg(shown));
    }
    return refuse(tr("“%1” is not an installed application.").arg(dropped->name().isEmpty() ? shown : dropped->name()));
}

DestinationItem *DestinationDragController::refuse(const QString &reason)
{
    emit dropRefused(reason);
    return nullptr;
}

bool DestinationDragController::writeObjects(const QList<ManagedObject *> &records, Pasteboard &pasteboard)
{
    // Names are joined one per line, as in "A\nB". Records of another type add no line but still
    // go to the base class.
    QStringList names;
    for (ManagedObject *record : records) {
        if (const auto *destination = qobject_cast<DestinationItem *>(record))
            names.append(destination->name());
    }
    pasteboard.setStringValue(names.join(QLatin1Char('\n')));
    return MYDragController::writeObjects(records, pasteboard);
}

bool DestinationDragController::removeObjects(const QList<ManagedObject *> &records)
{
    // Nothing to remove counts as success, and constFirst() below needs a record.
    if (records.isEmpty())
        return true;
    ManagedObjectContext *context = records.constFirst()->managedObjectContext();
    // One context does the deleting, that of the first record; records belonging to another are
    // left alone, and the result is still true.
    QList<ManagedObject *> own;
    for (ManagedObject *record : records) {
        if (record->managedObjectContext() == context)
            own.append(record);
    }
    context->deleteObjects(own);
    return true;
}
