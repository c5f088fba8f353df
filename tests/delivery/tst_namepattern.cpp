/*
 * Follows a name pattern from plain text expansion, through the cleaning that makes a usable file
 * name, to files really delivered and the example shown for a pattern. Expansion is tested on
 * fixed fields, cleaning through CopyFileProcessor::sanitizeName(), and the rest with real job
 * files and stored counters. Counters are kept by destination and outlast a single test, so the
 * tests that number files use different destination ids and do not disturb each other.
 */
#include "delivery/copyfileprocessor.h"
#include "delivery/namepattern.h"
#include "foundation/pathnames.h"
#include "store/destinationcounters.h"

#include "deliveryfixture.h"
#include "support/scriptedmessagesport.h"
#include "support/textpdfs.h"

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

namespace {

// A job printed by alice on print.example as job 17 on 5 March 2024 at 07:08:09, three pages long,
// delivered to a destination whose counter stands at 7.
NameFields fixedFields(int *counterAsked = nullptr, int *pagesAsked = nullptr)
{
    NameFields fields;
    fields.title = u"Report"_s;
    fields.user = u"alice"_s;
    fields.host = u"print.example"_s;
    fields.jobId = u"17"_s;
    // Month, day, hour, minute and second all have one digit, so the expected texts show whether
    // zeros are filled in.
    fields.time = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    // Pages and counter are functions, so the expansion decides whether they are asked for at all.
    // The caller's integers are held by pointer and must outlive the returned fields; null means
    // that nobody is counting.
    fields.pages = [pagesAsked] {
        if (pagesAsked)
            ++*pagesAsked;
        return 3;
    };
    fields.counter = [counterAsked] {
        if (counterAsked)
            ++*counterAsked;
        return qint64(7);
    };
    return fields;
}

// Gives a name the prefix that job files carry. The delivered names must come out without it, as
// the row with no pattern shows.
QString marked(const QString &name)
{
    return u"alice-D3F2UG-"_s + name;
}

} // namespace

class Test_namepattern : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placeholdersFillIn_data();
    void placeholdersFillIn();
    void countsAndPagesAreAskedForOnceAndOnlyWhenUsed();
    void deliveredNames_data();
    void deliveredNames();
    void countersNumberEachDestinationOnItsOwn();
    void pagesComeFromTheJobFile();
    void exampleShowsTheNextNumberWithoutUsingIt();

private:
    // Created once for all tests; the folders, job files and finished deliveries in it add up from
    // test to test.
    std::unique_ptr<DeliveryWorld> m_world;
};

void Test_namepattern::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
}

