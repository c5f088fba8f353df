/*
 * Checks which program opens a document and which file it gets. Documents from passing places such
 * as a spool are copied into the private temporary folder under their proper name, while documents
 * at home are opened where they are. A desktop entry, an association list and recording scripts
 * make up a small desktop of its own, set up once for the class. Launches do not wait for the
 * program, so the tests poll the scripts' records and clear them before looking at the next
 * launch.
 */
#include "delivery/openfileprocessor.h"

#include "deliveryfixture.h"
#include "foundation/tempdir.h"
#include "support/scriptedmessagesport.h"

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

class Test_openfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void applicationGetsTheFile_data();
    void applicationGetsTheFile();
    void nothingIsCompressedOrTransformed();
    void withoutAnApplicationTheDefaultOneOpensIt();
    void neverOpenedInOurselves();
    void passingLocations_data();
    void passingLocations();

private:
    std::unique_ptr<DeliveryWorld> m_world;
    std::unique_ptr<ScriptedMessagesPort> m_port;
};

void Test_openfileprocessor::initTestCase()
{
    // Documents at home must not lie in a temporary folder, as the system's would.
    m_world = std::make_unique<DeliveryWorld>(QDir::homePath() + u"/.tst-openfileprocessor-XXXXXX"_s);
    QVERIFY(m_world->isValid());
    // The cases for documents at home expect no copy. If home itself counted as passing, they
    // could not hold, so the whole class is skipped.
    if (OpenFileProcessor::liesInPassingLocation(m_world->home()))
        QSKIP("the home folder lies in a temporary folder here");
    // Application entries and associations are now looked up in the test world, so programs
    // installed on the machine cannot answer instead of the viewer.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_world->path(u"system-data"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_world->path(u"system-config"_s)));
    // With no desktop named, no association list belonging to a particular desktop can take part.
    qputenv("XDG_CURRENT_DESKTOP", "");
    // Which type a file is comes from the MIME database, which lives in the data folders too.
    QVERIFY(QDir().mkpath(m_world->path(u"system-data"_s)));
    // The data folders no longer include the system's own, so the link brings the MIME database
    // back into reach.
    QVERIFY(QFile::link(u"/usr/share/mime"_s, m_world->path(u"system-data/mime"_s)));
    // The viewer opens one file per launch, as most do ("%f").
    m_world->addTool(u"viewer"_s);
    // The fixed "--new-window" argument marks a launch through this entry, which a later test uses
    // to tell it from another one.
    QVERIFY(writeFile(m_world->path(u"data/applications/org.example.Viewer.desktop"_s),
                      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer --new-window %f\n"
                      "MimeType=application/pdf;\n"));
    QVERIFY(writeFile(m_world->path(u"config/mimeapps.list"_s),
                      "[Default Applications]\napplication/pdf=org.example.Viewer.desktop\n"));
}

void Test_openfileprocessor::init()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    // The viewer stays installed for the whole class and only its record is cleared, whereas
    // xdg-open is added and removed around each test.
    m_world->forget(u"viewer"_s);
    m_world->addTool(u"xdg-open"_s);
}

void Test_openfileprocessor::cleanup()
{
    m_port.reset();
    m_world->removeTool(u"xdg-open"_s);
}

void Test_openfileprocessor::applicationGetsTheFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("appid");
    QTest::addColumn<bool>("copied");
    // The identifier is given with ".desktop" here and without it in the next row; both must find
    // the same entry.
    QTest::newRow("a job of the spool") << u"shared/tolvaran_spool"_s << u"alice-D3F2UG-Invoice 7"_s
                                        << u"org.example.Viewer.desktop"_s << true;
    QTest::newRow("the private temporary folder") << u"runtime/tolvaran"_s << u"alice-D3F2UG-Invoice 7"_s
                                                  << u"org.example.Viewer"_s << true;
    // No entry of that name exists here, yet the file has to reach the default PDF viewer.
    QTest::newRow("a document at home") << u"home/Documents"_s << u"Invoice 7.pdf"_s << u"com.apple.Preview"_s << false;
    // The dash, the quotes and the command substitution must pass through the Exec line unchanged
    // as one argument.
    QTest::newRow("a hostile name at home") << u"home/Documents"_s << u"-x \"$(touch pwned)\" 'a'.pdf"_s
                                            << u"org.example.Viewer.desktop"_s << false;
}

