/*
 * Turns the bytes of one accepted socket into requests and writes their answers back. Received
 * bytes gather in m_input, parseRequests cuts one request at a time from them, and receiveData
 * records what the answer depends on before calling the delegate. Answers then go straight to the
 * socket or wait in m_writeBuffer, which writeSync empties in bounded steps. sendingFinished is
 * where both directions meet: it resumes reading on a kept connection, or half-closes and lingers
 * on a closing one. The flags m_isHeader, m_reading, m_keepalive, m_dispatching and m_lingering
 * decide which step may run, so the order in which they are set matters.
 */
#include "net/httpconnection.h"

#include "foundation/log.h"
#include "foundation/string_ext.h"
#include "foundation/stringformat.h"
#include "net/httpserver.h"
#include "net/streamsocket.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <utility>

namespace {

// The name must bring its own colon and space, as in "Content-Type: ", since nothing is put
// between it and the value.
QByteArray line(const char *name, const QString &value)
{
    return QByteArray(name) + value.toUtf8();
}

// "Sun, 06 Nov 1994 08:49:37 <zone>" in English whatever the locale; by hand, since a feed
// formats one for every page.
QString formattedDate(const QDateTime &time, const char *zone)
{
    static constexpr const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime utc = time.timeSpec() == Qt::UTC ? time : time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    // An invalid date has day and month 0, which would index both tables at -1; such a time gives
    // an empty string instead.
    if (!date.isValid())
        return {};
    char text[64];
    // Qt counts days from Monday as 1 and months from January as 1, hence the two subtractions:
    // Sunday 6 November gives days[6] and months[10].
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", days[date.dayOfWeek() - 1], date.day(),
                  months[date.month() - 1], date.year(), clock.hour(), clock.minute(), clock.second(), zone);
    return QString::fromLatin1(text);
}

// The length counts bytes, so callers pass the size of the encoded body and not the number of
// characters in a text.
QByteArray lengthLine(qint64 length)
{
    return "Content-Length: " + QByteArray::number(length);
}

// The date line of an answer given now; made once a second, since every answer carries one.
const QByteArray &dateLine()
{
    // The two statics are shared by all connections without a lock, which relies on connections
    // living on one thread. Starting at -1 makes the first call build the line.
    static qint64 madeFor = -1;
    static QByteArray made;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (qint64(now.tv_sec) != madeFor) {
        madeFor = qint64(now.tv_sec);
        made = "Date: " + HTTPConnection::httpDate(QDateTime::fromSecsSinceEpoch(madeFor, Qt::UTC)).toLatin1();
    }
    return made;
}

// The part of a file a Range header asks for (RFC 9110 section 14.1.2). Only one range of bytes
// is served; several ranges, other units or a malformed header get the whole file, which the
// RFC allows a server to answer instead.
struct ByteRange
{
    // Whole is the default, so each early return in byteRange that leaves the kind alone means the
    // full file with a 200 answer.
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 length = 0;
};

// The position a run of digits gives; beyond any file when it does not fit, -1 when it is not digits.
qint64 rangePosition(QStringView digits)
{
    // Must come before the conversion: an empty text fails to convert as well and would then be
    // taken for a number too large to fit.
    if (digits.isEmpty())
        return -1;
    // Signs and inner spaces are refused here, so the one reason left for the conversion to fail
    // is overflow.
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Overflow becomes the largest position, so "bytes=0-99999999999999999999" is cut to the end
    // of the file by byteRange and not treated as malformed.
    return ok ? value : std::numeric_limits<qint64>::max();
}

