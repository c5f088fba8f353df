/*
 * Passes the save, export and import commands to the one store this object owns; the leading ::
 * picks the free functions, since the plain name would find the member.
 */
#include "app/mainappdelegatebase.h"

#include "store/destinationstore.h"
#include "store/settingsfiles.h"

MainAppDelegateBase::MainAppDelegateBase(Settings &settings, const QString &storeFolder, QObject *parent)
    : MYApplicationDelegate(settings, parent), m_store(std::make_unique<DestinationStore>(storeFolder))
{
}

// Defined here, where DestinationStore is a complete type that unique_ptr can delete.
MainAppDelegateBase::~MainAppDelegateBase() = default;

ManagedObjectContext *MainAppDelegateBase::managedObjectContext() const
{
    return m_store->managedObjectContext();
}

void MainAppDelegateBase::saveAction()
{
    m_store->saveAction();
}

void MainAppDelegateBase::saveAs()
{
    ::saveAs(*m_store);
}

void MainAppDelegateBase::saveItem(ManagedObject *record)
{
    ::saveItem(*m_store, record);
}

void MainAppDelegateBase::mergeFrom()
{
    ::mergeFrom(*m_store);
}
