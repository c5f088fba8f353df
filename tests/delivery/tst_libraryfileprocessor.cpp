/*
 * Checks that documents reach the folder of a book or music library, or the calibre command when
 * that is installed. The processor first gives the file its final name in a temporary folder and
 * then hands it to the library, so the tests look at two places: the result file and the copy in
 * the library. Each test creates its own messages port, because there is no common setup before a
 * test; the cleanup drops it and removes the calibre script.
 */
#include "delivery/libraryfileprocessor.h"

#include "deliveryfixture.h"
#include "support/scriptedmessagesport.h"

#include <QRegularExpression>

#include <memory>

using namespace delivery_test;
using namespace Qt::StringLiterals;

namespace {

// Returns the common base class so that one test body can serve both libraries. Any kind other
// than "books" gives the music one.
std::unique_ptr<CopyFileProcessor> libraryProcessor(const QString &kind)
{
    if (kind == u"books"_s)
        return std::make_unique<iBooksFileProcessor>();
    return std::make_unique<iTunesFileProcessor>();
}

} // namespace

class Test_libraryfileprocessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void deliversIntoTheLibraryFolder_data();
    void deliversIntoTheLibraryFolder();
    void calibreTakesBooksWhenInstalled();
    void aLibraryThatRefusesTheFileFailsTheDelivery();

private:
    std::unique_ptr<DeliveryWorld> m_world;
    std::unique_ptr<ScriptedMessagesPort> m_port;
};

void Test_libraryfileprocessor::initTestCase()
{
    m_world = std::make_unique<DeliveryWorld>();
    QVERIFY(m_world->isValid());
    // Looks at the real system, not at the test world. Skipping in initTestCase() skips the whole
    // class, because an installed calibre would take the books before they reach the folders.
    if (QFileInfo::exists(u"/usr/bin/calibredb"_s))
        QSKIP("calibre is installed here; the library folders are its fallback");
}

void Test_libraryfileprocessor::cleanup()
{
    m_port.reset();
    m_world->removeTool(u"calibredb"_s);
}

void Test_libraryfileprocessor::deliversIntoTheLibraryFolder_data()
{
    QTest::addColumn<QString>("kind");
    // A variant can tell two cases apart: an invalid one leaves the setting out, while one with an
    // empty string sets it to nothing. Both must end in "Unknown".
    QTest::addColumn<QVariant>("author");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("banner");
    QTest::newRow("books, no author") << u"books"_s << QVariant() << u"home/Documents/Books/Unknown"_s
                                      << u"PDF sent to the Books app"_s;
    QTest::newRow("books, empty author") << u"books"_s << QVariant(QString()) << u"home/Documents/Books/Unknown"_s
                                         << u"PDF sent to the Books app"_s;
    QTest::newRow("music, an author") << u"music"_s << QVariant(u"Ann O'Neil"_s) << u"home/Music/Ann O'Neil"_s
                                      << u"File synchronized with iTunes"_s;
    // The slashes become underscores, so "../x/y" turns into the single folder ".._x_y" and cannot
    // lead out of the library.
    QTest::newRow("an author that is a path") << u"books"_s << QVariant(u"../x/y"_s)
                                              << u"home/Documents/Books/.._x_y"_s << u"PDF sent to the Books app"_s;
}

void Test_libraryfileprocessor::deliversIntoTheLibraryFolder()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, author);
    QFETCH(QString, folder);
    QFETCH(QString, banner);
    m_port = std::make_unique<ScriptedMessagesPort>();
    // The two "Unknown" rows share a folder and a file name. Without the removal, the second could
    // find the copy left by the first.
    QVERIFY(QDir(m_world->path(folder)).removeRecursively());
    const QString job = m_world->job(u"jobs"_s, u"alice-D3F2UG-Quarterly report"_s, QTest::currentDataTag());

    std::unique_ptr<CopyFileProcessor> processor = libraryProcessor(kind);
    processor->setName_pattern(u"%t.pdf"_s);
    processor->setContext({{u"TITLE"_s, u"Quarterly report"_s}});
    QVariantMap config;
    if (author.isValid())
        config.insert(u"author_name"_s, author);
    processor->setConfig(config);
    QVERIFY(processor->processFile(job));

    // The file was named in a temporary folder and then went into the library.
    QVERIFY(!processor->resultFile().startsWith(m_world->home()));
    QCOMPARE(QFileInfo(processor->resultFile()).fileName(), u"Quarterly report.pdf"_s);
    // The folder comes from the author and the file name from the pattern, where "%t" stands for
    // the title in the context.
    const QString inLibrary = m_world->path(folder) + u"/Quarterly report.pdf"_s;
    QCOMPARE(readFile(inLibrary), readFile(job));
    QCOMPARE(m_port->notifications, (QList<QPair<QString, QString>> {{u"Tolvaran"_s, banner}}));
    // The success is told as a plain notification, not as a delivery that carries a file path.
    QVERIFY(m_port->deliveries.isEmpty());
    QVERIFY(m_port->alerts.isEmpty());
}

void Test_libraryfileprocessor::calibreTakesBooksWhenInstalled()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    // The script only has to be findable; it records its arguments and succeeds.
    m_world->addTool(u"calibredb"_s);
    const QString job = m_world->job(u"jobs"_s, u"novel.pdf"_s);
    iBooksFileProcessor processor;
    processor.setConfig({{u"author_name"_s, u"-Jane"_s}});
    QVERIFY(processor.processFile(job));
    // "-Jane" looks like an option but follows "--authors" directly as its value, and "--" ends
    // the options before the file path.
    QCOMPARE(m_world->argumentsOf(u"calibredb"_s),
             (QStringList {u"add"_s, u"--authors"_s, u"-Jane"_s, u"--"_s, processor.resultFile()}));
    QCOMPARE(m_port->notifications.size(), 1);
}

void Test_libraryfileprocessor::aLibraryThatRefusesTheFileFailsTheDelivery()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    // A file where the author's folder should be: the library cannot take the document.
    QVERIFY(writeFile(m_world->path(u"home/Documents/Books/Blocked"_s), "not a folder"));
    const QString job = m_world->job(u"jobs"_s, u"blocked.pdf"_s);
    iBooksFileProcessor processor;
    processor.setConfig({{u"author_name"_s, u"Blocked"_s}});
    // The library's failure must show up as this warning, and processFile() must turn it into a
    // false result instead of reporting the earlier naming step as success.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^applescript error:"_s));
    QVERIFY(!processor.processFile(job));
    QVERIFY(m_port->notifications.isEmpty());
}

QTEST_GUILESS_MAIN(Test_libraryfileprocessor)
#include "tst_libraryfileprocessor.moc"
