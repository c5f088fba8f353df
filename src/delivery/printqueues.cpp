/*
 * Finds the print server's queues by running "lpstat -v" and parsing its lines, and marks those
 * that would lead a job back to this program. printQueues() does the work, and both the list of
 * usable names and the search by name are built on it. Nothing is cached: each call to it runs
 * lpstat again and blocks until it ends or times out. Failures are logged or ignored and look like
 * an empty list to callers.
 */
#include "delivery/printqueues.h"

#include "foundation/log.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The longest a caller is held up waiting for lpstat's answer, 15 seconds, before it is killed.
constexpr int lpstatTimeoutMs = 15'000;
// The print server's limit on queue names.
constexpr qsizetype maxQueueNameLength = 127;

// lpstat's report, in the C locale that its lines are parsed in; empty when it cannot be had.
QString lpstatDevices()
{
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty()) {
        log_line(QStringLiteral("lpstat is not installed, no print queues"));
        return {};
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(lpstat, {QStringLiteral("-v")});
    if (!process.waitForFinished(lpstatTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        log_line(QStringLiteral("lpstat did not answer, no print queues"));
        return {};
    }
    // Without any queue lpstat says so and fails; that is an empty list, not an error.
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

bool isOurDevice(const QString &deviceUri)
{
    const QUrl url(deviceUri);
    if (url.scheme().compare(QLatin1String("tolvaran"), Qt::CaseInsensitive) == 0)
        return true;
    // Our queue shared on the network, reached over IPP from this or another machine.
    return url.path().endsWith(QStringLiteral("/printers/") + ownQueueName, Qt::CaseInsensitive);
}

bool isPlausibleQueueName(const QString &name)
{
    // The name follows -d on lp's command line, hence no leading dash.
    if (name.isEmpty() || name.size() > maxQueueNameLength || name.startsWith(QLatin1Char('-')))
        return false;
    static const QString forbidden = QStringLiteral("/\\?'\"#");
    for (const QChar c : name) {
        // Up to 0x20 covers the ASCII control characters and the space, 0x7f is DEL, and isPrint()
        // rules out unprintable characters beyond ASCII.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || forbidden.contains(c) || !c.isPrint())
            return false;
    }
    return true;
}

QList<PrintQueue> printQueues()
{
    static const QRegularExpression deviceLine(QStringLiteral("^device for ([^:\\s]+): (.*)$"), QRegularExpression::MultilineOption);
    QList<PrintQueue> queues;
    QRegularExpressionMatchIterator lines = deviceLine.globalMatch(lpstatDevices());
    while (lines.hasNext()) {
        const QRegularExpressionMatch line = lines.next();
        PrintQueue queue {line.captured(1), line.captured(2).trimmed(), false};
        queue.ours = queue.name.compare(ownQueueName, Qt::CaseInsensitive) == 0 || isOurDevice(queue.deviceUri);
        queues << queue;
    }
    return queues;
}

QStringList printableQueueNames()
{
    QStringList names;
    for (const PrintQueue &queue : printQueues()) {
        if (!queue.ours)
            names << queue.name;
    }
    return names;
}

std::optional<PrintQueue> findPrintQueue(const QString &name)
{
    // A name that no queue can have is answered without running lpstat.
    if (!isPlausibleQueueName(name))
        return std::nullopt;
    // Our own queues are found too, so callers have to look at the ours flag; the result carries
    // the server's spelling of the name.
    for (const PrintQueue &queue : printQueues()) {
        if (queue.name.compare(name, Qt::CaseInsensitive) == 0)
            return queue;
    }
    return std::nullopt;
}
