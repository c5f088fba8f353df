/*
 * Drives the collecting of spool jobs for a destination and their delivery as one joined PDF. For
 * each test, init builds a Collections over a folder in the fresh work folder, a CollectedDelivery
 * on top of it, and a collector that passes the job loop's requests to Collections::add. Tests
 * then push jobs through processPDFFiles and compare the collection, the reports gathered from
 * jobFinished and the files in the output folder. The last few call add directly, without the
 * spool, to pin down how copies are named, recognised and reordered.
 */
#include "intake/collecteddelivery.h"
#include "intake/collection.h"

#include "intakefixture.h"
#include "support/textpdfs.h"

#include <QSignalSpy>

using namespace intake_test;
using namespace Qt::StringLiterals;

namespace {

// Serves both as the destination's record id and as the NAME value in a job's information file,
// which is how a job written here reaches the destination.
const QString binder = u"binder"_s;

// A spool job of one page per word, for the destination, titled.
QString writePdfJob(const QString &title, const QStringList &pages, const QString &destination = binder, bool damaged = false)
{
    // The title is part of the file name, so two jobs waiting at the same time need different
    // titles.
    const QString path = inSpool(mine(title + u".pdf"_s));
    if (damaged)
        test_support::writeTruncatedPdf(path, pages);
    else
        test_support::writeTextPdf(path, pages);
    // JOBID carries the page count, so a two-page job has JOBID=2 and can be recognised later in
    // the held context. An empty destination leaves the NAME value blank.
    writeFile(path + u".info"_s, u"NAME=%1\nTITLE=%2\nJOBID=%3\n"_s.arg(destination, title).arg(pages.size()).toUtf8());
    return path;
}

// Keeps the collection's order, so comparing the result checks the sequence as well as the
// content.
QStringList titlesOf(const Collection &collection)
{
    QStringList titles;
    for (const CollectedDocument &document : collection.documents)
        titles << document.title;
    return titles;
}

QStringList idsOf(const Collection &collection)
{
    QStringList ids;
    for (const CollectedDocument &document : collection.documents)
        ids << document.id;
    return ids;
}

} // namespace

// Qt Test calls init and cleanup around each test and each data row on this one object. What the
// members hold is therefore rebuilt or cleared in init; only the root folder in m_world lasts for
// the whole case.
class Test_collection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobsAreCollectedReorderedAndDeliveredAsOne();
    void aDamagedDocumentIsLeftOutAndStaysCollected();
    void theChoosersCollectHoldsTheBatch();
    void aPostScriptJobIsDeliveredAsItIs();
    void aFailedDeliveryKeepsTheCollection();
    void aTitleAskedForNamesTheJoinedDocument();
    void aJobCollectedTwiceIsHeldOnce();
    void copiesTheIndexNeverTookGo();
    void reorderTakesOnlyTheDocumentsThemselves_data();
    void reorderTakesOnlyTheDocumentsThemselves();

private:
    Intake &intake() const { return m_world.intake(); }
    // Nothing in the setup creates this folder, so its absence shows that no delivery has taken
    // place.
    QString output() const { return m_world.work() + u"/Binder"_s; }
    QString collected() const { return m_world.work() + u"/Collected"_s; }
    DestinationItem *addBinder(bool collect);

    IntakeWorld m_world;
    std::unique_ptr<Collections> m_collections;
    std::unique_ptr<CollectedDelivery> m_delivery;
    QList<DeliveryReport> m_reports;
};

void Test_collection::initTestCase()
{
    QVERIFY(m_world.startCase());
}

