#pragma once

#include "net/httprequestparser.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <memory>

class HTTPConnection;
class HTTPServer;
class StreamSocket;

// Answers the requests of every connection of a server. Both operations are optional: one that is
// not implemented returns false and the next is tried. The answer is given before returning,
// through one of the connection's response operations.
class HTTPConnectionDelegate
{
public:
    virtual ~HTTPConnectionDelegate() = default;

    // A complete request with its body as bytes; preferred when implemented.
    virtual bool httpconnection(HTTPConnection &connection, const QByteArray &data, const QVariantMap &header);
    // A complete request with its body as UTF-8 text (null when the bytes are not UTF-8).
    virtual bool httpconnection(HTTPConnection &connection, const QString &string, const QVariantMap &header);
    // What is served at the server's address ("host:port"), in words for its start's log line.
    virtual QStringList servedAddresses(const QString &authority) const;
};

// One accepted TCP connection of an HTTPServer: assembles requests, hands them to the server's
// delegate and writes the answers. Lives on the main thread; owned by its server.
class HTTPConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 writeStepBytes = 262144;
    static constexpr auto serverAgent = "VaRovadAZUZUduzar";
    static constexpr qint64 readBufferBytes = 64 * 1024;
    // How long a closing connection waits for the peer to close after the last answer.
    static constexpr int lingerMilliseconds = 2000;

    // Takes over the accepted socket and starts reading; the server gives the delegate and limits.
    HTTPConnection(qintptr socketDescriptor, HTTPServer *server);
    ~HTTPConnection() override;

    // The request target of the request being answered (null when its method was not recognised).
    QString requestPath() const { return m_requestUrl; }
    // The HOST of the request being answered, else the address the client connected to.
    QString peerHost() const { return m_peerHost; }
    // The client's address and port, for log lines.
    QString peerAddress() const { return m_peerAddress; }
    bool keepalive() const { return m_keepalive; }
    bool isClosed() const { return m_isClosed; }
    // Waiting for the header of a request (also idle between requests), or for the peer to close
    // after the last answer: nothing is lost when the server closes it to make room.
    bool isWaitingForRequest() const { return (m_isHeader || m_lingering) && !m_isClosed; }
    // What the connection holds in memory: received bytes not yet taken and answer bytes not yet sent.
    qint64 bufferedBytes() const { return m_accounted; }

    // 200 with the text as UTF-8 body; a null text gives an empty body.
    void returnStringContent(const QString &text, const QString &contentType = QStringLiteral("text/html"));
    // The same answer for a text already encoded as UTF-8 (a document kept ready to send).
    void returnUtf8Content(const QByteArray &utf8, const QString &contentType = QStringLiteral("text/html"));
    // 200 with the bytes as body.
    void returnDataContent(const QByteArray &data, const QString &contentType);
    // 200 with the file's bytes, streamed from disk (by the kernel, straight from the page cache,
    // where it can); a file that cannot be opened, or is not a regular file, gets the 404 answer
    // "file not found". A GET with one byte range gets 206 with that range, or 416 when the range
    // lies beyond the file. True when the file was opened.
    bool returnFileContent(const QString &path);
    // 200 with the RSS 2.0 document of the feed dictionary ("TITLE", "DESC", "ITEMS").
    void returnRSSFeed(const QVariantMap &feed);
    // 404 with the text as plain-text body.
    void returnErrorMessage(const QString &message);

    // The content type for a path by its name's ending.
    static QString guessContentTypeForPath(const QString &path);
    // The current time as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
    static QString myGMT_Time();
    // A time as an HTTP (RFC 7231) date.
    static QString httpDate(const QDateTime &time);
    // A time as an RFC 822 date with a four-digit year and a numeric zone, as RSS readers parse
    // it ("Sun, 06 Nov 1994 08:49:37 +0000").
    static QString rfc822Date(const QDateTime &time);
    // The RSS 2.0 document for the feed; links are made absolute with host and request target.
    // Items may carry "DATE" (a QDateTime) for their pubDate.
    static QString rssDocument(const QVariantMap &feed, const QString &host, const QString &requestUrl);
    // The document's pieces, for those who keep its items ready: everything up to the first
    // item, one item (its link already absolute and escaped), and the end.
    static QString rssChannelHead(const QString &title, const QString &description, const QString &host,
                                  const QString &requestUrl, const QString &channelDate);
    static QString rssItem(const QString &title, const QString &date, const QString &link, const QString &description);
    static constexpr auto rssEnd = "</channel></rss>";
    // The text with what no XML or HTML document may carry as text (control characters other than
    // tab and the line ends, unpaired surrogates, U+FFFE and U+FFFF) as U+FFFD, before escaping:
    // one file name must not make the whole list or feed unreadable.
    static QString markupText(const QString &text);
    // The beginning of every absolute link of the document: the host, escaped.
    static QString rssLinkBase(const QString &host);

    // Sends the bytes after whatever is still being sent.
    void writeData(const QByteArray &bytes);
    // Closes the connection at once; what is not sent is dropped.
    void close();

private:
    // An open file to be sent, closed with the object unless handed on.
    class FileToSend
    {
    public:
        FileToSend() = default;
        FileToSend(int descriptor, const QString &path) : m_descriptor(descriptor), m_path(path) { }
        FileToSend(FileToSend &&other) noexcept;
        FileToSend &operator=(FileToSend &&other) noexcept;
        ~FileToSend();
        bool isOpen() const { return m_descriptor >= 0; }
        int descriptor() const { return m_descriptor; }
        int take();
        const QString &path() const { return m_path; }

    private:
        int m_descriptor = -1;
        QString m_path;
    };

    struct Outgoing
    {
        QByteArray bytes;
        FileToSend file;
        qint64 offset = 0;    // where in the file they begin
        qint64 remaining = 0; // bytes of the file to send
    };

    void handleNewData();
    void parseData();
    void parseRequests();
    void checkEndOfInput();
    void account();
    void receiveData(const QByteArray &body, const QVariantMap &head);
    void reset();
    void reject(int status, const QString &reason);
    void writeSync();
    void scheduleWrite();
    void sendingFinished();
    bool isSending() const;
    void idleTimedOut();
    void headerTimedOut();
    QByteArray connectionLine() const;
    QByteArray responseHead(const QByteArray &statusLine, const QList<QByteArray> &lines) const;
    // Head and body of one answer, in one send where the socket takes them.
    void writeAnswer(const QByteArray &head, const QByteArray &body);
    void socketFailed();

    StreamSocket *m_fileHandle = nullptr; // a child: it goes with the connection
    QByteArray m_input;                 // received bytes of the current request and after
    QString m_peerHost;
    QString m_requestUrl;
    QString m_peerAddress;
    QString m_localHost;
    std::deque<Outgoing> m_writeBuffer;
    bool m_writeScheduled = false;
    QPointer<HTTPServer> m_server;
    bool m_isHeader = true;
    bool m_isClosed = false;
    bool m_supportKeepAlive = true;
    bool m_keepalive = false;
    bool m_reading = true;              // false once a closing request is complete
    bool m_dispatching = false;
    bool m_lingering = false;
    bool m_headOnly = false;            // the request being answered is a HEAD: no content
    QString m_range;                    // the Range of the GET being answered, when it may be used
    qint64 m_accounted = 0;             // bufferedBytes as last told to the server
    HTTPParseResult m_head;             // the parsed header block once it is complete
    HTTPRequestLimits m_limits;
    QTimer m_idleTimer;
    QTimer m_headerDeadline;
};
