#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>

// The placeholders of name patterns written with braces: %{title}, %{user}, %{host}, %{jobid},
// %{pages}, %{date}, %{time}, %{date:FORMAT} (a Qt date-time format), %{counter} and
// %{counter:WIDTH} (zero-padded). A pattern holding "%{" is filled in by one pass over it, in which
// %t, %u and %h mean %{title}, %{user} and %{host}, and nothing filled in is read again as a
// placeholder. A pattern without "%{" is none of this module's business: it keeps the meaning the
// copy processor has always given it. Unknown or unfinished placeholders stay as written; the
// processor's rules for unsafe characters apply to the result as to every name.

// What the placeholders stand for. The page count and the counter are asked for only when the
// pattern uses them, and once each however often it does.
struct NameFields
{
    QString title;
    QString user;
    QString host;
    QString jobId;
    QDateTime time;
    std::function<int()> pages;        // -1 when unknown
    std::function<qint64()> counter;   // the destination's next number
};

// Widest %{counter:WIDTH} honoured; a larger width counts as this.
inline constexpr int maxCounterWidth = 12;

// Whether the pattern is one of this module's.
bool isExtendedPattern(const QString &pattern);
// Whether filling the pattern in needs the job's file (its page count).
bool patternReadsJobFile(const QString &pattern);

QString expandNamePattern(const QString &pattern, const NameFields &fields);

// The fields of a job: its context's USER, HOST and JOBID (the running user and "localhost" when
// there are none), the title already cleaned by the processor, now, the pages of jobFile, and the
// destination's counter, which every name made with %{counter} uses up.
NameFields jobNameFields(const QVariantMap &context, const QString &title, const QString &destinationId,
                         const QString &jobFile);

// The name a job titled "Report" (3 pages, job 42, printed now by the running user) would be
// delivered under to the destination with this pattern, as the destination editor shows it while
// the pattern is typed: the processor's naming and cleaning, with the counter's next number, which
// showing it does not use up.
QString exampleFileName(const QString &pattern, const QString &destinationId = QString());
