/*
 * Runs the real shells with the completion scripts and compares the words they offer with a fixed
 * table, with the program's own help, and with the destinations of a running instance. Each test
 * goes through complete(), which hands the words to a helper script for that shell. The rows are
 * made for both shells, and their tags must start with the shell's name because init() reads it
 * from there to skip shells that are not installed. Tests that need a session bus bring their own
 * E2EWorld; offers() cuts the bus off.
 */
#include <QtTest>

#include "e2e/e2efixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

// Tab completion of the command line in bash and zsh, as the shells run it: the commands and
// options the program's own help names, files where files go, and destination names from a running
// instance (never starting one).
namespace {

const QString source = QStringLiteral(TOLVARAN_SOURCE_DIR);
// These names are used three ways: as the program to start, as the ending of the helper script
// (complete.bash, complete.zsh), and as the start of each row's tag.
const QStringList shells = {u"bash"_s, u"zsh"_s};

// What the shell's completion offers for the last of the words (sorted, each once), run in the
// folder; empty with the reason in problem when the shell failed.
QStringList complete(const QString &shell, const QStringList &words, const QString &folder,
                     const QProcessEnvironment &environment, QString *problem)
{
    // The bash helper is given the completion script itself, the zsh helper the folder that holds
    // the completions.
    const QString completion = shell == u"bash"_s ? source + u"/resources/completions/tolvaran.bash"_s
                                                  : source + u"/resources/completions"_s;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    // The last word is the one being completed. It may be empty, which stands for a cursor after a
    // space, and QProcess still passes it as an argument of its own.
    process.start(shell, QStringList{source + u"/tests/packaging/complete."_s + shell, completion} + words);
    // waitForFinished is also false when the shell could not be started or took longer than a
    // minute, so those cases report a problem too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *problem = shell + u" ended with "_s + QString::number(process.exitCode()) + u": "_s
            + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The program's own help: each command with the options its synopsis names, and the options of the
// program itself.
struct Help {
    QMap<QString, QStringList> commands;
    QStringList options;
};

// The offscreen platform lets the program run without a display. A failed start gives empty
// output, which followsTheProgramsHelp_data notices by the number of commands.
QByteArray runProgram(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TOLVARAN_EXECUTABLE), arguments);
    program.waitForFinished(60000);
    return program.readAllStandardOutput();
}

Help programHelp()
{
    static const QRegularExpression longOption(u"--[a-z][a-z-]*"_s);
    Help help;
    // A line such as "  tolvaran print --to X" gives the command "print", and its rest is searched
    // for long options, here "--to". The multiline option lets ^ and $ match at each line and not
    // just at the ends of the text.
    static const QRegularExpression commandLine(u"^  tolvaran (\\S+)(.*)$"_s, QRegularExpression::MultilineOption);
    auto commands = commandLine.globalMatch(QString::fromUtf8(runProgram({u"help"_s})));
    while (commands.hasNext()) {
        const QRegularExpressionMatch command = commands.next();
        QStringList options;
        auto found = longOption.globalMatch(command.captured(2));
        while (found.hasNext())
            options << found.next().captured();
        // Sorted because the shells' offers are compared as sorted lists.
        options.sort();
        help.commands.insert(command.captured(1), options);
    }
    const QString usage = QString::fromUtf8(runProgram({u"--help"_s}));
    static const QRegularExpression optionLine(u"^  (-\\w, )?(--[\\w-]+)"_s, QRegularExpression::MultilineOption);
    // Starts at the heading, so that indented lines before it are not taken for options.
    auto options = optionLine.globalMatch(usage.mid(usage.indexOf(u"\nOptions:"_s)));
    while (options.hasNext()) {
        const QRegularExpressionMatch option = options.next();
        // A line such as "  -v, --version" adds two entries: the first two characters of "-v, "
        // and the long name. Options without a short form add one.
        if (!option.captured(1).isEmpty())
            help.options << option.captured(1).left(2);
        help.options << option.captured(2);
    }
    help.options.sort();
    return help;
}

