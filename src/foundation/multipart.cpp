#include "foundation/multipart.h"

#include "foundation/data_ext.h"

#include <algorithm>

namespace {

constexpr QByteArrayView kBlankLine("\r\n\r\n");

QString readText(QByteArrayView bytes)
{
    const QString text = UTF8String(bytes.toByteArray());
    return text.isNull() ? QString::fromLatin1(bytes) : text;
}

QVariant partValue(const QByteArray &headers, const QByteArray &body)
{
    QVariantMap fields = parseHeaders(headers);
    if (!fields.contains(QStringLiteral("Content-Type")) && !fields.contains(QStringLiteral("filename"))) {
        const QString text = UTF8String(body);
        if (!text.isNull())
            return text;
    }
    fields.insert(QStringLiteral("data"), body);
    return fields;
}

QVariantMap partsSeparatedBy(const QByteArray &data, const QByteArray &boundary)
{
    QVariantMap parts;
    if (boundary.isEmpty())
        return parts;

    const qsizetype size = data.size();
    // A part's blank line must lie wholly before the last 4 bytes of the data.
    const qsizetype blankLineLimit = size - 4;
    qsizetype previousEnd = -1;
    qsizetype blankLine = -1; // the last blank line found; reused while it lies after a part's start
    qsizetype position = 0;

    for (qsizetype occurrence = data.indexOf(boundary); occurrence >= 0;
         occurrence = data.indexOf(boundary, occurrence + boundary.size())) {
        if (previousEnd < 0) {
            previousEnd = occurrence + boundary.size();
            continue;
        }
        ++position;
        // The part starts after the CR LF that ends the previous boundary line.
        const qsizetype partStart = previousEnd + 2;
        previousEnd = occurrence + boundary.size();

        if (blankLine < partStart) {
            blankLine = -1;
            if (partStart <= blankLineLimit - 4) {
                const qsizetype found = data.indexOf(kBlankLine, partStart);
                if (found >= 0 && found + 4 <= blankLineLimit)
                    blankLine = found;
            }
            if (blankLine < 0)
                return parts;
        }
        const qsizetype bodyStart = blankLine + 4;
        // The CR LF in front of a boundary belongs to the delimiter, not to the body.
        const qsizetype bodyEnd = occurrence - 2;
        if (bodyStart > bodyEnd)
            continue; // the blank line belongs to a later part: this one has none
        parts.insert(QString::number(position),
                     partValue(data.sliced(partStart, blankLine - partStart),
                               data.sliced(bodyStart, bodyEnd - bodyStart)));
    }
    return parts;
}

} // namespace

QVariantMap multipartDictionary(const QByteArray &data)
{
    const qsizetype lineEnd = data.indexOf('\r');
    // The boundary's bytes are used as they are: turning them into text first could change them.
    return partsSeparatedBy(data, lineEnd < 0 ? data : data.first(lineEnd));
}

QVariantMap multipartDictionaryWithBoundary(const QByteArray &data, const QString &boundary)
{
    return partsSeparatedBy(data, boundary.toUtf8());
}

QVariantList multipartArray(const QByteArray &data)
{
    const QVariantMap parts = multipartDictionary(data);
    QList<std::pair<qlonglong, QVariant>> ordered;
    ordered.reserve(parts.size());
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        ordered.append({it.key().toLongLong(), it.value()});
    std::sort(ordered.begin(), ordered.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QVariantList values;
    values.reserve(ordered.size());
    for (const auto &entry : ordered)
        values.append(entry.second);
    return values;
}

QVariantMap parseHeaders(const QByteArray &headerText)
{
    QVariantMap headers;
    const QByteArrayView text(headerText);
    const qsizetype end = text.size();
    qsizetype start = 0;

    while (start < end) {
        qsizetype separator = start;
        while (separator < end && text[separator] != ':' && text[separator] != '=')
            ++separator;
        if (separator == end)
            break; // a name without a value: nothing more to read

        qsizetype valueStart = separator + 1;
        while (valueStart < end && text[valueStart] == ' ')
            ++valueStart;
        qsizetype valueEnd = valueStart;
        while (valueEnd < end && text[valueEnd] != ';'
               && !(text[valueEnd] == '\r' && valueEnd + 1 < end && text[valueEnd + 1] == '\n'))
            ++valueEnd;

        QByteArrayView value = text.sliced(valueStart, valueEnd - valueStart);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        headers.insert(readText(text.sliced(start, separator - start)), readText(value));

        start = valueEnd;
        if (start < end)
            start += text[start] == ';' ? 1 : 2;
        while (start < end && text[start] == ' ')
            ++start;
    }
    return headers;
}
