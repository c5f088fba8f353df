#pragma once

#include "ui/historyactions.h"
#include "ui/preferencespage.h"

#include <functional>

class DeliveryHistory;
class ManagedObjectContext;
class QCheckBox;
class QPushButton;
class QTreeWidget;

// The History tab: the last deliveries and failures, newest first (time, title, destination, the
// delivered file or why it failed), with Reveal, Open and Deliver Again to… for the selected one
// (also in its context menu, and Return opens it), and whether a history is kept at all.
class HistoryPage : public PreferencesPage
{
    Q_OBJECT

public:
    enum Column { TimeColumn, TitleColumn, DestinationColumn, ResultColumn, ColumnCount };

    struct Commands
    {
        HistoryCommands entry;
        // The keep_history setting and its change (keeping none forgets what was kept).
        std::function<bool()> keepsHistory;
        std::function<void(bool keep)> setKeepHistory;
    };
    using ContextProvider = std::function<ManagedObjectContext *()>;

    // The history must outlive the page.
    HistoryPage(DeliveryHistory &history, ContextProvider contexts, Commands commands, QWidget *parent = nullptr);
    ~HistoryPage() override;

    void refresh() override;

    QTreeWidget *list() const { return m_list; }
    QCheckBox *keepBox() const { return m_keep; }
    QPushButton *revealButton() const { return m_reveal; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *deliverAgainButton() const { return m_again; }
    // The actions for the selected entry (Reveal, Open, Deliver Again to); null without a selection.
    std::unique_ptr<QMenu> actionsMenu() const;

private:
    void rebuild();
    void updateButtons();
    // Whether the entry's file is there for an action; if not, the user is told and the buttons follow.
    bool stillThere(const HistoryEntry &entry);
    void keepClicked(bool keep);
    std::optional<HistoryEntry> selectedEntry() const;

    DeliveryHistory &m_history;
    ContextProvider m_contexts;
    Commands m_commands;
    QTreeWidget *m_list;
    QCheckBox *m_keep;
    QPushButton *m_reveal;
    QPushButton *m_open;
    QPushButton *m_again;
};
