#include "intake/startupchecks.h"

#include "foundation/fileops.h"
#include "foundation/messages.h"
#include "intake/sharedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList executableSearchFolders()
{
    // "/usr/bin::/bin" gives two folders; an unset PATH gives an empty list, and then no copy is
    // found.
    return qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList findInstalledCopies(const QStringList &folders)
{
    QStringList copies;
    for (const QString &folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(kProgramFileName));
        if (!candidate.isFile() || !candidate.isExecutable())
            continue;
        // Resolving links first makes /bin/tolvaran and /usr/bin/tolvaran compare equal where /bin
        // links to /usr/bin. The result is empty when the file has vanished since the test above.
        const QString real = candidate.canonicalFilePath();
        if (!real.isEmpty() && !copies.contains(real))
            copies << real;
    }
    return copies;
}

bool checkDuplicateInstallations(const QStringList &copies)
{
    if (copies.size() <= 1)
        return false;
    MYDisplayAlert(QCoreApplication::translate("StartupChecks", "You have more then one instance of Tolvaran installed.\nPlease make sure you remove all "
                                  "other instances of Tolvaran from your disk. You might also want to reinstall the "
                                  "latest version afterwards, just to be on the safe side\n\n(%1)")
                       .arg(copies.join(QStringLiteral(", "))));
    return true;
}

bool checkSharedDirectory(const QString &sharedDirectory)
{
    if (directory_exists(sharedDirectory))
        return true;
    MYDisplayAlert(QCoreApplication::translate("StartupChecks", "The Tolvaran shared directory doesn't exist. Install the Tolvaran Print Driver first."));
    return false;
}

bool writeStartTriggerFile(const QString &path)
{
    // Not touch_file: the trigger lies in the folder every user writes to.
    if (touchSharedFile(path, 0777) && file_exists(path))
        return true;
    MYDisplayAlert(QCoreApplication::translate("StartupChecks", 
        "The Tolvaran is not able to write to the shared directory. You may have to reinstall the Tolvaran Print Driver."));
    return false;
}
