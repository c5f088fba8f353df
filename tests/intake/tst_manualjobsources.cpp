#include "intakefixture.h"

#include "foundation/tempdir.h"
#include "intake/manualjobsources.h"
#include "intake/settingsregistry.h"

#include <QMimeData>
#include <QSignalSpy>

#include <unistd.h>

// The sources are wired to a recorder standing in for the job loop (it notes each batch and
// whether it came while the source's call was still running), and for the end-to-end cases to the
// real job loop. The macros script is a stand-in in a resources folder of the test's own: it
// records every call and answers "printforemost" with the lines in its "foremost" file.

using namespace intake_test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray fakeMacros = R"sh(#!/bin/sh
here=$TOLVARAN_RESOURCES
handler=$1
shift
{
    printf '%s' "$handler"
    for argument in "$@"; do printf '\t%s' "$argument"; done
    printf '\n'
} >> "$here/calls"
case $handler in
printforemost)
    if [ -f "$here/foremost" ]; then cat "$here/foremost"; fi
    ;;
printfile)
    if [ -f "$here/printfile-fails" ]; then
        echo "the printer is out of paper" >&2
        exit 3
    fi
    ;;
esac
exit 0
)sh";

struct Batch
{
    QStringList paths;
    QString destination;
    bool duringTheCall = false;
    // Each path's content when the batch came (null where there was no file).
    QList<QByteArray> contents;
};

// URLs from texts in which "@" stands for the folder; "@…" alone is a path.
QByteArray hostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QByteArray(name);
}

QList<QUrl> urlsFrom(const QStringList &texts, const QString &folder)
{
    QList<QUrl> urls;
    for (QString text : texts) {
        text.replace(u'@', folder);
        urls << (text.startsWith(u'/') ? QUrl::fromLocalFile(text) : QUrl(text));
    }
    return urls;
}

// A QMimeData from the parts a test names; an empty part is left out.
std::unique_ptr<QMimeData> mimeData(const QList<QUrl> &urls, const QString &text, const QByteArray &mozUrl)
{
    auto data = std::make_unique<QMimeData>();
    if (!urls.isEmpty())
        data->setUrls(urls);
    if (!text.isNull())
        data->setText(text);
    if (!mozUrl.isNull())
        data->setData(QStringLiteral("text/x-moz-url"), mozUrl);
    return data;
}

// The entry as a browser writes it: UTF-16 in the machine's byte order, URL and title lines.
QByteArray mozUrlEntry(const QString &url, const QString &title)
{
    const QString text = url + QLatin1Char('\n') + title;
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

class Test_manualjobsources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void anEmptyListIsNotCopied();
    void copiesGoIntoOneNewFolderUnderTheirNames();
    void sameNamedFilesAreKeptApart_data();
    void sameNamedFilesAreKeptApart();
    void aFailedCopyIsStillListed();
    void namesAreTakenLiterally();

    void chosenFilesBecomeOneBatchOfCopies();
    void aCancelledPanelDoesNothing();
    void chosenFilesGoThroughTheChooser();
    void withNobodyThereNothingIsChosen();

    void theFrontDocumentIsDeliveredAtOnce_data();
    void theFrontDocumentIsDeliveredAtOnce();
    void noFrontDocumentDoesNothing_data();
    void noFrontDocumentDoesNothing();

    void documentItemsNameTheirFiles_data();
    void documentItemsNameTheirFiles();
    void pdfsAreDeliveredOthersPrinted();
    void anUpperCaseExtensionIsPrinted();
    void aFailedPrintDoesNotStopTheRest();
    void aDocumentReachesTheDefaultDestination();

    void serviceRequests_data();
    void serviceRequests();
    void aServiceLinkWithoutPathDoesNothing();
    void aWebLinkIsRefusedInOneLine();

    void commandLineItems_data();
    void commandLineItems();

private:
    ManualJobSources &sources() { return *m_sources; }
    // Runs the call as the source's caller would and notes the batches it started meanwhile.
    void during(const std::function<void()> &call);
    // A file with its own content under the work folder.
    QString document(const QString &relative);
    QString resources() const { return m_resources.path(); }
    QList<QStringList> scriptCalls() const;
    void answerForemost(const QByteArray &lines);

    IntakeWorld m_world;
    QTemporaryDir m_resources;
    std::unique_ptr<ManualJobSources> m_sources;
    QList<Batch> m_batches;
    bool m_inCall = false;
};

