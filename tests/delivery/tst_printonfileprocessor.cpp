/*
 * Sends jobs to a printer through scripted lpstat and lp commands and checks the arguments lp got,
 * the job number read from its answer and what the user was told. init() installs both scripts
 * before every row: lpstat supplies the queues that a chosen printer is checked against, and lp
 * answers as if it had taken the job. The main concern is a job that would print back to Tolvaran
 * and start over, so such queues must be recognised by name or by device.
 */
#include "delivery/printonfileprocessor.h"
#include "delivery/printqueues.h"

#include "deliveryfixture.h"
#include "support/scriptedmessagesport.h"

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

namespace {

// The print server of these tests: an office printer, our own queue, and a queue that prints to our
// queue shared on the network.
const QByteArray queueList = "cat <<'END'\n"
                             "device for Office: ipp://printer.example/ipp/print\n"
                             "device for Print_to_Tolvaran: tolvaran:/\n"
                             "device for Loop: ipp://desk.local:631/printers/Print_to_Tolvaran\n"
                             "device for Spare: tolvaran:/\n"
                             "END\n";

} // namespace

class Test_printonfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queuesAreListedWithOursMarked();
    void printsWithTheDestinationsOptions_data();
    void printsWithTheDestinationsOptions();
    void unusableSettingsAreRefused_data();
    void unusableSettingsAreRefused();
    void aRefusedPrintFailsTheDelivery();

private:
    std::unique_ptr<DeliveryWorld> m_world;
};

void Test_printonfileprocessor::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
}

// Runs before every data row. A test may then replace one of the scripts, as the last test does
// with lp.
void Test_printonfileprocessor::init()
{
    m_world->addTool(u"lpstat"_s, queueList);
    // The processor reads Office-12 out of this answer and returns it from printJob().
    m_world->addTool(u"lp"_s, "echo 'request id is Office-12 (1 file(s))'\n");
}

// Also takes away an lp that a test put in place of the usual one.
void Test_printonfileprocessor::cleanup()
{
    m_world->removeTool(u"lpstat"_s);
    m_world->removeTool(u"lp"_s);
}

void Test_printonfileprocessor::queuesAreListedWithOursMarked()
{
    const QList<PrintQueue> queues = printQueues();
    QStringList described;
    // Three different things mark a queue as ours: its own name, a tolvaran device under another
    // name, and a network address that ends at our shared queue. Checking the name alone would
    // miss Loop and Spare.
    for (const PrintQueue &queue : queues)
        described << queue.name + (queue.ours ? u" (ours)"_s : QString());
    QCOMPARE(described, (QStringList {u"Office"_s, u"Print_to_Tolvaran (ours)"_s, u"Loop (ours)"_s, u"Spare (ours)"_s}));
    // The names offered for printing leave out all three of our queues, so a loop cannot be chosen
    // from that list.
    QCOMPARE(printableQueueNames(), QStringList {u"Office"_s});
    // Letter case is ignored in the search, and the queue that is found keeps the spelling from
    // lpstat.
    QCOMPARE(findPrintQueue(u"office"_s)->name, u"Office"_s);
    QVERIFY(!findPrintQueue(u"Missing"_s));
}

// Each list has to start with -n and its number, because the test below cuts it after two entries
// to fit the title in between.
void Test_printonfileprocessor::printsWithTheDestinationsOptions_data()
{
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QStringList>("options");
    // With no copies configured, one copy is asked for explicitly; sides and media are not
    // mentioned unless they are set.
    QTest::newRow("queue only") << QVariantMap {{u"queue"_s, u"Office"_s}} << QStringList {u"-n"_s, u"1"_s};
    QTest::newRow("copies, sides, media")
        << QVariantMap {{u"queue"_s, u"Office"_s}, {u"copies"_s, 3}, {u"sides"_s, u"two-sided-long-edge"_s}, {u"media"_s, u"A4"_s}}
        << QStringList {u"-n"_s, u"3"_s, u"-o"_s, u"sides=two-sided-long-edge"_s, u"-o"_s, u"media=A4"_s};
    // Copies may be a number or text holding one. The queue is found despite its case, but lp and
    // the notification get it as it was typed.
    QTest::newRow("copies as text, the queue in other case")
        << QVariantMap {{u"queue"_s, u"office"_s}, {u"copies"_s, u"2"_s}, {u"media"_s, u"iso_a5_148x210mm"_s}}
        << QStringList {u"-n"_s, u"2"_s, u"-o"_s, u"media=iso_a5_148x210mm"_s};
}

void Test_printonfileprocessor::printsWithTheDestinationsOptions()
{
    QFETCH(QVariantMap, config);
    QFETCH(QStringList, options);
    const ScriptedMessagesPort port;
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-x.pdf"_s, QTest::currentDataTag());
    PrintOnFileProcessor processor;
    processor.setName_pattern(u"%t.pdf"_s);
    processor.setConfig(config);
    // The tab must reach lp as a space. The -x inside the title does no harm, as the whole title
    // is a single argument after -t.
    processor.setContext({{u"TITLE"_s, u"Minutes\tof the -x meeting"_s}});
    QVERIFY(processor.processFile(job));

    const QString printed = processor.resultFile();
    QCOMPARE(readFile(printed), readFile(job));
    const QStringList arguments = m_world->argumentsOf(u"lp"_s);
    QStringList expected {u"-d"_s, config.value(u"queue"_s).toString()};
    // For the last row this gives -d office, -n 2, -t with the title, -o media=iso_a5_148x210mm
    // and then the file, which always comes last.
    expected << options.mid(0, 2) << u"-t"_s << u"Minutes of the -x meeting"_s << options.mid(2) << printed;
    QCOMPARE(arguments, expected);
    QCOMPARE(processor.printJob(), u"Office-12"_s);
    QCOMPARE(port.notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, u"PDF sent to the printer %1"_s.arg(config.value(u"queue"_s).toString())}}));
    QVERIFY(port.alerts.isEmpty());
}

