/*
 * Tests page counting and joining of PDFs on small documents made on the spot in a temporary
 * folder. Each table row describes its inputs as short recipes, which makeInput turns into intact,
 * cut-off or plain-text files; the tests hand those paths to pdf_page_count or merge_pdfs and read
 * the joined file back. Inputs are named by their position in the row, so the indices a row lists
 * as left out can be turned back into paths.
 */
#include <QtTest>

#include "support/testfiles.h"
#include "support/textpdfs.h"
#include "workflows/pdfmerge.h"

#include <QTemporaryDir>

using namespace test_support;

namespace {

// How an input of a table row is made: "ok:Alpha,Beta" (a page per word), "cut:Alpha" (the same,
// cut off in the middle), "text" (no PDF at all).
QString makeInput(const QString &folder, int index, const QString &recipe)
{
    const QString path = QStringLiteral("%1/in%2.pdf").arg(folder).arg(index);
    const QString kind = recipe.section(QLatin1Char(':'), 0, 0);
    // For "ok:Bravo,Charlie" this gives two words and so two pages. The recipe "text" has no
    // colon, which leaves the list empty, and its branch below ignores it.
    const QStringList words = recipe.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (kind == QLatin1String("ok"))
        writeTextPdf(path, words);
    else if (kind == QLatin1String("cut"))
        writeTruncatedPdf(path, words);
    else
        writeFile(path, "just some text\n");
    return path;
}

} // namespace

class Test_pdfmerge : public QObject
{
    Q_OBJECT

private slots:
    void pageCount_data();
    void pageCount();
    void joinsInOrderLeavingDamagedOut_data();
    void joinsInOrderLeavingDamagedOut();
    void nothingReadableWritesNothing();
};

void Test_pdfmerge::pageCount_data()
{
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<int>("pages");
    QTest::newRow("three pages") << "ok:a,b,c" << 3;
    QTest::newRow("cut off") << "cut:a,b,c" << -1;
    QTest::newRow("not a PDF") << "text" << -1;
}

void Test_pdfmerge::pageCount()
{
    QFETCH(QString, recipe);
    QFETCH(int, pages);
    QTemporaryDir folder;
    QCOMPARE(pdf_page_count(makeInput(folder.path(), 0, recipe)), pages);
    // The folder holds only in0.pdf, so this name cannot exist. A missing file has to give -1,
    // just as a damaged one does.
    QCOMPARE(pdf_page_count(folder.filePath(QStringLiteral("missing.pdf"))), -1);
}

void Test_pdfmerge::joinsInOrderLeavingDamagedOut_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QList<int>>("leftOut");
    QTest::newRow("three documents") << QStringList {QStringLiteral("ok:Alpha"), QStringLiteral("ok:Bravo,Charlie"), QStringLiteral("ok:Delta")}
                                     << QStringList {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"), QStringLiteral("Delta")} << QList<int> {};
    QTest::newRow("a damaged one in the middle") << QStringList {QStringLiteral("ok:Alpha"), QStringLiteral("cut:Bravo,Charlie"), QStringLiteral("ok:Delta")}
                                                 << QStringList {QStringLiteral("Alpha"), QStringLiteral("Delta")} << QList<int> {1};
    QTest::newRow("not a PDF first") << QStringList {QStringLiteral("text"), QStringLiteral("ok:Echo")} << QStringList {QStringLiteral("Echo")} << QList<int> {0};
}

void Test_pdfmerge::joinsInOrderLeavingDamagedOut()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, pages);
    QFETCH(QList<int>, leftOut);
    QTemporaryDir folder;
    QStringList paths;
    for (qsizetype i = 0; i < inputs.size(); ++i)
        paths << makeInput(folder.path(), int(i), inputs.at(i));
    const QString output = folder.filePath(QStringLiteral("joined.pdf"));
    // With a file already in place, each row also proves that joining replaces an older output;
    // its text would fail the comparisons below.
    QVERIFY(writeFile(output, "an older file of that name"));

    const PdfMergeResult result = merge_pdfs(paths, output, QStringLiteral("Quarterly – Q3"));
    QVERIFY2(result.written, qPrintable(result.reason));
    // The row stores positions and merge_pdfs reports paths: {1} becomes the path that ends in
    // in1.pdf. The lists are compared in order, so left-out files must be reported in input order.
    QStringList expectedLeftOut;
    for (int index : leftOut)
        expectedLeftOut << paths.at(index);
    QCOMPARE(result.leftOut, expectedLeftOut);
    QCOMPARE(pdfPageTexts(output), pages);
    // The dash in the title is not ASCII, so this also checks that the title's encoding survives
    // the round trip.
    QCOMPARE(pdfInfoField(output, QStringLiteral("Title")), QStringLiteral("Quarterly – Q3"));
    // Nothing but the output is left beside it.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral(".tolvaran-join-*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void Test_pdfmerge::nothingReadableWritesNothing()
{
    QTemporaryDir folder;
    const QStringList paths = {makeInput(folder.path(), 0, QStringLiteral("cut:a")), makeInput(folder.path(), 1, QStringLiteral("text"))};
    const QString output = folder.filePath(QStringLiteral("joined.pdf"));
    const PdfMergeResult result = merge_pdfs(paths, output);
    QVERIFY(!result.written);
    // Neither input can be read, so the list of left-out files equals the whole input list. No
    // output may appear, not even an empty one.
    QCOMPARE(result.leftOut, paths);
    QVERIFY(!result.reason.isEmpty());
    QVERIFY(!QFile::exists(output));
}

QTEST_MAIN(Test_pdfmerge)
#include "tst_pdfmerge.moc"
