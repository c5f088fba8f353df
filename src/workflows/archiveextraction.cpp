/*
 * Streams a zip archive through libarchive and writes its regular files into one open folder.
 * extractArchive() and extractArchiveData() differ mainly in how they open the reader; both hand
 * it, with the open status, to an Extraction, whose run() drives unpack(), unpackEntry() and
 * writeEntry() one entry at a time in archive order. The entries share a set of written names and
 * a running byte total: the set decides which file may be replaced and which files a failure
 * removes. The first step that does not return Extracted ends the run. An Extraction serves a
 * single run, since neither the set nor the total is ever reset.
 */
#include "workflows/archiveextraction.h"

#include "foundation/fileops.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Status = ExtractionResult::Status;

// Both the block size for reading the archive file and the buffer for unpacked data, so a count
// can pass its limit by at most one block before the loop in writeEntry() notices.
constexpr size_t readBlockSize = 64 * 1024;
// Entry names quoted in a reason are cut to this many characters, so an alert stays readable.
constexpr qsizetype quotedNameLimit = 120;

struct ArchiveDeleter
{
    // archive_read_free() also closes a reader that is still open, so no path needs a separate
    // close.
    void operator()(archive *handle) const { archive_read_free(handle); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// Owns one descriptor and closes it on destruction. Copying is deleted because two owners would
// close the same number twice, the second time perhaps hitting a file opened since.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes the descriptor; false when the close reported an error (a lost write).
    bool reset()
    {
        // The number is forgotten before the close, so the destructor or another reset() finds -1
        // and does not close it again.
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

QString sizeText(qint64 bytes)
{
    // Only whole mebibytes are shortened, so a limit is never rounded in a message: 67108864 gives
    // "64 MiB", 1572864 gives "1572864 bytes".
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString quotedName(const QByteArray &raw)
{
    // For display only; checks and file calls keep using the raw bytes. A 300-character name comes
    // out as 123 characters: two quotes, 120 of the name and the ellipsis.
    QString name = QFile::decodeName(raw);
    if (name.size() > quotedNameLimit)
        name = name.left(quotedNameLimit) + QStringLiteral("…");
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// One extraction run: the folder it writes into and the files it made there, so that a failure
// can take back exactly what this run wrote.
class Extraction
{
public:
    // O_DIRECTORY and O_NOFOLLOW turn down a path that ends in anything but a real folder. Later
    // openat() and unlinkat() calls go through this descriptor, so they reach the same folder even
    // if its path is renamed meanwhile. A failed open is only remembered here; unpack() reports
    // it.
    Extraction(const QString &folder, const ExtractionLimits &limits)
        : m_limits(limits)
        , m_folder(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
        , m_folderError(m_folder.valid() ? 0 : errno)
        , m_folderName(folder)
    {
    }
    Extraction(const Extraction &) = delete;
    Extraction &operator=(const Extraction &) = delete;

    // Every early return of unpack() passes through here, the one place that either lists the
    // files or removes them.
    ExtractionResult run(archive *reader, int openStatus)
    {
        ExtractionResult result = unpack(reader, openStatus);
        if (result.ok()) {
            for (const QByteArray &name : m_written)
                result.files << QFile::decodeName(name);
            // The set is ordered by raw bytes and the list by decoded text, which can differ,
            // hence the second sort.
            result.files.sort();
        } else {
            // A half-written file is in the set too. When the folder could not be opened the set
            // is empty, so nothing is unlinked through an invalid descriptor.
            for (const QByteArray &name : m_written)
                ::unlinkat(m_folder.get(), name.constData(), 0);
        }
        return result;
    }

private:
    static ExtractionResult failure(Status status, const QString &reason) { return {status, reason, {}}; }

    static ExtractionResult archiveFailure(archive *reader)
    {
        // libarchive returns null when it has recorded no message.
        const char *message = archive_error_string(reader);
        return failure(Status::Unreadable,
                       QStringLiteral("The package is not a readable zip archive (%1).")
                           .arg(message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown error")));
    }

    ExtractionResult unpack(archive *reader, int openStatus)
    {
        // Checked before the archive's own status, so when both failed the folder is the one
        // reported.
        if (!m_folder.valid())
            return failure(Status::Unreadable, QStringLiteral("The folder %1 cannot be opened (%2).")
                                                   .arg(m_folderName, QString::fromLocal8Bit(std::strerror(m_folderError))));
        if (openStatus != ARCHIVE_OK)
            return archiveFailure(reader);

        int entries = 0;
        for (;;) {
            archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader, &entry);
            if (status == ARCHIVE_EOF)
                return {Status::Extracted, {}, {}};
            // ARCHIVE_WARN still delivers a usable entry; any other code, such as ARCHIVE_RETRY or
            // ARCHIVE_FATAL, ends the run.
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
                return archiveFailure(reader);
            // Counted before the entry is looked at: with a limit of 1000 the 1000th entry passes
            // and the 1001st refuses the package.
            if (++entries > m_limits.entries)
                return failure(Status::Refused,
                               QStringLiteral("The package holds more than %1 entries.").arg(m_limits.entries));
            ExtractionResult step = unpackEntry(reader, entry);
            if (!step.ok())
                return step;
        }
    }

    ExtractionResult unpackEntry(archive *reader, archive_entry *entry)
    {
        // Null when the stored name cannot be converted to the locale's character set; the UTF-8
        // form is the second try.
        const char *pathname = archive_entry_pathname(entry);
        if (!pathname)
            pathname = archive_entry_pathname_utf8(entry);
        if (!pathname || !*pathname)
            return failure(Status::Refused, QStringLiteral("An entry of the package has no name."));
        const QByteArray path(pathname);
        const QString quoted = quotedName(path);

        if (path.startsWith('/'))
            return failure(Status::Refused, QStringLiteral("The entry %1 has an absolute path.").arg(quoted));
        QByteArray name;
        // Keeps the last component that is neither empty nor ".", while ".." is refused anywhere,
        // even in a part that would be dropped. "lib/./run.sh" gives "run.sh"; "a/../b" is
        // refused.
        for (const QByteArray &component : path.split('/')) {
            if (component == "..")
                return failure(Status::Refused,
                               QStringLiteral("The entry %1 leads outside the package.").arg(quoted));
            if (!component.isEmpty() && component != ".")
                name = component;
        }

        // A name the file system cannot give back as text, or one with line breaks, would be lost
        // or split by everything that lists the folder or reads paths one a line.
        const bool controls = std::any_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
        // Bytes invalid in the file name encoding decode to replacement characters, which encode
        // to different bytes, so the round trip exposes them. Folder entries are checked as well,
        // since their type is looked at only further down.
        if (controls || QFile::encodeName(QFile::decodeName(name)) != name)
            return failure(Status::Refused,
                           QStringLiteral("The entry %1 has a name that is not plain text.").arg(quoted));

        // Asked for separately and before the type, since a hard link can carry the type of a
        // regular file.
        if (archive_entry_hardlink(entry))
            return failure(Status::Refused, QStringLiteral("The entry %1 is a hard link.").arg(quoted));
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK || archive_entry_symlink(entry))
            return failure(Status::Refused, QStringLiteral("The entry %1 is a symbolic link.").arg(quoted));
        if (type == AE_IFDIR)
            return {Status::Extracted, {}, {}}; // stored folders are dropped with the paths
        if (type != AE_IFREG)
            return failure(Status::Refused,
                           QStringLiteral("The entry %1 is a device, FIFO or socket, not a file.").arg(quoted));
        // A path such as "./" leaves no name, and a trailing slash marks a folder although the
        // type says file.
        if (name.isEmpty() || path.endsWith('/'))
            return failure(Status::Refused, QStringLiteral("The entry %1 has no file name.").arg(quoted));

        // Declared sizes are checked first, so an honest bomb costs nothing; the bytes are
        // counted as well, since the declaration may lie.
        if (archive_entry_size_is_set(entry)) {
            // The total is compared by subtraction because adding a huge declared size to
            // m_totalBytes could overflow. With 200 MiB of 256 used, 56 MiB passes and 57 MiB is
            // refused.
            const qint64 declared = archive_entry_size(entry);
            if (declared > m_limits.entryBytes)
                return entryTooLarge(quoted);
            if (declared > m_limits.totalBytes - m_totalBytes)
                return totalTooLarge();
        }
        return writeEntry(reader, entry, name, quoted);
    }

    ExtractionResult entryTooLarge(const QString &quoted) const
    {
        return failure(Status::Refused, QStringLiteral("The entry %1 expands to more than %2.")
                                            .arg(quoted, sizeText(m_limits.entryBytes)));
    }

    ExtractionResult totalTooLarge() const
    {
        return failure(Status::Refused,
                       QStringLiteral("The package expands to more than %1.").arg(sizeText(m_limits.totalBytes)));
    }

    // Reads errno, so it has to be called right after the step that failed, before another call
    // can change it.
    ExtractionResult writeFailure(const QString &quoted) const
    {
        return failure(Status::Unreadable, QStringLiteral("The entry %1 cannot be written into %2 (%3).")
                                               .arg(quoted, m_folderName, QString::fromLocal8Bit(std::strerror(errno))));
    }

    ExtractionResult writeEntry(archive *reader, archive_entry *entry, const QByteArray &name, const QString &quoted)
    {
        // A name written earlier in this run is replaced; anything else already there is not ours
        // to overwrite.
        const bool replacing = m_written.count(name) > 0;
        // O_EXCL fails on anything already present, a dangling link included; O_NOFOLLOW covers
        // the replacing case, which lacks O_EXCL. Mode 0600 keeps the file private until its final
        // bits are set.
        const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replacing ? O_TRUNC : O_EXCL);
        FileDescriptor file(::openat(m_folder.get(), name.constData(), flags, 0600));
        if (!file.valid())
            return writeFailure(quoted);
        // Recorded after the open succeeded but before the first byte: cleanup then takes back a
        // partial file, yet not one that was there before the run.
        m_written.insert(name);

        qint64 entryBytes = 0;
        std::unique_ptr<char[]> buffer(new char[readBlockSize]);
        for (;;) {
            const la_ssize_t got = archive_read_data(reader, buffer.get(), readBlockSize);
            if (got == 0)
                break;
            if (got < 0)
                return archiveFailure(reader);
            // Both counts grow before the data is written, so a block that breaks a limit never
            // reaches the disk. The bytes of an entry that is replaced later stay in the total.
            entryBytes += got;
            m_totalBytes += got;
            if (entryBytes > m_limits.entryBytes)
                return entryTooLarge(quoted);
            if (m_totalBytes > m_limits.totalBytes)
                return totalTooLarge();
            if (!writeAll(file.get(), buffer.get(), size_t(got)))
                return writeFailure(quoted);
        }
        // Execute bits are kept for workflows; set-id and sticky bits, and write access for
        // others, never come from a package.
        const mode_t mode = (archive_entry_perm(entry) & 0755) | 0600;
        // fchmod() is not cut by the umask, unlike the mode given to openat(): 04777 ends as 0755
        // and 0444 as 0644. The close is checked because a delayed write error may surface only
        // there.
        if (::fchmod(file.get(), mode) != 0 || !file.reset())
            return writeFailure(quoted);
        return {Status::Extracted, {}, {}};
    }

    ExtractionLimits m_limits;
    FileDescriptor m_folder;
    // Must stay declared after m_folder: members are initialised in declaration order, and this
    // one reads the errno that the open left.
    int m_folderError = 0;
    QString m_folderName;
    std::set<QByteArray> m_written;
    qint64 m_totalBytes = 0;
};

ArchivePtr newZipReader()
{
    // Zip is the only format switched on, so libarchive does not recognise a tar file, for
    // example. The result is null when no reader could be allocated.
    ArchivePtr reader(archive_read_new());
    if (reader)
        archive_read_support_format_zip(reader.get());
    return reader;
}

ExtractionResult noReader()
{
    return {ExtractionResult::Status::Unreadable, QStringLiteral("The archive reader cannot be set up."), {}};
}

} // namespace

ExtractionResult extractArchive(const QString &archivePath, const QString &folder, const ExtractionLimits &limits)
{
    const QByteArray native = QFile::encodeName(archivePath);
    struct stat info;
    // stat() follows symbolic links, so a link to a package is accepted.
    if (archivePath.isEmpty() || ::stat(native.constData(), &info) != 0)
        return {Status::Unreadable, QStringLiteral("The package %1 cannot be found.").arg(archivePath), {}};
    // Opening a FIFO or a device would block or read without end.
    if (!S_ISREG(info.st_mode))
        return {Status::Unreadable, QStringLiteral("The package %1 is not a file.").arg(archivePath), {}};
    ArchivePtr reader = newZipReader();
    if (!reader)
        return noReader();
    // The status is not judged here; run() turns it into a result, after the check of the folder.
    const int opened = archive_read_open_filename(reader.get(), native.constData(), readBlockSize);
    Extraction extraction(folder, limits);
    return extraction.run(reader.get(), opened);
}

ExtractionResult extractArchiveData(const QByteArray &data, const QString &folder, const ExtractionLimits &limits)
{
    ArchivePtr reader = newZipReader();
    if (!reader)
        return noReader();
    // The reader works on data's own buffer without copying it, so data must stay alive and
    // unchanged until run() returns.
    const int opened = archive_read_open_memory(reader.get(), data.constData(), size_t(data.size()));
    Extraction extraction(folder, limits);
    return extraction.run(reader.get(), opened);
}
