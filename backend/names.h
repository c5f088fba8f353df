#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Job titles and spool file names. Everything here is pure and works on bytes that claim to be UTF-8.

namespace tolvaran::backend {

// The most bytes a cleaned title has.
inline constexpr std::size_t maxTitleBytes = 200;
// The longest name the spool's file system is asked to hold (NAME_MAX on Linux).
inline constexpr std::size_t maxFileNameBytes = 255;
// What separates the account from the title in the name of a local job.
inline constexpr std::string_view localJobMarker = "-D3F2UG-";
// How the name of a job received over the network begins.
inline constexpr std::string_view remoteJobMarker = "remote:";
// The suffix of a job's information file.
inline constexpr std::string_view infoSuffix = ".info";

// The title made safe as one component of a file name: invalid UTF-8 bytes become "_", "/" becomes
// "_", control characters and line separators become spaces, leading dots and spaces and trailing
// spaces go, at most maxTitleBytes cut at a character boundary; "Untitled" when nothing is left.
std::string cleanTitle(std::string_view raw);

// The title a job is known by: the cleaned title (cleanTitle) without a trailing ".pdf" or ".ps"
// (any case), which the document's file name brings along and its delivered name adds again.
std::string documentTitle(std::string_view raw);

// A value for one line of the information file: valid UTF-8 without control characters, trimmed,
// at most maxBytes cut at a character boundary.
std::string cleanInfoValue(std::string_view raw, std::size_t maxBytes = 1024);

// The text cut to at most maxBytes without splitting a character; the text must be valid UTF-8.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes);

// True when the text is valid UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isValidUtf8(std::string_view text);

// True when the account name can begin a spool file name as it is: not empty, no "/", no control
// characters, no leading dot, valid UTF-8, at most 64 bytes.
bool isUsableAccountName(std::string_view name);

// What a spool job is called. The title must be cleaned, the account name usable, the extension
// ".pdf" or ".ps". attempt > 1 adds
// " (attempt)" to the title part, for a name already taken. The name plus infoSuffix always fits in
// maxFileNameBytes: the title part is cut to make room.
std::string localJobFileName(std::string_view account, std::string_view title, std::string_view extension, int attempt = 1);
// As above for a job from another host: "remote:<host>-<job id>-<title><extension>"; the host is
// cleaned like a title and cut to 64 bytes.
std::string remoteJobFileName(std::string_view host, std::string_view jobId, std::string_view title,
                              std::string_view extension, int attempt = 1);

} // namespace tolvaran::backend
