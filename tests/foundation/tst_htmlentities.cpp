/*
 * Checks the two HTML entity tables, the full one and its markup subset, and the lookup by
 * character code that reads them. The tests pin sizes, end rows and strict code order, then the
 * form of the names, and look up sampled codes through findHtmlEntity. The rows of a _data slot
 * feed the test slot of the same name, so a new case is a new row.
 */
#include "foundation/htmlentities.h"

#include <QSet>
#include <QtTest>

#include <algorithm>

namespace {

QString text(std::u16string_view v)
{
    return QStringView(v).toString();
}

// Looks for the first neighbouring pair whose codes fall or repeat; finding none means strict
// order. Codes 38, 39, 39 fail on the second pair, while an empty or one-row table passes.
bool strictlyAscending(std::span<const HtmlEntity> table)
{
    return std::adjacent_find(table.begin(), table.end(),
                              [](const HtmlEntity &a, const HtmlEntity &b) { return a.code >= b.code; })
        == table.end();
}

} // namespace

class Test_htmlentities : public QObject
{
    Q_OBJECT

private slots:
    void sizesAndBounds();
    void wellFormed();
    void fullTableHoldsEverySet_data();
    void fullTableHoldsEverySet();
    void markupTableIsPartOfFullTable();
    void markupOrder();
    void find_data();
    void find();
};

void Test_htmlentities::sizesAndBounds()
{
    const auto full = fullHtmlEntities();
    const auto markup = markupHtmlEntities();
    QCOMPARE(full.size(), 253u);
    QCOMPARE(markup.size(), 33u);
    QCOMPARE(text(full.front().entity), u"&quot;");
    QCOMPARE(full.front().code, u'"');
    QCOMPARE(text(full.back().entity), u"&diams;");
    QCOMPARE(int(full.back().code), 9830);
    // The lengths count the ampersand and the semicolon, so &thetasym; is 8 letters plus 2.
    const auto longest = std::max_element(full.begin(), full.end(), [](const HtmlEntity &a, const HtmlEntity &b) {
        return a.entity.size() < b.entity.size();
    });
    QCOMPARE(text(longest->entity), u"&thetasym;");
    QCOMPARE(longest->entity.size(), 10u);
    QVERIFY(strictlyAscending(full));
    QVERIFY(strictlyAscending(markup));
}

void Test_htmlentities::wellFormed()
{
    QSet<QString> names;
    for (const HtmlEntity &e : fullHtmlEntities()) {
        const QString entity = text(e.entity);
        // Four characters is the shortest form, as in &lt;. The check also comes first because
        // stripping both ends below needs a name of at least two characters.
        QVERIFY2(entity.size() >= 4 && entity.startsWith(u'&') && entity.endsWith(u';'), qPrintable(entity));
        // isLetterOrNumber accepts accented letters too, hence the separate limit of 128; digits
        // must pass because of names such as &there4;.
        for (const QChar c : QStringView(entity).sliced(1).chopped(1))
            QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128, qPrintable(entity));
        names.insert(entity);
    }
    // The set drops repeats, so a count equal to the table size shows that no name occurs twice.
    QCOMPARE(names.size(), 253);
}

void Test_htmlentities::fullTableHoldsEverySet_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<int>("code");
    // Ends and a sample of the middle of each set, so that a shifted run of rows shows.
    QTest::newRow("apostrophe") << "&apos;" << 39;
    QTest::newRow("Latin-1 first") << "&nbsp;" << 160;
    QTest::newRow("Latin-1 middle") << "&times;" << 215;
    QTest::newRow("Latin-1 eth") << "&ETH;" << 208;
    QTest::newRow("Latin-1 last") << "&yuml;" << 255;
    QTest::newRow("symbol first") << "&fnof;" << 402;
    QTest::newRow("Greek after the gap") << "&Sigma;" << 931;
    QTest::newRow("final sigma") << "&sigmaf;" << 962;
    QTest::newRow("Greek symbol") << "&piv;" << 982;
    QTest::newRow("letterlike") << "&alefsym;" << 8501;
    QTest::newRow("arrow") << "&crarr;" << 8629;
    QTest::newRow("double arrow") << "&hArr;" << 8660;
    QTest::newRow("math") << "&there4;" << 8756;
    QTest::newRow("technical") << "&rang;" << 9002;
    QTest::newRow("lozenge") << "&loz;" << 9674;
    QTest::newRow("special") << "&zwnj;" << 8204;
    QTest::newRow("special last") << "&euro;" << 8364;
}

void Test_htmlentities::fullTableHoldsEverySet()
{
    QFETCH(QString, entity);
    QFETCH(int, code);
    const HtmlEntity *found = findHtmlEntity(fullHtmlEntities(), char16_t(code));
    QVERIFY(found);
    QCOMPARE(text(found->entity), entity);
}

void Test_htmlentities::markupTableIsPartOfFullTable()
{
    for (const HtmlEntity &m : markupHtmlEntities()) {
        const HtmlEntity *f = findHtmlEntity(fullHtmlEntities(), m.code);
        QVERIFY2(f, qPrintable(text(m.entity)));
        QCOMPARE(text(f->entity), text(m.entity));
    }
}

void Test_htmlentities::markupOrder()
{
    // Markup is what must be escaped in any page; accented letters are not in it.
    const auto markup = markupHtmlEntities();
    QCOMPARE(text(markup[0].entity), u"&quot;");
    QCOMPARE(text(markup[2].entity), u"&apos;");
    QCOMPARE(text(markup[5].entity), u"&OElig;");
    QCOMPARE(text(markup[32].entity), u"&euro;");
    QVERIFY(!findHtmlEntity(markup, 233)); // é
    QVERIFY(!findHtmlEntity(markup, 160)); // no-break space
}

void Test_htmlentities::find_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected"); // empty: not in the table
    QTest::newRow("first") << 34 << "&quot;";
    QTest::newRow("last") << 9830 << "&diams;";
    QTest::newRow("below first") << 0 << "";
    // 930 has no row although 931, Sigma, does, so the search must not settle for a neighbour.
    QTest::newRow("gap") << 930 << "";
    QTest::newRow("above last") << 0xFFFF << "";
    QTest::newRow("plain letter") << int('a') << "";
}

void Test_htmlentities::find()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    const HtmlEntity *found = findHtmlEntity(fullHtmlEntities(), char16_t(code));
    // A null result becomes an empty QString, which matches the empty expected column. A real row
    // can't be mistaken for it, since its name has at least four characters.
    QCOMPARE(found ? text(found->entity) : QString(), expected);
    QVERIFY(!findHtmlEntity({}, char16_t(code)));
}

QTEST_GUILESS_MAIN(Test_htmlentities)
#include "tst_htmlentities.moc"
