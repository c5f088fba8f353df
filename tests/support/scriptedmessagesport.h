#pragma once

#include "foundation/messages.h"
#include "foundation/messagesport.h"

#include <QList>
#include <QQueue>

// A messages port for tests: records every message and answers from queues filled by the test
// (an empty queue answers as nobody would: cancel, or the default button). Modal messages are laid
// out with the same helpers as the real dialogs, and a queued Press acts like a user at the dialog.
class ScriptedMessagesPort : public MessagesPort
{
public:
    ScriptedMessagesPort() { setMessagesPort(this); }
    ~ScriptedMessagesPort() override { setMessagesPort(nullptr); }

    QStringList alerts;
    QList<Error> errors;
    QStringList prompts;
    QStringList questions;
    QList<QPair<QString, QString>> notifications;
    struct Delivery
    {
        QString title;
        QString text;
        QString path;
    };
    QList<Delivery> deliveries;
    QStringList panels;
    // Every alert, error, prompt and question as it was laid out, in order.
    QList<MessageLayout> shown;
    int chooserRequests = 0;

    // Direct answers, taken first.
    QQueue<std::optional<QString>> promptAnswers;
    QQueue<bool> questionAnswers;
    QQueue<std::optional<QString>> pathAnswers;
    // Answers of the open panel with several files selectable.
    QQueue<std::optional<QStringList>> pathListAnswers;
    QQueue<DestinationChoice> destinationAnswers;
    bool chooserAvailable = true;

    // A user at a prompt or question: the button pressed (Default = Return) and, for prompts, what
    // was typed over the field (none: the field is left as it started).
    struct Press
    {
        MessageButton button = MessageButton::Default;
        std::optional<QString> typed;
    };
    QQueue<Press> presses;

    void displayAlert(const QString &text) override
    {
        alerts << text;
        shown << alertLayout(text);
    }
    void displayError(const Error &error) override
    {
        errors << error;
        shown << errorLayout(error);
    }
    std::optional<QString> displayPrompt(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                                         const QString &cancelTitle) override
    {
        prompts << text;
        const MessageLayout layout = promptLayout(text, defaultValue, acceptTitle, cancelTitle);
        shown << layout;
        if (!promptAnswers.isEmpty())
            return promptAnswers.dequeue();
        if (presses.isEmpty())
            return promptAnswer(MessageButton::Other, layout.fieldText);
        const Press press = presses.dequeue();
        return promptAnswer(press.button, press.typed.value_or(layout.fieldText));
    }
    bool displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle) override
    {
        questions << text;
        shown << questionLayout(text, firstTitle, secondTitle);
        if (!questionAnswers.isEmpty())
            return questionAnswers.dequeue();
        return questionAnswer(presses.isEmpty() ? MessageButton::Default : presses.dequeue().button);
    }
    void displayNotification(const QString &title, const QString &text) override { notifications << qMakePair(title, text); }
    void displayDeliveryNotification(const QString &title, const QString &text, const QString &path) override
    {
        deliveries << Delivery {title, text, path};
    }
    std::optional<QString> chooseSavePath(const QString &proposed, const QString &fileType) override
    {
        panels << QStringLiteral("save %1 %2").arg(proposed, fileType);
        return pathAnswers.isEmpty() ? std::nullopt : pathAnswers.dequeue();
    }
    std::optional<QString> chooseOpenPath(const QStringList &fileTypes) override
    {
        panels << QStringLiteral("open %1").arg(fileTypes.join(QLatin1Char(',')));
        return pathAnswers.isEmpty() ? std::nullopt : pathAnswers.dequeue();
    }
    std::optional<QStringList> chooseOpenPaths(const QStringList &fileTypes) override
    {
        panels << QStringLiteral("open several %1").arg(fileTypes.join(QLatin1Char(',')));
        return pathListAnswers.isEmpty() ? std::nullopt : pathListAnswers.dequeue();
    }
    bool canChooseDestination() const override { return chooserAvailable; }
    DestinationChoice chooseDestination() override
    {
        ++chooserRequests;
        if (!chooserAvailable || destinationAnswers.isEmpty())
            return DestinationChoice::dismissed();
        return destinationAnswers.dequeue();
    }
};
