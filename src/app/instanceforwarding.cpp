#include "app/instanceforwarding.h"

#include "app/applicationadaptor.h"
#include "applicationproxy.h"
#include "foundation/log.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Long enough for an instance that is busy with a modal question to come round to the call.
constexpr int kForwardTimeoutMs = 60 * 1000;

// A text is a location when it has a URL scheme and names no file: "remote:job.pdf" in the working
// folder is a file, "https://example.org/a.pdf" a location.
bool looksLikeUrl(const QString &item)
{
    if (item.startsWith(QLatin1Char('/')) || QFileInfo::exists(item))
        return false;
    const QUrl url(item, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1;
}

} // namespace

QStringList InstanceRequest::urisFor(const QStringList &items)
{
    QStringList uris;
    for (const QString &item : items) {
        if (looksLikeUrl(item))
            uris << item;
        else
            uris << QUrl::fromLocalFile(QDir::current().absoluteFilePath(item)).toString(QUrl::FullyEncoded);
    }
    return uris;
}

QStringList InstanceRequest::missingFiles(const QStringList &items)
{
    QStringList missing;
    for (const QString &item : items)
        if (!looksLikeUrl(item) && !QFileInfo::exists(QDir::current().absoluteFilePath(item)))
            missing << item;
    return missing;
}

bool instanceIsRunning(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QString(kServiceName));
    return registered.isValid() && registered.value();
}

bool forwardToRunningInstance(const QDBusConnection &bus, const InstanceRequest &request)
{
    if (request.kind == InstanceRequest::Kind::None)
        return true;
    ApplicationProxy proxy(QString(kServiceName), QString(kObjectPath), bus);
    proxy.setTimeout(kForwardTimeoutMs);
    QDBusPendingReply<> reply;
    switch (request.kind) {
    case InstanceRequest::Kind::None:
        return true;
    case InstanceRequest::Kind::Activate:
        reply = proxy.Activate({});
        break;
    case InstanceRequest::Kind::Open:
        reply = proxy.Open(request.uris, {});
        break;
    case InstanceRequest::Kind::Action: {
        QVariantList parameters;
        for (const QString &parameter : request.parameters)
            parameters << QVariant::fromValue(QDBusVariant(parameter));
        reply = proxy.ActivateAction(request.action, parameters, {});
        break;
    }
    }
    reply.waitForFinished();
    if (reply.isError()) {
        log_line(QStringLiteral("unable to reach the running Tolvaran: %1").arg(reply.error().message()));
        return false;
    }
    return true;
}
