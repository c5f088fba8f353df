#include "store/deliveryhistory.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

constexpr int layoutVersion = 1;
constexpr int busyTimeoutMs = 5000;

const QString createTable = QStringLiteral(
    "CREATE TABLE deliveries (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, title TEXT, "
    "destination_id TEXT, destination_name TEXT, result_path TEXT, failure TEXT)");
const QString selectColumns =
    QStringLiteral("SELECT id, time, title, destination_id, destination_name, result_path, failure FROM deliveries");

HistoryEntry entryOf(const QSqlQuery &query)
{
    HistoryEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.time = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
    entry.title = query.value(2).toString();
    entry.destinationId = query.value(3).toString();
    entry.destinationName = query.value(4).toString();
    entry.resultPath = query.value(5).toString();
    entry.failure = query.value(6).toString();
    return entry;
}

} // namespace

DeliveryHistory::DeliveryHistory(QString file, QObject *parent)
    : QObject(parent), m_file(std::move(file)),
      m_connectionName(QStringLiteral("tolvaran-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &DeliveryHistory::flush);
}

DeliveryHistory::~DeliveryHistory()
{
    flush();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool DeliveryHistory::openFile()
{
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(m_file);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (database.open()) {
            QSqlQuery query(database);
            QStringList tables;
            bool readable = query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
            while (readable && query.next())
                tables << query.value(0).toString();
            tables.removeAll(QStringLiteral("sqlite_sequence"));
            if (readable && tables.isEmpty())
                readable = query.exec(createTable) && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(layoutVersion));
            else if (readable)
                readable = tables == QStringList {QStringLiteral("deliveries")} && query.exec(QStringLiteral("PRAGMA user_version"))
                    && query.next() && query.value(0).toInt() == layoutVersion;
            // The list is kept for the user's convenience: a write-ahead log without a flush per
            // delivery keeps it whole across a crashed process and costs the job loop no disk wait.
            if (readable)
                readable = query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            if (readable)
                return true;
            database.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    return false;
}

bool DeliveryHistory::open()
{
    if (m_open || m_unusable)
        return m_open;
    bool opened = openFile();
    if (!opened && QFileInfo::exists(m_file)) {
        const QString aside = m_file + QStringLiteral(".damaged");
        log_line(QStringLiteral("the delivery history %1 cannot be read, it is kept as %2 and a new one begun").arg(m_file, aside));
        QFile::remove(aside);
        opened = QFile::rename(m_file, aside) && openFile();
    }
    if (!opened) {
        log_line(QStringLiteral("no delivery history: %1 cannot be used").arg(m_file));
        m_unusable = true;
    }
    m_open = opened;
    return m_open;
}

bool DeliveryHistory::add(const HistoryEntry &entry)
{
    if (!open())
        return false;
    HistoryEntry waiting = entry;
    if (!waiting.time.isValid())
        waiting.time = QDateTime::currentDateTime();
    m_pending.append(waiting);
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
    return true;
}

bool DeliveryHistory::flush()
{
    m_writeTimer.stop();
    if (m_pending.isEmpty())
        return true;
    const QList<HistoryEntry> pending = std::exchange(m_pending, {});
    if (!open())
        return false;
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(database);
    bool ok = database.transaction();
    ok = ok && query.prepare(QStringLiteral("INSERT INTO deliveries (time, title, destination_id, destination_name, result_path, failure) "
                                            "VALUES (?, ?, ?, ?, ?, ?)"));
    for (const HistoryEntry &entry : pending) {
        if (!ok)
            break;
        query.addBindValue(entry.time.toString(Qt::ISODateWithMs));
        query.addBindValue(entry.title);
        query.addBindValue(entry.destinationId);
        query.addBindValue(entry.destinationName);
        query.addBindValue(entry.resultPath);
        query.addBindValue(entry.failure);
        ok = query.exec();
    }
    ok = ok && query.exec(QStringLiteral("DELETE FROM deliveries WHERE id NOT IN (SELECT id FROM deliveries ORDER BY id DESC LIMIT %1)").arg(capacity));
    ok = ok && database.commit();
    if (!ok) {
        log_line(QStringLiteral("unable to add %1 entries to the delivery history %2: %3")
                     .arg(pending.size())
                     .arg(m_file, query.lastError().text()));
        database.rollback();
        return false;
    }
    emit changed();
    return true;
}

void DeliveryHistory::flushBeforeReading()
{
    if (m_pending.isEmpty())
        return;
    m_writeTimer.stop();
    const QSignalBlocker quiet(this);
    if (flush())
        QMetaObject::invokeMethod(this, &DeliveryHistory::changed, Qt::QueuedConnection);
}

QList<HistoryEntry> DeliveryHistory::entries()
{
    flushBeforeReading();
    QList<HistoryEntry> list;
    if (!open())
        return list;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(selectColumns + QStringLiteral(" ORDER BY id DESC")))
        return list;
    while (query.next())
        list << entryOf(query);
    return list;
}

std::optional<HistoryEntry> DeliveryHistory::entry(qint64 id)
{
    flushBeforeReading();
    if (!open())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.prepare(selectColumns + QStringLiteral(" WHERE id = ?")))
        return std::nullopt;
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return entryOf(query);
}

bool DeliveryHistory::isEmpty()
{
    if (!m_pending.isEmpty())
        return false;
    if (!open())
        return true;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return !query.exec(QStringLiteral("SELECT 1 FROM deliveries LIMIT 1")) || !query.next();
}

void DeliveryHistory::clear()
{
    m_pending.clear();
    m_writeTimer.stop();
    if (!open())
        return;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(QStringLiteral("DELETE FROM deliveries"))) {
        log_line(QStringLiteral("unable to clear the delivery history %1: %2").arg(m_file, query.lastError().text()));
        return;
    }
    emit changed();
}
