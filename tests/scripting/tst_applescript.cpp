/*
 * Runs real shell scripts through AppleScript and checks what goes in and what comes back. Tests
 * write a script to a temporary folder, load it, call a handler by name and compare the converted
 * result: the handler name and arguments reach the script as its positional parameters, and the
 * script answers on standard output in a line-based descriptor format. The resources folder is
 * redirected to a temporary one in initTestCase(), which has to happen before anything expands a
 * path variable. Warnings are part of the contract too, so tests state which calls log and which
 * stay silent.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "scripting/applescript.h"
#include "scripting/asglue.h"
#include "scripting/descriptorwire.h"

namespace {

// A handler script that answers with the list of the arguments it was given, its first (the
// handler name) included.
const QByteArray echoArguments = R"sh(printf 'list:%s\n' "$#"
for argument in "$@"; do
    printf 'utxt:%s\n' "$(printf '%s' "$argument" | sed 's/\\/\\\\/g')"
done
)sh";

// The pattern matches any message that has at least one character. Given to
// QTest::failOnWarning(), it turns every such warning in the rest of the test function into a
// failure.
QRegularExpression anyLine()
{
    return QRegularExpression(QStringLiteral("."));
}

} // namespace

// QtTest runs the slots in the order they are declared, after initTestCase(). The shared macros
// test expects to find no script at first, so no earlier slot may put an asmacros file into
// m_resources or leave a shared instance loaded.
class Test_applescript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharedMacrosScriptIsLoadedOnceFound();
    void loadingNeedsAnExecutableFile_data();
    void loadingNeedsAnExecutableFile();
    void handlerGetsItsNameAndArguments_data();
    void handlerGetsItsNameAndArguments();
    void argumentsArriveIntact();
    void handlerRunsInTheResourcesFolder();
    void typedResultsComeBackConverted_data();
    void typedResultsComeBackConverted();
    void failuresGiveNothing_data();
    void failuresGiveNothing();
    void vanishedScriptCannotStart();
    void executeScript_data();
    void executeScript();

private:
    std::unique_ptr<AppleScript> writeScript(const QString &name, const QByteArray &body);

    // Stands in for the application's resources for the whole run. Its path is handed over through
    // the environment, so it has to outlive every test.
    QTemporaryDir m_resources;
    // Holds the scripts and the answers they print. Names are reused from row to row, each time
    // overwriting the previous content.
    QTemporaryDir m_scripts;
};

void Test_applescript::initTestCase()
{
    QVERIFY(m_resources.isValid() && m_scripts.isValid());
    // Before the path-variable table is built on first use.
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(m_resources.path()));
    // TOLVARAN_SOURCE_RESOURCES must be a string literal supplied by the build, since it is joined
    // to the file name at compile time.
    QVERIFY(QFile::copy(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/Info.plist"), m_resources.filePath(QStringLiteral("Info.plist"))));
    // Proves that the override took effect. Had a path variable been expanded earlier, the table
    // would already hold another folder and this would fail at once, instead of in some later
    // test.
    QCOMPARE(f(QStringLiteral("${APP_RESOURCES}")), QDir::cleanPath(m_resources.path()));
}

// Writes the body below a /bin/sh line, makes the file executable for its owner and loads it. The
// file is closed first, so that the buffered text is on disk before the script can run. A null
// result means that the file couldn't be opened or that loading was refused; the reason is
// dropped, so callers check the pointer before using it.
std::unique_ptr<AppleScript> Test_applescript::writeScript(const QString &name, const QByteArray &body)
{
    const QString path = m_scripts.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Error error;
    return AppleScript::initWithContentsOfFile(path, &error);
}

void Test_applescript::sharedMacrosScriptIsLoadedOnceFound()
{
    const QString macros = m_resources.filePath(QStringLiteral("asmacros"));
    // The message has to be announced before the call that logs it. QtTest also fails the test if
    // it doesn't arrive, so this checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("unable to load the macros script: no script at %1").arg(macros)));
    // A failed search must not be remembered: the same call has to succeed below once the file is
    // there.
    QCOMPARE(ASGlue::sharedInstance(), nullptr);

    QFile file(macros);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf 'utxt:%s\\n' \"$1\"\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    AppleScript *const loaded = ASGlue::sharedInstance();
    QVERIFY(loaded);
    QCOMPARE(loaded->path(), macros);
    // The script prints its first parameter, which is the handler name in lower case.
    QCOMPARE(loaded->executeSubroutine(QStringLiteral("printForemost"), {}), QVariant(QStringLiteral("printforemost")));

    // Kept for the rest of the process, even when the file goes away.
    QVERIFY(file.remove());
    QCOMPARE(ASGlue::sharedInstance(), loaded);
}

// A folder carries the execute bit as well, so the permission alone isn't enough to accept a path;
// it has to be a file. For the missing path the permissions column isn't used.
void Test_applescript::loadingNeedsAnExecutableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::addColumn<bool>("loads");

    const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("executable file") << QStringLiteral("script") << (readWrite | QFile::ExeOwner) << true;
    QTest::newRow("not executable") << QStringLiteral("script") << readWrite << false;
    QTest::newRow("folder") << QStringLiteral("folder") << (readWrite | QFile::ExeOwner) << false;
    QTest::newRow("missing") << QStringLiteral("missing") << readWrite << false;
}

void Test_applescript::loadingNeedsAnExecutableFile()
{
    QFETCH(QString, name);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(bool, loads);

    const QString path = m_scripts.filePath(name);
    if (name == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (name != QLatin1String("missing")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n");
        file.close();
    }
    // Set explicitly for every row, because truncating an existing file keeps its old permissions,
    // and the executable row uses the same path as the one that must be refused.
    if (name != QLatin1String("missing"))
        QVERIFY(QFile::setPermissions(path, permissions));

    Error error;
    const std::unique_ptr<AppleScript> script = AppleScript::initWithContentsOfFile(path, &error);
    QCOMPARE(bool(script), loads);
    if (loads) {
        QCOMPARE(script->path(), path);
        QVERIFY(error.domain.isEmpty());
    } else {
        QCOMPARE(error.domain, QStringLiteral("applescript"));
        QVERIFY(error.description.contains(path));
        // Callers may pass no error object, and the failure must then show in the null result
        // alone.
        QVERIFY(!AppleScript::initWithContentsOfFile(path, nullptr));
    }
}

// The received column starts with the handler name, since the script gets it as its first
// parameter. Several rows fix how values without an obvious text form are passed on.
void Test_applescript::handlerGetsItsNameAndArguments_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QStringList>("received");

    const QString path = QStringLiteral("/tmp/My Report.pdf");
    QTest::newRow("name in lower case") << QStringLiteral("showPrinterSettings") << QVariantList {}
                                        << QStringList {QStringLiteral("showprintersettings")};
    QTest::newRow("a path") << QStringLiteral("printFile") << QVariantList {path} << QStringList {QStringLiteral("printfile"), path};
    QTest::newRow("two texts") << QStringLiteral("synciTunes") << QVariantList {path, QStringLiteral("Unknown")}
                               << QStringList {QStringLiteral("syncitunes"), path, QStringLiteral("Unknown")};
    // An invalid QVariant works as a terminator: everything from it onwards is dropped, so b isn't
    // sent. This differs from a URL, which is skipped while b still follows, and from the null
    // object, which holds its place as an empty argument.
    QTest::newRow("nothing ends the arguments") << QStringLiteral("h") << QVariantList {QStringLiteral("a"), QVariant(), QStringLiteral("b")}
                                                << QStringList {QStringLiteral("h"), QStringLiteral("a")};
    QTest::newRow("a URL is left out without a gap")
        << QStringLiteral("h") << QVariantList {QStringLiteral("a"), QUrl::fromLocalFile(path), QStringLiteral("b")}
        << QStringList {QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("2.7 arrives as 2, true as 1") << QStringLiteral("h") << QVariantList {2.7, true, -3}
                                                 << QStringList {QStringLiteral("h"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("-3")};
    QTest::newRow("a dictionary as key and value") << QStringLiteral("h") << QVariantList {QVariantMap {{QStringLiteral("a"), 1}}}
                                                   << QStringList {QStringLiteral("h"), QStringLiteral("a"), QStringLiteral("1")};
    QTest::newRow("a one-item list is its item") << QStringLiteral("copyDropBox") << QVariantList {QVariantList {path}}
                                                 << QStringList {QStringLiteral("copydropbox"), path};
    // 04:05:06 at an offset of 3600 seconds is sent as 03:05:06Z.
    QTest::newRow("a date in UTC") << QStringLiteral("h")
                                   << QVariantList {QDateTime(QDate(2020, 1, 2), QTime(4, 5, 6), Qt::OffsetFromUTC, 3600)}
                                   << QStringList {QStringLiteral("h"), QStringLiteral("2020-01-02T03:05:06Z")};
    QTest::newRow("the null object is an empty argument") << QStringLiteral("h") << QVariantList {QVariant::fromValue(nullptr), QStringLiteral("b")}
                                                          << QStringList {QStringLiteral("h"), QString(), QStringLiteral("b")};
}

void Test_applescript::handlerGetsItsNameAndArguments()
{
    QFETCH(QString, name);
    QFETCH(QVariantList, arguments);
    QFETCH(QStringList, received);

    const std::unique_ptr<AppleScript> script = writeScript(QStringLiteral("echo"), echoArguments);
    QVERIFY(script);
    QCOMPARE(script->executeSubroutine(name, arguments).toStringList(), received);
}

// Arguments must reach the script without passing through a shell, or the first one would be
// expanded and split. The "-n" must not be taken for an option. The echo script doubles each
// backslash because the answer format unescapes them, so back\\slash comes home unchanged. Its
// command substitution strips trailing newlines, so an argument ending in one couldn't be checked
// this way.
void Test_applescript::argumentsArriveIntact()
{
    const std::unique_ptr<AppleScript> script = writeScript(QStringLiteral("echo"), echoArguments);
    QVERIFY(script);
    const QStringList tricky {QStringLiteral("$(touch /tmp/never) `id` ; | & '\" *"), QStringLiteral("-n"), QStringLiteral("back\\slash"),
                              QStringLiteral("caf\u00e9 \u00fcber"), QStringLiteral("  spaced  ")};
    QVariantList arguments;
    for (const QString &argument : tricky)
        arguments << argument;
    QCOMPARE(script->executeSubroutine(QStringLiteral("h"), arguments).toStringList(), QStringList {QStringLiteral("h")} + tricky);
}

void Test_applescript::handlerRunsInTheResourcesFolder()
{
    // A raw string keeps the \\n sequences for the shell's printf. The script reports its working
    // folder, the resources variable and the exit status of read.
    const std::unique_ptr<AppleScript> script = writeScript(QStringLiteral("where"), R"sh(read line
status=$?
printf 'list:3\nutxt:%s\nutxt:%s\nlong:%s\n' "$(pwd -P)" "$TOLVARAN_RESOURCES" "$status"
)sh");
    QVERIFY(script);
    // The folder is compared in two forms. pwd -P resolves symbolic links and so matches the
    // canonical path, while the variable holds the path as it was configured. They differ if the
    // temporary folder is reached through a link.
    const QString resources = QDir::cleanPath(m_resources.path());
    // Standard input is closed, so the read meets its end at once.
    QCOMPARE(script->executeSubroutine(QStringLiteral("where"), {}),
             QVariant(QVariantList {QFileInfo(resources).canonicalFilePath(), resources, 1}));
}

void Test_applescript::typedResultsComeBackConverted_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("text") << QByteArray("utxt:/Users/x/Doc 1.pdf\n") << QVariant(QStringLiteral("/Users/x/Doc 1.pdf"));
    QTest::newRow("number") << QByteArray("long:42\n") << QVariant(42);
    QTest::newRow("boolean") << QByteArray("true:\n") << QVariant(true);
    // 05:06:07 at +01:00 is expected as 04:06:07 in UTC.
    QTest::newRow("date") << QByteArray("ldt :2021-03-04T05:06:07+01:00\n")
                          << QVariant(QDateTime(QDate(2021, 3, 4), QTime(4, 6, 7), Qt::UTC));
    QTest::newRow("alias to the resources folder") << QByteArray("alis:") + QFile::encodeName(m_resources.path()) + '\n'
                                                   << QVariant(QUrl::fromLocalFile(m_resources.path()));
    QTest::newRow("alias to nothing") << QByteArray("alis:/nonexistent/file.pdf\n") << QVariant();
    // A field named by text keeps that name as its key. A field named by a four-character keyword
    // gets the decimal form of the code, so pnam becomes "1886282093".
    QTest::newRow("record") << QByteArray("reco:2\nutxt:name\nutxt:x\nkeyw:pnam\nlong:1\n")
                            << QVariant(QVariantMap {{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("1886282093"), 1}});
    // The count of 3 includes the null item, but the converted list leaves it out and has two
    // entries.
    QTest::newRow("list without its null item") << QByteArray("list:3\nutxt:a\nnull:\nlong:2\n") << QVariant(QVariantList {QStringLiteral("a"), 2});
    QTest::newRow("null") << QByteArray("null:\n") << QVariant();
    QTest::newRow("no output") << QByteArray() << QVariant();
}

void Test_applescript::typedResultsComeBackConverted()
{
    QFETCH(QByteArray, output);
    QFETCH(QVariant, expected);

    // The answer goes into a file of its own and is printed with cat, so that its bytes need no
    // shell quoting. The path is put in single quotes and therefore must not contain one.
    const QString answer = m_scripts.filePath(QStringLiteral("answer"));
    QFile file(answer);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(output);
    file.close();
    const std::unique_ptr<AppleScript> script = writeScript(QStringLiteral("answers"), "cat '" + QFile::encodeName(answer) + "'\n");
    QVERIFY(script);

    // A null result is no failure: nothing is logged and the error stays untouched.
    QTest::failOnWarning(anyLine());
    QCOMPARE(script->executeSubroutine(QStringLiteral("h"), {}), expected);
    Error error;
    QCOMPARE(script->executeSubroutine(QStringLiteral("h"), &error, {}), expected);
    QVERIFY(error.domain.isEmpty());
    QCOMPARE(error.code, 0);
}

// With a nonzero exit status, the last non-empty line of standard error becomes the description
// and the status line moves to the reason. In silence the status line is the description and the
// reason stays empty. Where there is no exit status to report, the code is -1.
void Test_applescript::failuresGiveNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("reason");

    QTest::newRow("exit 1 with a message") << QByteArray("echo first >&2; printf 'boom\\n\\n' >&2; exit 1\n") << qint64(1)
                                           << QStringLiteral("boom") << QStringLiteral("handler failing failed with status 1");
    QTest::newRow("exit 3 in silence") << QByteArray("exit 3\n") << qint64(3) << QStringLiteral("handler failing failed with status 3") << QString();
    // The answer long:1 is valid, but the exit status wins and the output is discarded.
    QTest::newRow("output and a failure") << QByteArray("echo long:1; exit 2\n") << qint64(2) << QStringLiteral("handler failing failed with status 2")
                                          << QString();
    QTest::newRow("garbage") << QByteArray("echo 'not a descriptor'\n") << qint64(-1)
                             << QStringLiteral("unreadable result from handler failing") << QString();
    // Prints 1100000 letters, a little over 1 MiB and without a line break, which must end as an
    // unreadable result like any other garbage.
    QTest::newRow("flood") << QByteArray("head -c 1100000 /dev/zero | tr '\\0' a\n") << qint64(-1)
                           << QStringLiteral("unreadable result from handler failing") << QString();
    // The shell kills itself, so there is no exit status. Here the signal is the description and
    // the script's own message is the reason, the reverse of the first row.
    QTest::newRow("killed") << QByteArray("echo dying >&2; kill -KILL $$\n") << qint64(-1)
                            << QStringLiteral("handler failing was ended by signal 9") << QStringLiteral("dying");
}

void Test_applescript::failuresGiveNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, code);
    QFETCH(QString, description);
    QFETCH(QString, reason);

    const std::unique_ptr<AppleScript> script = writeScript(QStringLiteral("failing"), body);
    QVERIFY(script);

    // The variant with an error says nothing; the plain one logs exactly its one line.
    QTest::failOnWarning(anyLine());
    Error error;
    QCOMPARE(script->executeSubroutine(QStringLiteral("Failing"), &error, {QStringLiteral("x")}), QVariant());
    QCOMPARE(script->executeSubroutine(QStringLiteral("Failing"), nullptr, {QStringLiteral("x")}), QVariant());
    QCOMPARE(error.domain, QStringLiteral("applescript"));
    QCOMPARE(error.code, code);
    QCOMPARE(error.description, description);
    QCOMPARE(error.failureReason, reason);

    // An expected message is taken out before failOnWarning() sees it, so just this one line is
    // allowed. It is swallowed once, which means that a second copy would fail the test.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("applescript error:") + error.summary()));
    QCOMPARE(script->executeSubroutine(QStringLiteral("Failing"), {QStringLiteral("x")}), QVariant());
}

// Loading checks the file only at that moment. If it disappears afterwards, the failure must
// surface when the handler is started, through the same error and log paths as a script that
// fails.
void Test_applescript::vanishedScriptCannotStart()
{
    std::unique_ptr<AppleScript> script = writeScript(QStringLiteral("vanishing"), "exit 0\n");
    QVERIFY(script);
    QVERIFY(QFile::remove(script->path()));

    Error error;
    QCOMPARE(script->executeSubroutine(QStringLiteral("h"), &error, {}), QVariant());
    QCOMPARE(error.code, applescript_errors::failed);
    // Only the start is compared, because the rest of the text can vary with the system. It is
    // printed if the check fails.
    QVERIFY2(error.description.startsWith(QLatin1String("unable to start handler h")), qPrintable(error.description));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^applescript error:unable to start handler h: ")));
    QCOMPARE(script->executeSubroutine(QStringLiteral("h"), {}), QVariant());
}

// The source is given as shell text instead of a file, and its output is converted like that of a
// handler. A last line without a newline is accepted, as the resources row shows.
void Test_applescript::executeScript_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("typed answer") << QStringLiteral("printf 'list:2\\nlong:5\\nfals:\\n'") << QVariant(QVariantList {5, false});
    QTest::newRow("sees the resources") << QStringLiteral("printf 'utxt:%s' \"$TOLVARAN_RESOURCES\"")
                                        << QVariant(QDir::cleanPath(m_resources.path()));
    QTest::newRow("no answer") << QStringLiteral("true") << QVariant();
    QTest::newRow("empty text") << QString() << QVariant();
    QTest::newRow("fails") << QStringLiteral("echo reason >&2; exit 4") << QVariant();
    // The shell itself rejects this text, which has to look the same to the caller as a command
    // that fails.
    QTest::newRow("does not parse") << QStringLiteral("if then fi (") << QVariant();
    QTest::newRow("garbage answer") << QStringLiteral("echo hello") << QVariant();
}

void Test_applescript::executeScript()
{
    QFETCH(QString, source);
    QFETCH(QVariant, expected);
    // Failures are nobody's business but the caller's.
    QTest::failOnWarning(anyLine());
    // There is no error object here, so a failure can't be told from a script that answers
    // nothing: both give an invalid QVariant.
    QCOMPARE(AppleScript::executeScript(source), expected);
}

// Needs no display, since a QCoreApplication is created. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(Test_applescript)
#include "tst_applescript.moc"
