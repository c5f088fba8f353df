/*
 * Delivers PDFs into a synchronised folder of a test world and checks what lies there, what the
 * client was asked and which notification was shown. The client and the clipboard tool are small
 * scripts: the link travels from the client's standard output through the processor into the
 * clipboard script, which writes it to a file the tests read. The world lasts for the whole class,
 * while the folder, the scripts and the messages port are set up anew for each test.
 */
#include "delivery/dropboxfileprocessor.h"

#include "deliveryfixture.h"
#include "support/scriptedmessagesport.h"

#include <QRegularExpression>
#include <QUrl>

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

class Test_dropboxfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sharingLinkGoesToTheClipboard();
    void theLinkIsForTheFileThatWasMade();
    void noLinkWithoutTheClipboardSetting();
    void withoutTheClientTheFileIsStillDelivered();
    void aFailedCopyIsNotDelivered();

private:
    QVariantMap config(bool clipboard) const
    {
        // The folder is handed over as a file URL string, not as a plain path.
        return {{u"output_dir"_s, QUrl::fromLocalFile(m_folder).toString()}, {u"copy_to_clipboard"_s, clipboard}};
    }

    std::unique_ptr<DeliveryWorld> m_world;
    std::unique_ptr<ScriptedMessagesPort> m_port;
    QString m_folder;
};

void Test_dropboxfileprocessor::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
    m_folder = m_world->path(u"home/Dropbox/Public"_s);
}

void Test_dropboxfileprocessor::init()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    // Removing a folder that does not exist counts as success, so the first run passes too. A file
    // left from an earlier test would change the name of the next delivery.
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder));
    // The status line goes to standard error and the link to standard output. Only the second may
    // reach the clipboard.
    m_world->addTool(u"dropbox"_s, "echo 'Dropbox is running' >&2\necho 'https://www.dropbox.com/s/abc/shared.pdf?dl=0'\n");
    // The script finds its own folder through $0, so the clipboard file ends up beside the tools,
    // where the tests look for it.
    m_world->addTool(u"xclip"_s, "cat > \"$(dirname \"$0\")/clipboard\"\n");
}

void Test_dropboxfileprocessor::cleanup()
{
    m_port.reset();
    m_world->removeTool(u"dropbox"_s);
    m_world->removeTool(u"xclip"_s);
    // One test demands that no clipboard file exists, so a file from an earlier test must not
    // survive.
    QFile::remove(m_world->tools() + u"/clipboard"_s);
}

void Test_dropboxfileprocessor::sharingLinkGoesToTheClipboard()
{
    const QString job = m_world->job(u"jobs"_s, u"alice-D3F2UG-shared.pdf"_s);
    DropboxFileProcessor processor;
    processor.setConfig(config(true));
    QVERIFY(processor.processFile(job));
    const QString delivered = m_folder + u"/shared.pdf"_s;
    QCOMPARE(processor.resultFile(), delivered);
    QCOMPARE(readFile(delivered), readFile(job));
    // The client is asked about the delivered file, not the job; "alice-D3F2UG-shared.pdf" has
    // become "shared.pdf" by then.
    QCOMPARE(m_world->argumentsOf(u"dropbox"_s), (QStringList {u"sharelink"_s, delivered}));
    QCOMPARE(readFile(m_world->tools() + u"/clipboard"_s).trimmed(), QByteArray("https://www.dropbox.com/s/abc/shared.pdf?dl=0"));
    QCOMPARE(m_port->notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, u"File sent to the Dropbox"_s}}));
}

void Test_dropboxfileprocessor::theLinkIsForTheFileThatWasMade()
{
    // The name is taken beforehand, so the delivery has to move on to "shared 1.pdf" and the link
    // must follow it.
    QVERIFY(writeFile(m_folder + u"/shared.pdf"_s, "somebody else's file"));
    const QString job = m_world->job(u"jobs"_s, u"alice-D3F2UG-shared.pdf"_s);
    DropboxFileProcessor processor;
    processor.setConfig(config(true));
    QVERIFY(processor.processFile(job));
    QCOMPARE(processor.resultFile(), m_folder + u"/shared 1.pdf"_s);
    QCOMPARE(m_world->argumentsOf(u"dropbox"_s), (QStringList {u"sharelink"_s, processor.resultFile()}));
    QCOMPARE(readFile(m_folder + u"/shared.pdf"_s), QByteArray("somebody else's file"));
}

void Test_dropboxfileprocessor::noLinkWithoutTheClipboardSetting()
{
    const QString job = m_world->job(u"jobs"_s, u"quiet.pdf"_s);
    DropboxFileProcessor processor;
    processor.setConfig(config(false));
    QVERIFY(processor.processFile(job));
    QVERIFY(m_world->argumentsOf(u"dropbox"_s).isEmpty());
    QCOMPARE(m_port->notifications.size(), 1);
}

void Test_dropboxfileprocessor::withoutTheClientTheFileIsStillDelivered()
{
    m_world->removeTool(u"dropbox"_s);
    const QString job = m_world->job(u"jobs"_s, u"no client.pdf"_s);
    DropboxFileProcessor processor;
    processor.setConfig(config(true));
    // An ignored message that does not arrive fails the test, so this also demands the warning
    // about the missing client.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^applescript error:"_s));
    QVERIFY(processor.processFile(job));
    QVERIFY(QFileInfo::exists(m_folder + u"/no client.pdf"_s));
    QVERIFY(!QFileInfo::exists(m_world->tools() + u"/clipboard"_s));
    QCOMPARE(m_port->notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, u"File sent to the Dropbox"_s}}));
}

void Test_dropboxfileprocessor::aFailedCopyIsNotDelivered()
{
    // A file where the synchronised folder should be.
    const QString blocked = m_world->path(u"home/blocked"_s);
    // With a plain file at that path, no folder can be made there and no copy can be placed below
    // it.
    QVERIFY(writeFile(blocked, "in the way"));
    const QString job = m_world->job(u"jobs"_s, u"lost.pdf"_s);
    DropboxFileProcessor processor;
    processor.setConfig({{u"output_dir"_s, QUrl::fromLocalFile(blocked).toString()}, {u"copy_to_clipboard"_s, true}});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not delivered|unable"_s));
    QVERIFY(!processor.processFile(job));
    QVERIFY(m_port->notifications.isEmpty());
    QVERIFY(m_world->argumentsOf(u"dropbox"_s).isEmpty());
}

QTEST_GUILESS_MAIN(Test_dropboxfileprocessor)
#include "tst_dropboxfileprocessor.moc"
