#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "intake/logreader.h"

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class Test_logreader : public QObject
{
    Q_OBJECT

private slots:
    void debugLog_data();
    void debugLog();
    void hiddenWindowReadsNothing();
    void visibleWindowReadsEverySecond();
    void unreadableLogKeepsWhatWasRead();
    void largeLogShowsItsEndFromAWholeLine();
    void aFifoOrLinkAtTheLogIsNeverRead_data();
    void aFifoOrLinkAtTheLogIsNeverRead();
};

void Test_logreader::debugLog_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString full(maxDebugLogLength, QLatin1Char('a'));
    QTest::newRow("absent") << QString() << "new";
    QTest::newRow("empty but present") << QStringLiteral("") << "\nnew";
    QTest::newRow("appended") << QStringLiteral("old") << "old\nnew";
    QTest::newRow("at the limit") << full << full + QStringLiteral("\nnew");
    QTest::newRow("past the limit starts over") << full + QStringLiteral("a") << "new";
}

void Test_logreader::debugLog()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(debugLogAppended(content, QStringLiteral("new")), expected);

    LogReader reader(QString {});
    reader.setDebugLogContent(content);
    reader.debugLog(QStringLiteral("new"));
    QCOMPARE(reader.debugLogContent(), expected);
}

void Test_logreader::hiddenWindowReadsNothing()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tolvaran.log"));
    QVERIFY(writeFile(log, "job 1\n"));
    LogReader reader(log);
    reader.readLogFile();
    QVERIFY(reader.logContent().isNull());
    QVERIFY(!reader.polling());
}

void Test_logreader::visibleWindowReadsEverySecond()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tolvaran.log"));
    QVERIFY(writeFile(log, "job 1\n"));
    LogReader reader(log);
    QSignalSpy changed(&reader, &LogReader::logContentChanged);
    reader.setLogWindowVisible(true);
    QCOMPARE(reader.logContent(), QStringLiteral("job 1\n"));
    QVERIFY(reader.polling());

    QVERIFY(writeFile(log, "job 1\njob 2\n"));
    QTRY_COMPARE_WITH_TIMEOUT(reader.logContent(), QStringLiteral("job 1\njob 2\n"), 10000);
    QCOMPARE(changed.count(), 2);

    reader.setLogWindowVisible(false);
    QVERIFY(!reader.polling());
}

void Test_logreader::unreadableLogKeepsWhatWasRead()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tolvaran.log"));
    QVERIFY(writeFile(log, "job 1\n"));
    LogReader reader(log);
    reader.setLogWindowVisible(true);
    QVERIFY(QFile::remove(log));
    reader.readLogFile();
    QCOMPARE(reader.logContent(), QStringLiteral("job 1\n"));
    QVERIFY(reader.polling());
}

void Test_logreader::largeLogShowsItsEndFromAWholeLine()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tolvaran.log"));
    QByteArray bytes;
    for (int line = 0; bytes.size() <= LogReader::maxLogBytes + 100; ++line)
        bytes += "backend line " + QByteArray::number(line) + "\n";
    QVERIFY(writeFile(log, bytes));
    LogReader reader(log);
    reader.setLogWindowVisible(true);
    const QString shown = reader.logContent();
    QVERIFY(shown.size() <= LogReader::maxLogBytes);
    QVERIFY(shown.startsWith(QStringLiteral("backend line ")));
    QVERIFY(QString::fromUtf8(bytes).endsWith(shown));
    QVERIFY(QString::fromUtf8(bytes).contains(QStringLiteral("\n") + shown));
}

void Test_logreader::aFifoOrLinkAtTheLogIsNeverRead_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("FIFO") << true;
    QTest::newRow("symbolic link") << false;
}

void Test_logreader::aFifoOrLinkAtTheLogIsNeverRead()
{
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tolvaran.log"));
    const QString secret = dir.filePath(QStringLiteral("secret"));
    QVERIFY(writeFile(secret, "private\n"));
    const QByteArray name = QFile::encodeName(log);
    if (fifo)
        QCOMPARE(::mkfifo(name.constData(), 0666), 0);
    else
        QCOMPARE(::symlink(QFile::encodeName(secret).constData(), name.constData()), 0);
    LogReader reader(log);
    const QString line = QStringLiteral("shared file %1 left alone: %2")
                             .arg(log, fifo ? QStringLiteral("it is a FIFO") : QStringLiteral("it is a symbolic link, not followed"));
    // Said once, however often the window looks again; and a FIFO with no writer never blocks it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    reader.setLogWindowVisible(true);
    reader.readLogFile();
    reader.readLogFile();
    QVERIFY(reader.logContent().isEmpty());
    QVERIFY(reader.polling());
}

QTEST_GUILESS_MAIN(Test_logreader)
#include "tst_logreader.moc"
