#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// A parser for multipart form bodies (RFC 7578). Every access stays inside the given bytes, whatever
// they hold: the bodies come from the network.
//
// Result of the dictionary forms: one entry per complete part, keyed by the part's 1-based position in
// decimal ("1", "2", …). A part whose headers have neither "Content-Type" nor "filename" is a plain field:
// its value is the body as text (QString). Any other part, and a plain field whose body is not valid
// UTF-8, is a QVariantMap of its headers and parameters (QString values, see parseHeaders) plus "data",
// the body bytes (QByteArray), which replaces a header of that name.
// A part's headers end at the first blank line (CR LF CR LF) after the CR LF of its boundary line, so a
// part without headers has none of its own (RFC 7578 §4.2 gives every part a Content-Disposition).
// A part with no blank line before the next boundary is skipped; its position number stays unused, so
// the parts after it keep theirs. Parsing stops, returning what it has, at the first part with no blank
// line anywhere after its start (the last 4 bytes of the data aside). A part is complete only when the
// next boundary follows it; bytes before the first boundary and after the last are ignored.

// The parts of data, taking its first line (up to the first CR, or all bytes) as the boundary.
QVariantMap multipartDictionary(const QByteArray &data);

// The parts of data separated by boundary, which includes its leading "--" (the Content-Type parameter
// with "--" in front); an empty boundary finds no parts.
QVariantMap multipartDictionaryWithBoundary(const QByteArray &data, const QString &boundary);

// The values of multipartDictionary(data) in the order of their positions.
QVariantList multipartArray(const QByteArray &data);

// The header names and parameters of one part's header text: each name runs to the next ":" or "=", its
// value (double quotes around it dropped) to the next ";", CR LF or the end. Names and values are read as
// UTF-8, or byte for byte as Latin-1 where they are not valid UTF-8; text after the last ":" or "=" that
// has none is dropped; a later entry of the same name replaces an earlier one.
QVariantMap parseHeaders(const QByteArray &headerText);