// Both ends of a range count from 0 and are inclusive. For a file of 1000 bytes, "bytes=200-299"
// gives first 200 and length 100, "bytes=900-" gives 900 and 100, "bytes=-300" gives 700 and 300,
// and "bytes=1000-" is unsatisfiable.
ByteRange byteRange(const QString &header, qint64 size)
{
    ByteRange range;
    const QStringView text = QStringView(header).trimmed();
    if (!text.startsWith(QLatin1String("bytes="), Qt::CaseInsensitive))
        return range;
    const QStringView spec = text.mid(6).trimmed();
    // The split is at the first dash. In "1-2-3" the second part is "2-3", which is not a run of
    // digits, so the whole file is the answer.
    const qsizetype dash = spec.indexOf(u'-');
    if (dash < 0 || spec.contains(u','))
        return range;
    const QStringView firstText = spec.first(dash).trimmed();
    const QStringView lastText = spec.mid(dash + 1).trimmed();
    if (firstText.isEmpty()) {
        // "-n": the last n bytes.
        const qint64 suffix = rangePosition(lastText);
        // A lone "bytes=-" ends here too, since the empty second part gives -1.
        if (suffix < 0)
            return range;
        if (suffix == 0 || size == 0) {
            range.kind = ByteRange::Kind::Unsatisfiable;
            return range;
        }
        range.kind = ByteRange::Kind::Part;
        // A suffix longer than the file is cut to it: "-5000" on 1000 bytes gives first 0 and
        // length 1000.
        range.first = size - std::min(suffix, size);
        range.length = size - range.first;
        return range;
    }
    const qint64 first = rangePosition(firstText);
    const qint64 last = lastText.isEmpty() ? std::numeric_limits<qint64>::max() : rangePosition(lastText);
    // Checked before the size, so a reversed range such as "500-200" counts as malformed and gets
    // the whole file even when it starts beyond the end.
    if (first < 0 || last < 0 || last < first)
        return range;
    // In an empty file no position exists, so even "bytes=0-" is unsatisfiable.
    if (first >= size) {
        range.kind = ByteRange::Kind::Unsatisfiable;
        return range;
    }
    range.kind = ByteRange::Kind::Part;
    range.first = first;
    // The end is cut to the last byte before 1 is added; with an open end, last is the largest
    // qint64 and adding to it first would overflow.
    range.length = std::min(last, size - 1) - first + 1;
    return range;
}

} // namespace

bool HTTPConnectionDelegate::httpconnection(HTTPConnection &, const QByteArray &, const QVariantMap &)
{
    return false;
}

// When this form returns false as well, receiveData logs the request and answers it with the
// "server not ready" message.
bool HTTPConnectionDelegate::httpconnection(HTTPConnection &, const QString &, const QVariantMap &)
{
    return false;
}

QStringList HTTPConnectionDelegate::servedAddresses(const QString &) const
{
    return {};
}

// The connection is a child of the server and the socket a child of the connection. Without a
// server the default limits apply and requests find no delegate.
HTTPConnection::HTTPConnection(qintptr socketDescriptor, HTTPServer *server)
    : QObject(server), m_fileHandle(new StreamSocket(int(socketDescriptor), this)), m_server(server)
{
    // Writes go out with MSG_NOSIGNAL, so a vanished peer raises no SIGPIPE. Answers go out whole
    // and at once: waiting to coalesce the last segment of one only stalls a kept-alive client
    // until the peer's delayed acknowledgement.
    const int one = 1;
    ::setsockopt(int(socketDescriptor), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (server)
        m_limits = server->limits().request;
    m_peerAddress = m_fileHandle->peerAddress();
    m_localHost = m_fileHandle->localAddress();

    const HTTPServerLimits limits = server ? server->limits() : HTTPServerLimits();
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(limits.idleTimeoutSeconds * 1000);
    connect(&m_idleTimer, &QTimer::timeout, this, &HTTPConnection::idleTimedOut);
    m_headerDeadline.setSingleShot(true);
    m_headerDeadline.setInterval(limits.headerTimeoutSeconds * 1000);
    connect(&m_headerDeadline, &QTimer::timeout, this, &HTTPConnection::headerTimedOut);

    connect(m_fileHandle, &StreamSocket::readyRead, this, &HTTPConnection::handleNewData);
    connect(m_fileHandle, &StreamSocket::bytesWritten, this, [this] {
        // Progress in sending counts as activity, so a long download is not cut off while the peer
        // keeps taking bytes. While lingering the timer must run out, so it is left alone.
        if (!m_lingering)
            m_idleTimer.start();
        account();
        // Refills the socket from m_writeBuffer or, when that is empty, reaches sendingFinished;
        // this is how a closing connection learns that its last bytes have left.
        scheduleWrite();
    });
    connect(m_fileHandle, &StreamSocket::failed, this, &HTTPConnection::socketFailed);
    if (m_fileHandle->hasFailed()) {
        // Put off to the event loop, because close calls back into the server, which must not
        // happen while the object is still being constructed.
        QTimer::singleShot(0, this, &HTTPConnection::close);
        return;
    }
    // Runs from the start, so a client that connects and sends nothing is closed after the idle
    // time as well.
    m_idleTimer.start();
}

HTTPConnection::~HTTPConnection()
{
    // Does nothing if the connection is closed already; otherwise it gives this connection's share
    // of the buffered bytes back to the server.
    close();
}

// The source is left with -1, so one object at a time owns the descriptor and it is closed once.
HTTPConnection::FileToSend::FileToSend(FileToSend &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path))
{
}

