// Job-information files are written by whoever prints: any content parses into trimmed, non-empty
// keys and values, is read within its size cap, and always yields a job title.
#include "intake/jobinfo.h"
#include "foundation/string_ext.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <sys/mman.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariantMap info = parse_info(bytes);
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const QString value = it.value().toString();
        if (it.key().isEmpty() || value.isEmpty() || it.key().contains(u'\n') || value.contains(u'\n')
            || trim(it.key()) != it.key() || trim(value) != value || it.key().contains(u'='))
            std::abort();
    }
    // Through a descriptor, as spool files are read.
    const int fd = memfd_create("info", 0);
    if (fd >= 0) {
        if (::write(fd, data, size) == ssize_t(size)) {
            ::lseek(fd, 0, SEEK_SET);
            const QByteArray text = read_info_text(fd);
            if (text.size() > maxInfoFileBytes || !bytes.startsWith(text))
                std::abort();
        }
        ::close(fd);
    }
    const QVariantMap context = job_context(QString::fromUtf8(bytes.left(64)), info);
    if (!context.contains(QStringLiteral("TITLE")))
        std::abort();
    return 0;
}
