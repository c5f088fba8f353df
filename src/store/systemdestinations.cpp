/*
 * Builds the desktop folder's URL text and seeds a context with the two built-in destinations. The
 * "copy_to_desktop" record decides whether anything is created at all; "open_in_preview" gets its
 * own check, so it is not doubled. The inserts run between a paired disabling and enabling of undo
 * registration.
 */
#include "store/systemdestinations.h"

#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>

QString desktopFolderURLText()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The slash is added only when missing, so the text never gains a second one from here.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

void createSystemDestinations(ManagedObjectContext *context)
{
    const QString entity = DestinationItem::entityName();
    // With "Copy to Desktop" present this returns early, so a deleted "Open in Preview" alone is
    // not brought back.
    if (!context || firstEntity(context, entity, QStringLiteral("recid == 'copy_to_desktop'")))
        return;

    context->disableUndoRegistration();
    if (auto *copy = qobject_cast<DestinationItem *>(insertNewEntity(context, entity))) {
        copy->setName(QCoreApplication::translate("SystemDestinations", "Copy to Desktop"));
        copy->setType(QStringLiteral("F"));
        copy->setRecid(QStringLiteral("copy_to_desktop"));
        copy->setName_pattern(QStringLiteral("%t.pdf"));
        copy->setOrder(2);
        copy->setIn_menu(true);
        copy->setIs_system(true);
        copy->setConfig({{QStringLiteral("output_dir"), desktopFolderURLText()}});
    }
    // A user who deleted only "Copy to Desktop" still has "Open in Preview": a second record of the
    // same recid would make every lookup, export and import by recid ambiguous.
    auto *preview = firstEntity(context, entity, QStringLiteral("recid == 'open_in_preview'"))
                        ? nullptr
                        : qobject_cast<DestinationItem *>(insertNewEntity(context, entity));
    if (preview) {
        preview->setName(QCoreApplication::translate("SystemDestinations", "Open in Preview"));
        preview->setType(QStringLiteral("O"));
        preview->setRecid(QStringLiteral("open_in_preview"));
        preview->setName_pattern(QStringLiteral("%t.pdf"));
        preview->setOrder(1);
        preview->setIn_menu(true);
        preview->setConfig({{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}});
    }
    // Must be reached after every disable above: a return in between would leave undo off.
    context->enableUndoRegistration();
}
