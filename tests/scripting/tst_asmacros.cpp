#include <QtTest>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The macros script itself, run as the application runs it, against stand-ins for the programs it
// drives: each stand-in records its arguments (and what it read) for the test to examine.

namespace {

// The macro has to expand to a string literal, because it is joined to the file name at compile
// time.
const QString scriptPath = QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/asmacros");

// What one run of the script left behind. The defaults describe a run that did not start or did
// not end in time, and -1 differs from each status the tests expect, so comparing exitCode alone
// also catches those cases.
struct Run
{
    // True also when a signal ended the script; exitCode then stays -1.
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString lastErrorLine() const
    {
        // Trimming first keeps the final line break from yielding an empty last line: "a\nb\n"
        // gives "b". With no error output the split still returns one empty element, so last() has
        // something to return.
        const QList<QByteArray> lines = err.trimmed().split('\n');
        return QString::fromUtf8(lines.last());
    }
};

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike.
// Comparisons between files hold only because makeInput() writes some content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here marks the test as failed but returns only from this function; the caller
// carries on. The file is closed on return, which installFake() needs before its script can be
// executed.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// A result text line as the script must write it.
QByteArray textLine(const QString &text)
{
    QByteArray escaped = text.toUtf8();
    // The backslash must be doubled first. A line break then becomes a backslash and an n;
    // doubling afterwards would turn that into two backslashes and an n, which reads as a literal
    // backslash.
    escaped.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t");
    return "utxt:" + escaped + '\n';
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, init() and cleanup() around each
// data row, and a function ending in _data to supply the rows of its namesake.
class Test_asmacros : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unknownHandlerIsAUsageError_data();
    void unknownHandlerIsAUsageError();
    void printForemostAnswersNothing();

    void printFilePrintsToOurQueue_data();
    void printFilePrintsToOurQueue();
    void printFileFailsSoftly_data();
    void printFileFailsSoftly();

    void printerSettingsOpenFirstInstalled_data();
    void printerSettingsOpenFirstInstalled();
    void printerSettingsWithoutAnyProgramFail();

    void libraryCopy_data();
    void libraryCopy();
    void libraryCopyNeverOverwrites();
    void booksGoToCalibre_data();
    void booksGoToCalibre();
    void calibreFailureIsReported();

    void dropboxLinkGoesToClipboard_data();
    void dropboxLinkGoesToClipboard();
    void dropboxFailuresAreSoft_data();
    void dropboxFailuresAreSoft();
    void dropboxLinksForSeveralFiles();

private:
    // A stand-in program in the fake tools folder: it records its arguments, NUL-separated, in
    // NAME.argv, runs the shell body and exits with FAKE_<NAME>_STATUS (0 when unset).
    void installFake(const QString &name, const QByteArray &body = {});
    QStringList recordedArguments(const QString &name) const;
    // The record exists even for a call without arguments, when it is an empty file, so its
    // existence tells a call from no call where recordedArguments() cannot.
    bool wasRun(const QString &name) const { return QFile::exists(m_log + QLatin1Char('/') + name + QStringLiteral(".argv")); }
    // Entries of environment have the form NAME=value and may replace the variables that run()
    // sets itself.
    Run run(const QStringList &arguments, const QStringList &environment = {});
    // A file of the given name with some content, in the inputs folder.
    QString makeInput(const QString &name);
    void verifyNothingInjected() const;

    // Holds everything the tests write and is deleted with the object.
    QTemporaryDir m_root;
    // Filled once and shared by all tests; the four paths below are set anew by init() for each
    // row.
    QString m_utilities;
    QString m_fakes;
    QString m_log;
    QString m_home;
    QString m_inputs;
};

void Test_asmacros::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(QFileInfo(scriptPath).isExecutable());
    // Only the everyday utilities the script builds on: none of the programs it drives may come
    // from the machine.
    m_utilities = m_root.filePath(QStringLiteral("utilities"));
    QVERIFY(QDir().mkpath(m_utilities));
    for (const char *utility : {"awk", "cat", "cp", "mkdir", "rm", "sed", "setsid", "sleep", "tr"}) {
        const QString name = QString::fromLatin1(utility);
        const QString found = QStandardPaths::findExecutable(name);
        QVERIFY2(!found.isEmpty(), utility);
        QVERIFY(QFile::link(found, m_utilities + QLatin1Char('/') + name));
    }
}

