/*
 * Feeds archives built in memory to the extractor and compares the status, the reason, the
 * reported names and what lies on disk afterwards. Each test row starts with an empty staging
 * folder inside one temporary root that lasts for the whole run. After the row, cleanup() looks
 * for anything that appeared beside the staging folder. Most archives come from the zip builder,
 * while the one with false sizes is put together byte by byte here. Success, Refused for archives
 * that break a rule and Unreadable for ones that cannot be read or written out are kept apart
 * throughout.
 */
#include <QtTest>

#include "workflows/archiveextraction.h"

#include "zipbuilder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <zlib.h>

#include <map>

namespace {

using namespace zip_test;

using Status = ExtractionResult::Status;

// Puts the lowest byte first, the order zip headers use: le(0x0314, 2) gives 0x14, then 0x03.
// Higher bytes that do not fit the count are dropped silently, so the value must fit.
QByteArray le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

// A hand-made zip of one deflated entry of zeros whose headers understate its size.
QByteArray understatedZip(qint64 actualBytes, quint32 declaredBytes)
{
    const QByteArray data(actualBytes, '\0');
    // deflate() is called once with Z_FINISH and no loop drains the output, so the buffer must
    // hold the complete stream from the start.
    QByteArray compressed(compressBound(uLong(data.size())) + 64, '\0');
    z_stream stream {};
    // Negative window bits make zlib write a raw deflate stream without its own header and
    // checksum, which is the form a zip entry holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(compressed.data());
    stream.avail_out = uInt(compressed.size());
    deflate(&stream, Z_FINISH);
    // The buffer was sized for the worst case. Cutting it to the bytes really produced matters
    // because its size goes into the headers and decides where the central directory starts.
    compressed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // The checksum is the true one for the full data, so the uncompressed size is the one false
    // statement in the headers and the archive cannot be rejected for a bad checksum.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    const QByteArray name("zeros");
    // Both the local header and the central directory contain this run of fields, so they agree on
    // the understated size and comparing them reveals nothing.
    const QByteArray common = le(20, 2) + le(0, 2) + le(8, 2) + le(0, 4) + le(crc, 4)
        + le(quint32(compressed.size()), 4) + le(declaredBytes, 4) + le(quint32(name.size()), 2) + le(0, 2);
    const QByteArray local = QByteArrayLiteral("PK\x03\x04") + common + name + compressed;
    const QByteArray central = QByteArrayLiteral("PK\x01\x02") + le(0x0314, 2) + common + le(0, 2) + le(0, 2)
        + le(0, 2) + le(0100644u << 16, 4) + le(0, 4) + name;
    // The central directory follows the single local entry directly, so its offset is the size of
    // that entry.
    return local + central + QByteArrayLiteral("PK\x05\x06") + le(0, 4) + le(1, 2) + le(1, 2)
        + le(quint32(central.size()), 4) + le(quint32(local.size()), 4) + le(0, 2);
}

// Lists one level, folders included. A folder cannot be read as a file and appears as
// "<unreadable>", so an unexpected subfolder makes the comparison fail. QDir::System brings in
// broken links and special files, and the map makes the comparison independent of listing order.
std::map<QString, QByteArray> contentsOf(const QString &folder)
{
    std::map<QString, QByteArray> contents;
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        contents[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>");
    }
    return contents;
}

using Contents = std::map<QString, QByteArray>;

} // namespace

// QtTest keeps column values in QVariant, which needs these declarations at global scope. Contents
// is an alias because the comma in the map type would split the macro's argument.
Q_DECLARE_METATYPE(QList<Entry>)
Q_DECLARE_METATYPE(Contents)
Q_DECLARE_METATYPE(ExtractionLimits)

class TestArchiveExtraction : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_stage;

    // Everything in the root but the staging folder: what an escaping entry would have made.
    QStringList outsideStage() const
    {
        QStringList names = QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("stage"));
        return names;
    }

