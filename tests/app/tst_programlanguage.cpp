/*
 * Starts the real program as a child process with one locale variable set and checks the language
 * of what it prints. Each data row gives the arguments, the variable with its value, a text that
 * must appear and one that must not. The test slot hands the first two to run(), which returns the
 * standard output, and then searches that for the two texts.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// The real program speaks the desktop's language: the locale's variables choose its catalogue.
class TestProgramLanguage : public QObject
{
    Q_OBJECT

private slots:
    void helpFollowsTheLocale_data();
    void helpFollowsTheLocale();

private:
    static QString run(const QStringList &arguments, const QHash<QString, QString> &locale);
};

QString TestProgramLanguage::run(const QStringList &arguments, const QHash<QString, QString> &locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All four are cleared before the row's own variable goes in, because they outrank one
    // another: an LC_ALL left over from the caller's session would override the LANG=de_CH.UTF-8
    // of a row and decide the result instead.
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        environment.remove(QString::fromLatin1(name));
    for (auto it = locale.cbegin(); it != locale.cend(); ++it)
        environment.insert(it.key(), it.value());
    // Help needs no running instance: a bus that cannot be reached keeps the test to this program.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOLVARAN_EXECUTABLE), arguments);
    // A program that does not start or hangs for a minute yields an empty string. That cannot
    // contain the expected text, so the row fails; the QProcess destructor kills a child that is
    // still running.
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

void TestProgramLanguage::helpFollowsTheLocale_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Exactly two entries, the variable's name and then its value: the slot reads them with at(0)
    // and at(1).
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("unexpected");
    const QString german = QStringLiteral("Macht aus dem Drucken ein Zustellen.");
    const QString english = QStringLiteral("Turns printing into delivery.");
    const QStringList help {QStringLiteral("--help")};
    QTest::newRow("LANGUAGE=de") << help << QStringList {QStringLiteral("LANGUAGE"), QStringLiteral("de")} << german << english;
    QTest::newRow("LC_MESSAGES") << help << QStringList {QStringLiteral("LC_MESSAGES"), QStringLiteral("de_DE.UTF-8")}
                                 << german << english;
    QTest::newRow("LANG") << help << QStringList {QStringLiteral("LANG"), QStringLiteral("de_CH.UTF-8")} << german << english;
    // A language without a catalogue falls back to English, and so does the C locale.
    QTest::newRow("no catalogue") << help << QStringList {QStringLiteral("LANGUAGE"), QStringLiteral("fi")} << english
                                  << german;
    QTest::newRow("C") << help << QStringList {QStringLiteral("LC_ALL"), QStringLiteral("C")} << english << german;
    // Qt's own words and the command's texts, in the command-line path that has no windows.
    QTest::newRow("command") << QStringList {QStringLiteral("help"), QStringLiteral("send")}
                             << QStringList {QStringLiteral("LANGUAGE"), QStringLiteral("de")}
                             << QStringLiteral("Aufruf: tolvaran send [Optionen]") << QStringLiteral("Usage:");
    QTest::newRow("command's summary") << QStringList {QStringLiteral("help"), QStringLiteral("send")}
                                       << QStringList {QStringLiteral("LANGUAGE"), QStringLiteral("de")}
                                       << QStringLiteral("Stellt Kopien von PDF-Dateien wie Druckaufträge zu")
                                       << QStringLiteral("Deliver copies");
}

void TestProgramLanguage::helpFollowsTheLocale()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, locale);
    QFETCH(QString, expected);
    QFETCH(QString, unexpected);
    const QString output = run(arguments, {{locale.at(0), locale.at(1)}});
    QVERIFY2(output.contains(expected), qPrintable(output));
    // Looking for the expected text alone would let half-translated output through, with German
    // and English side by side.
    QVERIFY2(!output.contains(unexpected), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestProgramLanguage)
#include "tst_programlanguage.moc"
