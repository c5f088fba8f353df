#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Property lists: Apple's XML format ("plist version 1.0"), read and written, and its binary form
// ("bplist00"), read only.
//
// Types: dict ↔ QVariantMap, array ↔ QVariantList, string ↔ QString, integer ↔ qlonglong (qulonglong
// above INT64_MAX), real ↔ double, true/false ↔ bool, date ↔ QDateTime in UTC (whole seconds, as the
// format stores them), data ↔ QByteArray.

// Containers nested deeper than this are refused, on reading and on writing.
inline constexpr int kPropertyListMaxDepth = 512;

// Files larger than this are refused by readPropertyListFile.
inline constexpr qint64 kPropertyListMaxFileSize = 64 * 1024 * 1024;

// The value held by an XML or binary property list; an invalid QVariant and one log line when malformed.
QVariant propertyListFromData(const QByteArray &data);

// The XML document for value, byte for byte as macOS writes it (but for a carriage return in text, written
// "&#13;" so that it survives reading); empty and one log line when value holds something a property list
// cannot (an invalid QVariant, an object pointer, text with characters XML forbids).
QByteArray propertyListData(const QVariant &value);

// The value held by the file at path; invalid when it cannot be read, is too large or is malformed (one
// log line then), and invalid without a log line when the file does not exist.
QVariant readPropertyListFile(const QString &path);

// Writes value to path as an XML property list, atomically; false (and one log line) on failure.
bool writePropertyListFile(const QString &path, const QVariant &value);
