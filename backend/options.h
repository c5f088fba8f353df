#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The job options CUPS hands a backend, and the backend's own configuration file.

namespace tolvaran::backend {

// Option names compare without regard to ASCII case, as CUPS compares them.
struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
};
using JobOptions = std::map<std::string, std::string, CaseInsensitiveLess>;

// The options string of argv[5] read as CUPS writes it: "name=value" pairs split at unquoted white
// space; quotes ('…', "…") and backslashes protect characters and are removed, braces are kept; a
// bare "name" is "true", a bare "noname" sets "name" to "false". A later pair wins.
JobOptions parseOptions(std::string_view text);

// The value of the option; nullopt when it is absent.
std::optional<std::string> optionValue(const JobOptions &options, std::string_view name);

// True when the originating host names this machine: absent or empty, "localhost" (any case,
// with or without a trailing dot), 127.0.0.0/8 or ::1 (with or without brackets).
bool isLocalHost(std::string_view host);

// The layout a job asked for that never reaches its file, as "name=value" words in a fixed order;
// empty when it asked for none. The queue hands documents on as printed: copies, page ranges, page
// sets and pages per sheet are never applied, and orientation and fitting only for text, which
// CUPS lays out itself. copies is argv[4], contentType the type the job arrived as.
std::string unappliedLayout(const JobOptions &options, std::string_view copies, std::string_view contentType);

// What /etc/tolvaran/backend.conf may set.
struct BackendConfig {
    // Jobs larger than this fail.
    std::uint64_t maxJobBytes = std::uint64_t(1) << 30;
};

// The configuration text: "key=value" lines, "#" comments and blank lines skipped, spaces around
// keys and values ignored. max_job_bytes takes a positive number with an optional K, M or G
// (binary multiples). Every line that cannot be used is described in warnings (one line each) and
// leaves the default in place.
BackendConfig parseConfig(std::string_view text, std::string *warnings = nullptr);

} // namespace tolvaran::backend
