#include "store/destinationcounters.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <optional>

namespace {

// A counters file is a few lines; anything much larger is not one.
constexpr qint64 maxFileBytes = 1 << 20;

struct Counters
{
    QJsonObject values; // recid → the last number handed out
    bool damaged = false;
};

Counters readCounters(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return {{}, true};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {{}, true};
    const QJsonObject values = document.object();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Whole numbers only; a JSON number is a double, exact up to 2^53.
        const double number = it.value().toDouble(-1);
        if (!it.value().isDouble() || number < 0 || number > 9007199254740992.0 || number != qint64(number))
            return {{}, true};
    }
    return {values, false};
}

qint64 lastOf(const Counters &counters, const QString &destinationId)
{
    return qint64(counters.values.value(destinationId).toDouble(0));
}

} // namespace

DestinationCounters::DestinationCounters(QString file) : m_file(std::move(file)) {}

QString DestinationCounters::file() const
{
    return m_file.isEmpty() ? QDir::cleanPath(get_env(QStringLiteral("APP_SUPPORT")) + QStringLiteral("/Counters.json")) : m_file;
}

qint64 DestinationCounters::take(const QString &destinationId)
{
    const QString path = file();
    Counters counters = readCounters(path);
    if (counters.damaged)
        log_line(QStringLiteral("the counters file %1 is damaged, counters start again at 1").arg(path));
    const qint64 next = lastOf(counters, destinationId) + 1;
    counters.values.insert(destinationId, double(next));

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(counters.values).toJson(QJsonDocument::Compact)) < 0
        || !out.commit())
        log_line(QStringLiteral("unable to write the counters file %1: %2").arg(path, out.errorString()));
    return next;
}

qint64 DestinationCounters::peek(const QString &destinationId) const
{
    return lastOf(readCounters(file()), destinationId) + 1;
}
