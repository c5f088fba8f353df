/*
 * Reads go through value(), which looks in the INI-backed QSettings first and falls back to the
 * in-memory defaults map; the typed getters and lookup() build on it. Writes and removals touch
 * only the QSettings side, so removing a key uncovers its default again. Keys are escaped for
 * QSettings alone, while the defaults map holds them unescaped.
 */
#include "foundation/settings.h"

#include <QStandardPaths>

namespace {

// QSettings keeps "a/b" as a group path; our keys are flat names, so slashes are escaped.
QString storedKey(const QString &key)
{
    QString escaped = key;
    // The percent sign must go first: "a/b" becomes "a%2Fb" and a literal "a%2Fb" becomes
    // "a%252Fb". Escaped last, both would end up as "a%252Fb" and share one entry.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%25"));
    escaped.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    escaped.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return escaped;
}

} // namespace

Settings::Settings()
    : m_settings(std::make_unique<QSettings>(
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mendrel/Tolvaran.conf"),
          QSettings::IniFormat))
{
}

Settings::Settings(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

Settings &Settings::standard()
{
    static Settings settings;
    return settings;
}

void Settings::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariant Settings::value(const QString &key) const
{
    const QString stored = storedKey(key);
    if (m_settings->contains(stored))
        return m_settings->value(stored);
    return m_defaults.value(key);
}

bool Settings::contains(const QString &key) const
{
    return m_settings->contains(storedKey(key)) || m_defaults.contains(key);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    // An invalid variant acts as removal, so value() then returns the registered default, if there
    // is one.
    if (!value.isValid())
        m_settings->remove(storedKey(key));
    else
        m_settings->setValue(storedKey(key), value);
}

void Settings::removeValue(const QString &key)
{
    m_settings->remove(storedKey(key));
}

bool Settings::boolForKey(const QString &key) const
{
    const QVariant v = value(key);
    // INI files give texts back: "true"/"false" as well as numbers must read as booleans.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        // Text that is not a number converts to 0.0 and so reads as false, as "no" does, while
        // "0.5" reads as true.
        return text.toDouble() != 0.0;
    }
    return v.toBool();
}

qint64 Settings::integerForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return 1;
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // Text that fails as an integer is retried as a real and truncated toward zero, so "3.7"
        // gives 3 and "abc" gives 0.
        return ok ? number : qint64(text.toDouble());
    }
    return v.toLongLong();
}

double Settings::doubleForKey(const QString &key) const
{
    return value(key).toDouble();
}

QString Settings::stringForKey(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap)
        return {};
    return v.toString();
}

bool Settings::synchronize()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

VariableLookup Settings::lookup() const
{
    // The lambda holds a bare pointer to this store, which must outlive it; each call sees the
    // current values.
    return [this](const QString &name) { return contains(name) ? value(name) : QVariant(); };
}
