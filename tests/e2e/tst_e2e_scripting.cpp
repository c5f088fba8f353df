/*
 * Drives a running instance of the program from outside, by D-Bus calls and by running its own
 * executable as a command, then checks replies, exit codes, files and the program log. For each
 * test, init() builds a new E2EWorld with its own bus; the test starts an instance where it needs
 * one, and cleanup() ends the instances and fails the test if that reports a problem. The client
 * processes run in that world's environment, so that they reach its bus, and their results come
 * back as a Run. Settings that an instance must read at start have to be written before
 * startInstance(). After a D-Bus call the tests poll for delivery, while the send command returns
 * only when delivery is over and its result is checked directly.
 */
#include <QtTest>

#include "e2efixture.h"
#include "support/testfiles.h"

#include "store/managedobject.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"

#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// Generous: the suite also runs under the sanitizers on a loaded machine.
constexpr int kWaitMs = 60000;
// Bus name, object path and interface as literals, so that renaming one in the program breaks
// these tests just as it would break a user's script.
const QString kService = QStringLiteral("com.mendrel.Tolvaran");
const QString kPath = QStringLiteral("/com/mendrel/Tolvaran");
const QString kScripting = QStringLiteral("com.mendrel.Tolvaran.Scripting");

// Outcome of one finished client process. Output and errors are kept apart because several tests
// require one of them to be empty.
struct Run
{
    // Stays -1 if the process could not start or did not end in time, a value that no test
    // expects, so comparing with 0, 1 or 2 fails.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Just enough to be taken for a PDF: the header, one comment line and the end mark, without any
// page. The marker makes the contents differ from file to file, so a comparison shows which
// document arrived; "scan" gives "%PDF-1.4\n% scan\n%%EOF\n".
QByteArray pdfBytes(const QByteArray &marker)
{
    return "%PDF-1.4\n% " + marker + "\n%%EOF\n";
}

using test_support::readFile;
using test_support::writeFile;

// The methods of an interface in introspection data: name -> "direction:type" of each argument.
QMap<QString, QStringList> methodsOf(const QByteArray &xml, const QString &interface)
{
    // Keyed by name, so two descriptions that list the same methods in another order compare
    // equal. The order of arguments does count, except that outputs move behind inputs: "out:s,
    // in:as, in:s" becomes "in:as, in:s, out:s".
    QMap<QString, QStringList> methods;
    QXmlStreamReader reader(xml);
    // True between the start and end tags of the wanted interface; elements of the other
    // interfaces in the same document are skipped.
    bool inside = false;
    QString method;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            // The assignment inside the subscript both remembers the current method and creates
            // its entry, so a method without arguments still appears, with an empty list. A
            // property is filed under "property <name>" with type and access, such as
            // "s:readwrite", and cannot collide with a method of the same name.
            if (reader.name() == QLatin1String("interface"))
                inside = attributes.value(QStringLiteral("name")) == interface;
            else if (inside && reader.name() == QLatin1String("method"))
                methods[method = attributes.value(QStringLiteral("name")).toString()];
            else if (inside && reader.name() == QLatin1String("property"))
                methods[QStringLiteral("property ") + attributes.value(QStringLiteral("name")).toString()]
                    << attributes.value(QStringLiteral("type")).toString() + QLatin1Char(':') + attributes.value(QStringLiteral("access")).toString();
            else if (inside && !method.isEmpty() && reader.name() == QLatin1String("arg"))
                methods[method] << attributes.value(QStringLiteral("direction")).toString() + QLatin1Char(':') + attributes.value(QStringLiteral("type")).toString();
        } else if (reader.isEndElement()) {
            // What a method takes, in order, then what it gives.
            if (inside && !method.isEmpty() && reader.name() == QLatin1String("method"))
                std::stable_partition(methods[method].begin(), methods[method].end(),
                                      [](const QString &arg) { return arg.startsWith(QLatin1String("in:")); });
            // Clearing the method at its end tag keeps later arg elements, such as those of a
            // signal, from being added to the method before them.
            if (reader.name() == QLatin1String("interface"))
                inside = false;
            else if (reader.name() == QLatin1String("method"))
                method.clear();
        }
    }
    // Malformed XML also ends the loop, since the reader counts as at its end after an error; the
    // map then holds what was read up to there.
    return methods;
}

