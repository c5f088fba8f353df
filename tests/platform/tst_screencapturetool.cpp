/*
 * Checks how a screen capture tool is found, how the shell command for it is built, and how an
 * icon capture puts the picture into an object's "screenshot" property. No real tool runs: the
 * tests write small shell scripts under the tools' names, and these copy a sample PNG named by an
 * environment variable. Lookup tests pass a made-up environment, command tests run the resulting
 * text through eval_shell(), and icon tests go through MYWorkspaceActions with real windows.
 * init() gives each row an empty work folder and no command setting, and cleanup() demands that no
 * capture folder remains.
 */
#include "platform/screencapturetool.h"
#include "platform/workspaceactions.h"

#include "foundation/settings.h"
#include "foundation/tempdir.h"
#include "platform/desktopservices.h"
#include "support/scopedenvironment.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString commandKey = u"screencapture_command"_s;
// The scripts read the sample's path from this variable, which they inherit from the test process,
// so the path needs no quoting inside their text.
const QByteArray sampleVariable = "FAKE_CAPTURE_SAMPLE";

// What a fake tool copies to the path it was given: a real PNG.
QImage sampleImage()
{
    // The red square in one corner makes the picture asymmetric, so a flipped or shifted image
    // doesn't compare equal to it.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x90, 0xd0));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, Qt::red);
    }
    return image;
}

// QVERIFY in a helper returns from the helper alone. The test is marked as failed but its caller
// carries on.
void writeProgram(const QString &path, const QByteArray &body)
{
    QVERIFY(test_support::writeFile(path, "#!/bin/sh\n" + body + "\n"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Builds an environment from nothing, so the variables of the machine running the tests have no
// influence. An empty argument leaves its variable unset instead of setting it to an empty value.
QProcessEnvironment session(const QString &path, const QString &wayland, const QString &display, const QString &desktop)
{
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, path);
    if (!wayland.isEmpty())
        environment.insert(u"WAYLAND_DISPLAY"_s, wayland);
    if (!display.isEmpty())
        environment.insert(u"DISPLAY"_s, display);
    if (!desktop.isEmpty())
        environment.insert(u"XDG_CURRENT_DESKTOP"_s, desktop);
    return environment;
}

// Keeps the order of the tools, since that order is the preference under test.
QStringList names(const QList<ScreenCaptureTool> &tools)
{
    QStringList result;
    for (const ScreenCaptureTool &tool : tools)
        result << tool.name;
    return result;
}

// Folders in the private temporary folder, where icon captures make theirs.
QStringList captureFolders()
{
    return QDir(private_temp_dir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class Test_screencapturetool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findsToolsByPathAndSession_data();
    void findsToolsByPathAndSession();
    void earlierPathEntryWins();
    void relativePathEntriesAreNotSearched();

    void shellQuotedSurvivesTheShell_data();
    void shellQuotedSurvivesTheShell();

    void toolCommandCapturesIntoThePath_data();
    void toolCommandCapturesIntoThePath();
    void cancelledSelectionRunsNoGrim();

    void settingOverridesTheTools_data();
    void settingOverridesTheTools();
    void failedCaptureLeavesNoFile_data();
    void failedCaptureLeavesNoFile();
    void noToolAndNoSetting();

    void iconCaptureSetsTheScreenshot();
    void iconCaptureUsesTheToolOnPath();
    void cancelledIconCaptureKeepsTheOldImage();
    void iconCaptureForAVanishedTarget();
    void iconCaptureWithoutATarget();

private:
    // Makes a new folder of programs that do nothing but succeed, which is enough where tools are
    // looked up and not run.
    QString makeBin(const QStringList &programs);
    void writeFakeTools(const QString &folder);
    // Runs an icon capture for the target and waits until the windows are back.
    void runIconCapture(QObject *target, QWindow &window);

    // A pointer because the folder's unusual name is put together in initTestCase(). The folder is
    // deleted with the test object.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_samplePath;
    QString m_work;
    // Counts up across all tests, so a folder from makeBin() doesn't contain programs from an
    // earlier call.
    int m_binCount = 0;
};

void Test_screencapturetool::initTestCase()
{
    // Quotes, spaces and the characters capture tools like to expand, in every path we hand on.
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/capture 'tool' \"q\" $x %d-XXXXXX"_s);
    QVERIFY(m_root->isValid());
    useThrowawayFolders(*m_root);
    QVERIFY(!private_temp_dir().isEmpty());
    m_samplePath = m_root->filePath(u"sample.png"_s);
    // Saved once and copied by the scripts, so a capture can be compared byte for byte with this
    // file.
    QVERIFY(sampleImage().save(m_samplePath, "PNG"));
    qputenv(sampleVariable, QFile::encodeName(m_samplePath));
}

void Test_screencapturetool::init()
{
    // The row's name is added after arg() has run, so a "%" in it is left alone. Rows such as
    // "every %f" thereby put "%f" into the path itself, which a replacement that went over its own
    // output would damage.
    m_work = m_root->filePath(u"work %1"_s.arg(QString::fromUtf8(QTest::currentTestFunction())) + QString::fromUtf8(QTest::currentDataTag()));
    // A repeated run of the same row would otherwise find its old files.
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_work));
    Settings::standard().removeValue(commandKey);
}

