/*
 * Opens a new mail message with the delivered file attached, by handing the file to xdg-email.
 * outputDir() comes first and acts as the gate: it tests the configured recipient before a folder
 * is made. copyTempFile() then copies the file under a cleaned name and starts the opener, reading
 * the recipient again without a second test, so it depends on outputDir() having accepted it. The
 * static helpers hold the rules for the recipient, subject and attachment name and keep no state.
 */
#include "delivery/emailfileprocessor.h"

#include "foundation/log.h"
#include "foundation/messagesport.h"
#include "foundation/pathnames.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

constexpr qsizetype maxSubjectLength = 200;
constexpr qsizetype maxRecipientLength = 254;

// One plain address. No "%" (mailto addresses decode it, and %0A would be a new header line), no
// quotes, spaces or anything a shell or a mail program's command line gives a meaning.
const QRegularExpression plainAddress(QStringLiteral(
    "^[A-Za-z0-9._+][A-Za-z0-9._+\\-]*@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?)+$"));

// Swaps each control character for a space instead of dropping it, so words on two lines stay
// apart: "a", newline, "b" becomes "a b".
QString withoutControls(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text)
        clean += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    return clean;
}

} // namespace

EmailFileProcessor::EmailFileProcessor(QObject *parent) : CopyFileProcessor(parent) {}

bool EmailFileProcessor::isUsableRecipient(const QString &recipient)
{
    // Empty passes because copyTempFile() then leaves the address argument out.
    return recipient.isEmpty() || (recipient.size() <= maxRecipientLength && plainAddress.match(recipient).hasMatch());
}

QString EmailFileProcessor::subjectFor(const QString &title)
{
    // Mail programs' command lines quote their fields with these; typographic ones read the same.
    QString subject = withoutControls(title);
    subject.replace(QLatin1Char('\''), QChar(u'’')).replace(QLatin1Char('"'), QChar(u'”'));
    // Runs of spaces, including those left by control characters, are collapsed before the cut, so
    // the 200 characters are spent on text that stays.
    return subject.simplified().left(maxSubjectLength);
}

// Takes a bare file name, not a path, since "/" is left alone. Replacement is one for one: "R&D
// 50%.pdf" becomes "R_D 50_.pdf".
QString EmailFileProcessor::attachmentName(const QString &name)
{
    QString clean = withoutControls(name);
    clean.replace(QLatin1Char('\''), QChar(u'’'));
    for (QChar &c : clean) {
        if (QStringView(u",`$\\&=;?#%").contains(c))
            c = u'_';
    }
    return clean;
}

QString EmailFileProcessor::outputDir()
{
    const QString recipient = config().value(QStringLiteral("recipient")).toString();
    if (!isUsableRecipient(recipient)) {
        log_line(QStringLiteral("e-mail destination refused: the recipient %1 is not a plain address").arg(quotedForLog(recipient)));
        messagesPort().displayAlert(tr("No message was made\nThe recipient “%1” is not an e-mail address.").arg(recipient.simplified()));
        return {};
    }
    return newTemporaryFolder();
}

bool EmailFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    // Cleans the last component alone; cleaning the whole path could rename its folders and point
    // the copy at a place that does not exist.
    const QString target = path_dirname(targetPath) + QLatin1Char('/') + attachmentName(path_basename(targetPath));
    if (!CopyFileProcessor::copyTempFile(preparedPath, target))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (opener.isEmpty()) {
        log_line(QStringLiteral("xdg-email is not installed, no message for %1").arg(resultFile()));
        messagesPort().displayAlert(tr("No message was made\nThe desktop's mail opener (xdg-email, package xdg-utils) is not installed."));
        return false;
    }
    // Each field is an argument of its own, so a title with spaces needs no quoting here.
    QStringList arguments {QStringLiteral("--utf8"), QStringLiteral("--subject"),
                           subjectFor(context().value(QStringLiteral("TITLE")).toString()), QStringLiteral("--attach"),
                           resultFile()};
    const QString recipient = config().value(QStringLiteral("recipient")).toString();
    if (!recipient.isEmpty())
        arguments << recipient;

    // Owned by the application: a mail program started by the opener may keep it running after
    // this job, and it goes once it ends.
    auto *process = new QProcess(QCoreApplication::instance());
    // Connected before the start, so an early exit is not missed. Deletion waits for the event
    // loop, which is why the exit code and error text can still be read below after the process
    // has ended.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setStandardInputFile(QProcess::nullDevice());
    // Standard error is left connected, because its text goes into the log when the opener fails.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(opener, arguments);
    if (!process->waitForStarted()) {
        log_line(QStringLiteral("xdg-email could not start: %1").arg(process->errorString()));
        messagesPort().displayAlert(tr("No message was made\nThe desktop's mail opener could not be started."));
        // A process that never started does not emit finished(), so the connection above would not
        // delete it.
        process->deleteLater();
        return false;
    }
    // An opener still running after the wait counts as success, as does one that ended with code
    // 0. A crash or another code, such as 3, fails the delivery.
    if (process->waitForFinished(openerWaitMs)
        && (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)) {
        const QString errors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        log_line(QStringLiteral("xdg-email failed with status %1: %2").arg(process->exitCode()).arg(errors));
        messagesPort().displayAlert(tr("No message was made\nThe mail program could not be opened (status %1).").arg(process->exitCode()));
        return false;
    }
    notifySucessTitle(tr("PDF attached to a new message"), resultFile());
    return true;
}
