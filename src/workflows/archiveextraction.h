#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Unpacking plug-in and filter packages (zip archives) into one flat folder: every stored folder
// path is dropped, so all files land side by side, and a later entry replaces an earlier one of
// the same name. Packages come from anywhere, so whatever could reach outside the folder or
// exhaust the disk refuses the whole package.

// What a package may hold at most.
inline constexpr qint64 kPackageMaxEntryBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kPackageMaxTotalBytes = 256LL * 1024 * 1024;
inline constexpr int kPackageMaxEntries = 1000;

struct ExtractionLimits
{
    qint64 entryBytes = kPackageMaxEntryBytes; // uncompressed bytes of one entry
    qint64 totalBytes = kPackageMaxTotalBytes; // uncompressed bytes of all entries together
    int entries = kPackageMaxEntries;          // entries of any kind, folders included
};

struct ExtractionResult
{
    enum class Status {
        Extracted,  // every entry passed and was written
        Unreadable, // not a zip archive, damaged, encrypted, or the folder could not be written
        Refused,    // an entry is unsafe or the limits were exceeded
    };

    Status status = Status::Unreadable;
    // One sentence saying why, for Unreadable and Refused; empty when extracted.
    QString reason;
    // The names of the files in the folder afterwards, sorted; empty unless extracted.
    QStringList files;

    bool ok() const { return status == Status::Extracted; }
};

// Unpacks the zip archive at archivePath into folder, an existing folder expected to be empty.
// Only regular files are written, directly into folder, with the archive's permission bits cut to
// at most 0755 (always readable and writable by us). Absolute paths, ".." components, symbolic and
// hard links, devices, FIFOs and sockets, and anything beyond the limits refuse the whole archive;
// on any failure every file this call wrote is removed again.
ExtractionResult extractArchive(const QString &archivePath, const QString &folder, const ExtractionLimits &limits = {});

// The same for an archive held in memory.
ExtractionResult extractArchiveData(const QByteArray &data, const QString &folder, const ExtractionLimits &limits = {});
