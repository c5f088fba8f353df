#pragma once

#include "foundation/globalenv.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The per-user settings store: values the user (or the program) set, over a registration domain
// of defaults that is never written. Kept in $XDG_CONFIG_HOME/mendrel/Tolvaran.conf.
class Settings
{
public:
    // The process's settings store.
    static Settings &standard();

    // A store over the given file, for tests and tools.
    explicit Settings(const QString &filePath);

    // Defaults for keys the user has not set; later registrations of a key replace earlier ones.
    void registerDefaults(const QVariantMap &defaults);
    const QVariantMap &registeredDefaults() const { return m_defaults; }

    // The user's value, else the registered default, else invalid.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void removeValue(const QString &key);

    // Typed reads: an absent or unconvertible value reads as false, 0, 0.0 or null.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;

    // Writes pending changes to disk; false when the file could not be written.
    bool synchronize();

    // A lookup over this store for expanding "${key}" references.
    VariableLookup lookup() const;

private:
    Settings();

    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
};
