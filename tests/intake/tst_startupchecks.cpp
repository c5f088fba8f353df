/*
 * Exercises the checks made at startup: finding installed copies of the program, alerting about
 * duplicates, looking for the shared directory and writing the start trigger file. The tests build
 * small file trees in temporary directories, call free functions on them and compare the results
 * with the alerts a ScriptedMessagesPort has collected. The port is not passed to those functions,
 * so a test creates it before the call whose alerts it reads. The trigger tests also inspect what
 * is left on disk, and one of them runs a second time under a tracer.
 */
#include <QtTest>

#include "intake/startupchecks.h"
#include "support/scriptedmessagesport.h"
#include "support/tracedopens.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both alert texts are compared whole, so a change of wording in the checks has to be repeated
// here.
const QString sharedMissing = QStringLiteral(
    "The Tolvaran shared directory doesn't exist. Install the Tolvaran Print Driver first.");
const QString notWritable = QStringLiteral(
    "The Tolvaran is not able to write to the shared directory. You may have to reinstall the Tolvaran Print Driver.");

// The mode is set explicitly rather than left to the umask: 0700 when executable, otherwise 0600.
// A failed open, write or mode change gives false, which callers wrap in QVERIFY so that a broken
// setup is not mistaken for a failed check.
bool writeProgram(const QString &path, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n") < 0)
        return false;
    file.close();
    return file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          : QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

class Test_startupchecks : public QObject
{
    Q_OBJECT

private slots:
    void installedCopiesCountRealExecutablesOnce();
    void duplicateInstallationsAlertNamesThem();
    void oneCopyIsNoDuplicate();
    void sharedDirectory_data();
    void sharedDirectory();
    void startTriggerFileIsWrittenForEverybody();
    void startTriggerFileThatCannotBeWrittenAlerts();
    void anExistingTriggerIsOpenedWithoutCreating();
    void nothingPlantedAtTheTriggerIsFollowedOrWritten_data();
    void nothingPlantedAtTheTriggerIsFollowedOrWritten();
};

void Test_startupchecks::installedCopiesCountRealExecutablesOnce()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    // The plain "bin" folder stays empty, which covers a searched folder without the program in
    // it.
    for (const char *folder : {"usr/bin", "bin", "local/bin", "opt/bin", "plain/bin", "dir/bin"})
        QVERIFY(dir.mkpath(QString::fromLatin1(folder)));
    QVERIFY(writeProgram(dir.filePath(QStringLiteral("usr/bin/tolvaran")), true));
    QVERIFY(writeProgram(dir.filePath(QStringLiteral("local/bin/tolvaran")), true));
    // A second name for the same file, as /bin is for /usr/bin on merged systems.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("usr/bin/tolvaran")), dir.filePath(QStringLiteral("opt/bin/tolvaran"))));
    QVERIFY(writeProgram(dir.filePath(QStringLiteral("plain/bin/tolvaran")), false));
    // A directory normally carries execute bits too, so a check of those bits alone would count
    // this one as a program.
    QVERIFY(dir.mkpath(QStringLiteral("dir/bin/tolvaran")));

    // Seven folders yield two copies: "usr/bin" is listed twice and "opt/bin" links back to it,
    // "bin" is empty, "plain/bin" holds a file without execute permission and "dir/bin" a
    // directory.
    const QStringList folders {dir.filePath(QStringLiteral("usr/bin")), dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("opt/bin")),
                               dir.filePath(QStringLiteral("plain/bin")), dir.filePath(QStringLiteral("dir/bin")), dir.filePath(QStringLiteral("local/bin")),
                               dir.filePath(QStringLiteral("usr/bin"))};
    // Canonical paths are expected because the temporary directory may itself be reached through a
    // link. The order counts as well: results follow the folder list, where "local/bin" comes
    // after "usr/bin".
    const QStringList expected {QFileInfo(dir.filePath(QStringLiteral("usr/bin/tolvaran"))).canonicalFilePath(),
                                QFileInfo(dir.filePath(QStringLiteral("local/bin/tolvaran"))).canonicalFilePath()};
    QCOMPARE(findInstalledCopies(folders), expected);
}

void Test_startupchecks::duplicateInstallationsAlertNamesThem()
{
    ScriptedMessagesPort port;
    QVERIFY(checkDuplicateInstallations({QStringLiteral("/usr/bin/tolvaran"), QStringLiteral("/usr/local/bin/tolvaran")}));
    QCOMPARE(port.alerts,
             QStringList {QStringLiteral("You have more then one instance of Tolvaran installed.\nPlease make sure you remove all other "
                          "instances of Tolvaran from your disk. You might also want to reinstall the latest version "
                          "afterwards, just to be on the safe side\n\n(/usr/bin/tolvaran, /usr/local/bin/tolvaran)")});
}

void Test_startupchecks::oneCopyIsNoDuplicate()
{
    ScriptedMessagesPort port;
    // The boundary is between one and two paths: neither a single copy nor an empty list may
    // return true or raise an alert.
    QVERIFY(!checkDuplicateInstallations({QStringLiteral("/usr/bin/tolvaran")}));
    QVERIFY(!checkDuplicateInstallations({}));
    QVERIFY(port.alerts.isEmpty());
}

void Test_startupchecks::sharedDirectory_data()
{
    QTest::addColumn<QString>("make"); // what stands at the shared directory's path
    QTest::addColumn<bool>("present");
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("nothing") << "nothing" << false;
    // A regular file at the path exists but is no directory, so a mere existence test would
    // wrongly pass this row.
    QTest::newRow("a file") << "file" << false;
}

