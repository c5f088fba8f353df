#pragma once

#include "store/entitymodel.h"
#include "store/persistentstore.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class ManagedObjectContext;
class QUndoStack;

// The destination store of the application: the model, the store file in the store folder, the one
// shared editing context, saving and the answer to the quit question. Opened lazily by the first
// caller that needs the context; while it cannot be opened every request tries again and alerts.
class DestinationStore : public QObject
{
    Q_OBJECT

public:
    enum TerminateReply { TerminateNow, TerminateLater };
    Q_ENUM(TerminateReply)

    // The store file's name inside the store folder.
    static QString storeFileName() { return QStringLiteral("Tolvaran.internalbd"); }

    // folder replaces the store folder (tests); empty: $XDG_DATA_HOME/com.mendrel.Tolvaran.
    explicit DestinationStore(const QString &folder = {}, QObject *parent = nullptr);
    ~DestinationStore() override;

    // The "Destinations" model.
    const ManagedObjectModel &managedObjectModel() const;
    // The store folder as a file URL.
    QUrl applicationDocumentsDirectory() const;
    // The opened store file, opening it when none is open (an alert on failure); null on failure.
    PersistentStore *persistentStoreCoordinator();
    // The shared context, created over the store on first call; null while the store cannot be opened.
    ManagedObjectContext *managedObjectContext();
    // Commits pending edits and saves the shared context when it has changes or changeCount > 0
    // (a failure is shown in the error alert; the changes stay), and then sets changeCount to 0.
    // Asks for the context like every caller: without a store that alerts, and the commit counts as failed.
    void saveAction();
    // Now when there is nothing to save; else saves and answers Later, emitting
    // replyToApplicationShouldTerminate(true) one second later whatever the save's outcome.
    TerminateReply applicationShouldTerminate();
    // The shared context's undo stack, for the windows' Undo and Redo; null without a context.
    QUndoStack *windowWillReturnUndoManager();

    qint64 changeCount() const;
    void setChangeCount(qint64 count);

signals:
    // The deferred answer to a quit question answered with TerminateLater.
    void replyToApplicationShouldTerminate(bool shouldTerminate);

private:
    QString storeFolder() const;

    QString m_folderOverride;
    qint64 m_changeCount = 0;
    // An opened store not yet taken over by the shared context.
    std::unique_ptr<PersistentStore> m_openedStore;
    QList<StoredRecord> m_openedRecords;
    std::unique_ptr<ManagedObjectContext> m_context;
};
