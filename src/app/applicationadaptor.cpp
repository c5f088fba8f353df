/*
 * Takes the requests that reach the program over the session bus and passes them to the
 * application delegate. The exported object carries the interfaces and holds the call context, so
 * error replies go out through it, while the adaptor's slots do the sorting of paths, URIs and
 * action names. The slots share one flag, set when the bus started the program: whichever request
 * comes first clears it, and only an activation also ends agent mode.
 */
#include "app/applicationadaptor.h"

#include "app/deliveriesadaptor.h"
#include "app/mainappdelegate.h"
#include "app/scriptingadaptor.h"
#include "app/setupadaptor.h"
#include "foundation/log.h"

#include <QDBusVariant>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace {

const QString notHandledError = QStringLiteral("com.mendrel.Tolvaran.Error.NotHandled");

// An action's parameters as texts: plain texts, and the texts of string lists and variants.
QStringList textsOf(const QVariantList &parameters)
{
    // One wrapping layer is removed from a copy of each element, and order is kept: a wrapped "a"
    // followed by the list ("b", "c") gives a, b, c. Values of other types, such as numbers, are
    // dropped without an error.
    QStringList texts;
    for (QVariant parameter : parameters) {
        if (parameter.canConvert<QDBusVariant>() && parameter.metaType() == QMetaType::fromType<QDBusVariant>())
            parameter = parameter.value<QDBusVariant>().variant();
        if (parameter.typeId() == QMetaType::QStringList)
            texts << parameter.toStringList();
        else if (parameter.typeId() == QMetaType::QString)
            texts << parameter.toString();
    }
    return texts;
}

} // namespace

// The adaptor's constructor reads application() from this half-built object, so m_application must
// stay declared before m_interface.
ApplicationObject::ApplicationObject(MainAppDelegate *application, QObject *parent)
    : QObject(parent), m_application(application), m_interface(new ApplicationAdaptor(this))
{
    new ScriptingAdaptor(this, *application);
    new SetupAdaptor(this, application->store());
    new DeliveriesAdaptor(this, *application);
}

ApplicationAdaptor::ApplicationAdaptor(ApplicationObject *object)
    : QDBusAbstractAdaptor(object), m_object(object), m_application(object->application())
{
}

void ApplicationAdaptor::Activate(const QVariantMap &)
{
    // The exchange reads and clears the flag in one step, so a second activation leaves the agent
    // mode as it is.
    if (std::exchange(m_awaitingFirstRequest, false))
        m_application->setInAgentMode(false);
    m_application->applicationShouldHandleReopen();
}

void ApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &)
{
    m_awaitingFirstRequest = false;
    QStringList paths;
    QStringList unhandled;
    for (const QString &uri : uris) {
        if (uri.startsWith(QLatin1Char('/'))) {
            paths << QDir::cleanPath(uri);
            continue;
        }
        // Text that strict parsing rejects is no local file, so it goes on unchanged as an
        // open-location request.
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isLocalFile())
            paths << QDir::cleanPath(url.toLocalFile());
        else if (!m_application->handleOpenLocation(uri).handled)
            unhandled << uri;
    }
    if (!paths.isEmpty())
        m_application->openFiles(paths);
    // The files have already been passed on by now: "/a.pdf" with one unhandled URI opens the file
    // and still returns an error naming that URI. A direct C++ call has no bus message to answer,
    // hence the check.
    if (!unhandled.isEmpty() && m_object->calledFromDBus())
        m_object->sendErrorReply(notHandledError, QStringLiteral("error handling this URL: %1").arg(unhandled.join(QLatin1Char(' '))));
}

void ApplicationAdaptor::ActivateAction(const QString &action_name, const QVariantList &parameter, const QVariantMap &)
{
    m_awaitingFirstRequest = false;
    if (action_name == QLatin1String("retry")) {
        // A batch runs for as long as it takes; the caller gets its answer now.
        QTimer::singleShot(0, m_application, [application = m_application] { application->retryAgrain(); });
    } else if (action_name == QLatin1String("stop")) {
        m_application->stopProcessing();
    } else if (action_name == QLatin1String("clear")) {
        m_application->clearQueue();
    } else if (action_name == QLatin1String("service")) {
        // Runs before the caller gets its reply, unlike retry and choose.
        m_application->handleFromService(textsOf(parameter));
    } else if (action_name == QLatin1String("choose")) {
        // The open panel stays up for as long as the user likes; the caller has its answer now.
        QTimer::singleShot(0, m_application, [application = m_application] { application->choosePDFFiles(); });
    } else {
        log_line(QStringLiteral("no action %1").arg(action_name));
        if (m_object->calledFromDBus())
            m_object->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no action %1").arg(action_name));
    }
}