HTTPConnection::FileToSend &HTTPConnection::FileToSend::operator=(FileToSend &&other) noexcept
{
    // Moving an object onto itself would otherwise close the very descriptor it is meant to keep.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

HTTPConnection::FileToSend::~FileToSend()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Hands the descriptor to the caller, who must see to its closing. Afterwards isOpen is false,
// while the path stays.
int HTTPConnection::FileToSend::take()
{
    return std::exchange(m_descriptor, -1);
}

void HTTPConnection::socketFailed()
{
    // A file that fails in the middle leaves no way to send an error, since the header with its
    // length is already on its way; closing early tells the client. A plain socket failure is
    // closed without a log line.
    if (!m_fileHandle->failedFile().isEmpty())
        log_line(QStringLiteral("HTTP answer to %1 cut short: %2 could not be read")
                     .arg(m_peerAddress, m_fileHandle->failedFile()));
    close();
}

void HTTPConnection::handleNewData()
{
    if (m_isClosed)
        return;
    if (!m_reading) {
        // After a closing request: dropped, but read, so that the peer's close is seen.
        QByteArray dropped;
        m_fileHandle->read(dropped, readBufferBytes);
        if (m_fileHandle->hasFailed())
            close();
        else
            checkEndOfInput();
        return;
    }
    if (isSending())
        return; // left in the socket until the answer is out, so a pipelining client is paced
    m_idleTimer.start();
    // Asked before the read, which puts the new bytes into m_input and would hide that a request
    // begins here.
    const bool startOfRequest = m_input.isEmpty() && m_isHeader;
    const qint64 received = m_fileHandle->read(m_input, readBufferBytes);
    if (m_fileHandle->hasFailed()) {
        close();
        return;
    }
    account();
    // The memory limit is tested at the first bytes of a request, so one that is already being
    // received is not refused halfway. The deadline starts here once and later bytes do not extend
    // it, so a header arriving slowly still has to be complete in time.
    if (startOfRequest && received > 0) {
        if (m_server && m_server->isOverBufferLimit()) {
            reject(503, QStringLiteral("all connections together hold %1 bytes, the limit is %2")
                            .arg(m_server->bufferedBytes())
                            .arg(m_server->limits().maxBufferedBytes));
            return;
        }
        m_headerDeadline.start();
    }
    parseData();
}

void HTTPConnection::parseData()
{
    // Parsing comes before the end-of-input check, so complete requests that arrived together with
    // the peer's close are still answered.
    parseRequests();
    account();
    checkEndOfInput();
}

void HTTPConnection::checkEndOfInput()
{
    if (m_isClosed || m_dispatching || !m_fileHandle->atEnd())
        return;
    if (m_lingering) {
        close();
        return;
    }
    // A closing answer on its way is closed by sendingFinished; requests that wait behind an
    // answer are taken up once it is out.
    if (!m_reading || isSending())
        return;
    // Every complete request has been answered: what is left can never be completed.
    if (m_isHeader && !m_input.isEmpty()) {
        reject(408, QStringLiteral("header not complete at the end of input"));
        return;
    }
    if (!m_isHeader)
        log_line(QStringLiteral("HTTP connection from %1 closed: input ended inside a request body").arg(m_peerAddress));
    // Also the normal end of a kept connection whose peer closes between requests. With both flags
    // false, sendingFinished goes on to half-close, and closes at once because the input has
    // ended.
    m_reading = false;
    m_keepalive = false;
    m_input.clear();
    account();
    sendingFinished();
}

// Tells the server the difference since the last call: after 5000 bytes, a new total of 1200
// reports -3800. It must follow each change to m_input or the queues. A closed connection counts
// as 0, which returns its whole share. Files waiting to be sent do not count, as their bytes are
// not held here.
void HTTPConnection::account()
{
    qint64 now = 0;
    if (!m_isClosed) {
        now = m_input.size() + m_fileHandle->bytesToWrite();
        for (const Outgoing &outgoing : m_writeBuffer)
            now += outgoing.bytes.size();
    }
    if (m_server)
        m_server->accountBuffered(now - m_accounted);
    m_accounted = now;
}

void HTTPConnection::parseRequests()
{
    while (!m_isClosed && m_reading && !m_input.isEmpty()) {
        if (m_isHeader) {
            m_head = parseHTTPRequest(m_input, m_limits);
            if (m_head.status == HTTPParseResult::Status::Rejected) {
                reject(m_head.rejectStatus, m_head.rejectReason);
                return;
            }
            // The header is not complete yet. m_isHeader stays true, so the next bytes lead to
            // another parse from the start of m_input.
            if (m_head.headerLength == 0)
                return;
            m_isHeader = false;
            m_keepalive = m_head.keepalive && m_supportKeepAlive;
            // The deadline covers the header alone; a slow body is limited by the idle timer.
            m_headerDeadline.stop();
        }
        // With a header of 120 bytes and an expected length of 500, 400 bytes in m_input leave
        // 280, so more input is awaited. m_isHeader is false by then, and the next call comes here
        // without parsing the header again.
        if (quint64(m_input.size() - m_head.headerLength) < quint64(m_head.expectedLength))
            return;

        QVariantMap head = m_head.head;
        const QString host = head.value(QStringLiteral("HOST")).toString();
        // Both values are filled in by one arg call. With two calls in a row, a percent sequence
        // in the host could be taken for the second placeholder.
        head.insert(QStringLiteral("URL"),
                    QStringLiteral("http://%1%2").arg(head.contains(QStringLiteral("HOST")) ? host : m_localHost,
                                                      head.value(QStringLiteral("URL_PATH")).toString()));
        const QByteArray body = m_input.mid(m_head.headerLength, qsizetype(m_head.expectedLength));
        // Bytes of later requests that the client sent without waiting; they are kept aside while
        // this request is answered.
        const QByteArray surplus = m_input.mid(m_head.consumedLength());
        m_input.clear();
        // Must be set before receiveData, which ends in sendingFinished: that half-closes a
        // closing connection only when m_reading is false.
        if (!m_keepalive)
            m_reading = false; // the surplus of a closing connection is dropped
        receiveData(body, head);
        if (m_isClosed || !m_keepalive)
            return;
        // Clears m_input, so the surplus has to be put back after it and not before.
        reset();
        m_input = surplus;
        if (isSending())
            return; // the rest is parsed once the answer is out
        // These bytes have been read already, so handleNewData will not see them as the start of a
        // request. If the header turns out complete, the next round stops the deadline again.
        if (!m_input.isEmpty())
            m_headerDeadline.start();
    }
}

void HTTPConnection::reset()
{
    m_input.clear();
    m_head = {};
    m_isHeader = true;
}

// The host, target, method and range are stored first because the response operations called by
// the delegate read them from the members.
void HTTPConnection::receiveData(const QByteArray &body, const QVariantMap &head)
{
    m_peerHost = head.contains(QStringLiteral("HOST")) ? head.value(QStringLiteral("HOST")).toString() : m_localHost;
    m_requestUrl = head.value(QStringLiteral("URL_PATH")).toString();
    const QString method = head.value(QStringLiteral("TYPE")).toString();
    m_headOnly = method == QLatin1String("HEAD");
    // Ranges are defined for GET alone; and with an If-Range, whose validator cannot be one this
    // server sent, the whole file is the answer (RFC 9110 sections 14.2 and 13.1.5).
    m_range = method == QLatin1String("GET") && !head.contains(QStringLiteral("IF-RANGE"))
        ? head.value(QStringLiteral("RANGE")).toString()
        : QString();
    HTTPConnectionDelegate *delegate = m_server ? m_server->delegate() : nullptr;
    const QPointer<HTTPConnection> self(this);
    // While set, sendingFinished and checkEndOfInput return at once, so the connection is not
    // half-closed between two writes of one answer. The call at the end of this method makes up
    // for it.
    m_dispatching = true;
    bool answered = delegate && delegate->httpconnection(*this, body, head);
    if (!answered && delegate && self) {
        // Stateless makes a sequence cut off at the end of the body count as an error, and the
        // second flag keeps a leading byte order mark in the text.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The decoder works when its result is converted to a QString, so the text has to be
        // stored before hasError is asked.
        const QString text = utf8(body);
        answered = delegate->httpconnection(*this, utf8.hasError() ? QString() : text, head);
    }
    if (!self)
        return;
    m_dispatching = false;
    if (!answered) {
        log_line(QStringLiteral("header:%1").arg(textForm(head)));
        log_line(QStringLiteral("data:%1").arg(QString::fromLatin1(body)));
        returnErrorMessage(QStringLiteral("server not ready"));
    }
    sendingFinished();
}

// Refuses a request that never reached the delegate. Clearing m_reading and m_keepalive ends the
// parsing and lets the connection close once the answer is out. The answer goes to writeData
// directly, because m_headOnly still describes the last request dispatched.
void HTTPConnection::reject(int status, const QString &reason)
{
    log_line(QStringLiteral("HTTP request from %1 rejected with %2: %3").arg(m_peerAddress).arg(status).arg(reason));
    m_reading = false;
    m_keepalive = false;
    m_input.clear();
    account();
    m_headerDeadline.stop();
    const QByteArray body = httpReasonPhrase(status);
    writeData(responseHead("HTTP/1.1 " + QByteArray::number(status) + ' ' + body,
                           {"Connection: close", "Content-Type: text/plain; charset=utf-8", lengthLine(body.size())})
              + body);
}

QByteArray HTTPConnection::connectionLine() const
{
    return m_supportKeepAlive && m_keepalive ? "Connection: keep-alive" : "Connection: close";
}

// Lines come without line ends, which are added here together with the empty line that ends the
// header. The length and connection lines are left to the caller.
QByteArray HTTPConnection::responseHead(const QByteArray &statusLine, const QList<QByteArray> &lines) const
{
    QByteArray head;
    head.reserve(256);
    head += statusLine;
    head += "\r\n";
    head += dateLine();
    head += "\r\nServer: ";
    head += serverAgent;
    head += "\r\n";
    for (const QByteArray &l : lines) {
        head += l;
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

void HTTPConnection::writeAnswer(const QByteArray &head, const QByteArray &body)
{
    if (m_isClosed)
        return;
    // For a HEAD the length line still gives the size of the body that a GET would have received.
    if (body.isEmpty() || m_headOnly) {
        writeData(head);
        return;
    }
    // The direct way is open only while nothing waits in m_writeBuffer, or this answer would
    // overtake an earlier one.
    if (m_keepalive && m_writeBuffer.empty()) {
        m_fileHandle->queue(head);
        m_fileHandle->write(body);
        account();
        return;
    }
    // Both pieces are in the queue before writeSync runs, so it can send them together.
    Outgoing first;
    first.bytes = head;
    m_writeBuffer.push_back(std::move(first));
    Outgoing second;
    second.bytes = body;
    m_writeBuffer.push_back(std::move(second));
    writeSync();
}

void HTTPConnection::returnStringContent(const QString &text, const QString &contentType)
{
    returnUtf8Content(text.isNull() ? QByteArray() : text.toUtf8(), contentType);
}

void HTTPConnection::returnUtf8Content(const QByteArray &utf8, const QString &contentType)
{
    // Header and body go out together: one system call and one segment for a small answer.
    writeAnswer(responseHead("HTTP/1.1 200 OK",
                             {connectionLine(), "Access-Control-Allow-Origin: *", "Access-Control-Allow-Headers: *",
                              line("Content-Type: ", contentType), lengthLine(utf8.size())}),
                utf8);
}

void HTTPConnection::returnDataContent(const QByteArray &data, const QString &contentType)
{
    writeAnswer(responseHead("HTTP/1.1 200 OK", {connectionLine(), "Access-Control-Allow-Origin: *",
                                                 line("Content-Type: ", contentType), lengthLine(data.size())}),
                data);
}

bool HTTPConnection::returnFileContent(const QString &path)
{
    // Opened without blocking: a FIFO put in the file's place must not hold up the server.
    FileToSend file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), path);
    // Asks the open descriptor, not the path, so the type and size belong to the file that will be
    // sent even if the name is given to another one meanwhile.
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) {
        returnErrorMessage(QStringLiteral("file not found"));
        return false;
    }
    const qint64 fileSize = qint64(status.st_size);
    const ByteRange range = byteRange(m_range, fileSize);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        const QByteArray body = httpReasonPhrase(416);
        writeAnswer(responseHead("HTTP/1.1 416 " + body,
                                 {"Access-Control-Allow-Origin: *", connectionLine(),
                                  "Content-Range: bytes */" + QByteArray::number(fileSize),
                                  "Content-Type: text/plain; charset=utf-8", lengthLine(body.size())}),
                    body);
        return true;
    }
    // For bytes 200 to 299 of a 1000-byte file the answer carries "Content-Length: 100" and
    // "Content-Range: bytes 200-299/1000".
    const bool part = range.kind == ByteRange::Kind::Part;
    const qint64 offset = part ? range.first : 0;
    const qint64 size = part ? range.length : fileSize;
    QList<QByteArray> lines {"Access-Control-Allow-Origin: *", connectionLine(),
                             line("Content-Type: ", guessContentTypeForPath(path)), lengthLine(size)};
    if (part)
        lines.append("Content-Range: bytes " + QByteArray::number(offset) + '-' + QByteArray::number(offset + size - 1)
                     + '/' + QByteArray::number(fileSize));
    lines.append("Accept-Ranges: bytes");
    const QByteArray head = responseHead(part ? "HTTP/1.1 206 Partial Content" : "HTTP/1.1 200 OK", lines);
    if (m_headOnly) {
        writeData(head);
        return true;
    }
    if (size <= writeStepBytes) {
        // Small enough for one step: sent with its header in one write, the file closed at once.
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        ssize_t got;
        do
            got = ::pread(file.descriptor(), bytes.data(), size_t(size), off_t(offset));
        while (got < 0 && errno == EINTR);
        // An empty file passes as 0 equals 0. A failed or short read, as when the file has just
        // shrunk, goes on to the streaming way below.
        if (got == size) {
            writeAnswer(head, bytes);
            return true;
        }
    }
    // On a closing connection this can leave m_writeBuffer empty before the file is added;
    // m_dispatching keeps sendingFinished from ending the answer there.
    writeData(head);
    if (m_isClosed)
        return true;
    Outgoing outgoing;
    // The queue owns the descriptor from here on, so the local object closes nothing when the
    // method returns.
    outgoing.file = std::move(file);
    outgoing.offset = offset;
    outgoing.remaining = size;
    m_writeBuffer.push_back(std::move(outgoing));
    scheduleWrite();
    return true;
}

