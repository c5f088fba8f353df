/*
 * Checks how the destination list handles drops, reordering, deletion, dragging out, copy and
 * paste, over a real store in a throwaway folder. init rebuilds store, model, controller and table
 * for each test and data row and seeds five destinations, which the tests address by row number.
 * Drops from outside are drag events sent straight to the viewport, reorders call the controller's
 * write, validate and accept steps in that order, and deletion and the clipboard go through key
 * presses. Results are read back from the store and the model, and refusals are collected from the
 * controller's signal.
 */
#include "foundation/pasteboard_ext.h"
#include "store/context_ext.h"
#include "store/listordering.h"
#include "store/destinationitem.h"
#include "store/destinationlistmodel.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "store/systemdestinations.h"
#include "ui/destinationdragcontroller.h"
#include "ui/mytableview.h"

#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QJsonDocument>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

using test_support::writeFile;

// The pasteboard type under which the copy test looks for the records themselves, next to the
// plain text of their names.
const QString internalType = QString::fromLatin1(dragDropControllerInternalPboardType);

// The defaults describe a refusal, so a drag turned away while hovering reports no drop and
// IgnoreAction.
struct DropOutcome
{
    bool hoverAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from another program (a file manager) over the viewport to the point, and its drop there.
DropOutcome dropFromElsewhere(QWidget *viewport, const QMimeData &data, const QPoint &at)
{
    // Copy, move and link are all on offer, so the action in the outcome is the receiver's choice
    // and not the sole one possible.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    DropOutcome outcome;
    // The events point to the data without owning it. sendEvent returns after handling, so the
    // data has to live no longer than this call.
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    // Both events have to be accepted before a drop is sent, as in a real drag, where a target
    // that refuses the hover gets no drop.
    outcome.hoverAccepted = enter.isAccepted() && move.isAccepted();
    if (!outcome.hoverAccepted) {
        // Ends the refused hover, so the view is not left in the middle of a drag.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
        return outcome;
    }
    QDropEvent drop(at, offered, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &drop);
    outcome.dropAccepted = drop.isAccepted();
    // Read after the event was handled, because the handler may have changed the action.
    outcome.action = drop.dropAction();
    return outcome;
}

// Values go in unescaped. The text ends with a newline so that a caller can append further keys,
// as the fixture with TryExec does.
QString desktopEntry(const QString &type, const QString &name, const QString &exec)
{
    return QStringLiteral("[Desktop Entry]\nType=%1\nName=%2\nExec=%3\n").arg(type, name, exec);
}

} // namespace

class Test_destinationdragcontroller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drops_data();
    void drops();
    void reorders_data();
    void reorders();
    void deletingRemovesAsOneUndoStep_data();
    void deletingRemovesAsOneUndoStep();
    void draggingOutRemoves();
    void aPressAndMoveStartsADrag();
    void copyWritesRecordsAndNames();
    void pasteOfACopiedFolder_data();
    void pasteOfACopiedFolder();
    void screenshotDuringADragHover();

private:
    DestinationItem *addDestination(const QString &name, const QString &kind, qint64 order, bool inMenu = true);
    QList<DestinationItem *> destinations() const;
    QStringList shownNames() const;
    QPoint gapAbove(int row) const;
    QList<QUrl> makeDropFiles(const QString &fixture);
    void selectRows(const QList<int> &rows);

    // Lives as long as the test object; the rounds made by init are subfolders of it.
    QTemporaryDir m_root;
    QString m_drops;
    // A file that comes into being when the command line in the "hostile entry" fixture runs. Its
    // absence shows that the command was not started.
    QString m_marker;
    // Members are destroyed in reverse order of declaration, so table, controller and model go
    // before the store even if cleanup did not run.
    std::unique_ptr<DestinationStore> m_store;
    std::unique_ptr<DestinationListModel> m_model;
    std::unique_ptr<DestinationDragController> m_controller;
    std::unique_ptr<MYTableView> m_table;
    // The reasons given by dropRefused since init, one string per signal.
    QStringList m_refusals;
};

