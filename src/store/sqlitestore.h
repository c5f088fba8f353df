#pragma once

#include "store/entitymodel.h"
#include "store/persistentstore.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// The main store file: an SQLite database of our own layout (described in sqlitestore.cpp), reached
// through QtSql. Opened by the first load(): a missing file is created, an older layout or model is
// brought up to date by adding what is missing, and a file that is not SQLite, not ours, or written by
// a newer layout is refused and left exactly as it was. Every save is one transaction, synced to disk.
class SqliteStore : public PersistentStore
{
public:
    // The layout written, and the newest one read.
    static constexpr qint64 kSchemaVersion = 1;

    explicit SqliteStore(QString path, const ManagedObjectModel &model = ManagedObjectModel::destinations());
    ~SqliteStore() override;
    SqliteStore(const SqliteStore &) = delete;
    SqliteStore &operator=(const SqliteStore &) = delete;

    QString path() const { return m_path; }
    // The file's UUID (made when the file was created); empty until the first successful load().
    QString identifier() const override;
    bool load(QList<StoredRecord> &records, Error *error) override;
    bool save(StoreChanges &changes, Error *error) override;

    // The QtSql connection of the open file, for inspection; empty until the file is open.
    QString connectionName() const;

private:
    bool open(Error *error);
    // Reads the file's tables and description; the reason when the file is not to be opened or changed.
    std::optional<Error> inspect(QStringList &tables, qint64 &fileModelVersion);
    bool createLayout(Error *error);
    bool upgradeLayout(const QStringList &tables, qint64 fileModelVersion, Error *error);
    bool readRecords(QList<StoredRecord> &records, Error *error);
    void close();

    QString m_path;
    const ManagedObjectModel &m_model;
    QString m_connectionName;
    QString m_identifier;
    bool m_open = false;
    // The file opened, to notice it being moved away or replaced before a save.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
