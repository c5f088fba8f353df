#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The process-wide table of path variables (APP_RESOURCES, APP_SUPPORT, APP_CACHES …), built on
// first use and only read afterwards. Paths kept in settings and records stay unexpanded
// ("${APP_SUPPORT_PLUGINS}/Filters") and go through f() or u() when they are used.
class GlobalEnv
{
public:
    // The table itself; mutable, but nothing in the program writes to it after it is built.
    static QVariantMap &instance();

    // How the program's own folders are found; exposed so start-up can report them.
    static QString resourcesDirectory();
    static QString installPrefix();

private:
    static QVariantMap build();
};

// A lookup store consulted before the variable table and the environment: it returns an invalid
// QVariant for a name it does not hold.
using VariableLookup = std::function<QVariant(const QString &name)>;

// The table's value for the name, else the environment variable of that name (UTF-8), else null.
QString get_env(const QString &name);

// Replaces "${name}" references with the store's value, else get_env(name); "\${…}" stays
// literally without its backslash. A text without references comes back unchanged; an opening
// "${" without its "}" ends the expansion there, with one log line.
QString expandStr(const QString &text, const VariableLookup &store = {});
QString expandStr(const QString &text, const QVariantMap &store);

// Whatever a caller holds (path text, file URL, format with arguments, null) as a path text,
// expanded and with "~" replaced; null for null values and empty texts.
QString f(const QVariant &value, const QVariantList &arguments = {});

// The same values as a URL: web addresses stay what they are, paths become file URLs.
QUrl u(const QVariant &value, const QVariantList &arguments = {});
