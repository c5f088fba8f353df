/*
 * Reads the texts that steer the backend: a job's option string, the name of the host it came from
 * and the configuration file. parseOptions fills a map whose keys ignore case, and optionValue and
 * unappliedLayout look things up in it. The parsers work by shortening a view from the front, so
 * each round must consume something. Malformed input raises no error: it is taken as literally as
 * possible or skipped, in the configuration with a warning. Nothing is kept between calls.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace tolvaran::backend {

namespace {

// Written out for ASCII so that the locale has no say and bytes above 127, negative where char is
// signed, pass through unchanged.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads one value from the start of text, up to unquoted white space, removing quotes and escapes.
std::string readValue(std::string_view &text)
{
    std::string value;
    std::size_t i = 0;
    int braces = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isSpace(c) && braces == 0)
            break;
        // A backslash at the very end has nothing to protect and is kept as an ordinary character.
        if (c == '\\' && i + 1 < text.size()) {
            value += text[i + 1];
            i += 2;
            continue;
        }
        if (c == '\'' || c == '"') {
            const char quote = c;
            ++i;
            // A quote that is not closed takes everything up to the end of the text. Braces in
            // quotes are copied without being counted.
            while (i < text.size() && text[i] != quote) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            if (i < text.size())
                ++i;
            continue;
        }
        // A "}" without a partner is kept but does not take the count below zero, where white
        // space would no longer end the value.
        if (c == '{')
            ++braces;
        else if (c == '}' && braces > 0)
            --braces;
        value += c;
        ++i;
    }
    text.remove_prefix(i);
    return value;
}

} // namespace

// The first differing byte decides, else the shorter name comes first. Bytes are compared unsigned
// so that the order does not depend on whether char is signed. "Page-Set" and "page-set" are
// equivalent and share one entry.
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const char x = lowerAscii(a[i]);
        const char y = lowerAscii(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

JobOptions parseOptions(std::string_view text)
{
    JobOptions options;
    for (;;) {
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        if (text.empty())
            break;
        std::size_t end = 0;
        while (end < text.size() && text[end] != '=' && !isSpace(text[end]))
            ++end;
        std::string name(text.substr(0, end));
        text.remove_prefix(end);
        if (text.empty() || text.front() != '=') {
            // "nocollate" sets "collate" to "false". The size check leaves a bare "no" as an
            // option of that name, since cutting it would give an empty name.
            if (name.size() > 2 && equalsIgnoringCase(std::string_view(name).substr(0, 2), "no"))
                options.insert_or_assign(name.substr(2), "false");
            else if (!name.empty())
                options.insert_or_assign(std::move(name), "true");
            continue;
        }
        text.remove_prefix(1);
        // Read even when the name is empty, as in "=x", so that the text moves past the value
        // before the pair is dropped.
        std::string value = readValue(text);
        if (!name.empty())
            options.insert_or_assign(std::move(name), std::move(value));
    }
    return options;
}

std::optional<std::string> optionValue(const JobOptions &options, std::string_view name)
{
    // The map's comparison is not declared transparent, so find() takes a std::string and the view
    // has to be copied.
    const auto found = options.find(std::string(name));
    if (found == options.end())
        return std::nullopt;
    return found->second;
}

// The answer decides whose job it is: for a local one runBackend looks up the user name given, for
// any other the person at the seat. What is not plainly local is therefore false. "[::1]" and
// "LOCALHOST." become local once brackets and dot are gone.
bool isLocalHost(std::string_view host)
{
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty() || equalsIgnoringCase(host, "localhost") || host == "::1")
        return true;
    // 127.a.b.c, written out in full: the loopback network.
    if (host.substr(0, 4) != "127.")
        return false;
    int parts = 0;
    std::string_view rest = host;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character that is no digit, so the end is compared too;
        // otherwise "1a" would pass as 1.
        if (part.empty() || part.size() > 3 || error != std::errc() || end != part.data() + part.size() || value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
        if (rest.empty())
            return false;
    }
    return parts == 4;
}

BackendConfig parseConfig(std::string_view text, std::string *warnings)
{
    BackendConfig config;
    int lineNumber = 0;
    // Lines count from 1, blank ones and comments included. Each warning ends in a newline, which
    // is where loadConfig splits them.
    const auto warn = [&](std::string_view what) {
        if (warnings)
            warnings->append("line ").append(std::to_string(lineNumber)).append(": ").append(what).append("\n");
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline gives npos, and the whole rest is consumed; otherwise the
        // loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            warn("no \"=\", ignored");
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
        if (key != "max_job_bytes") {
            warn("unknown key, ignored");
            continue;
        }
        // "16M" becomes 16 times 1048576, or 16777216. A bare "M" leaves an empty value and "16 M"
        // a trailing space, and both are refused below.
        std::uint64_t multiplier = 1;
        if (!value.empty()) {
            switch (value.back()) {
            case 'K': case 'k': multiplier = std::uint64_t(1) << 10; break;
            case 'M': case 'm': multiplier = std::uint64_t(1) << 20; break;
            case 'G': case 'g': multiplier = std::uint64_t(1) << 30; break;
            default: break;
            }
            if (multiplier != 1)
                value.remove_suffix(1);
        }
        std::uint64_t number = 0;
        const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The limit is divided rather than the number multiplied, since the product could wrap
        // around. With G the largest number accepted is 17179869183. A refused line keeps what an
        // earlier one set.
        if (value.empty() || error != std::errc() || last != value.data() + value.size() || number == 0
            || number > std::numeric_limits<std::uint64_t>::max() / multiplier) {
            warn("max_job_bytes needs a positive number of bytes (K, M or G allowed), ignored");
            continue;
        }
        config.maxJobBytes = number * multiplier;
    }
    return config;
}

std::string unappliedLayout(const JobOptions &options, std::string_view copies, std::string_view contentType)
{
    struct Asked {
        std::string_view name;
        std::string_view neutral; // the value that asks for nothing
        bool onlyForDocuments;    // text is laid out, and so oriented and fitted, by CUPS itself
    };
    // The order here is the order of the words returned. Copies "2" with number-up "4" gives
    // "copies=2 number-up=4". An orientation of 3 is portrait in IPP and asks for nothing.
    static constexpr Asked layout[] = {
        {"page-ranges", "", false},     {"page-set", "all", false},       {"number-up", "1", false},
        {"landscape", "false", true},   {"orientation-requested", "3", true}, {"fit-to-page", "false", true},
        {"fitplot", "false", true},
    };
    // An unknown, empty type counts as a document, so orientation and fitting are then reported as
    // well.
    const bool document = !contentType.starts_with("text/");
    std::string words;
    const auto add = [&words](std::string_view name, std::string_view value) {
        if (!words.empty())
            words += ' ';
        words.append(name).append("=").append(value);
    };
    if (!copies.empty() && copies != "1")
        add("copies", copies);
    for (const Asked &asked : layout) {
        if (asked.onlyForDocuments && !document)
            continue;
        const std::optional<std::string> value = optionValue(options, asked.name);
        if (value && !value->empty() && *value != asked.neutral)
            add(asked.name, *value);
    }
    return words;
}

} // namespace tolvaran::backend
