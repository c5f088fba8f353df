#include "ui/myapplicationdelegate.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/propertylist.h"
#include "foundation/settings.h"

MYApplicationDelegate::MYApplicationDelegate(Settings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
}

MYApplicationDelegate::~MYApplicationDelegate() = default;

void MYApplicationDelegate::init()
{
    if (m_initialized)
        return;
    m_initialized = true;
    registerDefaults();
    m_applicationContext.clear();
}

void MYApplicationDelegate::setContextValue(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeContextValue(key);
        return;
    }
    m_applicationContext.insert(key, value);
    emit applicationContextChanged(key);
}

void MYApplicationDelegate::removeContextValue(const QString &key)
{
    if (m_applicationContext.remove(key) > 0)
        emit applicationContextChanged(key);
}

QVariant MYApplicationDelegate::takeContextValue(const QString &key)
{
    if (!m_applicationContext.contains(key))
        return {};
    const QVariant value = m_applicationContext.take(key);
    emit applicationContextChanged(key);
    return value;
}

void MYApplicationDelegate::registerDefaults()
{
    const QVariant defaults = readPropertyListFile(f(QStringLiteral("${APP_RESOURCES}/Defaults.plist")));
    if (defaults.typeId() == QMetaType::QVariantMap)
        m_settings.registerDefaults(defaults.toMap());
}

void MYApplicationDelegate::applicationDidFinishLaunching()
{
}

void MYApplicationDelegate::applicationWillTerminate()
{
    m_settings.synchronize();
}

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
