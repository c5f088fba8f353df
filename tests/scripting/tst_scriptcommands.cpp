/*
 * Runs the scripting commands against a host that writes down what it is asked, so no printing,
 * copying or sending takes place. A command gets the host and a map of arguments,
 * performDefaultImplementation() is called, and the recorded calls are compared with an expected
 * list, order included. The page address form, which carries parameters as Base64 of JSON behind a
 * TAB, is checked apart from that through parsePageURL() and formatPageURL(). A test that needs a
 * host makes a new one, so recorded calls do not carry over between tests or data rows.
 */
#include <QtTest>

#include "scripting/scriptcommands.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Answers the commands like the application does, writing down what was asked of it.
class RecordingHost : public ScriptingHost
{
public:
    // An empty m_default stands for "Ask", so a new host starts out asking.
    QString defaultDestination() const override { return m_default.isEmpty() ? QStringLiteral("Ask") : m_default; }
    void setDefaultDestination(const QString &destination) override
    {
        // Logged before the check for an empty name, so a command that passes one on still shows
        // up as "default=" in the list.
        calls << QStringLiteral("default=") + destination;
        if (destination.isEmpty())
            return;
        // "Ask" goes back to the empty form, which defaultDestination() reads as "Ask" again.
        // Storing "Books" and then "Ask" ends where a new host begins.
        m_default = destination == QLatin1String("Ask") ? QString() : destination;
    }
    void printDocuments(const QVariantList &files) override
    {
        QStringList texts;
        for (const QVariant &file : files)
            texts << file.toString();
        // The default is read at the moment of printing. That puts the destination in force into
        // the log, and a default changed too late or put back too early would show here.
        calls << QStringLiteral("print %1 via %2").arg(texts.join(QLatin1Char(',')), defaultDestination());
    }
    void printForemostDocument() override { calls << QStringLiteral("foremost via ") + defaultDestination(); }
    QStringList temporaryCopies(const QStringList &paths) override
    {
        calls << QStringLiteral("copy ") + paths.join(QLatin1Char(','));
        // The copies keep the file name and change the folder, /in/x.pdf to /copies/x.pdf, so a
        // later call shows whether it was given originals or copies.
        QStringList copies;
        for (const QString &path : paths)
            copies << QStringLiteral("/copies/") + QFileInfo(path).fileName();
        return copies;
    }
    bool processPDFFiles(const QStringList &paths, const QString &destination) override
    {
        calls << QStringLiteral("process %1 to %2").arg(paths.join(QLatin1Char(',')), destination);
        return true;
    }
    void showPreferences(int tab) override { calls << QStringLiteral("preferences %1").arg(tab); }
    void takeScreenShot() override { calls << QStringLiteral("screenshot"); }

    // Calls in the order they came, one text for each.
    QStringList calls;
    QString m_default;
};

QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class Test_ScriptCommands : public QObject
{
    Q_OBJECT

private slots:
    void pageURLCarriesItsParameters_data();
    void pageURLCarriesItsParameters();
    void pageURLRoundTrips();
    void printFilesPutsTheDefaultBack_data();
    void printFilesPutsTheDefaultBack();
    void sendFilesHandsOnCopies();
    void sendFilesWithNothingUsableDoesNothing();
    void commandsWithoutArguments();
    void printWebViewWithoutAUsableURLGivesNothing_data();
    void printWebViewWithoutAUsableURLGivesNothing();
    void reformatWithoutADocumentGivesNothing();
};

void Test_ScriptCommands::pageURLCarriesItsParameters_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QVariantMap>("parameters");
    // The Base64 alphabet has no TAB, so the encoded parameters cannot be mistaken for another
    // separator.
    const QString parameters = base64Of(R"({"show_window":true,"wait_time":3,"css_code":"p{}"})");
    const QVariantMap decoded {{QStringLiteral("show_window"), true}, {QStringLiteral("wait_time"), 3}, {QStringLiteral("css_code"), QStringLiteral("p{}")}};
    QTest::newRow("no TAB") << "https://example.org/a?b=1" << "https://example.org/a?b=1" << QVariantMap();
    QTest::newRow("parameters") << QStringLiteral("https://example.org/\t") + parameters << "https://example.org/" << decoded;
    // A TAB at the very start has no address before it. The text is then expected back whole as
    // the address, with no parameters.
    QTest::newRow("TAB first is no TAB") << QStringLiteral("\t") + parameters << QStringLiteral("\t") + parameters << QVariantMap();
    // From here on the part behind the TAB cannot be used. The address must still come through,
    // with an empty map in place of the parameters.
    QTest::newRow("not Base64") << "https://example.org/\t***" << "https://example.org/" << QVariantMap();
    QTest::newRow("Base64 of no JSON") << QStringLiteral("https://example.org/\t") + base64Of("plist?") << "https://example.org/" << QVariantMap();
    QTest::newRow("JSON but no object") << QStringLiteral("https://example.org/\t") + base64Of("[1,2]") << "https://example.org/" << QVariantMap();
    QTest::newRow("nothing after TAB") << "https://example.org/\t" << "https://example.org/" << QVariantMap();
    // The split is at the first TAB, which leaves "\tx" at the end of the Base64 text and makes it
    // unreadable as a whole.
    QTest::newRow("second TAB belongs to the parameters")
        << QStringLiteral("https://example.org/\t") + parameters + QStringLiteral("\tx") << "https://example.org/" << QVariantMap();
}