void Test_collection::init()
{
    // Has to come first: collected() and intake() dereference pointers that startTest fills.
    QVERIFY(m_world.startTest());
    m_collections = std::make_unique<Collections>(collected());
    m_delivery = std::make_unique<CollectedDelivery>(*m_collections, [this] { return intake().context(); });
    // The lambda looks up m_collections when a job arrives, and the answer of add goes back to the
    // job loop. The request brings its own copying function, which add is given instead of having
    // to know how a spool file is read.
    intake().jobLoop.setJobCollector([this](const JobLoop::CollectRequest &request) {
        return m_collections->add(request.destinationId, request.path, request.context, request.copyTo);
    });
    m_reports.clear();
    // The connection goes away with the job loop in endTest, so reports are not recorded twice in
    // later tests.
    connect(&intake().jobLoop, &JobLoop::jobFinished, this, [this](const DeliveryReport &report) { m_reports << report; });
}

// Takes things down in the reverse of init: the delivery was built on the collections, and both
// use the work folder that endTest removes.
void Test_collection::cleanup()
{
    m_delivery.reset();
    m_collections.reset();
    m_world.endTest();
}

// Starts from the configuration addFolderDestination has set, because setConfig is given the whole
// map and output_dir has to stay in it. Without collect the key is left out, not set to false.
DestinationItem *Test_collection::addBinder(bool collect)
{
    DestinationItem *record = intake().addFolderDestination(binder, u"Binder"_s, output());
    QVariantMap config = record->config();
    if (collect)
        config.insert(u"collect"_s, true);
    record->setConfig(config);
    return record;
}

void Test_collection::jobsAreCollectedReorderedAndDeliveredAsOne()
{
    addBinder(true);
    QSignalSpy changed(m_collections.get(), &Collections::changed);
    // One, two and one pages: the 4 pages in 3 documents of the summary below.
    const QStringList jobs = {writePdfJob(u"Agenda"_s, {u"Agenda"_s}), writePdfJob(u"Budget"_s, {u"Budget1"_s, u"Budget2"_s}),
                              writePdfJob(u"Closing"_s, {u"Closing"_s})};
    QVERIFY(intake().jobLoop.processPDFFiles(jobs));

    // Held, not delivered; gone from the spool as delivered jobs go.
    QVERIFY(namesIn(spoolDirectory()).isEmpty());
    QVERIFY(!QFileInfo::exists(output()));
    // One signal and one report for each job, although the three were handed over in a single
    // call.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(m_reports.size(), 3);
    for (const DeliveryReport &report : std::as_const(m_reports)) {
        QCOMPARE(report.result, DeliveryReport::Result::Collected);
        QCOMPARE(report.destinationId, binder);
        QCOMPARE(report.destinationName, u"Binder"_s);
    }
    Collection held = m_collections->collection(binder);
    QCOMPARE(titlesOf(held), (QStringList {u"Agenda"_s, u"Budget"_s, u"Closing"_s}));
    QCOMPARE(held.summary(), u"Collected: 4 pages in 3 documents"_s);
    QCOMPARE(m_collections->all().size(), 1);
    // The job's own information travels with it.
    QCOMPARE(held.documents.at(1).context.value(u"JOBID"_s).toString(), u"2"_s);

    // What was held survives the program: another reader of the folder finds it as it was.
    const QStringList ids = idsOf(held);
    QVERIFY(Collections(collected()).reorder(binder, {ids.at(2), ids.at(0), ids.at(1)}));
    // The order was changed through the other object, yet this one answers with it: ids 2, 0, 1
    // give Closing, Agenda, Budget.
    held = m_collections->collection(binder);
    QCOMPARE(titlesOf(held), (QStringList {u"Closing"_s, u"Agenda"_s, u"Budget"_s}));

    // No title is passed, so the joined document takes that of the first one held. After the
    // reordering this is Closing, which the pattern "%t.pdf" turns into Closing.pdf.
    const DeliveryReport report = m_delivery->deliver(binder);
    QCOMPARE(report.result, DeliveryReport::Result::Delivered);
    const QString joined = output() + u"/Closing.pdf"_s;
    QCOMPARE(report.resultPath, joined);
    QCOMPARE(namesIn(output()), QStringList {u"Closing.pdf"_s});
    // Pages follow the new order of the documents, and the two pages of Budget stay together.
    QCOMPARE(test_support::pdfPageTexts(joined), (QStringList {u"Closing"_s, u"Agenda"_s, u"Budget1"_s, u"Budget2"_s}));
    QCOMPARE(test_support::pdfInfoField(joined, u"Title"_s), u"Closing"_s);
    QVERIFY(m_collections->collection(binder).isEmpty());
    // An emptied collection is no longer listed at all.
    QVERIFY(m_collections->all().isEmpty());
    QVERIFY(intake().port.alerts.isEmpty());
}

