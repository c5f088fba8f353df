#pragma once

#include "foundation/error.h"

#include <QString>

#include <optional>

// The user messages of the program. Every alert, prompt, question and banner goes through these
// functions and the messages port behind them, and every port lays its dialogs out with the
// helpers below, so the headline/body split and the button roles are the same in every face.

// Which modal message a text is shown in; it decides the headline of a text without a line feed.
enum class MessageKind { Alert, Error, Prompt, Question };

// The two buttons of a modal message: the default one answers Return, the other is the second.
enum class MessageButton { Default, Other };

// A message split into its headline and body.
struct MessageParts
{
    QString headline;
    QString body;
};

// Headline = the text before the first line feed, body = everything after it (a leading space
// stays). Without a line feed: an alert's (and an error's) headline is the whole text with an empty
// body; a prompt's headline is "Prompt" and a question's "Alert", with the whole text as body.
MessageParts splitMessage(const QString &text, MessageKind kind);

// What a modal message shows, ready for any port to present: texts are shown literally.
struct MessageLayout
{
    MessageKind kind = MessageKind::Alert;
    QString headline;
    QString body;
    QString defaultButton; // answers Return; empty for the platform's own single button
    QString otherButton;   // empty when there is only one button
    QString fieldText;     // prompts: the text field's starting text
    bool requestsAttention = false;
};

// An alert with the platform's single button; asks for attention.
MessageLayout alertLayout(const QString &text);
// An error: description as headline, failure reason as body, one button; asks for attention.
MessageLayout errorLayout(const Error &error);
// A prompt: accept title is the default button, cancel title the other; the field starts with the
// default value (empty when none); no attention request.
MessageLayout promptLayout(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                           const QString &cancelTitle);
// A question: the second title is the default button, the first title the other; asks for attention.
MessageLayout questionLayout(const QString &text, const QString &firstTitle, const QString &secondTitle);

// A prompt's answer: the field's text when the accept (default) button closed it and the text is
// not empty, else none.
std::optional<QString> promptAnswer(MessageButton pressed, const QString &fieldText);
// A question's answer: true only when the first title's button (the other one) closed it.
bool questionAnswer(MessageButton pressed);

// The messages. Main thread only; the modal ones block the caller until the user answers.

// A modal alert with one button; the text's first line is the headline, the rest the body.
void MYDisplayAlert(const QString &text);
// The standard modal alert for an error.
void MYDisplayError(const Error &error);
// A modal prompt with a one-line text field: the entered text, or none when cancelled or empty.
std::optional<QString> MYDisplayPrompt(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                                       const QString &cancelTitle);
// A modal question: true for the first title's button, false for the second (the default, Return).
bool MYDisplayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle);
// A banner in the desktop's notification centre; never waits, never fails visibly.
void MYDisplayNotification(const QString &title, const QString &text);
// The start-up banner ("Tolvaran ready"): the same banner as MYDisplayNotification.
void notify_start(const QString &title, const QString &text);
