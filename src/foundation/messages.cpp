/*
 * Turns message texts and errors into dialog layouts, turns a pressed button back into an answer,
 * and forwards display requests to the installed messages port. The layout helpers split a text
 * through splitMessage and then assign button roles; the answer helpers rely on those same roles,
 * so both sides must change together. The display functions keep no state and pass their arguments
 * on unsplit, leaving layout to the port.
 */
#include "foundation/messages.h"

#include "foundation/messagesport.h"

#include <QCoreApplication>

MessageParts splitMessage(const QString &text, MessageKind kind)
{
    const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
    // Position 0 counts too, so "\nDisk full" gets an empty headline. Only the first line feed is
    // consumed: "Save?\nA\nB" gives "Save?" and "A\nB".
    if (lineFeed >= 0)
        return {text.left(lineFeed), text.mid(lineFeed + 1)};
    // The kind matters only from here on; a text with a line feed has already returned.
    switch (kind) {
    case MessageKind::Prompt:
        return {QCoreApplication::translate("Messages", "Prompt"), text};
    case MessageKind::Question:
        return {QCoreApplication::translate("Messages", "Alert"), text};
    case MessageKind::Alert:
    case MessageKind::Error:
        break;
    }
    return {text, QString()};
}

MessageLayout alertLayout(const QString &text)
{
    const MessageParts parts = splitMessage(text, MessageKind::Alert);
    MessageLayout layout;
    layout.kind = MessageKind::Alert;
    layout.headline = parts.headline;
    layout.body = parts.body;
    layout.requestsAttention = true;
    return layout;
}

// One arg call fills both placeholders, so a "%2" inside the domain is not replaced by the code.
MessageLayout errorLayout(const Error &error)
{
    MessageLayout layout;
    layout.kind = MessageKind::Error;
    // An error without a description still says where it came from, as the desktop's own error alerts do.
    layout.headline = error.description.isEmpty()
        ? QCoreApplication::translate("Messages", "The operation couldn\u2019t be completed. (%1 error %2.)").arg(error.domain, QString::number(error.code))
        : error.description;
    layout.body = error.failureReason;
    layout.requestsAttention = true;
    return layout;
}

MessageLayout promptLayout(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                           const QString &cancelTitle)
{
    const MessageParts parts = splitMessage(text, MessageKind::Prompt);
    MessageLayout layout;
    layout.kind = MessageKind::Prompt;
    layout.headline = parts.headline;
    layout.body = parts.body;
    layout.defaultButton = acceptTitle;
    layout.otherButton = cancelTitle;
    // If the user accepts without editing, promptAnswer returns this default as the answer.
    layout.fieldText = defaultValue;
    return layout;
}

MessageLayout questionLayout(const QString &text, const QString &firstTitle, const QString &secondTitle)
{
    const MessageParts parts = splitMessage(text, MessageKind::Question);
    MessageLayout layout;
    layout.kind = MessageKind::Question;
    layout.headline = parts.headline;
    layout.body = parts.body;
    // With titles "Delete" and "Keep", Return presses "Keep" and questionAnswer yields false.
    layout.defaultButton = secondTitle;
    layout.otherButton = firstTitle;
    layout.requestsAttention = true;
    return layout;
}

std::optional<QString> promptAnswer(MessageButton pressed, const QString &fieldText)
{
    // Only a zero-length text is refused; a single space is returned as an answer.
    if (pressed != MessageButton::Default || fieldText.isEmpty())
        return std::nullopt;
    return fieldText;
}

bool questionAnswer(MessageButton pressed)
{
    // Depends on questionLayout putting the first title on the other button; swapping the roles
    // there would invert every answer.
    return pressed == MessageButton::Other;
}

void MYDisplayAlert(const QString &text)
{
    messagesPort().displayAlert(text);
}

void MYDisplayError(const Error &error)
{
    messagesPort().displayError(error);
}

std::optional<QString> MYDisplayPrompt(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                                       const QString &cancelTitle)
{
    return messagesPort().displayPrompt(text, defaultValue, acceptTitle, cancelTitle);
}

bool MYDisplayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle)
{
    return messagesPort().displayQuestion(text, firstTitle, secondTitle);
}

void MYDisplayNotification(const QString &title, const QString &text)
{
    messagesPort().displayNotification(title, text);
}

void notify_start(const QString &title, const QString &text)
{
    messagesPort().displayNotification(title, text);
}
