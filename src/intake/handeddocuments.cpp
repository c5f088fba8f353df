/*
 * Sorts paths into PDFs and refusals by running each through checks that stop at the first
 * failure. The reason found, empty for a PDF, picks the list and later completes the sentence
 * shown to the user.
 */
#include "intake/handeddocuments.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Readers take the header anywhere in the first kilobyte; some writers put bytes before it.
constexpr qint64 headerWindow = 1024;

// Why the file is no PDF document to deliver; empty when it is one.
QString refusalOf(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link lands here while isSymLink() still recognises it.
    if (!info.exists())
        return info.isSymLink() ? QCoreApplication::translate("HandedDocuments", "it points to a file that no longer exists") : QCoreApplication::translate("HandedDocuments", "it no longer exists");
    if (info.isDir())
        return QCoreApplication::translate("HandedDocuments", "it is a folder");
    QFile file(path);
    // isFile() is tested first, so a FIFO is never opened, which could block.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("HandedDocuments", "it cannot be read");
    // The whole marker must fit in the window: starting at byte 1019 it is found, at 1020 not.
    if (!file.read(headerWindow).contains("%PDF-"))
        return QCoreApplication::translate("HandedDocuments", "it is not a PDF document");
    return {};
}

} // namespace

HandedDocuments sortHandedDocuments(const QStringList &paths)
{
    HandedDocuments sorted;
    for (const QString &path : paths) {
        const QString reason = refusalOf(path);
        if (reason.isEmpty())
            sorted.pdfs << path;
        else
            sorted.refused << RefusedDocument {path, reason};
    }
    return sorted;
}

QString refusalText(const QList<RefusedDocument> &refused)
{
    if (refused.isEmpty())
        return {};
    const RefusedDocument &first = refused.constFirst();
    // A path ending in a slash has no file name, so it is shown whole.
    const QString name = QFileInfo(first.path).fileName().isEmpty() ? first.path : QFileInfo(first.path).fileName();
    // Both values go in with one arg() call, so a "%2" inside a file name stays literal.
    const QString line = QCoreApplication::translate("HandedDocuments", "“%1” was not delivered: %2.").arg(name, first.reason);
    if (refused.size() == 1)
        return line;
    const qsizetype others = refused.size() - 1;
    return line + QLatin1Char(' ')
        + (others == 1 ? QCoreApplication::translate("HandedDocuments", "1 other file was refused too.") : QCoreApplication::translate("HandedDocuments", "%1 other files were refused too.").arg(others));
}
