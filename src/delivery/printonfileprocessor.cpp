/*
 * Turns a destination's config into print settings, checks them and runs lp on the finished file.
 * outputDir() has to come first: it fills m_settings, from which copyTempFile() later builds lp's
 * command line and its messages. A refusal shows up as an empty folder path from the first and as
 * false from the second, both after a log line and an alert. Running lp blocks the caller until it
 * ends or its time is up.
 */
#include "delivery/printonfileprocessor.h"

#include "delivery/printqueues.h"
#include "foundation/log.h"
#include "foundation/messagesport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// An lp still running after 60 seconds is killed and the job counts as not printed.
constexpr int lpTimeoutMs = 60'000;
constexpr qsizetype maxTitleLength = 255;
// Media names of the print server ("A4", "na_letter_8.5x11in", "Custom.100x150mm").
const QRegularExpression mediaName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.\\-]{0,63}$"));

// The settings' texts, in the context the translation catalogue files them under.
QString tr(const char *text)
{
    return QCoreApplication::translate("PrintOnSettings", text);
}

// A job title as the print server shows it: one line, without control characters.
QString cleanTitle(const QString &title)
{
    // Control characters become spaces instead of vanishing, so "Annual\nReport" turns into
    // "Annual Report" and not "AnnualReport".
    QString clean;
    for (const QChar c : title) {
        if (c.category() == QChar::Other_Control)
            clean += QLatin1Char(' ');
        else
            clean += c;
    }
    // Collapsing the spaces comes before the cut, so padding uses up none of the 255 characters. A
    // title of nothing but spaces or control characters ends up empty and becomes "Untitled".
    clean = clean.simplified().left(maxTitleLength);
    return clean.isEmpty() ? QStringLiteral("Untitled") : clean;
}

} // namespace

QStringList PrintOnSettings::sidesChoices()
{
    return {QStringLiteral("one-sided"), QStringLiteral("two-sided-long-edge"), QStringLiteral("two-sided-short-edge")};
}

PrintOnSettings PrintOnSettings::fromConfig(const QVariantMap &config)
{
    PrintOnSettings settings;
    settings.queue = config.value(QStringLiteral("queue")).toString();
    const QVariant copies = config.value(QStringLiteral("copies"));
    // An absent or null value leaves the default of 1 in place.
    if (copies.isValid() && !copies.isNull()) {
        bool ok = false;
        settings.copies = copies.toInt(&ok);
        // Zero lies below the range valueProblem() accepts, so a text such as "two" is refused
        // there and not printed as one copy.
        if (!ok)
            settings.copies = 0;
    }
    settings.sides = config.value(QStringLiteral("sides")).toString();
    settings.media = config.value(QStringLiteral("media")).toString();
    return settings;
}

QString PrintOnSettings::valueProblem() const
{
    if (queue.isEmpty())
        return tr("No printer is chosen.");
    if (!isPlausibleQueueName(queue))
        return tr("“%1” is not the name of a printer.").arg(queue);
    // Known from the name alone, in any letter case; queues with other names that lead back here
    // are found in problem(), which needs their device.
    if (queue.compare(ownQueueName, Qt::CaseInsensitive) == 0)
        return tr("“%1” is Tolvaran's own printer; printing on it would bring the job back here.").arg(queue);
    if (copies < 1 || copies > maxCopies)
        return tr("The number of copies must be between 1 and %1.").arg(maxCopies);
    if (!sides.isEmpty() && !sidesChoices().contains(sides))
        return tr("“%1” is not a way of printing on the sides of the paper.").arg(sides);
    if (!media.isEmpty() && !mediaName.match(media).hasMatch())
        return tr("“%1” is not the name of a paper size.").arg(media);
    return {};
}

QString PrintOnSettings::problem() const
{
    // The values go first because findPrintQueue() runs lpstat and may wait for it.
    if (const QString problem = valueProblem(); !problem.isEmpty())
        return problem;
    // Also comes back empty when lpstat is not installed or does not answer, since the queue list
    // is empty then.
    const std::optional<PrintQueue> found = findPrintQueue(queue);
    if (!found)
        return tr("There is no printer “%1”.").arg(queue);
    if (found->ours)
        return tr("“%1” prints to Tolvaran itself; printing on it would bring the job back here.").arg(queue);
    return {};
}

QStringList PrintOnSettings::lpArguments(const QString &file, const QString &title) const
{
    // Each entry reaches lp as one argument without a shell, so spaces in the title need no
    // quoting. Queue Office, 2 copies, title "My Report" and media A4 give: -d Office -n 2 -t "My
    // Report" -o media=A4, then the file. Empty sides or media add no option, which leaves the
    // queue's own default in force.
    QStringList arguments {QStringLiteral("-d"), queue, QStringLiteral("-n"), QString::number(copies),
                           QStringLiteral("-t"), cleanTitle(title)};
    if (!sides.isEmpty())
        arguments << QStringLiteral("-o") << QStringLiteral("sides=") + sides;
    if (!media.isEmpty())
        arguments << QStringLiteral("-o") << QStringLiteral("media=") + media;
    // The file is ours, in the private temporary folder: an absolute path, never read as an option.
    arguments << file;
    return arguments;
}

PrintOnFileProcessor::PrintOnFileProcessor(QObject *parent) : CopyFileProcessor(parent) {}

QString PrintOnFileProcessor::outputDir()
{
    m_settings = PrintOnSettings::fromConfig(config());
    if (const QString problem = m_settings.problem(); !problem.isEmpty()) {
        log_line(QStringLiteral("print-on destination refused: %1").arg(problem));
        messagesPort().displayAlert(tr("The document was not printed\n%1").arg(problem));
        return {};
    }
    return newTemporaryFolder();
}

bool PrintOnFileProcessor::copyTempFile(const QString &preparedPath, const QString &targetPath)
{
    // lp is given resultFile(), so a failed copy must end here, before anything is sent to the
    // queue.
    if (!CopyFileProcessor::copyTempFile(preparedPath, targetPath))
        return false;
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        log_line(QStringLiteral("lp is not installed, %1 not printed").arg(resultFile()));
        messagesPort().displayAlert(tr("The document was not printed\nThe print client (lp) is not installed."));
        return false;
    }
    QProcess process;
    // Starts from the program's own environment so that settings such as CUPS_SERVER still reach
    // lp; LC_ALL=C keeps its answer in the English wording that requestId looks for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(lp, m_settings.lpArguments(resultFile(), context().value(QStringLiteral("TITLE")).toString()));
    // False when the time is up, and also when lp could not be started at all.
    const bool ended = process.waitForFinished(lpTimeoutMs);
    if (!ended) {
        process.kill();
        // Collects the killed process before its output is read and the QProcess goes out of
        // scope.
        process.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        log_line(QStringLiteral("lp refused %1 for %2: %3").arg(resultFile(), m_settings.queue, errors));
        messagesPort().displayAlert(tr("The document was not printed on “%1”\n%2").arg(m_settings.queue, errors));
        return false;
    }
    // "request id is Queue-12 (1 file(s))"
    static const QRegularExpression requestId(QStringLiteral("request id is (\\S+)"));
    // Without a match this is an empty string; the job still counts as sent, because lp's exit
    // code has already decided that.
    m_printJob = requestId.match(output).captured(1);
    notifySucessTitle(tr("PDF sent to the printer %1").arg(m_settings.queue));
    return true;
}