void Test_openfileprocessor::applicationGetsTheFile()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, appid);
    QFETCH(bool, copied);
    const QString job = m_world->job(folder, name);
    OpenFileProcessor processor;
    processor.setName_pattern(u"%t.pdf"_s);
    processor.setContext({{u"TITLE"_s, u"Invoice 7"_s}});
    processor.setConfig({{u"appid"_s, appid}});
    QVERIFY(processor.processFile(job));

    // The viewer may still be starting when processFile() returns, so this polls until both
    // arguments are recorded.
    QTRY_COMPARE(m_world->argumentsOf(u"viewer"_s).size(), 2);
    const QStringList arguments = m_world->argumentsOf(u"viewer"_s);
    QCOMPARE(arguments.first(), u"--new-window"_s);
    const QString opened = arguments.last();
    QCOMPARE(processor.resultFile(), opened);
    QCOMPARE(readFile(opened), readFile(job));
    if (copied) {
        QVERIFY(opened != job);
        QCOMPARE(QFileInfo(opened).fileName(), u"Invoice 7.pdf"_s);
        // The slash at the end keeps a neighbouring folder whose name merely starts the same from
        // matching.
        QVERIFY(opened.startsWith(choose_private_temp_dir() + u'/'));
    } else {
        // The name pattern has no effect here: the document is opened in place under the name it
        // already has.
        QCOMPARE(opened, job);
    }
    QVERIFY(!QFileInfo::exists(u"pwned"_s));
    QVERIFY(m_world->argumentsOf(u"xdg-open"_s).isEmpty());
    QVERIFY(m_port->notifications.isEmpty());
    QVERIFY(m_port->deliveries.isEmpty());
}

void Test_openfileprocessor::nothingIsCompressedOrTransformed()
{
    const QString job = m_world->job(u"home/Documents"_s, u"as is.pdf"_s);
    const QByteArray before = readFile(job);
    OpenFileProcessor processor;
    // Both settings would change the document in a delivery that honours them. Here the viewer
    // must get the original path and the bytes must stay as they were.
    processor.setDo_compress(true);
    processor.setTranform(u"Monochrome"_s);
    processor.setConfig({{u"appid"_s, u"org.example.Viewer.desktop"_s}});
    QVERIFY(processor.processFile(job));
    QTRY_COMPARE(m_world->argumentsOf(u"viewer"_s), (QStringList {u"--new-window"_s, job}));
    QCOMPARE(readFile(job), before);
    QVERIFY(m_port->alerts.isEmpty());
}

void Test_openfileprocessor::withoutAnApplicationTheDefaultOneOpensIt()
{
    const QString job = m_world->job(u"home/Documents"_s, u"default.pdf"_s);
    OpenFileProcessor processor;
    QVERIFY(processor.processFile(job));
    QTRY_COMPARE(m_world->argumentsOf(u"xdg-open"_s).size(), 1);
    const QString argument = m_world->argumentsOf(u"xdg-open"_s).first();
    // The file may be handed over as a path or as a file URL; either form is accepted.
    QVERIFY(argument == job || argument == QUrl::fromLocalFile(job).toString());

    // An identifier that no installed application answers to falls back the same way.
    m_world->forget(u"xdg-open"_s);
    processor.setConfig({{u"appid"_s, u"com.example.NotInstalled"_s}});
    QVERIFY(processor.processFile(job));
    QTRY_COMPARE(m_world->argumentsOf(u"xdg-open"_s).size(), 1);
    QVERIFY(m_world->argumentsOf(u"viewer"_s).isEmpty());
}