void Test_manualjobsources::initTestCase()
{
    QVERIFY(m_resources.isValid());
    const QString script = m_resources.filePath(QStringLiteral("asmacros"));
    QVERIFY(writeFile(script, fakeMacros));
    QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::copy(QStringLiteral(TOLVARAN_SOURCE_RESOURCES "/Info.plist"), m_resources.filePath(u"Info.plist"_s)));
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(m_resources.path()));
    QVERIFY(m_world.startCase());
}

void Test_manualjobsources::init()
{
    QVERIFY(m_world.startTest());
    for (const char *name : {"calls", "foremost", "printfile-fails"})
        QFile::remove(m_resources.filePath(QString::fromLatin1(name)));
    m_batches.clear();
    m_sources = std::make_unique<ManualJobSources>(
        [this](const QStringList &paths, const QString &destination) {
            Batch batch {paths, destination, m_inCall, {}};
            for (const QString &path : paths)
                batch.contents << (QFileInfo(path).isFile() ? readFile(path) : QByteArray());
            m_batches << batch;
            return true;
        },
        m_world.intake().settings);
}

void Test_manualjobsources::cleanup()
{
    m_sources.reset();
    m_world.endTest();
}

void Test_manualjobsources::during(const std::function<void()> &call)
{
    m_inCall = true;
    call();
    m_inCall = false;
}

QString Test_manualjobsources::document(const QString &relative)
{
    const QString path = m_world.work() + QStringLiteral("/documents/") + relative;
    writeFile(path, pdf(relative).toUtf8());
    return path;
}

QList<QStringList> Test_manualjobsources::scriptCalls() const
{
    QList<QStringList> calls;
    const QString text = QString::fromUtf8(readFile(m_resources.filePath(QStringLiteral("calls"))));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        calls << line.split(QLatin1Char('\t'));
    return calls;
}

void Test_manualjobsources::answerForemost(const QByteArray &lines)
{
    QVERIFY(writeFile(m_resources.filePath(QStringLiteral("foremost")), lines));
}

void Test_manualjobsources::anEmptyListIsNotCopied()
{
    const QStringList before = namesIn(private_temp_dir());
    QCOMPARE(make_temp_fl({}), QStringList());
    QCOMPARE(namesIn(private_temp_dir()), before);
}

void Test_manualjobsources::copiesGoIntoOneNewFolderUnderTheirNames()
{
    const QStringList originals {document(u"a/Report.pdf"_s), document(u"b/Letter.pdf"_s), document(u"Notes.txt"_s)};
    const QStringList before = namesIn(private_temp_dir());

    const QStringList copies = make_temp_fl(originals);
    QCOMPARE(copies.size(), 3);
    const QString folder = QFileInfo(copies.constFirst()).absolutePath();
    QCOMPARE(QFileInfo(folder).absolutePath(), private_temp_dir());
    QVERIFY(!before.contains(QFileInfo(folder).fileName()));
    QCOMPARE(namesIn(folder), (QStringList {u"Letter.pdf"_s, u"Notes.txt"_s, u"Report.pdf"_s}));
    const QStringList relative {u"a/Report.pdf"_s, u"b/Letter.pdf"_s, u"Notes.txt"_s};
    for (qsizetype i = 0; i < originals.size(); ++i) {
        QCOMPARE(copies.at(i), folder + u"/"_s + QFileInfo(originals.at(i)).fileName());
        QCOMPARE(readFile(copies.at(i)), pdf(relative.at(i)).toUtf8());
        QCOMPARE(readFile(originals.at(i)), pdf(relative.at(i)).toUtf8());
    }

    // Every call has a folder of its own.
    const QStringList again = make_temp_fl({originals.constFirst()});
    QVERIFY(QFileInfo(again.constFirst()).absolutePath() != folder);
}

