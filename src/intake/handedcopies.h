#pragma once

#include <QString>
#include <QStringList>

// The copies the program delivers from instead of the documents handed to it (dropped on its
// window, opened with it, chosen, sent over the bus), so that nothing a delivery does touches the
// user's own files. Each batch of copies lies in a folder of its own in the private temporary
// folder; the copies are known by path while the program runs, and each is removed with what is
// left of its folder once its job no longer needs it. Whatever an earlier run left there goes at
// the next start, with the rest of the private folder. Main thread only.

// Notes the copies made in folder (a new folder of the private temporary folder, made for them).
void remember_handed_copies(const QString &folder, const QStringList &copies);
// True for a copy noted and not yet let go; never for anything else, the user's files included.
bool is_handed_copy(const QString &path);
// Removes the copy and then its folders as they become empty, up to the folder it was made in;
// false, touching nothing, for a path that is no copy of ours.
bool release_handed_copy(const QString &path);
