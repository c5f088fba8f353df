#pragma once

#include <span>
#include <string_view>

// One named character reference of HTML and the UTF-16 code it stands for.
struct HtmlEntity
{
    std::u16string_view entity; // with its "&" and ";", e.g. u"&amp;"
    char16_t code;
};

// Every HTML 4.01 named character reference plus "&apos;" (253 pairs), sorted by code ascending
// so that a code can be found by bisection; codes are unique.
std::span<const HtmlEntity> fullHtmlEntities();

// The 33 references that matter in markup (the HTML 4.01 special set plus "&apos;"), sorted by code
// ascending; each pair is also in fullHtmlEntities().
std::span<const HtmlEntity> markupHtmlEntities();

// The pair whose code is `code`, found by bisection in a table sorted by code; nullptr when absent.
const HtmlEntity *findHtmlEntity(std::span<const HtmlEntity> table, char16_t code);
