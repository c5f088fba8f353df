#include "net/httprequestparser.h"

#include <QStringList>

#include <limits>

namespace {

using Status = HTTPParseResult::Status;

HTTPParseResult rejected(int status, const QString &reason)
{
    HTTPParseResult result;
    result.status = Status::Rejected;
    result.rejectStatus = status;
    result.rejectReason = reason;
    return result;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Non-empty lines in the bytes, a line ending at CR or LF (the last one may be unfinished).
int countLines(QByteArrayView bytes)
{
    int lines = 0;
    bool inLine = false;
    for (const char c : bytes) {
        if (isLineEnd(c)) {
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            ++lines;
        }
    }
    return lines;
}

// Length of the first non-empty line, and whether its end is among the bytes.
std::pair<qsizetype, bool> firstLine(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && isLineEnd(bytes[start]))
        ++start;
    qsizetype end = start;
    while (end < bytes.size() && !isLineEnd(bytes[end]))
        ++end;
    return {end - start, end < bytes.size()};
}

// A block that is too big: 414 when the request line alone is beyond the limit, else 431.
HTTPParseResult oversized(QByteArrayView block, const HTTPRequestLimits &limits)
{
    const auto [length, ended] = firstLine(block);
    if (length > limits.maxHeaderBytes || (!ended && block.size() > limits.maxHeaderBytes))
        return rejected(414, QStringLiteral("request line longer than %1 bytes").arg(limits.maxHeaderBytes));
    return rejected(431, QStringLiteral("header block larger than %1 bytes").arg(limits.maxHeaderBytes));
}

// The non-empty lines of the block as 8-bit text.
QStringList lines(QByteArrayView block)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= block.size(); ++i) {
        if (i == block.size() || isLineEnd(block[i])) {
            if (i > start)
                result.append(QString::fromLatin1(block.sliced(start, i - start)));
            start = i + 1;
        }
    }
    return result;
}

bool isRequestMethod(const QString &word)
{
    // HEAD as well: answered as GET without the content (RFC 9110 section 9.3.2), so that a client
    // asking for a file's size and type gets the file's, not another document's.
    return word == QLatin1String("GET") || word == QLatin1String("HEAD") || word == QLatin1String("POST")
        || word == QLatin1String("OPTIONS");
}

} // namespace

qsizetype httpHeaderEnd(QByteArrayView input)
{
    // Counts line ends since the last other byte: the second one ends the block, so LF LF and
    // CR LF CR LF both do, also when they arrive in different reads.
    int lineEnds = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '\n') {
            if (lineEnds > 0)
                return i + 1;
            lineEnds = 1;
        } else if (c != '\r') {
            lineEnds = 0;
        }
    }
    return -1;
}

qint64 leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        const int digit = c - u'0';
        if (value > (max - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<qint64>::min() : max;
    return negative ? -value : value;
}

HTTPParseResult parseHTTPRequest(QByteArrayView input, const HTTPRequestLimits &limits)
{
    const qsizetype end = httpHeaderEnd(input.first(std::min(input.size(), limits.maxHeaderBytes)));
    if (end < 0) {
        if (input.size() > limits.maxHeaderBytes)
            return oversized(input, limits);
        if (countLines(input) > limits.maxHeaderLines)
            return rejected(431, QStringLiteral("more than %1 header lines").arg(limits.maxHeaderLines));
        return {};
    }

    const QByteArrayView block = input.first(end);
    if (countLines(block) > limits.maxHeaderLines)
        return rejected(431, QStringLiteral("more than %1 header lines").arg(limits.maxHeaderLines));

    HTTPParseResult result;
    for (const QString &piece : lines(block)) {
        const QStringList words = piece.split(QLatin1Char(' '));
        if (isRequestMethod(words.first())) {
            if (words.size() < 3)
                return rejected(400, QStringLiteral("request line without method, target and protocol"));
            result.head.insert(QStringLiteral("TYPE"), words.at(0));
            result.head.insert(QStringLiteral("URL_PATH"), words.at(1));
            result.head.insert(QStringLiteral("PROTOCOL"), words.at(2));
        } else if (piece.contains(QLatin1String(": "))) {
            // Only the part up to a second ": " is the value.
            const QStringList parts = piece.split(QStringLiteral(": "));
            result.head.insert(parts.at(0).toUpper(), parts.at(1));
        }
    }

    result.headerLength = end;
    result.keepalive = result.head.value(QStringLiteral("CONNECTION")).toString() == QLatin1String("keep-alive");
    result.expectedLength = leadingInteger(result.head.value(QStringLiteral("CONTENT-LENGTH")).toString());
    // Compared unsigned, as the body is counted: a negative length is a huge one.
    if (quint64(result.expectedLength) > quint64(limits.maxBodyBytes))
        return rejected(413, QStringLiteral("body larger than %1 bytes").arg(limits.maxBodyBytes));

    if (quint64(input.size() - end) >= quint64(result.expectedLength))
        result.status = Status::Complete;
    return result;
}

QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}