void Test_asmacros::init()
{
    // Builds the folder name from function and row, each run of other characters becoming one
    // underscore: "spaces and quotes" gives "printFilePrintsToOurQueue-spaces_and_quotes". A test
    // without rows has no tag, and its name just ends in the dash.
    const QString tag = QString::fromUtf8(QTest::currentTestFunction()) + QLatin1Char('-')
        + QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    const QString base = m_root.filePath(tag);
    // Folder names can coincide: the rows "author .." and "author ." both end in "author_".
    // Without this removal the second would find the first one's copy and get a numbered name.
    QDir(base).removeRecursively();
    m_fakes = base + QStringLiteral("/fakes");
    m_log = base + QStringLiteral("/log");
    m_home = base + QStringLiteral("/home");
    m_inputs = base + QStringLiteral("/in");
    for (const QString &folder : {m_fakes, m_log, m_home, m_inputs})
        QVERIFY(QDir().mkpath(folder));
}

void Test_asmacros::cleanup()
{
    // Lets stand-ins that wait for the test end.
    writeFile(m_log + QStringLiteral("/release"), {});
}

void Test_asmacros::installFake(const QString &name, const QByteArray &body)
{
    // A shell variable name cannot hold a dash, so xdg-user-dir is steered by
    // FAKE_XDG_USER_DIR_STATUS.
    const QByteArray variable = "FAKE_" + name.toUpper().toLatin1().replace('-', '_') + "_STATUS";
    // The record appears whole (written beside it, then renamed), so a test that sees it reads it all.
    const QByteArray record = "\"$FAKE_LOG/" + name.toUtf8() + ".argv";
    const QByteArray script = "#!/bin/sh\n"
                              "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done >"
        + record + ".part\"\n/bin/mv -f " + record + ".part\" " + record + "\"\n" + body + "\nexit ${" + variable + ":-0}\n";
    const QString path = m_fakes + QLatin1Char('/') + name;
    writeFile(path, script);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QStringList Test_asmacros::recordedArguments(const QString &name) const
{
    QByteArray recorded = readAll(m_log + QLatin1Char('/') + name + QStringLiteral(".argv"));
    QStringList arguments;
    // Relies on each argument being followed by a NUL, as installFake() writes them. NUL cannot
    // occur in an argument, so line breaks and empty arguments come back intact. A program that
    // was not run gives an empty list, just like one called without arguments.
    while (!recorded.isEmpty()) {
        const qsizetype end = recorded.indexOf('\0');
        arguments << QString::fromUtf8(recorded.left(end));
        recorded.remove(0, end + 1);
    }
    return arguments;
}

Run Test_asmacros::run(const QStringList &arguments, const QStringList &environment)
{
    // Starts empty rather than from the machine's environment, so that a WAYLAND_DISPLAY or
    // XDG_MUSIC_DIR set on the desktop cannot change which branch the script takes.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), m_fakes + QLatin1Char(':') + m_utilities);
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("FAKE_LOG"), m_log);
    // Splits at the first equals sign only, so a value may contain more of them: "A=b=c" sets A to
    // "b=c".
    for (const QString &setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));

    QProcess process;
    process.setProgram(scriptPath);
    process.setArguments(arguments);
    process.setProcessEnvironment(env);
    // The inputs' folder, so that a command smuggled into a name would leave its mark there.
    process.setWorkingDirectory(m_inputs);
    // Anything that reads standard input gets end of file at once instead of waiting on an open
    // pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    Run result;
    if (!process.waitForStarted(-1))
        return result;
    // A bound against a handler that hangs, not a measure of speed.
    result.finished = process.waitForFinished(60000);
    // The killed process is waited for, so that it is gone before the QProcess is destroyed and
    // its output so far can still be shown.
    if (!result.finished) {
        process.kill();
        process.waitForFinished(-1);
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // An exit code has meaning only after a normal exit; a killed or crashed script keeps the -1.
    if (result.finished && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

// The content carries the name, so a copy made from the wrong input shows up when contents are
// compared. The path returned is absolute, and the name must not contain a slash.
QString Test_asmacros::makeInput(const QString &name)
{
    const QString path = m_inputs + QLatin1Char('/') + name;
    writeFile(path, "%PDF-1.4 content of " + name.toUtf8());
    return path;
}

void Test_asmacros::verifyNothingInjected() const
{
    // Searches the whole root, since a smuggled command might run in another folder. The hostile
    // names in the rows would create "injected" or "injected2"; the input files themselves contain
    // that word but do not begin with it, so they do not match.
    QDirIterator injected(m_root.path(), {QStringLiteral("injected*")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(!injected.hasNext(), qPrintable(injected.hasNext() ? injected.next() : QString()));
}

void Test_asmacros::unknownHandlerIsAUsageError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no handler") << QStringList();
    QTest::newRow("unknown name") << QStringList {QStringLiteral("formatdisk")};
    // The handler is called printfile; names are matched with regard to case.
    QTest::newRow("name not in lower case") << QStringList {QStringLiteral("printFile"), QStringLiteral("/x.pdf")};
    // An empty first argument, which is a different case from no argument at all.
    QTest::newRow("empty name") << QStringList {QString()};
    // The script has to compare the name with its handlers, not call whatever function bears that
    // name.
    QTest::newRow("name of a helper inside") << QStringList {QStringLiteral("fail"), QStringLiteral("0"), QStringLiteral("x")};
    QTest::newRow("missing argument") << QStringList {QStringLiteral("syncibooks"), QStringLiteral("/x.pdf")};
}

void Test_asmacros::unknownHandlerIsAUsageError()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    QVERIFY(result.finished);
    // Status 64 stands for a wrong call, apart from the 69 for a missing program and the 66 for an
    // unreadable file used below.
    QCOMPARE(result.exitCode, 64);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!result.err.trimmed().isEmpty());
}

void Test_asmacros::printForemostAnswersNothing()
{
    const Run result = run({QStringLiteral("printforemost")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray());
}

void Test_asmacros::printFilePrintsToOurQueue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");
    // Used only by relative rows; the others expect the absolute path unchanged.
    QTest::addColumn<QString>("expectedOperand");

    QTest::newRow("plain") << QStringLiteral("report.pdf") << false << QString();
    QTest::newRow("spaces and quotes") << QStringLiteral("my \"quoted\" 'report' .pdf") << false << QString();
    QTest::newRow("line break") << QStringLiteral("two\nlines.pdf") << false << QString();
    QTest::newRow("command substitution") << QStringLiteral("$(touch injected) `touch injected2`.pdf") << false << QString();
    // Passed on as it is, the name could be taken for the -d option, so the script must put "./"
    // in front.
    QTest::newRow("relative, leading dash") << QStringLiteral("-d evil.pdf") << true << QStringLiteral("./-d evil.pdf");
}

void Test_asmacros::printFilePrintsToOurQueue()
{
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(QString, expectedOperand);

    // lp tells its job number on standard output; that is no result of the handler.
    installFake(QStringLiteral("lp"), "echo 'request id is Print_to_Tolvaran-7 (1 file(s))'");
    const QString path = makeInput(name);
    // The relative name resolves because run() uses the inputs folder as working directory.
    const Run result = run({QStringLiteral("printfile"), relative ? name : path});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray());
    const QString operand = relative ? expectedOperand : path;
    // The comparison is by argument: a name with spaces or a line break has to arrive as one
    // operand after the "--".
    QCOMPARE(recordedArguments(QStringLiteral("lp")),
             (QStringList {QStringLiteral("-d"), QStringLiteral("Print_to_Tolvaran"), QStringLiteral("--"), operand}));
    verifyNothingInjected();
}