void Test_destinationdragcontroller::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // Only the applications this test installs exist.
    const QString systemData = m_root.filePath(QStringLiteral("system-data"));
    QVERIFY(QDir().mkpath(systemData));
    // Set before init creates the first store and controller, so no application lookup of theirs
    // sees the machine's own data folders.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData));
    m_marker = m_root.filePath(QStringLiteral("pwned"));
}

void Test_destinationdragcontroller::init()
{
    // init runs before each data row as well, so the counter gives each its own folder: round1,
    // round2 and so on. A store written by one row is not opened by the next.
    static int round = 0;
    const QString folder = m_root.filePath(QStringLiteral("round%1").arg(++round));
    m_drops = folder + QStringLiteral("/drops");
    QVERIFY(QDir().mkpath(m_drops));
    // This folder is shared by all rounds, so applications installed by an earlier row have to be
    // removed, or they would still count as installed.
    QDir(m_root.filePath(QStringLiteral("data/applications"))).removeRecursively();
    m_store = std::make_unique<DestinationStore>(folder + QStringLiteral("/store"));
    ManagedObjectContext *context = m_store->managedObjectContext();
    QVERIFY(context);
    createSystemDestinations(context);
    // The system destinations take orders 1 and 2, so these continue at 3. The tests' row numbers
    // depend on this: Scans is row 2, Invoices row 3, Sharpen row 4.
    addDestination(QStringLiteral("Scans"), QStringLiteral("F"), 3);
    addDestination(QStringLiteral("Invoices"), QStringLiteral("F"), 4, false);
    addDestination(QStringLiteral("Sharpen"), QStringLiteral("X"), 5);
    // Empties the undo stack, so that an undo in a test cannot reach back into this setup.
    context->undoManager()->clear();

    m_model = std::make_unique<DestinationListModel>(context);
    // The context is asked of the store on each call instead of being kept, which is why the
    // controller must not outlive m_store.
    m_controller = std::make_unique<DestinationDragController>([this] { return m_store->managedObjectContext(); });
    m_refusals.clear();
    connect(m_controller.get(), &DestinationDragController::dropRefused, this,
            [this](const QString &reason) { m_refusals.append(reason); });
    m_table = std::make_unique<MYTableView>();
    // The table gets bare pointers here and below; model and controller stay owned by the test.
    m_table->setModel(m_model.get());
    m_table->setDragController(m_controller.get());
    m_table->setLocalDragAndDrop(true);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->verticalHeader()->hide();
    m_table->setIconSize(QSize(20, 20));
    m_table->verticalHeader()->setDefaultSectionSize(28);
    m_table->horizontalHeader()->setSectionResizeMode(DestinationListModel::IconColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(DestinationListModel::NameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(DestinationListModel::KindColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(DestinationListModel::InMenuColumn, QHeaderView::ResizeToContents);
    // Five rows of 28 pixels take 140 of the 260 in height, which leaves room below the last row
    // for a point past the end of the list.
    m_table->resize(460, 260);
    m_table->show();
    // The tests take pixel positions from visualRect and send input to the window, so it has to be
    // on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
    // The clipboard belongs to the application and would bring the previous test's content along.
    QGuiApplication::clipboard()->clear();
}

void Test_destinationdragcontroller::cleanup()
{
    m_table.reset();
    m_controller.reset();
    m_model.reset();
    m_store.reset();
    // Checked after every test and data row, once the objects are gone, so a command started late
    // in a test is noticed too.
    QVERIFY2(!QFile::exists(m_marker), "a dropped entry's command ran");
}

DestinationItem *Test_destinationdragcontroller::addDestination(const QString &name, const QString &kind, qint64 order,
                                                                bool inMenu)
{
    auto *record = qobject_cast<DestinationItem *>(
        insertNewEntity(m_store->managedObjectContext(), DestinationItem::entityName()));
    record->setName(name);
    // The id is the name in lower case, so two names that differ in case alone would share one.
    record->setRecid(name.toLower());
    record->setType(kind);
    record->setOrder(order);
    record->setIn_menu(inMenu);
    return record;
}

// Reads the store and not the model, so a record counts even if the list does not show it.
QList<DestinationItem *> Test_destinationdragcontroller::destinations() const
{
    QList<DestinationItem *> result;
    for (ManagedObject *object : get_all_entities(m_store->managedObjectContext(), DestinationItem::entityName()))
        result.append(qobject_cast<DestinationItem *>(object));
    return result;
}

// Names in the order of the model's rows, which is how the tests see the effect of a move.
QStringList Test_destinationdragcontroller::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(); ++row)
        names.append(m_model->recordAt(row)->name());
    return names;
}

// Gives a viewport point that means "between rows". gapAbove(2) lies one pixel below the top edge
// of the third row; gapAbove(5), with five rows, is clamped to row 4 and lies 8 pixels below its
// bottom. The list must not be empty, as there would be no row to measure.
QPoint Test_destinationdragcontroller::gapAbove(int row) const
{
    const QModelIndex name = m_model->index(std::min(row, m_model->rowCount() - 1), DestinationListModel::NameColumn);
    const QRect rect = m_table->visualRect(name);
    return row < m_model->rowCount() ? QPoint(rect.center().x(), rect.top() + 1)
                                     : QPoint(rect.center().x(), rect.bottom() + 8);
}

// Replaces the selection. The rows are added one by one, so they need not be adjacent, and the
// Rows flag extends the index in column 0 to the full row. The current index is not changed.
void Test_destinationdragcontroller::selectRows(const QList<int> &rows)
{
    m_table->clearSelection();
    for (int row : rows)
        m_table->selectionModel()->select(m_model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The files of a drop, made in the drop folder (and the applications folder) for the fixture's name.
QList<QUrl> Test_destinationdragcontroller::makeDropFiles(const QString &fixture)
{
    // The same folder that init empties; an entry written here counts as installed, one in the
    // drop folder does not.
    const QString applications = m_root.filePath(QStringLiteral("data/applications"));
    const auto folder = [this](const QString &name) {
        const QString path = m_drops + u'/' + name;
        QDir().mkpath(path);
        return QUrl::fromLocalFile(path);
    };
    const auto file = [this](const QString &name, const QString &content) {
        const QString path = m_drops + u'/' + name;
        writeFile(path, content.toUtf8());
        return QUrl::fromLocalFile(path);
    };
    // The command does nothing if run, so this entry serves both the installed and the stray
    // fixtures.
    const QString viewer = desktopEntry(QStringLiteral("Application"), QStringLiteral("Viewer"), QStringLiteral("true %f"));
    if (fixture == u"folder")
        return {folder(QStringLiteral("Receipts 2024"))};
    if (fixture == u"three folders")
        return {folder(QStringLiteral("One")), folder(QStringLiteral("Two")), folder(QStringLiteral("Three"))};
    if (fixture == u"pdf")
        return {file(QStringLiteral("report.pdf"), QStringLiteral("%PDF-1.4\n"))};
    if (fixture == u"text file")
        return {file(QStringLiteral("notes.txt"), QStringLiteral("notes\n"))};
    if (fixture == u"link entry")
        return {file(QStringLiteral("site.desktop"), QStringLiteral("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n"))};
    if (fixture == u"installed application") {
        writeFile(applications + QStringLiteral("/org.example.Viewer.desktop"), viewer.toUtf8());
        return {QUrl::fromLocalFile(applications + QStringLiteral("/org.example.Viewer.desktop"))};
    }
    // An entry in a subfolder has an id with the path's slashes turned into dashes:
    // example/viewer.desktop is expected as example-viewer.desktop.
    if (fixture == u"installed application in a subfolder") {
        writeFile(applications + QStringLiteral("/example/viewer.desktop"), viewer.toUtf8());
        return {QUrl::fromLocalFile(applications + QStringLiteral("/example/viewer.desktop"))};
    }
    // The entry exists twice under one file name, and the copy in the drop folder is what gets
    // dropped. The id to be stored is that of the installed one.
    if (fixture == u"launcher copy") {
        writeFile(applications + QStringLiteral("/org.example.Viewer.desktop"), viewer.toUtf8());
        return {file(QStringLiteral("org.example.Viewer.desktop"), viewer)};
    }
    // Running this command would create the marker file. TryExec names a program that exists, so
    // the entry is not passed over as one whose program is missing.
    if (fixture == u"hostile entry") {
        const QString exec = QStringLiteral("sh -c \"touch %1\"").arg(m_marker);
        const QString entry = desktopEntry(QStringLiteral("Application"), QStringLiteral("Evil"), exec)
            + QStringLiteral("TryExec=sh\n");
        writeFile(applications + QStringLiteral("/evil.desktop"), entry.toUtf8());
        return {QUrl::fromLocalFile(applications + QStringLiteral("/evil.desktop"))};
    }
    if (fixture == u"application not installed")
        return {file(QStringLiteral("stray.desktop"), viewer)};
    // A workflow given as a single script; the execute permission is set explicitly because
    // writing the content does not ask for it.
    if (fixture == u"workflow file") {
        const QUrl url = file(QStringLiteral("Sharpen Edges.workflow"), QStringLiteral("#!/bin/sh\necho \"$1\"\n"));
        QFile::setPermissions(url.toLocalFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return {url};
    }
    // A workflow given as a folder with its script in a file named run. In both forms the
    // destination's name loses the suffix, here "Stamp".
    if (fixture == u"workflow folder") {
        const QUrl url = folder(QStringLiteral("Stamp.workflow"));
        writeFile(url.toLocalFile() + QStringLiteral("/run"), "#!/bin/sh\necho \"$1\"\n");
        return {url};
    }
    // Reached with an empty name by the row that drops plain words; a misspelt fixture name would
    // also end here with no files.
    return {};
}

void Test_destinationdragcontroller::drops_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("asText");      // the paths as plain text, as a terminal drags them
    QTest::addColumn<bool>("ontoRow");     // onto a row instead of between rows
    QTest::addColumn<bool>("listEnabled");
    QTest::addColumn<QString>("kind");     // of the new destination; empty: none is made
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("configKey");
    QTest::addColumn<QString>("configValue"); // "%DROPS%" stands for the drop folder
    QTest::addColumn<bool>("told");        // a refusal the user is told about

    QTest::newRow("a folder") << "folder" << false << false << true << "F" << "Receipts 2024" << "output_dir"
                              << "%DROPS%/Receipts 2024" << false;
    // The first folder alone counts: name and output folder both come from One, while Two and
    // Three leave no trace.
    QTest::newRow("three folders make one destination")
        << "three folders" << false << false << true << "F" << "One" << "output_dir" << "%DROPS%/One" << false;
    QTest::newRow("a folder as text") << "folder" << true << false << true << "F" << "Receipts 2024" << "output_dir"
                                      << "%DROPS%/Receipts 2024" << false;
    QTest::newRow("a PDF file") << "pdf" << false << false << true << "" << "" << "" << "" << true;
    QTest::newRow("a text file") << "text file" << false << false << true << "" << "" << "" << "" << true;
    QTest::newRow("a link entry") << "link entry" << false << false << true << "" << "" << "" << "" << true;
    QTest::newRow("an installed application")
        << "installed application" << false << false << true << "O" << "Viewer" << "appid"
        << "org.example.Viewer.desktop" << false;
    QTest::newRow("an installed application in a subfolder")
        << "installed application in a subfolder" << false << false << true << "O" << "Viewer" << "appid"
        << "example-viewer.desktop" << false;
    QTest::newRow("a copy of an installed launcher")
        << "launcher copy" << false << false << true << "O" << "Viewer" << "appid" << "org.example.Viewer.desktop"
        << false;
    QTest::newRow("an entry with a hostile command line")
        << "hostile entry" << false << false << true << "O" << "Evil" << "appid" << "evil.desktop" << false;
    QTest::newRow("an application entry that is not installed")
        << "application not installed" << false << false << true << "" << "" << "" << "" << true;
    QTest::newRow("a workflow file") << "workflow file" << false << false << true << "X" << "Sharpen Edges"
                                     << "plugin_name" << "%DROPS%/Sharpen Edges.workflow" << false;
    QTest::newRow("a workflow folder") << "workflow folder" << false << false << true << "X" << "Stamp"
                                       << "plugin_name" << "%DROPS%/Stamp.workflow" << false;
    QTest::newRow("text that names no file") << "" << true << false << true << "" << "" << "" << "" << true;
    // A wrong place is turned down silently in this row and the next, while an unsuitable file or
    // text in the rows above has to produce a message.
    QTest::newRow("a folder onto a row") << "folder" << false << true << true << "" << "" << "" << "" << false;
    QTest::newRow("a folder onto a disabled list") << "folder" << false << false << false << "" << "" << "" << "" << false;
}

void Test_destinationdragcontroller::drops()
{
    QFETCH(QString, fixture);
    QFETCH(bool, asText);
    QFETCH(bool, ontoRow);
    QFETCH(bool, listEnabled);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, configKey);
    QFETCH(QString, configValue);
    QFETCH(bool, told);

    const QList<QUrl> urls = makeDropFiles(fixture);
    QMimeData data;
    if (asText) {
        QStringList paths;
        for (const QUrl &url : urls)
            paths.append(url.toLocalFile());
        // The blanks in front and the newline at the end have to be stripped by the receiver
        // before the paths are usable. Several paths would stand one per line.
        data.setText(fixture.isEmpty() ? QStringLiteral("just some words") : QStringLiteral("  %1\n").arg(paths.join(u'\n')));
    } else {
        data.setUrls(urls);
    }
    // Disabled after the files exist and before the drag begins, so the hover already meets a
    // disabled list.
    m_table->setEnabled(listEnabled);
    const QList<DestinationItem *> before = destinations();
    // Either the centre of the second row or the gap between the second and the third.
    const QPoint at = ontoRow ? m_table->visualRect(m_model->index(1, DestinationListModel::NameColumn)).center()
                              : gapAbove(2);
    const DropOutcome outcome = dropFromElsewhere(m_table->viewport(), data, at);

    const QList<DestinationItem *> after = destinations();
    // An empty kind means that no destination is expected, so acceptance of the drop has to agree
    // with it exactly.
    QCOMPARE(outcome.dropAccepted, !kind.isEmpty());
    QCOMPARE(m_refusals.size(), told ? 1 : 0);
    if (told)
        QVERIFY(!m_refusals.constFirst().isEmpty());
    if (kind.isEmpty()) {
        QCOMPARE(after.size(), before.size());
        return;
    }
    // Copied, never moved: the file manager keeps what it offered.
    QCOMPARE(outcome.action, Qt::CopyAction);
    QCOMPARE(after.size(), before.size() + 1);
    DestinationItem *made = nullptr;
    // Compares pointers, so it relies on the store returning the same objects for the same records
    // in both calls.
    for (DestinationItem *record : after) {
        if (!before.contains(record))
            made = record;
    }
    QVERIFY(made);
    QCOMPARE(made->type(), kind);
    QCOMPARE(made->name(), name);
    // The drop was made above the third row, yet the order is 0, below the 1 to 5 of the seeded
    // destinations: the drop point does not set the new one's place.
    QCOMPARE(made->order(), 0);
    QVERIFY(made->in_menu());
    // replace changes the string it is called on, hence the copy. "%DROPS%/One" becomes the path
    // of One in this round's drop folder.
    const QString expected = QString(configValue).replace(QStringLiteral("%DROPS%"), m_drops);
    const QString stored = made->config().value(configKey).toString();
    // The output folder is stored as a URL, so it is turned back into a path, and cleanPath
    // removes a trailing slash before the comparison. Ids and plugin paths are compared as stored.
    if (configKey == u"output_dir")
        QCOMPARE(QDir::cleanPath(QUrl(stored).toLocalFile()), expected);
    else
        QCOMPARE(stored, expected);
    // Only the entry's name and id are kept; its command line is nowhere in the record.
    const QByteArray everything = QJsonDocument::fromVariant(made->objectAsDictionary()).toJson();
    QVERIFY2(!everything.contains("touch") && !everything.contains("Exec"), everything.constData());
    // The list shows the new destination, icon and all, and nothing was started.
    m_table->viewport()->repaint();
    // Lets queued work run first, so that a start put off to the event loop would show in the
    // marker check.
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(m_marker));
}

// The target row is a gap counted in the list before the move: 0 lies above the first row and 5,
// the row count, below the last.
void Test_destinationdragcontroller::reorders_data()
{
    QTest::addColumn<QList<int>>("draggedRows");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("ontoRow");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QStringList>("shownAfter");

    // The list shows: Open in Preview (1), Copy to Desktop (2), Scans (3), Invoices (4), Sharpen (5).
    const QStringList start{QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop"), QStringLiteral("Scans"),
                            QStringLiteral("Invoices"), QStringLiteral("Sharpen")};
    // Row 1 already sits directly above gap 2, so the drop would change nothing and is refused, as
    // is gap 1 in the next row.
    QTest::newRow("to just below itself") << QList<int>{1} << 2 << false << false << start;
    QTest::newRow("onto its own place") << QList<int>{1} << 1 << false << false << start;
    QTest::newRow("onto a row") << QList<int>{1} << 3 << true << false << start;
    // Copy to Desktop leaves row 1 for the gap above row 3. Taking it out shifts Scans up, so it
    // ends at index 2 and not 3.
    QTest::newRow("two rows down") << QList<int>{1} << 3 << false << true
                                   << QStringList{QStringLiteral("Open in Preview"), QStringLiteral("Scans"),
                                                  QStringLiteral("Copy to Desktop"), QStringLiteral("Invoices"),
                                                  QStringLiteral("Sharpen")};
    QTest::newRow("to the top") << QList<int>{3} << 0 << false << true
                                << QStringList{QStringLiteral("Invoices"), QStringLiteral("Open in Preview"),
                                               QStringLiteral("Copy to Desktop"), QStringLiteral("Scans"),
                                               QStringLiteral("Sharpen")};
    // Gap 5 moves Open in Preview from row 0 to index 4, the last place once its old row has
    // closed up.
    QTest::newRow("to the end") << QList<int>{0} << 5 << false << true
                                << QStringList{QStringLiteral("Copy to Desktop"), QStringLiteral("Scans"),
                                               QStringLiteral("Invoices"), QStringLiteral("Sharpen"),
                                               QStringLiteral("Open in Preview")};
}

void Test_destinationdragcontroller::reorders()
{
    QFETCH(QList<int>, draggedRows);
    QFETCH(int, row);
    QFETCH(bool, ontoRow);
    QFETCH(bool, allowed);
    QFETCH(QStringList, shownAfter);

    selectRows(draggedRows);
    QMimeData data;
    Pasteboard board(&data);
    // Comes before the validation because the board writes into data, and info hands that same
    // data to the controller as the content of the drag.
    QVERIFY(m_controller->writeRows(m_table.get(), {draggedRows.constFirst()}, board));

    const DropInfo info{m_table.get(), &data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction};
    // Place and position are variables, so acceptDrop works with whatever validateDrop leaves in
    // them.
    int proposed = row;
    auto position = ontoRow ? MYDragController::DropPosition::On : MYDragController::DropPosition::Above;
    const Qt::DropAction action =
        MYDragController::dropActionFor(m_controller->validateDrop(m_table.get(), info, proposed, position), info, m_table.get());
    // Copy, move and link are offered, but a drag within the list has to come out as a move, or as
    // no action where the place is refused.
    QCOMPARE(action, allowed ? Qt::MoveAction : Qt::IgnoreAction);
    if (allowed)
        QVERIFY(m_controller->acceptDrop(m_table.get(), info, proposed, position));

    QCOMPARE(shownNames(), shownAfter);
    if (!allowed)
        return;
    // A move renumbers the whole list without gaps, so row 0 has order 1 and row 4 has order 5.
    for (int i = 0; i < m_model->rowCount(); ++i)
        QCOMPARE(m_model->recordAt(i)->order(), qint64(i + 1));
}

void Test_destinationdragcontroller::deletingRemovesAsOneUndoStep_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("one destination") << QList<int>{2}
                                     << QStringList{QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop"),
                                                    QStringLiteral("Invoices"), QStringLiteral("Sharpen")};
    // The store keeps no destination from being deleted, the two it made at first start included.
    QTest::newRow("both system destinations and another")
        << QList<int>{0, 1, 4} << QStringList{QStringLiteral("Scans"), QStringLiteral("Invoices")};
}