void Test_manualjobsources::sameNamedFilesAreKeptApart_data()
{
    QTest::addColumn<QStringList>("sources");  // below the documents folder
    QTest::addColumn<QStringList>("expected"); // below the copies' folder

    QTest::newRow("two of a name") << QStringList {u"a/x.pdf"_s, u"b/x.pdf"_s} << QStringList {u"x.pdf"_s, u"2/x.pdf"_s};
    QTest::newRow("three of a name") << QStringList {u"a/x.pdf"_s, u"b/x.pdf"_s, u"c/x.pdf"_s}
                                     << QStringList {u"x.pdf"_s, u"2/x.pdf"_s, u"3/x.pdf"_s};
    QTest::newRow("two names twice") << QStringList {u"a/x.pdf"_s, u"a/y.pdf"_s, u"b/y.pdf"_s, u"b/x.pdf"_s}
                                     << QStringList {u"x.pdf"_s, u"y.pdf"_s, u"2/y.pdf"_s, u"2/x.pdf"_s};
    QTest::newRow("a file named like a subfolder") << QStringList {u"a/x.pdf"_s, u"b/x.pdf"_s, u"c/2"_s}
                                                   << QStringList {u"x.pdf"_s, u"3/x.pdf"_s, u"2"_s};
    QTest::newRow("the same file twice") << QStringList {u"a/x.pdf"_s, u"a/x.pdf"_s} << QStringList {u"x.pdf"_s, u"2/x.pdf"_s};
}

void Test_manualjobsources::sameNamedFilesAreKeptApart()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, expected);
    QStringList originals;
    for (const QString &source : sources)
        originals << document(source);

    const QStringList copies = make_temp_fl(originals);
    QCOMPARE(copies.size(), expected.size());
    const QString folder = QFileInfo(copies.constFirst()).absolutePath();
    for (qsizetype i = 0; i < copies.size(); ++i) {
        QCOMPARE(copies.at(i), folder + u"/"_s + expected.at(i));
        QCOMPARE(readFile(copies.at(i)), pdf(sources.at(i)).toUtf8());
    }
}

void Test_manualjobsources::aFailedCopyIsStillListed()
{
    const QString missing = m_world.work() + u"/documents/gone.pdf"_s;
    const QStringList originals {document(u"first.pdf"_s), missing, document(u"last.pdf"_s)};

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^unable to copy .*/gone.pdf to .*/gone.pdf$"_s));
    const QStringList copies = make_temp_fl(originals);
    QCOMPARE(copies.size(), 3);
    const QString folder = QFileInfo(copies.constFirst()).absolutePath();
    QCOMPARE(copies.at(1), folder + u"/gone.pdf"_s);
    QVERIFY(!present(copies.at(1)));
    QCOMPARE(readFile(copies.at(2)), pdf(u"last.pdf"_s).toUtf8());
}

void Test_manualjobsources::namesAreTakenLiterally()
{
    const QString original = document(u"${HOME} and ~ notes.pdf"_s);
    const QStringList copies = make_temp_fl({original});
    QCOMPARE(QFileInfo(copies.constFirst()).fileName(), u"${HOME} and ~ notes.pdf"_s);
    QCOMPARE(readFile(copies.constFirst()), readFile(original));
}

