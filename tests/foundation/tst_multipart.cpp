/*
 * Checks the parsing of multipart form data into Qt containers. Sample forms come from
 * sampleForm() and part(), are cut up by multipartDictionaryWithBoundary and compared with maps
 * whose keys are the part numbers as strings, starting at "1". multipartDictionary finds the
 * boundary itself, multipartArray gives the values as a list, and parseHeaders is also tested
 * alone. Data that is cut short or malformed is expected to lose whole parts, not to yield altered
 * ones.
 */
#include "foundation/multipart.h"

#include <QtTest>

namespace {

// The delimiter as it stands in the body, with its two leading hyphens, not the bare value that a
// Content-Type header carries.
const QString kBoundary = QStringLiteral("--XyZ42");

// A form as a browser sends it: two text fields and a file.
QByteArray sampleForm()
{
    // QByteArrayLiteral takes the length from the literal, so the NUL in the file body does not
    // cut the form short.
    return QByteArrayLiteral("--XyZ42\r\n"
                             "Content-Disposition: form-data; name=\"title\"\r\n"
                             "\r\n"
                             "Quarterly report\r\n"
                             "--XyZ42\r\n"
                             "Content-Disposition: form-data; name=\"note\"\r\n"
                             "\r\n"
                             "line one\r\nline two\r\n"
                             "--XyZ42\r\n"
                             "Content-Disposition: form-data; name=\"upload\"; filename=\"a.pdf\"\r\n"
                             "Content-Type: application/pdf\r\n"
                             "\r\n"
                             "%PDF-1.4\r\n\x00\xff\r\n\r\nbinary\r\n"
                             "--XyZ42--\r\n");
}

// Builds one part from its boundary line to the CR LF that belongs to the next boundary. That
// boundary is left to the caller, so a part can be left unfinished on purpose.
QByteArray part(const QByteArray &headers, const QByteArray &body)
{
    return "--XyZ42\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

} // namespace

class Test_multipart : public QObject
{
    Q_OBJECT

private slots:
    void formParts();
    void boundaryFromFirstLine();
    void arrayIsInNumericKeyOrder();
    void parseHeaders_data();
    void parseHeaders();
    void parts_data();
    void parts();
    void everyPrefixGivesAPartOfTheWhole();
};

void Test_multipart::formParts()
{
    const QVariantMap parts = multipartDictionaryWithBoundary(sampleForm(), kBoundary);
    QCOMPARE(parts.keys(), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // A plain field becomes just its text, while the file part below becomes a map of its header
    // entries plus data.
    QCOMPARE(parts.value(QStringLiteral("1")), QVariant(QStringLiteral("Quarterly report")));
    QCOMPARE(parts.value(QStringLiteral("2")), QVariant(QStringLiteral("line one\r\nline two")));

    const QVariantMap file = parts.value(QStringLiteral("3")).toMap();
    QCOMPARE(file.value(QStringLiteral("Content-Disposition")), QVariant(QStringLiteral("form-data")));
    QCOMPARE(file.value(QStringLiteral("name")), QVariant(QStringLiteral("upload")));
    QCOMPARE(file.value(QStringLiteral("filename")), QVariant(QStringLiteral("a.pdf")));
    QCOMPARE(file.value(QStringLiteral("Content-Type")), QVariant(QStringLiteral("application/pdf")));
    // The body keeps its bytes, blank lines and NUL included; only the CR LF before the boundary goes.
    QCOMPARE(file.value(QStringLiteral("data")), QVariant(QByteArray("%PDF-1.4\r\n\0\xff\r\n\r\nbinary", 22)));
    QCOMPARE(file.size(), 5);
}

void Test_multipart::boundaryFromFirstLine()
{
    // The boundary is read from the data up to the first CR, so this result must equal the one for
    // kBoundary.
    QCOMPARE(multipartDictionary(sampleForm()), multipartDictionaryWithBoundary(sampleForm(), kBoundary));
    // No CR: the whole data is the boundary, which holds no part.
    QVERIFY(multipartDictionary("--XyZ42 and nothing else").isEmpty());
}

void Test_multipart::arrayIsInNumericKeyOrder()
{
    QByteArray form;
    // Twelve fields, because the dictionary's string keys sort as 1, 10, 11, 12, 2; with nine or
    // fewer the two orders would agree.
    for (int field = 1; field <= 12; ++field)
        form += part("Content-Disposition: form-data; name=\"f" + QByteArray::number(field) + '"',
                     QByteArray::number(field));
    form += "--XyZ42--\r\n";

    QVariantList expected;
    for (int field = 1; field <= 12; ++field)
        expected.append(QString::number(field));
    QCOMPARE(multipartArray(form), expected); // "2" before "10"
}

void Test_multipart::parseHeaders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariantMap>("headers");

    // Headers and their parameters land in one flat map; a colon or an equals sign ends a name, a
    // semicolon or CR LF ends a value.
    QTest::newRow("disposition and type")
        << QByteArray("Content-Disposition: form-data; name=\"upload\"; filename=\"a.pdf\"\r\n"
                      "Content-Type: application/pdf")
        << QVariantMap{{QStringLiteral("Content-Disposition"), QStringLiteral("form-data")},
                       {QStringLiteral("name"), QStringLiteral("upload")},
                       {QStringLiteral("filename"), QStringLiteral("a.pdf")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/pdf")}};
    QTest::newRow("empty") << QByteArray() << QVariantMap();
    QTest::newRow("no separator at all") << QByteArray("just some text") << QVariantMap();
    // The trailing words have no colon or equals sign, so they form no entry. In the next row the
    // separator is there, and the empty value is kept.
    QTest::newRow("text after the last separator is dropped")
        << QByteArray("a: 1; trailing words")
        << QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}};
    QTest::newRow("empty value at the end") << QByteArray("a:") << QVariantMap{{QStringLiteral("a"), QString()}};
    QTest::newRow("trailing semicolon and CR LF")
        << QByteArray("a: 1;\r\n") << QVariantMap{{QStringLiteral("a"), QStringLiteral("1")}};
    // Quotes are removed only as a pair, which takes at least two characters: a single quote mark
    // must not count as both ends.
    QTest::newRow("a lone quote stays")
        << QByteArray("a=\"") << QVariantMap{{QStringLiteral("a"), QStringLiteral("\"")}};
    QTest::newRow("two quotes give an empty value")
        << QByteArray("a=\"\"") << QVariantMap{{QStringLiteral("a"), QString()}};
    QTest::newRow("unbalanced quote stays")
        << QByteArray("a=\"x") << QVariantMap{{QStringLiteral("a"), QStringLiteral("\"x")}};
    QTest::newRow("a lone CR does not end a value")
        << QByteArray("a: x\ry") << QVariantMap{{QStringLiteral("a"), QStringLiteral("x\ry")}};
    QTest::newRow("later entry wins")
        << QByteArray("a: 1\r\na: 2") << QVariantMap{{QStringLiteral("a"), QStringLiteral("2")}};
    QTest::newRow("UTF-8 file name")
        << QByteArray("filename=\"na\xc3\xafve.pdf\"")
        << QVariantMap{{QStringLiteral("filename"), QStringLiteral("na\u00efve.pdf")}};
    // The byte E9 followed by a full stop is not valid UTF-8, so the value is read as Latin-1,
    // where it is é.
    QTest::newRow("other bytes are read as Latin-1")
        << QByteArray("filename=\"caf\xe9.pdf\"")
        << QVariantMap{{QStringLiteral("filename"), QStringLiteral("caf\u00e9.pdf")}};
    QTest::newRow("CR at the very end") << QByteArray("a: 1\r")
                                        << QVariantMap{{QStringLiteral("a"), QStringLiteral("1\r")}};
}

void Test_multipart::parseHeaders()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariantMap, headers);
    // The scope operator is needed because the slot of the same name hides the free function.
    QCOMPARE(::parseHeaders(text), headers);
}

