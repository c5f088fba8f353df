// HTML and XML unescaping read text from pages and feeds: any UTF-16 text must decode without crashing
// or reading out of bounds, and decoding what the escapers produced must give the original back.
#include "foundation/string_ext.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool isAscii(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 128; });
}

bool hasUnpairedSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (s.at(i).isSurrogate())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte picks the reading: even gives byte pairs (any code unit), odd one character per byte
    // (dense in "&", "#", ";" and digits, so entities are found quickly).
    QString text;
    if (data[0] % 2 == 0) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    } else {
        for (size_t i = 1; i < size; ++i)
            text.append(QChar(char16_t(data[i])));
    }

    const QString unescaped = stringByUnescapingFromHTML(text);
    require(unescaped.size() <= text.size());
    if (!text.contains(QLatin1Char('&')))
        require(unescaped == text);

    // Every "&" the escapers write starts a reference of 4 to 10 code units that ends before the next
    // "&"; only U+FFFF has no numeric form the unescaper accepts.
    require(stringByUnescapingFromHTML(stringByEscapingForHTML(text)) == text);
    const QString ascii = stringByEscapingForAsciiHTML(text);
    require(isAscii(ascii));
    if (!text.contains(QChar(0xFFFF)))
        require(stringByUnescapingFromHTML(ascii) == text);

    require(decodeXML(text).size() <= text.size());
    require(decodeXML(XMLEncodedString(text)) == text);

    const QString decoded = decodeURL(text);
    require(decoded.isNull() || decoded.size() <= text.size());
    if (!hasUnpairedSurrogate(text))
        require(decodeURL(URLEncodedString(text)) == text);
    return 0;
}