// A page server on loopback answering every request with one titled page.
class PageServer : public QTcpServer
{
public:
    // Keeps a copy of the body and wires up the replies; the caller still has to call listen(),
    // and has to keep its event loop running for answers to go out.
    explicit PageServer(const QByteArray &body) : m_body(body)
    {
        // Drains the queue, because several connections may be waiting when the signal is handled.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // With the socket as context object the connection goes away together with the
                // socket, so the lambda cannot run on a deleted one.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // The length is the byte count of the body, which is what HTTP asks for, also
                    // where UTF-8 uses several bytes for a character.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // Closes only after the bytes still waiting have been written, so the page is
                    // not cut short.
                    socket->disconnectFromHost();
                });
                // The server owns its sockets and would otherwise keep each of them until it is
                // destroyed itself.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_body;
};

} // namespace

// Qt Test calls the private slots in order of declaration, with init() and cleanup() around each
// test and also around each data row. No state passes from one test to the next.
class Test_e2e_scripting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void interfacesAreTheShippedOnes();
    void sendFilesDeliversCopiesAndLeavesTheFilesAlone();
    void printFilesPutsTheDefaultBack_data();
    void printFilesPutsTheDefaultBack();
    void defaultDestinationReadsAndWritesTheSetting();
    void commandLineSendsAndReports();
    void destinationsAreListedInMenuOrder();
    void importedDestinationsAreSavedAtOnce();
    void exportWritesASettingsFile();
    void commandLineRefusesWhatItCannotUse_data();
    void commandLineRefusesWhatItCannotUse();
    void helpDescribesTheCommands();
    void commandStartsTheProgramWhenNeeded();
    void printWebViewWithoutAUsableURLGivesNothing();
    void printWebCapturesAPage();
    void reformatLaysAPdfOutAgain();
    void screenshotIsDeliveredLikeAPrintJob();

private:
    // A call to the running program with dbus-send, as a user's script makes it.
    Run dbusSend(const QStringList &arguments);
    // The program once more, as a command: its status, output and errors apart.
    Run tolvaran(const QStringList &arguments, int timeoutMs = kWaitMs * 2);
    QString property();

    // Lives from init() to cleanup(). It holds the bus, the environment and the instances, so the
    // helpers below work only in between.
    std::unique_ptr<E2EWorld> m_world;
};

// Starts the bus but no instance: some tests must write files first, and others check what a
// command does when no program is running.
void Test_e2e_scripting::init()
{
    m_world = std::make_unique<E2EWorld>();
    QVERIFY2(m_world->startBus(), qPrintable(m_world->error()));
}

