#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One desktop entry file (an installed application, as menus and file managers know it), read once and
// kept as a value. Values are kept as written; accessors decode them.
class DesktopEntry
{
public:
    // Largest file fromFile reads; desktop entries are a few kilobytes.
    static constexpr qint64 maxFileSize = 1024 * 1024;

    // The entry in the file, or nothing when it cannot be read, is larger than maxFileSize or has no
    // "Desktop Entry" group.
    static std::optional<DesktopEntry> fromFile(const QString &path, const QString &id = {});
    // The entry in content (UTF-8), or nothing when it has no "Desktop Entry" group. Lines that are
    // neither comments, group headers nor key=value pairs are skipped; a repeated key keeps its last value.
    static std::optional<DesktopEntry> parse(const QByteArray &content, const QString &path = {},
                                             const QString &id = {});
    // A file of the same syntax whatever its groups (mimeapps.list, mimeinfo.cache); nothing when it
    // cannot be read or is larger than maxFileSize.
    static std::optional<DesktopEntry> readKeyFile(const QString &path);

    // The desktop-file id it was installed under ("org.gnome.Evince.desktop"), empty when unknown.
    QString id() const { return m_id; }
    // The file it was read from, empty when parsed from memory.
    QString path() const { return m_path; }

    // The value of the key, with the escapes \s \n \t \r \\ decoded; empty when absent.
    QString value(const QString &key, const QString &group = QStringLiteral("Desktop Entry")) const;
    // Whether the group has the key (exactly as written, locale suffix included).
    bool contains(const QString &key, const QString &group = QStringLiteral("Desktop Entry")) const;
    // The value of key[locale] for the best match of the locale (lang_COUNTRY@MODIFIER, lang_COUNTRY,
    // lang@MODIFIER, lang, then the plain key); an empty locale means the system's.
    QString localizedValue(const QString &key, const QString &locale = {}) const;
    // The ';'-separated items of the key, "\;" kept as a ';' inside an item, each item decoded.
    QStringList listValue(const QString &key, const QString &group = QStringLiteral("Desktop Entry")) const;

    QString name() const { return localizedValue(QStringLiteral("Name")); }
    QString icon() const { return localizedValue(QStringLiteral("Icon")); }
    QString type() const { return value(QStringLiteral("Type")); }
    bool hidden() const;
    bool noDisplay() const;
    QStringList mimeTypes() const { return listValue(QStringLiteral("MimeType")); }

    // False when TryExec names a program that is not there (an absolute path that is not an executable
    // file, or a name not found on PATH).
    bool tryExecSatisfied() const;

    // The command lines that open the files: program first, then arguments; one list for %F/%U or when
    // there is no file code (the files then follow as paths), one per file for %f/%u; empty when Exec
    // is missing or malformed, or when no file suits a file code that takes local files only.
    QList<QStringList> commandLines(const QList<QUrl> &files) const;

private:
    DesktopEntry() = default;

    QString m_id;
    QString m_path;
    QHash<QString, QHash<QString, QString>> m_groups; // group → key → value as written
};