void Test_ScriptCommands::pageURLCarriesItsParameters()
{
    QFETCH(QString, pageUrl);
    QFETCH(QString, url);
    QFETCH(QVariantMap, parameters);
    const PageRequest request = parsePageURL(pageUrl);
    QCOMPARE(request.urlText, url);
    // Compared as JSON documents, so what counts is the JSON content, such as the number 3, and
    // not the variant type that holds it.
    QCOMPARE(QJsonDocument::fromVariant(request.parameters), QJsonDocument::fromVariant(parameters));
}

void Test_ScriptCommands::pageURLRoundTrips()
{
    // The script holds a TAB, quotes and a letter outside ASCII. They have to survive JSON and
    // Base64, and the TAB must not be taken for the separator.
    const QVariantMap parameters {{QStringLiteral("extract_text"), true}, {QStringLiteral("javascript_code"), QStringLiteral("document.title = 'ü\t'")}};
    const PageRequest request = parsePageURL(formatPageURL(QStringLiteral("http://127.0.0.1:8080/x"), parameters));
    QCOMPARE(request.urlText, QStringLiteral("http://127.0.0.1:8080/x"));
    QCOMPARE(request.parameters, parameters);
    // Without parameters the address is returned as it is, with no TAB added.
    QCOMPARE(formatPageURL(QStringLiteral("http://a/"), {}), QStringLiteral("http://a/"));
}

void Test_ScriptCommands::printFilesPutsTheDefaultBack_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QVariant>("files");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("after");
    const QVariant one = QStringList {QStringLiteral("/a.pdf")};
    // The command sets the default, prints and sets the earlier value again. With nothing set
    // before, that value reads "Ask", so the last call is "default=Ask".
    QTest::newRow("to a destination, default Ask")
        << "" << "Books" << one << QStringList {QStringLiteral("default=Books"), QStringLiteral("print /a.pdf via Books"), QStringLiteral("default=Ask")} << "Ask";
    QTest::newRow("to a destination, default set")
        << "Desk" << "Books" << one << QStringList {QStringLiteral("default=Books"), QStringLiteral("print /a.pdf via Books"), QStringLiteral("default=Desk")} << "Desk";
    // An empty destination must not reach setDefaultDestination(), since that would add a
    // "default=" entry to the list.
    QTest::newRow("no destination leaves the default alone")
        << "Desk" << "" << one << QStringList {QStringLiteral("print /a.pdf via Desk")} << "Desk";
    QTest::newRow("one file as a text") << "" << "" << QVariant(QStringLiteral("/b.txt")) << QStringList {QStringLiteral("print /b.txt via Ask")} << "Ask";
    // An empty list and an absent one both mean the foremost document. The default is then not
    // touched, although a destination was given.
    QTest::newRow("no files: the foremost document, destination unused")
        << "" << "Books" << QVariant(QStringList()) << QStringList {QStringLiteral("foremost via Ask")} << "Ask";
    QTest::newRow("list absent") << "Desk" << "Books" << QVariant() << QStringList {QStringLiteral("foremost via Desk")} << "Desk";
}

void Test_ScriptCommands::printFilesPutsTheDefaultBack()
{
    QFETCH(QString, before);
    QFETCH(QString, destination);
    QFETCH(QVariant, files);
    QFETCH(QStringList, calls);
    QFETCH(QString, after);
    RecordingHost host;
    // Written straight to the field, because the setter would add a call to the list under test.
    host.m_default = before;
    QVariantMap arguments {{QStringLiteral("destination_name"), destination}};
    // An invalid variant in the data row means that the key is left out, which is not the same as
    // an empty list.
    if (files.isValid())
        arguments.insert(QStringLiteral("file_list"), files);
    QVERIFY(!PrintFiles(host, arguments).performDefaultImplementation().isValid());
    QCOMPARE(host.calls, calls);
    QCOMPARE(host.defaultDestination(), after);
}