void Test_manualjobsources::chosenFilesBecomeOneBatchOfCopies()
{
    const QStringList chosen {document(u"one/Report.pdf"_s), document(u"two/Invoice.pdf"_s), document(u"Scan.pdf"_s)};
    m_world.intake().port.pathListAnswers << chosen;
    int panelsWhenActivated = -1;
    connect(&sources(), &ManualJobSources::activateRequested, this,
            [&] { panelsWhenActivated = int(m_world.intake().port.panels.size()); });

    during([&] { sources().choosePDFFiles(); });
    QCOMPARE(panelsWhenActivated, 0);
    QCOMPARE(m_world.intake().port.panels, QStringList {u"open several pdf"_s});
    QVERIFY(m_batches.isEmpty());

    QTRY_COMPARE(m_batches.size(), 1);
    const Batch &batch = m_batches.constFirst();
    QVERIFY(!batch.duringTheCall);
    QCOMPARE(batch.destination, QString());
    QCOMPARE(batch.paths.size(), 3);
    const QString folder = QFileInfo(batch.paths.constFirst()).absolutePath();
    QCOMPARE(QFileInfo(folder).absolutePath(), private_temp_dir());
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        QCOMPARE(batch.paths.at(i), folder + u"/"_s + QFileInfo(chosen.at(i)).fileName());
        QCOMPARE(batch.contents.at(i), readFile(chosen.at(i)));
    }
    QCOMPARE(readFile(chosen.at(1)), pdf(u"two/Invoice.pdf"_s).toUtf8());
}

void Test_manualjobsources::aCancelledPanelDoesNothing()
{
    QSignalSpy activated(&sources(), &ManualJobSources::activateRequested);
    m_world.intake().port.pathListAnswers << std::nullopt;
    const QStringList before = namesIn(private_temp_dir());

    sources().choosePDFFiles();
    QCoreApplication::processEvents();
    QCOMPARE(activated.size(), 1);
    QVERIFY(m_batches.isEmpty());
    QCOMPARE(namesIn(private_temp_dir()), before);
}

void Test_manualjobsources::chosenFilesGoThroughTheChooser()
{
    JobLoop &jobLoop = m_world.intake().jobLoop;
    ManualJobSources wired([&jobLoop](const QStringList &paths, const QString &destination) {
        return jobLoop.processPDFFiles(paths, destination);
    }, m_world.intake().settings);
    const QStringList chosen {document(u"Job1.pdf"_s), document(u"Job2.pdf"_s), document(u"Job3.pdf"_s)};
    m_world.intake().port.pathListAnswers << chosen;
    m_world.intake().port.destinationAnswers << DestinationChoice::chosen(u"copy_to_desktop"_s);

    wired.choosePDFFiles();
    QTRY_COMPARE(namesIn(desktop()), (QStringList {u"Job1.pdf"_s, u"Job2.pdf"_s, u"Job3.pdf"_s}));
    QCOMPARE(m_world.intake().port.chooserRequests, 1);
    QCOMPARE(readFile(desktop() + u"/Job2.pdf"_s), pdf(u"Job2.pdf"_s).toUtf8());
    for (const QString &original : chosen)
        QVERIFY(present(original));
}

void Test_manualjobsources::withNobodyThereNothingIsChosen()
{
    HeadlessMessagesPort headless;
    setMessagesPort(&headless);
    QTest::ignoreMessage(QtWarningMsg, "open panel (several files): types=\"pdf\" -> cancelled");
    sources().choosePDFFiles();
    setMessagesPort(&m_world.intake().port);
    QCoreApplication::processEvents();
    QVERIFY(m_batches.isEmpty());
}

