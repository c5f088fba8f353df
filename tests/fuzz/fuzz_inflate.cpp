// Both inflaters on arbitrary bytes, and every deflater's output read back by the inflaters.
#include "foundation/data_ext.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));

    const std::optional<QByteArray> fromZlib = zlibInflate(input);
    const std::optional<QByteArray> fromEither = gzipInflate(input);
    // Whatever reads as a zlib stream reads the same with header detection.
    if (fromZlib && fromEither != fromZlib)
        std::abort();
    if (input.isEmpty() && (!fromZlib || !fromEither || !fromZlib->isEmpty() || !fromEither->isEmpty()))
        std::abort();

    const std::optional<QByteArray> zlibStream = zlibDeflate(input);
    const std::optional<QByteArray> gzipStream = gzipDeflate(input);
    if (!zlibStream || !gzipStream)
        std::abort();
    if (zlibInflate(*zlibStream) != input || gzipInflate(*zlibStream) != input || gzipInflate(*gzipStream) != input)
        std::abort();
    if (!input.isEmpty() && zlibInflate(*gzipStream))
        std::abort(); // a gzip stream is not a zlib stream
    return 0;
}