void Test_startupchecks::sharedDirectory()
{
    QFETCH(QString, make);
    QFETCH(bool, present);
    QTemporaryDir root;
    const QString shared = root.filePath(QStringLiteral("Tolvaran"));
    if (make == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(shared));
    if (make == QLatin1String("file"))
        QVERIFY(writeProgram(shared, false));

    ScriptedMessagesPort port;
    QCOMPARE(checkSharedDirectory(shared), present);
    QCOMPARE(port.alerts, present ? QStringList() : QStringList {sharedMissing});
}

void Test_startupchecks::startTriggerFileIsWrittenForEverybody()
{
    QTemporaryDir shared;
    const QString trigger = shared.filePath(QStringLiteral(".tolvaran_trigger_file_start"));
    ScriptedMessagesPort port;
    QVERIFY(writeStartTriggerFile(trigger));
    QVERIFY(port.alerts.isEmpty());
    QFile written(trigger);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Exactly one byte is expected, so appending to earlier content or writing a line end would
    // show up here.
    QCOMPARE(written.readAll(), QByteArray("x"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(trigger).constData(), &info), 0);
    // The mask keeps the set-user-ID, set-group-ID and sticky bits in the comparison. With a
    // common umask of 022, a file created with 0777 ends up as 0755, so a mode left to the umask
    // fails here.
    QCOMPARE(info.st_mode & 07777, mode_t(0777));
}

void Test_startupchecks::startTriggerFileThatCannotBeWrittenAlerts()
{
    QTemporaryDir root;
    // The parent folder is never made, so creating the file fails even for root, which a read-only
    // folder would not ensure.
    const QString trigger = root.filePath(QStringLiteral("missing/.tolvaran_trigger_file_start"));
    ScriptedMessagesPort port;
    // Must be registered before the call. Qt Test also fails the test if the announced warning
    // never comes, so this checks the logging too.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^error writing to file ")));
    QVERIFY(!writeStartTriggerFile(trigger));
    QCOMPARE(port.alerts, QStringList {notWritable});
}

void Test_startupchecks::anExistingTriggerIsOpenedWithoutCreating()
{
    // The traced run of this same function: only the write, for the tracer to see.
    const QString traced = qEnvironmentVariable("TOLVARAN_TRACED_TRIGGER");
    // Returning here keeps the traced run from starting a trace of its own.
    if (!traced.isEmpty()) {
        QVERIFY(writeStartTriggerFile(traced));
        return;
    }
    QTemporaryDir shared;
    const QString trigger = shared.filePath(QStringLiteral(".tolvaran_trigger_file_start"));
    QFile existing(trigger);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    // Qt's permission flags are hexadecimal digits for owner, user, group and other, so 0x7777
    // gives the file mode 0777.
    QVERIFY(QFile::setPermissions(trigger, QFileDevice::Permissions(0x7777)));
    const test_support::TracedOpens opens = test_support::traceOpens(
        QStringLiteral("anExistingTriggerIsOpenedWithoutCreating"), QStringLiteral("TOLVARAN_TRACED_TRIGGER"), trigger,
        shared.filePath(QStringLiteral("trace")), QFile::encodeName(trigger));
    // Without a trace there is nothing to judge, so the test is skipped with the helper's reason
    // instead of failing.
    if (!opens.lines)
        QSKIP(qPrintable(opens.skipped));
    QCOMPARE(opens.lines->size(), 1);
    QVERIFY2(test_support::opensExistingForWriting(opens.lines->constFirst()), opens.lines->constFirst().constData());
}

void Test_startupchecks::nothingPlantedAtTheTriggerIsFollowedOrWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    // The second value is the tail of the warning expected for that kind of entry.
    QTest::newRow("symbolic link") << "link" << "it is a symbolic link, not followed";
    QTest::newRow("FIFO") << "fifo" << "it is a FIFO";
    QTest::newRow("folder") << "folder" << "it is not a regular file";
}

void Test_startupchecks::nothingPlantedAtTheTriggerIsFollowedOrWritten()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir shared;
    const QString trigger = shared.filePath(QStringLiteral(".tolvaran_trigger_file_start"));
    const QString target = shared.filePath(QStringLiteral("someone's file"));
    QFile victim(target);
    // The file is made in every row, although only the link row points at it, so the checks at the
    // end can stay the same for all three.
    QVERIFY(victim.open(QIODevice::WriteOnly) && victim.write("kept") == 4);
    victim.close();
    const QByteArray name = QFile::encodeName(trigger);
    if (kind == QStringLiteral("link"))
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
    else if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0666), 0);
    else
        QVERIFY(QDir().mkdir(trigger));
    ScriptedMessagesPort port;
    // Two warnings are due for one refused write: the specific reason with the path, then the
    // general write error.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("shared file %1 left alone: %2").arg(trigger, why)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^error writing to file ")));
    // A FIFO without a reader would block a plain open for writing: this returns at all.
    QVERIFY(!writeStartTriggerFile(trigger));
    QCOMPARE(port.alerts, QStringList {notWritable});
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("kept"));
    // A successful write leaves the trigger at 0777, so a mode change that went through the link
    // would give others execute permission on the target.
    QCOMPARE(QFileInfo(target).permissions() & QFileDevice::ExeOther, QFileDevice::Permissions());
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(Test_startupchecks)
#include "tst_startupchecks.moc"
