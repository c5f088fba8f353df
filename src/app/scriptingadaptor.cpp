/*
 * Answers D-Bus calls by building a command from the arguments, running it on the scripting host
 * and turning its result into text where the call returns one. TakeScreenShot alone runs its
 * command from a later pass of the event loop. The default destination needs no command and is
 * read and written on the host directly.
 */
#include "app/scriptingadaptor.h"

#include "app/applicationadaptor.h"
#include "scripting/scriptcommands.h"

#include <QTimer>
#include <QUrl>

ScriptingAdaptor::ScriptingAdaptor(ApplicationObject *object, ScriptingHost &host)
    : QDBusAbstractAdaptor(object), m_host(host)
{
}

QString ScriptingAdaptor::defaultDestination() const
{
    return m_host.defaultDestination();
}

void ScriptingAdaptor::setDefaultDestination(const QString &destination)
{
    m_host.setDefaultDestination(destination);
}

// The leading :: picks the command class; without it the name would mean this method.
QString ScriptingAdaptor::PrintWebView(const QString &page_url)
{
    ::PrintWebView command(m_host, {{QString(script_keys::page_url), page_url}});
    const QVariant result = command.performDefaultImplementation();
    // The address goes out percent-encoded, a space as %20 for example.
    return result.isValid() ? result.toUrl().toString(QUrl::FullyEncoded) : QString();
}

void ScriptingAdaptor::PrintFiles(const QStringList &file_list, const QString &destination_name)
{
    ::PrintFiles command(m_host, {{QString(script_keys::file_list), file_list},
                                  {QString(script_keys::destination_name), destination_name}});
    command.performDefaultImplementation();
}

void ScriptingAdaptor::SendFiles(const QStringList &file_list, const QString &destination_name)
{
    ::SendFiles command(m_host, {{QString(script_keys::file_list), file_list},
                                 {QString(script_keys::destination_name), destination_name}});
    command.performDefaultImplementation();
}

QString ScriptingAdaptor::ReformatPDF(const QString &file, const QVariantMap &page_settings)
{
    ::ReformatPDF command(m_host, {{QString(script_keys::file), file}, {QString(script_keys::page_settings), page_settings}});
    // An invalid QVariant converts to an empty string, so an absent result needs no check here.
    return command.performDefaultImplementation().toString();
}

void ScriptingAdaptor::TakeScreenShot()
{
    // The capture waits for the user to pick an area; the caller has its answer first.
    QTimer::singleShot(0, this, [this] { ::TakeScreenShot(m_host, {}).performDefaultImplementation(); });
}

void ScriptingAdaptor::SnowPreferences()
{
    ::SnowPreferences(m_host, {}).performDefaultImplementation();
}