// Runs after failed tests too, so an instance left behind by an early return is still ended here.
void Test_e2e_scripting::cleanup()
{
    // The log belongs to the world, so it has to be printed before the world is reset.
    if (QTest::currentTestFailed())
        qInfo().noquote() << "program log:\n" << QString::fromUtf8(m_world->instanceLog());
    // Every instance quits the normal way, and says nothing of memory or undefined behaviour.
    const QString problem = m_world->finishInstances();
    // Reset before the check, because QVERIFY2 returns from the function on failure and the old
    // world would then live on until the next init().
    m_world.reset();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The caller gives the member to call and its typed arguments; bus, destination and object path
// are put in front of them here.
Run Test_e2e_scripting::dbusSend(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(m_world->environment());
    // With --print-reply dbus-send waits for the answer and exits with an error status if the call
    // fails; without it the status would say nothing about the call. The reply timeout of 120000
    // ms equals the kWaitMs * 2 allowed for the process below.
    process.start(QStringLiteral("dbus-send"), QStringList {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=120000"),
                                                            QStringLiteral("--dest=") + kService, kPath}
                                                   + arguments);
    Run run;
    // On a timeout the untouched Run is returned, and the QProcess destructor ends the process.
    if (!process.waitForFinished(kWaitMs * 2))
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Blocks without running this test's event loop. A command that depends on something served by the
// test itself, like the page server, must be started in another way.
Run Test_e2e_scripting::tolvaran(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(m_world->environment());
    process.start(QStringLiteral(TOLVARAN_EXECUTABLE), arguments);
    Run run;
    // The second wait collects the killed process, so none outlives the call.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // An exit code means nothing after a crash, so a crash is reported as -1 and cannot pass for a
    // refusal with status 1 or 2.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Asks the running program for defaultDestination. Without a usable reply it returns a text
// holding the error output, so a failing QCOMPARE shows the reason at once.
QString Test_e2e_scripting::property()
{
    const Run run = dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Get"), QStringLiteral("string:") + kScripting, QStringLiteral("string:defaultDestination")});
    // The reply contains a line such as: variant       string "Ask". The expression allows any run
    // of spaces after "variant" and captures what stands between the first and the last quote on
    // that line, here Ask.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("variant\\s+string \"(.*)\"")).match(QString::fromUtf8(run.out));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<no answer: %1>").arg(QString::fromUtf8(run.err));
}

// Compares what the running program says of itself with the XML files in the resources, as maps
// from methodsOf(), so layout and the order of methods may differ.
void Test_e2e_scripting::interfacesAreTheShippedOnes()
{
    QVERIFY(m_world->startInstance());
    const Run run = dbusSend({QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")});
    QCOMPARE(run.status, 0);
    // dbus-send prints a reply header and an opening quote ahead of the XML, and a closing quote
    // after it.
    const qsizetype start = run.out.indexOf("<!DOCTYPE");
    QVERIFY(start >= 0);
    // The 7 is the length of "</node>", so the end tag is included. With start at 60 and the last
    // end tag at 500, 447 bytes are taken.
    const QByteArray live = run.out.mid(start, run.out.lastIndexOf("</node>") + 7 - start);
    for (const QString &interface : {QStringLiteral("com.mendrel.Tolvaran.Scripting"), QStringLiteral("com.mendrel.Tolvaran.Setup")}) {
        const QByteArray shipped = readFile(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/") + interface + QStringLiteral(".xml"));
        QVERIFY2(!shipped.isEmpty(), qPrintable(interface));
        const auto expected = methodsOf(shipped, interface);
        // Without this check an interface name missing from both descriptions would compare two
        // empty maps and pass.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(methodsOf(live, interface), expected);
    }
}

void Test_e2e_scripting::sendFilesDeliversCopiesAndLeavesTheFilesAlone()
{
    E2EWorld &world = *m_world;
    const QString folder = world.serviceDir() + QStringLiteral("/../mine");
    // A text file among them is not a print job: it is named, not delivered as a PDF.
    const QStringList files = {folder + QStringLiteral("/Invoice.pdf"), folder + QStringLiteral("/Notes.txt"),
                               folder + QStringLiteral("/Receipt.pdf")};
    QVERIFY(writeFile(files[0], pdfBytes("invoice")));
    QVERIFY(writeFile(files[1], "just some notes\n"));
    QVERIFY(writeFile(files[2], pdfBytes("receipt")));
    // Taken before the instance starts, to show later that the file was not even rewritten with
    // the same contents.
    const QDateTime modified = QFileInfo(files[0]).lastModified();
    QVERIFY(world.startInstance());

    // dbus-send splits an array argument at commas, so the joined paths arrive as three strings.
    // The paths must therefore contain no comma.
    const Run run = dbusSend({kScripting + QStringLiteral(".SendFiles"), QStringLiteral("array:string:") + files.join(QLatin1Char(',')), QStringLiteral("string:copy_to_desktop")});
    QCOMPARE(run.status, 0);
    // The expected list has two entries although three files were sent; the text file between the
    // two PDFs must not stop the one after it.
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), (QStringList {QStringLiteral("Invoice.pdf"), QStringLiteral("Receipt.pdf")}), kWaitMs);
    QCOMPARE(readFile(world.desktopDir() + QStringLiteral("/Invoice.pdf")), pdfBytes("invoice"));
    // The sender's files are where they were, as they were.
    QCOMPARE(readFile(files[0]), pdfBytes("invoice"));
    QCOMPARE(readFile(files[2]), pdfBytes("receipt"));
    QCOMPARE(QFileInfo(files[0]).lastModified(), modified);
    // entryList() sorts by name by default, so the expected order is fixed. The complete list also
    // shows that nothing was moved away or left behind in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             (QStringList {QStringLiteral("Invoice.pdf"), QStringLiteral("Notes.txt"), QStringLiteral("Receipt.pdf")}));
    QTRY_VERIFY_WITH_TIMEOUT(world.instanceLog().contains("/Notes.txt not delivered: it is not a PDF document"), kWaitMs);
    // Nothing asked where to go, and the default stays as it was.
    QVERIFY(!world.instanceLog().contains("chooser"));
    QCOMPARE(property(), QStringLiteral("Ask"));
}

// Two rows, because "Ask" stands for having no stored default while the other is a value that has
// to be restored.
void Test_e2e_scripting::printFilesPutsTheDefaultBack_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("Ask") << "Ask";
    QTest::newRow("a destination") << "open_in_preview";
}

void Test_e2e_scripting::printFilesPutsTheDefaultBack()
{
    QFETCH(QString, before);
    E2EWorld &world = *m_world;
    const QString file = world.serviceDir() + QStringLiteral("/../mine/Letter.pdf");
    QVERIFY(writeFile(file, pdfBytes("letter")));
    QVERIFY(world.startInstance());
    // A fresh world already reports "Ask", so only the other row has to set something first.
    if (before != QLatin1String("Ask"))
        QCOMPARE(tolvaran({QStringLiteral("default"), before}).status, 0);

    // Here the destination is given by its displayed name; the SendFiles test gives the identifier
    // copy_to_desktop. Either form has to work.
    const Run run = dbusSend({kScripting + QStringLiteral(".PrintFiles"), QStringLiteral("array:string:") + file, QStringLiteral("string:Copy to Desktop")});
    QCOMPARE(run.status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Letter.pdf")}, kWaitMs);
    // Read after the delivery has been seen, when the destination given for this job must no
    // longer show as the default.
    QCOMPARE(property(), before);
    // "Ask" is no value of its own: the setting is gone, not set to the word.
    if (before == QLatin1String("Ask"))
        QVERIFY(!readFile(world.settingsFile()).contains("destination_name"));
}

// Follows one value through the three places where it can be seen: the D-Bus property, the
// settings file and the default command. A change made through one must show in the others.
void Test_e2e_scripting::defaultDestinationReadsAndWritesTheSetting()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    QCOMPARE(property(), QStringLiteral("Ask"));

    QCOMPARE(dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:") + kScripting, QStringLiteral("string:defaultDestination"),
                       QStringLiteral("variant:string:copy_to_desktop")})
                 .status,
             0);
    QCOMPARE(property(), QStringLiteral("copy_to_desktop"));
    // The property answers with the new value before the file is known to be written, so the file
    // is polled.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(world.settingsFile()).contains("destination_name=copy_to_desktop"), kWaitMs);
    Run run = tolvaran({QStringLiteral("default")});
    QCOMPARE(run.status, 0);
    // The identifier and a newline, nothing else, so a script can use the output as it is.
    QCOMPARE(run.out, QByteArray("copy_to_desktop\n"));

    // An empty text changes nothing.
    QCOMPARE(dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Set"), QStringLiteral("string:") + kScripting, QStringLiteral("string:defaultDestination"),
                       QStringLiteral("variant:string:")})
                 .status,
             0);
    QCOMPARE(property(), QStringLiteral("copy_to_desktop"));

    QCOMPARE(tolvaran({QStringLiteral("default"), QStringLiteral("Ask")}).status, 0);
    QCOMPARE(property(), QStringLiteral("Ask"));
    // Going back to "Ask" removes the key from the file, which is why its absence is checked and
    // not a value.
    QTRY_VERIFY_WITH_TIMEOUT(!readFile(world.settingsFile()).contains("destination_name"), kWaitMs);
}

