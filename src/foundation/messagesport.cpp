/*
 * Keeps the current port and implements the one that works with nobody present. The headless
 * methods build the same layouts a dialog would show, write them to the log with the answer taken,
 * and return at once without waiting. Prompts and questions get their result from the shared
 * answer helpers, so it follows the same rules as a real button press. Texts are quoted before
 * they enter a log line.
 */
#include "foundation/messagesport.h"

#include "foundation/log.h"
#include "foundation/messages.h"

namespace {

// Not owned, and null stands for the headless port. It is a plain pointer without locking.
MessagesPort *installedPort = nullptr;

// The headline and body as shown, so a log reader sees exactly what a user would have read.
QString shownText(const MessageLayout &layout)
{
    // Both values go into one arg() call, which replaces in a single pass; chained calls would
    // also replace a "%2" that happens to be in the headline.
    return QStringLiteral("headline=%1 body=%2").arg(quotedForLog(layout.headline), quotedForLog(layout.body));
}

} // namespace

MessagesPort &messagesPort()
{
    // Built on the first call and kept until the program ends, so going back to it finds the same
    // object, including its banner sender.
    static HeadlessMessagesPort headless;
    return installedPort ? *installedPort : headless;
}

void setMessagesPort(MessagesPort *port)
{
    // Affects later messagesPort() calls only; a reference fetched earlier still points to the
    // previous port.
    installedPort = port;
}

QString quotedForLog(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        // Each character is looked at once, so the backslashes added here are not escaped again. A
        // text of a, quote, b becomes "a\"b" in the log. Other control characters pass through
        // unchanged.
        switch (c.unicode()) {
        case '\\': quoted += QStringLiteral("\\\\"); break;
        case '"': quoted += QStringLiteral("\\\""); break;
        case '\n': quoted += QStringLiteral("\\n"); break;
        case '\r': quoted += QStringLiteral("\\r"); break;
        case '\t': quoted += QStringLiteral("\\t"); break;
        default: quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

void HeadlessMessagesPort::displayAlert(const QString &text)
{
    log_line(QStringLiteral("alert: %1 -> OK").arg(shownText(alertLayout(text))));
}

void HeadlessMessagesPort::displayError(const Error &error)
{
    // The domain and code are logged separately because the headline leaves them out when the
    // error has a description.
    log_line(QStringLiteral("error: %1 (%2 %3) -> OK")
                 .arg(shownText(errorLayout(error)), quotedForLog(error.domain), QString::number(error.code)));
}

std::optional<QString> HeadlessMessagesPort::displayPrompt(const QString &text, const QString &defaultValue,
                                                           const QString &acceptTitle, const QString &cancelTitle)
{
    const MessageLayout layout = promptLayout(text, defaultValue, acceptTitle, cancelTitle);
    // %4 is used twice, as the cancel title and as the answer taken.
    log_line(QStringLiteral("prompt: %1 default=%2 accept=%3 cancel=%4 -> %4, none")
                 .arg(shownText(layout), quotedForLog(layout.fieldText), quotedForLog(layout.defaultButton),
                      quotedForLog(layout.otherButton)));
    // Closing with the other button gives none even when a default value was filled in.
    return promptAnswer(MessageButton::Other, layout.fieldText);
}

bool HeadlessMessagesPort::displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle)
{
    const MessageLayout layout = questionLayout(text, firstTitle, secondTitle);
    // The layout holds the first title as its other button, so the fields are read back in that
    // order.
    log_line(QStringLiteral("question: %1 first=%2 second=%3 -> %3 (default)")
                 .arg(shownText(layout), quotedForLog(layout.otherButton), quotedForLog(layout.defaultButton)));
    return questionAnswer(MessageButton::Default);
}

void HeadlessMessagesPort::displayNotification(const QString &title, const QString &text)
{
    log_line(QStringLiteral("notification: title=%1 text=%2").arg(quotedForLog(title), quotedForLog(text)));
    // The empty path tells the sender that this banner has no file.
    if (m_bannerSender)
        m_bannerSender(title, text, QString());
}

void HeadlessMessagesPort::displayDeliveryNotification(const QString &title, const QString &text, const QString &path)
{
    log_line(QStringLiteral("notification: title=%1 text=%2 path=%3")
                 .arg(quotedForLog(title), quotedForLog(text), quotedForLog(path)));
    if (m_bannerSender)
        m_bannerSender(title, text, path);
}

std::optional<QString> HeadlessMessagesPort::chooseSavePath(const QString &proposed, const QString &fileType)
{
    log_line(QStringLiteral("save panel: proposed=%1 type=%2 -> cancelled").arg(quotedForLog(proposed), quotedForLog(fileType)));
    return std::nullopt;
}

std::optional<QString> HeadlessMessagesPort::chooseOpenPath(const QStringList &fileTypes)
{
    log_line(QStringLiteral("open panel: types=%1 -> cancelled").arg(quotedForLog(fileTypes.join(QStringLiteral(", ")))));
    return std::nullopt;
}

std::optional<QStringList> HeadlessMessagesPort::chooseOpenPaths(const QStringList &fileTypes)
{
    log_line(QStringLiteral("open panel (several files): types=%1 -> cancelled")
                 .arg(quotedForLog(fileTypes.join(QStringLiteral(", ")))));
    // None means cancelled, which a caller can tell apart from an empty list.
    return std::nullopt;
}

DestinationChoice HeadlessMessagesPort::chooseDestination()
{
    log_line(QStringLiteral("destination chooser: nobody to ask -> none"));
    // This looks the same as a user's dismissal, so callers must ask canChooseDestination() first
    // if the job has to be kept.
    return DestinationChoice::dismissed();
}
