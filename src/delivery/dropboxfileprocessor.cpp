#include "delivery/dropboxfileprocessor.h"

#include "scripting/asglue.h"

#include <QCoreApplication>

DropboxFileProcessor::DropboxFileProcessor(QObject *parent) : CopyFileProcessor(parent) { }

bool DropboxFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    if (!CopyFileProcessor::copyTempFile(preparedPath, targetPath))
        return false;
    // The link is for the file that was made: beside an existing one it has a free name of its own.
    if (config().value(QStringLiteral("copy_to_clipboard")).toBool())
        ASGlue::run(QStringLiteral("copyDropBox"), {QVariantList {resultFile()}});
    notifySucessTitle(QCoreApplication::translate("DropboxFileProcessor", "File sent to the Dropbox"));
    return true;
}
