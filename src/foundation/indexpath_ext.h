#pragma once

#include <QList>
#include <QString>

// Every index in decimal followed by "/" ({1, 4, 2} gives "1/4/2/"); empty for an empty path.
QString pathAsString(const QList<qint64> &indexes);