void Test_multipart::parts_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariantMap>("parts");

    const QByteArray field = "Content-Disposition: form-data; name=\"f\"";
    const QString one = QStringLiteral("1");
    const QString two = QStringLiteral("2");
    const QString three = QStringLiteral("3");

    QTest::newRow("no boundary in the data") << QByteArray("nothing here\r\n\r\n") << QVariantMap();
    QTest::newRow("empty data") << QByteArray() << QVariantMap();
    QTest::newRow("a part without its closing boundary is not complete")
        << part(field, "kept") + part(field, "cut off")
        << QVariantMap{{one, QStringLiteral("kept")}};
    QTest::newRow("empty body") << part(field, "") + "--XyZ42--" << QVariantMap{{one, QString()}};
    // Every form part has a Content-Disposition header (RFC 7578 §4.2); one without headers has no blank
    // line after its start.
    QTest::newRow("part without headers, nothing after") << QByteArray("--XyZ42\r\n\r\nbody\r\n--XyZ42--")
                                                         << QVariantMap();
    // The skipped part still takes its number, so the part after it is 2 and not 1.
    QTest::newRow("part without headers, a part after")
        << "--XyZ42\r\n\r\nbody\r\n" + part(field, "b") + "--XyZ42--"
        << QVariantMap{{two, QStringLiteral("b")}};
    // The second part has no blank line; the one found belongs to the third: skip the second.
    QTest::newRow("part without a blank line is skipped")
        << part(field, "a") + "--XyZ42\r\n" + field + "\r\nno blank line\r\n" + part(field, "c") + "--XyZ42--"
        << QVariantMap{{one, QStringLiteral("a")}, {three, QStringLiteral("c")}};
    QTest::newRow("no blank line anywhere after: stop")
        << part(field, "a") + "--XyZ42\r\n" + field + "\r\n--XyZ42--\r\n" << QVariantMap{{one, QStringLiteral("a")}};
    QTest::newRow("boundaries back to back")
        << QByteArray("--XyZ42--XyZ42--XyZ42\r\n\r\n\r\n--XyZ42--") << QVariantMap();
    // This has one CR LF more than the row above: the first ends the boundary line, the next two
    // close the empty headers, the fourth belongs to the closing boundary. With three there is
    // none left for the boundary, and no part results.
    QTest::newRow("empty headers and body")
        << QByteArray("--XyZ42\r\n\r\n\r\n\r\n--XyZ42--") << QVariantMap{{one, QString()}};
    QTest::newRow("Content-Type without file name")
        << part("Content-Type: text/plain", "hi") + "--XyZ42--"
        << QVariantMap{{one, QVariantMap{{QStringLiteral("Content-Type"), QStringLiteral("text/plain")},
                                         {QStringLiteral("data"), QByteArray("hi")}}}};
    // Unlike header values, a body is not read as Latin-1 when UTF-8 fails; it is kept as bytes in
    // a map with its headers.
    QTest::newRow("plain field that is not UTF-8 keeps its bytes")
        << part(field, "caf\xe9") + "--XyZ42--"
        << QVariantMap{{one, QVariantMap{{QStringLiteral("Content-Disposition"), QStringLiteral("form-data")},
                                         {QStringLiteral("name"), QStringLiteral("f")},
                                         {QStringLiteral("data"), QByteArray("caf\xe9")}}}};
    // A header entry named data gives way to the body, so the key has one meaning for the caller.
    QTest::newRow("data entry is the body")
        << part("data=\"header\"; filename=\"x\"", "body") + "--XyZ42--"
        << QVariantMap{{one, QVariantMap{{QStringLiteral("filename"), QStringLiteral("x")},
                                         {QStringLiteral("data"), QByteArray("body")}}}};
    QTest::newRow("preamble and epilogue are ignored")
        << "preamble\r\n" + part(field, "a") + part(field, "b") + "--XyZ42--\r\nepilogue"
        << QVariantMap{{one, QStringLiteral("a")}, {two, QStringLiteral("b")}};
}