void Test_destinationdragcontroller::deletingRemovesAsOneUndoStep()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, left);

    QUndoStack *undo = m_store->managedObjectContext()->undoManager();
    const QStringList start = shownNames();
    // Counted before the key press. Three deleted rows still have to add a single step, so that
    // one undo brings them all back in their old places.
    const int steps = undo->count();
    selectRows(rows);
    // Sent to the table, so the test covers the key handling as well as the deletion itself.
    QTest::keyClick(m_table.get(), Qt::Key_Delete);
    QCOMPARE(shownNames(), left);
    QCOMPARE(undo->count(), steps + 1);
    undo->undo();
    QCOMPARE(shownNames(), start);
}

void Test_destinationdragcontroller::draggingOutRemoves()
{
    // Switched on for this test alone; init leaves removal by dragging out at the table's default.
    m_table->setMoveOffToRemove(true);
    selectRows({2, 3});
    QMimeData data;
    Pasteboard board(&data);
    // Row 2 alone is passed, but rows 2 and 3 are selected and both have to disappear: a drag that
    // starts on a selected row takes the selection along.
    QVERIFY(m_controller->writeRows(m_table.get(), {2}, board));
    const QRect frame = m_table->window()->frameGeometry();
    // Measured from the window's frame, 50 pixels left of it at half height, so the point is
    // outside the title bar and borders too.
    const QPoint outside(frame.left() - 50, frame.center().y());
    m_table->dragOutMoved(outside);
    QVERIFY(m_table->inRemoveZone());
    // IgnoreAction says that no other target took the drag. Ended outside the window, that has to
    // count as removal.
    QVERIFY(m_table->dragOutEnded(outside, Qt::IgnoreAction));
    QCOMPARE(shownNames(), (QStringList{QStringLiteral("Open in Preview"), QStringLiteral("Copy to Desktop"),
                                        QStringLiteral("Sharpen")}));
}

