/*
 * Checks how a job's information file becomes a map of keys and values, and how a job gets its
 * title. One group of tests feeds text to read_info() and parse_info(), with attention to blanks,
 * line ends, NUL and broken UTF-8. Others check the size limit and paths that are no regular file,
 * which must give an empty map without blocking. The last compares job_context() with job_title(),
 * which have to agree on the title. Files are written by write() into a temporary folder that goes
 * away with the test object.
 */
#include "intake/jobinfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

class Test_jobinfo : public QObject
{
    Q_OBJECT

private slots:
    void readInfo_data();
    void readInfo();
    void onlyTheFirst64KiBCount_data();
    void onlyTheFirst64KiBCount();
    void specialFilesReadAsNothing_data();
    void specialFilesReadAsNothing();
    void jobContext_data();
    void jobContext();

private:
    QString write(const QByteArray &bytes);

    QTemporaryDir m_folder;
    // Counts up with each file written, so no row can read what an earlier one left behind.
    int m_files = 0;
};

// Gives an empty path on a failed open or a short write. Callers must check for it: read_info()
// answers an empty path with an empty map, which is just what several rows expect. The file is
// closed on return, so its bytes are there for the reader.
QString Test_jobinfo::write(const QByteArray &bytes)
{
    const QString path = m_folder.filePath(QStringLiteral("job%1.pdf.info").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void Test_jobinfo::readInfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantMap>("expected");

    const auto map = [](std::initializer_list<std::pair<const char *, QString>> entries) {
        QVariantMap result;
        for (const auto &[key, value] : entries)
            result.insert(QString::fromLatin1(key), value);
        return result;
    };

    QTest::newRow("the backend's lines") << QByteArray("TITLE=Report\nNAME=copy_to_desktop\nUSER=alice\nHOST=localhost\n")
                                         << map({{"TITLE", u"Report"_s}, {"NAME", u"copy_to_desktop"_s},
                                                 {"USER", u"alice"_s}, {"HOST", u"localhost"_s}});
    // Blanks go from both ends of key and value but stay inside the value. A key with nothing
    // after the sign gets no entry at all, rather than an empty one.
    QTest::newRow("spaces around the sign, an empty value")
        << QByteArray("NAME = Copy to Desktop  \nTITLE=\n") << map({{"NAME", u"Copy to Desktop"_s}});
    QTest::newRow("a line starting with the sign") << QByteArray("=Report\nNAME=x\n") << map({{"NAME", u"x"_s}});
    QTest::newRow("a key of blanks") << QByteArray(" \t=Report\n") << QVariantMap();
    // The carriage return counts as a blank too, so nothing is left of this value.
    QTest::newRow("a value of blanks") << QByteArray("TITLE= \t \r\n") << QVariantMap();
    QTest::newRow("no sign") << QByteArray("just text\nNAME=x") << map({{"NAME", u"x"_s}});
    QTest::newRow("the later of two lines wins") << QByteArray("NAME=first\nTITLE=t\nNAME=second\n")
                                                 << map({{"NAME", u"second"_s}, {"TITLE", u"t"_s}});
    // Follows from dropping empty values: the second line is ignored, so it cannot replace the
    // first.
    QTest::newRow("an empty later line does not erase") << QByteArray("NAME=first\nNAME=\n") << map({{"NAME", u"first"_s}});
    QTest::newRow("keys are case-sensitive") << QByteArray("name=a\nNAME=b\n") << map({{"name", u"a"_s}, {"NAME", u"b"_s}});
    // Only the first sign divides the line.
    QTest::newRow("the value keeps later signs") << QByteArray("URL=http://h/?a=b\n") << map({{"URL", u"http://h/?a=b"_s}});
    QTest::newRow("carriage returns before line feeds") << QByteArray("NAME=a\r\nTITLE=b\r\n")
                                                        << map({{"NAME", u"a"_s}, {"TITLE", u"b"_s}});
    // Lines end at line feeds alone, so this is one line and the carriage return stays inside the
    // value.
    QTest::newRow("a lone carriage return does not split") << QByteArray("NAME=a\rTITLE=b\n")
                                                           << map({{"NAME", u"a\rTITLE=b"_s}});
    QTest::newRow("empty lines") << QByteArray("\n\n\nNAME=x\n\n\n") << map({{"NAME", u"x"_s}});
    QTest::newRow("tabs around key and value") << QByteArray("\tNAME\t=\tx y\t\n") << map({{"NAME", u"x y"_s}});
    // The length is given because the constructor would otherwise stop at the NUL: 10 bytes for
    // the first line with its line feed, 7 for the second.
    QTest::newRow("NUL inside a value, and lines after it")
        << QByteArray("TITLE=a\0b\nNAME=x\n", 17) << map({{"TITLE", u"a\0b"_s}, {"NAME", u"x"_s}});
    QTest::newRow("NUL on a line of its own") << QByteArray("\0\nNAME=x\n", 9) << map({{"NAME", u"x"_s}});
    QTest::newRow("UTF-8 text") << QByteArray("TITLE=R\xc3\xa9sum\xc3\xa9\n") << map({{"TITLE", u"Résumé"_s}});
    // The literal is split because "b" is a hex digit and would be taken into the escape before
    // it. The bad byte becomes one replacement character, and the next line is still read.
    QTest::newRow("invalid UTF-8 stays readable") << QByteArray("TITLE=a\xff" "b\nNAME=x\n")
                                                  << map({{"TITLE", u"a\ufffdb"_s}, {"NAME", u"x"_s}});
    QTest::newRow("empty file") << QByteArray("") << QVariantMap();
}

void Test_jobinfo::readInfo()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, expected);
    const QString path = write(text);
    QVERIFY(!path.isEmpty());
    QCOMPARE(read_info(path), expected);
    // The same text without a file: both ways in must give the same map.
    QCOMPARE(parse_info(text), expected);
}

