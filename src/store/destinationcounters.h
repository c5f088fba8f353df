#pragma once

#include <QString>

// The running numbers of name patterns, one per destination (by recid), kept in one small JSON
// file, ${APP_SUPPORT}/Counters.json by default. The file is read for every number and replaced
// atomically, so a crash at any moment never hands a number out twice. A file that cannot be read
// as counters starts every counter again at 1, with one log line when it is replaced.
class DestinationCounters
{
public:
    // file replaces ${APP_SUPPORT}/Counters.json (tests).
    explicit DestinationCounters(QString file = QString());

    QString file() const;

    // The destination's next number, counted as used: 1 the first time.
    qint64 take(const QString &destinationId);
    // The number take() would hand out next, without using it.
    qint64 peek(const QString &destinationId) const;

private:
    QString m_file;
};