void Test_e2e_scripting::commandLineSendsAndReports()
{
    E2EWorld &world = *m_world;
    const QString folder = world.serviceDir() + QStringLiteral("/../mine");
    QVERIFY(writeFile(folder + QStringLiteral("/Scan 1.pdf"), pdfBytes("scan")));
    QVERIFY(world.startInstance());

    // Started by hand because tolvaran() offers no way to set a working directory.
    QProcess process;
    process.setProcessEnvironment(world.environment());
    process.setWorkingDirectory(folder);
    // A relative path: the instance runs elsewhere, the command makes it absolute.
    process.start(QStringLiteral(TOLVARAN_EXECUTABLE), {QStringLiteral("send"), QStringLiteral("Scan 1.pdf"), QStringLiteral("--to"), QStringLiteral("Copy to Desktop")});
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 0);
    // A successful send is silent on the error stream.
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // The command returns when the batch has been delivered.
    QCOMPARE(world.delivered(), QStringList {QStringLiteral("Scan 1.pdf")});

    const Run missing = tolvaran({QStringLiteral("send"), folder + QStringLiteral("/nothing.pdf")});
    QCOMPARE(missing.status, 1);
    QVERIFY(missing.err.contains("nothing.pdf: no such file"));
    const Run unknown = tolvaran({QStringLiteral("send"), folder + QStringLiteral("/Scan 1.pdf"), QStringLiteral("--to"), QStringLiteral("Nowhere")});
    QCOMPARE(unknown.status, 1);
    QVERIFY(unknown.err.contains("no destination is named Nowhere"));
    // Neither of the two failed commands may have delivered anything, so the list is still the one
    // from the first send.
    QCOMPARE(world.delivered(), QStringList {QStringLiteral("Scan 1.pdf")});

    // Without --to, like a print job: to the default destination.
    QVERIFY(writeFile(folder + QStringLiteral("/Scan 2.pdf"), pdfBytes("scan two")));
    QCOMPARE(tolvaran({QStringLiteral("default"), QStringLiteral("Copy to Desktop")}).status, 0);
    const Run byDefault = tolvaran({QStringLiteral("send"), folder + QStringLiteral("/Scan 2.pdf")});
    QCOMPARE(byDefault.status, 0);
    // No polling here either; a send without --to also has to wait for its delivery.
    QCOMPARE(world.delivered(), (QStringList {QStringLiteral("Scan 1.pdf"), QStringLiteral("Scan 2.pdf")}));
}

