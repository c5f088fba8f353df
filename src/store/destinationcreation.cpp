#include "store/destinationcreation.h"

#include "foundation/globalenv.h"
#include "foundation/pathnames.h"
#include "foundation/string_ext.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "store/systemdestinations.h"

#include <QCoreApplication>
#include <QDir>
#include <QUndoStack>
#include <QUrl>

#include <optional>

namespace {

const QString appidKey = QStringLiteral("appid");
const QString outputDirKey = QStringLiteral("output_dir");
const QString pluginNameKey = QStringLiteral("plugin_name");
const QString plainPattern = QStringLiteral("%t.pdf");
const QString outputPattern = QStringLiteral("Output-%t.pdf");
const QString previewAppid = QStringLiteral("com.apple.Preview");

// What one way of making a destination writes; an absent value leaves the model's default.
struct NewDestination
{
    QString type;
    QString name;
    std::optional<QString> namePattern;
    std::optional<bool> doCompress;
    QVariantMap config;
};

// The text of the folder's file URL, with the trailing "/" of a folder, as records keep folders.
QString folderURLText(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

DestinationItem *create(ManagedObjectContext *context, const NewDestination &values)
{
    const QString name = trim(values.name);
    if (!context || name.isEmpty())
        return nullptr;
    QUndoStack *undo = context->undoManager();
    // One undo step takes the whole new destination away again.
    undo->beginMacro(QCoreApplication::translate("DestinationCreation", "New Destination"));
    auto *record = qobject_cast<DestinationItem *>(insertNewEntity(context, DestinationItem::entityName()));
    if (record) {
        record->setName(name);
        record->setRecid(generateUUID());
        record->setType(values.type);
        record->setIn_menu(true);
        record->setOrder(0);
        record->setConfig(values.config);
        if (values.namePattern)
            record->setName_pattern(*values.namePattern);
        if (values.doCompress)
            record->setDo_compress(*values.doCompress);
    }
    undo->endMacro();
    return record;
}

} // namespace

DestinationItem *createDestinationOfKind(ManagedObjectContext *context, const QString &kind, const QString &name)
{
    NewDestination values {kind, name, std::nullopt, std::nullopt, {}};
    if (kind == u"F") {
        values.namePattern = outputPattern;
        // The Desktop of "~/Desktop" is the desktop folder of the user's XDG settings.
        values.config.insert(outputDirKey, desktopFolderURLText());
    } else if (kind == u"D") {
        values.namePattern = outputPattern;
        values.doCompress = true;
        values.config.insert(outputDirKey, folderURLText(f(QStringLiteral("~/Dropbox/Public"))));
    } else if (kind == u"I") {
        values.namePattern = plainPattern;
        values.config.insert(QStringLiteral("author_name"), QStringLiteral("Tolvaran"));
    } else if (kind == u"K" || kind == u"B") {
        values.namePattern = plainPattern;
        values.doCompress = true;
    } else if (kind == u"O") {
        values.namePattern = plainPattern;
        values.doCompress = false;
        values.config.insert(appidKey, previewAppid);
    } else if (kind == u"M") {
        // Attachments travel better small; the recipient is chosen in the editor, or in the message.
        values.namePattern = plainPattern;
        values.doCompress = true;
    } else if (kind == u"P") {
        values.namePattern = plainPattern;
        values.doCompress = false;
        values.config.insert(QStringLiteral("copies"), 1);
    }
    return create(context, values);
}

DestinationItem *createApplicationDestination(ManagedObjectContext *context, const QString &title, const QString &appid)
{
    return create(context, {QStringLiteral("O"), title, plainPattern, std::nullopt,
                            {{appidKey, appid.isEmpty() ? previewAppid : appid}}});
}

DestinationItem *createBrowsedApplicationDestination(ManagedObjectContext *context, const QString &fileBaseName,
                                                     const QString &appid)
{
    return create(context, {QStringLiteral("O"), fileBaseName, std::nullopt, std::nullopt, {{appidKey, appid}}});
}

DestinationItem *createWorkflowDestination(ManagedObjectContext *context, const QString &title)
{
    return create(context, {QStringLiteral("X"), title, plainPattern, std::nullopt, {{pluginNameKey, title}}});
}

DestinationItem *createDroppedApplicationDestination(ManagedObjectContext *context, const QString &displayName,
                                                     const QString &appid)
{
    return create(context, {QStringLiteral("O"), displayName, outputPattern, false, {{appidKey, appid}}});
}

DestinationItem *createDroppedWorkflowDestination(ManagedObjectContext *context, const QString &workflowPath)
{
    const QString path = QDir::cleanPath(workflowPath);
    if (!QDir::isAbsolutePath(path))
        return nullptr;
    return create(context, {QStringLiteral("X"), path_basename_noext(path), outputPattern, false, {{pluginNameKey, path}}});
}

DestinationItem *createDroppedFolderDestination(ManagedObjectContext *context, const QString &folderPath)
{
    // A dropped folder's path is the file system's own: expanding "${…}" or "~" in it would
    // deliver somewhere else than the folder the user dropped.
    const QString path = QDir::cleanPath(folderPath);
    if (!QDir::isAbsolutePath(path))
        return nullptr;
    return create(context, {QStringLiteral("F"), path_basename_noext(path), outputPattern, true,
                            {{outputDirKey, folderURLText(path)}}});
}