void Test_asmacros::printFileFailsSoftly_data()
{
    QTest::addColumn<bool>("lpInstalled");
    QTest::addColumn<int>("lpStatus");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedMessage");

    QTest::newRow("lp not installed") << false << 0 << true << 69 << QStringLiteral("lp is not installed");
    // The tool's own status 3 is handed through, while 69 and 66 in the neighbouring rows are
    // chosen by the script.
    QTest::newRow("lp fails") << true << 3 << true << 3 << QStringLiteral("lp could not print");
    QTest::newRow("no such file") << true << 0 << false << 66 << QStringLiteral("cannot read");
}

void Test_asmacros::printFileFailsSoftly()
{
    QFETCH(bool, lpInstalled);
    QFETCH(int, lpStatus);
    QFETCH(bool, fileExists);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedMessage);

    if (lpInstalled)
        installFake(QStringLiteral("lp"), "echo 'lp: No such destination' >&2; echo chatter");
    const QString path = fileExists ? makeInput(QStringLiteral("doc.pdf")) : m_inputs + QStringLiteral("/missing.pdf");
    const Run result = run({QStringLiteral("printfile"), path}, {QStringLiteral("FAKE_LP_STATUS=%1").arg(lpStatus)});
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, expectedStatus);
    QCOMPARE(result.out, QByteArray());
    // The caller reports the last line: the handler's own explanation, not the tool's.
    QVERIFY2(result.lastErrorLine().contains(expectedMessage), result.err.constData());
    QVERIFY2(result.lastErrorLine().contains(path), result.err.constData());
    // With a missing file the handler has to stop before lp is called, even though lp is there.
    QCOMPARE(wasRun(QStringLiteral("lp")), fileExists && lpInstalled);
}

