/*
 * Expands printf-like format strings over a list of QVariant values. The main function walks the
 * format once, copying plain characters and parsing each directive into a small record that is
 * then rendered by kind. Objects and strings become text and are padded here, while numbers are
 * handed to the C library through a directive rebuilt from the parsed parts. A running index picks
 * the next argument unless the directive names a position, and every index is checked against the
 * list size before use.
 */
#include "foundation/stringformat.h"

#include <QUrl>

#include <cstdio>
#include <string>

namespace {

// Joins the items with ", " between the two brackets. The items themselves get no quotes or
// escapes, so "a" and "b" in round brackets give "(a, b)", and an empty list gives "()".
QString quotedItems(const QStringList &items, QChar open, QChar close)
{
    return open + items.join(QStringLiteral(", ")) + close;
}

// One parsed directive. A width or precision of -1 means that none was written, which differs from
// 0: "%.0f" sets the precision to 0, while "%f" leaves it at -1 and gets the C default.
struct Conversion {
    QString flags;
    int width = -1;
    int precision = -1;
    QString length;
    QChar type;
};

// Pads text conversions with spaces; numbers get their padding from snprintf instead. Width 5
// turns "ab" into "   ab", or into "ab   " with the "-" flag.
QString pad(const QString &text, const Conversion &conversion)
{
    // This also covers the unset width, as -1 is below every text size.
    if (conversion.width <= text.size())
        return text;
    const QString fill(conversion.width - text.size(), QLatin1Char(' '));
    return conversion.flags.contains(QLatin1Char('-')) ? text + fill : fill + text;
}

// Rebuilds a C directive from the parsed fields and lets snprintf do the work. The length modifier
// is chosen here to match the argument really passed, because a mismatch in a variadic call is
// undefined behaviour.
QString formatNumber(const Conversion &conversion, const QVariant &value)
{
    std::string directive = "%";
    directive += conversion.flags.toStdString();
    if (conversion.width >= 0)
        directive += std::to_string(conversion.width);
    if (conversion.precision >= 0)
        directive += "." + std::to_string(conversion.precision);

    const char type = conversion.type.toLatin1();
    // The directive is captured by reference because the branches below append the length and type
    // after this lambda is made. A copy would lack them.
    auto print = [&directive](auto number) {
        // The first pass only measures; the second writes into a buffer with one extra byte for
        // the terminating NUL. A size of 0 is legitimate: "%.0d" with the value 0 prints nothing.
        const int size = std::snprintf(nullptr, 0, directive.c_str(), number);
        if (size <= 0)
            return QString();
        std::string buffer(size_t(size) + 1, '\0');
        std::snprintf(buffer.data(), buffer.size(), directive.c_str(), number);
        return QString::fromLatin1(buffer.data(), size);
    };
    switch (type) {
    case 'd':
    case 'i':
        directive += "lld";
        return print(static_cast<long long>(value.toLongLong()));
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        directive += "ll";
        directive += type;
        // Negative values print in two's complement, as the C library would for an unsigned type.
        const auto number = value.metaType().id() == QMetaType::ULongLong
            ? value.toULongLong()
            : static_cast<unsigned long long>(value.toLongLong());
        return print(number);
    }
    default:
        directive += type;
        return print(value.toDouble());
    }
}

} // namespace

QString textForm(const QVariant &value)
{
    // Must come before the switch, so that an absent value reads "(null)" and not as an empty
    // text.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    switch (value.metaType().id()) {
    case QMetaType::QUrl:
        return value.toUrl().toString();
    // QVariant's own text for a bool is "true" or "false"; here it prints as a number.
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList items;
        // Each element goes through textForm again, so nested lists and maps keep their brackets:
        // a list of 1 and the list (2, 3) gives "(1, (2, 3))".
        for (const QVariant &item : value.toList())
            items << textForm(item);
        return quotedItems(items, QLatin1Char('('), QLatin1Char(')'));
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so the same map gives the same text each time.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << it.key() + QStringLiteral(" = ") + textForm(it.value());
        return quotedItems(items, QLatin1Char('{'), QLatin1Char('}'));
    }
    default:
        return value.toString();
    }
}

