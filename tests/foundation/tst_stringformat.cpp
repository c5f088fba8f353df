/*
 * Checks printf-like formatting of QVariant arguments and the text a single value turns into. Each
 * row of the data table holds a format, its arguments and the exact result, and QtTest runs the
 * comparison once per row.
 */
#include <QtTest>

#include "foundation/stringformat.h"

class Test_stringformat : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void textForms();
};

void Test_stringformat::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("objects") << "%@/%@.%@" << QVariantList {QStringLiteral("/d"), QStringLiteral("a"), QStringLiteral("pdf")} << "/d/a.pdf";
    QTest::newRow("unique name") << "%@ %ld" << QVariantList {QStringLiteral("Report"), 3} << "Report 3";
    // Precision 0 rounds 123456.6 up to 123457; the dot after the f is plain text.
    QTest::newRow("rounded milliseconds") << "%.0f.%@" << QVariantList {123456.6, QStringLiteral("tmp")} << "123457.tmp";
    QTest::newRow("percent") << "100%% done" << QVariantList {} << "100% done";
    QTest::newRow("padding") << "[%5s|%-3d]" << QVariantList {QStringLiteral("ab"), 7} << "[   ab|7  ]";
    QTest::newRow("zero padded") << "%03d" << QVariantList {5} << "005";
    QTest::newRow("hex") << "%x %X" << QVariantList {255, 255} << "ff FF";
    // Positions count from 1, and one argument may be used twice.
    QTest::newRow("positions") << "%2$@ %1$@ %2$@" << QVariantList {QStringLiteral("a"), QStringLiteral("b")} << "b a b";
    // Once arguments run out, %@ and %d both give empty text, leaving the two dashes.
    QTest::newRow("missing arguments") << "%@-%@-%d" << QVariantList {QStringLiteral("only")} << "only--";
    // An unknown conversion is copied as it stands and uses up no argument, so %@ still gets "x".
    QTest::newRow("unknown conversion") << "%y and %@" << QVariantList {QStringLiteral("x")} << "%y and x";
    QTest::newRow("trailing percent") << "50%" << QVariantList {} << "50%";
    // The star takes 4 as the width before 2 is taken as the value.
    QTest::newRow("star width") << "%*d" << QVariantList {4, 2} << "   2";
    QTest::newRow("unicode text") << "%@ ✓" << QVariantList {QStringLiteral("é")} << "é ✓";
    // The width is capped at 4096: 4095 spaces and the digit.
    QTest::newRow("huge width is bounded") << "%99999d" << QVariantList {1} << QString(4095, QLatin1Char(' ')) + QStringLiteral("1");
}

void Test_stringformat::formats()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(stringWithFormat(format, arguments), expected);
}

void Test_stringformat::textForms()
{
    QCOMPARE(textForm(QVariant()), QStringLiteral("(null)"));
    QCOMPARE(textForm(42), QStringLiteral("42"));
    QCOMPARE(textForm(QUrl(QStringLiteral("https://example.org/a"))), QStringLiteral("https://example.org/a"));
    QCOMPARE(textForm(QVariantList {1, QStringLiteral("a")}), QStringLiteral("(1, a)"));
}

QTEST_GUILESS_MAIN(Test_stringformat)
#include "tst_stringformat.moc"
