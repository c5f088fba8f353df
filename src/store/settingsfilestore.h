#pragma once

// Settings files ("Name.tolvaran-settings"): destinations exported by the user, to be handed on and
// merged back. The file is an XML property list:
//
//   <dict>
//     type        <string>  "tolvaran-settings"
//     version     <integer> 1, the layout below; a file of a newer layout is refused
//     model       <integer> the model version that wrote it (informative: models only add attributes)
//     identifier  <string>  a UUID naming the file in record identities (optional)
//     records     <array> of
//       <dict>
//         entity  <string>  "Destination"
//         values  <dict>    attribute name -> value, for the attributes the record holds
//       </dict>
//   </dict>
//
// Values keep their natural property-list types: texts <string>, integers <integer>, booleans
// <true/> or <false/>, `config` a <dict> of texts, numbers, booleans, arrays and dicts, `image` the PNG
// bytes as <data>, the carried-only attributes (`rule`, `keywords`, `category`, `handler_list`) any
// property-list value.
//
// A file is read whole or not at all: one that is not ours, damaged, too large, nested too deep, or
// holding a value of the wrong type for its attribute loads nothing, with one log line naming the file
// and the reason. Attributes and entities the model does not know are skipped (a later model may have
// added them); a file rewritten here keeps only what the model knows.

#include "store/entitymodel.h"
#include "store/persistentstore.h"

#include <QList>
#include <QMap>
#include <QString>

// The file type, also the file name's extension (without the dot).
inline constexpr char kSettingsFileType[] = "tolvaran-settings";
// The layout version written, and the newest one read.
inline constexpr qint64 kSettingsFileVersion = 1;
// Larger files are refused unread: a few hundred destinations with icons stay far below it.
inline constexpr qint64 kSettingsFileMaxSize = 16 * 1024 * 1024;
// Containers nested deeper than this inside one attribute value are refused.
inline constexpr int kSettingsValueMaxDepth = 32;

// The error codes of load() and save(), in the domain "tolvaran-settings".
enum class SettingsFileError : qint64 {
    Unreadable = 1,  // cannot be opened or read, not a regular file, or not a property list
    TooLarge = 2,    // above kSettingsFileMaxSize
    NotOurs = 3,     // a property list, but not a settings file
    NewerVersion = 4,
    BadRecord = 5,   // a record, or a value of one, is not what its attribute holds
    Unwritable = 6,  // save failed; the file keeps its previous state
};

// A settings file as a record store. A missing file loads as empty and is created by the first save;
// every save rewrites the whole file atomically.
class SettingsFileStore : public PersistentStore
{
public:
    SettingsFileStore(QString path, const ManagedObjectModel &model);

    const QString &path() const { return m_path; }

    QString identifier() const override;
    // The file's records, in file order; on any fault no record, false, the error and one log line.
    bool load(QList<StoredRecord> &records, Error *error) override;
    // Applies the changes to the records last loaded and writes the whole file; refused (the file
    // untouched) when the file could not be loaded.
    bool save(StoreChanges &changes, Error *error) override;

private:
    enum class State { NotLoaded, Loaded, Failed };

    bool readFile(QList<StoredRecord> &records, QString &fileIdentifier, Error *error) const;

    QString m_path;
    const ManagedObjectModel &m_model;
    QString m_identifier;
    State m_state = State::NotLoaded;
    Error m_loadError;
    QMap<qint64, StoredRecord> m_records; // by primary key, which is file order
    qint64 m_nextKey = 1;
};