void Test_namepattern::placeholdersFillIn_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expanded");
    QTest::newRow("date") << u"%{date}"_s << u"Report"_s << u"2024-03-05"_s;
    // The time is written with dots, since a colon is among the characters that cleaning replaces
    // in a file name.
    QTest::newRow("time") << u"%{time}"_s << u"Report"_s << u"07.08.09"_s;
    QTest::newRow("date format") << u"%{date:yyyyMMdd-HHmm}"_s << u"Report"_s << u"20240305-0708"_s;
    // Slashes that come out of a date format become hyphens during expansion, before any cleaning
    // of the whole name.
    QTest::newRow("date format with path separators") << u"%{date:yyyy/MM/dd}"_s << u"Report"_s << u"2024-03-05"_s;
    // The quoted slash is literal text in a date format, so this formats to /../ and must come out
    // as -..- rather than as a way up the folders.
    QTest::newRow("date format climbing folders") << u"%{date:'/'../}"_s << u"Report"_s << u"-..-"_s;
    // An argument that cannot be used leaves the placeholder as it was typed, here and for the
    // counter of width x below.
    QTest::newRow("empty date format") << u"%{date:}"_s << u"Report"_s << u"%{date:}"_s;
    QTest::newRow("counter") << u"Scan %{counter}"_s << u"Report"_s << u"Scan 7"_s;
    QTest::newRow("padded counter") << u"%{counter:4}"_s << u"Report"_s << u"0007"_s;
    // The width stops at 12 digits: asking for 40 gives eleven zeros and the 7.
    QTest::newRow("counter too wide") << u"%{counter:40}"_s << u"Report"_s << u"000000000007"_s;
    QTest::newRow("counter of no width") << u"%{counter:x}"_s << u"Report"_s << u"%{counter:x}"_s;
    QTest::newRow("pages, job, host, user, title") << u"%{title}-%{pages}p-%{jobid}-%{host}-%{user}"_s << u"Report"_s
                                                   << u"Report-3p-17-print.example-alice"_s;
    QTest::newRow("short forms beside braces") << u"%t by %u@%h %{date}"_s << u"Report"_s
                                               << u"Report by alice@print.example 2024-03-05"_s;
    // Only the unknown placeholder stays; the %t beside it is still filled in. The unfinished one
    // below behaves the same way.
    QTest::newRow("unknown placeholder stays") << u"%{colour}-%t"_s << u"Report"_s << u"%{colour}-Report"_s;
    QTest::newRow("argument to a plain placeholder") << u"%{title:x}"_s << u"Report"_s << u"%{title:x}"_s;
    QTest::newRow("unfinished placeholder") << u"%t %{date"_s << u"Report"_s << u"Report %{date"_s;
    QTest::newRow("other percent signs stay") << u"100% %d %{title}%"_s << u"Report"_s << u"100% %d Report%"_s;
    // Values are put in during a single pass, so placeholders inside a title stay as text and
    // cannot use up a number.
    QTest::newRow("a title is not read again") << u"%{title}"_s << u"%{counter} %u"_s << u"%{counter} %u"_s;
}

void Test_namepattern::placeholdersFillIn()
{
    QFETCH(QString, pattern);
    QFETCH(QString, title);
    QFETCH(QString, expanded);
    NameFields fields = fixedFields();
    fields.title = title;
    // This holds for the rows with an unknown or unfinished placeholder as well, so the opening
    // brace is enough to leave the old rules.
    QVERIFY(isExtendedPattern(pattern));
    QCOMPARE(expandNamePattern(pattern, fields), expanded);
}

void Test_namepattern::countsAndPagesAreAskedForOnceAndOnlyWhenUsed()
{
    int counterAsked = 0;
    int pagesAsked = 0;
    const NameFields fields = fixedFields(&counterAsked, &pagesAsked);
    // Asking twice would give one file two numbers and leave a gap in the count. The one answer,
    // 7, is written as 7 and then as 007.
    QCOMPARE(expandNamePattern(u"%{counter}-%{pages}-%{counter:3}-%{pages}"_s, fields), u"7-3-007-3"_s);
    QCOMPARE(counterAsked, 1);
    QCOMPARE(pagesAsked, 1);
    // The same fields are used again, so totals that stay at 1 prove that this pattern asked for
    // neither.
    QCOMPARE(expandNamePattern(u"%{title}-%{date}"_s, fields), u"Report-2024-03-05"_s);
    QCOMPARE(counterAsked, 1);
    QCOMPARE(pagesAsked, 1);
    // Only the page count needs the job file to be opened; the counter and the title come from
    // elsewhere.
    QVERIFY(patternReadsJobFile(u"x%{pages}"_s));
    QVERIFY(!patternReadsJobFile(u"%{counter} %t"_s));
}

