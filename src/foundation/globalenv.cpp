/*
 * Builds the table of path variables on first use and turns whatever a caller holds into an
 * expanded path or URL. The table starts from the resources folder and install prefix, then takes
 * in Info.plist values and the per-user data and cache folders. For plain text, f() and u() apply
 * format arguments first and then replace references through expandStr(), which asks the given
 * store before get_env(), and that asks the table before the process environment.
 */
#include "foundation/globalenv.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/propertylist.h"
#include "foundation/stringformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString executableDirectory()
{
    // applicationDirPath() needs an application object; before one exists, the link in /proc names
    // the running binary.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool runsFromBuildTree()
{
    const QString buildDir = QDir::cleanPath(QStringLiteral(TOLVARAN_BUILD_DIR));
    const QString exeDir = QDir::cleanPath(executableDirectory());
    // The added slash keeps siblings out: with /src/build as the build folder, /src/build/bin
    // matches but /src/build2 does not.
    return exeDir == buildDir || exeDir.startsWith(buildDir + QLatin1Char('/'));
}

QString xdgBase(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = QString::fromUtf8(qgetenv(variable));
    // Relative values are invalid by the base-directory rules and are ignored.
    if (value.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(value);
    // Reached for an unset or empty variable too, since neither starts with a slash.
    return home_directory() + QLatin1Char('/') + fallbackBelowHome;
}

bool isNullValue(const QVariant &value)
{
    // A variant holding an empty QString does not count as null in Qt 6, so f() and u() test the
    // text separately.
    return !value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr;
}

// Step 5 of both conversions: a format only when a first, non-null argument is present.
QString formatted(const QString &text, const QVariantList &arguments)
{
    // Without arguments the text is no format, so a percent sign in a plain path stays as it is.
    if (arguments.isEmpty() || isNullValue(arguments.first()))
        return text;
    return stringWithFormat(text, arguments);
}

QString lookupText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString ? value.toString() : textForm(value);
}

} // namespace

QString GlobalEnv::installPrefix()
{
    if (runsFromBuildTree())
        return QDir::cleanPath(QStringLiteral(TOLVARAN_BUILD_DIR));
    return QDir::cleanPath(executableDirectory() + QStringLiteral("/.."));
}

QString GlobalEnv::resourcesDirectory()
{
    const QString overridden = QString::fromUtf8(qgetenv("TOLVARAN_RESOURCES_DIR"));
    // An empty override counts as unset; a set one wins even when running from the build tree.
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    if (runsFromBuildTree())
        return QDir::cleanPath(QStringLiteral(TOLVARAN_SOURCE_RESOURCES));
    return installPrefix() + QStringLiteral("/share/tolvaran");
}

QVariantMap GlobalEnv::build()
{
    QVariantMap table;
    const QString resources = resourcesDirectory();
    const QString prefix = installPrefix();
    const QString infoFile = resources + QStringLiteral("/Info.plist");
    const QVariantMap info = readPropertyListFile(infoFile).toMap();

    QString bundleName = info.value(QStringLiteral("CFBundleName")).toString();
    if (bundleName.isEmpty()) {
        log_line(QStringLiteral("no CFBundleName in %1, using Tolvaran").arg(infoFile));
        bundleName = QStringLiteral("Tolvaran");
    }

    table.insert(QStringLiteral("APP_RESOURCES"), resources);
    // An installed program has no bundle: the prefix holds what a bundle's contents would.
    table.insert(QStringLiteral("APP_CONTENTS"), prefix);
    table.insert(QStringLiteral("APP_PATH"), prefix);
    table.insert(QStringLiteral("APP_NAME"), bundleName);

    // These entries may replace the four names set above, but not APP_PLUGINS and the per-user
    // names inserted below. Those folders use the local bundleName, so an APP_NAME entry here does
    // not move them.
    const QVariantMap extra = info.value(QStringLiteral("MYGlobalEnv")).toMap();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        table.insert(it.key(), lookupText(it.value()));

    const QString dataHome = xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"));
    const QString cacheHome = xdgBase("XDG_CACHE_HOME", QStringLiteral(".cache"));
    table.insert(QStringLiteral("APP_PLUGINS"),
                 runsFromBuildTree() ? prefix + QStringLiteral("/PlugIns")
                                     : prefix + QStringLiteral("/lib/tolvaran/PlugIns"));
    table.insert(QStringLiteral("APP_SUPPORT"), dataHome + QLatin1Char('/') + bundleName);
    table.insert(QStringLiteral("APP_SUPPORT_PLUGINS"), dataHome + QLatin1Char('/') + bundleName + QStringLiteral("/PlugIns"));
    table.insert(QStringLiteral("APP_CACHES"), cacheHome + QLatin1Char('/') + bundleName);
    table.insert(QStringLiteral("APP_METADATA"), cacheHome + QStringLiteral("/Metadata/") + bundleName);
    table.insert(QStringLiteral("APP_COREDATA"), cacheHome + QStringLiteral("/Metadata/CoreData/") + bundleName);
    return table;
}

