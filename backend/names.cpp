/*
 * Turns untrusted text into titles, information values and spool file names. decodeOne is the
 * base: withoutControls uses it to rewrite raw bytes as valid UTF-8, and the cleaning functions
 * then trim and cut that result. The two file name functions build a prefix and leave fitting the
 * title to composeName. Cleaning must come before cutting, because cutAtCharacter relies on valid
 * UTF-8.
 */
#include "names.h"

#include <cstdint>

namespace tolvaran::backend {

namespace {

constexpr std::string_view untitled = "Untitled";
constexpr std::size_t maxHostBytes = 64;

// The length of the well-formed UTF-8 sequence at the start of text, with its code point; 0 when
// the first byte does not start one.
std::size_t decodeOne(std::string_view text, char32_t &codePoint)
{
    // text must not be empty, since its first byte is read without a test; both callers loop while
    // bytes remain.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest code point that needs this length. A smaller result is an overlong form: E0 80
    // AF gives 0x2F, below 0x800, and is refused.
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 * 64 + 0x29 is
        // 0xE9.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

bool isControl(char32_t c)
{
    // C0, DEL and C1, and the separators that end a line as surely as a line feed does.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// Says whether the text will be part of a file name, where "/" would separate folders, or a plain
// value that may keep it.
enum class SlashRule { Replace, Keep };

// Valid UTF-8 without control characters; "/" replaced when asked.
std::string withoutControls(std::string_view raw, SlashRule slashes)
{
    std::string out;
    out.reserve(raw.size());
    while (!raw.empty()) {
        char32_t c = 0;
        const std::size_t length = decodeOne(raw, c);
        // One bad byte costs one "_" and decoding resumes at the next byte, so a broken sequence
        // cannot swallow the good characters after it.
        if (length == 0) {
            out += '_';
            raw.remove_prefix(1);
            continue;
        }
        if (isControl(c))
            out += ' ';
        else if (c == U'/' && slashes == SlashRule::Replace)
            out += '_';
        else
            out.append(raw.substr(0, length));
        raw.remove_prefix(length);
    }
    return out;
}

void trimTrailingSpaces(std::string &text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(suffix[i]))
            return false;
    }
    return true;
}

// prefix + title (+ " (attempt)") + extension, the title cut so that the information file's name fits.
std::string composeName(std::string_view prefix, std::string_view title, std::string_view extension, int attempt)
{
    const std::string_view stem = title;
    const std::string number = attempt > 1 ? " (" + std::to_string(attempt) + ")" : std::string();
    // infoSuffix is counted though not appended, leaving room for the information file's name. A
    // 64-byte account, its 8-byte marker, ".pdf" and ".info" make 81, so 174 bytes remain and a
    // 200-byte title is cut.
    const std::size_t fixed = prefix.size() + number.size() + extension.size() + infoSuffix.size();
    const std::size_t room = fixed < maxFileNameBytes ? maxFileNameBytes - fixed : 0;
    std::string cut(cutAtCharacter(stem, room));
    // The cut may end just after a space, which would then stand before the number or the
    // extension.
    trimTrailingSpaces(cut);
    if (cut.empty())
        cut = cutAtCharacter(untitled, room);
    std::string name;
    name.reserve(fixed + cut.size());
    name.append(prefix).append(cut).append(number).append(extension);
    return name;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = decodeOne(text, c);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text is longer than maxBytes here, so text[end] exists. For "aé" (61 C3 A9) and a limit of
    // 2, end starts on A9, moves back to C3 and leaves "a".
    std::size_t end = maxBytes;
    // Back up over continuation bytes to the start of the character the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string cleanTitle(std::string_view raw)
{
    std::string title = withoutControls(raw, SlashRule::Replace);
    // A name starting with a dot is hidden, and "." or ".." would leave the spool.
    std::size_t start = 0;
    // Control characters are spaces by now, so a tab followed by a dot is stripped as well.
    while (start < title.size() && (title[start] == '.' || title[start] == ' '))
        ++start;
    title.erase(0, start);
    // Cutting comes before trimming, as it can expose a space at the new end.
    title = std::string(cutAtCharacter(title, maxTitleBytes));
    trimTrailingSpaces(title);
    return title.empty() ? std::string(untitled) : title;
}

std::string documentTitle(std::string_view raw)
{
    std::string title = cleanTitle(raw);
    // At most one extension goes: "Report.PDF" becomes "Report", but "x.ps.pdf" becomes "x.ps". A
    // title that is no longer than the extension is left whole.
    for (const std::string_view extension : {std::string_view(".pdf"), std::string_view(".ps")}) {
        if (title.size() > extension.size() && endsWithIgnoringCase(title, extension)) {
            std::string stem = title.substr(0, title.size() - extension.size());
            trimTrailingSpaces(stem);
            if (!stem.empty())
                title = std::move(stem);
            break;
        }
    }
    return title;
}

// Slashes and leading dots survive, unlike in a title, because the value is not used as a file
// name here.
std::string cleanInfoValue(std::string_view raw, std::size_t maxBytes)
{
    std::string value = withoutControls(raw, SlashRule::Keep);
    std::size_t start = 0;
    while (start < value.size() && value[start] == ' ')
        ++start;
    value.erase(0, start);
    value = std::string(cutAtCharacter(value, maxBytes));
    trimTrailingSpaces(value);
    return value;
}

// Nothing is rewritten: a name that would need cleaning is refused, since a changed name could be
// that of another account. Bytes from 0x80 up pass as parts of valid UTF-8.
bool isUsableAccountName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() == '.' || !isValidUtf8(name))
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

std::string localJobFileName(std::string_view account, std::string_view title, std::string_view extension, int attempt)
{
    std::string prefix(account);
    prefix.append(localJobMarker);
    return composeName(prefix, title, extension, attempt);
}

std::string remoteJobFileName(std::string_view host, std::string_view jobId, std::string_view title,
                              std::string_view extension, int attempt)
{
    // An empty host becomes "Untitled". jobId goes in as given, so the caller must have checked
    // it; with ten digits the prefix is at most 7 + 64 + 1 + 10 + 1 = 83 bytes.
    std::string cleanHost = cleanTitle(host);
    cleanHost = std::string(cutAtCharacter(cleanHost, maxHostBytes));
    std::string prefix(remoteJobMarker);
    prefix.append(cleanHost).append("-").append(jobId).append("-");
    return composeName(prefix, title, extension, attempt);
}

} // namespace tolvaran::backend
