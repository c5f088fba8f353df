/*
 * Checks how untrusted job titles, hosts and account names become file names in the spool. Titles
 * are cleaned and shortened first, then joined with an account or a host and job number, an
 * attempt number and an extension. The data rows hold raw bytes, and the helpers bytes and text
 * carry them between Qt's and the standard library's strings. Unusable account names are expected
 * to be refused, while unusable titles are expected to be repaired.
 */
#include "names.h"

#include <QtTest>

#include <string>

using namespace tolvaran::backend;

namespace {

// Passing the length keeps NUL bytes inside the text; a conversion from a plain char pointer would
// stop at the first one.
QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string text(const QByteArray &bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

class Test_backendnames : public QObject
{
    Q_OBJECT

private slots:
    void cleanTitle_data();
    void cleanTitle();
    void documentTitle_data();
    void documentTitle();
    void longTitlesAreCutAtACharacter_data();
    void longTitlesAreCutAtACharacter();
    void jobFileNames_data();
    void jobFileNames();
    void namesAlwaysFitWithTheirInformationFile_data();
    void namesAlwaysFitWithTheirInformationFile();
    void accountNames_data();
    void accountNames();
};

void Test_backendnames::cleanTitle_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("clean");

    QTest::newRow("plain") << QByteArray("Quarterly Report") << QByteArray("Quarterly Report");
    QTest::newRow("shell quoting stays text") << QByteArray("'; touch /tmp/pwned; '") << QByteArray("'; touch _tmp_pwned; '");
    QTest::newRow("command substitution stays text") << QByteArray("$(rm -rf ~)") << QByteArray("$(rm -rf ~)");
    // The slashes turn into underscores, giving ".._.._etc_passwd", and then the dots in front go,
    // which leaves "_.._etc_passwd".
    QTest::newRow("climbing out") << QByteArray("../../etc/passwd") << QByteArray("_.._etc_passwd");
    // Removing the dots in front leaves nothing, so the fallback name is used as it is for an
    // empty title.
    QTest::newRow("dot names") << QByteArray("..") << QByteArray("Untitled");
    QTest::newRow("hidden file") << QByteArray(".bashrc") << QByteArray("bashrc");
    QTest::newRow("dots and spaces in front") << QByteArray(". . .profile") << QByteArray("profile");
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and "e" is one. Only the escape byte itself becomes a space; the "[31m" behind it is
    // ordinary text and stays.
    QTest::newRow("control characters become spaces") << QByteArray("a\tb\nc\rd\x7f" "e\x1b[31m") << QByteArray("a b c d e [31m");
    // U+0085 and U+009B take two bytes each in UTF-8 but become one space each, so the replacement
    // works on characters and not on bytes.
    QTest::newRow("C1 controls") << QByteArray("a\xc2\x85" "b\xc2\x9b" "c") << QByteArray("a b c");
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8" "b") << QByteArray("a b");
    // The explicit length of 3 is needed, or QByteArray would end the text at the NUL and the row
    // would test just "a".
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a b");
    QTest::newRow("UTF-8 kept") << QByteArray("Résumé – 日本語 🙂") << QByteArray("Résumé – 日本語 🙂");
    // Each invalid byte gives one underscore: one for ff, two for c0 af, which is an overlong form
    // of a slash, and three for ed a0 80, which encodes a surrogate.
    QTest::newRow("invalid UTF-8 replaced") << QByteArray("a\xff" "b\xc0\xaf" "c\xed\xa0\x80") << QByteArray("a_b__c___");
    QTest::newRow("truncated sequence at the end") << QByteArray("ab\xe6\x97") << QByteArray("ab__");
    QTest::newRow("surrounding spaces") << QByteArray("   Report   ") << QByteArray("Report");
    QTest::newRow("empty") << QByteArray("") << QByteArray("Untitled");
    QTest::newRow("only controls") << QByteArray("\n\t\r") << QByteArray("Untitled");
}

void Test_backendnames::cleanTitle()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, clean);
    // The full qualification is needed because the test method of the same name hides the function
    // inside this class. The same holds for documentTitle below.
    QCOMPARE(bytes(tolvaran::backend::cleanTitle(text(raw))), clean);
}