QVariantMap &GlobalEnv::instance()
{
    // The first call runs build() once, even with several threads calling. build() must not lead
    // back here, for instance through get_env(), because re-entering the initialisation of a local
    // static is undefined.
    static QVariantMap table = build();
    return table;
}

QString get_env(const QString &name)
{
    const QVariantMap &table = GlobalEnv::instance();
    const auto it = table.constFind(name);
    if (it != table.cend())
        return lookupText(it.value());
    const QByteArray key = name.toUtf8();
    // A name with "=" or NUL is no environment variable; getenv would misread it.
    if (key.isEmpty() || key.contains('=') || key.contains('\0') || !qEnvironmentVariableIsSet(key.constData()))
        return {};
    return QString::fromUtf8(qgetenv(key.constData()));
}

QString expandStr(const QString &text, const VariableLookup &store)
{
    const QString open = QStringLiteral("${");
    QString out;
    qsizetype pos = 0;
    bool foundAny = false;
    for (;;) {
        const qsizetype brace = text.indexOf(open, pos);
        if (brace < 0)
            return foundAny ? out + text.mid(pos) : text;
        foundAny = true;
        // The comparison with pos also keeps the index from going below zero when the text begins
        // with a reference.
        const bool escaped = brace > pos && text.at(brace - 1) == QLatin1Char('\\');
        out += text.mid(pos, (escaped ? brace - 1 : brace) - pos);
        const qsizetype close = text.indexOf(QLatin1Char('}'), brace + 2);
        if (close < 0) {
            log_line(QStringLiteral("%1 has no closing brace. Opening brace at position %2").arg(text).arg(brace));
            // Everything from the unclosed reference on is dropped: "a${X" gives "a".
            return out;
        }
        if (escaped) {
            out += text.mid(brace, close - brace + 1);
        } else {
            // In "a${X}b" brace is 1 and close is 4, so the name is one character long and the
            // scan resumes at 5.
            const QString name = text.mid(brace + 2, close - brace - 2);
            const QVariant held = store ? store(name) : QVariant();
            // Only an invalid variant means the store lacks the name; an empty string held there
            // is valid and hides the table's value.
            out += held.isValid() ? lookupText(held) : get_env(name);
        }
        pos = close + 1;
    }
}

QString expandStr(const QString &text, const QVariantMap &store)
{
    return expandStr(text, [&store](const QString &name) { return store.value(name); });
}

QString f(const QVariant &value, const QVariantList &arguments)
{
    if (isNullValue(value))
        return {};
    if (value.metaType().id() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    }
    const QString text = lookupText(value);
    if (text.isEmpty())
        return {};

    QString path;
    if (text.startsWith(QLatin1String("file://localhost/")) || text.startsWith(QLatin1String("file:///")))
        path = QUrl(text).path(QUrl::FullyDecoded);
    else
        path = formatted(text, arguments);
    // The tilde comes last so that one brought in by a variable or an argument is seen too.
    return expand_tilde(expandStr(path, GlobalEnv::instance()));
}

QUrl u(const QVariant &value, const QVariantList &arguments)
{
    if (value.metaType().id() == QMetaType::QUrl)
        return value.toUrl();
    if (isNullValue(value))
        return {};
    const QString text = lookupText(value);
    if (text.isEmpty())
        return {};

    const QString expanded = expandStr(formatted(text, arguments), GlobalEnv::instance());
    // A path is a path even when a colon appears in one of its names.
    if (!expanded.startsWith(QLatin1Char('/')) && !expanded.startsWith(QLatin1Char('~'))
        && expanded.contains(QLatin1Char(':'))) {
        const QUrl url(expanded, QUrl::StrictMode);
        // Text with a colon that fails strict parsing or has no scheme gives an empty URL, not a
        // path.
        return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
    }
    const QString path = f(expanded);
    // A relative path names a file below the working directory, as a file URL must be absolute.
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir::current().absoluteFilePath(path));
}