// Rows marked old go through the rules for patterns without braces, rows marked new through the
// expansion tested above. Both end in the same cleaning, and a missing extension is taken from the
// job.
void Test_namepattern::deliveredNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("jobName");
    QTest::addColumn<QString>("delivered");
    const QVariantMap report {{u"TITLE"_s, u"Report"_s}, {u"JOBID"_s, u"17"_s}, {u"USER"_s, u"alice"_s}};
    // Patterns without braces mean what they always meant.
    QTest::newRow("old: title with unsafe characters") << u"%t.pdf"_s << QVariantMap {{u"TITLE"_s, u"Q3: plan/budget"_s}}
                                                       << marked(u"x.pdf"_s) << u"Q3; plan;budget.pdf"_s;
    QTest::newRow("old: prefix") << u"Output-%t.pdf"_s << report << marked(u"x.pdf"_s) << u"Output-Report.pdf"_s;
    // Without a user or host in the context, the current user and localhost stand in.
    QTest::newRow("old: no user, no host") << u"%u-%h"_s << QVariantMap {{u"TITLE"_s, u"x"_s}} << marked(u"x.pdf"_s)
                                           << user_name() + u"-localhost.pdf"_s;
    // Old patterns fill in the title first and then read the result again: a%ub turns into abobb.
    // The new row with the same title keeps its %u.
    QTest::newRow("old: user in the title is filled in") << u"%t"_s << QVariantMap {{u"TITLE"_s, u"a%ub"_s}, {u"USER"_s, u"bob"_s}}
                                                         << marked(u"x.pdf"_s) << u"abobb.pdf"_s;
    QTest::newRow("old: other percent sequences") << u"%d-%t"_s << report << marked(u"x.pdf"_s) << u"%d-Report.pdf"_s;
    // With no pattern the job's own name is used: the prefix goes, the colon becomes a semicolon
    // and the question mark a dot, which gives two dots before pdf.
    QTest::newRow("old: no pattern") << QString() << report << marked(u"Q3: plan?.pdf"_s) << u"Q3; plan..pdf"_s;
    // With braces.
    QTest::newRow("new: title and job") << u"%{title}-%{jobid}"_s << report << marked(u"x.pdf"_s) << u"Report-17.pdf"_s;
    QTest::newRow("new: user in the title stays") << u"%{title}"_s << QVariantMap {{u"TITLE"_s, u"a%ub"_s}}
                                                  << marked(u"x.pdf"_s) << u"a%ub.pdf"_s;
    // A missing job id becomes empty text, and the hyphen before it stays.
    QTest::newRow("new: no job id") << u"%t-%{jobid}.pdf"_s << QVariantMap {{u"TITLE"_s, u"Report"_s}}
                                    << marked(u"x.pdf"_s) << u"Report-.pdf"_s;
    QTest::newRow("new: date climbing folders") << u"%{date:'/'../}.pdf"_s << report << marked(u"x.pdf"_s) << u"-..-.pdf"_s;
    // A name of nothing but dots would mean a folder, so the whole name is replaced by Untitled
    // before the extension is added.
    QTest::newRow("new: date of nothing but dots") << u"%{date:'..'}"_s << report << marked(u"x.pdf"_s) << u"Untitled.pdf"_s;
    // Slashes typed in the pattern become semicolons, unlike those from a date, which are already
    // hyphens by then.
    QTest::newRow("new: folders in the pattern") << u"../%{title}/../%{user}"_s << report << marked(u"x.pdf"_s)
                                                 << u"..;Report;..;alice.pdf"_s;
    QTest::newRow("new: the job's extension is kept") << u"%{title}"_s << report << marked(u"x.ps"_s) << u"Report.ps"_s;
}

void Test_namepattern::deliveredNames()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantMap, context);
    QFETCH(QString, jobName);
    QFETCH(QString, delivered);
    CopyFileProcessor processor;
    processor.setName_pattern(pattern);
    processor.setContext(context);
    const QString name = processor.sanitizeName(jobName);
    QCOMPARE(name, delivered);
    // The name is joined to the destination folder, so a single slash would put the file somewhere
    // else.
    QVERIFY(!name.contains(u'/'));
}

