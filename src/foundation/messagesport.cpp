#include "foundation/messagesport.h"

#include "foundation/log.h"

namespace {

MessagesPort *installedPort = nullptr;

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
}

} // namespace

MessagesPort &messagesPort()
{
    static HeadlessMessagesPort headless;
    return installedPort ? *installedPort : headless;
}

void setMessagesPort(MessagesPort *port)
{
    installedPort = port;
}

void HeadlessMessagesPort::displayAlert(const QString &text)
{
    log_line(QStringLiteral("alert: %1").arg(oneLine(text)));
}

void HeadlessMessagesPort::displayError(const Error &error)
{
    log_line(QStringLiteral("error: %1 [%2 %3]").arg(oneLine(error.summary()), error.domain).arg(error.code));
}

std::optional<QString> HeadlessMessagesPort::displayPrompt(const QString &text, const QString &, const QString &,
                                                           const QString &cancelTitle)
{
    log_line(QStringLiteral("prompt: %1 -> %2").arg(oneLine(text), cancelTitle));
    return std::nullopt;
}

bool HeadlessMessagesPort::displayQuestion(const QString &text, const QString &, const QString &secondTitle)
{
    log_line(QStringLiteral("question: %1 -> %2").arg(oneLine(text), secondTitle));
    return false;
}

void HeadlessMessagesPort::displayNotification(const QString &title, const QString &text)
{
    log_line(QStringLiteral("notification: %1: %2").arg(title, oneLine(text)));
}

void HeadlessMessagesPort::displayDeliveryNotification(const QString &title, const QString &text, const QString &path)
{
    log_line(QStringLiteral("notification: %1: %2 (%3)").arg(title, oneLine(text), path));
}

std::optional<QString> HeadlessMessagesPort::chooseSavePath(const QString &proposed, const QString &fileType)
{
    log_line(QStringLiteral("save panel for %1 (%2) -> cancelled").arg(proposed, fileType));
    return std::nullopt;
}

std::optional<QString> HeadlessMessagesPort::chooseOpenPath(const QStringList &fileTypes)
{
    log_line(QStringLiteral("open panel for %1 -> cancelled").arg(fileTypes.join(QStringLiteral(", "))));
    return std::nullopt;
}
