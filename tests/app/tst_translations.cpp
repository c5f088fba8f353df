/*
 * Installs the German catalogue through Translations and looks texts up with
 * QCoreApplication::translate(), then reads the catalogue's XML source to check its messages one
 * by one. The lookup tests all work on the application's one list of translators, so each keeps
 * its Translations object local and the German texts go away with it. An object that outlived its
 * test would turn the English texts expected by the next one into German.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

// The program's German catalogue as the program loads it, and what stays English.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void germanTextsReplaceEnglishOnes_data();
    void germanTextsReplaceEnglishOnes();
    void textsWithoutTranslationStayEnglish();
    void languageWithoutCatalogueStaysEnglish();
    void regionalLocaleFindsTheLanguagesCatalogue();
    void everyTextIsTranslatedWithItsPlaceholders();
};

void TestTranslations::germanTextsReplaceEnglishOnes_data()
{
    // Context and source are the lookup key and must match the catalogue to the letter. On a
    // mismatch translate() hands back the English source, and the comparison with the German text
    // fails.
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("german");
    QTest::newRow("tab") << QByteArray("MainWindow") << QByteArray("&Destinations") << QStringLiteral("&Ziele");
    QTest::newRow("alert below the windows") << QByteArray("StartupChecks")
        << QByteArray("The Tolvaran shared directory doesn't exist. Install the Tolvaran Print Driver first.")
        << QStringLiteral("Der gemeinsame Ordner von Tolvaran existiert nicht. Installieren Sie zuerst den Tolvaran-Druckertreiber.");
    QTest::newRow("banner") << QByteArray("DesktopNotifications") << QByteArray("Tolvaran ready")
                            << QStringLiteral("Tolvaran ist bereit");
    // The settings' texts are filed under their own context, which the code must use at run time.
    QTest::newRow("printer settings") << QByteArray("PrintOnSettings") << QByteArray("No printer is chosen.")
                                      << QStringLiteral("Es ist kein Drucker gewählt.");
    // Qt's own catalogue translates the command line parser's words.
    QTest::newRow("Qt's own") << QByteArray("QCommandLineParser") << QByteArray("Displays version information.")
                              << QStringLiteral("Zeigt Versionsinformation an.");
}

void TestTranslations::germanTextsReplaceEnglishOnes()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, german);
    Translations translations;
    // Checked before the lookup, so that a catalogue that cannot be loaded is reported as such and
    // not as a wrong text.
    QVERIFY(translations.install(QLocale(QStringLiteral("de")), Translations::programFolder()));
    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), german);
}

void TestTranslations::textsWithoutTranslationStayEnglish()
{
    Translations translations;
    QVERIFY(translations.install(QLocale(QStringLiteral("de")), Translations::programFolder()));
    QCOMPARE(QCoreApplication::translate("MainWindow", "A text the catalogue does not have"),
             QStringLiteral("A text the catalogue does not have"));
    // A known text asked for in another context is not taken from the wrong one.
    QCOMPARE(QCoreApplication::translate("NoSuchContext", "&Destinations"), QStringLiteral("&Destinations"));
}

void TestTranslations::languageWithoutCatalogueStaysEnglish()
{
    Translations translations;
    // install() reports false when it finds nothing for the language, and the lookup below then
    // returns its source text.
    QVERIFY(!translations.install(QLocale(QStringLiteral("fi")), Translations::programFolder()));
    QCOMPARE(QCoreApplication::translate("MainWindow", "&Destinations"), QStringLiteral("&Destinations"));
    // Removed with the object: the English texts come back.
    {
        Translations german;
        QVERIFY(german.install(QLocale(QStringLiteral("de")), Translations::programFolder()));
    }
    QCOMPARE(QCoreApplication::translate("MainWindow", "&Destinations"), QStringLiteral("&Destinations"));
}

void TestTranslations::regionalLocaleFindsTheLanguagesCatalogue()
{
    Translations translations;
    // The locale names a territory as well as a language, and the German texts must still be
    // found.
    QVERIFY(translations.install(QLocale(QStringLiteral("de_AT")), Translations::programFolder()));
    QCOMPARE(QCoreApplication::translate("DestinationKinds", "Printer"), QStringLiteral("Drucker"));
}

// Every text of the catalogue has a translation that keeps the source's placeholders and its
// line structure (an alert's first line is its headline).
void TestTranslations::everyTextIsTranslatedWithItsPlaceholders()
{
    QFile file(QStringLiteral(TOLVARAN_TS_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Matches a percent sign followed by digits, by n, @, t, u or h, or by a name in braces.
    // Digits are taken greedily, so "%12" is one placeholder and not "%1" with a 2 after it.
    const QRegularExpression placeholder(QStringLiteral("%(\\d+|n|@|[tuh]|\\{[a-z:A-Z-]+\\})"));
    const auto placeholders = [&placeholder](const QString &text) {
        QStringList found;
        for (auto match = placeholder.globalMatch(text); match.hasNext();)
            found << match.next().captured(0);
        // German word order may move placeholders, so only the sorted lists are compared: "%1 of
        // %2" and "%2 von %1" both give %1, %2. Repeats stay in the list, so dropping one of two
        // %1 is noticed.
        found.sort();
        return found;
    };
    const auto check = [&](const QString &source, const QStringList &forms, bool unfinished) {
        const QString where = QStringLiteral("\"%1\"").arg(source);
        QVERIFY2(!unfinished, qPrintable(where));
        QVERIFY2(!forms.isEmpty(), qPrintable(where));
        for (const QString &form : forms) {
            QVERIFY2(!form.isEmpty(), qPrintable(where));
            // Applies to each plural form separately: if the source has %n, the singular form must
            // have it too.
            QVERIFY2(placeholders(form) == placeholders(source), qPrintable(where + QStringLiteral(" → ") + form));
            QVERIFY2(form.count(QLatin1Char('\n')) == source.count(QLatin1Char('\n')), qPrintable(where));
        }
    };
    QXmlStreamReader reader(&file);
    int messages = 0;
    QString source;
    QStringList forms;
    bool unfinished = false;
    // A message's parts are collected as their elements go by and checked at its end tag. The
    // start tag clears them, so nothing carries over from the message before. The loop also ends
    // on malformed XML, which is why hasError() is asked afterwards.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"message") {
            source.clear();
            forms.clear();
            unfinished = false;
        } else if (reader.isStartElement() && reader.name() == u"source") {
            source = reader.readElementText();
        } else if (reader.isStartElement() && reader.name() == u"translation") {
            unfinished = reader.attributes().value(QStringLiteral("type")) == u"unfinished";
            // A plural's forms are elements of their own; a plain translation is the element's text.
            reader.readNext();
            // For a plural the step above lands on the indentation before the first numerusform,
            // which must not count as a form. An empty translation element leaves the list empty,
            // and check() then fails the message.
            if (reader.isCharacters() && !reader.isWhitespace())
                forms << reader.text().toString();
        } else if (reader.isStartElement() && reader.name() == u"numerusform") {
            forms << reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == u"message") {
            ++messages;
            check(source, forms, unfinished);
            // QVERIFY2 inside the lambda returns from the lambda only, so the failure has to be
            // picked up here to stop the test at the first bad message.
            if (QTest::currentTestFailed())
                return;
        }
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Guards against passing without having checked anything, as would happen if the reader met no
    // message elements at all.
    QVERIFY(messages > 300);
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