void Test_manualjobsources::theFrontDocumentIsDeliveredAtOnce_data()
{
    QTest::addColumn<QByteArray>("answer");   // the handler's result lines
    QTest::addColumn<QString>("path");        // what the job loop gets; "~" for the home folder
    QTest::addColumn<QString>("destination"); // the setting; null: not set

    QTest::newRow("a path") << QByteArray("utxt:/srv/papers/Front.pdf\n") << u"/srv/papers/Front.pdf"_s << u"Desk"_s;
    QTest::newRow("a URL with one slash") << QByteArray("utxt:file:/srv/papers/My%20Front.pdf\n")
                                          << u"/srv/papers/My Front.pdf"_s << u"Desk"_s;
    QTest::newRow("a URL with three slashes") << QByteArray("utxt:file:///srv/papers/My%20Front.pdf\n")
                                              << u"/srv/papers/My Front.pdf"_s << u"Desk"_s;
    QTest::newRow("a URL naming localhost") << QByteArray("utxt:file://localhost/srv/Front.pdf\n") << u"/srv/Front.pdf"_s
                                            << u"Desk"_s;
    QTest::newRow("a path in the home folder") << QByteArray("utxt:~/Front.pdf\n") << u"~/Front.pdf"_s << u"Desk"_s;
    QTest::newRow("no default destination") << QByteArray("utxt:/srv/Front.pdf\n") << u"/srv/Front.pdf"_s << QString();
}

void Test_manualjobsources::theFrontDocumentIsDeliveredAtOnce()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, path);
    QFETCH(QString, destination);
    if (path.startsWith(u'~'))
        path.replace(0, 1, home_directory());
    if (!destination.isNull())
        m_world.intake().settings.setValue(QString(setting_keys::destination_name), destination);
    answerForemost(answer);

    during([&] { sources().printForemostDocument(); });
    QCOMPARE(scriptCalls(), QList<QStringList> {{u"printforemost"_s}});
    QCOMPARE(m_batches.size(), 1);
    QVERIFY(m_batches.constFirst().duringTheCall);
    QCOMPARE(m_batches.constFirst().paths, QStringList {path});
    QCOMPARE(m_batches.constFirst().destination, destination.isNull() ? QString() : destination);
}

void Test_manualjobsources::noFrontDocumentDoesNothing_data()
{
    QTest::addColumn<QByteArray>("answer"); // null: the handler writes nothing
    QTest::newRow("no answer") << QByteArray();
    QTest::newRow("an empty text") << QByteArray("utxt:\n");
}

void Test_manualjobsources::noFrontDocumentDoesNothing()
{
    QFETCH(QByteArray, answer);
    if (!answer.isNull())
        answerForemost(answer);
    QTest::ignoreMessage(QtWarningMsg, "no document to print: give files");
    sources().printForemostDocument();
    QCoreApplication::processEvents();
    QCOMPARE(scriptCalls().size(), 1);
    QVERIFY(m_batches.isEmpty());
}

void Test_manualjobsources::documentItemsNameTheirFiles_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("file URL") << u"url"_s;
    QTest::newRow("file URL text") << u"url text"_s;
    QTest::newRow("file URL text with one slash") << u"short url text"_s;
    QTest::newRow("path") << u"path"_s;
}

void Test_manualjobsources::documentItemsNameTheirFiles()
{
    QFETCH(QString, form);
    const QString original = document(u"in folder/Item One.pdf"_s);
    QVariant item;
    if (form == u"url")
        item = QUrl::fromLocalFile(original);
    else if (form == u"url text")
        item = QUrl::fromLocalFile(original).toString(QUrl::FullyEncoded);
    else if (form == u"short url text")
        item = u"file:"_s + QString::fromLatin1(QUrl::toPercentEncoding(original, "/"));
    else
        item = original;
    m_world.intake().settings.setValue(QString(setting_keys::destination_name), u"Desk"_s);

    during([&] { sources().printDocuments({item}); });
    QCOMPARE(m_batches.size(), 1);
    QCOMPARE(QFileInfo(m_batches.constFirst().paths.value(0)).fileName(), u"Item One.pdf"_s);
    QCOMPARE(m_batches.constFirst().contents.value(0), readFile(original));
    QVERIFY(m_batches.constFirst().paths.constFirst() != original);
    QCOMPARE(scriptCalls(), QList<QStringList>());
}