void Test_e2e_scripting::destinationsAreListedInMenuOrder()
{
    QVERIFY(m_world->startInstance());
    Run run = tolvaran({QStringLiteral("destinations")});
    QCOMPARE(run.status, 0);
    // Without trimmed() the newline at the end would give a third, empty element and the size
    // check would fail.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // Three columns separated by tabs: identifier, type and displayed name. Scripts may split on
    // them, so the whole line is compared.
    QCOMPARE(lines[0], QByteArray("open_in_preview\tO\tOpen in Preview"));
    QCOMPARE(lines[1], QByteArray("copy_to_desktop\tF\tCopy to Desktop"));

    run = tolvaran({QStringLiteral("destinations"), QStringLiteral("--json")});
    QCOMPARE(run.status, 0);
    QJsonParseError error;
    // If parsing fails the array is just empty; checking the error first makes the failure say
    // that the JSON was bad, not that the list had the wrong size.
    const QJsonArray list = QJsonDocument::fromJson(run.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(list.size(), 2);
    const QJsonObject first = list[0].toObject();
    QCOMPARE(first.value(QStringLiteral("recid")).toString(), QStringLiteral("open_in_preview"));
    QCOMPARE(first.value(QStringLiteral("in_menu")).toBool(), true);
    // This order of 1 is what the import test relies on when it places its own destination in
    // front with -1.
    QCOMPARE(first.value(QStringLiteral("order")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("config")).toObject().value(QStringLiteral("appid")).toString(), QStringLiteral("com.apple.Preview"));
    QCOMPARE(list[1].toObject().value(QStringLiteral("name_pattern")).toString(), QStringLiteral("%t.pdf"));
}

// Builds a settings file through the store classes, imports it by command, then kills the program
// to prove that the import had already reached the disk.
void Test_e2e_scripting::importedDestinationsAreSavedAtOnce()
{
    E2EWorld &world = *m_world;
    const QString file = world.serviceDir() + QStringLiteral("/../Scans.tolvaran-settings");
    {
        // The inner block destroys the context before the instance is asked to read the same file.
        const std::unique_ptr<ManagedObjectContext> settings = makeAuxManagedObjectContext(file);
        ManagedObject *record = settings->insertNewObject(QStringLiteral("Destination"));
        // The value comes first and the key second, the reverse of most setters; both may be
        // strings, so a swap would compile.
        record->setValueForKey(QStringLiteral("scans"), QStringLiteral("recid"));
        record->setValueForKey(QStringLiteral("Scans"), QStringLiteral("name"));
        record->setValueForKey(QStringLiteral("F"), QStringLiteral("type"));
        // Lower than the order 1 of open_in_preview, so the imported entry has to come first in
        // the list below.
        record->setValueForKey(-1, QStringLiteral("order"));
        record->setValueForKey(true, QStringLiteral("in_menu"));
        QVERIFY(settings->save());
    }
    QVERIFY(world.startInstance());
    QCOMPARE(tolvaran({QStringLiteral("import"), file}).status, 0);

    // Saved: a program killed without a chance to save still has it when it comes back.
    world.instance().kill();
    // The old process must be gone before the next one starts, or the two would compete for the
    // bus name.
    QVERIFY(world.instance().waitForFinished(kWaitMs));
    QVERIFY(world.startInstance());
    const Run run = tolvaran({QStringLiteral("destinations")});
    QCOMPARE(run.status, 0);
    // Checks only the beginning of the output: the imported line in full, followed by the
    // destination that was first before.
    QVERIFY2(run.out.startsWith("scans\tF\tScans\nopen_in_preview\t"), run.out.constData());

    const Run missing = tolvaran({QStringLiteral("import"), file + QStringLiteral(".gone")});
    QCOMPARE(missing.status, 1);
    QVERIFY(!missing.err.isEmpty());
}

void Test_e2e_scripting::exportWritesASettingsFile()
{
    E2EWorld &world = *m_world;
    QVERIFY(world.startInstance());
    const QString file = world.serviceDir() + QStringLiteral("/../exported.tolvaran-settings");
    QCOMPARE(tolvaran({QStringLiteral("export"), file}).status, 0);
    // Opened with the store's own classes, so the test shows that the exported file can be loaded
    // again and not just that it exists.
    const std::unique_ptr<ManagedObjectContext> exported = makeAuxManagedObjectContext(file);
    QVERIFY(!exported->loadError());
    const auto records = exported->fetch(QStringLiteral("Destination"), nullptr);
    QVERIFY(records);
    QStringList recids;
    for (ManagedObject *record : *records)
        recids << record->valueForKey(QStringLiteral("recid")).toString();
    // Sorted because the test makes no claim about the order in which records are fetched.
    recids.sort();
    QCOMPARE(recids, (QStringList {QStringLiteral("copy_to_desktop"), QStringLiteral("open_in_preview")}));

    // A folder that cannot be written to is an error the command reports.
    const Run failed = tolvaran({QStringLiteral("export"), QStringLiteral("/proc/exported.tolvaran-settings")});
    // The status and the message on the error stream both count; a script may look at either one.
    QCOMPARE(failed.status, 1);
    QVERIFY(failed.err.startsWith("tolvaran: unable to export"));
}

// Status 2 goes with wrong usage, such as a missing or surplus argument, an unknown option or a
// malformed value. Status 1 goes with requests that could not be carried out, and here also with
// print without files. The error column is only a fragment that must occur in the message.
void Test_e2e_scripting::commandLineRefusesWhatItCannotUse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("send without files") << QStringList {QStringLiteral("send")} << 2 << QByteArray("missing argument");
    QTest::newRow("print without files") << QStringList {QStringLiteral("print")} << 1 << QByteArray("no document to print: give files");
    QTest::newRow("print-web without URL") << QStringList {QStringLiteral("print-web")} << 2 << QByteArray("missing argument");
    QTest::newRow("print-web with two") << QStringList {QStringLiteral("print-web"), QStringLiteral("http://a/"), QStringLiteral("http://b/")} << 2 << QByteArray("too many");
    QTest::newRow("not a URL") << QStringList {QStringLiteral("print-web"), QStringLiteral("not a url")} << 2 << QByteArray("not a URL");
    QTest::newRow("wait not a number") << QStringList {QStringLiteral("print-web"), QStringLiteral("http://a/"), QStringLiteral("--wait"), QStringLiteral("soon")} << 2 << QByteArray("--wait");
    QTest::newRow("unknown option") << QStringList {QStringLiteral("destinations"), QStringLiteral("--xml")} << 2 << QByteArray("xml");
    QTest::newRow("unknown destination") << QStringList {QStringLiteral("default"), QStringLiteral("Nowhere")} << 1 << QByteArray("no destination is named");
    QTest::newRow("help for nothing") << QStringList {QStringLiteral("help"), QStringLiteral("fly")} << 2 << QByteArray("no command fly");
    // One letter short of a real command. A first word may name a file or a command, so the
    // message has to mention both.
    QTest::newRow("neither a file nor a command") << QStringList {QStringLiteral("destination")} << 1
                                                  << QByteArray("tolvaran: destination: no such file or command");
    QTest::newRow("send a text file") << QStringList {QStringLiteral("send"), QStringLiteral("/etc/passwd")} << 1
                                      << QByteArray("tolvaran: /etc/passwd: not sent: it is not a PDF document");
    QTest::newRow("send a folder") << QStringList {QStringLiteral("send"), QStringLiteral("/etc")} << 1
                                   << QByteArray("tolvaran: /etc: not sent: it is a folder");
}

