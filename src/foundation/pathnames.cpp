/*
 * Works on path texts with slashes and looks up account data. The splitting functions first cut
 * trailing slashes through one shared helper, so they agree on what the last component is. Home
 * folder and login name come from the environment or, through passwordEntryField(), from the
 * password database; expand_tilde() builds on both and normalized_path() on expand_tilde().
 */
#include "foundation/pathnames.h"

#include <QDir>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

// The limit of 1 keeps the root: "///" becomes "/", "/a/b//" becomes "/a/b".
QString trimmedTrailingSlashes(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

enum class PasswordField { Name, Home };

// One field of the password database's entry of the named account (our own account for "").
QString passwordEntryField(const QByteArray &name, PasswordField field)
{
    // sysconf() may answer -1 when there is no fixed limit; the fallback size then applies.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    const int rc = name.isEmpty() ? getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)
                                  : getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown account is not an error code: rc is 0 and found stays null.
    if (rc != 0 || !found)
        return {};
    const char *value = field == PasswordField::Name ? found->pw_name : found->pw_dir;
    // The entry's strings lie in buffer, so they must be copied out before it goes.
    return value ? QFile::decodeName(value) : QString();
}

} // namespace

QString path_basename(const QString &path)
{
    const QString trimmed = trimmedTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString path_dirname(const QString &path)
{
    const QString trimmed = trimmedTrailingSlashes(path);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString(QLatin1String(""));
    if (slash == 0)
        return QStringLiteral("/");
    // Trims again for doubled slashes: "a//b" is cut to "a/" and then to "a".
    return trimmedTrailingSlashes(trimmed.left(slash));
}

QString path_extension(const QString &path)
{
    const QString name = path_basename(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0).
    if (dot <= 0)
        return QString(QLatin1String(""));
    return name.mid(dot + 1);
}

QString path_basename_noext(const QString &path)
{
    const QString name = path_basename(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? name : name.left(dot);
}

QString home_directory()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QString::fromUtf8(home);
    return passwordEntryField({}, PasswordField::Home);
}

QString expand_tilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = path.size();
    // For "~bob/x" slash is 4, user "bob" and rest "/x".
    const QString user = path.mid(1, slash - 1);
    const QString home = user.isEmpty() ? home_directory() : passwordEntryField(QFile::encodeName(user), PasswordField::Home);
    if (home.isEmpty())
        return path;
    QString rest = path.mid(slash);
    // Avoids "//x" when the home folder is "/".
    if (home.endsWith(QLatin1Char('/')) && rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return home + rest;
}

QString normalized_path(const QString &path)
{
    // Expansion comes first, since cleaning "~/../x" first would cancel "~" against ".." and leave
    // "x".
    return QDir::cleanPath(expand_tilde(path));
}

QString generateUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString user_name()
{
    // The database comes first here, unlike in home_directory(), where the environment does.
    const QString name = passwordEntryField({}, PasswordField::Name);
    return name.isEmpty() ? QString::fromUtf8(qgetenv("USER")) : name;
}
