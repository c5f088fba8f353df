/*
 * Turns a history entry into a line of text and into menu actions. Whether the delivered file
 * exists is tested when the menu is built, to enable the actions, and again in each handler that
 * uses the file, because the answer can change in between. The handlers hold their own copies of
 * the entry and the command, so they depend on neither the history nor the caller's command
 * object. The context is read only while the menu is being filled.
 */
#include "ui/historyactions.h"

#include "foundation/messagesport.h"
#include "store/destinationlistmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMenu>

namespace {

// Menus show an ampersand as a mnemonic unless it is doubled.
QString menuText(QString text)
{
    // “Scans & Mail” becomes “Scans && Mail”, which the menu shows with one ampersand.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

QString historyEntryText(const HistoryEntry &entry)
{
    const QString when = QLocale().toString(entry.time.toLocalTime(), QLocale::ShortFormat);
    const QString title =
        entry.title.isEmpty() ? QCoreApplication::translate("HistoryActions", "Untitled") : entry.title;
    const QString where = entry.destinationName.isEmpty() ? entry.destinationId : entry.destinationName;
    // The three-argument arg() fills all the places in one pass, so a title that itself contains
    // “%2” is left as it is.
    if (entry.delivered())
        return QCoreApplication::translate("HistoryActions", "%1 → %2, %3").arg(title, where, when);
    return QCoreApplication::translate("HistoryActions", "%1 → %2 failed, %3").arg(title, where, when);
}

bool historyFileExists(const HistoryEntry &entry)
{
    return !entry.resultPath.isEmpty() && QFileInfo::exists(entry.resultPath);
}

bool historyFileStillThere(const HistoryEntry &entry)
{
    if (historyFileExists(entry))
        return true;
    messagesPort().displayAlert(
        QCoreApplication::translate("HistoryActions", "“%1” is no longer there\n%2 was moved or deleted after it was delivered.")
            .arg(entry.title, QDir::toNativeSeparators(entry.resultPath)));
    return false;
}

void addHistoryActions(QMenu *menu, const HistoryEntry &entry, const HistoryCommands &commands,
                       ManagedObjectContext *context)
{
    const bool exists = historyFileExists(entry);
    const QString path = entry.resultPath;
    QAction *reveal = menu->addAction(QIcon::fromTheme(QStringLiteral("folder-open")),
                                      QCoreApplication::translate("HistoryActions", "&Reveal"));
    // An empty command disables its action, and a disabled action cannot be triggered, which is
    // why the handlers call the command without testing it first.
    reveal->setEnabled(exists && commands.reveal);
    // A menu may stay open (or a tray host keep its copy) while the file goes.
    QObject::connect(reveal, &QAction::triggered, menu, [reveal = commands.reveal, entry] {
        if (historyFileStillThere(entry))
            reveal(entry.resultPath);
    });
    QAction *open = menu->addAction(QIcon::fromTheme(QStringLiteral("document-open")),
                                    QCoreApplication::translate("HistoryActions", "&Open"));
    open->setEnabled(exists && commands.open);
    QObject::connect(open, &QAction::triggered, menu, [open = commands.open, entry] {
        if (historyFileStillThere(entry))
            open(entry.resultPath);
    });

    QMenu *again = menu->addMenu(QCoreApplication::translate("HistoryActions", "Deliver &Again to"));
    again->setEnabled(exists && commands.deliverAgain);
    // Each action gets its own copies of the command, entry and recid, since this helper is gone
    // when the user picks something.
    const auto deliverTo = [again, deliver = commands.deliverAgain, entry](const QString &text, const QString &recid) {
        QAction *action = again->addAction(menuText(text));
        // Queued: the menu has closed before the job loop (and perhaps the chooser) runs.
        QObject::connect(action, &QAction::triggered, again, [deliver, entry, recid] {
            if (historyFileStillThere(entry))
                deliver(entry.id, recid);
        }, Qt::QueuedConnection);
    };
    // The empty recid stands for the chooser. This item needs no context, so it is added before
    // the context is tested.
    deliverTo(QCoreApplication::translate("HistoryActions", "Choose…"), QString());
    if (!context)
        return;
    again->addSeparator();
    // A local model is enough: the name and recid of each row are copied into the actions before
    // it goes out of scope.
    DestinationListModel destinations(context);
    for (int row = 0; row < destinations.rowCount(); ++row) {
        const QModelIndex index = destinations.index(row, DestinationListModel::NameColumn);
        deliverTo(index.data(Qt::DisplayRole).toString(), index.data(DestinationListModel::RecidRole).toString());
    }
}