void Test_backendnames::documentTitle_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("title");

    QTest::newRow("a PDF's file name") << QByteArray("Report.pdf") << QByteArray("Report");
    QTest::newRow("any case") << QByteArray("SCAN.PDF") << QByteArray("SCAN");
    QTest::newRow("PostScript") << QByteArray("poster.ps") << QByteArray("poster");
    QTest::newRow("other documents keep theirs") << QByteArray("notes.txt") << QByteArray("notes.txt");
    QTest::newRow("only one goes") << QByteArray("a.pdf.pdf") << QByteArray("a.pdf");
    // Taking off the extension leaves "Report " with a space at its end, so the title has to be
    // trimmed again afterwards.
    QTest::newRow("space before it") << QByteArray("Report .pdf") << QByteArray("Report");
    // Cleaning comes first and removes the dot in front, so what is left is "pdf", which no longer
    // ends in ".pdf".
    QTest::newRow("nothing but the extension") << QByteArray(".pdf") << QByteArray("pdf");
    // Cleaning gives "_x_.pdf", and only then is the extension taken off. In the other order the
    // slash in front of ".pdf" would be handled differently from any other title.
    QTest::newRow("cleaned first") << QByteArray("../x/.pdf") << QByteArray("_x_");
    QTest::newRow("not a suffix") << QByteArray("pdf reader") << QByteArray("pdf reader");
}

void Test_backendnames::documentTitle()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, title);
    QCOMPARE(bytes(tolvaran::backend::documentTitle(text(raw))), title);
}

void Test_backendnames::longTitlesAreCutAtACharacter_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("expectedBytes");

    QTest::newRow("ASCII") << QByteArray(300, 'x') << 200;
    // 66 characters of 3 bytes fill 198 bytes; the 67th would pass 200.
    QTest::newRow("three-byte characters") << QString(100, QChar(0x65E5)).toUtf8() << 198;
    // Fifty characters of 4 bytes fill the limit of 200 exactly, so a title may reach it and not
    // just stay below.
    QTest::newRow("four-byte characters") << QString(QStringLiteral("🙂")).repeated(60).toUtf8() << 200;
    // The single byte in front shifts the pairs: 1 + 99 * 2 = 199, and one more character would
    // make 201.
    QTest::newRow("one byte then two-byte characters") << (QByteArray("a") + QString(150, QChar(0xE9)).toUtf8()) << 199;
    // The space is byte 200 and would survive the cut as the last character; trimming after the
    // cut brings the title down to 199.
    QTest::newRow("a space where it is cut") << (QByteArray(199, 'x') + QByteArray(" yyy")) << 199;
}

void Test_backendnames::longTitlesAreCutAtACharacter()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, expectedBytes);
    const std::string clean = tolvaran::backend::cleanTitle(text(raw));
    QCOMPARE(int(clean.size()), expectedBytes);
    QVERIFY(isValidUtf8(clean));
    // None of these titles holds anything to replace, so the result must be an unchanged beginning
    // of the input.
    QVERIFY(raw.startsWith(bytes(clean)));
}

void Test_backendnames::jobFileNames_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("local") << false << QByteArray("Report") << QByteArray(".pdf") << 1 << QByteArray("alice-D3F2UG-Report.pdf");
    QTest::newRow("local text file") << false << QByteArray("notes.txt") << QByteArray(".pdf") << 1
                                     << QByteArray("alice-D3F2UG-notes.txt.pdf");
    QTest::newRow("local PostScript") << false << QByteArray("Report") << QByteArray(".ps") << 1 << QByteArray("alice-D3F2UG-Report.ps");
    // The first attempt adds nothing to the name. Later ones put their number in front of the
    // extension, so the file keeps its type.
    QTest::newRow("local, name taken") << false << QByteArray("Report") << QByteArray(".pdf") << 3
                                       << QByteArray("alice-D3F2UG-Report (3).pdf");
    QTest::newRow("remote") << true << QByteArray("Boarding pass") << QByteArray(".pdf") << 1
                            << QByteArray("remote:192.168.1.20-42-Boarding pass.pdf");
    QTest::newRow("remote, name taken") << true << QByteArray("Boarding pass") << QByteArray(".pdf") << 2
                                        << QByteArray("remote:192.168.1.20-42-Boarding pass (2).pdf");
}

