// Splitting takes pasted and received text with caller-chosen separators: any text and separator set
// must split without crashing, and the tokens must account for every code unit of the input.
#include "foundation/string_ext.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Any code units, from byte pairs (the separators).
QString unitsFrom(const uint8_t *data, size_t size)
{
    QString s;
    for (size_t i = 0; i + 1 < size; i += 2)
        s.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: how many of the following code units are separators; 255 means "absent" (the default set).
    const size_t separatorCount = data[0];
    const bool absent = separatorCount == 255;
    const size_t separatorBytes = absent ? 0 : std::min(size - 1, separatorCount * 2);
    QString separators = absent ? QString() : unitsFrom(data + 1, separatorBytes);
    if (!absent && separators.isNull())
        separators = QStringLiteral("");
    const QString effective = absent ? QStringLiteral("\n\t ") : separators;
    // One code unit per byte; bytes 0 to 7 stand for the separator of that position, so separators
    // occur in the text however exotic they are.
    QString text;
    for (size_t i = 1 + separatorBytes; i < size; ++i) {
        const uint8_t b = data[i];
        text.append(b < 8 && b < effective.size() ? effective.at(b) : QChar(char16_t(b)));
    }
    const auto isSeparator = [&](QChar c) { return effective.contains(c); };

    const QStringList plain = splitUsing(text, separators, false);
    const QStringList inclusive = splitUsing(text, separators, true);
    require(split(text, separators) == plain);

    // Plain tokens: never empty, free of separators, and together the input without its separators.
    QString joined;
    for (const QString &t : plain) {
        require(!t.isEmpty());
        require(std::none_of(t.begin(), t.end(), isSeparator));
        joined += t;
    }
    QString withoutSeparators = text;
    withoutSeparators.removeIf(isSeparator);
    require(joined == withoutSeparators);

    // Inclusive tokens: the input itself, in order; each is one separator or a separator-free run,
    // and two runs never touch (they would have been one token).
    QString whole;
    QStringList runs;
    bool previousWasRun = false;
    for (const QString &t : inclusive) {
        require(!t.isEmpty());
        const bool single = t.size() == 1 && isSeparator(t.at(0));
        if (!single) {
            require(std::none_of(t.begin(), t.end(), isSeparator));
            require(!previousWasRun);
            runs.append(t);
        }
        previousWasRun = !single;
        whole += t;
    }
    require(whole == text);
    require(runs == plain);
    return 0;
}