void Test_ScriptCommands::sendFilesHandsOnCopies()
{
    RecordingHost host;
    // Five ways to name a file. The local URL, the file: text with %20 and the path from the home
    // folder become plain paths, while the web address and the file on another host drop out.
    const QVariantList items {QUrl::fromLocalFile(QStringLiteral("/in/a b.pdf")), QStringLiteral("file:///in/c%20d.pdf"), QStringLiteral("~/e.pdf"),
                              QUrl(QStringLiteral("https://example.org/f.pdf")), QStringLiteral("file://otherhost/g.pdf")};
    SendFiles(host, {{QStringLiteral("file_list"), items}, {QStringLiteral("destination_name"), QStringLiteral("copy_to_desktop")}}).performDefaultImplementation();
    const QString home = QDir::homePath();
    // The copies are made first, and processPDFFiles() gets their paths and not the originals.
    QCOMPARE(host.calls, (QStringList {QStringLiteral("copy /in/a b.pdf,/in/c d.pdf,") + home + QStringLiteral("/e.pdf"),
                                       QStringLiteral("process /copies/a b.pdf,/copies/c d.pdf,/copies/e.pdf to copy_to_desktop")}));
}

void Test_ScriptCommands::sendFilesWithNothingUsableDoesNothing()
{
    RecordingHost host;
    // The list is absent, then empty, then filled with entries that give no local path. Not even a
    // request for copies may come out of these.
    SendFiles(host, {{QStringLiteral("destination_name"), QStringLiteral("x")}}).performDefaultImplementation();
    SendFiles(host, {{QStringLiteral("file_list"), QVariantList()}}).performDefaultImplementation();
    SendFiles(host, {{QStringLiteral("file_list"), QVariantList {QUrl(QStringLiteral("https://example.org/")), QStringLiteral("")}}}).performDefaultImplementation();
    QCOMPARE(host.calls, QStringList());
}

void Test_ScriptCommands::commandsWithoutArguments()
{
    RecordingHost host;
    QVERIFY(!SnowPreferences(host, {}).performDefaultImplementation().isValid());
    QVERIFY(!TakeScreenShot(host, {}).performDefaultImplementation().isValid());
    // The tab number 2 comes from the command itself, as no argument was given.
    QCOMPARE(host.calls, (QStringList {QStringLiteral("preferences 2"), QStringLiteral("screenshot")}));
}

void Test_ScriptCommands::printWebViewWithoutAUsableURLGivesNothing_data()
{
    QTest::addColumn<QVariantMap>("arguments");
    QTest::newRow("absent") << QVariantMap();
    QTest::newRow("empty") << QVariantMap {{QStringLiteral("page_url"), QStringLiteral("")}};
    QTest::newRow("no URL") << QVariantMap {{QStringLiteral("page_url"), QStringLiteral("not a url at all")}};
    // As in the parsing rows, a leading TAB does not split, so it stays part of the address text
    // and no usable URL comes out.
    QTest::newRow("TAB first") << QVariantMap {{QStringLiteral("page_url"), QStringLiteral("\thttp://127.0.0.1/")}};
}

void Test_ScriptCommands::printWebViewWithoutAUsableURLGivesNothing()
{
    QFETCH(QVariantMap, arguments);
    RecordingHost host;
    QVERIFY(!PrintWebView(host, arguments).performDefaultImplementation().isValid());
    // An unusable address has to be turned down before the host is asked for anything.
    QCOMPARE(host.calls, QStringList());
}

void Test_ScriptCommands::reformatWithoutADocumentGivesNothing()
{
    RecordingHost host;
    QVERIFY(!ReformatPDF(host, {}).performDefaultImplementation().isValid());
    // Must stand before the call that warns. QTest also fails the test when the announced message
    // does not come, so this checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unable to lay out /nonexistent/x.pdf again")));
    QVERIFY(!ReformatPDF(host, {{QStringLiteral("file"), QStringLiteral("/nonexistent/x.pdf")}}).performDefaultImplementation().isValid());
}

// Supplies main(). The class with Q_OBJECT is defined in a source and not in a header, so its moc
// output has to be included below.
QTEST_MAIN(Test_ScriptCommands)
#include "tst_scriptcommands.moc"