void HTTPConnection::returnErrorMessage(const QString &message)
{
    const QByteArray body = message.toUtf8();
    writeAnswer(responseHead("HTTP/1.1 404 Not Found", {connectionLine(), "Access-Control-Allow-Origin: *",
                                                        "Content-Type: text/plain; charset=utf-8",
                                                        lengthLine(body.size())}),
                body);
}

void HTTPConnection::returnRSSFeed(const QVariantMap &feed)
{
    returnStringContent(rssDocument(feed, m_peerHost, m_requestUrl), QStringLiteral("application/rss+xml"));
}

QString HTTPConnection::markupText(const QString &text)
{
    const auto allowed = [](char16_t c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0x7F) || (c > 0x9F && c < 0xD800)
            || (c >= 0xE000 && c < 0xFFFE);
    };
    // The copy shares its data until the first replacement, so a text without forbidden characters
    // is not duplicated. Each replacement is one unit for one unit, so the length stays the same.
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        // Skips the low half of the pair too; looked at by itself on the next round, it would be
        // replaced.
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i; // a character beyond U+FFFF: always allowed
        else if (!allowed(c.unicode()))
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString HTTPConnection::rssLinkBase(const QString &host)
{
    // Host and target come from the client: escaped, so that no request can break the document.
    return XMLEncodedString(markupText(QStringLiteral("http://") + host));
}

