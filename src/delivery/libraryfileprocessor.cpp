/*
 * Copies the prepared file into a temporary folder and passes it, with an author name, to a script
 * handler that files it in a library. The base class does all the work; the derived classes supply
 * just the handler's name and the banner text.
 */
#include "delivery/libraryfileprocessor.h"

#include "scripting/asglue.h"

#include <QCoreApplication>

LibraryFileProcessor::LibraryFileProcessor(QString handler, QString bannerText, QObject *parent)
    : CopyFileProcessor(parent), m_handler(std::move(handler)), m_bannerText(std::move(bannerText))
{
}

QString LibraryFileProcessor::outputDir()
{
    return newTemporaryFolder();
}

bool LibraryFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    // Has to succeed first, because the handler is given resultFile().
    if (!CopyFileProcessor::copyTempFile(preparedPath, targetPath))
        return false;
    QString author = config().value(QStringLiteral("author_name")).toString();
    if (author.isEmpty())
        author = QStringLiteral("Unknown");
    // The file that was made, which is the target unless the save panel chose another place.
    if (!ASGlue::run(m_handler, {resultFile(), author}))
        return false;
    notifySucessTitle(m_bannerText);
    return true;
}

// The handler name is looked up when a job runs, so it must match the script's spelling. The
// banner is translated once, at construction.
iTunesFileProcessor::iTunesFileProcessor(QObject *parent)
    : LibraryFileProcessor(QStringLiteral("synciTunes"), QCoreApplication::translate("LibraryFileProcessor", "File synchronized with iTunes"), parent)
{
}

iBooksFileProcessor::iBooksFileProcessor(QObject *parent)
    : LibraryFileProcessor(QStringLiteral("synciBooks"), QCoreApplication::translate("LibraryFileProcessor", "PDF sent to the Books app"), parent)
{
}