// Sorts by character code, so capitals come before small letters.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class Test_completion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void offers_data();
    void offers();
    void followsTheProgramsHelp_data();
    void followsTheProgramsHelp();
    void destinationsOfTheRunningInstance_data();
    void destinationsOfTheRunningInstance();
    void neverStartsTheProgram_data();
    void neverStartsTheProgram();

private:
    QProcessEnvironment worldEnvironment(const E2EWorld &world) const;

    // Every completion runs in this folder, so its entries are part of what is offered wherever a
    // file may stand.
    QTemporaryDir m_folder;
    QStringList m_folderEntries;
};

void Test_completion::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkdir(u"Scans"_s));
    // The files stay empty, since only their names are offered.
    for (const QString &name : {u"Report.pdf"_s, u"notes.txt"_s}) {
        QFile file(m_folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // In the order the offers come in: "Scans" stands before "notes.txt" because capitals sort
    // first.
    m_folderEntries = {u"Report.pdf"_s, u"Scans"_s, u"notes.txt"_s};
}

// Every row's tag starts with the shell it runs in.
void Test_completion::init()
{
    // "bash: every command" gives "bash", and a tag without a colon is the shell's name as a
    // whole. Further colons in a tag do no harm, as only the first part is used.
    if (QStandardPaths::findExecutable(QString::fromLatin1(QTest::currentDataTag()).section(u':', 0, 0)).isEmpty())
        QSKIP("the shell is not installed (scripts/setup.sh --test installs zsh)");
}

void Test_completion::offers_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    // The words leave out the program's name, which is added when the rows are made. QString() as
    // the last word asks for everything possible at that place, and an empty expectation means
    // that nothing may be offered.
    const QList<std::tuple<const char *, QStringList, QStringList>> cases = {
        {"commands by their start", {u"pr"_s}, {u"preferences"_s, u"print"_s, u"print-web"_s}},
        {"a file first opens files, no command follows it", {u"Report.pdf"_s, u"n"_s}, {u"notes.txt"_s}},
        {"a command's name only comes first", {u"--agent"_s, u"pr"_s}, {}},
        {"an option's value is not completed", {u"print-web"_s, u"--wait"_s, QString()}, {}},
        {"files to send", {u"send"_s, u"R"_s}, {u"Report.pdf"_s}},
        {"folders among the files", {u"send"_s, u"Sc"_s}, {u"Scans"_s}},
        {"a settings file to import", {u"import"_s, u"no"_s}, {u"notes.txt"_s}},
        {"import takes one file", {u"import"_s, u"notes.txt"_s, QString()}, {}},
        {"commands to describe", {u"help"_s, u"s"_s}, {u"screenshot"_s, u"send"_s}},
        {"default: Ask, nobody running", {u"default"_s, QString()}, {u"Ask"_s}},
        {"nothing follows preferences", {u"preferences"_s, QString()}, {}},
    };
    for (const QString &shell : shells) {
        for (const auto &[name, words, expected] : cases)
            QTest::addRow("%s: %s", qPrintable(shell), name) << shell << (QStringList{u"tolvaran"_s} + words) << expected;
    }
}

void Test_completion::offers()
{
    QFETCH(QString, shell);
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    // No session bus: no instance of the machine's own answers.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No socket is ever made at this path, so a connection to the bus fails.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_folder.filePath(u"no-bus"_s));
    QString problem;
    const QStringList offered = complete(shell, words, m_folder.path(), environment, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(offered, expected);
}

void Test_completion::followsTheProgramsHelp_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    const Help help = programHelp();
    // Guards against help text that no longer fits the patterns: with nothing recognised, hardly
    // any rows would be left and the test would say little.
    QVERIFY(help.commands.size() >= 5);
    QVERIFY(help.options.contains(u"--version"_s));
    for (const QString &shell : shells) {
        // The first word is a command or a file to open.
        QTest::addRow("%s: every command", qPrintable(shell))
            << shell << QStringList{u"tolvaran"_s, QString()} << sorted(help.commands.keys() + m_folderEntries);
        // A single dash is the start of short and long options alike, so all of them must be
        // offered.
        QTest::addRow("%s: every option", qPrintable(shell)) << shell << QStringList{u"tolvaran"_s, u"-"_s} << help.options;
        for (auto command = help.commands.cbegin(); command != help.commands.cend(); ++command) {
            QTest::addRow("%s: options of %s", qPrintable(shell), qPrintable(command.key()))
                << shell << QStringList{u"tolvaran"_s, command.key(), u"--"_s} << command.value();
        }
    }
}

