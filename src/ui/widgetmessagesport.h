#pragma once

#include "foundation/messagesport.h"

#include <functional>

class DesktopNotifications;

// The messages port of the windowed program: modal message boxes, a prompt dialog, file dialogs,
// and banners through the desktop's notification centre. Every modal dialog holds a ModalSession
// while it is open, so spool re-scans wait for the answer.
//
// The destination chooser is installed separately (setDestinationChooser) by the window that
// provides it; until one is installed, canChooseDestination() is false and chooseDestination()
// answers none, so the job loop keeps the job as it does when nobody can be asked.
class WidgetMessagesPort final : public MessagesPort
{
public:
    using DestinationChooser = std::function<DestinationChoice()>;

    // Banners go to notifications (not owned; it must outlive this port); without one they are only logged.
    explicit WidgetMessagesPort(DesktopNotifications *notifications = nullptr);

    // The chooser asked by chooseDestination(); an empty one removes it.
    void setDestinationChooser(DestinationChooser chooser) { m_chooser = std::move(chooser); }

    void displayAlert(const QString &text) override;
    void displayError(const Error &error) override;
    std::optional<QString> displayPrompt(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                                         const QString &cancelTitle) override;
    bool displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle) override;
    void displayNotification(const QString &title, const QString &text) override;
    void displayDeliveryNotification(const QString &title, const QString &text, const QString &path) override;
    std::optional<QString> chooseSavePath(const QString &proposed, const QString &fileType) override;
    std::optional<QString> chooseOpenPath(const QStringList &fileTypes) override;
    std::optional<QStringList> chooseOpenPaths(const QStringList &fileTypes) override;
    bool canChooseDestination() const override { return static_cast<bool>(m_chooser); }
    DestinationChoice chooseDestination() override;

private:
    void postBanner(const QString &title, const QString &text, const QString &path);

    DesktopNotifications *m_notifications;
    DestinationChooser m_chooser;
};
