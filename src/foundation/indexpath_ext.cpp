/*
 * Joins the indexes in order, ending each with a slash, the last included.
 */
#include "foundation/indexpath_ext.h"

QString pathAsString(const QList<qint64> &indexes)
{
    QString path;
    for (const qint64 index : indexes) {
        path += QString::number(index);
        path += u'/';
    }
    return path;
}
