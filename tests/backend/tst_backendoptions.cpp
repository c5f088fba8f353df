/*
 * Checks the backend's text handling with tables of inputs and results: splitting a job's option
 * string, finding an option, telling local hosts from remote ones, reading the configuration and
 * naming the layout options that were not applied. The tables hold byte arrays; text() turns them
 * into the std::string that the functions take, and the results are turned back for comparison. No
 * process or file is involved, so a new case is usually just a new row.
 */
#include "options.h"

#include <QtTest>

#include <string>

using namespace tolvaran::backend;

namespace {

// The size is passed along, so a zero byte inside the data would not cut the string short. A null
// array becomes an empty string.
std::string text(const QByteArray &bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

using Pairs = QList<QPair<QByteArray, QByteArray>>;

} // namespace

class Test_backendoptions : public QObject
{
    Q_OBJECT

private slots:
    void parseOptions_data();
    void parseOptions();
    void namesIgnoreCase();
    void localHosts_data();
    void localHosts();
    void config_data();
    void config();
    void unappliedLayout_data();
    void unappliedLayout();
};

void Test_backendoptions::parseOptions_data()
{
    QTest::addColumn<QByteArray>("options");
    // Listed in the order in which the parsed options are iterated, which is by name without
    // regard to case and not the order of the input: collate, Duplex, fit-to-page.
    QTest::addColumn<Pairs>("expected");

    QTest::newRow("empty") << QByteArray("") << Pairs{};
    QTest::newRow("what CUPS passes for a local job")
        << QByteArray("job-uuid=urn:uuid:8a1c job-originating-host-name=localhost date-time-at-creation= "
                      "document-name-supplied=Report.pdf tolvaran-destination=copy_to_desktop")
        << Pairs{{"date-time-at-creation", ""},
                 {"document-name-supplied", "Report.pdf"},
                 {"job-originating-host-name", "localhost"},
                 {"job-uuid", "urn:uuid:8a1c"},
                 {"tolvaran-destination", "copy_to_desktop"}};
    // Quotes only keep spaces from splitting a value and are then dropped, even in mid-word: x'y
    // z'w gives "xy zw". The other kind of quote inside them is an ordinary character.
    QTest::newRow("quoted values") << QByteArray("a='one two' b=\"three 'four'\" c=x'y z'w")
                                   << Pairs{{"a", "one two"}, {"b", "three 'four'"}, {"c", "xy zw"}};
    // A backslash makes the next character literal, inside quotes too, so \' does not open a
    // quoted stretch.
    QTest::newRow("escapes") << QByteArray(R"(a=one\ two b=\'c\' d="x\"y")") << Pairs{{"a", "one two"}, {"b", "'c'"}, {"d", "x\"y"}};
    // Spaces do not separate until the outermost brace is closed, so n=1 is the first pair after
    // the collection.
    QTest::newRow("collections keep their braces") << QByteArray("media-col={media-size={x-dimension=21000 y-dimension=29700}} n=1")
                                                   << Pairs{{"media-col", "{media-size={x-dimension=21000 y-dimension=29700}}"},
                                                            {"n", "1"}};
    // A bare name means true. A leading "no" in either case is removed and means false, while the
    // rest of the name keeps its spelling: NoDuplex becomes Duplex=false.
    QTest::newRow("booleans") << QByteArray("collate nofit-to-page NoDuplex") << Pairs{{"collate", "true"}, {"Duplex", "false"}, {"fit-to-page", "false"}};
    QTest::newRow("a later pair wins") << QByteArray("n=1 n=2") << Pairs{{"n", "2"}};
    QTest::newRow("unterminated quote runs to the end") << QByteArray("a='open b=2") << Pairs{{"a", "open b=2"}};
    // Pairs without a name are dropped. The first equals sign ends the name, so a==b is a with the
    // value "=b".
    QTest::newRow("stray equals signs") << QByteArray("= =x  a==b") << Pairs{{"a", "=b"}};
    QTest::newRow("tabs and newlines separate") << QByteArray("a=1\tb=2\nc=3") << Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}};
}

void Test_backendoptions::parseOptions()
{
    QFETCH(QByteArray, options);
    QFETCH(Pairs, expected);
    // Qualified because the test slot of the same name hides the function here.
    const JobOptions parsed = tolvaran::backend::parseOptions(text(options));
    Pairs got;
    for (const auto &[name, value] : parsed)
        got.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    QCOMPARE(got, expected);
}

void Test_backendoptions::namesIgnoreCase()
{
    const JobOptions parsed = tolvaran::backend::parseOptions("Tolvaran-Destination=Kindle");
    QCOMPARE(optionValue(parsed, "tolvaran-destination").value_or("absent"), std::string("Kindle"));
    QVERIFY(!optionValue(parsed, "job-originating-host-name"));
}

