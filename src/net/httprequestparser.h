#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariantMap>

// Reading one HTTP/1.x request out of the bytes a connection has received so far. Pure: the same
// bytes always give the same answer, so a connection may call it again after every read.

// Bounds on what a peer may make us hold; the defaults are those of the common servers.
struct HTTPRequestLimits
{
    static constexpr qsizetype defaultMaxHeaderBytes = 8 * 1024; // request line and header block
    static constexpr int defaultMaxHeaderLines = 100;             // request line included
    static constexpr qint64 defaultMaxBodyBytes = 64 * 1024; // the page feed reads no bodies

    qsizetype maxHeaderBytes = defaultMaxHeaderBytes;
    int maxHeaderLines = defaultMaxHeaderLines;
    qint64 maxBodyBytes = defaultMaxBodyBytes;
};

struct HTTPParseResult
{
    enum class Status {
        NeedMore, // the header block, or the body it announces, is not complete yet
        Complete, // a whole request: header block and body
        Rejected, // answer with `rejectStatus` and close the connection
    };

    Status status = Status::NeedMore;
    int rejectStatus = 0;     // 400, 413, 414 or 431 when rejected
    QString rejectReason;     // in words, for the log line

    // Known once the header block is complete (headerLength > 0).
    QVariantMap head;         // "TYPE", "URL_PATH", "PROTOCOL", and each header name upper-cased
    qsizetype headerLength = 0; // bytes up to and including the blank line
    qint64 expectedLength = 0;  // the announced body length
    bool keepalive = false;     // the client asked for exactly "keep-alive"

    // Bytes of the input the complete request takes (header block and body); what follows belongs
    // to the next request.
    qsizetype consumedLength() const { return headerLength + qsizetype(expectedLength); }
};

// The request at the start of `input`, or what is missing, or why it is refused.
HTTPParseResult parseHTTPRequest(QByteArrayView input, const HTTPRequestLimits &limits = {});

// Where the blank line ending the header block ends (the index after its line feed), or -1. A line
// end is LF or CR LF; a lone CR changes nothing.
qsizetype httpHeaderEnd(QByteArrayView input);

// The text read as an integer the lenient way: leading white space, an optional sign, then digits
// up to the first other character; 0 when there are none, the nearest bound on overflow.
qint64 leadingInteger(const QString &text);

// The reason phrase of the status codes this server sends.
QByteArray httpReasonPhrase(int status);
