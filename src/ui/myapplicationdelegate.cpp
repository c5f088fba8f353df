/*
 * Holds program-wide state and actions: a keyed context that announces its changes, the dock icon
 * and login start choices, and the opening of links. init belongs before
 * applicationDidFinishLaunching, because it registers the defaults that the latter's settings
 * lookup may fall back on. Changes to the context and to the dock icon state are announced by
 * signals, while the toggles return a result with a text for the user.
 */
#include "ui/myapplicationdelegate.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/propertylist.h"
#include "foundation/settings.h"
#include "platform/desktopservices.h"
#include "ui/autostart.h"
#include "ui/myquicklookcontroller.h"

#include <QCoreApplication>

namespace {

const QString supportAddress = QStringLiteral("support@mendrel.com");

} // namespace

MYApplicationDelegate::MYApplicationDelegate(Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
}

MYApplicationDelegate::~MYApplicationDelegate() = default;

void MYApplicationDelegate::init()
{
    // A second call would empty the context and lose values set since the first.
    if (m_initialized)
        return;
    m_initialized = true;
    registerDefaults();
    m_applicationContext.clear();
}

void MYApplicationDelegate::setContextValue(const QString &key, const QVariant &value)
{
    // An invalid value means removal, so a key present in the context has a valid value.
    if (!value.isValid()) {
        removeContextValue(key);
        return;
    }
    m_applicationContext.insert(key, value);
    emit applicationContextChanged(key);
}

void MYApplicationDelegate::removeContextValue(const QString &key)
{
    // Removing an absent key stays silent.
    if (m_applicationContext.remove(key) > 0)
        emit applicationContextChanged(key);
}

QVariant MYApplicationDelegate::takeContextValue(const QString &key)
{
    if (!m_applicationContext.contains(key))
        return {};
    // Taken out before the signal, so a receiver that looks the key up no longer finds it.
    const QVariant value = m_applicationContext.take(key);
    emit applicationContextChanged(key);
    return value;
}

void MYApplicationDelegate::registerDefaults()
{
    const QVariant defaults = readPropertyListFile(f(QStringLiteral("${APP_RESOURCES}/Defaults.plist")));
    // Anything but a dictionary at the top level registers nothing.
    if (defaults.typeId() == QMetaType::QVariantMap)
        m_settings.registerDefaults(defaults.toMap());
}

void MYApplicationDelegate::applicationDidFinishLaunching()
{
    // The setting has the opposite sense: true means no icon.
    const bool shown = !m_settings.boolForKey(QStringLiteral("LSUIElement"));
    if (shown != m_displayDockIcon) {
        m_displayDockIcon = shown;
        emit displayDockIconChanged();
    }
}

MYApplicationDelegate::ToggleResult MYApplicationDelegate::toggleDockIcon(int state)
{
    // A checked box with state 2 stores false, so the icon shows; 0 stores true. The member and
    // its signal are left to applicationDidFinishLaunching.
    m_settings.setValue(QStringLiteral("LSUIElement"), state <= 0);
    if (m_settings.synchronize())
        return {true, {}};
    return {false, tr("Tolvaran was unable to change this configuration.\nDo you have write permissions for its settings file?")};
}

bool MYApplicationDelegate::launchAtLogin()
{
    // Read afresh on each call, since the entry can be changed outside the program.
    m_launchAtLogin = Autostart::isEnabled();
    return m_launchAtLogin;
}

MYApplicationDelegate::ToggleResult MYApplicationDelegate::toggleLaunchAtLogin(int state)
{
    const Autostart::Result result = Autostart::setEnabled(state > 0, QCoreApplication::applicationFilePath());
    if (!result.ok)
        log_line(QStringLiteral("unable to change the autostart entry: %1").arg(result.error));
    // Reads the entry back even after a failure, so m_launchAtLogin holds what is really set and
    // not what was asked for.
    launchAtLogin();
    return {result.ok, result.error};
}

QUrl MYApplicationDelegate::bugReportURL()
{
    const QString name = f(QStringLiteral("${APP_NAME}"));
    // Blanks and everything else outside a host name's characters are percent-encoded, as %20.
    const QString subject = QString::fromLatin1(QUrl::toPercentEncoding(name, "-._~"));
    // Both values go in with one arg call: chained calls could take the %20 of an encoded blank
    // for a placeholder. Encoding also keeps an & in the name from starting another mail field.
    return QUrl(QStringLiteral("mailto:%1?subject=BUG+REPORT+%2").arg(supportAddress, subject), QUrl::StrictMode);
}

bool MYApplicationDelegate::sendBugReport()
{
    return open_url(bugReportURL());
}

bool MYApplicationDelegate::goToHomePage()
{
    const QString page = m_settings.stringForKey(QStringLiteral("HOME_PAGE"));
    if (page.isEmpty())
        return false;
    const QUrl url(page, QUrl::StrictMode);
    // A bare host name parses as a relative URL without a scheme and is not opened.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return open_url(url);
}

void MYApplicationDelegate::togglePreviewPanel()
{
    MYQuickLookController::togglePreviewPanel();
}

void MYApplicationDelegate::applicationWillTerminate()
{
    m_settings.synchronize();
}

// Empty, malformed or scheme-less text gets a default reply and no log line; a proper link that
// openLocation declines gets the error code and is logged.
MYApplicationDelegate::OpenLocationReply MYApplicationDelegate::handleOpenLocation(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    if (openLocation(url))
        return {true, 0, {}};
    // Never the user info: a password in the link would end up in the log.
    log_line(QStringLiteral("error handling this URL %1").arg(url.toString(QUrl::RemoveUserInfo)));
    return {false, kLocationNotHandledError, QStringLiteral("error handling this URL")};
}

bool MYApplicationDelegate::openLocation(const QUrl &)
{
    return false;
}