void Test_backendoptions::localHosts_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("local");

    QTest::newRow("localhost") << QByteArray("localhost") << true;
    QTest::newRow("LOCALHOST.") << QByteArray("LOCALHOST.") << true;
    // No host at all counts as local.
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1") << true;
    QTest::newRow("127.1.2.3") << QByteArray("127.1.2.3") << true;
    QTest::newRow("::1") << QByteArray("::1") << true;
    QTest::newRow("[::1]") << QByteArray("[::1]") << true;
    QTest::newRow("LAN address") << QByteArray("192.168.1.20") << false;
    QTest::newRow("IPv6 LAN address") << QByteArray("fe80::1") << false;
    // Comparing only the beginning with "127." would take this name for loopback; the whole text
    // has to be an address of four parts, each at most 255.
    QTest::newRow("a name that begins like loopback") << QByteArray("127.0.0.1.evil.example") << false;
    QTest::newRow("loopback-looking, too short") << QByteArray("127.0.0") << false;
    QTest::newRow("loopback-looking, part too large") << QByteArray("127.0.0.256") << false;
    QTest::newRow("localhost as a subdomain") << QByteArray("localhost.evil.example") << false;
    QTest::newRow("iPhone") << QByteArray("iPhone.local") << false;
}

void Test_backendoptions::localHosts()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, local);
    QCOMPARE(isLocalHost(text(host)), local);
}

void Test_backendoptions::config_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint64>("maxJobBytes");
    QTest::addColumn<int>("warnings");

    const quint64 gib = quint64(1) << 30;
    QTest::newRow("empty: the default") << QByteArray() << gib << 0;
    QTest::newRow("the installed file") << QByteArray("# Settings\nmax_job_bytes=1G\n") << gib << 0;
    QTest::newRow("bytes with spaces") << QByteArray("  max_job_bytes =  5000  \r\n") << quint64(5000) << 0;
    // The later line wins and the suffix may be in lower case: 512m is 512 * 2^20 = 536870912
    // bytes.
    QTest::newRow("K and M") << QByteArray("max_job_bytes=64K\nmax_job_bytes=512m\n") << (quint64(512) << 20) << 0;
    // A rejected value leaves the default of 2^30 bytes in place and adds one warning.
    QTest::newRow("zero is ignored") << QByteArray("max_job_bytes=0\n") << gib << 1;
    QTest::newRow("negative is ignored") << QByteArray("max_job_bytes=-5\n") << gib << 1;
    QTest::newRow("garbage after the number") << QByteArray("max_job_bytes=12 MB\n") << gib << 1;
    // The number alone exceeds 64 bits, before the suffix is applied.
    QTest::newRow("overflow") << QByteArray("max_job_bytes=99999999999999999999G\n") << gib << 1;
    // 17179869184 is 2^34, and times 2^30 that makes 2^64, one more than 64 bits hold. Unchecked,
    // the product would wrap round to 0.
    QTest::newRow("multiplied past 64 bits") << QByteArray("max_job_bytes=17179869184G\n") << gib << 1;
    // Two bad lines give two warnings and do not stop the third from being applied, though it
    // lacks a line break.
    QTest::newRow("unknown key and no sign") << QByteArray("colour=blue\njunk\nmax_job_bytes=1M") << (quint64(1) << 20) << 2;
}

void Test_backendoptions::config()
{
    QFETCH(QByteArray, text);
    QFETCH(quint64, maxJobBytes);
    QFETCH(int, warnings);
    std::string described;
    // The fetched variable hides the function text(), hence the leading colons.
    const BackendConfig parsed = parseConfig(::text(text), &described);
    QCOMPARE(quint64(parsed.maxJobBytes), maxJobBytes);
    // Each warning is one line, so the line breaks are counted.
    QCOMPARE(int(std::count(described.begin(), described.end(), '\n')), warnings);
}

void Test_backendoptions::unappliedLayout_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QByteArray>("copies");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("what CUPS passes for a plain job")
        << QByteArray("finishings=3 number-up=1 print-color-mode=color job-originating-host-name=localhost") << QByteArray("1")
        << QByteArray("application/pdf") << QByteArray();
    // Switched-off booleans, empty values and an empty copies argument count as not asked for.
    QTest::newRow("values that ask for nothing")
        << QByteArray("page-set=all orientation-requested=3 nolandscape nofit-to-page page-ranges=") << QByteArray("")
        << QByteArray("application/pdf") << QByteArray();
    // The result follows an order of its own: fitplot comes first in the input and last in the
    // output.
    QTest::newRow("everything asked of a PDF, in a fixed order")
        << QByteArray("fitplot fit-to-page landscape number-up=4 page-set=even page-ranges=1-2,5 orientation-requested=4")
        << QByteArray("2") << QByteArray("application/pdf")
        << QByteArray("copies=2 page-ranges=1-2,5 page-set=even number-up=4 landscape=true orientation-requested=4 "
                      "fit-to-page=true fitplot=true");
    // For text only number-up remains; the other three options are left out of the result.
    QTest::newRow("text is oriented and fitted by CUPS")
        << QByteArray("landscape fit-to-page orientation-requested=5 number-up=2") << QByteArray("1")
        << QByteArray("text/plain") << QByteArray("number-up=2");
}

void Test_backendoptions::unappliedLayout()
{
    QFETCH(QByteArray, options);
    QFETCH(QByteArray, copies);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(tolvaran::backend::unappliedLayout(tolvaran::backend::parseOptions(text(options)), text(copies),
                                                                          text(contentType))),
             expected);
}

QTEST_GUILESS_MAIN(Test_backendoptions)
#include "tst_backendoptions.moc"