void Test_destinationdragcontroller::aPressAndMoveStartsADrag()
{
    // The destination list's items carry no drag flags; the controller decides.
    const QPoint start = m_table->visualRect(m_model->index(3, DestinationListModel::NameColumn)).center();
    QTest::mousePress(m_table->viewport(), Qt::LeftButton, {}, start);
    // Three times the start distance is well past the threshold at which Qt treats a press and
    // move as a drag.
    QTest::mouseMove(m_table->viewport(), start + QPoint(0, 3 * QApplication::startDragDistance()));
    // Row 3 was not selected beforehand; the press has to select it before the drag notes its
    // rows.
    QCOMPARE(m_controller->lastDragSelectedIndexes(), QList<int>{3});
    QCOMPARE(m_controller->draggedRecords(), QList<ManagedObject *>{m_model->recordAt(3)});
    QTest::mouseRelease(m_table->viewport(), Qt::LeftButton, {}, start);
}

void Test_destinationdragcontroller::copyWritesRecordsAndNames()
{
    // The two rows are not adjacent, so Invoices between them must show up neither in the text nor
    // among the records.
    selectRows({2, 4});
    QTest::keySequence(m_table.get(), QKeySequence::Copy);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clipboard);
    QCOMPARE(clipboard->text(), QStringLiteral("Scans\nSharpen"));
    // Reads the same clipboard through the internal type, which yields the records themselves; the
    // comparison is by pointer and in list order.
    const QList<ManagedObject *> records =
        Pasteboard::general().internalObjectForType(internalType).value<DraggedRecords>().live();
    QCOMPARE(records, (QList<ManagedObject *>{m_model->recordAt(2), m_model->recordAt(4)}));
}