void Test_collection::aDamagedDocumentIsLeftOutAndStaysCollected()
{
    addBinder(true);
    QVERIFY(intake().jobLoop.processPDFFiles({writePdfJob(u"Good one"_s, {u"One"_s}),
                                              writePdfJob(u"Broken"_s, {u"Lost"_s}, binder, true),
                                              writePdfJob(u"Good two"_s, {u"Two"_s})}));
    // The damaged job is accepted and counted as a document but adds no pages: 1 + 0 + 1.
    QCOMPARE(m_collections->collection(binder).summary(), u"Collected: 2 pages in 3 documents"_s);

    const DeliveryReport report = m_delivery->deliver(binder);
    // Leaving a document out does not make the delivery fail; the alert below is what tells the
    // user.
    QCOMPARE(report.result, DeliveryReport::Result::Delivered);
    QCOMPARE(test_support::pdfPageTexts(report.resultPath), (QStringList {u"One"_s, u"Two"_s}));
    QCOMPARE(intake().port.alerts.size(), 1);
    QVERIFY2(intake().port.alerts.constFirst().startsWith(u"Some collected documents were left out\n“Broken” could not be read"_s),
             qPrintable(intake().port.alerts.constFirst()));
    // The damaged one is not lost: it stays until the user discards it.
    QCOMPARE(titlesOf(m_collections->collection(binder)), QStringList {u"Broken"_s});
    m_collections->discard(binder);
    QVERIFY(m_collections->collection(binder).isEmpty());
    // Discarding leaves neither the copy nor a folder for the destination behind; namesIn would
    // show hidden leftovers too.
    QVERIFY(namesIn(collected()).isEmpty());
}

void Test_collection::theChoosersCollectHoldsTheBatch()
{
    // The destination does not collect by itself, so only the chooser's answer can cause the jobs
    // to be held.
    addBinder(false);
    intake().port.destinationAnswers.enqueue(DestinationChoice::chosenToCollect(binder));
    // The null destination writes an empty NAME, which sends both jobs to the chooser.
    const QStringList jobs = {writePdfJob(u"One"_s, {u"One"_s}, QString()), writePdfJob(u"Two"_s, {u"Two"_s}, QString())};
    QVERIFY(intake().jobLoop.processPDFFiles(jobs));
    // One answer is queued and one request made: it covers both jobs of the call.
    QCOMPARE(intake().port.chooserRequests, 1);
    QCOMPARE(titlesOf(m_collections->collection(binder)), (QStringList {u"One"_s, u"Two"_s}));
    QVERIFY(!QFileInfo::exists(output()));

    // A job that names the destination itself is delivered as the destination says.
    QVERIFY(intake().jobLoop.processPDFFiles({writePdfJob(u"Three"_s, {u"Three"_s})}));
    // Only the third job is here; the two collected before are not swept along by a direct
    // delivery.
    QCOMPARE(namesIn(output()), QStringList {u"Three.pdf"_s});
}