void Test_e2e_scripting::commandLineRefusesWhatItCannotUse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, error);
    // The instance is running, so a refusal cannot come from failing to reach the program.
    QVERIFY(m_world->startInstance());
    const Run run = tolvaran(arguments);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(error), run.err.constData());
    // Nothing may go to standard output, or a script capturing it would take an error for a
    // result.
    QCOMPARE(run.out, QByteArray());
}

void Test_e2e_scripting::helpDescribesTheCommands()
{
    // Help needs no running program.
    Run run = tolvaran({QStringLiteral("--help")});
    QCOMPARE(run.status, 0);
    // The command name doubles as the failure message, so the log shows which entry is absent from
    // the help text.
    for (const char *command : {"print-web", "print", "send", "default", "preferences", "screenshot", "destinations",
                                "export", "import"})
        QVERIFY2(run.out.contains(QByteArray("tolvaran ") + command), command);
    run = tolvaran({QStringLiteral("help"), QStringLiteral("print-web")});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("Usage: tolvaran print-web"));
    QVERIFY(run.out.contains("--extract-text"));
    // Two ways of asking for the same help have to print identical text.
    QCOMPARE(tolvaran({QStringLiteral("send"), QStringLiteral("--help")}).out, tolvaran({QStringLiteral("help"), QStringLiteral("send")}).out);
    // Nobody owns the bus name after all these commands, so none of them started the program.
    QVERIFY(!m_world->instanceOwnsName());
}

