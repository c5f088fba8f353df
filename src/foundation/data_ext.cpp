#include "foundation/data_ext.h"

#include <QCryptographicHash>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

#define ZLIB_CONST
#include <zlib.h>

namespace {

constexpr qsizetype kDeflateBufferStep = 16384;

// zlib counts input and output in uInt (32 bits); larger buffers are handed over in pieces.
constexpr qsizetype kMaxStreamPiece = qsizetype(std::numeric_limits<uInt>::max());

constexpr qsizetype kMaxBufferSize = std::numeric_limits<qsizetype>::max() / 2;

constexpr int kGzipWindowBits = 31;       // 15 + 16: gzip wrapper
constexpr int kAutoDetectWindowBits = 47; // 15 + 32: zlib or gzip, from the header
constexpr int kDefaultMemoryLevel = 8;

// Ends a zlib stream exactly once, also on the early returns.
template <int (*End)(z_streamp)>
class StreamEnd
{
public:
    explicit StreamEnd(z_stream &stream) : m_stream(stream) {}
    ~StreamEnd()
    {
        if (!m_ended)
            End(&m_stream);
    }
    StreamEnd(const StreamEnd &) = delete;
    StreamEnd &operator=(const StreamEnd &) = delete;

    int end()
    {
        m_ended = true;
        return End(&m_stream);
    }

private:
    z_stream &m_stream;
    bool m_ended = false;
};

// Hands zlib the next piece of the input once it has used up the previous one.
class InputFeed
{
public:
    explicit InputFeed(const QByteArray &input) : m_next(input.constData()), m_left(input.size()) {}

    void refill(z_stream &stream)
    {
        if (stream.avail_in != 0 || m_left == 0)
            return;
        const qsizetype piece = std::min(m_left, kMaxStreamPiece);
        stream.next_in = reinterpret_cast<const Bytef *>(m_next);
        stream.avail_in = uInt(piece);
        m_next += piece;
        m_left -= piece;
    }
    bool allGiven() const { return m_left == 0; }

private:
    const char *m_next;
    qsizetype m_left;
};

// Points the stream at the free rest of the buffer; returns how much room it was given.
uInt pointOutput(z_stream &stream, QByteArray &buffer, qsizetype produced)
{
    const qsizetype room = std::min(buffer.size() - produced, kMaxStreamPiece);
    stream.next_out = reinterpret_cast<Bytef *>(buffer.data() + produced);
    stream.avail_out = uInt(room);
    return uInt(room);
}

std::optional<QByteArray> deflateBuffer(const QByteArray &input, bool gzip)
{
    if (input.isEmpty())
        return input;

    z_stream stream{};
    const int initResult = gzip ? deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits,
                                               kDefaultMemoryLevel, Z_DEFAULT_STRATEGY)
                                : deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (initResult != Z_OK)
        return std::nullopt;
    StreamEnd<deflateEnd> guard(stream);

    InputFeed feed(input);
    QByteArray output(kDeflateBufferStep, Qt::Uninitialized);
    qsizetype produced = 0;
    for (;;) {
        if (produced == output.size()) {
            if (output.size() > kMaxBufferSize - kDeflateBufferStep)
                return std::nullopt;
            output.resize(output.size() + kDeflateBufferStep);
        }
        feed.refill(stream);
        const uInt room = pointOutput(stream, output, produced);
        // Finishing is only allowed once zlib holds the last piece of the input.
        const int result = deflate(&stream, feed.allGiven() ? Z_FINISH : Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR would mean no progress although room and input were given: give up, never spin.
        if (result != Z_OK)
            return std::nullopt;
    }
    if (guard.end() != Z_OK)
        return std::nullopt;
    output.resize(produced);
    return output;
}

std::optional<QByteArray> inflateBuffer(const QByteArray &input, int windowBits, qsizetype maxSize)
{
    if (input.isEmpty())
        return input;

    const qsizetype limit = std::clamp<qsizetype>(maxSize, 0, kMaxBufferSize);
    // One byte beyond the limit tells a stream that fits exactly from one that is too long.
    const qsizetype ceiling = limit + 1;
    const qsizetype half = input.size() / 2;
    // Half of a one-byte input is 0; a step of at least 1 keeps the loop moving.
    const qsizetype growthStep = std::max<qsizetype>(half, 1);
    const qsizetype initialSize =
        input.size() > kMaxBufferSize - half ? ceiling : std::min(input.size() + half, ceiling);

    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    StreamEnd<inflateEnd> guard(stream);

    InputFeed feed(input);
    QByteArray output(initialSize, Qt::Uninitialized);
    qsizetype produced = 0;
    for (;;) {
        if (produced == output.size()) {
            if (output.size() >= ceiling)
                return std::nullopt;
            output.resize(output.size() > ceiling - growthStep ? ceiling : output.size() + growthStep);
        }
        feed.refill(stream);
        const uInt room = pointOutput(stream, output, produced);
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        produced += room - stream.avail_out;
        if (result == Z_STREAM_END)
            break;
        // Truncated input ends here as Z_BUF_ERROR, damaged input as Z_DATA_ERROR, a preset dictionary
        // as Z_NEED_DICT.
        if (result != Z_OK)
            return std::nullopt;
    }
    if (guard.end() != Z_OK || produced > limit)
        return std::nullopt;
    output.resize(produced);
    return output;
}

} // namespace

QString md5HexDigest(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString UTF8String(const QByteArray &data)
{
    // Stateless: a sequence cut off at the end is an error, not something to wait for.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return QString();
    if (text.isNull())
        text = QString(0, QChar()); // valid empty input is empty text, not "nil"
    return text;
}

std::optional<QByteArray> zlibDeflate(const QByteArray &data)
{
    return deflateBuffer(data, false);
}

std::optional<QByteArray> gzipDeflate(const QByteArray &data)
{
    return deflateBuffer(data, true);
}

std::optional<QByteArray> zlibInflate(const QByteArray &data, qsizetype maxSize)
{
    return inflateBuffer(data, MAX_WBITS, maxSize);
}

std::optional<QByteArray> gzipInflate(const QByteArray &data, qsizetype maxSize)
{
    return inflateBuffer(data, kAutoDetectWindowBits, maxSize);
}
