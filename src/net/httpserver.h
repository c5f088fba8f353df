#pragma once

#include "net/httprequestparser.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class DnsSdPublication;
class HTTPConnection;
class HTTPConnectionDelegate;
class QSocketNotifier;

// Settings the server reads at every start, besides the four of its listening parameters.
namespace http_settings {
inline constexpr auto serverPort = "HTTPServer_serverPort";
inline constexpr auto serviceName = "HTTPServer_serviceName";
inline constexpr auto serviceType = "HTTPServer_serviceType";
inline constexpr auto bindAll = "HTTPServer_bind_all";
inline constexpr auto maxHeaderBytes = "HTTPServer_maxHeaderBytes";
inline constexpr auto maxHeaderLines = "HTTPServer_maxHeaderLines";
inline constexpr auto maxBodyBytes = "HTTPServer_maxBodyBytes";
inline constexpr auto idleTimeout = "HTTPServer_idleTimeout";
inline constexpr auto headerTimeout = "HTTPServer_headerTimeout";
inline constexpr auto maxConnections = "HTTPServer_maxConnections";
inline constexpr auto maxBufferedBytes = "HTTPServer_maxBufferedBytes";
} // namespace http_settings

// What a connection may hold and how long it may take.
struct HTTPServerLimits
{
    static constexpr int defaultIdleTimeoutSeconds = 60;
    static constexpr int defaultHeaderTimeoutSeconds = 20; // from the first byte of a request
    static constexpr int defaultMaxConnections = 512;
    // What all connections together may hold before new requests are turned away with 503.
    static constexpr qint64 defaultMaxBufferedBytes = 16 * 1024 * 1024;

    HTTPRequestLimits request;
    int idleTimeoutSeconds = defaultIdleTimeoutSeconds;
    int headerTimeoutSeconds = defaultHeaderTimeoutSeconds;
    int maxConnections = defaultMaxConnections;
    qint64 maxBufferedBytes = defaultMaxBufferedBytes;
};

// The listening side of the page-feed web server: accepts connections on the main event loop,
// keeps them in a list and can announce itself over DNS-SD.
class HTTPServer : public QObject
{
    Q_OBJECT

public:
    // After an accept error (such as running out of descriptors) accepting resumes after this.
    static constexpr int acceptRetryMilliseconds = 500;
    static constexpr int listenBacklog = 128;
    static constexpr int acceptBatch = 64;

    explicit HTTPServer(QObject *parent = nullptr);
    explicit HTTPServer(quint16 port, QObject *parent = nullptr);
    HTTPServer(const QString &type, const QString &name, QObject *parent = nullptr);
    HTTPServer(const QString &type, const QString &name, qint64 port, QObject *parent = nullptr);
    ~HTTPServer() override;

    HTTPConnectionDelegate *delegate() const { return m_delegate; }
    // Not owned; it must outlive the server's use of it.
    void setDelegate(HTTPConnectionDelegate *delegate) { m_delegate = delegate; }
    QString serviceName() const { return m_serviceName; }
    void setServiceName(const QString &name) { m_serviceName = name; }
    QString serviceType() const { return m_serviceType; }
    void setServiceType(const QString &type) { m_serviceType = type; }
    qint64 serverPort() const { return m_serverPort; }
    void setServerPort(qint64 port) { m_serverPort = port; }
    qint64 activePort() const { return m_activePort; }
    void setActivePort(qint64 port) { m_activePort = port; }
    bool isRunning() const { return m_isRunning; }
    void setRunning(bool running) { m_isRunning = running; }
    const HTTPServerLimits &limits() const { return m_limits; }
    void setLimits(const HTTPServerLimits &limits) { m_limits = limits; }

    // Reads the listening parameters and the limits from the settings; absent keys keep the values.
    void configure();
    // (Re)starts the server with freshly read settings.
    void listen();
    // Stops the server: withdraws the service, closes every connection and the socket.
    void close();
    // The bound port; 65535 when there is no socket or it cannot be asked.
    quint16 port() const;

    // The open connections, in order of acceptance.
    const QList<HTTPConnection *> &connections() const { return m_clist; }
    // A new connection for an accepted socket, owned by this server.
    HTTPConnection *makeNewConnection(qintptr socketDescriptor);
    // Forgets the connection (it closed itself); it is deleted on the next pass of the loop.
    void closeConnection(HTTPConnection *connection);

    // The bytes all connections hold together (requests being received, answers being sent).
    qint64 bufferedBytes() const { return m_bufferedBytes; }
    void accountBuffered(qint64 delta) { m_bufferedBytes += delta; }
    bool isOverBufferLimit() const { return m_bufferedBytes > m_limits.maxBufferedBytes; }

public slots:
    void startServer(QObject *sender = nullptr);
    void stopServer(QObject *sender = nullptr);

private:
    void handleNewConnection(qintptr socketDescriptor);
    void acceptPending();
    void acceptFailed(const QString &error);
    bool makeRoom();
    void publish(quint16 boundPort);

    std::unique_ptr<DnsSdPublication> m_service;
    int m_serverSocket = -1;
    std::unique_ptr<QSocketNotifier> m_file; // accept notifications of the listening socket
    QList<HTTPConnection *> m_clist;
    bool m_isClosed = true;
    bool m_isRunning = false;
    HTTPConnectionDelegate *m_delegate = nullptr;
    QString m_serviceName;
    QString m_serviceType;
    qint64 m_serverPort = 0;
    qint64 m_activePort = 0;
    HTTPServerLimits m_limits;
    qint64 m_bufferedBytes = 0;
    QTimer m_acceptRetry;
};
