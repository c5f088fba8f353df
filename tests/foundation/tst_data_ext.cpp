/*
 * Checks MD5 hex digests, strict UTF-8 decoding and the zlib and gzip deflate/inflate pairs, using
 * fixed digests, zlib called directly and the gzip program, when installed, as independent judges.
 * The helpers in the anonymous namespace make repeatable inputs and foreign streams; the test
 * slots pass these through the functions under test and compare. Several rows carry function
 * pointers, so one test body serves both wrappers. Failure is expected as an empty optional or a
 * null QString, and the tests keep that apart from a successful but empty result.
 */
#include "foundation/data_ext.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <zlib.h>

using Inflater = std::optional<QByteArray> (*)(const QByteArray &, qsizetype);
using Deflater = std::optional<QByteArray> (*)(const QByteArray &);
// Test data columns store values by meta type, so both function pointer types are declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(Inflater)
Q_DECLARE_METATYPE(Deflater)

namespace {

// The seed is fixed, so a given size yields the same bytes on each run and a failure can be
// repeated.
QByteArray randomBytes(qsizetype size)
{
    // Leaving the buffer uninitialized is fine because the loop overwrites each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20240611);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Builds 200 numbered lines, 10,690 bytes in all: repetitive enough to compress well, yet no two
// lines alike. The result is the same on each call, so tests call it again for the expected value
// instead of keeping a copy.
QByteArray sampleText()
{
    QByteArray text;
    for (int line = 0; line < 200; ++line)
        text += "line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog\n";
    return text;
}

// A zlib stream written by zlib itself, independent of the code under test.
QByteArray zlibCompress(const QByteArray &data)
{
    // compressBound gives the worst-case size, so compress2 cannot run out of room. size goes in
    // as the capacity and comes back as the length written, which the resize below relies on.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// Inflates with zlib directly (window bits 15 + 16 reads gzip only), to check what our deflaters write.
std::optional<QByteArray> referenceGunzip(const QByteArray &data, qsizetype expectedSize)
{
    z_stream stream{};
    if (inflateInit2(&stream, 31) != Z_OK)
        return std::nullopt;
    // The spare byte lets a stream that is one byte too long finish and show up as a mismatch in
    // the caller's comparison. A longer one runs out of room, never reaches Z_STREAM_END and gives
    // nullopt.
    QByteArray out(expectedSize + 1, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // All input and output space is handed over at once, so one call must finish the job.
    // Z_STREAM_END also means that the CRC and length in the gzip trailer matched.
    const int result = inflate(&stream, Z_FINISH);
    const qsizetype produced = qsizetype(stream.total_out);
    // Ending the stream before looking at the result releases zlib's state on the failure path
    // too.
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.resize(produced);
    return out;
}

// Pipes input through the gzip program and returns its standard output. nullopt covers a missing
// program, a failed start and an unsuccessful exit alike, so a caller that must tell these apart
// has to look the program up again.
std::optional<QByteArray> runGzip(const QStringList &arguments, const QByteArray &input)
{
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    if (gzip.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(gzip, arguments);
    if (!process.waitForStarted())
        return std::nullopt;
    process.write(input);
    // This gives gzip its end of input. Without it gzip would keep reading, and the wait below,
    // which has no timeout, would not return.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // The exit code means something just for a normal exit, so the status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace

// QtTest runs the private slots as tests and calls a slot ending in _data first to fill the rows
// for its partner, so the two names must be changed together.
class Test_data_ext : public QObject
{
    Q_OBJECT

private slots:
    void md5HexDigest_data();
    void md5HexDigest();
    void UTF8String_data();
    void UTF8String();
    void emptyValidInputIsEmptyTextNotNull();

    void roundTrip_data();
    void roundTrip();
    void deflatersWriteTheirWrapper();
    void zlibOwnStreamInflates();
    void gzipToolStreamInflates();
    void gzipToolReadsOurStream();
    void emptyInputComesBackAsItCame_data();
    void emptyInputComesBackAsItCame();
    void emptyStreamIsEmptyBufferNotNil();
    void truncatedStreamsGiveNil_data();
    void truncatedStreamsGiveNil();
    void damagedStreamsGiveNil_data();
    void damagedStreamsGiveNil();
    void bytesAfterTheStreamAreIgnored();
    void outputBeyondTheLimitGivesNil_data();
    void outputBeyondTheLimitGivesNil();
};

void Test_data_ext::md5HexDigest_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    // Bytes go in whole, NUL included (the text form stops at NUL; this one does not).
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << QStringLiteral("70350f6027bce3713f6b76473084309b");
    // Covers the upper half of the byte range as well, where char may be negative.
    QByteArray allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes.append(char(byte));
    QTest::newRow("every byte value") << allBytes << QStringLiteral("e2c865db4162bed963bfaa9ef6ac18f0");
}

void Test_data_ext::md5HexDigest()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, digest);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class. The same goes for UTF8String below.
    QCOMPARE(::md5HexDigest(data), digest);
}

void Test_data_ext::UTF8String_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("Report.pdf") << true << QStringLiteral("Report.pdf");
    QTest::newRow("two and three bytes") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << true
                                         << QStringLiteral("caf\u00e9 \u20ac");
    // U+1F600 lies beyond 16 bits: 0x1F600 - 0x10000 = 0xF600, which splits into the surrogates
    // D83D and DE00.
    QTest::newRow("four bytes is two code units")
        << QByteArray("\xf0\x9f\x98\x80") << true << QString::fromUtf16(u"\U0001F600");
    // The length is given on both sides because a literal without it would end at the NUL.
    QTest::newRow("NUL is a character") << QByteArray("a\0b", 3) << true << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("BOM is kept") << QByteArray("\xef\xbb\xbfx") << true << QStringLiteral("\ufeffx");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80") << false << QString();
    QTest::newRow("sequence cut at the end") << QByteArray("a\xe2\x82") << false << QString();
    // The payload bits of C0 AF give 0x2F, a slash, which fits in one byte; UTF-8 forbids the
    // longer spelling.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << QString();
    // ED A0 80 works out to 0xD800, a surrogate, which is no character of its own.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << QString();
    // F4 90 80 80 works out to 0x110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false << QString();
    QTest::newRow("byte FF") << QByteArray("ok\xff") << false << QString();
    // E9 announces a three-byte sequence, but nothing follows it.
    QTest::newRow("Latin-1 text") << QByteArray("caf\xe9") << false << QString();
}

void Test_data_ext::UTF8String()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const QString decoded = ::UTF8String(data);
    // QString compares null equal to empty, so the text comparison alone could not tell a refusal
    // from empty text.
    QCOMPARE(!decoded.isNull(), valid);
    QCOMPARE(decoded, text);
}

void Test_data_ext::emptyValidInputIsEmptyTextNotNull()
{
    const QString decoded = ::UTF8String(QByteArray());
    QVERIFY(!decoded.isNull());
    QVERIFY(decoded.isEmpty());
}

void Test_data_ext::roundTrip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("text") << sampleText();
    // Incompressible: the deflated form outgrows the first 16384-byte buffer many times.
    QTest::newRow("random 1 MiB") << randomBytes(1 << 20);
    // Highly compressible: the inflater grows its buffer by half the input length again and again.
    QTest::newRow("zeros 8 MiB") << QByteArray(8 << 20, '\0');
}

