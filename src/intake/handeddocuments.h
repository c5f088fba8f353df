#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Files a user hands to the program to deliver (dropped on its window, opened with it from the
// file manager or the command line): which of them are PDF documents, and why the others are not
// taken. Nothing is changed on disk.
struct RefusedDocument
{
    QString path;
    // Why, as the end of a sentence for the user ("it is a folder").
    QString reason;
    bool operator==(const RefusedDocument &other) const = default;
};

struct HandedDocuments
{
    // The PDF documents, in the order handed over.
    QStringList pdfs;
    QList<RefusedDocument> refused;
};

// A PDF document is a readable file (a link to one counts) whose first kilobyte holds the PDF
// header, whatever its name; the rest is refused with its reason: gone, a folder, unreadable,
// not a PDF document.
HandedDocuments sortHandedDocuments(const QStringList &paths);

// One line for the user on what was refused: the first file by name and why, and how many more
// there were; empty when nothing was refused.
QString refusalText(const QList<RefusedDocument> &refused);