// A destination set to collect still delivers a PostScript job at once instead of holding it for
// joining.
void Test_collection::aPostScriptJobIsDeliveredAsItIs()
{
    addBinder(true);
    const QString job = writeJob(mine(u"Poster.ps"_s), "NAME=binder\nTITLE=Poster\n");
    QVERIFY(intake().jobLoop.processPDFFiles({job}));
    // Under its own extension: its bytes are PostScript, whatever the pattern's ".pdf" says.
    QCOMPARE(namesIn(output()), QStringList {u"Poster.ps"_s});
    QVERIFY(m_collections->collection(binder).isEmpty());
}

void Test_collection::aFailedDeliveryKeepsTheCollection()
{
    addBinder(true);
    QVERIFY(intake().jobLoop.processPDFFiles({writePdfJob(u"Agenda"_s, {u"Agenda"_s})}));
    // A file where the destination's folder should be.
    QVERIFY(writeFile(output(), "not a folder"));
    // Keeps the log lines of the expected failure out of the test output.
    LogCapture log;
    const DeliveryReport report = m_delivery->deliver(binder);
    QCOMPARE(report.result, DeliveryReport::Result::Failed);
    QVERIFY(!report.failure.isEmpty());
    QCOMPARE(titlesOf(m_collections->collection(binder)), QStringList {u"Agenda"_s});
    // The notification names the collection by its first document's title, as a joined file would
    // be named.
    QCOMPARE(intake().port.notifications.constLast(),
             (QPair<QString, QString> {u"Delivery failed"_s, u"\"Agenda\": delivery failed. The documents stay collected."_s}));

    QVERIFY(QFile::remove(output()));
    // With the obstacle gone the same collection goes out without being collected again, which
    // shows the failed attempt used up nothing.
    QCOMPARE(m_delivery->deliver(binder).result, DeliveryReport::Result::Delivered);
    QCOMPARE(namesIn(output()), QStringList {u"Agenda.pdf"_s});
}

void Test_collection::aTitleAskedForNamesTheJoinedDocument()
{
    addBinder(true);
    QVERIFY(intake().jobLoop.processPDFFiles({writePdfJob(u"Agenda"_s, {u"Agenda"_s}), writePdfJob(u"Budget"_s, {u"Budget"_s})}));
    const DeliveryReport report = m_delivery->deliver(binder, u"  Board: March  "_s);
    // Outer spaces are trimmed from the title. The file name then has ";" for ":", while the
    // report and the PDF's Title field keep the colon.
    QCOMPARE(report.title, u"Board: March"_s);
    QCOMPARE(namesIn(output()), QStringList {u"Board; March.pdf"_s});
    QCOMPARE(test_support::pdfInfoField(report.resultPath, u"Title"_s), u"Board: March"_s);
    // The first delivery emptied the collection, and delivering an empty one is reported as
    // NotDelivered, not as Failed.
    QCOMPARE(m_delivery->deliver(binder).result, DeliveryReport::Result::NotDelivered);
}

void Test_collection::aJobCollectedTwiceIsHeldOnce()
{
    const QString source = m_world.work() + u"/again.pdf"_s;
    QVERIFY(test_support::writeTextPdf(source, {u"Again"_s}));
    // Stands in for the job loop's copyTo: gets the target path and tells whether the copy worked.
    // QFile::copy refuses to overwrite, so a target that exists already makes it return false.
    const auto copy = [&source](const QString &target) { return QFile::copy(source, target); };
    QVERIFY(m_collections->add(binder, source, {{u"TITLE"_s, u"Again"_s}}, copy));
    // A repeat also returns true, since the job is held either way; only the count shows that
    // nothing was added.
    QVERIFY(m_collections->add(binder, source, {{u"TITLE"_s, u"Again"_s}}, copy));
    QCOMPARE(m_collections->collection(binder).documents.size(), 1);
    // The same name with other bytes is another job.
    QVERIFY(test_support::writeTextPdf(source, {u"Changed"_s}));
    QVERIFY(m_collections->add(binder, source, {{u"TITLE"_s, u"Again"_s}}, copy));
    QCOMPARE(m_collections->collection(binder).documents.size(), 2);
    // Two copies and the index. The section call cuts the file name off the path, leaving the
    // folder.
    QCOMPARE(namesIn(m_collections->collection(binder).documents.constFirst().path.section(u'/', 0, -2)).size(), 3);
}

