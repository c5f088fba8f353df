// Job titles and options come from whoever prints, on this machine or over the network: whatever
// the bytes, the title the backend makes of them stays one harmless name inside the spool.
#include "names.h"
#include "options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool holds)
{
    // A trap stays active when NDEBUG is defined, unlike assert, and the fuzzer reports it as a
    // crash.
    if (!holds)
        __builtin_trap();
}

bool hasControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and would count as below 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // C1 controls and the line separators, as UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return true;
        // E2 80 A8 and E2 80 A9 encode U+2028 and U+2029. The length test comes first so that a
        // sequence cut off at the end is not read past.
        if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80'
            && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tolvaran::backend;
    const std::string_view input(reinterpret_cast<const char *>(data), size);

    const std::string title = cleanTitle(input);
    check(!title.empty() && title.size() <= maxTitleBytes);
    check(title.find('/') == std::string::npos);
    check(title.front() != '.' && title.front() != ' ' && title.back() != ' ');
    check(!hasControl(title));
    check(isValidUtf8(title));
    // Cleaning has to be idempotent: a second pass over a clean title changes nothing.
    check(cleanTitle(title) == title);
    const std::string document = documentTitle(input);
    // The document title must be a non-empty prefix of the full title, so "report" would pass for
    // "report.pdf".
    check(!document.empty() && document.size() <= title.size() && title.compare(0, document.size(), document) == 0);
    check(cleanTitle(document) == document);

    // The last argument varies with the input length and starts at 1: a size of 7 gives 3 for the
    // local name and 2 for the remote one.
    for (const std::string &name : {localJobFileName("alice", title, ".pdf", int(size % 5) + 1),
                                    remoteJobFileName(input, "4294967295", title, ".ps", int(size % 3) + 1)}) {
        // Room is kept for infoSuffix, so the name still fits the limit once the suffix is
        // appended.
        check(name.size() + infoSuffix.size() <= maxFileNameBytes);
        check(name.find('/') == std::string::npos && name.front() != '.');
        check(!hasControl(name) && isValidUtf8(name));
    }

    const std::string value = cleanInfoValue(input);
    check(value.find('\n') == std::string::npos && !hasControl(value) && isValidUtf8(value));

    const JobOptions options = parseOptions(input);
    for (const auto &[name, optionValue] : options) {
        check(!name.empty());
        check(name.find_first_of(" \t\n\r\f\v=") == std::string::npos);
    }
    // The loop's optionValue binding has gone out of scope, so this calls the function again. The
    // host is dereferenced only when the option is present.
    if (const auto host = optionValue(options, "job-originating-host-name"); host && isLocalHost(*host))
        check(host->find('/') == std::string::npos);

    const BackendConfig config = parseConfig(input);
    // Whatever the configuration text holds, the job size limit has to stay positive.
    check(config.maxJobBytes > 0);
    return 0;
}
