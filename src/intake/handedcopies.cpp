#include "intake/handedcopies.h"

#include "foundation/fileops.h"
#include "foundation/log.h"
#include "foundation/pathnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <unistd.h>

namespace {

// Each copy with the folder it was made in.
QHash<QString, QString> &handedCopies()
{
    static QHash<QString, QString> copies;
    return copies;
}

} // namespace

void remember_handed_copies(const QString &folder, const QStringList &copies)
{
    const QString top = QDir::cleanPath(folder);
    for (const QString &copy : copies)
        handedCopies().insert(QDir::cleanPath(copy), top);
}

bool is_handed_copy(const QString &path)
{
    return !path.isEmpty() && handedCopies().contains(QDir::cleanPath(path));
}

bool release_handed_copy(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString copy = QDir::cleanPath(path);
    const auto found = handedCopies().constFind(copy);
    if (found == handedCopies().constEnd())
        return false;
    const QString top = *found;
    handedCopies().erase(found);
    // A copy that was never made is gone already.
    if (path_exists(copy) || QFileInfo(copy).isSymLink()) {
        if (!rm_file(copy))
            log_line(QStringLiteral("unable to remove the copy %1").arg(copy));
    }
    // The batch's other copies keep their folder until the last of them goes.
    for (QString folder = path_dirname(copy); folder == top || folder.startsWith(top + QLatin1Char('/'));
         folder = path_dirname(folder)) {
        if (::rmdir(QFile::encodeName(folder).constData()) != 0 || folder == top)
            break;
    }
    return true;
}
