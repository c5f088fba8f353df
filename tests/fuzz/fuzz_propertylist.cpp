// Reading arbitrary bytes never crashes; whatever is read writes back to a document that reads to the
// same value, and writing that value again gives the same bytes.
#include "foundation/propertylist.h"

#include <QDateTime>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// NaN equals NaN here; types must match exactly.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !same(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!same(la[i], lb[i]))
                return false;
        }
        return true;
    }
    case QMetaType::Double: {
        const double da = a.toDouble(), db = b.toDouble();
        return (std::isnan(da) && std::isnan(db)) || da == db;
    }
    default:
        return a == b;
    }
}

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &)
{
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Malformed input logs a line per run; printing them would slow the fuzzer to a crawl.
    qInstallMessageHandler(quietMessages);
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariant value = propertyListFromData(input);
    if (!value.isValid())
        return 0;
    const QByteArray xml = propertyListData(value);
    if (xml.isEmpty()) {
        // Only a binary list can hold text that XML cannot carry (control characters, lone surrogates).
        if (!input.startsWith("bplist"))
            std::abort();
        return 0;
    }
    const QVariant again = propertyListFromData(xml);
    if (!same(value, again))
        std::abort();
    if (propertyListData(again) != xml)
        std::abort();
    return 0;
}