void Test_namepattern::countersNumberEachDestinationOnItsOwn()
{
    const ScriptedMessagesPort port;
    const QString folder = m_world->path(u"counted"_s);
    QVERIFY(QDir().mkpath(folder));
    const QUrl folderUrl = QUrl::fromLocalFile(folder + u"/"_s);
    // Every call makes a new processor, so the count can only carry on through what is stored. A
    // failed delivery returns an empty name, which matches none of the expected ones.
    const auto deliver = [&](const QString &destination) {
        const QString job = m_world->job(u"jobs"_s, marked(u"Scan.pdf"_s));
        CopyFileProcessor processor;
        processor.setDestinationId(destination);
        processor.setName_pattern(u"Scan-%{counter:3}"_s);
        processor.setConfig({{u"output_dir"_s, folderUrl.toString()}});
        processor.setContext({{u"TITLE"_s, u"Scan"_s}});
        return processor.processFile(job) ? path_basename(processor.resultFile()) : QString();
    };
    QCOMPARE(deliver(u"scanner"_s), u"Scan-001.pdf"_s);
    QCOMPARE(deliver(u"scanner"_s), u"Scan-002.pdf"_s);
    // The second destination starts again at 1, but its file would be called Scan-001.pdf, which
    // is already in the shared folder. The added 1 comes from avoiding that clash, not from the
    // counter.
    QCOMPARE(deliver(u"other"_s), u"Scan-001 1.pdf"_s);
    // The numbers outlive the program: a new reader of the file carries on.
    QCOMPARE(DestinationCounters().peek(u"scanner"_s), 3);
    QCOMPARE(deliver(u"scanner"_s), u"Scan-003.pdf"_s);
}

void Test_namepattern::pagesComeFromTheJobFile()
{
    const ScriptedMessagesPort port;
    const QString job = m_world->path(u"jobs/three pages.pdf"_s);
    // A real PDF is needed here because the page count is read from the file itself: three texts
    // make three pages.
    QVERIFY(test_support::writeTextPdf(job, {u"one"_s, u"two"_s, u"three"_s}));
    CopyFileProcessor processor;
    processor.setName_pattern(u"%{title} (%{pages} pages)"_s);
    processor.setConfig({{u"output_dir"_s, QUrl::fromLocalFile(m_world->path(u"paged"_s) + u"/"_s).toString()}});
    processor.setContext({{u"TITLE"_s, u"Minutes"_s}});
    QVERIFY(processor.processFile(job));
    QCOMPARE(path_basename(processor.resultFile()), u"Minutes (3 pages).pdf"_s);
}

void Test_namepattern::exampleShowsTheNextNumberWithoutUsingIt()
{
    // Sample values fill the pattern: Report, 3 pages and job 42. A destination that was never
    // used shows 1, padded here to 01.
    QCOMPARE(exampleFileName(u"%t-%{counter:2} (%{pages}p, job %{jobid})"_s, u"example"_s), u"Report-01 (3p, job 42).pdf"_s);
    // Still 1 after the call before it, so showing an example uses no number.
    QCOMPARE(exampleFileName(u"%{counter}"_s, u"example"_s), u"1.pdf"_s);
    // take() hands out the number and moves on, which is why the next example shows 2; peek() and
    // the example only look.
    QCOMPARE(DestinationCounters().take(u"example"_s), 1);
    QCOMPARE(exampleFileName(u"%{counter}"_s, u"example"_s), u"2.pdf"_s);
    // Plain patterns and unsafe results show as they would be delivered.
    QCOMPARE(exampleFileName(u"Output-%t.pdf"_s), u"Output-Report.pdf"_s);
    // The literal slash goes through the same replacement as in a delivery, so the example does
    // not promise a name that would come out differently.
    QCOMPARE(exampleFileName(u"%{date:'a/b'}"_s), u"a-b.pdf"_s);
    QCOMPARE(exampleFileName(QString()), u"Report.pdf"_s);
}

QTEST_MAIN(Test_namepattern)
#include "tst_namepattern.moc"