void Test_manualjobsources::pdfsAreDeliveredOthersPrinted()
{
    const QString report = document(u"Report.pdf"_s);
    const QString notes = document(u"Notes.txt"_s);
    const QString second = document(u"Second.pdf"_s);
    m_world.intake().settings.setValue(QString(setting_keys::destination_name), u"Desk"_s);
    // What the script had been asked when each batch came.
    QList<QList<QStringList>> callsAtBatch;

    ManualJobSources watched([&](const QStringList &paths, const QString &destination) {
        m_batches << Batch {paths, destination, true, {readFile(paths.value(0))}};
        callsAtBatch << scriptCalls();
        return true;
    }, m_world.intake().settings);
    watched.printDocuments({QUrl::fromLocalFile(report), notes, second});

    QCOMPARE(m_batches.size(), 2);
    for (const Batch &batch : std::as_const(m_batches)) {
        QCOMPARE(batch.paths.size(), 1);
        QCOMPARE(batch.destination, u"Desk"_s);
        QCOMPARE(QFileInfo(batch.paths.constFirst()).absolutePath().section(u'/', 0, -2), private_temp_dir());
    }
    QCOMPARE(m_batches.at(0).contents.value(0), pdf(u"Report.pdf"_s).toUtf8());
    QCOMPARE(m_batches.at(1).contents.value(0), pdf(u"Second.pdf"_s).toUtf8());
    // Each PDF is a batch of its own, copied on its own.
    QVERIFY(QFileInfo(m_batches.at(0).paths.constFirst()).absolutePath()
            != QFileInfo(m_batches.at(1).paths.constFirst()).absolutePath());
    const QList<QStringList> printed {{u"printfile"_s, notes}};
    QCOMPARE(callsAtBatch, (QList<QList<QStringList>> {{}, printed}));
    QCOMPARE(scriptCalls(), printed);
    QVERIFY(present(report));
    QVERIFY(present(notes));
}

void Test_manualjobsources::anUpperCaseExtensionIsPrinted()
{
    const QString shouting = document(u"LOUD.PDF"_s);
    sources().printDocuments({shouting});
    QVERIFY(m_batches.isEmpty());
    QCOMPARE(scriptCalls(), (QList<QStringList> {{u"printfile"_s, shouting}}));
}

void Test_manualjobsources::aFailedPrintDoesNotStopTheRest()
{
    QVERIFY(writeFile(m_resources.filePath(u"printfile-fails"_s), "yes"));
    const QString notes = document(u"Notes.odt"_s);
    const QString report = document(u"Report.pdf"_s);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^applescript error:.*the printer is out of paper"_s));
    sources().printDocuments({notes, report});
    QCOMPARE(scriptCalls(), (QList<QStringList> {{u"printfile"_s, notes}}));
    QCOMPARE(m_batches.size(), 1);
    QCOMPARE(m_batches.constFirst().contents.value(0), pdf(u"Report.pdf"_s).toUtf8());
}

void Test_manualjobsources::aDocumentReachesTheDefaultDestination()
{
    JobLoop &jobLoop = m_world.intake().jobLoop;
    ManualJobSources wired([&jobLoop](const QStringList &paths, const QString &destination) {
        return jobLoop.processPDFFiles(paths, destination);
    }, m_world.intake().settings);
    m_world.intake().settings.setValue(QString(setting_keys::destination_name), u"copy_to_desktop"_s);
    const QString original = document(u"Quarterly.pdf"_s);

    wired.printDocuments({original});
    QCOMPARE(namesIn(desktop()), QStringList {u"Quarterly.pdf"_s});
    QCOMPARE(readFile(desktop() + u"/Quarterly.pdf"_s), pdf(u"Quarterly.pdf"_s).toUtf8());
    QCOMPARE(m_world.intake().port.chooserRequests, 0);
    QCOMPARE(readFile(original), pdf(u"Quarterly.pdf"_s).toUtf8());
}

