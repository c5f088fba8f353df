#pragma once

#include <QString>
#include <QVariantList>

// printf-style formatting over QVariant arguments, as the system's path and message formats are
// written: "%@" stands for an argument's text form, "%%" for a percent sign, and the C conversions
// (d i u o x X c s f F e E g G with flags, width, precision, length modifiers and "n$" positions)
// format the argument converted to that type. A conversion without an argument left produces
// nothing; an unknown conversion is copied literally. Never reads beyond the argument list.
QString stringWithFormat(const QString &format, const QVariantList &arguments);

// The text form of a value as "%@" shows it: texts as they are, numbers in decimal, URLs in full,
// lists and dictionaries in a readable parenthesised form, null values as "(null)".
QString textForm(const QVariant &value);