void Test_destinationdragcontroller::pasteOfACopiedFolder_data()
{
    QTest::addColumn<bool>("folderCopied");
    QTest::addColumn<bool>("made");
    QTest::newRow("a folder copied in a file manager") << true << true;
    // Destinations copied from the list are not material for a new one: the paste adds nothing and
    // has to report one refusal.
    QTest::newRow("destinations copied in the list") << false << false;
}

void Test_destinationdragcontroller::pasteOfACopiedFolder()
{
    QFETCH(bool, folderCopied);
    QFETCH(bool, made);
    const qsizetype before = destinations().size();
    if (folderCopied) {
        // Allocated without a matching delete because the clipboard takes ownership of the data.
        auto *data = new QMimeData;
        data->setUrls(makeDropFiles(QStringLiteral("folder")));
        QGuiApplication::clipboard()->setMimeData(data);
    } else {
        selectRows({2});
        QTest::keySequence(m_table.get(), QKeySequence::Copy);
    }
    QTest::keySequence(m_table.get(), QKeySequence::Paste);
    QCOMPARE(destinations().size(), before + (made ? 1 : 0));
    QCOMPARE(m_refusals.size(), made ? 0 : 1);
    // The pasted folder has to reach the model as well as the store, since shownNames reads the
    // rows on display.
    if (made)
        QVERIFY(shownNames().contains(QStringLiteral("Receipts 2024")));
}