void Test_collection::copiesTheIndexNeverTookGo()
{
    const QString source = m_world.work() + u"/one.pdf"_s;
    QVERIFY(test_support::writeTextPdf(source, {u"One"_s}));
    const auto copy = [&source](const QString &target) { return QFile::copy(source, target); };
    QVERIFY(m_collections->add(binder, source, {{u"TITLE"_s, u"One"_s}}, copy));
    QCOMPARE(m_collections->collection(binder).summary(), u"Collected: 1 page in 1 document"_s);
    const QString folder = m_collections->collection(binder).documents.constFirst().path.section(u'/', 0, -2);
    // A copy a crash left before the index named it.
    QVERIFY(writeFile(folder + u"/0002.pdf"_s, "half a copy"));
    // Reading goes by the index, so the stray file does not show up as a document.
    QCOMPARE(m_collections->collection(binder).documents.size(), 1);
    LogCapture log;
    // The next free name is 0002.pdf, where the stray lies. As copy will not overwrite, add can
    // succeed only if the stray is removed first. The path is just a word here; the bytes come
    // from copy.
    QVERIFY(m_collections->add(binder, u"two"_s, {{u"TITLE"_s, u"Two"_s}}, copy));
    QCOMPARE(log.count(QRegularExpression(u"0002.pdf, a collected copy its index never took"_s)), 1);
    QCOMPARE(namesIn(folder), (QStringList {u"0001.pdf"_s, u"0002.pdf"_s, u"index.json"_s}));
    QCOMPARE(titlesOf(m_collections->collection(binder)), (QStringList {u"One"_s, u"Two"_s}));
}

// The documents will be 0001.pdf to 0003.pdf. Three of the rows have exactly three entries, so
// comparing the number of ids would not be enough to refuse them; an order has to name each
// document exactly once.
void Test_collection::reorderTakesOnlyTheDocumentsThemselves_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("one missing") << QStringList {u"0002.pdf"_s, u"0001.pdf"_s};
    QTest::newRow("one twice") << QStringList {u"0001.pdf"_s, u"0001.pdf"_s, u"0002.pdf"_s};
    QTest::newRow("an unknown one") << QStringList {u"0001.pdf"_s, u"0002.pdf"_s, u"0009.pdf"_s};
    QTest::newRow("a path") << QStringList {u"0001.pdf"_s, u"0002.pdf"_s, u"../../index.json"_s};
    QTest::newRow("none") << QStringList {};
}

void Test_collection::reorderTakesOnlyTheDocumentsThemselves()
{
    QFETCH(QStringList, ids);
    const QString source = m_world.work() + u"/doc.pdf"_s;
    QVERIFY(test_support::writeTextPdf(source, {u"Doc"_s}));
    for (const QString &title : {u"A"_s, u"B"_s, u"C"_s}) {
        // All three share the same bytes, but each is added under a different path, so none is
        // taken for a repeat and the ids run up to 0003.pdf.
        QVERIFY(m_collections->add(binder, title, {{u"TITLE"_s, title}},
                                   [&source](const QString &target) { return QFile::copy(source, target); }));
    }
    QVERIFY(!m_collections->reorder(binder, ids));
    QCOMPARE(titlesOf(m_collections->collection(binder)), (QStringList {u"A"_s, u"B"_s, u"C"_s}));
    // A destination with no collection is refused as well, even for an id that exists elsewhere.
    QVERIFY(!m_collections->reorder(u"elsewhere"_s, {u"0001.pdf"_s}));
}

// The class is defined in a source file, so its moc output has to be included below it.
QTEST_MAIN(Test_collection)
#include "tst_collection.moc"