// Covers both ways of starting on demand, one after the other on the same bus: first by the
// command itself, then by bus activation.
void Test_e2e_scripting::commandStartsTheProgramWhenNeeded()
{
    E2EWorld &world = *m_world;
    QVERIFY(!world.instanceOwnsName());
    // Without a service file the command starts the program itself; with one the bus does. A
    // shell reading the command's output is not kept waiting by the program it started.
    QProcess shell;
    shell.setProcessEnvironment(world.environment());
    // The shell receives the executable's path as $0. The substitution $(...) ends only when every
    // holder of the pipe has closed it, so a program that kept the inherited output open would
    // hang the shell until the wait below fails. It also strips the newline, so "Ask\n" is printed
    // as "Ask|".
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$(\"$0\" default)\""), QStringLiteral(TOLVARAN_EXECUTABLE)});
    QVERIFY(shell.waitForFinished(kWaitMs));
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("Ask|"));
    Run run;
    QVERIFY(world.instanceOwnsName());
    // Remembered to tell the program started by the command from the one started later.
    const qint64 started = world.nameOwnerPid();
    // The first program must be gone, or the next command would simply find it and nothing would
    // be activated.
    QVERIFY(E2EWorld::stopProcess(started, SIGTERM));

    QVERIFY(world.installServiceFile());
    // Makes the bus daemon read its service files again, so that it knows of the one just
    // installed.
    const QDBusMessage reload = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    QCOMPARE(world.bus().call(reload).type(), QDBusMessage::ReplyMessage);
    run = tolvaran({QStringLiteral("destinations")});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("copy_to_desktop\t"));
    QVERIFY(world.instanceOwnsName());
    // Another process id proves that a new program was started and the old one did not answer.
    QVERIFY(world.nameOwnerPid() != started);
}

void Test_e2e_scripting::printWebViewWithoutAUsableURLGivesNothing()
{
    QVERIFY(m_world->startInstance());
    // The last value would be a proper URL but for the tab in front of it.
    for (const QString &pageUrl : {QStringLiteral(""), QStringLiteral("not a url"), QStringLiteral("\thttp://127.0.0.1:1/")}) {
        const Run run = dbusSend({kScripting + QStringLiteral(".PrintWebView"), QStringLiteral("string:") + pageUrl});
        QCOMPARE(run.status, 0);
        // The call succeeds and returns an empty string, not a D-Bus error, so callers have to
        // look at the text and not at the status.
        QVERIFY2(run.out.contains("string \"\""), run.out.constData());
    }
    // Nothing was loaded for them: the web engine stays out of the program.
    QVERIFY(!m_world->instanceLog().contains("WebEngine"));
}

// Takes a page from a local server to a PDF on disk, then checks the file name, the title and the
// text inside.
void Test_e2e_scripting::printWebCapturesAPage()
{
    // The title matters as much as the text: the name of the PDF is expected to be made from it.
    PageServer server("<html><head><title>Quarterly Figures</title></head><body><p>Revenue went up.</p></body></html>");
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QVERIFY(m_world->startInstance());
    // listen() was given no port, so the system picks a free one and the URL has to be built from
    // it.
    const QString url = QStringLiteral("http://127.0.0.1:%1/figures").arg(server.serverPort());

    // tolvaran() would block in waitForFinished(), the server could not answer meanwhile, and the
    // capture would wait for a page that never comes.
    QProcess process;
    process.setProcessEnvironment(m_world->environment());
    process.start(QStringLiteral(TOLVARAN_EXECUTABLE), {QStringLiteral("print-web"), url, QStringLiteral("--wait"), QStringLiteral("0")});
    // The page server answers from this test's event loop.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, kWaitMs * 2);
    QCOMPARE(process.exitCode(), 0);
    // The command prints the path of the PDF, which the checks below then open.
    const QString pdf = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    QVERIFY2(pdf.endsWith(QStringLiteral("/Quarterly Figures.pdf")), qPrintable(pdf));
    // A companion file next to the PDF holds the bare title, without a newline.
    QCOMPARE(readFile(pdf + QStringLiteral(".title")), QByteArray("Quarterly Figures"));
    QProcess text;
    // The dash makes pdftotext write to standard output instead of a file.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(kWaitMs));
    QVERIFY2(text.readAllStandardOutput().contains("Revenue went up."), "the page's text is in the PDF");
}

