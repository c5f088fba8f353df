#pragma once

// The kinds of destination a user can make, each a one-letter code kept in a record's `type`.

#include <QList>
#include <QString>

struct DestinationKind
{
    QString code;
    // The kind's name in the user's language.
    QString displayName;
};

// Every kind, in the order the editor's add menu offers them: folder, Dropbox folder, music
// library, Kindle, book library, application, workflow, e-mail, printer.
QList<DestinationKind> destinationKinds();

// The display name of a kind code; a code of no kind shows as the code itself.
QString destinationKindName(const QString &code);