void Test_data_ext::roundTrip()
{
    QFETCH(QByteArray, data);
    const std::optional<QByteArray> zlibStream = zlibDeflate(data);
    const std::optional<QByteArray> gzipStream = gzipDeflate(data);
    QVERIFY(zlibStream && gzipStream);
    // An optional equals a plain value only when it holds one, so a failed inflation fails this
    // comparison too.
    QCOMPARE(zlibInflate(*zlibStream), data);
    QCOMPARE(gzipInflate(*gzipStream), data);
    // gzipInflate takes both wrappers, while zlibInflate takes its own alone.
    QCOMPARE(gzipInflate(*zlibStream), data);
    // Uses zlib as the judge, since matching mistakes in our deflater and inflater would cancel
    // out in the lines above.
    QCOMPARE(referenceGunzip(*gzipStream, data.size()), data);
}

void Test_data_ext::deflatersWriteTheirWrapper()
{
    const std::optional<QByteArray> zlibStream = zlibDeflate(sampleText());
    const std::optional<QByteArray> gzipStream = gzipDeflate(sampleText());
    QVERIFY(zlibStream && gzipStream);
    // zlib: CMF 0x78 (deflate, 32 KiB window), header check multiple of 31 (RFC 1950 §2.2).
    QCOMPARE(quint8(zlibStream->at(0)), quint8(0x78));
    // Both bytes are read as one big-endian number. For example, 78 9C is 30876 = 31 * 996.
    QCOMPARE(((quint8(zlibStream->at(0)) << 8) | quint8(zlibStream->at(1))) % 31, 0);
    // gzip: ID1 ID2 CM (RFC 1952 §2.3.1).
    QVERIFY(gzipStream->startsWith("\x1f\x8b\x08"));
    // Read as a zlib header, 1F 8B is 8075, which leaves 15 when divided by 31.
    QVERIFY(!zlibInflate(*gzipStream));
}

