#include "intake/settingsregistry.h"

namespace {

using Type = SettingType;

QList<SettingDescription> buildTable()
{
    namespace k = setting_keys;
    const QVariant absent;
    auto entry = [](QLatin1StringView key, Type type, const QVariant &value, bool registered, const char *meaning) {
        return SettingDescription {QString(key), type, value, registered, QString::fromUtf8(meaning)};
    };
    return {
        entry(k::destination_name, Type::Text, absent, false,
              "default destination (a recid or name) of local jobs; absent means ask"),
        entry(k::remote_destination_name, Type::Text, absent, false,
              "default destination of jobs received over the network; absent means ask"),
        entry(k::screenshot_destination_name, Type::Text, absent, false,
              "destination of screen captures; absent means ask"),
        entry(k::follow_mouse, Type::Boolean, false, false,
              "open the chooser where the mouse was when the job arrived"),
        entry(k::maxcount, Type::Integer, 5, true, "columns of the chooser grid"),
        entry(k::show_menubar_icon, Type::Boolean, true, true, "for the tray icon's interface binding"),
        entry(k::disable_all_displaynotifications, Type::Boolean, false, false,
              "do not present banners while the application is in front"),
        entry(k::force_intro_window, Type::Boolean, false, false,
              "show the welcome window at the next normal launch"),
        entry(k::intro_shown, Type::Boolean, false, false,
              "the welcome window has been shown; until it has, a normal launch shows it"),
        entry(k::app_tm_seed, Type::Text, absent, false,
              "installation stamp sent with update checks, made at first launch"),
        entry(k::HOME_PAGE, Type::Url, absent, false, "the home page; its default comes from Defaults.plist"),
        entry(k::enable_airprinter, Type::Boolean, false, false, "share the printer on the local network"),
        entry(k::air_printer, Type::Text, absent, false,
              "the local print server's address of the application's queue; cleared at every start"),
        entry(k::HTTPServer_serverPort, Type::Integer, absent, false,
              "port of the page-feed server; absent keeps the server's own"),
        entry(k::HTTPServer_serviceName, Type::Text, absent, false,
              "service name of the page-feed server; absent keeps the server's own"),
        entry(k::HTTPServer_serviceType, Type::Text, absent, false,
              "service type of the page-feed server; absent keeps the server's own"),
        entry(k::HTTPServer_bind_all, Type::Boolean, false, false, "the page-feed server listens on all interfaces"),
        entry(k::HTTPServer_enabled, Type::Boolean, true, false,
              "the page-feed server runs; absent means it does, a change starts or stops it at once"),
        entry(k::HTTPServer_maxHeaderBytes, Type::Integer, absent, false,
              "bytes a request line and header block may take (431, or 414 for the line); absent: 8192"),
        entry(k::HTTPServer_maxHeaderLines, Type::Integer, absent, false,
              "lines a request header may have, the request line included; absent: 100"),
        entry(k::HTTPServer_maxBodyBytes, Type::Integer, absent, false,
              "bytes a request body may have (413 without reading it); absent: 64 KiB"),
        entry(k::HTTPServer_idleTimeout, Type::Integer, absent, false,
              "seconds an idle connection stays open; absent: 60"),
        entry(k::HTTPServer_headerTimeout, Type::Integer, absent, false,
              "seconds from a request's first byte until its header must be complete (408); absent: 20"),
        entry(k::HTTPServer_maxConnections, Type::Integer, absent, false,
              "open connections at most; absent: 512"),
        entry(k::HTTPServer_maxBufferedBytes, Type::Integer, absent, false,
              "bytes all connections together may hold before new requests get 503; absent: 16 MiB"),
        entry(k::row_height, Type::Number, absent, false,
              "a table view's row height, under the table's autosave name"),
        entry(k::LSUIElement, Type::Boolean, false, false,
              "run without a taskbar presence; read at start (the installed information file is read-only)"),
        entry(k::MainWindow_frame, Type::Text, absent, false,
              "the main window's frame as \"x y width height\", restored only onto a screen that still shows it"),
        entry(k::keep_running_without_tray, Type::Boolean, absent, false,
              "closing the main window where no tray icon shows it: true keeps delivering in the background, false "
              "quits; absent means ask once"),
        entry(k::workflow_timeout, Type::Integer, 300, false,
              "seconds a workflow may run before it is stopped; 300 when unset or not positive"),
        entry(k::workflow_help_url, Type::Text, absent, false,
              "the page on making a workflow, which \"Find Out More...\" of a failing plug-in opens: a web address or "
              "a path (path variables expanded); Defaults.plist names the shipped page"),
        entry(k::action_integration_help_url, Type::Text, absent, false,
              "the page on extending Tolvaran with workflows of one's own: a web address or a path (path variables "
              "expanded); Defaults.plist names the shipped page"),
        entry(k::update_feed_url, Type::Text, QString(), false,
              "the software-update feed; empty means no update checks"),
        entry(k::kindle_send_command, Type::Text, QString(), false,
              "command that hands documents to the reading device's sending service, split into arguments as a shell "
              "would (none is run); the documents follow, one argument each; empty means not installed"),
        entry(k::screencapture_command, Type::Text, QString(), false,
              "program that captures the screen into a file; empty means the first capture tool found"),
        entry(k::keep_history, Type::Boolean, true, false,
              "keep the last deliveries in the history; false keeps none (and forgets what was kept)"),
        entry(k::watched_folder, Type::Text, absent, false,
              "a folder whose PDF files become jobs once complete (then moved into its Done subfolder); absent or "
              "empty means no folder is watched"),
        entry(k::watched_folder_destination, Type::Text, absent, false,
              "the destination (a recid or name) of the watched folder's files; absent means ask"),
    };
}

} // namespace

const QList<SettingDescription> &settingsTable()
{
    // A function-local static is built once, at the first call, even when threads race for it, and
    // does not depend on the initialisation order of other source files. As the list is constant,
    // pointers to its entries stay valid for as long as the table exists.
    static const QList<SettingDescription> table = buildTable();
    return table;
}

// Scans the table from the start and returns a pointer into it, which the caller must not delete.
const SettingDescription *settingDescription(const QString &key)
{
    // Dropping the two characters of "%@" leaves "_row_height", 11 characters long. A template
    // whose placeholder stood elsewhere would break this.
    const QString rowHeightSuffix = QString(setting_keys::row_height).mid(2);
    for (const SettingDescription &entry : settingsTable()) {
        if (entry.key == key)
            return &entry;
        // The suffix is tried only at the template's own entry. The size check demands at least
        // one character of name: "jobs_row_height" has 15 characters and matches, while a bare
        // "_row_height" does not.
        if (entry.key == setting_keys::row_height && key.size() > rowHeightSuffix.size() && key.endsWith(rowHeightSuffix))
            return &entry;
    }
    return nullptr;
}

QVariantMap startupDefaults()
{
    QVariantMap defaults;
    // With the present table the result is maxcount = 5 and show_menubar_icon = true. The map
    // sorts by key, so the table's order is not carried over.
    for (const SettingDescription &entry : settingsTable()) {
        if (entry.registeredAtStart)
            defaults.insert(entry.key, entry.defaultValue);
    }
    return defaults;
}

QString rowHeightKey(const QString &autosaveName)
{
    // The replacement works on a temporary copy, so "jobs" gives "jobs_row_height" and the
    // constant stays as it is. An empty name gives "_row_height", a key that settingDescription
    // does not find.
    return QString(setting_keys::row_height).replace(QStringLiteral("%@"), autosaveName);
}