void Test_printonfileprocessor::unusableSettingsAreRefused_data()
{
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QString>("problem");
    // Starts from a queue that works and adds one bad setting, so the message can only be about
    // that setting.
    const auto office = [](const QString &key, const QVariant &value) {
        return QVariantMap {{u"queue"_s, u"Office"_s}, {key, value}};
    };
    QTest::newRow("no queue") << QVariantMap() << u"No printer is chosen."_s;
    QTest::newRow("our queue") << QVariantMap {{u"queue"_s, u"Print_to_Tolvaran"_s}}
                               << u"“Print_to_Tolvaran” is Tolvaran's own printer; printing on it would bring the job back here."_s;
    // Case is ignored here too; otherwise another spelling would get round the check. The message
    // repeats the name as it was typed.
    QTest::newRow("our queue in other case") << QVariantMap {{u"queue"_s, u"print_to_tolvaran"_s}}
                                             << u"“print_to_tolvaran” is Tolvaran's own printer; printing on it would bring the job back here."_s;
    // Has a different message from our own queue, because nothing in the name tells the user that
    // this printer leads back here.
    QTest::newRow("a queue printing to ours") << QVariantMap {{u"queue"_s, u"Loop"_s}}
                                              << u"“Loop” prints to Tolvaran itself; printing on it would bring the job back here."_s;
    QTest::newRow("our device under another name") << QVariantMap {{u"queue"_s, u"Spare"_s}}
                                                   << u"“Spare” prints to Tolvaran itself; printing on it would bring the job back here."_s;
    QTest::newRow("no such queue") << QVariantMap {{u"queue"_s, u"Missing"_s}} << u"There is no printer “Missing”."_s;
    QTest::newRow("an option for a queue") << QVariantMap {{u"queue"_s, u"-oraw"_s}} << u"“-oraw” is not the name of a printer."_s;
    // This text passes the check on the form of a name and fails only because lpstat lists no such
    // queue. A leading hyphen or a space is refused earlier, with another message.
    QTest::newRow("a command in the queue") << QVariantMap {{u"queue"_s, u"Office;rm"_s}} << u"There is no printer “Office;rm”."_s;
    QTest::newRow("a space in the queue") << QVariantMap {{u"queue"_s, u"Office x"_s}} << u"“Office x” is not the name of a printer."_s;
    // 0 and 1000 lie just outside the permitted 1 to 999. Text that is not a number gets the same
    // message.
    QTest::newRow("no copies") << office(u"copies"_s, 0) << u"The number of copies must be between 1 and 999."_s;
    QTest::newRow("too many copies") << office(u"copies"_s, 1000) << u"The number of copies must be between 1 and 999."_s;
    QTest::newRow("copies not a number") << office(u"copies"_s, u"two"_s) << u"The number of copies must be between 1 and 999."_s;
    QTest::newRow("unknown sides") << office(u"sides"_s, u"both"_s) << u"“both” is not a way of printing on the sides of the paper."_s;
    // The spaces would still reach lp inside one argument, but the value is refused rather than
    // passed on.
    QTest::newRow("an option in the media") << office(u"media"_s, u"A4 -o raw"_s) << u"“A4 -o raw” is not the name of a paper size."_s;
}

void Test_printonfileprocessor::unusableSettingsAreRefused()
{
    QFETCH(QVariantMap, config);
    QFETCH(QString, problem);
    const ScriptedMessagesPort port;
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-x.pdf"_s);
    // The settings can be judged without a processor; the same sentence must then appear in the
    // log and in the alert.
    QCOMPARE(PrintOnSettings::fromConfig(config).problem(), problem);

    PrintOnFileProcessor processor;
    processor.setConfig(config);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(u"print-on destination refused: "_s + problem));
    QVERIFY(!processor.processFile(job));
    // The refusal must come before lp is started, since a job sent to our own queue could not be
    // called back.
    QVERIFY(m_world->argumentsOf(u"lp"_s).isEmpty());
    QCOMPARE(port.alerts, QStringList {u"The document was not printed\n"_s + problem});
    QVERIFY(port.notifications.isEmpty());
}

void Test_printonfileprocessor::aRefusedPrintFailsTheDelivery()
{
    const ScriptedMessagesPort port;
    // Replaces the lp from init() while lpstat stays, so Office passes every check and the failure
    // comes from lp alone.
    m_world->addTool(u"lp"_s, "echo 'lp: The printer or class does not exist.' >&2; exit 1\n");
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-x.pdf"_s);
    PrintOnFileProcessor processor;
    processor.setConfig({{u"queue"_s, u"Office"_s}});
    // The pattern leaves the middle open because the text between refused and the printer's name
    // is not fixed by this test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^lp refused .* for Office: lp: The printer or class does not exist.$"_s));
    QVERIFY(!processor.processFile(job));
    // The user sees the error text of lp itself, below a first line that names the printer.
    QCOMPARE(port.alerts, QStringList {u"The document was not printed on “Office”\nlp: The printer or class does not exist."_s});
    QVERIFY(port.notifications.isEmpty());
    // No request id was printed, so there is no job number to return.
    QVERIFY(processor.printJob().isEmpty());
}

QTEST_GUILESS_MAIN(Test_printonfileprocessor)
#include "tst_printonfileprocessor.moc"
