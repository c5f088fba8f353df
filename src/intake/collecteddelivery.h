#pragma once

#include "intake/deliveryreport.h"

#include <QString>

#include <functional>

class Collections;
class ManagedObjectContext;

// Delivers a destination's collection as one job: its documents are joined with qpdf in their
// order into one PDF titled by the first job (or the title given), which goes through the
// destination's processor like any job. Documents that cannot be read are left out and stay
// collected, and the user is told; the others go once the delivery succeeded. A delivery that
// fails keeps the whole collection, and says so.
class CollectedDelivery
{
public:
    using ContextProvider = std::function<ManagedObjectContext *()>;

    CollectedDelivery(Collections &collections, ContextProvider contexts);

    // Joins and delivers the destination's collection; what became of it.
    DeliveryReport deliver(const QString &destinationId, const QString &title = QString());

private:
    Collections &m_collections;
    ContextProvider m_contexts;
};