// The title, description, host and target are escaped here, but channelDate goes in as it is. The
// channel is left open for items and must be ended with rssEnd.
QString HTTPConnection::rssChannelHead(const QString &title, const QString &description, const QString &host,
                                       const QString &requestUrl, const QString &channelDate)
{
    QString head = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<rss xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
        "xmlns:wfw=\"http://wellformedweb.org/CommentAPI/\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:cc=\"http://web.resource.org/cc/\" version=\"2.0\">");
    head += QStringLiteral("<channel><title>%1</title><link>%2</link><description>%3</description>")
                .arg(XMLEncodedString(markupText(title)), rssLinkBase(host) + XMLEncodedString(markupText(requestUrl)),
                     XMLEncodedString(markupText(description)));
    head += QStringLiteral("<pubDate>%1</pubDate>").arg(channelDate);
    return head;
}

QString HTTPConnection::rssItem(const QString &title, const QString &date, const QString &link, const QString &description)
{
    // The link serves as guid as well, so an item whose link changes looks new to a reader. Date
    // and link are inserted unescaped.
    QString item = QStringLiteral("<item><title>%1</title><pubDate>%2</pubDate><guid>%3</guid>")
                       .arg(XMLEncodedString(markupText(title)), date, link);
    item += QStringLiteral("<link>%1</link>").arg(link);
    item += QStringLiteral("<description>%1</description></item>\n").arg(XMLEncodedString(markupText(description)));
    return item;
}