void Test_jobinfo::onlyTheFirst64KiBCount_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantMap>("expected");

    const QByteArray head("NAME=early\n");
    const QByteArray filler(1000, 'x');
    QByteArray padding;
    // Fills up with lines that have no sign and so add no entry, stopping at least 100 bytes short
    // of the limit. With a limit of 65536, 65 lines of 1001 bytes and the 11 of the head make
    // 65076, which leaves 460 for the rows below.
    while (head.size() + padding.size() + filler.size() + 1 <= maxInfoFileBytes - 100)
        padding += filler + '\n';

    QByteArray beyond = head + padding;
    // Line feeds fill the rest exactly, so "NAME=late" starts on the first byte past the limit. If
    // it were read, it would win over the early name.
    beyond += QByteArray(maxInfoFileBytes - beyond.size(), '\n') + "NAME=late\nTITLE=late\n" + QByteArray(1 << 20, 'y');
    QTest::newRow("lines beyond the limit are not read") << beyond << QVariantMap {{u"NAME"_s, u"early"_s}};

    QByteArray straddling = head + padding + "TITLE=";
    // The title starts before the limit and runs 50 bytes past it. It must be dropped whole, since
    // a shortened title would look like a real one.
    straddling += QByteArray(maxInfoFileBytes + 50 - straddling.size(), 't') + '\n';
    QTest::newRow("a line the limit cuts is dropped") << straddling << QVariantMap {{u"NAME"_s, u"early"_s}};

    QByteArray endingAtLimit = head + padding + "TITLE=";
    // The last "t" is the last byte inside the limit and the line feed the first outside. Up to
    // the limit this looks just like the row before, so only the byte after it tells a whole line
    // from a cut one.
    endingAtLimit += QByteArray(maxInfoFileBytes - endingAtLimit.size(), 't') + "\nNAME=late\n";
    QTest::newRow("a line ending right at the limit is whole")
        << endingAtLimit
        << QVariantMap {{u"NAME"_s, u"early"_s}, {u"TITLE"_s, QString(maxInfoFileBytes - head.size() - padding.size() - 6, u't')}};

    // No line feed comes before the limit, so the only line is a cut one and nothing remains.
    QTest::newRow("one endless line") << QByteArray("TITLE=") + QByteArray(200 * 1024, 'z') << QVariantMap();
}