void Test_data_ext::zlibOwnStreamInflates()
{
    const QByteArray stream = zlibCompress(sampleText());
    // Empty input inflates successfully to empty output, so a failed compression is caught here
    // first.
    QVERIFY(!stream.isEmpty());
    QCOMPARE(zlibInflate(stream), sampleText());
    QCOMPARE(gzipInflate(stream), sampleText());
}

void Test_data_ext::gzipToolStreamInflates()
{
    // -c writes to standard output, and -n keeps a file name and time out of the header.
    const std::optional<QByteArray> stream = runGzip({QStringLiteral("-c"), QStringLiteral("-n")}, sampleText());
    if (!stream)
        QSKIP("gzip is not available");
    QCOMPARE(gzipInflate(*stream), sampleText());
    QVERIFY(!zlibInflate(*stream)); // zlibInflate reads the zlib wrapper only
}

void Test_data_ext::gzipToolReadsOurStream()
{
    const std::optional<QByteArray> stream = gzipDeflate(sampleText());
    QVERIFY(stream);
    const std::optional<QByteArray> unpacked = runGzip({QStringLiteral("-dc")}, *stream);
    // Skips just when the program is absent. If gzip is there but rejects our stream, unpacked is
    // nullopt and the comparison below fails, as it must.
    if (!unpacked && QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty())
        QSKIP("gzip is not available");
    QCOMPARE(unpacked, sampleText());
}

void Test_data_ext::emptyInputComesBackAsItCame_data()
{
    QTest::addColumn<QByteArray>("input");
    // QByteArray() is null, whereas QByteArray("") is empty but not null; the functions must
    // preserve that difference.
    QTest::newRow("null") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
}

void Test_data_ext::emptyInputComesBackAsItCame()
{
    QFETCH(QByteArray, input);
    // Empty input is passed through in both directions: the deflaters write no header or trailer
    // for it, and the inflaters do not treat it as a cut stream.
    for (const auto &result : {zlibDeflate(input), gzipDeflate(input), zlibInflate(input), gzipInflate(input)}) {
        QVERIFY(result.has_value());
        QCOMPARE(result->isNull(), input.isNull());
        QVERIFY(result->isEmpty());
    }
}

void Test_data_ext::emptyStreamIsEmptyBufferNotNil()
{
    const QByteArray stream = zlibCompress(QByteArray()); // 8 bytes: header, empty block, Adler-32
    QCOMPARE(stream.size(), 8);
    // Unlike empty input, this is a complete stream that happens to hold nothing, so success with
    // no bytes is the right answer.
    for (const auto &result : {zlibInflate(stream), gzipInflate(stream)}) {
        QVERIFY(result.has_value());
        QVERIFY(result->isEmpty());
    }
}

void Test_data_ext::truncatedStreamsGiveNil_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Inflater>("inflater");
    QTest::newRow("zlib") << *zlibDeflate(sampleText()) << Inflater(&zlibInflate);
    QTest::newRow("gzip") << *gzipDeflate(sampleText()) << Inflater(&gzipInflate);
    QTest::newRow("zlib by gzipInflate") << *zlibDeflate(sampleText()) << Inflater(&gzipInflate);
}

void Test_data_ext::truncatedStreamsGiveNil()
{
    QFETCH(QByteArray, stream);
    QFETCH(Inflater, inflater);
    // The whole stream must inflate first, or an inflater that refuses everything would pass the
    // loop. The limit is spelled out because a function pointer carries no default arguments.
    QCOMPARE(inflater(stream, kMaxInflatedSize), sampleText());
    // Every cut, from one byte to all but the last byte of the trailer.
    for (qsizetype length = 1; length < stream.size(); ++length) {
        // The cuts start at length 1 because empty input counts as success. Cuts inside the
        // trailer matter most: all the text is already decoded there, yet the result must still be
        // nullopt.
        if (inflater(stream.first(length), kMaxInflatedSize))
            QFAIL(qPrintable(QStringLiteral("a stream cut to %1 of %2 bytes inflated").arg(length).arg(stream.size())));
    }
}

