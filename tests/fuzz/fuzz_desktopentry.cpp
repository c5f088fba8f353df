// Desktop entries come from any package or download in a data folder: any bytes must parse without
// crashing, and a file name handed to the entry's command line must never change the command line's
// shape. Compared with a plain file name, the hostile one may only take that name's place inside the
// same arguments.
#include "platform/desktopentry.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

void require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Both names carry a byte the comparison reserves, so an Exec line never spells them itself.
const QString plainPath = QStringLiteral("/tmp/\x01plain.pdf");
const QString hostilePath = QStringLiteral("/tmp/\x01 \"$(touch x)\" `id` %f %U \\\" ;|&<>*?#~\n-rf 'q'.pdf");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(content, QStringLiteral("/apps/fuzz.desktop"));
    if (!entry)
        return 0;

    // The accessors decode whatever was stored.
    (void)entry->name();
    (void)entry->icon();
    (void)entry->hidden();
    (void)entry->mimeTypes();
    (void)entry->listValue(QStringLiteral("Categories"));
    (void)entry->localizedValue(QStringLiteral("Name"), QString::fromLatin1(content.left(12)));

    const QList<QUrl> remote{QUrl(QStringLiteral("https://example.org/a b.pdf"))};
    for (const QStringList &line : entry->commandLines({}) + entry->commandLines(remote)) {
        require(!line.isEmpty() && !line.front().isEmpty());
    }

    const QList<QStringList> plain = entry->commandLines({QUrl::fromLocalFile(plainPath)});
    const QList<QStringList> hostile = entry->commandLines({QUrl::fromLocalFile(hostilePath)});
    if (content.contains('\x01'))
        return 0;
    require(plain.size() == hostile.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        require(!plain.at(i).isEmpty() && !plain.at(i).front().isEmpty());
        require(plain.at(i).size() == hostile.at(i).size());
        qsizetype occurrences = 0;
        for (qsizetype j = 0; j < plain.at(i).size(); ++j) {
            const QString &argument = plain.at(i).at(j);
            require(QString(argument).replace(plainPath, hostilePath) == hostile.at(i).at(j));
            occurrences += argument.count(plainPath);
        }
        // One file, at most once per command line, never as the program.
        require(occurrences <= 1);
        require(!plain.at(i).front().contains(plainPath));
    }
    return 0;
}
