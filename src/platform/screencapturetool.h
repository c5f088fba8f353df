#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The interactive screen-capture tools the desktop may offer, and the shell command lines that
// run them: the user picks an area (or window) and the tool writes it as PNG to a given path.

// The kind of graphical session an environment describes: WAYLAND_DISPLAY wins over DISPLAY.
enum class CaptureSession { None, X11, Wayland };
CaptureSession capture_session(const QProcessEnvironment &environment);

// One capture tool found on PATH: its name ("grim", "gnome-screenshot", "spectacle", "scrot" or
// "import") and the absolute paths of the programs it runs (grim needs slurp as well).
struct ScreenCaptureTool
{
    QString name;
    QStringList programs;

    bool operator==(const ScreenCaptureTool &) const = default;
};

// The tools that work in the environment's session and whose programs are executable files on its
// PATH (empty or relative PATH entries are never searched), most preferred first: grim with slurp,
// gnome-screenshot, spectacle, scrot, import, with the desktop's own tool (XDG_CURRENT_DESKTOP
// GNOME or KDE) moved to the front. grim needs Wayland, scrot and import need X11; no session
// offers none.
QList<ScreenCaptureTool> find_screen_capture_tools(const QProcessEnvironment &environment);

// The text as one single-quoted word for /bin/sh, embedded quotes written as '\''.
QString shell_quoted(const QString &text);

// The shell command that lets the user capture into pathWord, shell text expanding to the output
// path as one word (such as shell_quoted(path)). It removes any file already at the path first and
// exits 0 only when the tool succeeded and left a non-empty regular file there, removing what a
// failed tool left; the tool's standard output goes to standard error, so the command prints
// nothing. It is one and-or list: "&& more" after it runs only on success.
QString capture_tool_command(const ScreenCaptureTool &tool, const QString &pathWord);

// The capture command for pathWord: the setting when it is not blank (a shell command line in which
// every "%f" is replaced by pathWord, already quoted, so it is written bare; without "%f" the word
// is appended after a space), else the first tool find_screen_capture_tools() offers; wrapped like
// capture_tool_command(). Nothing, with one log line, when there is neither.
std::optional<QString> screen_capture_command_for_word(const QString &pathWord, const QString &setting,
                                                       const QProcessEnvironment &environment
                                                       = QProcessEnvironment::systemEnvironment());

// The same for a literal output path, which is single-quoted.
std::optional<QString> screen_capture_command(const QString &pngPath, const QString &setting,
                                              const QProcessEnvironment &environment
                                              = QProcessEnvironment::systemEnvironment());
