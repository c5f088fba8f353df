/*
 * Builds zip archives in memory for tests. The small maker functions start from a plain file entry
 * and change only what sets their kind apart. The resulting list goes to zipOf, which feeds it to
 * libarchive entry by entry and collects the output through a write callback. A finished archive
 * can then go through withCentralMode, which alters the central directory alone and leaves the
 * local headers as written.
 */
#pragma once

// Zip archives written in the tests with libarchive's writer, entries of every kind included,
// so that the extractor and the installer meet what hostile packages hold.

#include <QByteArray>
#include <QList>

#include <archive.h>
#include <archive_entry.h>
#include <sys/types.h>

namespace zip_test {

// One entry for the zip writer: a regular file by default.
struct Entry
{
    QByteArray name;
    QByteArray data;
    int type = AE_IFREG;
    int perm = 0644;
    QByteArray symlink;
    QByteArray hardlink;
    qint64 zeros = 0; // written after data, in chunks
};

inline Entry fileEntry(const QByteArray &name, const QByteArray &data = {}, int perm = 0644)
{
    Entry entry;
    entry.name = name;
    entry.data = data;
    entry.perm = perm;
    return entry;
}

inline Entry folderEntry(const QByteArray &name)
{
    Entry entry = fileEntry(name);
    entry.type = AE_IFDIR;
    entry.perm = 0755;
    return entry;
}

inline Entry symlinkEntry(const QByteArray &name, const QByteArray &target)
{
    Entry entry = fileEntry(name);
    entry.type = AE_IFLNK;
    entry.perm = 0777;
    entry.symlink = target;
    return entry;
}

inline Entry hardlinkEntry(const QByteArray &name, const QByteArray &target)
{
    Entry entry = fileEntry(name);
    entry.hardlink = target;
    return entry;
}

inline Entry zerosEntry(const QByteArray &name, qint64 count)
{
    Entry entry = fileEntry(name);
    entry.zeros = count;
    return entry;
}

// Returning the full size tells libarchive that the whole block was taken.
inline la_ssize_t appendToBuffer(archive *, void *buffer, const void *data, size_t size)
{
    static_cast<QByteArray *>(buffer)->append(static_cast<const char *>(data), qsizetype(size));
    return la_ssize_t(size);
}

// A zip archive of the entries, written by libarchive.
inline QByteArray zipOf(const QList<Entry> &entries)
{
    QByteArray out;
    archive *writer = archive_write_new();
    archive_write_set_format_zip(writer);
    // Without this, the last block would be padded with zero bytes after the zip's end record.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, appendToBuffer, nullptr);
    const QByteArray chunk(1024 * 1024, '\0');
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, unsigned(e.type));
        archive_entry_set_perm(entry, mode_t(e.perm));
        if (!e.symlink.isEmpty())
            archive_entry_set_symlink(entry, e.symlink.constData());
        if (!e.hardlink.isEmpty())
            archive_entry_set_hardlink(entry, e.hardlink.constData());
        // The size has to count the zeros too, since the zip writer drops data beyond the declared
        // size.
        archive_entry_set_size(entry, e.type == AE_IFREG ? e.data.size() + e.zeros : 0);
        archive_write_header(writer, entry);
        if (!e.data.isEmpty())
            archive_write_data(writer, e.data.constData(), size_t(e.data.size()));
        // For 2.5 MiB this writes 1, 1 and 0.5 MiB; left then turns negative and ends the loop.
        for (qint64 left = e.zeros; left > 0; left -= chunk.size())
            archive_write_data(writer, chunk.constData(), size_t(qMin<qint64>(left, chunk.size())));
        archive_entry_free(entry);
    }
    // Closing writes the central directory and flushes the last block, so out is incomplete until
    // here.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// The zip with the Unix mode of its index-th central directory entry replaced.
inline QByteArray withCentralMode(QByteArray zip, int index, quint32 mode)
{
    const qsizetype end = zip.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    // The quint8 cast keeps bytes from 0x80 up from being sign-extended where char is signed.
    const auto le16 = [&zip](qsizetype at) { return quint32(quint8(zip[at])) | quint32(quint8(zip[at + 1])) << 8; };
    const auto le32 = [&](qsizetype at) { return le16(at) | le16(at + 2) << 16; };
    qsizetype at = le32(end + 16);
    // A central header is 46 fixed bytes plus name, extra field and comment. The index must be
    // below the entry count; nothing checks it.
    for (int i = 0; i < index; ++i)
        at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
    // The Unix mode sits in the upper half: 0120777 is 0xA1FF, stored as 00 00 FF A1.
    const quint32 attributes = mode << 16;
    for (int i = 0; i < 4; ++i)
        zip[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
    return zip;
}

} // namespace zip_test