void Test_openfileprocessor::neverOpenedInOurselves()
{
    // We declare the PDF type and were made its default, as the driver actions can do.
    const QString ours = m_world->path(u"data/applications/com.mendrel.Tolvaran.desktop"_s);
    // This entry starts the same viewer script, but with "--ourselves". A launch through it would
    // therefore show in the first recorded argument.
    QVERIFY(writeFile(ours, "[Desktop Entry]\nType=Application\nName=Tolvaran\nExec=viewer --ourselves %f\n"
                            "MimeType=application/pdf;application/vnd.oasis.opendocument.text;\n"));
    const QString associations = m_world->path(u"config/mimeapps.list"_s);
    const QByteArray before = readFile(associations);
    // For PDF our entry comes first and the viewer second, so the search has to step over the
    // first. The text document type lists nobody but us.
    QVERIFY(writeFile(associations, "[Default Applications]\napplication/pdf=com.mendrel.Tolvaran.desktop;org.example.Viewer.desktop\n"
                                    "application/vnd.oasis.opendocument.text=com.mendrel.Tolvaran.desktop\n"));

    const QString job = m_world->job(u"home/Documents"_s, u"preview.pdf"_s);
    OpenFileProcessor preview;
    preview.setConfig({{u"appid"_s, u"com.apple.Preview"_s}});
    QVERIFY(preview.processFile(job));
    // value(0) gives an empty string while there is no record yet, where first() would need a list
    // with an entry.
    QTRY_COMPARE(m_world->argumentsOf(u"viewer"_s).value(0), u"--new-window"_s);
    m_world->forget(u"viewer"_s);
    OpenFileProcessor byDefault;
    QVERIFY(byDefault.processFile(job));
    QTRY_COMPARE(m_world->argumentsOf(u"viewer"_s).value(0), u"--new-window"_s);
    // xdg-open follows the same associations and could lead back to our own entry, so the viewer
    // must be started directly here.
    QVERIFY(m_world->argumentsOf(u"xdg-open"_s).isEmpty());

    // Nobody else opens it: the alert, and nothing is started.
    m_world->forget(u"viewer"_s);
    const QString essay = m_world->job(u"home/Documents"_s, u"essay.odt"_s);
    OpenFileProcessor onlyUs;
    onlyUs.setConfig({{u"appid"_s, u"com.mendrel.Tolvaran"_s}});
    QVERIFY(!onlyUs.processFile(essay));
    QCOMPARE(m_port->alerts, QStringList {u"No application to open \"essay.odt\" is installed."_s});
    // A launch that must not happen cannot be polled for. The pause gives a wrongly started
    // program time to leave a record.
    QTest::qWait(300);
    QVERIFY(m_world->argumentsOf(u"viewer"_s).isEmpty());
    QVERIFY(m_world->argumentsOf(u"xdg-open"_s).isEmpty());

    // The association list and the entry belong to the whole class, so they are put back for the
    // tests that follow.
    QVERIFY(writeFile(associations, before));
    QVERIFY(QFile::remove(ours));
}

void Test_openfileprocessor::passingLocations_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("passing");
    QTest::newRow("/tmp") << u"/tmp/a.pdf"_s << true;
    QTest::newRow("/var") << u"/var/lib/x/a.pdf"_s << true;
    // The comparison must stop at a folder boundary; sharing the first letters with /tmp is not
    // enough.
    QTest::newRow("/tmpfiles is not /tmp") << u"/tmpfiles/a.pdf"_s << false;
    QTest::newRow("/usr/share") << u"/usr/share/doc/a.pdf"_s << false;
    // The path has to be cleaned before it is judged: "/tmp/../usr/a.pdf" is really "/usr/a.pdf".
    QTest::newRow("dot-dot out of /tmp") << u"/tmp/../usr/a.pdf"_s << false;
}

void Test_openfileprocessor::passingLocations()
{
    QFETCH(QString, path);
    QFETCH(bool, passing);
    QCOMPARE(OpenFileProcessor::liesInPassingLocation(path), passing);
    // Both folders lie in the same test world and only the spool counts as passing, so its place
    // below /tmp or /var cannot be the reason.
    QVERIFY(OpenFileProcessor::liesInPassingLocation(m_world->path(u"shared/tolvaran_spool/job"_s)));
    QVERIFY(!OpenFileProcessor::liesInPassingLocation(m_world->path(u"home/job"_s)));
}

QTEST_GUILESS_MAIN(Test_openfileprocessor)
#include "tst_openfileprocessor.moc"
