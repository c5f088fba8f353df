/*
 * Keeps one submenu per collection in a menu it does not own and runs the commands chosen there. A
 * change of the collections deletes and rebuilds the submenus, which carry just a destination id.
 * A chosen step therefore looks its collection up again, asks the user where needed and then calls
 * the matching command. A command that was not supplied makes its step do nothing.
 */
#include "ui/collectedmenu.h"

#include "foundation/messagesport.h"
#include "intake/collection.h"
#include "store/destinationlistmodel.h"
#include "ui/reordercollecteddialog.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

CollectedMenu::CollectedMenu(Collections &collections, QMenu &menu, QAction *before, ContextProvider contexts,
                             Commands commands, QObject *parent)
    : QObject(parent), m_collections(collections), m_menu(menu), m_before(before), m_contexts(std::move(contexts)),
      m_commands(std::move(commands))
{
    connect(&m_collections, &Collections::changed, this, &CollectedMenu::rebuild);
    // The signal reports later changes only, so collections that already exist are shown by this
    // first call.
    rebuild();
}

CollectedMenu::~CollectedMenu()
{
    // The submenus have no parent and inserting a menu does not pass on ownership, so they are
    // deleted here; their actions leave the tray menu with them.
    qDeleteAll(m_submenus);
}

QList<QAction *> CollectedMenu::entries() const
{
    QList<QAction *> actions;
    for (QMenu *submenu : m_submenus)
        actions.append(submenu->menuAction());
    return actions;
}

void CollectedMenu::rebuild()
{
    qDeleteAll(m_submenus);
    m_submenus.clear();
    for (const Collection &collection : m_collections.all()) {
        const QString destination = collection.destinationId;
        // Both values go in with one arg() call, so a "%1" inside a destination's name is not
        // taken for a placeholder.
        QString title = tr("%1 for “%2”").arg(collection.summary(), destinationName(destination));
        // A single "&" would mark a shortcut letter: "A & B" has to be passed as "A && B" to show
        // as typed.
        auto *submenu = new QMenu(title.replace(QLatin1Char('&'), QLatin1String("&&")));
        submenu->setIcon(QIcon::fromTheme(QStringLiteral("folder-documents")));
        // Queued: the tray menu has closed before a dialog comes up or a delivery runs.
        const auto add = [this, submenu, destination](const QString &text, void (CollectedMenu::*step)(const QString &)) {
            QAction *action = submenu->addAction(text);
            // The destination is captured by value and the submenu is not, so a queued call still
            // works after a rebuild has deleted the submenu.
            connect(action, &QAction::triggered, this, [this, step, destination] { (this->*step)(destination); },
                    Qt::QueuedConnection);
            return action;
        };
        add(tr("Deliver Now"), &CollectedMenu::deliverNow)->setEnabled(collection.pages() > 0);
        add(tr("Reorder…"), &CollectedMenu::reorder)->setEnabled(collection.documents.size() > 1);
        add(tr("Discard…"), &CollectedMenu::discard);
        // Inserting before the same action each time keeps the order of the collections. If that
        // action is gone, the pointer is null and the submenu goes to the end.
        m_menu.insertMenu(m_before, submenu);
        m_submenus.append(submenu);
    }
}

QString CollectedMenu::destinationName(const QString &destination) const
{
    // The id itself is the fallback, both without a context and when no row has that recid.
    if (ManagedObjectContext *context = m_contexts ? m_contexts() : nullptr) {
        DestinationListModel destinations(context);
        for (int row = 0; row < destinations.rowCount(); ++row) {
            const QModelIndex index = destinations.index(row, DestinationListModel::NameColumn);
            if (index.data(DestinationListModel::RecidRole).toString() == destination)
                return index.data(Qt::DisplayRole).toString();
        }
    }
    return destination;
}

void CollectedMenu::deliverNow(const QString &destination)
{
    // The collection may have changed since the menu was built, so it is checked again;
    // constFirst() below needs a document.
    const Collection collection = m_collections.collection(destination);
    if (collection.isEmpty() || !m_commands.deliverCollected)
        return;
    const std::optional<QString> title =
        messagesPort().displayPrompt(tr("Deliver the collected documents as one PDF\nName the PDF for “%1”:")
                                         .arg(destinationName(destination)),
                                     collection.documents.constFirst().title, tr("Deliver"), tr("Cancel"));
    if (!title || title->trimmed().isEmpty())
        return;
    m_commands.deliverCollected(destination, title->trimmed());
}

void CollectedMenu::reorder(const QString &destination)
{
    // A copy, so the dialog's list stays the same even if the collection changes while it is open.
    const Collection collection = m_collections.collection(destination);
    if (collection.documents.size() < 2 || !m_commands.reorderCollected)
        return;
    ReorderCollectedDialog dialog(collection, destinationName(destination));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList ids = dialog.documentIds();
    if (!m_commands.reorderCollected(destination, ids))
        messagesPort().displayAlert(tr("The documents could not be reordered\nThe collection changed meanwhile; "
                                       "open Reorder… again to see it as it is now."));
}

void CollectedMenu::discard(const QString &destination)
{
    const Collection collection = m_collections.collection(destination);
    if (collection.isEmpty() || !m_commands.discardCollected)
        return;
    const bool yes = messagesPort().displayQuestion(
        tr("Discard the documents collected for “%1”?\n%2. They are deleted and not delivered.")
            .arg(destinationName(destination), collection.summary()),
        tr("Discard"), tr("Cancel"));
    if (yes)
        m_commands.discardCollected(destination);
}