private slots:
    // Runs before every data row as well, so no row sees files extracted by the one before.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_stage = m_root.filePath(QStringLiteral("stage"));
        QDir(m_stage).removeRecursively();
        QVERIFY(QDir().mkpath(m_stage));
    }

    // Also runs after a failed row. A test that puts its own files beside the staging folder must
    // therefore remove them before its first check that can return early.
    void cleanup() { QVERIFY(outsideStage().isEmpty()); }

    void flattensEntries_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<Contents>("expected");

        QTest::newRow("stored folders are dropped")
            << QList<Entry> {folderEntry("a/"), fileEntry("a/b/one.txt", "1"), fileEntry("two.txt", "2")}
            << Contents {{QStringLiteral("one.txt"), "1"}, {QStringLiteral("two.txt"), "2"}};
        // The earlier content is the longer one, so a file overwritten in place without being cut
        // would keep a tail of it.
        QTest::newRow("a later entry replaces an earlier one")
            << QList<Entry> {fileEntry("x/same", "first, and longer"), fileEntry("y/same", "second")}
            << Contents {{QStringLiteral("same"), "second"}};
        QTest::newRow("dot components") << QList<Entry> {fileEntry("./a/./f", "f")} << Contents {{QStringLiteral("f"), "f"}};
        // No component here is exactly "..", so a check that merely looked for two leading dots
        // would refuse valid names.
        QTest::newRow("dots that climb nothing")
            << QList<Entry> {fileEntry("...", "three dots"), fileEntry("..a", "two and a letter")}
            << Contents {{QStringLiteral("..."), "three dots"}, {QStringLiteral("..a"), "two and a letter"}};
        // A zip without entries succeeds with no files, unlike the zero-byte input in
        // reportsUnreadableArchives_data().
        QTest::newRow("empty archive") << QList<Entry> {} << Contents {};
    }

    void flattensEntries()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(Contents, expected);

        const ExtractionResult result = extractArchiveData(zipOf(entries), m_stage);
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QStringList names;
        for (const auto &[name, data] : expected)
            names << name;
        names.sort();
        // The extractor must report the flattened names in sorted order, with a replaced name
        // listed once.
        QCOMPARE(result.files, names);
        QCOMPARE(contentsOf(m_stage), expected);
    }

    // The rows all fit (stored & 0755) | 0600: 0777 loses the write bits of group and others and
    // gives 0755, 0000 gains owner access and gives 0600, and 04755 loses its special bit.
    void limitsPermissions_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("written");

        QTest::newRow("plain file") << 0644 << 0644;
        QTest::newRow("executable") << 0755 << 0755;
        QTest::newRow("private") << 0600 << 0600;
        QTest::newRow("unreadable even for us") << 0000 << 0600;
        QTest::newRow("writable for everybody") << 0777 << 0755;
        QTest::newRow("set-user-ID") << 04755 << 0755;
        QTest::newRow("set-group-ID and sticky") << 03775 << 0755;
    }

    void limitsPermissions()
    {
        QFETCH(int, stored);
        QFETCH(int, written);

        const ExtractionResult result = extractArchiveData(zipOf({fileEntry("tool", "#!/bin/sh\n", stored)}), m_stage);
        QVERIFY2(result.ok(), qPrintable(result.reason));
        struct stat info;
        // lstat() does not follow links, so a symbolic link in place of the file would fail the
        // regular-file check below.
        QCOMPARE(::lstat(QFile::encodeName(m_stage + QStringLiteral("/tool")).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        // The mask keeps the set-user-ID, set-group-ID and sticky bits in view, so a surviving one
        // makes the comparison fail.
        QCOMPARE(int(info.st_mode & 07777), written);
    }

    void refusesUnsafeArchives_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<ExtractionLimits>("limits");
        QTest::addColumn<QString>("reason");

        const ExtractionLimits defaults;
        // Placed ahead of the bad entry in several rows, so that a file has already been accepted
        // when the refusal comes and there is something to take back.
        const Entry good = fileEntry("good.txt", "fine");
        // A path inside the temporary root, so a file written there would be noticed by cleanup().
        const QByteArray outside = QFile::encodeName(m_root.filePath(QStringLiteral("outside")));

        QTest::newRow("parent folder") << zipOf({good, fileEntry("../x", "escaped")}) << defaults
                                       << QStringLiteral("The entry \"../x\" leads outside the package.");
        // Backslashes count as separators, which is why the reason shows the name with a forward
        // slash.
        QTest::newRow("parent folder, written with backslashes")
            << zipOf({fileEntry("..\\x", "escaped")}) << defaults
            << QStringLiteral("The entry \"../x\" leads outside the package.");
        QTest::newRow("absolute path") << zipOf({good, fileEntry(outside, "escaped")}) << defaults
                                       << QStringLiteral("The entry \"%1\" has an absolute path.").arg(QFile::decodeName(outside));
        QTest::newRow("climbing through a folder") << zipOf({fileEntry("a/../../x", "escaped")}) << defaults
                                                   << QStringLiteral("The entry \"a/../../x\" leads outside the package.");
        QTest::newRow("climbing folder entry") << zipOf({folderEntry("../d/")}) << defaults
                                               << QStringLiteral("The entry \"../d/\" leads outside the package.");
        // The name is altered after the zip is built, with the same number of bytes, so the sizes
        // and offsets in the headers still hold. The byte 0xff cannot occur in UTF-8 and is shown
        // as the replacement character.
        QTest::newRow("name that is no text") << zipOf({fileEntry("tool-.workflow", "x")}).replace("tool-", "tool\xff") << defaults
                                              << QStringLiteral("The entry \"tool\uFFFD.workflow\" has a name that is not plain text.");
        QTest::newRow("line break in a name") << zipOf({fileEntry("dir/a\nb", "x")}) << defaults
                                              << QStringLiteral("The entry \"dir/a\nb\" has a name that is not plain text.");
        QTest::newRow("symbolic link") << zipOf({good, symlinkEntry("link", outside)}) << defaults
                                       << QStringLiteral("The entry \"link\" is a symbolic link.");
        QTest::newRow("character device") << withCentralMode(zipOf({good, fileEntry("tty", "x")}), 1, 020644) << defaults
                                          << QStringLiteral("The entry \"tty\" is a device, FIFO or socket, not a file.");
        QTest::newRow("block device") << withCentralMode(zipOf({fileEntry("disk", "x")}), 0, 060644) << defaults
                                      << QStringLiteral("The entry \"disk\" is a device, FIFO or socket, not a file.");
        QTest::newRow("socket") << withCentralMode(zipOf({fileEntry("sock", "x")}), 0, 0140644) << defaults
                                << QStringLiteral("The entry \"sock\" is a device, FIFO or socket, not a file.");
        // One byte over the limit, the smallest size that has to be refused.
        const Entry bomb = zerosEntry("zeros", kPackageMaxEntryBytes + 1);
        QTest::newRow("entry past the limit") << zipOf({good, bomb}) << defaults
                                              << QStringLiteral("The entry \"zeros\" expands to more than 64 MiB.");
        // The headers declare 10 bytes while 3 MiB come out, so the 1 MiB limit has to be applied
        // to the bytes produced. A check of the declared size would let this entry pass.
        QTest::newRow("understated entry past the limit")
            << understatedZip(3 * 1024 * 1024, 10) << ExtractionLimits {1024 * 1024, 4 * 1024 * 1024, 10}
            << QStringLiteral("The entry \"zeros\" expands to more than 1 MiB.");
        QList<Entry> many;
        // Each part is exactly as large as the entry limit allows, and three of them just fill the
        // total of 3 MiB. The fourth goes over it, so this row reaches the total limit and not the
        // one for entries.
        for (int i = 0; i < 4; ++i) {
            many << zerosEntry("part" + QByteArray::number(i), 1024 * 1024);
        }
        QTest::newRow("total past the limit") << zipOf(many) << ExtractionLimits {1024 * 1024, 3 * 1024 * 1024, 10}
                                              << QStringLiteral("The package expands to more than 3 MiB.");
        QList<Entry> crowd;
        // The <= yields one entry more than allowed, 1001 for the limit of 1000.
        for (int i = 0; i <= kPackageMaxEntries; ++i)
            crowd << fileEntry("f" + QByteArray::number(i), "x");
        QTest::newRow("too many entries") << zipOf(crowd) << defaults
                                          << QStringLiteral("The package holds more than 1000 entries.");
    }

    void refusesUnsafeArchives()
    {
        QFETCH(QByteArray, archive);
        QFETCH(ExtractionLimits, limits);
        QFETCH(QString, reason);

        const ExtractionResult result = extractArchiveData(archive, m_stage, limits);
        QCOMPARE(result.status, Status::Refused);
        QCOMPARE(result.reason, reason);
        QVERIFY(result.files.isEmpty());
        // What was written before the unsafe entry is taken back.
        QCOMPARE(contentsOf(m_stage), Contents {});
    }

    // Zip has no hard links, and libarchive reads a FIFO entry's bytes as a file: either arrives as
    // an ordinary file of its own, linked to nothing.
    void linksAndFifosArriveAsPlainFiles_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QByteArray>("content");

        QTest::newRow("hard link") << zipOf({fileEntry("target", "data"), hardlinkEntry("entry", "target")}) << QByteArray();
        QTest::newRow("FIFO") << withCentralMode(zipOf({fileEntry("target", "data"), fileEntry("entry", "piped")}), 1, 010644)
                              << QByteArray("piped");
    }

    void linksAndFifosArriveAsPlainFiles()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QByteArray, content);

        const ExtractionResult result = extractArchiveData(archive, m_stage);
        QVERIFY2(result.ok(), qPrintable(result.reason));
        struct stat info;
        // This must come before the content check: the hard link row expects empty content, and
        // looking up an absent name in the map would give empty content too.
        QCOMPARE(::lstat(QFile::encodeName(m_stage + QStringLiteral("/entry")).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(int(info.st_nlink), 1);
        QCOMPARE(contentsOf(m_stage)[QStringLiteral("entry")], content);
    }

    void reportsUnreadableArchives_data()
    {
        QTest::addColumn<QByteArray>("archive");

        const QByteArray valid = zipOf({fileEntry("one", QByteArray(4096, 'a')), fileEntry("two", QByteArray(4096, 'b'))});
        QTest::newRow("not a zip") << QByteArray("%PDF-1.4\nthis is no archive\n");
        QTest::newRow("empty file") << QByteArray();
        // A zip's central directory lies at its end, so the first half has lost it.
        QTest::newRow("truncated") << valid.left(valid.size() / 2);
        QByteArray damaged = valid;
        damaged.replace(40, 8, QByteArray(8, '\xff')); // inside the first entry's deflated data
        QTest::newRow("damaged data") << damaged;
    }

    void reportsUnreadableArchives()
    {
        QFETCH(QByteArray, archive);

        const ExtractionResult result = extractArchiveData(archive, m_stage);
        QCOMPARE(result.status, Status::Unreadable);
        QVERIFY(!result.reason.isEmpty());
        QCOMPARE(contentsOf(m_stage), Contents {});
    }

    // An entry may replace an earlier one from the same archive, but not a file that was in the
    // folder before. The entry "new" comes first, so it has to be removed again once "keep"
    // clashes, while the existing file stays as it was.
    void keepsWhatWasInTheFolder()
    {
        QFile existing(m_stage + QStringLiteral("/keep"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();

        const ExtractionResult result = extractArchiveData(zipOf({fileEntry("new", "n"), fileEntry("keep", "theirs")}), m_stage);
        QCOMPARE(result.status, Status::Unreadable);
        QCOMPARE(contentsOf(m_stage), (Contents {{QStringLiteral("keep"), "mine"}}));
    }

    void readsPackageFiles()
    {
        // The package lies beside the staging folder, not in it, so it does not show up among the
        // extracted files.
        const QString package = m_stage + QStringLiteral("/../package.zip");
        {
            // The inner scope closes the file, and so flushes it, before the extractor opens it by
            // name.
            QFile file(package);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(zipOf({fileEntry("dir/readme", "hello")}));
        }
        const ExtractionResult result = extractArchive(package, m_stage);
        // Removed ahead of the checks, because a failing one returns at once and cleanup() would
        // then report the package as well.
        QFile::remove(package);
        QVERIFY2(result.ok(), qPrintable(result.reason));
        QCOMPARE(contentsOf(m_stage), (Contents {{QStringLiteral("readme"), "hello"}}));
    }

    void refusesPackagesThatAreNoFiles()
    {
        const QString fifo = m_root.filePath(QStringLiteral("fifo.tolplugin"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Opening the FIFO would wait for a writer forever.
        const ExtractionResult fromFifo = extractArchive(fifo, m_stage);
        QFile::remove(fifo);
        QCOMPARE(fromFifo.status, Status::Unreadable);
        QCOMPARE(extractArchive(m_root.filePath(QStringLiteral("missing.tolplugin")), m_stage).status, Status::Unreadable);
        QCOMPARE(extractArchive(m_stage, m_stage).status, Status::Unreadable);
    }
};

// Nothing here needs a window system, so the test runs with a plain core application and no
// display.
QTEST_GUILESS_MAIN(TestArchiveExtraction)
#include "tst_archiveextraction.moc"