void Test_manualjobsources::serviceRequests_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");        // null: none
    QTest::addColumn<QByteArray>("mozUrl");   // null: none
    QTest::addColumn<QStringList>("expected"); // the batch; empty: none. "@" stands for the documents folder

    const QString a = u"@/a.pdf"_s;
    const QString b = u"@/b c.pdf"_s;
    // A web link's path would name whatever local file shares it: refused.
    QTest::newRow("a web link is refused") << QStringList {u"https://example.com/etc/passwd"_s}
                                           << QString() << QByteArray() << QStringList();
    QTest::newRow("a link wins over files, refused")
        << QStringList {u"@/a.pdf"_s, u"http://example.org/p.pdf"_s} << QString() << QByteArray() << QStringList();
    QTest::newRow("a browser's link entry is refused") << QStringList() << QString()
                                                       << mozUrlEntry(u"https://example.net/paper/one.pdf"_s, u"One paper"_s)
                                                       << QStringList();
    QTest::newRow("a link entry in UTF-8 is refused") << QStringList() << QString()
                                                      << QByteArray("https://example.net/two.pdf\nTwo\n") << QStringList();
    QTest::newRow("a file link entry of this computer") << QStringList() << QString()
                                                        << QByteArray("file:///srv/Annual%20Report.pdf\nReport\n")
                                                        << QStringList {u"/srv/Annual Report.pdf"_s};
    QTest::newRow("a file link naming localhost") << QStringList() << QString()
                                                  << QByteArray("file://localhost/srv/x.pdf\n") << QStringList {u"/srv/x.pdf"_s};
    QTest::newRow("a file link of this host") << QStringList() << QString()
                                              << QByteArray("file://" + hostName() + "/srv/x.pdf\n")
                                              << QStringList {u"/srv/x.pdf"_s};
    QTest::newRow("a file link of another host is refused") << QStringList() << QString()
                                                            << QByteArray("file://elsewhere.invalid/etc/passwd\n")
                                                            << QStringList();
    QTest::newRow("a file URL of another host among files")
        << QStringList {u"file://elsewhere.invalid/etc/passwd"_s} << QString() << QByteArray() << QStringList();
    QTest::newRow("files are handed themselves") << QStringList {a, b}
                                                 << QString() << QByteArray() << QStringList {a, b};
    QTest::newRow("a link as text is refused") << QStringList() << u" https://example.com/p/q.pdf\n"_s << QByteArray()
                                               << QStringList();
    QTest::newRow("a file link as text") << QStringList() << u" file:///p/q.pdf\n"_s << QByteArray()
                                         << QStringList {u"/p/q.pdf"_s};
    QTest::newRow("a path as text") << QStringList() << u"\t/srv/x.pdf \n"_s << QByteArray() << QStringList {u"/srv/x.pdf"_s};
    QTest::newRow("existing paths as lines of text") << QStringList() << u"@/a.pdf\n @/b c.pdf\r\n"_s << QByteArray()
                                                     << QStringList {a, b};
    QTest::newRow("a missing path among the lines") << QStringList() << u"@/a.pdf\n@/missing.pdf"_s << QByteArray()
                                                    << QStringList();
    QTest::newRow("words") << QStringList() << u"two words"_s << QByteArray() << QStringList();
    QTest::newRow("nothing") << QStringList() << QString() << QByteArray() << QStringList();
}

