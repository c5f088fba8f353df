// Variable expansion and the path and URL conversions take texts from settings, records and job
// files: any input must expand without crashing, hanging or reading out of bounds.
#include "foundation/globalenv.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariantMap store {{QStringLiteral("A"), QStringLiteral("${A}")}, {QStringLiteral("n"), 7}};
    const QString expanded = expandStr(text, store);
    // Expansion never rescans what it inserted, so a self-referencing value cannot loop.
    if (!text.contains(QLatin1String("${")) && expanded != text)
        __builtin_trap();

    f(text);
    f(text, {QStringLiteral("argument"), 3});
    u(text);
    return 0;
}
