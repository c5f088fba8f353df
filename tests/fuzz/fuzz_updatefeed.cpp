// The update feed's answer comes from the network: any bytes must parse without crashing or
// hanging, and the version found is always trimmed text.
#include "intake/updatechecker.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray feed(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString latest = latestVersionInFeed(feed);
    if (latest != latest.trimmed())
        __builtin_trap();
    return 0;
}
