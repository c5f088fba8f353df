/*
 * Checks the text that infoFileText() makes of a print job, first byte for byte and then by giving
 * it to the application's own parse_info(). The second part keeps writer and reader in step: a
 * format change on one side alone fails here. Titles pass through cleanTitle() before they are
 * written, in the round trip only.
 */
#include "infofile.h"
#include "names.h"

#include "intake/jobinfo.h"

#include <QtTest>

using namespace tolvaran::backend;
using namespace Qt::StringLiterals;

// Lets a JobDescription be a column of test data. The macro belongs at global scope, hence the
// full name.
Q_DECLARE_METATYPE(tolvaran::backend::JobDescription)

class Test_backendinfofile : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void theApplicationReadsWhatIsWritten_data();
    void theApplicationReadsWhatIsWritten();
};

// The fields are title, user, host, destination and job id, while the text puts NAME before JOBID
// and leaves it out when there is no destination.
void Test_backendinfofile::text_data()
{
    QTest::addColumn<JobDescription>("job");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("local job with a destination")
        << JobDescription{"Report", "alice", "localhost", "copy_to_desktop", "17"}
        << QByteArray("TITLE=Report\nUSER=alice\nHOST=localhost\nNAME=copy_to_desktop\nJOBID=17\n");
    QTest::newRow("no destination asked for: no NAME line")
        << JobDescription{"Report", "alice", "localhost", "", "17"} << QByteArray("TITLE=Report\nUSER=alice\nHOST=localhost\nJOBID=17\n");
    QTest::newRow("remote job keeps what the client claimed")
        << JobDescription{"Boarding pass", "iPhone-User", "192.168.1.20", "", "3"}
        << QByteArray("TITLE=Boarding pass\nUSER=iPhone-User\nHOST=192.168.1.20\nJOBID=3\n");
    // Every carriage return and line feed becomes one space, so "\r\n" leaves two and the whole
    // value stays on its NAME line.
    QTest::newRow("a value cannot add a line")
        << JobDescription{"Report", "alice", "localhost", "x\nNAME=evil\r\nTITLE=evil", "5"}
        << QByteArray("TITLE=Report\nUSER=alice\nHOST=localhost\nNAME=x NAME=evil  TITLE=evil\nJOBID=5\n");
    QTest::newRow("equals signs and slashes stay in values")
        << JobDescription{"a=b", "alice", "localhost", "Dropbox/Invoices", "5"}
        << QByteArray("TITLE=a=b\nUSER=alice\nHOST=localhost\nNAME=Dropbox/Invoices\nJOBID=5\n");
    QTest::newRow("a destination of blanks is none")
        << JobDescription{"Report", "alice", "localhost", " \t ", "5"} << QByteArray("TITLE=Report\nUSER=alice\nHOST=localhost\nJOBID=5\n");
}

void Test_backendinfofile::text()
{
    QFETCH(JobDescription, job);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(infoFileText(job)), expected);
}

void Test_backendinfofile::theApplicationReadsWhatIsWritten_data()
{
    QTest::addColumn<QByteArray>("rawTitle");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain") << QByteArray("Report") << QByteArray("copy_to_desktop") << u"Report"_s;
    QTest::newRow("UTF-8") << QByteArray("Résumé 日本語") << QByteArray("Copy to Desktop") << u"Résumé 日本語"_s;
    // Slashes in the title turn into underscores, but quotes and semicolons stay. The destination
    // comes back unchanged, as plain text.
    QTest::newRow("shell text") << QByteArray("'; touch /tmp/pwned; '") << QByteArray("$(id)") << u"'; touch _tmp_pwned; '"_s;
    // The inner line break becomes a space and the padding goes: "  two\nlines  " is read as "two
    // lines", and "  kindle  " as "kindle".
    QTest::newRow("lines and padding") << QByteArray("  two\nlines  ") << QByteArray("  kindle  ") << u"two lines"_s;
}

void Test_backendinfofile::theApplicationReadsWhatIsWritten()
{
    QFETCH(QByteArray, rawTitle);
    QFETCH(QByteArray, destination);
    QFETCH(QString, title);
    // Only the title is cleaned beforehand; the destination goes in raw, so writer and reader
    // together must account for its trimming.
    const JobDescription job{cleanTitle(rawTitle.toStdString()), "alice", "localhost", destination.toStdString(), "9"};
    const QVariantMap read = parse_info(QByteArray::fromStdString(infoFileText(job)));
    QCOMPARE(read.value(u"TITLE"_s).toString(), title);
    QCOMPARE(read.value(u"NAME"_s).toString(), QString::fromUtf8(destination).trimmed());
    QCOMPARE(read.value(u"USER"_s).toString(), u"alice"_s);
    QCOMPARE(read.value(u"HOST"_s).toString(), u"localhost"_s);
    QCOMPARE(read.value(u"JOBID"_s).toString(), u"9"_s);
    // Exactly the five keys above, so no value has produced an extra entry.
    QCOMPARE(read.size(), 5);
}

QTEST_GUILESS_MAIN(Test_backendinfofile)
#include "tst_backendinfofile.moc"