QString HTTPConnection::rssDocument(const QVariantMap &feed, const QString &host, const QString &requestUrl)
{
    const QVariantList items = feed.value(QStringLiteral("ITEMS")).toList();
    // The newest date is needed in the channel head, which comes before the items, so the list is
    // gone through twice. Without any valid date the current time is used.
    QDateTime newest;
    for (const QVariant &item : items) {
        const QDateTime date = item.toMap().value(QStringLiteral("DATE")).toDateTime();
        if (date.isValid() && (!newest.isValid() || date > newest))
            newest = date;
    }
    const QString channelDate = rfc822Date(newest.isValid() ? newest : QDateTime::currentDateTimeUtc());
    const QString base = rssLinkBase(host);

    QString document = rssChannelHead(feed.value(QStringLiteral("TITLE")).toString(),
                                      feed.value(QStringLiteral("DESC")).toString(), host, requestUrl, channelDate);
    for (const QVariant &value : items) {
        const QVariantMap item = value.toMap();
        const QDateTime date = item.value(QStringLiteral("DATE")).toDateTime();
        // Percent-encoding comes first, then XML escaping; the other way round, the "&" of an
        // entity would itself be encoded.
        const QString link = base + XMLEncodedString(URLEncodedString(item.value(QStringLiteral("LINK")).toString()));
        // An item without a valid date takes the channel's.
        document += rssItem(item.value(QStringLiteral("TITLE")).toString(), date.isValid() ? rfc822Date(date) : channelDate,
                            link, item.value(QStringLiteral("DESC")).toString());
    }
    document += QLatin1String(rssEnd);
    return document;
}

