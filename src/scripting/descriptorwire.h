#pragma once

#include "scripting/aedescriptor.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

// Descriptors across the boundary to script children: as command-line arguments going out, and
// as typed lines on standard output coming back. A result is one descriptor written as lines
// "TYPE:PAYLOAD" (TYPE exactly four characters):
//   utxt:TEXT / utf8:TEXT   text, with the escapes \\ \n \r \t
//   long:N  shor:N  magn:N  integers (32-bit signed, 16-bit signed, 32-bit unsigned), decimal
//   true:  fals:  bool:0  bool:1
//   ldt :DATE               ISO 8601 date-time with Z or ±HH:MM, whole seconds, years 0001–9999
//   alis:PATH               an absolute path, taken literally
//   null:                   the null descriptor
//   list:N                  followed by its N item descriptors
//   reco:N                  followed by N pairs of a key line and a value descriptor; the key line
//                           "utxt:KEY" adds a user field, "keyw:ABCD" a keyword field
// with an optional final newline.

namespace descriptor_wire {
// Longest standard output a result may take.
constexpr qsizetype maxResultBytes = 1024 * 1024;
// Deepest nesting of lists and records in a result; the outermost counts as 1.
constexpr int maxNestingDepth = 32;
} // namespace descriptor_wire

// The argv items for a handler's argument list: lists spliced in place, recursively; records as
// alternating key and value (user fields by their key text, keyword fields by their four
// characters); texts as they are; integers in decimal; booleans as 1 or 0; dates as
// YYYY-MM-DDTHH:MM:SSZ (UTC); everything else as the empty string.
QStringList argumentsForDescriptor(const AEDescriptor &argumentList);

// The descriptor that a non-empty standard output holds; nullopt for anything else (empty input
// included).
std::optional<AEDescriptor> parseResultLines(const QByteArray &output);

// The lines for a descriptor, ending in a newline; parseResultLines reads back an equal
// descriptor for whatever it produced itself. Descriptors with no line form (other types,
// malformed data, dates out of range, paths with line breaks) are written as "null:"; a record's
// user-field list is written as user fields when it is a non-empty list of 'utxt' keys and their
// values, else as the keyword field 'usrf'.
QByteArray resultLines(const AEDescriptor &descriptor);
