#pragma once

#include "scripting/aedescriptor.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Ordinary values and descriptors, both ways. Value kinds: numbers (every integer and real type,
// and bool), text (QString), dates (QDateTime), dictionaries (QVariantMap), lists (QVariantList,
// QStringList) and the null object (a QVariant holding nullptr). Anything else (QUrl, QByteArray
// …) has no descriptor. Nothing is the invalid QVariant.
//
// Dictionaries keep QVariantMap's (sorted) key order. A record's keyword field arrives under the
// keyword's 32-bit value as an integer number; QVariantMap keys are texts, so that number is
// written in decimal: a field 'pnam' arrives under "1886282093".

// The first matching kind: nothing → nothing; a number → 'long' (fractions dropped towards zero,
// reals beyond the 32-bit range saturated, wider integers cut to their low 32 bits, true → 1);
// text → 'utxt'; a valid date → 'ldt '; a dictionary → a record; a list → a list; the null object
// → a 'type' descriptor holding 'null'; anything else → nothing.
std::optional<AEDescriptor> Object2AppleEvent(const QVariant &value);

// A list descriptor of the elements that are numbers, texts, dates, lists or dictionaries, in
// order; other elements (the null object included) are left out without a gap.
AEDescriptor Array2AppleEvent(const QVariantList &list);

// A record whose user-field list holds each key (as text) and its value, in key order, for the
// values Array2AppleEvent keeps; other entries are left out. No keyword fields.
AEDescriptor Dictionary2AppleEvent(const QVariantMap &dictionary);

// By type: text types → QString; boolean types → bool; integer types → int; 'list' →
// AppleEvent2Array; 'reco' → AppleEvent2Dictionary; 'ldt ' → a UTC QDateTime; 'alis' → the file
// URL it resolves to, else nothing; every other type, 'null' included, and malformed data → nothing.
QVariant AppleEvent2Object(const AEDescriptor &descriptor);

// The descriptor coerced to a list (a single value becomes a one-item list), its items converted
// in order; items that convert to nothing are left out.
QVariantList AppleEvent2Array(const AEDescriptor &descriptor);

// The descriptor's record fields converted (empty for a non-record). The user-field list gives
// pairs (1, 2), (3, 4) …, stored when key and value both convert (keys that are texts as they
// are, integers and booleans as decimal text, other keys left out; an unpaired last key is
// ignored); another keyword gives its decimal value as key, stored when its value converts.
QVariantMap AppleEvent2Dictionary(const AEDescriptor &descriptor);