void Test_jobinfo::onlyTheFirst64KiBCount()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, expected);
    const QString path = write(text);
    QVERIFY(!path.isEmpty());
    QCOMPARE(read_info(path), expected);
}

void Test_jobinfo::specialFilesReadAsNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << u"missing"_s;
    QTest::newRow("directory") << u"directory"_s;
    QTest::newRow("FIFO without a writer") << u"fifo"_s;
    QTest::newRow("empty path") << u"empty"_s;
}

void Test_jobinfo::specialFilesReadAsNothing()
{
    QFETCH(QString, kind);
    QString path = m_folder.filePath(kind + QStringLiteral(".pdf.info"));
    // "missing" matches no branch: its path is simply not created.
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("empty"))
        path.clear();
    // A FIFO must not be waited on: reaching the comparison is the test.
    QCOMPARE(read_info(path), QVariantMap());
}

void Test_jobinfo::jobContext_data()
{
    QTest::addColumn<QString>("jobPath");
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("title");

    const QVariantMap none;
    const QVariantMap titled {{u"TITLE"_s, u"Quarterly"_s}};
    QTest::newRow("the information's title") << u"/s/alice-D3F2UG-Report.pdf"_s << titled << u"Quarterly"_s;
    // The part in front of the document's name stays in the title; only the folder and the
    // extension go.
    QTest::newRow("no title: the name without extension")
        << u"/s/alice-D3F2UG-Report.pdf"_s << none << u"alice-D3F2UG-Report"_s;
    QTest::newRow("only the last extension goes") << u"/s/alice-D3F2UG-notes.tar.ps"_s << none << u"alice-D3F2UG-notes.tar"_s;
    QTest::newRow("a screen capture") << u"/tmp/4711-D3F2UG-ScreenShot.pdf"_s << none << u"Current Screenshot"_s;
    QTest::newRow("a screen capture's own title wins") << u"/tmp/4711-D3F2UG-ScreenShot.pdf"_s << titled << u"Quarterly"_s;
    // This row and the two after it are near misses: the marker, the extension and the exact case
    // are all needed for the fixed title.
    QTest::newRow("ScreenShot without the marker") << u"/tmp/ScreenShot.pdf"_s << none << u"ScreenShot"_s;
    QTest::newRow("ScreenShot as PostScript") << u"/tmp/4711-D3F2UG-ScreenShot.ps"_s << none << u"4711-D3F2UG-ScreenShot"_s;
    QTest::newRow("case matters for the capture") << u"/tmp/4711-D3F2UG-screenshot.pdf"_s << none << u"4711-D3F2UG-screenshot"_s;
}

void Test_jobinfo::jobContext()
{
    QFETCH(QString, jobPath);
    QFETCH(QVariantMap, info);
    QFETCH(QString, title);

    QVariantMap withOthers = info;
    // Entries that have no part in the title, added to show that they pass through job_context()
    // unchanged.
    withOthers.insert(QStringLiteral("NAME"), QStringLiteral("copy_to_desktop"));
    withOthers.insert(QStringLiteral("COPIES"), QStringLiteral("2"));
    const QVariantMap context = job_context(jobPath, withOthers);
    QCOMPARE(context.value(QStringLiteral("TITLE")).toString(), title);
    // Asked with the bare information, so the title must not depend on the added entries.
    QCOMPARE(job_title(jobPath, info), title);
    QVariantMap rest = context;
    rest.remove(QStringLiteral("TITLE"));
    // Only the titled rows have this key here; for the others the removal does nothing.
    withOthers.remove(QStringLiteral("TITLE"));
    QCOMPARE(rest, withOthers);
}

QTEST_GUILESS_MAIN(Test_jobinfo)
#include "tst_jobinfo.moc"
