// The multipart parser on arbitrary bytes: with the first line as boundary, with a boundary taken from
// the input, and the header parser alone.
#include "foundation/multipart.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkParts(const QVariantMap &parts, const QByteArray &data)
{
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        bool isNumber = false;
        if (it.key().toLongLong(&isNumber) < 1 || !isNumber)
            std::abort();
        const QVariant &value = it.value();
        if (value.typeId() == QMetaType::QString)
            continue;
        if (value.typeId() != QMetaType::QVariantMap)
            std::abort();
        const QVariant body = value.toMap().value(QStringLiteral("data"));
        if (body.typeId() != QMetaType::QByteArray || body.toByteArray().size() > data.size())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));

    const QVariantMap parts = multipartDictionary(input);
    checkParts(parts, input);
    if (multipartArray(input).size() != parts.size())
        std::abort();

    // First byte: the boundary's length; then the boundary; the rest is the body.
    if (!input.isEmpty()) {
        const qsizetype boundaryLength = std::min<qsizetype>(quint8(input.at(0)) % 32, input.size() - 1);
        const QString boundary = QString::fromUtf8(input.sliced(1, boundaryLength));
        const QByteArray body = input.sliced(1 + boundaryLength);
        checkParts(multipartDictionaryWithBoundary(body, boundary), body);
    }

    parseHeaders(input);
    return 0;
}
