#pragma once

#include <QString>

// Starting at login through the desktop's autostart entries: ours is
// $XDG_CONFIG_HOME/autostart/com.mendrel.Tolvaran.desktop, starting the program as an agent. A
// system-wide entry of the same name in $XDG_CONFIG_DIRS/autostart counts too, and is masked rather
// than removed when the user turns starting at login off.
class Autostart
{
public:
    struct Result
    {
        bool ok = false;
        QString error; // for the user, when not ok
    };

    static QString entryName() { return QStringLiteral("com.mendrel.Tolvaran.desktop"); }
    // The user's entry, which we write.
    static QString userEntryPath();

    // Whether the program starts at login: an entry of ours in the user's folder that is not hidden,
    // or else a system-wide one that the user's folder does not mask.
    static bool isEnabled();

    // On writes the user's entry to start program with --agent; off removes every entry we made in the
    // user's folder and masks a system-wide one with Hidden=true.
    static Result setEnabled(bool enabled, const QString &program);
};
