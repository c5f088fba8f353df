#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Runs the command with /bin/sh in the resources folder (an existing regular file runs as a script,
// any other text through "-c") and returns its standard output as UTF-8 text with one trailing
// newline removed; nothing on a non-zero exit, a failed start or undecodable output.
std::optional<QString> eval_shell(const QString &command);

// Runs the program directly (no shell) in the resources folder, logs its output as ">>>%1" and
// returns its exit status (the signal number when a signal ended it); -1 when it cannot start.
int exec_command(const QString &program, const QStringList &arguments);

// Hands a QUrl, a path text ("/…") or URL text to the desktop's opener (xdg-open) as one argument;
// true when the opener was started.
bool open_url(const QVariant &target);

// Shows a file in the file manager (a list stands for its first element; "/…" is a path, other
// text a URL), or opens a URL of another scheme; true once a URL was formed. When no file manager
// answers, the item's parent folder is opened instead.
bool reveal_url(const QVariant &target);

// A 128 × 128 icon for a path, a file URL, a web address, a mail message ("message:") or any other
// internet location; never a null image.
QImage file_icon(const QString &text);

// A picture of the file (QUrl or path) within 512 × 512 keeping its aspect: the first page of a
// PDF, the image itself (never enlarged), else file_icon() of its path.
QImage file_thumbnail(const QVariant &file);