QString HTTPConnection::guessContentTypeForPath(const QString &path)
{
    static const std::pair<const char *, const char *> table[] = {
        {"txt", "text/plain"},       {"html", "text/html"},       {"htm", "text/html"},
        {"hbs", "text/plain"},       {"js", "text/javascript"},   {"css", "text/css"},
        {"png", "image/png"},        {"gif", "image/gif"},        {"jpg", "image/jpeg"},
        {"pdf", "application/pdf"},
    };
    // Upper-case endings match too: "Photo.JPG" gives image/jpeg. An ending outside the table,
    // such as "jpeg", gives application/octet-stream.
    const QString lower = path.toLower();
    for (const auto &[ending, type] : table) {
        if (lower.endsWith(QLatin1String(ending)))
            return QString::fromLatin1(type);
    }
    return QStringLiteral("application/octet-stream");
}

QString HTTPConnection::httpDate(const QDateTime &time)
{
    return formattedDate(time, "GMT");
}

QString HTTPConnection::rfc822Date(const QDateTime &time)
{
    return formattedDate(time, "+0000");
}

QString HTTPConnection::myGMT_Time()
{
    return httpDate(QDateTime::currentDateTimeUtc());
}

void HTTPConnection::writeData(const QByteArray &bytes)
{
    if (m_isClosed || bytes.isEmpty())
        return;
    if (m_keepalive && m_writeBuffer.empty()) {
        // A kept connection gets its answer in one write; the socket buffers what the peer has
        // not taken yet.
        m_fileHandle->write(bytes);
        account();
        return;
    }
    // Joins the end of the queue, which keeps the answer behind whatever waits there.
    Outgoing outgoing;
    outgoing.bytes = bytes;
    m_writeBuffer.push_back(std::move(outgoing));
    writeSync();
}

void HTTPConnection::scheduleWrite()
{
    if (m_isClosed || m_writeScheduled)
        return;
    if (m_writeBuffer.empty()) {
        sendingFinished();
        return;
    }
    // The next step waits until the socket has passed most of the last one on, so memory stays
    // bounded whatever the size of the answer; one step per pass of the event loop.
    if (m_fileHandle->bytesToWrite() > writeStepBytes)
        return;
    // One pending step at a time, however many calls arrive before it runs.
    m_writeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_writeScheduled = false;
        writeSync();
    });
}