void Test_asmacros::printerSettingsOpenFirstInstalled_data()
{
    QTest::addColumn<QStringList>("installed");
    // The program that must win, followed by the arguments it must get.
    QTest::addColumn<QStringList>("expected");

    const QString systemConfig = QStringLiteral("system-config-printer");
    const QString gnome = QStringLiteral("gnome-control-center");
    const QString kde6 = QStringLiteral("kcmshell6");
    const QString kde5 = QStringLiteral("kcmshell5");
    const QString open = QStringLiteral("xdg-open");
    const QString module = QStringLiteral("kcm_printer_manager");
    // The rows drop the preferred programs step by step, so each shows who is next in line: with
    // kcmshell6, kcmshell5 and xdg-open present, kcmshell6 is started with the module name.
    QTest::newRow("all of them") << QStringList {systemConfig, gnome, kde6, kde5, open} << QStringList {systemConfig};
    QTest::newRow("GNOME") << QStringList {gnome, kde6, open} << QStringList {gnome, QStringLiteral("printers")};
    QTest::newRow("Plasma 6") << QStringList {kde6, kde5, open} << QStringList {kde6, module};
    QTest::newRow("Plasma 5") << QStringList {kde5, open} << QStringList {kde5, module};
    QTest::newRow("only a browser") << QStringList {open} << QStringList {open, QStringLiteral("http://localhost:631/")};
}

void Test_asmacros::printerSettingsOpenFirstInstalled()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, expected);

    // Each stand-in stays open, talking on its output, until the test ends: the handler must
    // neither wait for it nor hand it the streams the caller reads.
    for (const QString &name : installed)
        installFake(name, "echo 'settings window chatter'; echo 'more chatter' >&2\n"
                          "while [ ! -e \"$FAKE_LOG/release\" ]; do sleep 0.1; done");
    const Run result = run({QStringLiteral("showprintersettings")});
    QVERIFY2(result.finished, "the handler waited for the settings program");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, QByteArray());
    // Only cleanup() writes this file, so the settings program cannot have ended by itself and the
    // handler must have returned while it was open.
    QVERIFY(!QFile::exists(m_log + QStringLiteral("/release")));

    // Leaves just the arguments in expected, to be compared with the record.
    const QString program = expected.takeFirst();
    // The program runs on its own after the handler has returned, so its record may appear a
    // little later and has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(wasRun(program), 30000);
    QCOMPARE(recordedArguments(program), expected);
    for (const QString &name : installed)
        if (name != program)
            QVERIFY2(!wasRun(name), qPrintable(name));
}

void Test_asmacros::printerSettingsWithoutAnyProgramFail()
{
    // Nothing is installed, so the whole line of candidates is exhausted, ending in the same
    // status as a missing lp.
    const Run result = run({QStringLiteral("showprintersettings")});
    QCOMPARE(result.exitCode, 69);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!result.lastErrorLine().isEmpty());
}