void Test_screencapturetool::cleanup()
{
    Settings::standard().removeValue(commandKey);
    // Runs after every row, so an icon capture that leaves its folder behind fails its own test,
    // whether it succeeded, was cancelled or lost its target.
    QCOMPARE(captureFolders(), QStringList());
}

QString Test_screencapturetool::makeBin(const QStringList &programs)
{
    const QString bin = m_root->filePath(u"bin %1"_s.arg(++m_binCount));
    QDir().mkpath(bin);
    for (const QString &program : programs)
        writeProgram(bin + u'/' + program, "exit 0");
    return bin;
}

// Fake tools that check they were called with the options the real ones document, print chatter
// on standard output, and write the sample where the real tool would.
void Test_screencapturetool::writeFakeTools(const QString &folder)
{
    // The double quotes keep the sample's path, which has spaces and quotes in it, in one piece.
    // "--" ends cp's options.
    const QByteArray copy = R"(cp -- "$FAKE_CAPTURE_SAMPLE")";
    // The fake grim below insists on this exact text as a single argument, so the selection has to
    // be passed on in quotes.
    writeProgram(folder + u"/slurp"_s, "echo '10,10 20x20'");
    // A wrong option or count ends the script with 2, as "||" applies to the whole chain of tests
    // before it. The line of chatter must not show up in the command's output.
    writeProgram(folder + u"/grim"_s, R"(echo grim chatter
[ "$1" = -g ] && [ "$2" = '10,10 20x20' ] && [ $# -eq 3 ] || exit 2
)" + copy + R"( "$3")");
    writeProgram(folder + u"/gnome-screenshot"_s, R"(echo gnome chatter
[ "$1" = -a ] && [ "$2" = -f ] && [ $# -eq 3 ] || exit 2
)" + copy + R"( "$3")");
    writeProgram(folder + u"/spectacle"_s, R"(echo spectacle chatter
[ "$1" = -b ] && [ "$2" = -n ] && [ "$3" = -r ] && [ "$4" = -o ] && [ $# -eq 5 ] || exit 2
)" + copy + R"( "$5")");
    // scrot expands strftime "%" and its own "$" sequences in the name; "%%" and "$$" give one.
    writeProgram(folder + u"/scrot"_s, R"(echo scrot chatter
[ "$1" = -s ] && [ "$2" = -o ] && [ $# -eq 3 ] || exit 2
out=$(printf '%s' "$3" | sed -e 's/%%/@P@/g' -e 's/%./<date>/g' -e 's/@P@/%/g' \
                             -e 's/\$\$/@D@/g' -e 's/\$./<name>/g' -e 's/@D@/$/g')
)" + copy + R"( "$out")");
    // Takes a single argument of the form "png:/path" and strips the prefix for the copy:
    // "png:/tmp/a.png" becomes "/tmp/a.png". Without the prefix or with a relative path the script
    // fails.
    writeProgram(folder + u"/import"_s, R"(echo import chatter
[ $# -eq 1 ] || exit 2
case "$1" in png:/*) ;; *) exit 2;; esac
)" + copy + R"( "${1#png:}")");
}

void Test_screencapturetool::findsToolsByPathAndSession_data()
{
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("expected");

    const QStringList all {u"grim"_s, u"slurp"_s, u"gnome-screenshot"_s, u"spectacle"_s, u"scrot"_s, u"import"_s};
    // grim and slurp count as one tool, listed as "grim". scrot and import are missing although
    // installed, as they are offered for X11 sessions alone.
    QTest::newRow("wlroots Wayland") << all << u"wayland-1"_s << QString() << u"sway"_s
                                     << QStringList {u"grim"_s, u"gnome-screenshot"_s, u"spectacle"_s};
    // With both variables set the session counts as Wayland, so the X11 tools stay out.
    QTest::newRow("Wayland wins over XWayland's DISPLAY") << all << u"wayland-0"_s << u":0"_s << QString()
                                                          << QStringList {u"grim"_s, u"gnome-screenshot"_s, u"spectacle"_s};
    QTest::newRow("X11") << all << QString() << u":0"_s << u"i3"_s
                         << QStringList {u"gnome-screenshot"_s, u"spectacle"_s, u"scrot"_s, u"import"_s};
    // The desktop variable is a list separated by colons, and GNOME is found here as its second
    // entry. The desktop's own tool moves to the front while the others keep their order.
    QTest::newRow("GNOME on Wayland prefers its own") << all << u"wayland-0"_s << QString() << u"ubuntu:GNOME"_s
                                                      << QStringList {u"gnome-screenshot"_s, u"grim"_s, u"spectacle"_s};
    QTest::newRow("KDE on X11 prefers its own") << all << QString() << u":1"_s << u"KDE"_s
                                                << QStringList {u"spectacle"_s, u"gnome-screenshot"_s, u"scrot"_s, u"import"_s};
    // grim can't be offered without slurp, and scrot doesn't fill the gap because this is a
    // Wayland session. The list stays empty.
    QTest::newRow("grim needs slurp") << QStringList {u"grim"_s, u"scrot"_s} << u"wayland-0"_s << QString() << QString()
                                      << QStringList();
    QTest::newRow("only X11 tools on X11") << QStringList {u"grim"_s, u"slurp"_s, u"import"_s} << QString() << u":0"_s
                                           << QString() << QStringList {u"import"_s};
    // Installed programs don't help when neither display variable is set.
    QTest::newRow("no session, no tool") << all << QString() << QString() << QString() << QStringList();
    QTest::newRow("nothing installed") << QStringList() << QString() << u":0"_s << QString() << QStringList();
}

void Test_screencapturetool::findsToolsByPathAndSession()
{
    QFETCH(QStringList, programs);
    QFETCH(QString, wayland);
    QFETCH(QString, display);
    QFETCH(QString, desktop);
    QFETCH(QStringList, expected);

    const QString bin = makeBin(programs);
    // Neither a file without execute permission nor a folder is a program.
    const QString decoys = m_root->filePath(u"decoys"_s);
    // Creates the decoys folder along with the folder named like a program, so the file below has
    // a place to go.
    QDir().mkpath(decoys + u"/scrot"_s);
    QVERIFY(test_support::writeFile(decoys + u"/import"_s, "#!/bin/sh\n"));
    const QList<ScreenCaptureTool> tools
        = find_screen_capture_tools(session(decoys + u':' + bin + u":/nonexistent"_s, wayland, display, desktop));
    QCOMPARE(names(tools), expected);
    for (const ScreenCaptureTool &tool : tools) {
        // Each tool carries the full paths of its programs, and none of them may point into the
        // decoys.
        for (const QString &program : tool.programs)
            QVERIFY2(program.startsWith(bin + u'/'), qPrintable(program));
    }
}

void Test_screencapturetool::earlierPathEntryWins()
{
    const QString first = makeBin({u"scrot"_s});
    const QString second = makeBin({u"scrot"_s, u"import"_s});
    // The search goes program by program: scrot is in both folders and comes from the first,
    // import is in the second alone and is still found.
    const QList<ScreenCaptureTool> tools = find_screen_capture_tools(session(first + u':' + second, {}, u":0"_s, {}));
    QCOMPARE(tools, (QList<ScreenCaptureTool> {{u"scrot"_s, {first + u"/scrot"_s}}, {u"import"_s, {second + u"/import"_s}}}));
}

void Test_screencapturetool::relativePathEntriesAreNotSearched()
{
    const QString bin = makeBin({u"scrot"_s});
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(bin));
    // Splits into an empty entry, ".", another empty one and "bin 1". A shell takes an empty entry
    // for the current folder, where an executable scrot lies ready, so searching it would show up
    // as a result.
    const QList<ScreenCaptureTool> tools = find_screen_capture_tools(session(u":.::bin 1"_s, {}, u":0"_s, {}));
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once and
    // later tests would start in the wrong folder.
    QDir::setCurrent(previous);
    QCOMPARE(names(tools), QStringList());
}

void Test_screencapturetool::shellQuotedSurvivesTheShell_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"/tmp/icon.png"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"/tmp/a  b/c d.png"_s;
    QTest::newRow("single quotes") << u"it's 'quoted' ''"_s;
    QTest::newRow("a lone quote") << u"'"_s;
    QTest::newRow("shell characters") << u"$HOME `id` $(id) \"x\" \\ ; & | * ? ~ # %f"_s;
    QTest::newRow("line breaks") << u"a\nb\n\nc"_s;
    QTest::newRow("non-ASCII") << u"Ünïcødé – 写真"_s;
}

void Test_screencapturetool::shellQuotedSurvivesTheShell()
{
    QFETCH(QString, text);
    // printf repeats its format for every argument, so text that falls apart shows up: an unquoted
    // "a  b" would print "a|b|" in place of "a  b|". The bar also keeps trailing line breaks from
    // being the end of the output.
    QCOMPARE(eval_shell(u"printf '%s|' "_s + shell_quoted(text)), text + u'|');
}

void Test_screencapturetool::toolCommandCapturesIntoThePath_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("display");
    // Each row names a session in which its tool is offered. grim needs Wayland, scrot and import
    // need X11, and the other two work in both.
    QTest::newRow("grim") << u"grim"_s << u"wayland-0"_s << QString();
    QTest::newRow("gnome-screenshot") << u"gnome-screenshot"_s << QString() << u":0"_s;
    QTest::newRow("spectacle") << u"spectacle"_s << u"wayland-0"_s << QString();
    QTest::newRow("scrot") << u"scrot"_s << QString() << u":0"_s;
    QTest::newRow("import") << u"import"_s << QString() << u":0"_s;
}

void Test_screencapturetool::toolCommandCapturesIntoThePath()
{
    QFETCH(QString, tool);
    QFETCH(QString, wayland);
    QFETCH(QString, display);

    const QString bin = m_work + u"/bin"_s;
    writeFakeTools(bin);
    QList<ScreenCaptureTool> tools = find_screen_capture_tools(session(bin, wayland, display, {}));
    // The lookup also returns the other tools that suit the session, so the one under test is
    // picked out by name.
    tools.removeIf([&tool](const ScreenCaptureTool &found) { return found.name != tool; });
    QCOMPARE(tools.size(), 1);

    // An older file at the path must give way to the new capture.
    const QString path = m_work + u"/it's a \"capture\" $$ %%d.png"_s;
    QVERIFY(test_support::writeFile(path, "older"));
    // The function takes the path already quoted for the shell. For scrot it also has to double
    // "%" and "$": "$$ %%d.png" goes out as "$$$$ %%%%d.png", and the fake scrot turns each pair
    // back into one character. Without that the file would land under another name.
    const std::optional<QString> output = eval_shell(capture_tool_command(tools.first(), shell_quoted(path)));
    // An empty string means success without output, so the chatter was silenced. A failed command
    // would give no value at all.
    QCOMPARE(output, QString());
    QCOMPARE(test_support::readFile(path), test_support::readFile(m_samplePath));
}

void Test_screencapturetool::cancelledSelectionRunsNoGrim()
{
    const QString bin = m_work + u"/bin"_s;
    writeProgram(bin + u"/slurp"_s, "echo 'selection cancelled' >&2; exit 1");
    // This grim would write the file whatever its options, so a missing file proves that it didn't
    // run after slurp had failed.
    writeProgram(bin + u"/grim"_s, R"(cp -- "$FAKE_CAPTURE_SAMPLE" "$3")");
    const QList<ScreenCaptureTool> tools = find_screen_capture_tools(session(bin, u"wayland-0"_s, {}, {}));
    QCOMPARE(names(tools), QStringList {u"grim"_s});
    const QString path = m_work + u"/capture.png"_s;
    // The cancelled selection has to come through as a failure of the whole command and not as an
    // empty success.
    QCOMPARE(eval_shell(capture_tool_command(tools.first(), shell_quoted(path))), std::nullopt);
    QVERIFY(!QFile::exists(path));
}

void Test_screencapturetool::settingOverridesTheTools_data()
{
    QTest::addColumn<QString>("setting");
    // The setting is shell text, so "%f" is replaced by the quoted path and the user writes no
    // quotes around it.
    QTest::newRow("the path in place of %f") << uR"(cp -- "$FAKE_CAPTURE_SAMPLE" %f)"_s;
    // Without "%f" the path goes to the end, which makes it the target of cp.
    QTest::newRow("the path appended") << uR"(cp -- "$FAKE_CAPTURE_SAMPLE")"_s;
    QTest::newRow("every %f") << uR"(cp -- "$FAKE_CAPTURE_SAMPLE" %f && test -s %f)"_s;
    // Whatever the command adds after the setting must not end up on the same line, where the "#"
    // would swallow it.
    QTest::newRow("ending in a comment") << uR"(cp -- "$FAKE_CAPTURE_SAMPLE" %f # done)"_s;
    // A setting of spaces and tabs counts as unset, so a fake tool from the session makes the
    // picture.
    QTest::newRow("a blank setting means the tool") << u"  \t"_s;
}

void Test_screencapturetool::settingOverridesTheTools()
{
    QFETCH(QString, setting);
    const QString bin = m_work + u"/bin"_s;
    writeFakeTools(bin);
    const QString path = m_work + u"/a 'b' \"c\".png"_s;
    const std::optional<QString> command = screen_capture_command(path, setting, session(bin, {}, u":0"_s, {}));
    QVERIFY(command);
    QCOMPARE(eval_shell(*command), QString());
    QCOMPARE(test_support::readFile(path), test_support::readFile(m_samplePath));
}

void Test_screencapturetool::failedCaptureLeavesNoFile_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("fileBefore");
    QTest::newRow("the tool fails") << u"false"_s << false;
    // The exit status alone doesn't decide: a capture needs a file, and the next row shows that
    // the file must not be empty.
    QTest::newRow("the tool exits 0 and writes nothing") << u"true"_s << false;
    QTest::newRow("an empty file") << u": > %f"_s << false;
    // The reverse case: the file is complete but the command reports failure, so the file is
    // removed again.
    QTest::newRow("written, then failed") << uR"(cp -- "$FAKE_CAPTURE_SAMPLE" %f && exit 1)"_s << false;
    // The old picture has to go before the tool runs. Otherwise it would look like the result of a
    // tool that wrote nothing.
    QTest::newRow("an earlier file is no capture") << u"true"_s << true;
}

void Test_screencapturetool::failedCaptureLeavesNoFile()
{
    QFETCH(QString, setting);
    QFETCH(bool, fileBefore);
    const QString path = m_work + u"/capture.png"_s;
    if (fileBefore)
        QVERIFY(QFile::copy(m_samplePath, path));
    // The environment is empty, with no PATH and no display, because a setting makes the tool
    // lookup unnecessary.
    const std::optional<QString> command = screen_capture_command(path, setting, session({}, {}, {}, {}));
    QVERIFY(command);
    // With "&&" behind it the command must still report its failure. If it counted as a success,
    // eval_shell() would return "captured".
    QCOMPARE(eval_shell(*command + u" && echo captured"_s), std::nullopt);
    QVERIFY(!QFile::exists(path));
}

void Test_screencapturetool::noToolAndNoSetting()
{
    // Announced before the call, and the test fails if this warning doesn't appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^no screen capture tool"_s));
    QCOMPARE(screen_capture_command(m_work + u"/capture.png"_s, QString(), session(makeBin({}), {}, u":0"_s, {})),
             std::nullopt);
}

void Test_screencapturetool::runIconCapture(QObject *target, QWindow &window)
{
    // takeScreenshot() returns once the capture is under way. The windows are hidden by then, and
    // the command itself runs later from the event loop.
    QVERIFY(MYWorkspaceActions::sharedActions().takeScreenshot(target));
    // Out of the way at once, back when the capture is over.
    QVERIFY(!window.isVisible());
    // Keeps the event loop turning while it waits, without which the capture couldn't finish.
    QTRY_VERIFY(window.isVisible());
}

void Test_screencapturetool::iconCaptureSetsTheScreenshot()
{
    const QString record = m_work + u"/paths"_s;
    // Writes the path it was given as a line into a record and then copies the sample to it, so
    // the test learns both where and how often a capture took place.
    Settings::standard().setValue(commandKey, uR"(printf '%s\n' %f >> )"_s + shell_quoted(record)
                                                  + uR"( && cp -- "$FAKE_CAPTURE_SAMPLE" %f)"_s);
    QWindow focused;
    focused.resize(100, 100);
    focused.show();
    QWindow shown;
    shown.resize(200, 100);
    shown.show();
    focused.requestActivate();
    // The starting state has to be settled first: the capture can give the focus back to this
    // window only if it had the focus when the capture began.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &focused);
    // Not shown before the capture, so it must not appear afterwards. Showing every window again
    // without regard to its earlier state would fail here.
    QWindow alreadyHidden;
    alreadyHidden.resize(50, 50);
    QObject target;
    target.setProperty("screenshot", QImage());
    // Stands for a busy cursor that is already set when the capture starts.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));

    runIconCapture(&target, shown);

    QVERIFY(focused.isVisible());
    QTRY_COMPARE(QGuiApplication::focusWindow(), &focused);
    // The capture leaves an arrow as the override cursor where the wait cursor was. The test
    // pushed one cursor, so it takes one off below.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    QGuiApplication::restoreOverrideCursor();
    QVERIFY(!alreadyHidden.isVisible());
    const QImage image = target.property("screenshot").value<QImage>();
    // Equal pictures in different pixel formats don't compare as equal, and loading a PNG may
    // choose another format than the sample's.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), sampleImage());
    // The capture went to "<uuid>/icon.png" in the private temporary folder.
    const QStringList paths = QString::fromUtf8(test_support::readFile(record)).split(u'\n', Qt::SkipEmptyParts);
    // One line in the record means that the command ran once and that both "%f" stood for one
    // path.
    QCOMPARE(paths.size(), 1);
    // The folder's path is escaped because it may contain characters with a meaning in a pattern.
    // The groups of 8, 4, 4, 4 and 12 digits are a UUID in lower case without braces.
    const QRegularExpression form(u"^"_s + QRegularExpression::escape(private_temp_dir())
                                  + u"/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/icon\\.png$"_s);
    QVERIFY2(form.match(paths.first()).hasMatch(), qPrintable(paths.first()));
}

void Test_screencapturetool::iconCaptureUsesTheToolOnPath()
{
    const QString bin = m_work + u"/bin"_s;
    writeFakeTools(bin);
    QWindow window;
    window.show();
    QObject target;
    {
        ScopedEnvironment environment;
        useX11ToolsFrom(environment, QFile::encodeName(bin));
        // Waits for the end of the capture, so the changed environment is still in place when the
        // tool is looked up and run. No setting exists at this point because init() removed it.
        runIconCapture(&target, window);
    }
    QCOMPARE(target.property("screenshot").value<QImage>().convertToFormat(QImage::Format_RGB32), sampleImage());
}

void Test_screencapturetool::cancelledIconCaptureKeepsTheOldImage()
{
    Settings::standard().setValue(commandKey, u"echo 'selection cancelled' >&2; exit 1"_s);
    QWindow window;
    window.resize(120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QObject target;
    // Differs from the sample in size and colour, so a replaced picture can't go unnoticed.
    QImage old(3, 3, QImage::Format_RGB32);
    old.fill(Qt::green);
    target.setProperty("screenshot", old);

    runIconCapture(&target, window);

    // A cancelled capture leaves the property untouched instead of storing a null image.
    QCOMPARE(target.property("screenshot").value<QImage>(), old);
    QVERIFY(window.isVisible());
}

void Test_screencapturetool::iconCaptureForAVanishedTarget()
{
    const QString marker = m_work + u"/ran"_s;
    // The marker is created before anything else, so it would show even a command that failed
    // later.
    Settings::standard().setValue(commandKey, u"touch "_s + shell_quoted(marker) + uR"( && cp -- "$FAKE_CAPTURE_SAMPLE" %f)"_s);
    QWindow window;
    window.show();
    auto target = std::make_unique<QObject>();
    QVERIFY(MYWorkspaceActions::sharedActions().takeScreenshot(target.get()));
    // The target goes before the event loop has turned, so the capture has to notice this when its
    // turn comes and must not keep using the pointer. The windows still have to come back.
    target.reset();
    QTRY_VERIFY(window.isVisible());
    // Nobody is left to take the picture, so nobody is asked to capture one.
    QVERIFY(!QFile::exists(marker));
}

void Test_screencapturetool::iconCaptureWithoutATarget()
{
    QWindow window;
    window.show();
    // A null target isn't an error: the call returns true and the window stays visible, with no
    // event loop needed in between.
    QVERIFY(MYWorkspaceActions::sharedActions().takeScreenshot(nullptr));
    QVERIFY(window.isVisible());
}

// Windows, focus and cursors need a GUI application, so this main function creates one.
QTEST_MAIN(Test_screencapturetool)
#include "tst_screencapturetool.moc"
