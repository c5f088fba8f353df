#include "foundation/settings.h"
#include "intake/deliveryreport.h"
#include "intake/failedjobs.h"
#include "intake/jobloop.h"
#include "intake/settingsregistry.h"
#include "preferencesworld.h"
#include "store/destinationitem.h"
#include "support/scriptedmessagesport.h"
#include "support/testfiles.h"
#include "support/textpdfs.h"
#include "ui/mainwindow.h"
#include "ui/mainwindowdrops.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using test_support::readFile;
using test_support::writeFile;
using test_support::writeTextPdf;

namespace {

struct DropOutcome
{
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A file manager's drag of the files over the widget and its drop there, as real drag events.
DropOutcome dropFiles(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // File managers offer the names as text too, which fields would take for themselves.
    data.setText(paths.join(u'\n'));
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    DropOutcome outcome;
    if (!enter.isAccepted() || !move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        return outcome;
    }
    QDropEvent drop(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    outcome.accepted = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

} // namespace

// The main window with a real job loop behind its drops: a store with one folder destination the
// chooser picks, Failed Jobs, and the user's files in a folder of their own.
class TestMainWindowDrops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drop_data();
    void drop();
    void ownDropsStayWithTheirList();
    void aThousandPdfsAreOneBatch();
    void screenshotOfARefusal();

private:
    // What the drops handed to the job loop, batch by batch.
    QList<QStringList> m_batches;
    QTemporaryDir m_root;
    std::unique_ptr<ScriptedMessagesPort> m_port;
    std::unique_ptr<PreferencesWorld> m_world;
    std::unique_ptr<JobLoop> m_loop;
    std::unique_ptr<MainWindow> m_window;
    MainWindowDrops *m_drops = nullptr;
    QLineEdit *m_field = nullptr;
    QLineEdit *m_ownField = nullptr;
    QString m_userFolder;
    QString m_target;
    QList<DeliveryReport> m_reports;
};

void TestMainWindowDrops::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
}

void TestMainWindowDrops::init()
{
    m_port = std::make_unique<ScriptedMessagesPort>();
    m_world = std::make_unique<PreferencesWorld>();
    m_userFolder = m_world->folder.filePath(u"Documents"_s);
    m_target = m_world->folder.filePath(u"Delivered"_s);
    QVERIFY(QDir().mkpath(m_userFolder));
    QVERIFY(QDir().mkpath(m_target));
    DestinationItem *folder = m_world->addDestination(u"Delivered"_s);
    folder->setConfig({{u"output_dir"_s, m_target}});

    PreferencesWorld *world = m_world.get();
    m_loop = std::make_unique<JobLoop>([world] { return world->context(); }, *m_world->failedJobs);
    connect(m_loop.get(), &JobLoop::jobFinished, this, [this](const DeliveryReport &report) { m_reports << report; });
    m_window = std::make_unique<MainWindow>(*m_world->settings, MainWindow::Commands {});
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_field = new QLineEdit(page);
    m_ownField = new QLineEdit(page);
    layout->addWidget(new QLabel(u"Somewhere on the window"_s, page));
    layout->addWidget(m_field);
    layout->addWidget(m_ownField);
    m_window->setPage(MainWindow::GeneralTab, page);
    JobLoop *loop = m_loop.get();
    m_drops = new MainWindowDrops(
        m_window.get(),
        [this, loop](const QStringList &paths, const QString &destination) {
            m_batches << paths;
            return loop->processPDFFiles(paths, destination);
        },
        m_window.get());
    m_drops->keepOwnDrops(m_ownField);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindowDrops::cleanup()
{
    m_window.reset();
    m_loop.reset();
    m_world.reset();
    m_port.reset();
    m_batches.clear();
    m_reports.clear();
}

void TestMainWindowDrops::drop_data()
{
    // The files: "pdf:NAME" a real PDF, "fakepdf:NAME" text under a PDF's name, "text:NAME",
    // "folder:NAME", "gone:NAME" a file that was there when the drag began.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<QString>("statusLine");

    QTest::newRow("a PDF on the window") << QStringList {u"pdf:Report.pdf"_s} << u"window"_s
                                         << QStringList {u"Report.pdf"_s} << QString();
    QTest::newRow("a PDF on a field is delivered, not typed")
        << QStringList {u"pdf:Report.pdf"_s} << u"field"_s << QStringList {u"Report.pdf"_s} << QString();
    QTest::newRow("a PDF without its extension") << QStringList {u"pdf:scan"_s} << u"label"_s
                                                 << QStringList {u"scan"_s} << QString();
    QTest::newRow("a text file") << QStringList {u"text:notes.txt"_s} << u"label"_s << QStringList {}
                                 << u"“notes.txt” was not delivered: it is not a PDF document."_s;
    QTest::newRow("text named like a PDF") << QStringList {u"fakepdf:fake.pdf"_s} << u"window"_s << QStringList {}
                                           << u"“fake.pdf” was not delivered: it is not a PDF document."_s;
    QTest::newRow("a folder") << QStringList {u"folder:Receipts"_s} << u"label"_s << QStringList {}
                              << u"“Receipts” was not delivered: it is a folder."_s;
    QTest::newRow("a file that vanished") << QStringList {u"gone:Old.pdf"_s} << u"label"_s << QStringList {}
                                          << u"“Old.pdf” was not delivered: it no longer exists."_s;
    QTest::newRow("the PDFs of a mixed drop")
        << QStringList {u"text:a.txt"_s, u"pdf:One.pdf"_s, u"folder:B"_s, u"pdf:Two.pdf"_s} << u"label"_s
        << QStringList {u"One.pdf"_s, u"Two.pdf"_s}
        << u"“a.txt” was not delivered: it is not a PDF document. 1 other file was refused too."_s;
}

void TestMainWindowDrops::drop()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(QStringList, delivered);
    QFETCH(QString, statusLine);

    QStringList paths;
    QHash<QString, QByteArray> originals;
    for (const QString &file : files) {
        const QString kind = file.section(u':', 0, 0);
        const QString path = m_userFolder + u'/' + file.section(u':', 1);
        paths << path;
        if (kind == u"pdf")
            QVERIFY(writeTextPdf(path, {file.section(u':', 1)}));
        else if (kind == u"fakepdf" || kind == u"text" || kind == u"gone")
            QVERIFY(writeFile(path, "plain words\n"));
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));
        if (kind == u"gone")
            QVERIFY(QFile::remove(path));
        else if (kind != u"folder")
            originals.insert(path, readFile(path));
    }
    m_port->destinationAnswers.enqueue(DestinationChoice::chosen(u"Delivered"_s));

    QWidget *on = target == u"window" ? static_cast<QWidget *>(m_window.get())
        : target == u"field"          ? static_cast<QWidget *>(m_field)
                                      : m_window->findChild<QLabel *>(QString(), Qt::FindChildrenRecursively);
    QVERIFY(on);
    const DropOutcome outcome = dropFiles(on, paths);
    QCOMPARE(outcome.accepted, !delivered.isEmpty());
    if (outcome.accepted)
        QCOMPARE(outcome.action, Qt::CopyAction);
    QCOMPARE(m_window->statusBar()->currentMessage(), statusLine);
    QCOMPARE(m_field->text(), QString());
    QCOMPARE(m_port->alerts, QStringList());

    // The batch starts once the drop is over.
    QVERIFY(m_batches.isEmpty());
    QCoreApplication::processEvents();
    if (delivered.isEmpty()) {
        QVERIFY(m_batches.isEmpty());
        QCOMPARE(m_port->chooserRequests, 0);
        return;
    }
    QTRY_COMPARE(m_reports.size(), delivered.size());
    QCOMPARE(m_batches.size(), 1);
    QCOMPARE(m_port->chooserRequests, 1);
    QStringList names;
    for (const QString &copy : m_batches.constFirst()) {
        // Copies of the user's files, never the files themselves.
        QVERIFY2(!copy.startsWith(m_userFolder), qPrintable(copy));
        names << QFileInfo(copy).fileName();
    }
    QCOMPARE(names, delivered);
    for (const DeliveryReport &report : std::as_const(m_reports))
        QCOMPARE(report.result, DeliveryReport::Result::Delivered);
    for (const QString &name : delivered) {
        const QString path = m_userFolder + u'/' + name;
        QCOMPARE(readFile(m_target + u'/' + name), originals.value(path));
    }
    // The user's files are where they were, as they were.
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        QCOMPARE(readFile(it.key()), it.value());
    // The copies went once delivered, and their folder with the last of them.
    for (const QString &copy : m_batches.constFirst())
        QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
    QVERIFY(!QFileInfo::exists(QFileInfo(m_batches.constFirst().constFirst()).absolutePath()));
}

