#pragma once

#include "ui/historyactions.h"

#include <QObject>

#include <functional>
#include <memory>

class DeliveryHistory;
class ManagedObjectContext;
class QMenu;

// The tray's "Recent" submenu: the last deliveries of the history, newest first, each with Reveal,
// Open and Deliver Again to. It follows the history; it is disabled while the history is empty.
class RecentMenu : public QObject
{
    Q_OBJECT

public:
    static constexpr int shown = 10;
    using ContextProvider = std::function<ManagedObjectContext *()>;

    // The history must outlive this.
    RecentMenu(DeliveryHistory &history, ContextProvider contexts, HistoryCommands commands, QObject *parent = nullptr);
    ~RecentMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    void rebuild();

private:
    DeliveryHistory &m_history;
    ContextProvider m_contexts;
    HistoryCommands m_commands;
    std::unique_ptr<QMenu> m_menu;
};