// Moves up to writeStepBytes from the queue to the socket. An answer of 600000 bytes leaves in
// passes of 262144, 262144 and 75712. A file is handed over whole and takes nothing from the
// budget.
void HTTPConnection::writeSync()
{
    if (m_isClosed)
        return;
    // One step per pass: the pieces of this one go out together, after what the socket still holds.
    qint64 budget = writeStepBytes;
    bool queued = false;
    while (budget > 0 && !m_writeBuffer.empty()) {
        Outgoing &front = m_writeBuffer.front();
        if (front.file.isOpen()) {
            // The socket sends the file itself, a step at a time and without holding it here.
            const QString path = front.file.path();
            m_fileHandle->writeFile(front.file.take(), front.offset, front.remaining, path);
            queued = false;
            m_writeBuffer.pop_front();
            continue;
        }
        const qint64 n = std::min<qint64>(budget, front.bytes.size());
        if (n == front.bytes.size()) {
            m_fileHandle->queue(front.bytes);
            m_writeBuffer.pop_front();
        } else {
            // The rest stays at the front of the queue, so the next pass goes on where this one
            // stopped.
            m_fileHandle->queue(front.bytes.first(qsizetype(n)));
            front.bytes.remove(0, qsizetype(n));
        }
        queued = true;
        budget -= n;
    }
    if (queued)
        m_fileHandle->sendQueued();
    if (m_fileHandle->hasFailed()) {
        socketFailed();
        return;
    }
    account();
    if (!m_writeBuffer.empty())
        scheduleWrite();
    else
        sendingFinished();
}

// Called whenever output may have ended, and harmless when it has not: the guards return until no
// answer is being given and the queue is empty.
void HTTPConnection::sendingFinished()
{
    if (m_isClosed || m_dispatching || !m_writeBuffer.empty())
        return;
    if (m_keepalive) {
        // Requests that came in while the answer was going out are taken up now.
        if (m_isHeader && m_reading && !isSending()) {
            // Bytes of a next request that waited behind the answer have no deadline running yet.
            if (!m_input.isEmpty() && !m_headerDeadline.isActive())
                m_headerDeadline.start();
            // Run from the event loop so that a row of pipelined requests does not nest calls.
            // handleNewData parses m_input even when the read brings nothing new, so bytes held
            // back are taken up too.
            QTimer::singleShot(0, this, &HTTPConnection::handleNewData);
        }
        return;
    }
    if (m_reading)
        return; // still assembling the request
    // Some output is still in the socket; its bytesWritten leads back here.
    if (m_fileHandle->hasPendingOutput() || m_lingering)
        return;
    // Half-close and wait for the peer to close: closing at once with unread bytes from the peer
    // in the socket would reset the connection and could destroy the answer in flight.
    m_lingering = true;
    m_fileHandle->shutdownWrite();
    m_idleTimer.start(lingerMilliseconds);
    if (m_fileHandle->atEnd())
        close();
}

// A remainder of up to writeStepBytes in the socket does not count as sending, so small pipelined
// answers need not wait for one another.
bool HTTPConnection::isSending() const
{
    return !m_writeBuffer.empty() || m_fileHandle->bytesToWrite() > writeStepBytes || m_fileHandle->isSendingFile();
}

void HTTPConnection::idleTimedOut()
{
    if (m_lingering) {
        close();
        return;
    }
    // Logged only when a request was cut off; a kept connection that is merely quiet ends without
    // a line.
    if (!m_input.isEmpty() || !m_isHeader)
        log_line(QStringLiteral("HTTP connection from %1 closed: idle for %2 seconds")
                     .arg(m_peerAddress)
                     .arg(m_idleTimer.interval() / 1000));
    close();
}

void HTTPConnection::headerTimedOut()
{
    if (m_isHeader && !m_isClosed && m_reading)
        reject(408, QStringLiteral("header not complete %1 seconds after its first byte")
                        .arg(m_headerDeadline.interval() / 1000));
}

void HTTPConnection::close()
{
    m_keepalive = false;
    if (m_isClosed)
        return;
    // Set before anything else is torn down: a nested call then returns at once, and account
    // reports 0.
    m_isClosed = true;
    m_idleTimer.stop();
    m_headerDeadline.stop();
    m_writeBuffer.clear();
    m_input.clear();
    // Disconnected before the abort, so no signal from the socket can reach this object while it
    // shuts down.
    m_fileHandle->disconnect(this);
    m_fileHandle->abort();
    account();
    // Comes after account, which still needs m_server. The member is cleared before the call, so
    // the server is told once even if it leads back into this object.
    if (HTTPServer *server = m_server) {
        m_server = nullptr;
        server->closeConnection(this);
    }
}