void Test_destinationdragcontroller::screenshotDuringADragHover()
{
    QMimeData data;
    data.setUrls(makeDropFiles(QStringLiteral("folder")));
    const QPoint at = gapAbove(2);
    // The hover is left open without a drop, because the drop line is drawn just as long as the
    // drag is over the list.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_table->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(m_table->viewport(), &move);
    QVERIFY(move.isAccepted());
    const QImage shot = m_table->grab().toImage();
    // The drop line between the second and third row, in the selection colour.
    const QPoint line = m_table->viewport()->mapTo(m_table.get(), QPoint(m_table->viewport()->width() / 2, at.y() - 1));
    // The point above undoes the one pixel that gapAbove adds and is mapped to the table's
    // coordinates, because the picture includes the header and the frame.
    const QColor highlight = m_table->palette().color(QPalette::Highlight);
    bool found = false;
    // Accepts the line up to two pixels above or below the row edge. The picture is in device
    // pixels, so at a ratio of 2 the point (100, 50) is looked up at (200, 100).
    for (int dy = -2; dy <= 2 && !found; ++dy)
        found = shot.pixelColor((line + QPoint(0, dy)) * shot.devicePixelRatio()) == highlight;
    QVERIFY(found);
    // Falls back to the temporary folder where the usual one does not exist, so the save does not
    // depend on the machine's layout.
    const QString folder = QDir(QStringLiteral("/work/screens")).exists() ? QStringLiteral("/work/screens")
                                                                           : QDir::tempPath();
    const QString file = folder + QStringLiteral("/destination-list-drag-hover.png");
    QVERIFY(shot.save(file));
    qInfo().noquote() << "screenshot:" << file;
    // Closes the hover while the dragged data, a local of this test, still exists.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_table->viewport(), &leave);
}

QTEST_MAIN(Test_destinationdragcontroller)
#include "tst_destinationdragcontroller.moc"
