/*
 * Builds file names from patterns with brace placeholders. expandNamePattern() walks the pattern
 * once and asks a Filler for each placeholder's text; the Filler calls the page count and counter
 * functions on first use and keeps their answers. jobNameFields() supplies those functions for a
 * real job, where asking for the counter uses up a number. exampleFileName() runs the same
 * expansion for a preview, with a fixed page count and a counter that is merely looked at.
 */
#include "delivery/namepattern.h"

#include "delivery/copyfileprocessor.h"
#include "foundation/pathnames.h"
#include "store/destinationcounters.h"
#include "workflows/pdfmerge.h"

#include <optional>

namespace {

constexpr QLatin1String openBrace("%{");

// A date or time made into a piece of a file name: separators of paths and times become "-", and
// characters no name should hold go.
QString safeDateText(QString text)
{
    // "24/12/2025 10:30" becomes "24-12-2025 10-30".
    for (QChar &c : text) {
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'-';
    }
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (c.category() != QChar::Other_Control)
            clean += c;
    }
    return clean;
}

// Fills the placeholders in on demand, asking for the page count and the counter once each.
class Filler
{
public:
    explicit Filler(const NameFields &fields) : m_fields(fields) {}

    // The text of the placeholder named inside the braces; none for an unknown one.
    std::optional<QString> placeholder(const QString &inside)
    {
        // Splits at the first colon, so a format may contain more of them: "time:HH:mm" has the
        // argument "HH:mm", and 14:05 comes out as "14-05".
        const qsizetype colon = inside.indexOf(u':');
        const QString name = colon < 0 ? inside : inside.left(colon);
        const std::optional<QString> argument = colon < 0 ? std::nullopt : std::optional<QString>(inside.mid(colon + 1));
        if (name == u"date" || name == u"time") {
            const QString format = argument ? *argument : name == u"date" ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH.mm.ss");
            // "%{date:}" has an argument, though an empty one, so it does not fall back to the
            // default format and stays as written.
            if (format.isEmpty())
                return std::nullopt;
            return safeDateText(m_fields.time.toString(format));
        }
        if (name == u"counter") {
            int width = 1;
            if (argument) {
                bool ok = false;
                width = argument->toInt(&ok);
                // The width is judged before counter() is called, so a malformed placeholder such
                // as "%{counter:x}" uses up no number.
                if (!ok || width < 1)
                    return std::nullopt;
                width = std::min(width, maxCounterWidth);
            }
            // The width is a minimum: 7 with width 3 gives "007", while 1234 with width 3 is still
            // "1234".
            return QStringLiteral("%1").arg(counter(), width, 10, QLatin1Char('0'));
        }
        // The names below take no argument, so "%{title:x}" is treated as unknown.
        if (argument)
            return std::nullopt;
        if (name == u"title")
            return m_fields.title;
        if (name == u"user")
            return m_fields.user;
        if (name == u"host")
            return m_fields.host;
        if (name == u"jobid")
            return m_fields.jobId;
        if (name == u"pages") {
            const int count = pages();
            // An unknown count gives empty text, not "none", so the placeholder disappears from
            // the name instead of staying as written.
            return count >= 0 ? QString::number(count) : QString();
        }
        return std::nullopt;
    }

private:
    qint64 counter()
    {
        // The flag makes a second "%{counter}" in the same pattern repeat the first number.
        // Without a counter function the number is 1.
        if (!m_counterTaken) {
            m_counter = m_fields.counter ? m_fields.counter() : 1;
            m_counterTaken = true;
        }
        return m_counter;
    }
    int pages()
    {
        if (!m_pagesRead) {
            m_pages = m_fields.pages ? m_fields.pages() : -1;
            m_pagesRead = true;
        }
        return m_pages;
    }

    // A reference, so the fields must outlive the filler.
    const NameFields &m_fields;
    // Plain values with flags: GCC's optimiser misreads optionals here as used uninitialised.
    qint64 m_counter = 0;
    bool m_counterTaken = false;
    int m_pages = -1;
    bool m_pagesRead = false;
};

} // namespace