void Test_manualjobsources::serviceRequests()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(QByteArray, mozUrl);
    QFETCH(QStringList, expected);
    const QString folder = m_world.work() + u"/documents"_s;
    document(u"a.pdf"_s);
    document(u"b c.pdf"_s);
    text.replace(u'@', folder);
    expected.replaceInStrings(u"@"_s, folder);
    const std::unique_ptr<QMimeData> pasteboard = mimeData(urlsFrom(urls, folder), text, mozUrl);

    during([&] { sources().handleFromService(*pasteboard); });
    QVERIFY(m_batches.isEmpty());
    if (expected.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(m_batches.isEmpty());
        return;
    }
    QTRY_COMPARE(m_batches.size(), 1);
    QCOMPARE(m_batches.constFirst().paths, expected);
    QCOMPARE(m_batches.constFirst().destination, QString());
}

void Test_manualjobsources::aServiceLinkWithoutPathDoesNothing()
{
    const std::unique_ptr<QMimeData> pasteboard = mimeData({}, QString(), QByteArray("file://localhost\n"));
    QTest::ignoreMessage(QtWarningMsg, "service: file://localhost names nothing to print");
    sources().handleFromService(*pasteboard);
    QCoreApplication::processEvents();
    QVERIFY(m_batches.isEmpty());
}

void Test_manualjobsources::aWebLinkIsRefusedInOneLine()
{
    const std::unique_ptr<QMimeData> pasteboard = mimeData({QUrl(u"https://who:secret@example.com/etc/passwd"_s)}, QString(), QByteArray());
    LogCapture log;
    sources().handleFromService(*pasteboard);
    QCoreApplication::processEvents();
    QVERIFY(m_batches.isEmpty());
    QCOMPARE(log.lines, QStringList {u"service: https://example.com/etc/passwd is not a file of this computer, not delivered"_s});
    QCOMPARE(m_world.intake().port.notifications,
             (QList<QPair<QString, QString>> {{u"Not delivered"_s, u"https://example.com/etc/passwd is not a file of this computer"_s}}));
}

void Test_manualjobsources::commandLineItems_data()
{
    QTest::addColumn<QStringList>("items"); // "@" stands for the documents folder
    QTest::addColumn<QStringList>("urls");  // as for serviceRequests
    QTest::addColumn<QString>("text");      // null: none

    QTest::newRow("an existing file") << QStringList {u"@/a.pdf"_s} << QStringList {u"@/a.pdf"_s} << QString();
    QTest::newRow("an existing file's URL") << QStringList {u"file://@/a.pdf"_s} << QStringList {u"@/a.pdf"_s} << QString();
    QTest::newRow("a link") << QStringList {u"https://example.com/x.pdf"_s} << QStringList {u"https://example.com/x.pdf"_s}
                            << QString();
    QTest::newRow("a missing file") << QStringList {u"@/missing.pdf"_s} << QStringList() << u"@/missing.pdf"_s;
    QTest::newRow("a missing file's URL") << QStringList {u"file://@/missing.pdf"_s} << QStringList()
                                          << u"file://@/missing.pdf"_s;
    QTest::newRow("texts, one a line") << QStringList {u"hello"_s, u"two words"_s} << QStringList() << u"hello\ntwo words"_s;
    QTest::newRow("all kinds, in order") << QStringList {u"ftp://example.org/pub/x.pdf"_s, u"note"_s, u"@/a.pdf"_s}
                                         << QStringList {u"ftp://example.org/pub/x.pdf"_s, u"@/a.pdf"_s} << u"note"_s;
}

void Test_manualjobsources::commandLineItems()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    const QString folder = m_world.work() + u"/documents"_s;
    document(u"a.pdf"_s);
    items.replaceInStrings(u"@"_s, folder);
    text.replace(u'@', folder);

    const std::unique_ptr<QMimeData> data = pasteboardFromArguments(items);
    QCOMPARE(data->urls(), urlsFrom(urls, folder));
    QCOMPARE(data->hasFormat(u"text/plain"_s), !text.isNull());
    if (!text.isNull())
        QCOMPARE(data->text(), text);
}

QTEST_GUILESS_MAIN(Test_manualjobsources)
#include "tst_manualjobsources.moc"