void Test_asmacros::libraryCopy_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("userDirAnswer"); // what xdg-user-dir answers; empty: not installed
    QTest::addColumn<QString>("expected");         // relative to HOME

    const QStringList none;
    QTest::newRow("books") << QStringLiteral("syncibooks") << QStringLiteral("Novel.pdf") << QStringLiteral("Jane Doe") << none << QByteArray()
                           << QStringLiteral("Documents/Books/Jane Doe/Novel.pdf");
    QTest::newRow("music") << QStringLiteral("syncitunes") << QStringLiteral("Liner notes.pdf") << QStringLiteral("The Band") << none << QByteArray()
                           << QStringLiteral("Music/The Band/Liner notes.pdf");
    QTest::newRow("author with a slash") << QStringLiteral("syncibooks") << QStringLiteral("a.pdf") << QStringLiteral("a/b") << none
                                         << QByteArray() << QStringLiteral("Documents/Books/a_b/a.pdf");
    // Slashes become underscores, so "../../etc" turns into the single folder name ".._.._etc" and
    // stays below Books.
    QTest::newRow("author climbing up") << QStringLiteral("syncibooks") << QStringLiteral("a.pdf") << QStringLiteral("../../etc") << none
                                        << QByteArray() << QStringLiteral("Documents/Books/.._.._etc/a.pdf");
    const struct
    {
        const char *tag;
        const char *author;
    } unusable[] = {{"author ..", ".."}, {"author .", "."}, {"no author", ""}, {"blank author", " \n "}};
    // As folder names, "." and ".." would lead out of the author level, and an empty or blank one
    // names nothing, so all four fall back to Unknown.
    for (const auto &row : unusable)
        QTest::newRow(row.tag) << QStringLiteral("syncitunes") << QStringLiteral("a.pdf") << QString::fromLatin1(row.author) << none
                               << QByteArray() << QStringLiteral("Music/Unknown/a.pdf");
    // The answer "/nowhere" is there to lose: the environment variable takes precedence over
    // xdg-user-dir.
    QTest::newRow("documents folder set") << QStringLiteral("syncibooks") << QStringLiteral("a.pdf") << QStringLiteral("X")
                                          << QStringList {QStringLiteral("XDG_DOCUMENTS_DIR=${HOME}/Papers")} << QByteArray("/nowhere")
                                          << QStringLiteral("Papers/Books/X/a.pdf");
    QTest::newRow("music folder set") << QStringLiteral("syncitunes") << QStringLiteral("a.pdf") << QStringLiteral("X")
                                      << QStringList {QStringLiteral("XDG_MUSIC_DIR=${HOME}/Tunes")} << QByteArray()
                                      << QStringLiteral("Tunes/X/a.pdf");
    QTest::newRow("relative folder set is ignored") << QStringLiteral("syncitunes") << QStringLiteral("a.pdf") << QStringLiteral("X")
                                                    << QStringList {QStringLiteral("XDG_MUSIC_DIR=Tunes")} << QByteArray()
                                                    << QStringLiteral("Music/X/a.pdf");
    QTest::newRow("user folder from xdg-user-dir") << QStringLiteral("syncibooks") << QStringLiteral("a.pdf") << QStringLiteral("X") << none
                                                   << QByteArray("${HOME}/Dokumente") << QStringLiteral("Dokumente/Books/X/a.pdf");
    // An answer equal to HOME means that no such folder is set up; taken literally, it would put
    // the copy in HOME/X instead of Music/X.
    QTest::newRow("xdg-user-dir knows no such folder") << QStringLiteral("syncitunes") << QStringLiteral("a.pdf") << QStringLiteral("X") << none
                                                       << QByteArray("${HOME}") << QStringLiteral("Music/X/a.pdf");
    QTest::newRow("hostile file name") << QStringLiteral("syncibooks") << QStringLiteral("-x \\ \"$(touch injected)\"\tnew\nline.pdf")
                                       << QStringLiteral("$(touch injected2)") << none << QByteArray()
                                       << QStringLiteral("Documents/Books/$(touch injected2)/-x \\ \"$(touch injected)\"\tnew\nline.pdf");
    // Shell command substitution strips trailing line breaks, so a script passing names through it
    // would lose the last character of both the file and the author.
    QTest::newRow("name ending in a line break") << QStringLiteral("syncitunes") << QStringLiteral("notes\n") << QStringLiteral("A\n")
                                                 << none << QByteArray() << QStringLiteral("Music/A\n/notes\n");
}

