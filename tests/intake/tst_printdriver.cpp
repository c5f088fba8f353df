/*
 * Checks whether the installed print driver counts as current, and how the run-privileged helper
 * script is called and behaves. The first part lays out shipped and installed files under one
 * temporary folder and compares the verdict of isPrintDriverCurrent. The second checks the
 * argument list that privilegedRunArguments builds, then starts the real helper with such a list
 * and reads back a record that the started programs append to. The full run needs root and is
 * skipped otherwise, while the usage error is checked for any user.
 */
#include "intake/printdriver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Creates missing parent folders first, so callers can name deep paths at once. True only if the
// file opened and write took every byte; an existing file is replaced.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that is absent or can't be opened reads as an empty array, just like an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class Test_printdriver : public QObject
{
    Q_OBJECT

private slots:
    void currentDriver_data();
    void currentDriver();
    void runnerArguments();
    void runnerRunsTheScriptThenRelaunches();
    void runnerWithoutAScriptIsAUsageError();

private:
    QTemporaryDir m_root;
};

void Test_printdriver::currentDriver_data()
{
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<bool>("description");
    // "": no queue belongs to the installation; else whether the print server keeps its description.
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("current");
    QTest::newRow("current") << QByteArray("backend v2") << true << QString() << true;
    // "backend v3" has the 10 bytes of the shipped "backend v2" and still counts as current, while
    // "backend v10" in the next row has 11 and does not: size decides here, not content.
    QTest::newRow("same size, other bytes") << QByteArray("backend v3") << true << QString() << true;
    QTest::newRow("another size") << QByteArray("backend v10") << true << QString() << false;
    QTest::newRow("no backend") << QByteArray() << true << QString() << false;
    QTest::newRow("no printer description") << QByteArray("backend v2") << false << QString() << false;
    QTest::newRow("current, with its queue") << QByteArray("backend v2") << true << u"present"_s << true;
    QTest::newRow("files current, queue never added") << QByteArray("backend v2") << true << u"missing"_s << false;
    QTest::newRow("queue there, backend gone") << QByteArray() << true << u"present"_s << false;
}

void Test_printdriver::currentDriver()
{
    QFETCH(QByteArray, installed);
    QFETCH(bool, description);
    QFETCH(QString, queue);
    QFETCH(bool, current);
    // All rows share m_root, so each gets a subfolder named after its tag; otherwise files written
    // by one row would still be there for the next.
    const QString folder = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()));
    PrintDriverPaths paths;
    paths.installedBackend = folder + u"/system/backend/tolvaran"_s;
    paths.installedDescription = folder + u"/system/ppd/tolvaran.ppd"_s;
    paths.shippedBackend = folder + u"/shipped/tolvaran"_s;
    QVERIFY(writeFile(paths.shippedBackend, "backend v2"));
    // An empty value means the file is not written at all, which stands for a missing backend, not
    // an empty one.
    if (!installed.isEmpty())
        QVERIFY(writeFile(paths.installedBackend, installed));
    if (description)
        QVERIFY(writeFile(paths.installedDescription, "*PPD-Adobe: \"4.3\"\n"));
    // Both "present" and "missing" set the path, but only "present" writes the file. A set path
    // without a file makes the driver out of date; an unset path is no obstacle.
    if (!queue.isEmpty())
        paths.installedQueueDescription = folder + u"/system/cups/ppd/Print_to_Tolvaran.ppd"_s;
    if (queue == u"present"_s)
        QVERIFY(writeFile(paths.installedQueueDescription, "*PPD-Adobe: \"4.3\"\n"));
    QCOMPARE(isPrintDriverCurrent(paths), current);
}

void Test_printdriver::runnerArguments()
{
    PrintDriverPaths paths;
    paths.shippedBackend = u"/opt/a b/tolvaran"_s;
    paths.shippedDescription = u"/opt/a b/tolvaran.ppd"_s;
    // What stands before "--" is for the runner, what follows is the script and its arguments.
    // Paths with spaces stay single list entries, without quoting.
    QCOMPARE(privilegedRunArguments(paths, u"/opt/a b/install.sh"_s, u"/usr/bin/tolvaran"_s),
             (QStringList {u"--relaunch"_s, u"/usr/bin/tolvaran"_s, u"--"_s, u"/opt/a b/install.sh"_s, paths.shippedBackend,
                           paths.shippedDescription}));
    // With no program to relaunch the list starts at "--", which also keeps a script name such as
    // "-x.sh" from being read as an option.
    QCOMPARE(privilegedRunArguments(paths, u"-x.sh"_s, QString()).first(), u"--"_s);
}

void Test_printdriver::runnerRunsTheScriptThenRelaunches()
{
    if (::geteuid() != 0)
        QSKIP("the runner would ask for root's rights; it runs scripts directly only as root");
    const QString record = m_root.filePath(u"ran"_s);
    const QString script = m_root.filePath(u"in stall.sh"_s);
    // The script ends with status 3 so that the test shows the relaunch also follows a failure.
    // Both programs append to one record, which therefore keeps their order.
    QVERIFY(writeFile(script, "printf 'script %s|%s\\n' \"$1\" \"$2\" >> '" + QFile::encodeName(record) + "'\nexit 3\n"));
    const QString relaunch = m_root.filePath(u"relaunch"_s);
    QVERIFY(writeFile(relaunch, "#!/bin/sh\necho relaunched >> '" + QFile::encodeName(record) + "'\n"));
    // The relaunched program is given execute permission; the script above gets none and has no #!
    // line.
    QVERIFY(QFile::setPermissions(relaunch, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QProcess runner;
    // The first script argument would create a file if a shell evaluated it, and the second looks
    // like an option; both must arrive unchanged as $1 and $2.
    runner.start(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/run-privileged"),
                 {u"--relaunch"_s, relaunch, u"--"_s, script, u"$(touch pwned) 'a'"_s, u"-b"_s});
    QVERIFY(runner.waitForFinished(30000));
    QCOMPARE(readFile(record), QByteArray("script $(touch pwned) 'a'|-b\nrelaunched\n"));
    QVERIFY(runner.readAllStandardError().contains("status 3"));
    // The path is relative because the runner inherits this process's working folder, where an
    // evaluated touch would have left the file.
    QVERIFY(!QFile::exists(u"pwned"_s));
}

void Test_printdriver::runnerWithoutAScriptIsAUsageError()
{
    QProcess runner;
    runner.start(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/run-privileged"), {u"--"_s});
    QVERIFY(runner.waitForFinished(30000));
    // 64 is EX_USAGE in sysexits.h.
    QCOMPARE(runner.exitCode(), 64);
}

QTEST_GUILESS_MAIN(Test_printdriver)
#include "tst_printdriver.moc"
