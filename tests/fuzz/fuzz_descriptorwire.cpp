// Reading arbitrary bytes as a handler's answer never crashes; whatever is read writes back to
// lines that read to an equal descriptor, and writing that again gives the same lines.
#include "scripting/aeconversion.h"
#include "scripting/descriptorwire.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<AEDescriptor> parsed = parseResultLines(input);
    if (!parsed)
        return 0;

    const QByteArray lines = resultLines(*parsed);
    const std::optional<AEDescriptor> reparsed = parseResultLines(lines);
    if (!reparsed || !(*reparsed == *parsed))
        std::abort();
    if (resultLines(*reparsed) != lines)
        std::abort();

    // The other readers of a parsed answer take it whatever it holds.
    argumentsForDescriptor(*parsed);
    AppleEvent2Object(*parsed);
    return 0;
}