QString stringWithFormat(const QString &format, const QVariantList &arguments)
{
    QString out;
    out.reserve(format.size());
    qsizetype nextArgument = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;

    // Reads ASCII digits from pos and moves pos past them; returns -1 and leaves pos alone when
    // there are none. The value is held at 4096 at each step, so a long run of digits can neither
    // overflow the int nor ask for enormous padding: "99999" gives 4096.
    auto readNumber = [&](qsizetype &pos) {
        int number = 0;
        bool any = false;
        while (pos < n && format.at(pos).isDigit() && format.at(pos).unicode() < 128) {
            any = true;
            number = qMin(number * 10 + (format.at(pos).unicode() - '0'), 4096);
            ++pos;
        }
        return any ? number : -1;
    };

    while (i < n) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype pos = i + 1;
        if (pos < n && format.at(pos) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = pos + 1;
            continue;
        }

        Conversion conversion;
        qsizetype position = -1;
        {
            // Digits after "%" may be a position or a width, and only a following "$" tells. The
            // probe therefore reads ahead, and pos moves only on a match: "%2$@" sets position 1,
            // counted from zero, while "%05d" leaves pos at the "0" to be read as a flag.
            qsizetype probe = pos;
            const int number = readNumber(probe);
            if (number > 0 && probe < n && format.at(probe) == QLatin1Char('$')) {
                position = number - 1;
                pos = probe + 1;
            }
        }
        while (pos < n && QStringLiteral("-+ #0'").contains(format.at(pos))) {
            // The apostrophe is accepted but not passed on, so numbers print without digit
            // grouping.
            if (format.at(pos) != QLatin1Char('\''))
                conversion.flags += format.at(pos);
            ++pos;
        }
        // Supplies the values for "*". An argument beyond the list counts as an invalid QVariant,
        // whose toInt() is 0.
        auto takeArgument = [&]() -> QVariant {
            const qsizetype index = position >= 0 ? position : nextArgument++;
            return index < arguments.size() ? arguments.at(index) : QVariant();
        };
        // Stars take their arguments before the value does, width first. "%*.*f" with 8, 2 and
        // 3.14159 uses width 8 and precision 2, then prints "    3.14".
        if (pos < n && format.at(pos) == QLatin1Char('*')) {
            conversion.width = qBound(0, takeArgument().toInt(), 4096);
            ++pos;
        } else {
            conversion.width = readNumber(pos);
        }
        if (pos < n && format.at(pos) == QLatin1Char('.')) {
            ++pos;
            if (pos < n && format.at(pos) == QLatin1Char('*')) {
                conversion.precision = qBound(0, takeArgument().toInt(), 4096);
                ++pos;
            } else {
                // A lone "." means precision 0, as in C, so the -1 for no digits is raised to 0.
                conversion.precision = qMax(0, readNumber(pos));
            }
        }
        // Modifiers are skipped over to reach the type letter. They don't narrow the value, since
        // formatNumber sets its own length: "%hd" prints 70000 in full.
        while (pos < n && QStringLiteral("hlqLzjt").contains(format.at(pos)))
            conversion.length += format.at(pos++);
        // The format ended inside a directive, so its text is copied as written: "50%5" stays
        // "50%5".
        if (pos >= n) {
            out += format.mid(start);
            break;
        }
        conversion.type = format.at(pos);
        i = pos + 1;

        // A type outside ASCII becomes NUL, which matches no case and falls to the literal copy.
        const char type = conversion.type.unicode() < 128 ? conversion.type.toLatin1() : '\0';
        switch (type) {
        case '@':
        case 's': {
            const qsizetype index = position >= 0 ? position : nextArgument++;
            if (index >= arguments.size())
                break;
            // Only "s" applies the precision, as a maximum length: "%.3s" cuts "folder" to "fol".
            // The two also differ for an invalid value, which is "(null)" with "@" and empty with
            // "s".
            QString text = type == '@' ? textForm(arguments.at(index)) : arguments.at(index).toString();
            if (type == 's' && conversion.precision >= 0)
                text.truncate(conversion.precision);
            out += pad(text, conversion);
            break;
        }
        case 'c': {
            const qsizetype index = position >= 0 ? position : nextArgument++;
            if (index >= arguments.size())
                break;
            const QVariant &argument = arguments.at(index);
            // A string gives its first character; anything else is read as a UTF-16 code unit, so
            // 65 prints "A".
            const QString text = argument.metaType().id() == QMetaType::QString
                ? argument.toString().left(1)
                : QString(QChar(char16_t(argument.toUInt())));
            out += pad(text, conversion);
            break;
        }
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
            const qsizetype index = position >= 0 ? position : nextArgument++;
            if (index >= arguments.size())
                break;
            out += formatNumber(conversion, arguments.at(index));
            break;
        }
        default:
            // From the percent sign up to and including the unknown letter, since i already stands
            // behind it.
            out += format.mid(start, i - start);
            break;
        }
    }
    return out;
}