void Test_asmacros::libraryCopy()
{
    QFETCH(QString, handler);
    QFETCH(QString, name);
    QFETCH(QString, author);
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, userDirAnswer);
    QFETCH(QString, expected);

    // The rows cannot hold the real path, because they are built before init() has chosen the home
    // folder; the placeholder is filled in here.
    for (QString &setting : environment)
        setting.replace(QLatin1String("${HOME}"), m_home);
    if (!userDirAnswer.isEmpty())
        installFake(QStringLiteral("xdg-user-dir"), "printf '%s\\n' '" + userDirAnswer.replace("${HOME}", m_home.toUtf8()) + "'");
    const QString input = makeInput(name);
    // No calibredb is installed, which is what makes syncibooks copy the file instead of handing
    // it over.
    const Run result = run({handler, input, author}, environment);
    QCOMPARE(result.exitCode, 0);
    const QString copy = m_home + QLatin1Char('/') + expected;
    QCOMPARE(result.out, textLine(copy));
    QCOMPARE(readAll(copy), readAll(input));
    verifyNothingInjected();
}

void Test_asmacros::libraryCopyNeverOverwrites()
{
    const QString folder = m_home + QStringLiteral("/Documents/Books/Ann");
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + QStringLiteral("/Novel.pdf"), "an earlier book");
    writeFile(folder + QStringLiteral("/Novel 2.pdf"), "another earlier book");
    const QString input = makeInput(QStringLiteral("Novel.pdf"));
    const QString bare = makeInput(QStringLiteral("Notes"));

    // Two novels are already there, so the copies become "Novel 3.pdf" and "Novel 4.pdf", the
    // number going before the extension. "Notes" has no extension: its first copy keeps the name
    // and the second becomes "Notes 2". The runs build on each other, so the order of both lists
    // matters.
    const QStringList expected {QStringLiteral("Novel 3.pdf"), QStringLiteral("Novel 4.pdf"), QStringLiteral("Notes"), QStringLiteral("Notes 2")};
    const QStringList inputs {input, input, bare, bare};
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const Run result = run({QStringLiteral("syncibooks"), inputs.at(i), QStringLiteral("Ann")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, textLine(folder + QLatin1Char('/') + expected.at(i)));
        QCOMPARE(readAll(folder + QLatin1Char('/') + expected.at(i)), readAll(inputs.at(i)));
    }
    // The numbering must not have come at the cost of the books already present.
    QCOMPARE(readAll(folder + QStringLiteral("/Novel.pdf")), QByteArray("an earlier book"));
    QCOMPARE(readAll(folder + QStringLiteral("/Novel 2.pdf")), QByteArray("another earlier book"));
}

void Test_asmacros::booksGoToCalibre_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("expectedAuthor");

    QTest::newRow("plain") << QStringLiteral("Novel.pdf") << QStringLiteral("Jane Doe") << QStringLiteral("Jane Doe");
    QTest::newRow("no author") << QStringLiteral("Novel.pdf") << QString() << QStringLiteral("Unknown");
    // The author looks like an option but is the value of --authors, and keeps its slash: the
    // replacement seen in folder names does not apply here.
    QTest::newRow("hostile") << QStringLiteral("-r $(touch injected).pdf") << QStringLiteral("--with-library=/tmp `touch injected2`")
                             << QStringLiteral("--with-library=/tmp `touch injected2`");
}

