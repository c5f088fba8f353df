/*
 * Keeps one menu in step with the delivery history: each change signal empties it and builds a new
 * submenu per entry from the stored commands and a freshly requested context.
 */
#include "ui/recentmenu.h"

#include "store/deliveryhistory.h"

#include <QIcon>
#include <QMenu>

RecentMenu::RecentMenu(DeliveryHistory &history, ContextProvider contexts, HistoryCommands commands, QObject *parent)
    : QObject(parent), m_history(history), m_contexts(std::move(contexts)), m_commands(std::move(commands)),
      m_menu(std::make_unique<QMenu>(tr("Recent")))
{
    m_menu->setIcon(QIcon::fromTheme(QStringLiteral("document-open-recent")));
    connect(&m_history, &DeliveryHistory::changed, this, &RecentMenu::rebuild);
    rebuild();
}

RecentMenu::~RecentMenu() = default;

void RecentMenu::rebuild()
{
    // The entries' submenus are children of the menu and go with its actions.
    m_menu->clear();
    // clear() does not delete the submenus, which own their own menu actions. deleteLater() leaves
    // the child list intact during this walk.
    for (QObject *child : m_menu->children()) {
        if (auto *submenu = qobject_cast<QMenu *>(child))
            submenu->deleteLater();
    }
    const QList<HistoryEntry> entries = m_history.entries();
    ManagedObjectContext *context = m_contexts ? m_contexts() : nullptr;
    for (const HistoryEntry &entry : entries.mid(0, shown)) {
        QString text = historyEntryText(entry);
        // A single ampersand would mark a shortcut letter, so “A & B” is passed as “A && B” and
        // shown as typed.
        auto *submenu = new QMenu(text.replace(QLatin1Char('&'), QLatin1String("&&")), m_menu.get());
        if (!entry.delivered())
            submenu->setIcon(QIcon::fromTheme(QStringLiteral("dialog-error")));
        addHistoryActions(submenu, entry, m_commands, context);
        m_menu->addMenu(submenu);
    }
    m_menu->menuAction()->setEnabled(!entries.isEmpty());
}
