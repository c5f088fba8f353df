// Predicate texts come from settings, records, settings files and scripts: any input must parse or be
// refused without crashing or exhausting the stack, and what parses must write itself back as text that
// parses again and means the same.
#include "foundation/predicate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

QVariantMap fixture()
{
    return {
        {QStringLiteral("name"), QStringLiteral("Copy to Desktop")},
        {QStringLiteral("recid"), QStringLiteral("copy_to_desktop")},
        {QStringLiteral("type"), QStringLiteral("F")},
        {QStringLiteral("order"), 2},
        {QStringLiteral("in_menu"), true},
        {QStringLiteral("ratio"), 1.5},
        {QStringLiteral("accented"), QStringLiteral("Café Crème")},
        {QStringLiteral("tags"), QStringList {QStringLiteral("pdf"), QStringLiteral("desk")}},
        {QStringLiteral("list"), QVariantList {1, QStringLiteral("a"), QVariant()}},
        {QStringLiteral("created"), QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc())},
        {QStringLiteral("null"), QVariant::fromValue(nullptr)},
        {QStringLiteral("config"),
         QVariantMap {{QStringLiteral("output_dir"), QStringLiteral("file:///home/ana/Desktop")},
                      {QStringLiteral("level"), 3}}},
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    static const QVariantMap record = fixture();
    const KeyPathResolver resolve = elementResolver(record);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::shared_ptr<const Predicate> predicate = Predicate::parse(text);
    if (!predicate)
        return 0;

    const bool answer = predicate->evaluate(resolve);
    const QString written = predicate->text();
    // The written form may be longer than the input (" AND " for "&&"), so it can only be held to the
    // length limit when it fits.
    if (written.size() > kPredicateMaxLength)
        return 0;
    QString error;
    const std::shared_ptr<const Predicate> again = Predicate::parse(written, error);
    if (!again)
        __builtin_trap();
    if (again->evaluate(resolve) != answer)
        __builtin_trap();
    if (again->text() != written)
        __builtin_trap();
    return 0;
}
