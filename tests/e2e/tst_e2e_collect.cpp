/*
 * Sends titled PDFs through the spool to a folder destination that collects them, and checks that
 * they are held, listed, reordered and finally joined into one PDF. Each test starts from a fresh
 * world made by init(); startWithBinder() then starts the program and imports the destination, and
 * writePdfJob() fills the spool until a --trigger run hands the jobs over. What the program holds
 * is read back over D-Bus, while listing, history and delivery also go through its command line.
 * The second test kills the program in between and goes on in the same world, so the held jobs
 * must outlive the process.
 */
#include <QtTest>

#include "e2edestinations.h"
#include "e2efixture.h"
#include "support/textpdfs.h"

#include <QJsonObject>

#include <memory>

using namespace e2e_destinations;
using namespace Qt::StringLiterals;

namespace {

// An upper limit for each wait, not a delay: the polls end as soon as their condition holds.
constexpr int kWaitMs = 60000;

// The titles a destination holds, in order; empty when it holds nothing.
QStringList collectedTitles(const E2EWorld &world, const QString &destination)
{
    // Titles are appended in the order the program reports them, so comparing the list also checks
    // the order of the documents.
    QStringList titles;
    for (const QJsonValue &value : listOf(world, u"ListCollected"_s)) {
        if (value.toObject().value(u"destination"_s).toString() != destination)
            continue;
        for (const QJsonValue &document : value.toObject().value(u"documents"_s).toArray())
            titles << document.toObject().value(u"title"_s).toString();
    }
    return titles;
}

// Walks the same reply in the same order as collectedTitles(), so the id at an index belongs to
// the title at that index.
QStringList collectedIds(const E2EWorld &world, const QString &destination)
{
    QStringList ids;
    for (const QJsonValue &value : listOf(world, u"ListCollected"_s)) {
        if (value.toObject().value(u"destination"_s).toString() == destination) {
            for (const QJsonValue &document : value.toObject().value(u"documents"_s).toArray())
                ids << document.toObject().value(u"id"_s).toString();
        }
    }
    return ids;
}

} // namespace

class Test_e2e_collect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void jobsAreCollectedReorderedAndDeliveredAsOnePdf();
    void aCollectionSurvivesAKilledProgram();

private:
    // The test never makes this folder itself; it has to appear with the first delivery.
    QString binder() const { return m_world->desktopDir() + u"/Binder"_s; }
    // Writes a spool job of one page per word for the binder, titled.
    bool writePdfJob(const QString &title, const QStringList &pages) const;
    bool startWithBinder();
    int tolvaran(const QStringList &arguments, QByteArray *output = nullptr) { return m_world->runProgram(arguments, output); }

    std::unique_ptr<E2EWorld> m_world;
};

void Test_e2e_collect::init()
{
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
}

void Test_e2e_collect::cleanup()
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    // The program is ended while its world still exists, and the result is checked last so that a
    // failure cannot skip the reset.
    const QString problem = m_world->finishInstances();
    m_world.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

bool Test_e2e_collect::writePdfJob(const QString &title, const QStringList &pages) const
{
    // The PDF is written first and its .info file, named after it, second; if the PDF fails the
    // info is not written. Callers run --trigger once both are there.
    const QString job = m_world->spoolDir() + u"/"_s + jobName(title + u".pdf"_s);
    return test_support::writeTextPdf(job, pages)
        && test_support::writeFile(job + u".info"_s, infoFor(title, u"binder"_s));
}

bool Test_e2e_collect::startWithBinder()
{
    // The collect setting is what makes this folder destination hold its jobs instead of writing
    // each one out.
    return m_world->startInstance()
        && importDestinations(*m_world, {{u"binder"_s, u"F"_s, {{u"output_dir"_s, folderUrl(binder())}, {u"collect"_s, true}}}}) == 0;
}