void Test_completion::followsTheProgramsHelp()
{
    // The columns have the same names and types, so the body of that test works on the rows made
    // for this one.
    offers();
}

QProcessEnvironment Test_completion::worldEnvironment(const E2EWorld &world) const
{
    // The completion asks the program on the PATH, as it would the installed one.
    QProcessEnvironment environment = world.environment();
    // In front of the rest, so that the program under test is found before an installed one.
    environment.insert(u"PATH"_s, QFileInfo(QStringLiteral(TOLVARAN_EXECUTABLE)).absolutePath() + u':'
                                      + environment.value(u"PATH"_s));
    return environment;
}

void Test_completion::destinationsOfTheRunningInstance_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    // A new store holds the two destinations of the system, whose names have spaces.
    const QStringList names = {u"Copy\\ to\\ Desktop"_s, u"Open\\ in\\ Preview"_s};
    for (const QString &shell : shells) {
        QTest::addRow("%s: send to", qPrintable(shell)) << shell << QStringList{u"tolvaran"_s, u"send"_s, u"--to"_s, QString()}
                                                        << names;
        QTest::addRow("%s: print to, by the start", qPrintable(shell))
            << shell << QStringList{u"tolvaran"_s, u"print"_s, u"--to"_s, u"Op"_s} << QStringList{names.last()};
        QTest::addRow("%s: what a destination collected", qPrintable(shell))
            << shell << QStringList{u"tolvaran"_s, u"deliver-collected"_s, QString()} << names;
        // "Ask" is offered whether or not an instance runs, and it sorts before both names.
        QTest::addRow("%s: default", qPrintable(shell)) << shell << QStringList{u"tolvaran"_s, u"default"_s, QString()}
                                                        << (QStringList{u"Ask"_s} + names);
    }
}

void Test_completion::destinationsOfTheRunningInstance()
{
    QFETCH(QString, shell);
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    if (QStandardPaths::findExecutable(u"dbus-send"_s).isEmpty())
        QSKIP("dbus-send (dbus-bin), through which the completion looks for the instance, is not installed");
    E2EWorld world;
    // The bus comes first because the instance has to be reachable on it, and worldEnvironment
    // passes the same world to the shell.
    QVERIFY2(world.startBus(), qPrintable(world.error()));
    QVERIFY(world.startInstance());
    QString problem;
    const QStringList offered = complete(shell, words, m_folder.path(), worldEnvironment(world), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(offered, expected);
    // Asked after the completion, so an instance that answered but did not end well still fails
    // the test.
    const QString ended = world.finishInstances();
    QVERIFY2(ended.isEmpty(), qPrintable(ended));
}

void Test_completion::neverStartsTheProgram_data()
{
    QTest::addColumn<QString>("shell");
    for (const QString &shell : shells)
        QTest::addRow("%s", qPrintable(shell)) << shell;
}

// Where the bus could start the program, completing a destination still leaves it alone.
void Test_completion::neverStartsTheProgram()
{
    QFETCH(QString, shell);
    E2EWorld world;
    QVERIFY2(world.startBus(), qPrintable(world.error()));
    // This lets the bus start the program on demand, so a careless call to its name would launch
    // it.
    QVERIFY(world.installServiceFile());
    QString problem;
    const QStringList offered = complete(shell, {u"tolvaran"_s, u"send"_s, u"--to"_s, QString()}, m_folder.path(),
                                         worldEnvironment(world), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // With no instance running there are no names to offer, and that must not count as a failure
    // of the shell.
    QCOMPARE(offered, QStringList());
    // The offers alone would not reveal a start; the name on the bus does.
    QVERIFY(!world.instanceOwnsName());
}

QTEST_GUILESS_MAIN(Test_completion)
#include "tst_completion.moc"