void Test_asmacros::booksGoToCalibre()
{
    QFETCH(QString, name);
    QFETCH(QString, author);
    QFETCH(QString, expectedAuthor);

    installFake(QStringLiteral("calibredb"), "echo 'Added book ids: 1'");
    const QString input = makeInput(name);
    const Run result = run({QStringLiteral("syncibooks"), input, author});
    QCOMPARE(result.exitCode, 0);
    // Calibre's "Added book ids" line is swallowed, and no path is answered, unlike after a plain
    // copy.
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(recordedArguments(QStringLiteral("calibredb")),
             (QStringList {QStringLiteral("add"), QStringLiteral("--authors"), expectedAuthor, QStringLiteral("--"), input}));
    // Calibre keeps the book: no second copy in the documents folder.
    QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/Documents")));
    verifyNothingInjected();
}

void Test_asmacros::calibreFailureIsReported()
{
    installFake(QStringLiteral("calibredb"), "echo 'Another calibre program is running' >&2");
    // The status 2 is handed through, and the empty output shows that no copy was reported in
    // place of the failed import.
    const Run result = run({QStringLiteral("syncibooks"), makeInput(QStringLiteral("a.pdf")), QStringLiteral("A")},
                           {QStringLiteral("FAKE_CALIBREDB_STATUS=2")});
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.lastErrorLine().contains(QLatin1String("calibre could not add")), result.err.constData());
}

void Test_asmacros::dropboxLinkGoesToClipboard_data()
{
    QTest::addColumn<QStringList>("clipboards");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expectedClipboard"); // empty: none took it
    QTest::addColumn<QStringList>("expectedArguments");
    // Programs that run before the expected one but fail.
    QTest::addColumn<QStringList>("alsoTried");

    const QString wl = QStringLiteral("wl-copy");
    const QString xclip = QStringLiteral("xclip");
    const QString xsel = QStringLiteral("xsel");
    const QStringList wayland {QStringLiteral("WAYLAND_DISPLAY=wayland-0")};
    const QStringList xclipArguments {QStringLiteral("-selection"), QStringLiteral("clipboard")};
    // wl-copy counts only when WAYLAND_DISPLAY is set; otherwise, or when it is missing, xclip is
    // tried and then xsel.
    QTest::newRow("Wayland") << QStringList {wl, xclip, xsel} << wayland << wl << QStringList() << QStringList();
    QTest::newRow("wl-copy outside Wayland") << QStringList {wl, xclip, xsel} << QStringList() << xclip << xclipArguments << QStringList();
    QTest::newRow("Wayland without wl-copy") << QStringList {xclip} << wayland << xclip << xclipArguments << QStringList();
    QTest::newRow("X11, xclip") << QStringList {xclip, xsel} << QStringList() << xclip << xclipArguments << QStringList();
    QTest::newRow("X11, xsel") << QStringList {xsel} << QStringList() << xsel
                               << QStringList {QStringLiteral("--clipboard"), QStringLiteral("--input")} << QStringList();
    QTest::newRow("xclip failing, xsel takes it") << QStringList {xclip, xsel} << QStringList {QStringLiteral("FAKE_XCLIP_STATUS=1")} << xsel
                                                  << QStringList {QStringLiteral("--clipboard"), QStringLiteral("--input")} << QStringList {xclip};
    // The link is still the result and the status still 0; only the error output mentions the
    // clipboard.
    QTest::newRow("no clipboard program") << QStringList() << QStringList() << QString() << QStringList() << QStringList();
}

void Test_asmacros::dropboxLinkGoesToClipboard()
{
    QFETCH(QStringList, clipboards);
    QFETCH(QStringList, environment);
    QFETCH(QString, expectedClipboard);
    QFETCH(QStringList, expectedArguments);
    QFETCH(QStringList, alsoTried);

    const QByteArray link = "https://www.dropbox.com/s/abc123/Trip%20notes.pdf?dl=0";
    // The client's answer has a status line before the link and a second link after it; the script
    // has to pick the first link.
    installFake(QStringLiteral("dropbox"), "echo 'Syncing (1 file remaining)'; echo '" + link + "'; echo 'https://second.example/'");
    for (const QString &name : clipboards)
        installFake(name, "cat >\"$FAKE_LOG/" + name.toUtf8() + ".stdin\"");
    const QString input = makeInput(QStringLiteral("Trip \"notes\"\n$(touch injected).pdf"));
    const Run result = run({QStringLiteral("copydropbox"), input}, environment);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, "utxt:" + link + '\n');
    QCOMPARE(recordedArguments(QStringLiteral("dropbox")), (QStringList {QStringLiteral("sharelink"), input}));
    // Checks both directions: the expected programs ran, and those further down the line were left
    // alone.
    for (const QString &name : clipboards)
        QCOMPARE(wasRun(name), name == expectedClipboard || alsoTried.contains(name));
    if (expectedClipboard.isEmpty()) {
        QVERIFY2(result.lastErrorLine().contains(QLatin1String("clipboard")), result.err.constData());
    } else {
        QCOMPARE(recordedArguments(expectedClipboard), expectedArguments);
        // An exact comparison, so the link must arrive without a trailing line break, which would
        // otherwise be pasted along.
        QCOMPARE(readAll(m_log + QLatin1Char('/') + expectedClipboard + QStringLiteral(".stdin")), link);
    }
    verifyNothingInjected();
}