void Test_backendnames::jobFileNames()
{
    QFETCH(bool, remote);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, extension);
    QFETCH(int, attempt);
    QFETCH(QByteArray, expected);
    const std::string name = remote ? remoteJobFileName("192.168.1.20", "42", text(title), text(extension), attempt)
                                    : localJobFileName("alice", text(title), text(extension), attempt);
    QCOMPARE(bytes(name), expected);
}

void Test_backendnames::namesAlwaysFitWithTheirInformationFile_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("attempt");

    QTest::newRow("local") << false << QByteArray() << 1;
    QTest::newRow("local, many attempts") << false << QByteArray() << 999;
    QTest::newRow("remote IPv6 host") << true << QByteArray("fe80::1234:5678:9abc:def0:1234%enp0s31f6") << 1;
    // A host of 400 bytes is by itself longer than the 255 bytes that Linux file systems commonly
    // allow for a name, so the host has to be shortened too.
    QTest::newRow("remote, very long host") << true << QByteArray(400, 'h') << 12;
    QTest::newRow("remote, host climbing out") << true << QByteArray("../../x") << 1;
}

void Test_backendnames::namesAlwaysFitWithTheirInformationFile()
{
    QFETCH(bool, remote);
    QFETCH(QByteArray, host);
    QFETCH(int, attempt);
    // 150 characters of 2 bytes are 300 bytes, which cleaning cuts to 200, the longest title the
    // name functions get from it.
    const std::string title = tolvaran::backend::cleanTitle(text(QString(QChar(0x00E9)).repeated(150).toUtf8()));
    const std::string account(32, 'u');
    // 4294967295 is the largest 32-bit unsigned number, so the job number takes up ten digits
    // here.
    const std::string name = remote ? remoteJobFileName(text(host), "4294967295", title, ".pdf", attempt)
                                    : localJobFileName(account, title, ".pdf", attempt);
    // The information file is named after the job file with a suffix added, so the job's own name
    // must leave room for that suffix.
    QVERIFY2(name.size() + infoSuffix.size() <= maxFileNameBytes, name.c_str());
    QVERIFY(isValidUtf8(name));
    // Without a slash the name stays a single entry of the spool folder, whatever the host
    // contained.
    QVERIFY(name.find('/') == std::string::npos);
    // Shortening has to come out of the middle parts. If it cut the end, the extension would be
    // lost, and with it the attempt number that tells two names apart.
    QVERIFY(QByteArray::fromStdString(name).endsWith(".pdf"));
    if (attempt > 1)
        QVERIFY(name.find(" (" + std::to_string(attempt) + ").pdf") != std::string::npos);
}

void Test_backendnames::accountNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("usable");

    QTest::newRow("plain") << QByteArray("alice") << true;
    QTest::newRow("with domain and dot") << QByteArray("alice.smith@corp") << true;
    QTest::newRow("empty") << QByteArray() << false;
    // Account names are not cleaned as titles are, because a changed name could belong to a
    // different account.
    QTest::newRow("slash") << QByteArray("../root") << false;
    QTest::newRow("leading dot") << QByteArray(".hidden") << false;
    QTest::newRow("control") << QByteArray("al\nice") << false;
    QTest::newRow("invalid UTF-8") << QByteArray("al\xffice") << false;
    QTest::newRow("too long") << QByteArray(65, 'a') << false;
}

void Test_backendnames::accountNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, usable);
    QCOMPARE(isUsableAccountName(text(name)), usable);
}

QTEST_GUILESS_MAIN(Test_backendnames)
#include "tst_backendnames.moc"
