#pragma once

#include "foundation/messagesport.h"

#include <QList>
#include <QQueue>

// A messages port for tests: records every message and answers from queues filled by the test
// (an empty queue answers as nobody would: cancel, or the default button).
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

    QQueue<std::optional<QString>> promptAnswers;
    QQueue<bool> questionAnswers;
    QQueue<std::optional<QString>> pathAnswers;

    void displayAlert(const QString &text) override { alerts << text; }
    void displayError(const Error &error) override { errors << error; }
    std::optional<QString> displayPrompt(const QString &text, const QString &, const QString &, const QString &) override
    {
        prompts << text;
        return promptAnswers.isEmpty() ? std::nullopt : promptAnswers.dequeue();
    }
    bool displayQuestion(const QString &text, const QString &, const QString &) override
    {
        questions << text;
        return questionAnswers.isEmpty() ? false : questionAnswers.dequeue();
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
};
