#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class Settings;

// Copies each file into one new folder under the private temporary folder and returns the copies'
// paths, in order; an empty list comes back as it is. Copies keep their file names (the job is
// titled from it): the first file of a name lies directly in the folder, the Nth one of the same
// name in its subfolder "N" ("2/a.pdf"). A file that could not be copied is listed all the same,
// so its job fails where copies are read; nothing is listed when the folder cannot be made. The
// copies are handed copies (intake/handedcopies.h): the job loop removes each once its job is over.
QStringList make_temp_fl(const QStringList &paths);

// The link handed over with the data (Pasteboard::URLLink): its link entry ("text/x-moz-url", the
// link type names) or title list, else its first URL that is not a file; none without one.
std::optional<QUrl> serviceLink(const QMimeData &data);
// The files handed over with the data: the paths of its file URLs of this computer (others are
// refused with one log line each); without any, the pieces of its plain text split at tabs and
// line breaks and trimmed (Pasteboard::fileList), when every piece is an absolute path naming
// something existing. Empty otherwise.
QStringList serviceFileList(const QMimeData &data);

// The data a "--service" command line hands over: an item naming an existing file (an absolute
// path or a "file:" URL) as a file URL, a URL with a scheme as a link, anything else as a line of
// plain text.
std::unique_ptr<QMimeData> pasteboardFromArguments(const QStringList &items);

// The ways a user feeds documents to the job loop directly, besides printing them: chosen files,
// the document in front, documents printed by their own applications, and what the desktop's
// service entry hands over. Main thread only.
class ManualJobSources : public QObject
{
    Q_OBJECT

public:
    // The job loop: the paths of one batch and its destination (empty for none); false when the
    // batch did not run through.
    using ProcessPDFFiles = std::function<bool(const QStringList &paths, const QString &destination)>;

    // The settings are read for the default destination; they must outlive this object.
    ManualJobSources(ProcessPDFFiles processPDFFiles, Settings &settings, QObject *parent = nullptr);

    // Asks for PDF files (after activateRequested) and, on the next turn of the main loop, runs
    // their copies as one batch without a destination; nothing when the panel is cancelled.
    void choosePDFFiles();
    // Delivers the front document named by the macros script's "printForemost" handler at once,
    // towards the default destination; when it names none, one log line says there is nothing.
    void printForemostDocument();
    // Each item (a file URL, a "file:" URL text or a path text): a ".pdf" file is copied and
    // delivered at once as a batch of its own towards the default destination; anything else is
    // printed by its own application (printAS) and comes back later as a spool job.
    void printDocuments(const QVariantList &files);
    // Has the file's application print it (the "printFile" handler), then keeps the main loop
    // turning for two seconds before returning.
    void printAS(const QString &path);
    // The desktop's service entry: the link's path when it is a file: URL of this computer (any
    // other link is refused with one log line; nothing is fetched), else the plain text read as a
    // URL, else the files themselves, uncopied, run as one batch on the next turn of the main loop.
    void handleFromService(const QMimeData &pasteboard);

signals:
    // The application should come to the front, even when another one is active.
    void activateRequested();

private:
    void processLater(const QStringList &paths);
    QString defaultDestination() const;

    ProcessPDFFiles m_processPDFFiles;
    Settings &m_settings;
};