bool isExtendedPattern(const QString &pattern)
{
    return pattern.contains(openBrace);
}

bool patternReadsJobFile(const QString &pattern)
{
    // The exact text is enough to look for, because "%{pages}" with an argument is not filled in.
    return isExtendedPattern(pattern) && pattern.contains(QLatin1String("%{pages}"));
}

// Filled-in text goes straight to the result and is not scanned: a title "A %t" with
// "%{title}-%{counter:3}" and counter 7 gives "A %t-007".
QString expandNamePattern(const QString &pattern, const NameFields &fields)
{
    Filler filler(fields);
    QString result;
    result.reserve(pattern.size() + 32);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        // A "%" at the very end has no character after it to examine and is copied.
        if (c != u'%' || i + 1 >= pattern.size()) {
            result += c;
            ++i;
            continue;
        }
        const QChar next = pattern.at(i + 1);
        if (next == u't' || next == u'u' || next == u'h') {
            result += next == u't' ? fields.title : next == u'u' ? fields.user : fields.host;
            i += 2;
            continue;
        }
        if (next == u'{') {
            const qsizetype close = pattern.indexOf(u'}', i + 2);
            if (close > 0) {
                if (const std::optional<QString> text = filler.placeholder(pattern.mid(i + 2, close - i - 2))) {
                    result += *text;
                    i = close + 1;
                    continue;
                }
            }
        }
        // Copies the "%" alone and moves on by one, so the rest of an unknown placeholder is read
        // as ordinary pattern text: "%{foo%t}" keeps "%{foo" and "}" around the title. Likewise
        // "%%t" gives "%" and the title.
        result += c;
        ++i;
    }
    return result;
}

NameFields jobNameFields(const QVariantMap &context, const QString &title, const QString &destinationId,
                         const QString &jobFile)
{
    // An empty text still counts as present, so an empty HOST does not become "localhost".
    const auto text = [&context](const char *key) {
        const QVariant value = context.value(QString::fromLatin1(key));
        return value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    NameFields fields;
    fields.title = title;
    // The login name costs a look into the user database: only without a USER of the job's own.
    const std::optional<QString> user = text("USER");
    fields.user = user ? *user : user_name();
    fields.host = text("HOST").value_or(QStringLiteral("localhost"));
    fields.jobId = text("JOBID").value_or(QString());
    // Read once, so that the date and time in one name belong to the same moment.
    fields.time = QDateTime::currentDateTime();
    // Both functions capture copies, so the fields stay usable after this call's arguments are
    // gone. Nothing is opened or counted until they are called.
    fields.pages = [jobFile] { return jobFile.isEmpty() ? -1 : pdf_page_count(jobFile); };
    fields.counter = [destinationId] { return DestinationCounters().take(destinationId); };
    return fields;
}

QString exampleFileName(const QString &pattern, const QString &destinationId)
{
    const QString title = QStringLiteral("Report");
    const QVariantMap context {{QStringLiteral("USER"), user_name()},
                               {QStringLiteral("HOST"), QStringLiteral("localhost")},
                               {QStringLiteral("JOBID"), QStringLiteral("42")}};
    CopyFileProcessor processor;
    if (isExtendedPattern(pattern)) {
        NameFields fields = jobNameFields(context, title, destinationId, QString());
        // Both replacements must come before the expansion: the job file is empty here, and the
        // counter function set by jobNameFields() would take a number for each preview.
        fields.pages = [] { return 3; };
        fields.counter = [destinationId] { return DestinationCounters().peek(destinationId); };
        // The filled-in text stands as the title of a plain pattern, so that nothing in it is
        // filled in again; the processor then cleans it as it cleans every name.
        processor.setName_pattern(QStringLiteral("%t"));
        processor.setContext({{QStringLiteral("TITLE"), expandNamePattern(pattern, fields)}});
    } else {
        QVariantMap plain = context;
        plain.insert(QStringLiteral("TITLE"), title);
        processor.setName_pattern(pattern);
        processor.setContext(plain);
    }
    return processor.sanitizeName(QStringLiteral("someone-D3F2UG-Report.pdf"));
}