void TestMainWindowDrops::ownDropsStayWithTheirList()
{
    const QString path = m_userFolder + u"/Report.pdf"_s;
    QVERIFY(writeTextPdf(path, {u"Report"_s}));
    dropFiles(m_ownField, {path});
    QCoreApplication::processEvents();
    QVERIFY(m_batches.isEmpty());
    // The field took the drop as it takes any text.
    QVERIFY2(m_ownField->text().contains(u"Report.pdf"_s), qPrintable(m_ownField->text()));
}

void TestMainWindowDrops::aThousandPdfsAreOneBatch()
{
    QStringList paths;
    const QString first = m_world->folder.filePath(u"page.pdf"_s);
    QVERIFY(writeTextPdf(first, {u"Page"_s}));
    const QByteArray pdf = readFile(first);
    for (int i = 0; i < 1000; ++i) {
        paths << m_userFolder + u"/Page %1.pdf"_s.arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY(writeFile(paths.constLast(), pdf));
    }
    QSignalSpy running(m_loop.get(), &JobLoop::runningChanged);
    m_port->destinationAnswers.enqueue(DestinationChoice::chosen(u"Delivered"_s));
    QVERIFY(dropFiles(m_window.get(), paths).accepted);
    QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 1000, 60'000);
    QCOMPARE(m_batches.size(), 1);
    QCOMPARE(m_batches.constFirst().size(), 1000);
    QCOMPARE(m_port->chooserRequests, 1);
    qsizetype starts = 0;
    for (const QList<QVariant> &change : std::as_const(running))
        starts += change.constFirst().toBool() ? 1 : 0;
    QCOMPARE(starts, 1);
    QCOMPARE(QDir(m_target).entryList(QDir::Files).size(), 1000);
    QVERIFY(!QFileInfo::exists(QFileInfo(m_batches.constFirst().constFirst()).absolutePath()));
}

void TestMainWindowDrops::screenshotOfARefusal()
{
    const QString path = m_userFolder + u"/Shopping list.txt"_s;
    QVERIFY(writeFile(path, "milk\n"));
    dropFiles(m_window.get(), {path});
    QVERIFY(!m_window->statusBar()->currentMessage().isEmpty());
    QVERIFY(saveScreenshot(m_window.get(), u"mainwindow-drop-refused.png"_s));
}

QTEST_MAIN(TestMainWindowDrops)
#include "tst_mainwindowdrops.moc"
