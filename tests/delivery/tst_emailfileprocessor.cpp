/*
 * Delivers jobs by e-mail through a scripted xdg-email and checks the exact arguments it got, the
 * attached copy and what the user was told. One DeliveryWorld, made before the first test, holds
 * the tools and job files for all rows; every test adds its own xdg-email and cleanup() takes it
 * away. Each test also makes its ScriptedMessagesPort before it runs the processor, because the
 * deliveries and alerts are read from that port afterwards.
 */
#include "delivery/emailfileprocessor.h"
#include "foundation/tempdir.h"

#include "deliveryfixture.h"
#include "support/scriptedmessagesport.h"

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

class Test_emailfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void opensAMessageWithTheDeliveredFile_data();
    void opensAMessageWithTheDeliveredFile();
    void recipientsThatAreNotPlainAddressesAreRefused_data();
    void recipientsThatAreNotPlainAddressesAreRefused();
    void aFailingOpenerFailsTheDelivery();

private:
    // Null until initTestCase() has run. It lives as long as the test object, so files made by one
    // row are still there in the next.
    std::unique_ptr<DeliveryWorld> m_world;
};

void Test_emailfileprocessor::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
}

// Qt Test calls this after every data row, failed ones too, so a script that exits with an error
// cannot leak into the next row.
void Test_emailfileprocessor::cleanup()
{
    m_world->removeTool(u"xdg-email"_s);
}

// Subject and attachment have columns of their own because the title is cleaned differently for
// each. In the row with quotes, the comma and colon stay in the subject but turn into underscores
// in the file name, and the double quotes become ” in one and ’ in the other. The line feed
// becomes a space in both.
void Test_emailfileprocessor::opensAMessageWithTheDeliveredFile_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("attachment");
    QTest::newRow("plain, no recipient") << u"Report"_s << QString() << u"Report"_s << u"Report.pdf"_s;
    QTest::newRow("a recipient") << u"Report"_s << u"ann.o-neil+tax@mail.example.co.uk"_s << u"Report"_s << u"Report.pdf"_s;
    // Quotes and commas are how mail programs' command lines separate fields.
    QTest::newRow("quotes, commas and lines in the title")
        << u"Ann's \"plan\", v2\nBcc: x@example.org"_s << u"ann@example.org"_s
        << u"Ann’s ”plan”, v2 Bcc: x@example.org"_s << u"Ann’s ’plan’_ v2 Bcc_ x@example.org.pdf"_s;
    // The subject keeps every character, while the file name loses the dollar sign, backquotes,
    // ampersand and equals sign. Spaces and parentheses stay in both.
    QTest::newRow("shell characters in the title") << u"$(id) `id` & x=1"_s << QString() << u"$(id) `id` & x=1"_s
                                                   << u"_(id) _id_ _ x_1.pdf"_s;
}

void Test_emailfileprocessor::opensAMessageWithTheDeliveredFile()
{
    QFETCH(QString, title);
    QFETCH(QString, recipient);
    QFETCH(QString, subject);
    QFETCH(QString, attachment);
    const ScriptedMessagesPort port;
    m_world->addTool(u"xdg-email"_s);
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-x.pdf"_s, QTest::currentDataTag());

    EmailFileProcessor processor;
    processor.setName_pattern(u"%t.pdf"_s);
    processor.setContext({{u"TITLE"_s, title}});
    // A null recipient leaves the processor with no configuration at all, so those rows cover a
    // destination that was never given one.
    if (!recipient.isNull())
        processor.setConfig({{u"recipient"_s, recipient}});
    QVERIFY(processor.processFile(job));

    const QString attached = processor.resultFile();
    // The whole list is compared, so an extra or reordered argument fails too. The recipient comes
    // last, after the options, and is left out entirely when there is none.
    QStringList expected {u"--utf8"_s, u"--subject"_s, subject, u"--attach"_s, attached};
    if (!recipient.isEmpty())
        expected << recipient;
    QCOMPARE(m_world->argumentsOf(u"xdg-email"_s), expected);
    // The attachment is the job, in our private folder, and stays for the mail program to read.
    QCOMPARE(QFileInfo(attached).fileName(), attachment);
    // The added slash keeps a sibling folder whose name merely begins the same way from passing.
    QVERIFY2(attached.startsWith(private_temp_dir() + u"/"_s), qPrintable(attached));
    QCOMPARE(readFile(attached), readFile(job));
    QCOMPARE(port.deliveries.size(), 1);
    QCOMPARE(port.deliveries.constFirst().path, attached);
    QVERIFY(port.alerts.isEmpty());
}

