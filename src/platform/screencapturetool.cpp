#include "platform/screencapturetool.h"

#include "foundation/log.h"

#include <QFileInfo>

#include <algorithm>

namespace {

struct ToolEntry
{
    const char *name;
    QStringList programs;
    bool onX11;
    bool onWayland;
};

// The order of preference when the desktop has no tool of its own.
QList<ToolEntry> knownTools()
{
    return {
        {"grim", {QStringLiteral("grim"), QStringLiteral("slurp")}, false, true},
        {"gnome-screenshot", {QStringLiteral("gnome-screenshot")}, true, true},
        {"spectacle", {QStringLiteral("spectacle")}, true, true},
        {"scrot", {QStringLiteral("scrot")}, true, false},
        {"import", {QStringLiteral("import")}, true, false},
    };
}

// A relative or empty PATH entry would run whatever lies in the current folder.
QStringList searchFolders(const QProcessEnvironment &environment)
{
    QStringList folders;
    for (const QString &entry : environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'))) {
        if (entry.startsWith(QLatin1Char('/')))
            folders << entry;
    }
    return folders;
}

QString findProgram(const QString &name, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

// The tool the desktop ships, which also knows how to capture under its compositor.
QString desktopTool(const QProcessEnvironment &environment)
{
    const QStringList desktops = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'));
    for (const QString &desktop : desktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("gnome-screenshot");
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("spectacle");
    }
    return {};
}

// The tool's own command line writing to pathWord; it runs in a subshell of its own.
QString toolBody(const ScreenCaptureTool &tool, const QString &pathWord)
{
    const auto program = [&tool](int index) { return shell_quoted(tool.programs.value(index)); };
    if (tool.name == QLatin1String("grim")) {
        // slurp exits non-zero when the selection is cancelled, and prints no geometry then.
        return QStringLiteral("geometry=$(") + program(1) + QStringLiteral(") && exec ") + program(0)
               + QStringLiteral(" -g \"$geometry\" ") + pathWord;
    }
    if (tool.name == QLatin1String("gnome-screenshot"))
        return QStringLiteral("exec ") + program(0) + QStringLiteral(" -a -f ") + pathWord;
    if (tool.name == QLatin1String("spectacle"))
        return QStringLiteral("exec ") + program(0) + QStringLiteral(" -b -n -r -o ") + pathWord;
    if (tool.name == QLatin1String("scrot")) {
        // scrot expands strftime "%" and its own "$" sequences in the file name; doubling them
        // gives the characters back.
        return QStringLiteral("exec ") + program(0) + QStringLiteral(" -s -o \"$(printf '%s' ") + pathWord
               + QStringLiteral(" | sed 's/[%$]/&&/g')\"");
    }
    if (tool.name == QLatin1String("import")) {
        // The format prefix keeps ImageMagick from reading a format out of the path itself.
        return QStringLiteral("exec ") + program(0) + QStringLiteral(" png:") + pathWord;
    }
    return QStringLiteral("exit 127");
}

// Only a file this run wrote counts: an earlier one is removed first, tools that exit 0 after the
// user cancelled have written nothing, and whatever a failing tool left goes again.
QString wrapped(const QString &body, const QString &pathWord)
{
    return QStringLiteral("{ rm -f -- ") + pathWord + QStringLiteral(" && (\n") + body + QStringLiteral("\n) >&2 && test -f ")
           + pathWord + QStringLiteral(" && test -s ") + pathWord + QStringLiteral("; } || { rm -f -- ") + pathWord
           + QStringLiteral("; false; }");
}

} // namespace

CaptureSession capture_session(const QProcessEnvironment &environment)
{
    if (!environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return CaptureSession::Wayland;
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return CaptureSession::X11;
    return CaptureSession::None;
}

QList<ScreenCaptureTool> find_screen_capture_tools(const QProcessEnvironment &environment)
{
    const CaptureSession session = capture_session(environment);
    if (session == CaptureSession::None)
        return {};
    const QStringList folders = searchFolders(environment);
    QList<ScreenCaptureTool> found;
    for (const ToolEntry &entry : knownTools()) {
        if (!(session == CaptureSession::X11 ? entry.onX11 : entry.onWayland))
            continue;
        ScreenCaptureTool tool {QString::fromLatin1(entry.name), {}};
        for (const QString &program : entry.programs) {
            const QString path = findProgram(program, folders);
            if (path.isEmpty())
                break;
            tool.programs << path;
        }
        if (tool.programs.size() == entry.programs.size())
            found << tool;
    }
    const QString preferred = desktopTool(environment);
    std::stable_partition(found.begin(), found.end(),
                          [&preferred](const ScreenCaptureTool &tool) { return tool.name == preferred; });
    return found;
}

QString shell_quoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString capture_tool_command(const ScreenCaptureTool &tool, const QString &pathWord)
{
    return wrapped(toolBody(tool, pathWord), pathWord);
}

std::optional<QString> screen_capture_command_for_word(const QString &pathWord, const QString &setting,
                                                       const QProcessEnvironment &environment)
{
    if (!setting.trimmed().isEmpty()) {
        const QLatin1String placeholder("%f");
        QString body = setting;
        if (body.contains(placeholder))
            body.replace(placeholder, pathWord);
        else
            body += QLatin1Char(' ') + pathWord;
        return wrapped(body, pathWord);
    }
    const QList<ScreenCaptureTool> tools = find_screen_capture_tools(environment);
    if (tools.isEmpty()) {
        log_line(QStringLiteral("no screen capture tool: install grim and slurp, gnome-screenshot, spectacle, scrot "
                                "or ImageMagick's import, or set screencapture_command"));
        return std::nullopt;
    }
    return capture_tool_command(tools.first(), pathWord);
}

std::optional<QString> screen_capture_command(const QString &pngPath, const QString &setting,
                                              const QProcessEnvironment &environment)
{
    return screen_capture_command_for_word(shell_quoted(pngPath), setting, environment);
}
