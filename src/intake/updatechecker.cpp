/*
 * Fetches a feed over HTTP, takes the newest version name out of it and reports that by log line
 * and signal. setFeedURL starts the daily timer and a first read; each read is sent by
 * checkForUpdates and ends in finished, which parses the body with latestVersionInFeed. The free
 * functions build the feed address and the stamp it carries, which is stored in the settings on
 * first use.
 */
#include "intake/updatechecker.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "intake/settingsregistry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>

QString latestVersionInFeed(const QByteArray &feed)
{
    QXmlStreamReader xml(feed);
    // The channel has a title of its own ahead of its items, so titles do not count until an item
    // has started. Malformed text puts the reader at its end, and the loop then leaves with
    // nothing found.
    bool inItem = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("item"))
            inItem = true;
        else if (inItem && xml.name() == QLatin1String("title"))
            return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    return {};
}

QString installationStampFor(qint64 secondsSince1970)
{
    // "%lX" of the seconds as an unsigned long.
    return QString::number(static_cast<unsigned long>(secondsSince1970), 16).toUpper();
}

QString installationStamp(Settings &settings, qint64 nowSecondsSince1970)
{
    const QString key(setting_keys::app_tm_seed);
    // Presence is tested, not content, so a stored stamp is returned as it is, even an empty one.
    if (settings.contains(key))
        return settings.stringForKey(key);
    const QString stamp = installationStampFor(nowSecondsSince1970);
    settings.setValue(key, stamp);
    return stamp;
}

QUrl updateFeedAddress(const QString &feed, const QString &stamp)
{
    if (feed.trimmed().isEmpty())
        return {};
    return QUrl(feed.trimmed() + QStringLiteral("?t=") + stamp);
}

UpdateChecker::UpdateChecker(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_daily.setInterval(checkIntervalMs);
    connect(&m_daily, &QTimer::timeout, this, [this] { checkForUpdates(); });
    connect(m_network, &QNetworkAccessManager::finished, this, &UpdateChecker::finished);
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setFeedURL(const QUrl &feed)
{
    m_feed = feed;
    if (m_feed.isEmpty()) {
        m_daily.stop();
        return;
    }
    if (!m_feed.isValid()) {
        log_line(QStringLiteral("update feed %1 is not a valid address, no update checks").arg(m_feed.toString()));
        m_feed.clear();
        m_daily.stop();
        return;
    }
    // Starting the timer again restarts the full day, so the next timed read comes 24 hours after
    // the one made here.
    m_daily.start();
    checkForUpdates();
}

// True only means that a request went out; how it ended arrives later through checked().
bool UpdateChecker::checkForUpdates()
{
    if (m_feed.isEmpty())
        return false;
    QNetworkRequest request(m_feed);
    // Redirects are followed, but not from https to http. The timeout below aborts a transfer on
    // which nothing moves for 60 seconds.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60 * 1000);
    QNetworkReply *reply = m_network->get(request);
    // Stop reading at the cap; what came so far is what gets logged.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxAnswerBytes)
            reply->abort();
    });
    return true;
}

void UpdateChecker::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->read(maxAnswerBytes);
    // An answer with an error status such as 404 also sets error(), but it has an HTTP status and
    // is logged and reported below like others. Only a read that got no status counts as failed.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        log_line(QStringLiteral("update check %1 failed: %2").arg(reply->url().toString(), reply->errorString()));
        emit checked(0, {});
        return;
    }
    const QString latest = latestVersionInFeed(body);
    log_line(QStringLiteral("update check %1: HTTP %2, %3 bytes, latest %4")
                 .arg(reply->url().toString())
                 .arg(status)
                 .arg(body.size())
                 .arg(latest.isEmpty() ? QStringLiteral("unknown") : latest));
    emit checked(status, latest);
}