// Each row must be refused whole, not repaired: the part before the line feed or the semicolon
// would be a good address by itself.
void Test_emailfileprocessor::recipientsThatAreNotPlainAddressesAreRefused_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::newRow("a second header") << u"ann@example.org\nBcc: eve@example.org"_s;
    QTest::newRow("an escaped line feed") << u"ann%0A@example.org"_s;
    QTest::newRow("a command after it") << u"ann@example.org; rm -rf ~"_s;
    QTest::newRow("a command substitution") << u"$(touch /tmp/x)@example.org"_s;
    QTest::newRow("backquotes") << u"`id`@example.org"_s;
    // A hyphen inside the address is accepted elsewhere, in ann.o-neil; here it comes first, where
    // a command would read the address as an option.
    QTest::newRow("an option") << u"-oProxyCommand=x@example.org"_s;
    QTest::newRow("two addresses") << u"ann@example.org,bob@example.org"_s;
    QTest::newRow("a space") << u"ann@exa mple.org"_s;
    QTest::newRow("no domain") << u"ann@"_s;
    QTest::newRow("a quoted name") << u"\"Ann\" <ann@example.org>"_s;
}

void Test_emailfileprocessor::recipientsThatAreNotPlainAddressesAreRefused()
{
    QFETCH(QString, recipient);
    const ScriptedMessagesPort port;
    m_world->addTool(u"xdg-email"_s);
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-x.pdf"_s);
    // The rule is asked directly first, then through a delivery, so a processor that forgot to
    // apply it would still fail below.
    QVERIFY(!EmailFileProcessor::isUsableRecipient(recipient));

    EmailFileProcessor processor;
    processor.setConfig({{u"recipient"_s, recipient}});
    // Has to be set before the call that warns. Qt Test also fails the test if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^e-mail destination refused"_s));
    QVERIFY(!processor.processFile(job));
    // The tool is installed, so an empty list means that the refusal came before it was started.
    QVERIFY(m_world->argumentsOf(u"xdg-email"_s).isEmpty());
    QCOMPARE(port.alerts.size(), 1);
    QVERIFY2(port.alerts.constFirst().startsWith(u"No message was made\n"_s), qPrintable(port.alerts.constFirst()));
    QVERIFY(port.deliveries.isEmpty());
}

void Test_emailfileprocessor::aFailingOpenerFailsTheDelivery()
{
    const ScriptedMessagesPort port;
    // xdg-email's status when no mail program is set up.
    m_world->addTool(u"xdg-email"_s, "echo 'no mail client' >&2; exit 3\n");
    const QString job = m_world->job(u"spool"_s, u"alice-D3F2UG-x.pdf"_s);
    EmailFileProcessor processor;
    // The warning carries the tool's own error text; the alert below gives the user the status in
    // a plain sentence instead.
    QTest::ignoreMessage(QtWarningMsg, "xdg-email failed with status 3: no mail client");
    QVERIFY(!processor.processFile(job));
    QCOMPARE(port.alerts, QStringList {u"No message was made\nThe mail program could not be opened (status 3)."_s});
    QVERIFY(port.deliveries.isEmpty());
}

QTEST_GUILESS_MAIN(Test_emailfileprocessor)
#include "tst_emailfileprocessor.moc"
