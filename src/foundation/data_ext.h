#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Operations on byte buffers: digests, text decoding, zlib and gzip compression.
// Compression results are std::nullopt ("nil") on failure, so an empty result stays distinguishable.

// Largest output the inflaters produce by default (1 GiB): a few kilobytes of hostile input can
// otherwise expand to gigabytes; a stream that would inflate to more gives std::nullopt.
inline constexpr qsizetype kMaxInflatedSize = qsizetype(1) << 30;

// MD5 of all the bytes as 32 lower-case hexadecimal digits.
QString md5HexDigest(const QByteArray &data);

// The bytes decoded as UTF-8 (a BOM is kept as U+FEFF); a null QString when they are not valid UTF-8
// (bad or truncated sequences, overlong forms, surrogates, code points beyond U+10FFFF).
QString UTF8String(const QByteArray &data);

// The bytes as a zlib stream (default level and window); empty input comes back as it came.
std::optional<QByteArray> zlibDeflate(const QByteArray &data);

// The bytes as a gzip stream (default level, window bits 31, memory level 8); empty input comes back as it came.
std::optional<QByteArray> gzipDeflate(const QByteArray &data);

// The bytes of one zlib stream; nullopt when truncated, damaged, needing a dictionary or longer than maxSize.
// Bytes after the end of the stream are ignored; empty input comes back as it came.
std::optional<QByteArray> zlibInflate(const QByteArray &data, qsizetype maxSize = kMaxInflatedSize);

// Like zlibInflate, but accepts a gzip or a zlib stream (detected from its header); only the first gzip
// member is read.
std::optional<QByteArray> gzipInflate(const QByteArray &data, qsizetype maxSize = kMaxInflatedSize);
