#pragma once

#include "ui/myapplicationdelegate.h"

#include <memory>

class DestinationStore;
class ManagedObject;
class ManagedObjectContext;

// The middle controller: owns the destination store and its one shared editing context, and the
// export and import of destinations. The main controller derives from it.
class MainAppDelegateBase : public MYApplicationDelegate
{
    Q_OBJECT

public:
    // storeFolder replaces the store's folder (tests); empty: the user's data folder.
    explicit MainAppDelegateBase(Settings &settings, const QString &storeFolder = {}, QObject *parent = nullptr);
    ~MainAppDelegateBase() override;

    DestinationStore &store() const { return *m_store; }
    // The shared editing context, opening the store on first use; null while it cannot be opened.
    ManagedObjectContext *managedObjectContext() const;

    // Saves the shared context (failures are shown; the changes stay).
    void saveAction();
    // Exports every destination into a file the user picks.
    void saveAs();
    // Exports one destination into a file the user picks.
    void saveItem(ManagedObject *record);
    // Imports the destinations of a file the user picks.
    void mergeFrom();

private:
    std::unique_ptr<DestinationStore> m_store;
};
