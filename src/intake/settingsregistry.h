#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Every key of the per-user settings store, with its type and default, in one place. Windows bind
// to these keys and the operations read them; a key missing here is a key nobody should write.

enum class SettingType { Text, Boolean, Integer, Number, Url };

struct SettingDescription
{
    QString key;          // verbatim; "%@" in a key stands for a name filled in by its user
    SettingType type;
    QVariant defaultValue; // invalid: the key is absent until somebody sets it
    // Registered into the registration domain at start (before "Defaults.plist", which may
    // replace it); otherwise the default is what its reader assumes when the key is absent.
    bool registeredAtStart;
    QString meaning;
};

namespace setting_keys {
inline constexpr QLatin1StringView destination_name("destination_name");
inline constexpr QLatin1StringView remote_destination_name("remote_destination_name");
inline constexpr QLatin1StringView screenshot_destination_name("screenshot_destination_name");
inline constexpr QLatin1StringView follow_mouse("follow_mouse");
inline constexpr QLatin1StringView maxcount("maxcount");
inline constexpr QLatin1StringView show_menubar_icon("show_menubar_icon");
inline constexpr QLatin1StringView disable_all_displaynotifications("disable_all_displaynotifications");
inline constexpr QLatin1StringView force_intro_window("force_intro_window");
inline constexpr QLatin1StringView intro_shown("intro_shown");
inline constexpr QLatin1StringView app_tm_seed("app_tm_seed");
inline constexpr QLatin1StringView HOME_PAGE("HOME_PAGE");
inline constexpr QLatin1StringView enable_airprinter("enable_airprinter");
inline constexpr QLatin1StringView air_printer("air_printer");
inline constexpr QLatin1StringView HTTPServer_serverPort("HTTPServer_serverPort");
inline constexpr QLatin1StringView HTTPServer_serviceName("HTTPServer_serviceName");
inline constexpr QLatin1StringView HTTPServer_serviceType("HTTPServer_serviceType");
inline constexpr QLatin1StringView HTTPServer_bind_all("HTTPServer_bind_all");
inline constexpr QLatin1StringView HTTPServer_enabled("HTTPServer_enabled");
inline constexpr QLatin1StringView HTTPServer_maxHeaderBytes("HTTPServer_maxHeaderBytes");
inline constexpr QLatin1StringView HTTPServer_maxHeaderLines("HTTPServer_maxHeaderLines");
inline constexpr QLatin1StringView HTTPServer_maxBodyBytes("HTTPServer_maxBodyBytes");
inline constexpr QLatin1StringView HTTPServer_idleTimeout("HTTPServer_idleTimeout");
inline constexpr QLatin1StringView HTTPServer_headerTimeout("HTTPServer_headerTimeout");
inline constexpr QLatin1StringView HTTPServer_maxConnections("HTTPServer_maxConnections");
inline constexpr QLatin1StringView HTTPServer_maxBufferedBytes("HTTPServer_maxBufferedBytes");
inline constexpr QLatin1StringView row_height("%@_row_height");
inline constexpr QLatin1StringView LSUIElement("LSUIElement");
inline constexpr QLatin1StringView MainWindow_frame("MainWindow_frame");
inline constexpr QLatin1StringView keep_running_without_tray("keep_running_without_tray");
inline constexpr QLatin1StringView workflow_timeout("workflow_timeout");
inline constexpr QLatin1StringView workflow_help_url("workflow_help_url");
inline constexpr QLatin1StringView action_integration_help_url("action_integration_help_url");
inline constexpr QLatin1StringView update_feed_url("update_feed_url");
inline constexpr QLatin1StringView kindle_send_command("kindle_send_command");
inline constexpr QLatin1StringView screencapture_command("screencapture_command");
inline constexpr QLatin1StringView keep_history("keep_history");
inline constexpr QLatin1StringView watched_folder("watched_folder");
inline constexpr QLatin1StringView watched_folder_destination("watched_folder_destination");
} // namespace setting_keys

// The whole table, in a stable order.
const QList<SettingDescription> &settingsTable();

// The entry for a key (a table view's "<name>_row_height" finds the "%@_row_height" entry); null
// for a key the program does not keep.
const SettingDescription *settingDescription(const QString &key);

// The defaults the program registers itself at start: the entries marked registeredAtStart.
QVariantMap startupDefaults();

// The key under which the table view with this autosave name keeps its row height.
QString rowHeightKey(const QString &autosaveName);
