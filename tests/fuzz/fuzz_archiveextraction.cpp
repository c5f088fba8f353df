// The package extractor on arbitrary bytes: it must never crash, never write outside its folder,
// never leave anything behind when it fails, and never write more than the limits allow.
#include "workflows/archiveextraction.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Small limits, so that every limit is within reach of small inputs.
constexpr ExtractionLimits fuzzLimits {256 * 1024, 1024 * 1024, 16};

void check(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "invariant of line %d broken\n", line);
        std::abort();
    }
}
#define CHECK(condition) check((condition), __LINE__)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir root;
    CHECK(root.isValid());
    const QString folder = root.filePath(QStringLiteral("stage"));
    QDir(folder).removeRecursively();
    CHECK(QDir().mkpath(folder));

    const ExtractionResult result =
        extractArchiveData(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), folder, fuzzLimits);

    // Nothing beside the folder, and nothing but regular files inside it.
    CHECK(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
          == QStringList {QStringLiteral("stage")});
    const QFileInfoList written =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    CHECK(result.ok() == result.reason.isEmpty());
    if (!result.ok()) {
        CHECK(written.isEmpty() && result.files.isEmpty());
        return 0;
    }
    CHECK(written.size() == result.files.size());
    qint64 total = 0;
    for (const QFileInfo &info : written) {
        struct stat status;
        CHECK(::lstat(QFile::encodeName(info.filePath()).constData(), &status) == 0);
        CHECK(S_ISREG(status.st_mode));
        CHECK((status.st_mode & 07022) == 0);
        CHECK(status.st_size <= fuzzLimits.entryBytes);
        total += status.st_size;
    }
    CHECK(total <= fuzzLimits.totalBytes);
    return 0;
}
