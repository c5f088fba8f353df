// The request parser reads whatever a network peer sends: any bytes must give an answer without
// crashing, within the limits, and the answer must not depend on how the bytes were split into
// reads (the connection parses again after each one).
#include "net/httprequestparser.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

using Status = HTTPParseResult::Status;

void check(QByteArrayView input, const HTTPRequestLimits &limits, size_t split)
{
    const HTTPParseResult result = parseHTTPRequest(input, limits);
    switch (result.status) {
    case Status::Rejected:
        require(result.rejectStatus == 400 || result.rejectStatus == 413 || result.rejectStatus == 414
                || result.rejectStatus == 431);
        require(!result.rejectReason.isEmpty());
        return;
    case Status::NeedMore:
        if (result.headerLength == 0) {
            require(input.size() <= limits.maxHeaderBytes);
            require(httpHeaderEnd(input) < 0);
            return;
        }
        require(quint64(input.size() - result.headerLength) < quint64(result.expectedLength));
        break;
    case Status::Complete:
        require(result.consumedLength() <= input.size());
        break;
    }
    require(result.headerLength > 0 && result.headerLength <= limits.maxHeaderBytes);
    require(result.headerLength == httpHeaderEnd(input));
    require(result.expectedLength >= 0 && result.expectedLength <= limits.maxBodyBytes);
    // Header names share the dictionary with the request line's words ("Type: x" sets TYPE), so
    // only a block without such headers must hold all three words once it holds one.
    const QByteArray block = input.first(result.headerLength).toByteArray().toUpper();
    if (result.head.contains(QStringLiteral("TYPE")) && !block.contains("TYPE: ") && !block.contains("URL_PATH: ")
        && !block.contains("PROTOCOL: "))
        require(result.head.contains(QStringLiteral("URL_PATH")) && result.head.contains(QStringLiteral("PROTOCOL")));

    // A shorter read of the same bytes: the header as far as it goes, never a different request.
    const qsizetype cut = qsizetype(split % size_t(input.size() + 1));
    const HTTPParseResult partial = parseHTTPRequest(input.first(cut), limits);
    if (result.status == Status::Complete && cut < result.consumedLength())
        require(partial.status == Status::NeedMore);
    if (partial.headerLength > 0) {
        require(partial.headerLength == result.headerLength);
        require(partial.head == result.head);
        require(partial.keepalive == result.keepalive);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose where to split and how tight the limits are.
    const size_t split = size_t(data[0]) * 37;
    HTTPRequestLimits tight;
    tight.maxHeaderBytes = 16 + (data[1] & 0x7f) * 4;
    tight.maxHeaderLines = 1 + (data[1] & 0x0f);
    tight.maxBodyBytes = data[1] >> 4;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    check(input, HTTPRequestLimits(), split);
    check(input, tight, split);
    return 0;
}
