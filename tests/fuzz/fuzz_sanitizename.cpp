// Job titles and file names come from any program that prints: whatever they hold, the delivered
// name is one usable file name inside the target folder.
#include "delivery/copyfileprocessor.h"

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
    if (size < 1)
        return 0;
    // The first byte picks the pattern; the rest splits into a title and a job file name.
    static const QString patterns[] = {QString(), QStringLiteral("%t.pdf"), QStringLiteral("Output-%t"),
                                       QStringLiteral("%u-%h-%t.%t")};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = text.indexOf(QChar(u'\n'));
    const QString title = cut < 0 ? text : text.left(cut);
    const QString jobName = cut < 0 ? text : text.mid(cut + 1);

    CopyFileProcessor processor;
    processor.setName_pattern(patterns[data[0] % 4]);
    processor.setContext({{QStringLiteral("TITLE"), title}, {QStringLiteral("USER"), jobName}});
    const QString name = processor.sanitizeName(jobName);
    const QByteArray bytes = name.toUtf8();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || bytes.contains('\0') || bytes.size() > CopyFileProcessor::maxFileNameBytes)
        __builtin_trap();
    return 0;
}