void Test_asmacros::dropboxFailuresAreSoft_data()
{
    QTest::addColumn<bool>("dropboxInstalled");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("expectedStatus");
    QTest::addColumn<QString>("expectedMessage");

    QTest::newRow("no Dropbox client") << false << QByteArray() << 69 << QStringLiteral("not installed");
    QTest::newRow("client not running") << true << QByteArray("Dropbox isn't running!") << 1 << QStringLiteral("no sharing link");
    QTest::newRow("file outside Dropbox") << true << QByteArray("/x.pdf: file not in Dropbox") << 1 << QStringLiteral("no sharing link");
}

void Test_asmacros::dropboxFailuresAreSoft()
{
    QFETCH(bool, dropboxInstalled);
    QFETCH(QByteArray, answer);
    QFETCH(int, expectedStatus);
    QFETCH(QString, expectedMessage);

    // The answer travels in a variable because the apostrophe in "isn't" would end a single-quoted
    // shell string.
    if (dropboxInstalled)
        installFake(QStringLiteral("dropbox"), "printf '%s\\n' \"$FAKE_ANSWER\"");
    // Installed only to show that it is not called, which leaves the user's clipboard as it was.
    installFake(QStringLiteral("xclip"), "cat >/dev/null");
    const Run result = run({QStringLiteral("copydropbox"), makeInput(QStringLiteral("a.pdf"))}, {QStringLiteral("FAKE_ANSWER=") + QString::fromUtf8(answer)});
    QCOMPARE(result.exitCode, expectedStatus);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.lastErrorLine().contains(expectedMessage), result.err.constData());
    // The client's own words reach the log, not the result.
    if (!answer.isEmpty())
        QVERIFY(result.err.contains(answer));
    QVERIFY(!wasRun(QStringLiteral("xclip")));
}

void Test_asmacros::dropboxLinksForSeveralFiles()
{
    // Each file gets its own link; a link's backslash travels escaped.
    installFake(QStringLiteral("dropbox"), "printf 'https://db.example/%s\\\\x\\n' \"${2##*/}\"");
    installFake(QStringLiteral("xclip"), "cat >\"$FAKE_LOG/xclip.stdin\"");
    const QString first = makeInput(QStringLiteral("one.pdf"));
    const QString second = makeInput(QStringLiteral("two.pdf"));
    const Run result = run({QStringLiteral("copydropbox"), first, second});
    QCOMPARE(result.exitCode, 0);
    // Several results are announced by their count, which a single result goes without; the
    // backslash is doubled here.
    QCOMPARE(result.out, QByteArray("list:2\nutxt:https://db.example/one.pdf\\\\x\nutxt:https://db.example/two.pdf\\\\x\n"));
    // The clipboard gets the raw links, unescaped, with a line break between them and none at the
    // end.
    QCOMPARE(readAll(m_log + QStringLiteral("/xclip.stdin")), QByteArray("https://db.example/one.pdf\\x\nhttps://db.example/two.pdf\\x"));
}

// Needs no display, as it sets up only a core application. The include below brings in the
// meta-object code that Q_OBJECT requires for a class defined in a source file.
QTEST_GUILESS_MAIN(Test_asmacros)
#include "tst_asmacros.moc"
