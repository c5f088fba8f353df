// Settings files come from other people: whatever bytes one holds, loading either fails with no
// records or yields only values the record store accepts, and never crashes.
#include "store/settingsfilestore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The comma expression installs the silent handler and yields true, so the static initialiser
    // does this on the first run only.
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    // One folder serves the whole process; each run overwrites the same file in it.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.tolvaran-settings"));
    {
        // The block closes the file, flushing buffered bytes to disk before the store reads it.
        // Truncation matters too: a 10-byte input after a 100-byte one would otherwise keep 90 old
        // bytes.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const ManagedObjectModel &model = ManagedObjectModel::destinations();
    SettingsFileStore store(path, model);
    QList<StoredRecord> records;
    Error error;
    if (!store.load(records, &error)) {
        // A refused file must leave no partial records behind and must say why.
        if (!records.isEmpty() || error.failureReason.isEmpty())
            std::abort();
        return 0;
    }
    for (const StoredRecord &record : records) {
        const EntityDescription *entity = model.entity(record.entity);
        if (!entity)
            std::abort();
        for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
            const AttributeDescription *attribute = entity->attribute(it.key());
            if (!attribute || !attributeValue(*attribute, it.value()))
                std::abort();
        }
    }
    // Nothing is added to the changes, so this checks that a file which loaded also accepts an
    // empty save.
    StoreChanges changes;
    if (!store.save(changes, &error))
        std::abort();
    return 0;
}