void Test_data_ext::damagedStreamsGiveNil_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<Inflater>("inflater");

    const QByteArray zlibStream = *zlibDeflate(sampleText());
    const QByteArray gzipStream = *gzipDeflate(sampleText());
    // Takes the bytes by value, so the original streams stay intact for the next rows.
    const auto flipped = [](QByteArray bytes, qsizetype index) {
        bytes[index] = char(bytes.at(index) ^ 0x01);
        return bytes;
    };
    // The last four bytes are the checksum, so the text itself still decodes and just the final
    // check can fail.
    QTest::newRow("zlib Adler-32") << flipped(zlibStream, zlibStream.size() - 1) << Inflater(&zlibInflate);
    // Flipping the lowest bit moves the two-byte header value by one, so it is no longer a
    // multiple of 31.
    QTest::newRow("zlib header check") << flipped(zlibStream, 1) << Inflater(&zlibInflate);
    // A gzip stream ends with four CRC bytes and then four length bytes, so size - 8 hits the CRC
    // and size - 1 in the next row hits the length.
    QTest::newRow("gzip CRC-32") << flipped(gzipStream, gzipStream.size() - 8) << Inflater(&gzipInflate);
    QTest::newRow("gzip length") << flipped(gzipStream, gzipStream.size() - 1) << Inflater(&gzipInflate);
    QTest::newRow("gzip magic") << flipped(gzipStream, 0) << Inflater(&gzipInflate);
    // The byte x is 0x78, a plausible start of a zlib stream, as 1F is of a gzip stream. Both rows
    // therefore test a cut after a good start.
    QTest::newRow("one byte, zlib") << QByteArray("x") << Inflater(&zlibInflate);
    QTest::newRow("one byte, gzip") << QByteArray("\x1f") << Inflater(&gzipInflate);
    QTest::newRow("random bytes") << randomBytes(4096) << Inflater(&gzipInflate);
    QTest::newRow("plain text") << sampleText() << Inflater(&zlibInflate);

    // A stream that needs a preset dictionary: inflate asks for it (Z_NEED_DICT), which is a failure here.
    z_stream stream{};
    QByteArray withDictionary(4096, Qt::Uninitialized);
    const QByteArray dictionary("quick brown fox");
    const QByteArray input("the quick brown fox");
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    // For the zlib format the dictionary must be set after deflateInit and before the first
    // deflate call, because the header records its checksum.
    deflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(dictionary.constData()), uInt(dictionary.size()));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(withDictionary.data());
    stream.avail_out = uInt(withDictionary.size());
    // 4096 bytes are ample for 19 bytes of input, so a single call finishes the stream.
    QCOMPARE(deflate(&stream, Z_FINISH), Z_STREAM_END);
    withDictionary.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    QTest::newRow("preset dictionary, zlib") << withDictionary << Inflater(&zlibInflate);
    QTest::newRow("preset dictionary, gzip") << withDictionary << Inflater(&gzipInflate);
}

void Test_data_ext::damagedStreamsGiveNil()
{
    QFETCH(QByteArray, stream);
    QFETCH(Inflater, inflater);
    QCOMPARE(inflater(stream, kMaxInflatedSize), std::nullopt);
}

// Decoding stops at the end of the first stream, and what follows neither fails the call nor adds
// to the result.
void Test_data_ext::bytesAfterTheStreamAreIgnored()
{
    QCOMPARE(zlibInflate(*zlibDeflate(sampleText()) + "trailing bytes"), sampleText());
    // A second gzip member is such trailing data too.
    QCOMPARE(gzipInflate(*gzipDeflate("first") + *gzipDeflate("second")), QByteArray("first"));
}

void Test_data_ext::outputBeyondTheLimitGivesNil_data()
{
    QTest::addColumn<Inflater>("inflater");
    QTest::addColumn<Deflater>("deflater");
    QTest::newRow("zlib") << Inflater(&zlibInflate) << Deflater(&zlibDeflate);
    QTest::newRow("gzip") << Inflater(&gzipInflate) << Deflater(&gzipDeflate);
}

void Test_data_ext::outputBeyondTheLimitGivesNil()
{
    QFETCH(Inflater, inflater);
    QFETCH(Deflater, deflater);
    // A small bomb: 4 MiB of zeros deflate to a few kilobytes.
    const QByteArray zeros(4 << 20, '\0');
    const QByteArray bomb = *deflater(zeros);
    // Makes sure the input really is tiny: 4,194,304 bytes from under 16,384 is a growth of more
    // than 256 times.
    QVERIFY(bomb.size() < 16384);
    // The limit is inclusive: 4,194,304 bytes pass at a limit of 4,194,304 and are refused at
    // 4,194,303.
    QCOMPARE(inflater(bomb, zeros.size()), zeros);
    QCOMPARE(inflater(bomb, zeros.size() - 1), std::nullopt);
    QCOMPARE(inflater(bomb, 1000), std::nullopt);
    // Zero is a real limit and does not mean unlimited.
    QCOMPARE(inflater(bomb, 0), std::nullopt);
}

// Runs under QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(Test_data_ext)
#include "tst_data_ext.moc"
