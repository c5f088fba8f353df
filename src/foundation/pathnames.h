#pragma once

#include <QString>

// Operations on path texts; none of them touches the file system except where it says so.

// The last path component: of /a/b.pdf b.pdf; a trailing "/" is ignored; "/" stays "/".
QString path_basename(const QString &path);
// The path without its last component: of /a/b.pdf /a; of /a "/"; of a bare name "".
QString path_dirname(const QString &path);
// The last component without its last extension: of /a/b.tar.pdf b.tar.
QString path_basename_noext(const QString &path);
// The last extension of the last component without its dot ("" when there is none; a leading dot
// of a hidden file's name does not start an extension).
QString path_extension(const QString &path);

// A leading "~" alone or followed by "/" becomes $HOME; "~name" becomes that user's home folder
// (unchanged when there is no such user). Anything else comes back as it was.
QString expand_tilde(const QString &path);
// The path with "~" expanded and "." and ".." segments resolved.
QString normalized_path(const QString &path);

// A new random identifier, upper-case hexadecimal 8-4-4-4-12.
QString generateUUID();
// The login name of the account that runs the program.
QString user_name();
// The account's home folder: $HOME, else the password database's entry.
QString home_directory();