void Test_multipart::parts()
{
    QFETCH(QByteArray, data);
    QFETCH(QVariantMap, parts);
    QCOMPARE(multipartDictionaryWithBoundary(data, kBoundary), parts);
}

void Test_multipart::everyPrefixGivesAPartOfTheWhole()
{
    // Cut anywhere (a body that arrived short), the parts found are parts of the whole form, unchanged.
    const QByteArray form = sampleForm();
    const QVariantMap whole = multipartDictionaryWithBoundary(form, kBoundary);
    // The bounds take in the empty prefix and the whole form. A prefix that ends inside the second
    // part's text, for example, gives only part 1.
    for (qsizetype length = 0; length <= form.size(); ++length) {
        const QVariantMap parts = multipartDictionaryWithBoundary(form.first(length), kBoundary);
        // value() gives an invalid QVariant for an unknown key, so a part that the whole form
        // lacks fails too.
        for (auto it = parts.cbegin(); it != parts.cend(); ++it)
            QCOMPARE(it.value(), whole.value(it.key()));
    }
    // An empty boundary would match at every position; it has to give no parts.
    QVERIFY(multipartDictionaryWithBoundary(form, QString()).isEmpty());
}

QTEST_GUILESS_MAIN(Test_multipart)
#include "tst_multipart.moc"