void Test_e2e_scripting::reformatLaysAPdfOutAgain()
{
    // A Letter page, laid out again on landscape A4 by a caller speaking a{sv} (gdbus).
    const QString source = m_world->serviceDir() + QStringLiteral("/../mine/Letter.pdf");
    // QPdfWriter does not create missing directories.
    QDir().mkpath(QFileInfo(source).absolutePath());
    {
        // At the end of the block the painter is destroyed before the writer, which completes the
        // PDF before the program is asked to read it.
        QPdfWriter writer(source);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Letter"));
    }
    QVERIFY(m_world->startInstance());
    QProcess gdbus;
    gdbus.setProcessEnvironment(m_world->environment());
    // The last argument is GVariant text: the angle brackets wrap each value as a variant, as
    // a{sv} needs.
    gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), kService, QStringLiteral("--object-path"), kPath, QStringLiteral("--method"),
                                          kScripting + QStringLiteral(".ReformatPDF"), source,
                                          QStringLiteral("{'paper': <'A4'>, 'orientation': <'landscape'>}")});
    QVERIFY(gdbus.waitForFinished(kWaitMs));
    QCOMPARE(gdbus.exitCode(), 0);
    // gdbus prints the reply as a tuple of one, such as ('/tmp/x.pdf',), and the expression takes
    // out the path between the quotes.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\('(.+)',\\)$")).match(QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed());
    QVERIFY(match.hasMatch());
    const QString result = match.captured(1);
    // The result must be a new file, not the source laid out in place.
    QVERIFY(result != source);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {result});
    QVERIFY(info.waitForFinished(kWaitMs));
    // A4 is 595 by 842 points, so landscape reads 842 x 595. A Letter page passed on unchanged
    // would show 612 x 792.
    QVERIFY2(info.readAllStandardOutput().contains("842 x 595"), "an A4 page, landscape");
    QCOMPARE(readFile(source).left(5), QByteArray("%PDF-"));
}

// The settings name both the capture tool and the destination, so the whole path runs without a
// real screen and without asking anyone.
void Test_e2e_scripting::screenshotIsDeliveredLikeAPrintJob()
{
    // A capture tool of the test's own, named by the setting, writes a real PNG where it is told.
    E2EWorld &world = *m_world;
    const QString folder = world.serviceDir() + QStringLiteral("/../tools");
    QDir().mkpath(folder);
    QImage capture(120, 80, QImage::Format_RGB32);
    capture.fill(Qt::darkCyan);
    QVERIFY(capture.save(folder + QStringLiteral("/capture.png")));
    const QString tool = folder + QStringLiteral("/fake-capture");
    // The script finds the picture next to itself through $0 and copies it to the path it gets as
    // its first argument.
    QVERIFY(writeFile(tool, "#!/bin/sh\ncp \"$(dirname \"$0\")/capture.png\" \"$1\"\n"));
    // Without the execute permission the tool could not be started as a command.
    QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Written before the instance starts, so it finds both settings at its first read. The %f in
    // the command is the argument that reaches the script as $1.
    QVERIFY(writeFile(world.serviceDir() + QStringLiteral("/../config/mendrel/Tolvaran.conf"),
                      "[General]\nscreencapture_command=" + tool.toUtf8() + " %f\nscreenshot_destination_name=copy_to_desktop\n"));
    QVERIFY(world.startInstance());

    const Run run = tolvaran({QStringLiteral("screenshot")});
    QCOMPARE(run.status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(world.delivered(), QStringList {QStringLiteral("Current Screenshot.pdf")}, kWaitMs);
    // The tool produced a PNG, so the PDF header shows that the picture was converted and not just
    // renamed.
    QVERIFY(readFile(world.desktopDir() + QStringLiteral("/Current Screenshot.pdf")).startsWith("%PDF-"));
}

// Supplies main() with an application object and runs the test class. The moc file has to be
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(Test_e2e_scripting)
#include "tst_e2e_scripting.moc"