void Test_e2e_collect::jobsAreCollectedReorderedAndDeliveredAsOnePdf()
{
    E2EWorld &world = *m_world;
    QVERIFY(startWithBinder());
    QVERIFY(writePdfJob(u"Agenda"_s, {u"Agenda"_s}));
    QVERIFY(writePdfJob(u"Budget"_s, {u"BudgetOne"_s, u"BudgetTwo"_s}));
    QVERIFY(writePdfJob(u"Closing"_s, {u"Closing"_s}));
    QCOMPARE(tolvaran({u"--trigger"_s}), 0);

    QTRY_COMPARE_WITH_TIMEOUT(collectedTitles(world, u"binder"_s), (QStringList {u"Agenda"_s, u"Budget"_s, u"Closing"_s}), kWaitMs);
    // An empty spool together with the missing folder below shows that the jobs have moved into
    // the collection and not yet to the destination.
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);
    QVERIFY(!QFileInfo::exists(binder()));
    QByteArray listed;
    QCOMPARE(tolvaran({u"collected"_s}, &listed), 0);
    // Four pages in three documents: Agenda has 1, Budget 2 and Closing 1.
    QCOMPARE(listed, QByteArray("binder\t4\t3\tbinder\n"));
    QCOMPARE(listOf(world, u"ListCollected"_s).first().toObject().value(u"summary"_s).toString(),
             u"Collected: 4 pages in 3 documents"_s);

    // The ids stand for Agenda, Budget and Closing, so the order 1, 2, 0 asks for Budget, Closing,
    // Agenda.
    const QStringList ids = collectedIds(world, u"binder"_s);
    QCOMPARE(callDeliveries(world, u"ReorderCollected"_s, {u"binder"_s, QStringList {ids.at(1), ids.at(2), ids.at(0)}}).type(),
             QDBusMessage::ReplyMessage);
    // An order that leaves one out is refused.
    QCOMPARE(callDeliveries(world, u"ReorderCollected"_s, {u"binder"_s, QStringList {ids.at(0)}}).type(), QDBusMessage::ErrorMessage);
    // Read after the refused call as well, so it also shows that a refusal leaves the earlier
    // order alone.
    QCOMPARE(collectedTitles(world, u"binder"_s), (QStringList {u"Budget"_s, u"Closing"_s, u"Agenda"_s}));

    QByteArray delivered;
    QCOMPARE(tolvaran({u"deliver-collected"_s, u"binder"_s}, &delivered), 0);
    // The joined file takes its name and title from the document that is now first, not from the
    // one collected first.
    const QString joined = binder() + u"/Budget.pdf"_s;
    QCOMPARE(delivered, (joined + u"\n"_s).toUtf8());
    QCOMPARE(test_support::pdfInfoField(joined, u"Pages"_s), u"4"_s);
    QCOMPARE(test_support::pdfInfoField(joined, u"Title"_s), u"Budget"_s);
    QCOMPARE(test_support::pdfPageTexts(joined), (QStringList {u"BudgetOne"_s, u"BudgetTwo"_s, u"Closing"_s, u"Agenda"_s}));
    QCOMPARE(QDir(binder()).entryList(QDir::Files), QStringList {u"Budget.pdf"_s});
    QVERIFY(listOf(world, u"ListCollected"_s).isEmpty());

    // The delivery is in the history; the jobs held were no deliveries of their own.
    QByteArray history;
    QCOMPARE(tolvaran({u"history"_s}, &history), 0);
    // An empty history would also split into one line, an empty one; the check of the line's
    // ending below rules that out.
    const QList<QByteArray> lines = history.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.constFirst().endsWith((u"\tbinder\tBudget\t"_s + joined).toUtf8()), history.constData());
    // Nothing more to deliver is an error.
    QCOMPARE(tolvaran({u"deliver-collected"_s, u"binder"_s}), 1);

    // Delivered again from the history, to another destination: a copy goes, the first stays.
    const qint64 entry = listOf(world, u"ListHistory"_s).first().toObject().value(u"id"_s).toInteger();
    QCOMPARE(callDeliveries(world, u"DeliverAgain"_s, {entry, u"copy_to_desktop"_s}).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {u"Budget.pdf"_s}, kWaitMs);
    QCOMPARE(test_support::readFile(world.desktopDir() + u"/Budget.pdf"_s), test_support::readFile(joined));
    QVERIFY(QFileInfo::exists(joined));
    // An id 1000 above the newest known entry stands for one that is not in the history.
    QCOMPARE(callDeliveries(world, u"DeliverAgain"_s, {entry + 1000, u"copy_to_desktop"_s}).type(), QDBusMessage::ErrorMessage);
}

void Test_e2e_collect::aCollectionSurvivesAKilledProgram()
{
    E2EWorld &world = *m_world;
    QVERIFY(startWithBinder());
    QVERIFY(writePdfJob(u"First"_s, {u"First"_s}));
    QVERIFY(writePdfJob(u"Second"_s, {u"Second"_s}));
    QCOMPARE(tolvaran({u"--trigger"_s}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(collectedTitles(world, u"binder"_s), (QStringList {u"First"_s, u"Second"_s}), kWaitMs);
    // The spool must be empty before the kill: a job still lying there could be collected anew
    // after the restart and hide a loss.
    QTRY_VERIFY_WITH_TIMEOUT(world.spoolEntries().isEmpty(), kWaitMs);

    // On Unix kill() sends SIGKILL, so the program gets no chance to save anything on its way out.
    world.instance().kill();
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    // Started again in the same world. The comparison below does not poll, so the collection has
    // to be back by the time startInstance() returns.
    QVERIFY(world.startInstance());
    // Held as they were, once each; a job that comes after joins them.
    QCOMPARE(collectedTitles(world, u"binder"_s), (QStringList {u"First"_s, u"Second"_s}));
    QVERIFY(writePdfJob(u"Third"_s, {u"Third"_s}));
    QCOMPARE(tolvaran({u"--trigger"_s}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(collectedTitles(world, u"binder"_s), (QStringList {u"First"_s, u"Second"_s, u"Third"_s}), kWaitMs);

    QByteArray delivered;
    // The given title replaces that of the first document: the file is All three.pdf and not
    // First.pdf.
    QCOMPARE(tolvaran({u"deliver-collected"_s, u"binder"_s, u"--title"_s, u"All three"_s}, &delivered), 0);
    const QString joined = binder() + u"/All three.pdf"_s;
    QCOMPARE(delivered, (joined + u"\n"_s).toUtf8());
    QCOMPARE(test_support::pdfPageTexts(joined), (QStringList {u"First"_s, u"Second"_s, u"Third"_s}));
}

QTEST_MAIN(Test_e2e_collect)
#include "tst_e2e_collect.moc"
