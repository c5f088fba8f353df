/*
 * Keeps a menu in step with two sources: the stored destinations flagged for it and the setting
 * that names the current one. The items are thrown away and made again on construction, whenever
 * the menu is about to show and after the watched context reports changed objects. Triggering an
 * item writes the setting, and the check marks are then worked out from the setting again, so the
 * items themselves hold no choice.
 */
#include "ui/docmenudestinationcontroller.h"

#include "foundation/settings.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"

#include <QAction>
#include <QMenu>

namespace {

const QString destinationNameKey = QStringLiteral("destination_name");

// A name shown as it is: an ampersand is no mnemonic here.
QString menuText(const QString &name)
{
    // Qt draws a doubled ampersand as one, so "R&D" is passed on as "R&&D" and shows as "R&D".
    QString text = name;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

DocMenuDestinationController::DocMenuDestinationController(Settings &settings, ContextProvider contexts, QObject *parent)
    : QObject(parent), m_settings(settings), m_contexts(std::move(contexts)),
      m_menu(std::make_unique<QMenu>(tr("Default Destination")))
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &DocMenuDestinationController::menuWillOpen);
    rebuild();
}

DocMenuDestinationController::~DocMenuDestinationController() = default;

int DocMenuDestinationController::tagOf(const QAction *item)
{
    bool ok = false;
    // A missing property converts with ok false, which keeps "no tag" apart from the genuine tag 0
    // of the destination items.
    const int tag = item->property("tag").toInt(&ok);
    return ok ? tag : noTag;
}

void DocMenuDestinationController::toggleDestination(QAction *item)
{
    if (tagOf(item) == askEveryTimeTag)
        m_settings.removeValue(destinationNameKey);
    else
        m_settings.setValue(destinationNameKey, item->data().toString());
    // A checkable action flips its own mark when triggered, so picking the current choice again
    // would uncheck it; this pass restores it and clears the mark of the previous choice.
    for (QAction *each : m_menu->actions())
        validateMenuItem(each);
}

bool DocMenuDestinationController::validateMenuItem(QAction *item)
{
    const QString current = m_settings.stringForKey(destinationNameKey);
    const bool on = tagOf(item) == askEveryTimeTag ? current.isEmpty() : item->data().toString() == current;
    item->setChecked(on);
    item->setEnabled(true);
    return true;
}

void DocMenuDestinationController::menuWillOpen()
{
    rebuild();
}

void DocMenuDestinationController::rebuild()
{
    // Deletes the actions the menu owns, so a pointer to an item must not be kept across a
    // rebuild.
    m_menu->clear();
    auto *ask = m_menu->addAction(tr("Ask every time"));
    ask->setProperty("tag", askEveryTimeTag);
    m_menu->addSeparator()->setProperty("tag", noTag);
    ManagedObjectContext *context = m_contexts ? m_contexts() : nullptr;
    // Called for a null context too, so that the previous one is let go.
    watch(context);
    if (context) {
        const auto records = entities(context, DestinationItem::entityName(), "in_menu == YES", "order");
        for (ManagedObject *object : records.value_or(QList<ManagedObject *>())) {
            const auto *record = qobject_cast<DestinationItem *>(object);
            if (!record)
                continue;
            QAction *item = m_menu->addAction(menuText(record->name()));
            item->setData(record->name());
            item->setProperty("tag", 0);
        }
    }
    for (QAction *item : m_menu->actions()) {
        if (item->isSeparator())
            continue;
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { toggleDestination(item); });
        if (tagOf(item) != noTag)
            validateMenuItem(item);
    }
}

void DocMenuDestinationController::watch(ManagedObjectContext *context)
{
    if (context == m_watched)
        return;
    // The QPointer is null once the old context is destroyed, and its connections ended with it;
    // only a living context has to be disconnected, or its edits would go on rebuilding this menu.
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = context;
    // Queued: the menu is rebuilt after the edit that changed the list, not in the middle of it.
    if (context)
        connect(context, &ManagedObjectContext::objectsChanged, this, &DocMenuDestinationController::rebuild,
                Qt::QueuedConnection);
}
