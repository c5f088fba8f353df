#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class Settings;

// The installation stamp for a moment: its whole seconds since 1970 in upper-case hexadecimal
// (1 700 000 000 gives "6553F100").
QString installationStampFor(qint64 secondsSince1970);

// The setting app_tm_seed; when absent it is made from the moment given and stored, so it is made
// once for the life of the installation.
QString installationStamp(Settings &settings, qint64 nowSecondsSince1970);

// The feed address: the feed, "?t=" and the stamp; empty when the feed is empty (no checks).
QUrl updateFeedAddress(const QString &feed, const QString &stamp);

// The latest version an update feed names: the title of its first item (RSS, the form update
// feeds take), trimmed; empty for anything else, malformed text included.
QString latestVersionInFeed(const QByteArray &feed);

// Reads the software-update feed at start and once a day, and logs what it answered. It installs
// nothing: updates come through the system's package manager.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int checkIntervalMs = 24 * 60 * 60 * 1000;
    // Feeds are small; a larger answer is cut off here and logged as it was.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Takes the feed address; an empty one stops the checks. A new address is read at once.
    void setFeedURL(const QUrl &feed);
    QUrl feedURL() const { return m_feed; }

    // One read of the feed now; false (nothing sent) without a feed address.
    bool checkForUpdates();

signals:
    // One read ended: the HTTP status (0 when the request failed) and the latest version the feed
    // names (its first item's title, or empty).
    void checked(int status, const QString &latest);

private:
    void finished(QNetworkReply *reply);

    QUrl m_feed;
    QTimer m_daily;
    QNetworkAccessManager *m_network = nullptr; // child of this
};
