/*
 * Opens the application's destination store on demand, hands it to one shared editing context and
 * saves that context. persistentStoreCoordinator checks or creates the folder and loads the file,
 * holding the store and its records until managedObjectContext passes them to the new context,
 * which owns the store from then on. A failed opening leaves nothing behind, so the next request
 * starts again from the folder check. Saving and undo go through managedObjectContext and may
 * therefore trigger the opening, while the quit question looks just at a context that already
 * exists.
 */
#include "store/destinationstore.h"

#include "store/storeerrors.h"

#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace store_errors;

// The folder's is-a-directory property, as the platform reports it: true or false, or the read error.
std::optional<bool> isDirectory(const QString &path, Error &error)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return S_ISDIR(status.st_mode);
    // errno is copied at once, before a later call can overwrite it.
    const int code = errno;
    // ENOTDIR, where a parent in the path is a file, counts as missing like ENOENT. The caller
    // then tries to create the folder, and createFolder names the file that stands in the way.
    const qint64 cocoaCode = code == ENOENT || code == ENOTDIR ? kFileReadNoSuchFileError
        : code == EACCES || code == EPERM                      ? kFileReadNoPermissionError
                                                               : kFileReadUnknownError;
    error = Error {kCocoaDomain, cocoaCode, QCoreApplication::translate("DestinationStore", "The folder “%1” could not be read.").arg(path),
                   QString::fromLocal8Bit(std::strerror(code)), {}};
    return std::nullopt;
}

// Creates the folder with every missing parent; the error when it cannot.
std::optional<Error> createFolder(const QString &path)
{
    if (QDir().mkpath(path))
        return std::nullopt;
    // mkpath does not say why; find the first component that could not be made.
    QString reason = QCoreApplication::translate("DestinationStore", "The folder could not be created.");
    qint64 code = kFileWriteUnknownError;
    QString existing = path;
    // Climbs to the nearest component that exists: for /a/b/c with only /a present it stops at /a,
    // which is then examined as the obstacle. If that is a writable folder, the general reason set
    // above remains.
    while (!existing.isEmpty() && !QFileInfo::exists(existing))
        existing = QFileInfo(existing).path();
    const QFileInfo blocker(existing);
    if (blocker.exists() && !blocker.isDir()) {
        reason = QCoreApplication::translate("DestinationStore", "“%1” is a file.").arg(existing);
    } else if (blocker.exists() && !blocker.isWritable()) {
        reason = QCoreApplication::translate("DestinationStore", "You don’t have permission to write in “%1”.").arg(existing);
        code = kFileWriteNoPermissionError;
    }
    return Error {kCocoaDomain, code, QCoreApplication::translate("DestinationStore", "The folder “%1” couldn’t be created.").arg(path), reason, {}};
}

} // namespace

DestinationStore::DestinationStore(const QString &folder, QObject *parent) : QObject(parent), m_folderOverride(folder)
{
}

DestinationStore::~DestinationStore() = default;

const ManagedObjectModel &DestinationStore::managedObjectModel() const
{
    return ManagedObjectModel::destinations();
}

QString DestinationStore::storeFolder() const
{
    if (!m_folderOverride.isEmpty())
        return QDir::cleanPath(m_folderOverride);
    // $XDG_DATA_HOME, else ~/.local/share: the per-user application-data folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/com.mendrel.Tolvaran");
}

QUrl DestinationStore::applicationDocumentsDirectory() const
{
    return QUrl::fromLocalFile(storeFolder());
}

PersistentStore *DestinationStore::persistentStoreCoordinator()
{
    // Once the context exists it owns the store, and m_openedStore is empty; before that, an
    // opened store waits in m_openedStore. Only when neither is there does the opening below run.
    if (m_context)
        return m_context->persistentStore();
    if (m_openedStore)
        return m_openedStore.get();

    // Reached on an attempt to open, successful or not, so a count set earlier does not survive
    // it.
    m_changeCount = 0;
    const QString folder = applicationDocumentsDirectory().toLocalFile();
    QString failureReason = QCoreApplication::translate("DestinationStore", "There was an error creating or loading the application's saved data.");
    bool shouldFail = false;
    std::optional<Error> error;

    Error readError;
    const std::optional<bool> directory = isDirectory(folder, readError);
    if (directory) {
        if (!*directory) {
            failureReason = QCoreApplication::translate("DestinationStore", "Expected a folder to store application data, found a file (%1).").arg(folder);
            shouldFail = true;
        }
    } else if (readError.code == kFileReadNoSuchFileError) {
        // Empty when the folder was created, and the opening then goes on as if it had been there
        // all along.
        error = createFolder(folder);
    } else {
        error = readError;
    }

    if (!shouldFail && !error) {
        auto store = std::make_unique<SqliteStore>(folder + QLatin1Char('/') + storeFileName(), managedObjectModel());
        QList<StoredRecord> records;
        Error attachError;
        // The store and its records are kept together and only after a successful load. On failure
        // the local store is destroyed and the members stay empty, which makes the next call try
        // again.
        if (store->load(records, &attachError)) {
            m_openedStore = std::move(store);
            m_openedRecords = std::move(records);
        } else {
            error = attachError;
        }
    }

    if (shouldFail || error) {
        Error failure {QStringLiteral("YOUR_ERROR_DOMAIN"), 9999, QCoreApplication::translate("DestinationStore", "Failed to initialize the application's saved data"),
                       failureReason, {}};
        // The cause travels as the underlying error. A file found in place of the folder has none;
        // there the failure reason alone explains it.
        if (error)
            failure.underlying = std::make_shared<Error>(*error);
        messagesPort().displayError(failure);
    }
    return m_openedStore.get();
}

ManagedObjectContext *DestinationStore::managedObjectContext()
{
    if (m_context)
        return m_context.get();
    // Called for its effect as well: on success it leaves the store and the records in the members
    // that the next statement hands over.
    if (!persistentStoreCoordinator())
        return nullptr;
    m_context = std::make_unique<ManagedObjectContext>(managedObjectModel(), std::move(m_openedStore), m_openedRecords);
    m_openedRecords.clear();
    return m_context.get();
}

void DestinationStore::saveAction()
{
    ManagedObjectContext *context = managedObjectContext();
    // A failed commit is logged but does not stop the save: with a context present, whatever
    // changes it already holds are still written.
    if (!context || !context->commitEditing())
        log_line(QStringLiteral("%1:%2 unable to commit editing before saving").arg(QStringLiteral("MainAppDelegateBase"),
                                                                                     QStringLiteral("saveAction:")));
    // A positive change count forces a save even when the context reports no changes; zero or a
    // negative count does not.
    if (!context || (!context->hasChanges() && m_changeCount <= 0))
        return;
    Error error;
    if (!context->save(&error))
        messagesPort().displayError(error);
    m_changeCount = 0;
}

DestinationStore::TerminateReply DestinationStore::applicationShouldTerminate()
{
    // Reads m_context directly instead of asking for it, so quitting does not open the store or
    // raise an alert about it.
    if (!m_context || !m_context->hasChanges())
        return TerminateNow;
    saveAction();
    // The signal comes from the event loop, after the caller has received TerminateLater. With
    // this object as the timer's context, nothing is emitted if the object is destroyed first.
    QTimer::singleShot(1000, this, [this] { emit replyToApplicationShouldTerminate(true); });
    return TerminateLater;
}

QUndoStack *DestinationStore::windowWillReturnUndoManager()
{
    // May open the store and show its alert, like other requests for the context.
    ManagedObjectContext *context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

qint64 DestinationStore::changeCount() const
{
    return m_changeCount;
}

void DestinationStore::setChangeCount(qint64 count)
{
    m_changeCount = count;
}
