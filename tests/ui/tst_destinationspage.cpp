/*
 * Drives a DestinationsPage over a store in a temporary folder, as a user would through menus,
 * keys and clicks, and checks what reaches the records, the list, the properties pane and the undo
 * stack. Each test, and each row of test data, starts with a new store, context and page. The page
 * reaches these through callbacks that read the fixture's members when called. Prompts and file
 * choices are answered from a script, so an answer has to be queued before the action that asks
 * for it. Records made as test setup stay off the undo stack, which leaves its index to count the
 * page's own steps.
 */
#include <QtTest>

#include "foundation/settings.h"
#include "store/destinationitem.h"
#include "store/destinationlistmodel.h"
#include "store/destinationstore.h"
#include "store/entitymodel.h"
#include "store/managedobjectcontext.h"
#include "store/settingsfiles.h"
#include "support/scopedenvironment.h"
#include "support/systemmimedatabase.h"
#include "support/scriptedmessagesport.h"
#include "support/throwawayfolders.h"
#include "ui/destinationpropertiescontroller.h"
#include "ui/destinationspage.h"
#include "ui/mainwindow.h"
#include "ui/mytableview.h"
#include "workflows/plugincatalogue.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QUndoStack>
#include <QUuid>

#include <memory>

namespace {

// True only if the file could be opened and took the whole content. Missing parent folders are
// made first, because QFile creates files but not folders. A file already there is overwritten.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The action of the menu or of its submenus with that text or object name.
QAction *findAction(QMenu *menu, const QString &textOrName)
{
    // Searches depth first in menu order: a submenu's items are looked through before the action
    // that follows it, so with duplicates the first one in that order wins. The text has to match
    // exactly, including spaces and any ampersand.
    for (QAction *action : menu->actions()) {
        if (action->text() == textOrName || action->objectName() == textOrName)
            return action;
        if (action->menu()) {
            if (QAction *found = findAction(action->menu(), textOrName))
                return found;
        }
    }
    // Null also tells the level above to go on with its next action.
    return nullptr;
}

// What a record holds for an attribute nothing set.
QVariant modelDefault(const QString &key)
{
    // Read from the entity's description instead of from a record, so the expected value follows
    // the model if its default changes. The key must name an attribute of the entity, as the
    // result of the lookup is used directly.
    return ManagedObjectModel::destinations().entity(DestinationItem::entityName())->attribute(key)->defaultValue;
}

// The result of saving is ignored on purpose of the tests' outcome: where the folder can't be
// written, the picture is missing but no test fails.
void saveScreenshot(QWidget &widget, const QString &name)
{
    QDir().mkpath(QStringLiteral("/work/screens"));
    widget.grab().save(QStringLiteral("/work/screens/%1.png").arg(name));
}

} // namespace

// QTest keeps data columns as QVariant, so addColumn and QFETCH need the enum registered as a
// metatype. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MessageButton)

class Test_destinationspage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyWayOfAddingMakesItsDefaults_data();
    void everyWayOfAddingMakesItsDefaults();
    void blankOrCancelledNameMakesNothing_data();
    void blankOrCancelledNameMakesNothing();
    void workflowMenuListsThePluginsInGroups();
    void renameInPlaceAndUndo_data();
    void renameInPlaceAndUndo();
    void removeIsOneStepToUndo();
    void exportSelectedWritesTheDestination();
    void tabScreenshot();
    void editsUndoThroughTheWindowsEditMenu();

private:
    // Adds a record behind the page's back, with in_menu on. The order decides its row in the
    // list: orders 1, 2, 3 become rows 0, 1, 2.
    DestinationItem *make(const QString &kind, const QString &name, qint64 order, const QVariantMap &config = {});
    QList<ManagedObject *> destinations() const;
    // The stack belongs to the current context, so a pointer to it must not be kept from one test
    // to the next.
    QUndoStack *undo() const { return m_context->undoManager(); }
    void selectRows(const QList<int> &rows);

    // Shared by all the tests and removed with the test object, which is why each store needs a
    // folder name of its own inside it.
    QTemporaryDir m_root;
    ScopedEnvironment m_environment;
    std::unique_ptr<DestinationStore> m_store;
    // Borrowed from m_store and null between tests. It must not be used after the store is reset.
    ManagedObjectContext *m_context = nullptr;
    std::unique_ptr<ScriptedMessagesPort> m_messages;
    std::unique_ptr<PluginCatalogue> m_catalogue;
    std::unique_ptr<DestinationsPage> m_page;
    // What the application chooser answers. The callback reads it at the moment of choosing, so a
    // test can set it after init; without a value, nothing was chosen.
    std::optional<QString> m_entryAnswer;
    // Counts up on each init, so the first test uses "store1", the next "store2", and no test
    // finds the records of an earlier one.
    int m_storeNumber = 0;
};

void Test_destinationspage::initTestCase()
{
    // Everything below builds paths from this folder. A failure here in initTestCase makes QTest
    // skip all the test functions.
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    QVERIFY(useOnlyTheSystemMimeDatabase(m_root, m_environment));
    // No print server: a printer destination lists no queues of this machine.
    m_environment.set("CUPS_SERVER", QFile::encodeName(m_root.filePath(QStringLiteral("no-cups.sock"))));
    // Lies among the applications of the throwaway data folder, which is how "Example Viewer" gets
    // into the application menu.
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("data/applications/org.example.Viewer.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Example Viewer\nExec=true %U\nMimeType=application/pdf;\n"));
    // Lies outside the applications folder, so the test reaches it by browsing to its path. Its
    // Name is "Reader" while the file is called "org.example.Reader", which shows which of the two
    // a browsed application's record is named after.
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("elsewhere/org.example.Reader.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Reader\nExec=reader %f\n"));
}

void Test_destinationspage::init()
{
    // The context and the callbacks' other targets are made before the page, so they exist from
    // the first time the page asks for them.
    m_store = std::make_unique<DestinationStore>(m_root.filePath(QStringLiteral("store%1").arg(++m_storeNumber)));
    m_context = m_store->managedObjectContext();
    QVERIFY(m_context);
    m_messages = std::make_unique<ScriptedMessagesPort>();
    m_catalogue = std::make_unique<PluginCatalogue>();
    // Captures the fixture and not the pointer: the page gets whatever context is current each
    // time it asks.
    m_page = std::make_unique<DestinationsPage>([this] { return m_context; });
    m_page->setAddWorkflow([this](const QString &title) { return m_catalogue->addWorkflow(title, m_context); });
    m_page->setSaveItem([this](ManagedObject *record) { saveItem(*m_store, record); });
    // Clears the answer of the previous test, which would otherwise be chosen here too.
    m_entryAnswer.reset();
    m_page->setEntryChooser([this] { return m_entryAnswer; });
    m_page->resize(900, 560);
}

void Test_destinationspage::cleanup()
{
    // The page goes first, since its callbacks use the catalogue and the context. The store goes
    // last because the context comes from it, and the borrowed pointer is cleared before that.
    m_page.reset();
    m_catalogue.reset();
    m_messages.reset();
    m_context = nullptr;
    m_store.reset();
}

DestinationItem *Test_destinationspage::make(const QString &kind, const QString &name, qint64 order,
                                             const QVariantMap &config)
{
    // Registration is off for the insertion and for every setter, so an undo in a test takes back
    // what the page did and not this setup. The call that turns it on again must stay paired with
    // this one, or the page's own edits would go unrecorded.
    m_context->disableUndoRegistration();
    auto *record = qobject_cast<DestinationItem *>(m_context->insertNewObject(DestinationItem::entityName()));
    record->setName(name);
    record->setType(kind);
    record->setRecid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    record->setIn_menu(true);
    record->setOrder(order);
    record->setConfig(config);
    m_context->enableUndoRegistration();
    return record;
}

QList<ManagedObject *> Test_destinationspage::destinations() const
{
    // A failed fetch counts as an empty list. No sort order is asked for, so callers that expect
    // several records must not rely on their positions.
    return m_context->fetch(DestinationItem::entityName(), nullptr).value_or(QList<ManagedObject *>());
}

void Test_destinationspage::selectRows(const QList<int> &rows)
{
    // Changes the selection only and leaves the current index alone. The rows add up because each
    // select call uses the Select flag without Clear; the Rows flag extends each one over all
    // columns.
    QItemSelectionModel *selection = m_page->listView()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(m_page->listModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void Test_destinationspage::everyWayOfAddingMakesItsDefaults_data()
{
    QTest::addColumn<QString>("how");    // an add action's name, or "application", "browse", "workflow"
    QTest::addColumn<QString>("answer"); // typed at the prompt, or the item chosen
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("pattern");  // invalid: not set, the model's default
    QTest::addColumn<QVariant>("compress"); // invalid: not set, the model's default
    QTest::addColumn<QVariantMap>("config"); // output_dir given as the folder's path

    // Data functions run after initTestCase, so this location is worked out under the same
    // redirected folders the page sees.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString dropbox = QDir::homePath() + QStringLiteral("/Dropbox/Public");
    const QVariant notSet;

    // The typed name has spaces around it and the record's name has none. The tab and the newline
    // in other rows check the same trimming.
    QTest::newRow("folder") << "add-F" << "  Work  " << "F" << "Work" << QVariant(QStringLiteral("Output-%t.pdf"))
                            << notSet << QVariantMap {{QStringLiteral("output_dir"), desktop}};
    QTest::newRow("synchronised folder") << "add-D" << "Shared\t" << "D" << "Shared"
                                         << QVariant(QStringLiteral("Output-%t.pdf")) << QVariant(true)
                                         << QVariantMap {{QStringLiteral("output_dir"), dropbox}};
    QTest::newRow("music library") << "add-I" << "Music" << "I" << "Music" << QVariant(QStringLiteral("%t.pdf")) << notSet
                                   << QVariantMap {{QStringLiteral("author_name"), QStringLiteral("Tolvaran")}};
    QTest::newRow("reading device") << "add-K" << "Kindle" << "K" << "Kindle" << QVariant(QStringLiteral("%t.pdf"))
                                    << QVariant(true) << QVariantMap();
    QTest::newRow("book library") << "add-B" << "Books" << "B" << "Books" << QVariant(QStringLiteral("%t.pdf"))
                                  << QVariant(true) << QVariantMap();
    QTest::newRow("default viewer") << "add-O" << "\nView " << "O" << "View" << QVariant(QStringLiteral("%t.pdf"))
                                    << QVariant(false)
                                    << QVariantMap {{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}};
    // Adding this kind by name leaves pattern, compression and config alone, unlike the installed
    // plug-in below, which has the same type but gets a pattern and a plugin_name.
    QTest::newRow("workflow kind: no defaults") << "add-X" << "Later" << "X" << "Later" << notSet << notSet << QVariantMap();
    QTest::newRow("e-mail") << "add-M" << "Mail" << "M" << "Mail" << QVariant(QStringLiteral("%t.pdf")) << QVariant(true)
                            << QVariantMap();
    QTest::newRow("printer") << "add-P" << "Print" << "P" << "Print" << QVariant(QStringLiteral("%t.pdf")) << QVariant(false)
                             << QVariantMap {{QStringLiteral("copies"), 1}};
    QTest::newRow("application from the list")
        << "application" << "Example Viewer" << "O" << "Example Viewer" << QVariant(QStringLiteral("%t.pdf")) << notSet
        << QVariantMap {{QStringLiteral("appid"), QStringLiteral("org.example.Viewer.desktop")}};
    // Differs from the application picked in the list: the pattern stays at the model's default,
    // and the name comes from the file name without its ".desktop" ending.
    QTest::newRow("browsed application") << "browse" << "elsewhere/org.example.Reader.desktop" << "O"
                                         << "org.example.Reader" << notSet << notSet
                                         << QVariantMap {{QStringLiteral("appid"), QStringLiteral("org.example.Reader.desktop")}};
    // The name is trimmed but plugin_name keeps its spaces, because it has to go on matching the
    // plug-in's entry exactly.
    QTest::newRow("installed plug-in") << "workflow" << " Save as Text " << "X" << "Save as Text"
                                       << QVariant(QStringLiteral("%t.pdf")) << notSet
                                       << QVariantMap {{QStringLiteral("plugin_name"), QStringLiteral(" Save as Text ")}};
}

void Test_destinationspage::everyWayOfAddingMakesItsDefaults()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QVariant, pattern);
    QFETCH(QVariant, compress);
    QFETCH(QVariantMap, config);

    // Gives the test something to be selected beforehand. Its order is 1, and the new record is
    // expected with order 0.
    DestinationItem *existing = make(QStringLiteral("F"), QStringLiteral("Existing"), 1);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->selectRecord(existing);
    m_page->setPluginFiles({QStringLiteral("Flatten"), QStringLiteral("---"), QStringLiteral(" Save as Text ")});
    // Taken after the setup, so that one undo leading back to this index proves the whole
    // addition, defaults included, was a single step.
    const int steps = undo()->index();

    if (how == QStringLiteral("application") || how == QStringLiteral("workflow")) {
        QMenu *menu = how == QStringLiteral("application") ? m_page->applicationMenu() : m_page->workflowMenu();
        // Showing the menu emits aboutToShow, which lets it bring its items up to date before the
        // search. popup returns at once, where exec would block the test.
        menu->popup(QPoint(0, 0));
        QAction *item = findAction(menu, answer);
        QVERIFY2(item, qPrintable(answer));
        item->trigger();
        menu->close();
    } else if (how == QStringLiteral("browse")) {
        m_entryAnswer = m_root.filePath(answer);
        findAction(m_page->addMenu(), QStringLiteral("browse-application"))->trigger();
    } else {
        // The prompt is answered from this queue while trigger is still running, so the prompt can
        // be checked straight afterwards.
        m_messages->presses.enqueue({MessageButton::Default, answer});
        QAction *add = findAction(m_page->addMenu(), how);
        QVERIFY(add);
        add->trigger();
        QCOMPARE(m_messages->prompts, QStringList {DestinationsPage::namePrompt()});
    }

    const QList<ManagedObject *> all = destinations();
    QCOMPARE(all.size(), 2);
    // The two records may come in either order, so the new one is whichever is not the existing
    // one.
    auto *created = qobject_cast<DestinationItem *>(all.at(0) == existing ? all.at(1) : all.at(0));
    QCOMPARE(created->type(), type);
    QCOMPARE(created->name(), name);
    QCOMPARE(created->valueForKey(QStringLiteral("name_pattern")),
             pattern.isValid() ? pattern : modelDefault(QStringLiteral("name_pattern")));
    QCOMPARE(created->valueForKey(QStringLiteral("do_compress")),
             compress.isValid() ? compress : modelDefault(QStringLiteral("do_compress")));
    QVERIFY(!QUuid::fromString(created->recid()).isNull());
    QVERIFY(created->in_menu());
    QCOMPARE(created->order(), 0);
    // The folder is stored as a file URL but given in the test data as a plain path, so it is
    // compared by itself, after cleanPath has dropped any trailing slash. Taking it out of both
    // maps lets the rest be compared exactly: an unexpected extra key fails the test.
    QVariantMap stored = created->config();
    if (config.contains(QStringLiteral("output_dir"))) {
        QCOMPARE(QDir::cleanPath(DestinationItem::outputFolder(stored)), config.value(QStringLiteral("output_dir")).toString());
        QVERIFY(stored.value(QStringLiteral("output_dir")).toString().startsWith(QStringLiteral("file:///")));
        stored.remove(QStringLiteral("output_dir"));
        config.remove(QStringLiteral("output_dir"));
    }
    QCOMPARE(stored, config);

    // Selected once the list has taken it up, not at once.
    QCOMPARE(m_page->selectedDestination(), existing);
    // Runs the event loop until the selection has moved. The comparison before it holds only
    // because nothing since the trigger has run the loop.
    QTRY_COMPARE(m_page->selectedDestination(), created);
    QCOMPARE(m_page->selectedDestinations().size(), 1);
    QCOMPARE(m_page->properties()->representedObject(), created);
    QCOMPARE(m_page->properties()->nameField()->text(), name);

    // One undo has to remove the record and all its defaults. From here on the created pointer
    // must not be used.
    undo()->undo();
    QCOMPARE(undo()->index(), steps);
    QCOMPARE(destinations(), QList<ManagedObject *> {existing});
}

void Test_destinationspage::blankOrCancelledNameMakesNothing_data()
{
    QTest::addColumn<MessageButton>("button");
    QTest::addColumn<QString>("typed");

    QTest::newRow("blank") << MessageButton::Default << " \t\r\n ";
    QTest::newRow("empty") << MessageButton::Default << "";
    // The name is a good one, so only the button can be the reason that nothing is made.
    QTest::newRow("cancelled") << MessageButton::Other << "Work";
}

void Test_destinationspage::blankOrCancelledNameMakesNothing()
{
    QFETCH(MessageButton, button);
    QFETCH(QString, typed);
    const int steps = undo()->index();

    // The same action with the name "Work" and the default button makes a folder destination in
    // the test above.
    m_messages->presses.enqueue({button, typed});
    findAction(m_page->addMenu(), QStringLiteral("add-F"))->trigger();

    // The prompt was put as it should be.
    QCOMPARE(m_messages->shown.size(), 1);
    const MessageLayout prompt = m_messages->shown.constFirst();
    QCOMPARE(prompt.kind, MessageKind::Prompt);
    // The prompt's text is a single string shown in two parts; joining them with a newline has to
    // give it back unchanged.
    QCOMPARE(prompt.headline + QLatin1Char('\n') + prompt.body, DestinationsPage::namePrompt());
    QCOMPARE(prompt.defaultButton, QStringLiteral("Create"));
    QCOMPARE(prompt.otherButton, QStringLiteral("Cancel"));
    QCOMPARE(prompt.fieldText, QString());

    QVERIFY(destinations().isEmpty());
    // An unchanged index means no step was recorded at all, not even one that was taken back. The
    // missing alert below shows that a blank name is passed over silently.
    QCOMPARE(undo()->index(), steps);
    QVERIFY(m_messages->alerts.isEmpty());
}

void Test_destinationspage::workflowMenuListsThePluginsInGroups()
{
    QMenu *menu = m_page->workflowMenu();
    // Writes the visible items as text. A separator becomes "|" followed by its own text, so a
    // titled one would show up as different from a plain one.
    const auto shown = [menu] {
        QStringList items;
        for (const QAction *action : menu->actions()) {
            if (action->isVisible())
                items << (action->isSeparator() ? QStringLiteral("|") + action->text() : action->text());
        }
        return items;
    };
    m_page->setPluginFiles({QStringLiteral("Flatten"), QStringLiteral("---"), QStringLiteral("Save as Image"),
                            QStringLiteral("Save as Text")});
    // The "---" entry becomes a separator between groups, and the second "|" divides the plug-ins
    // from the fixed last item.
    QCOMPARE(shown(), (QStringList {QStringLiteral("Flatten"), QStringLiteral("|"), QStringLiteral("Save as Image"), QStringLiteral("Save as Text"), QStringLiteral("|"), QStringLiteral("Other Workflow…")}));

    // A new list replaces the old one. With no plug-ins the separator and the fixed item are still
    // there.
    m_page->setPluginFiles({});
    QCOMPARE(shown(), (QStringList {QStringLiteral("|"), QStringLiteral("Other Workflow…")}));
    QVERIFY(destinations().isEmpty());
}

void Test_destinationspage::renameInPlaceAndUndo_data()
{
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("F2") << false;
    QTest::newRow("double click") << true;
}

void Test_destinationspage::renameInPlaceAndUndo()
{
    QFETCH(bool, byDoubleClick);
    make(QStringLiteral("F"), QStringLiteral("Alpha"), 1);
    DestinationItem *beta = make(QStringLiteral("O"), QStringLiteral("Beta"), 2);
    make(QStringLiteral("K"), QStringLiteral("Gamma"), 3);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    MYTableView *list = m_page->listView();
    // Row 1 is Beta, by its order of 2. This is a plain index, not a persistent one, so it stays
    // good only while the rows stay where they are; after the undo a new one is fetched.
    const QModelIndex cell = m_page->listModel()->index(1, DestinationListModel::NameColumn);
    QCOMPARE(cell.data().toString(), QStringLiteral("Beta"));
    const int steps = undo()->index();

    list->setFocus();
    if (byDoubleClick) {
        // The click position is relative to the viewport, so the events go to the viewport and not
        // to the view. The single click selects the row before the double click opens the editor.
        const QPoint centre = list->visualRect(cell).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    } else {
        // F2 edits the current cell, so selecting the row would not be enough.
        list->setCurrentIndex(cell);
        QTest::keyClick(list, Qt::Key_F2);
    }
    // Item views make their editors children of the viewport, which is where a rename started
    // either way has to be found.
    auto *editor = list->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("Beta"));
    QCOMPARE(m_page->properties()->representedObject(), beta);
    // Typing replaces the old name instead of adding to it. The spaces around "Bills" must be gone
    // from the stored name.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral(" Bills "));
    QTest::keyClick(editor, Qt::Key_Return);

    // The delegate commits on the loop's next turn.
    QTRY_COMPARE(beta->name(), QStringLiteral("Bills"));
    QCOMPARE(cell.data().toString(), QStringLiteral("Bills"));
    QCOMPARE(m_page->properties()->nameField()->text(), QStringLiteral("Bills"));
    QCOMPARE(undo()->index(), steps + 1);

    // The undo has to show in the record, in the list and in the name field, without selecting the
    // row again.
    undo()->undo();
    QCOMPARE(beta->name(), QStringLiteral("Beta"));
    QCOMPARE(m_page->listModel()->index(1, DestinationListModel::NameColumn).data().toString(), QStringLiteral("Beta"));
    QCOMPARE(m_page->properties()->nameField()->text(), QStringLiteral("Beta"));
}

void Test_destinationspage::removeIsOneStepToUndo()
{
    DestinationItem *alpha = make(QStringLiteral("F"), QStringLiteral("Alpha"), 1);
    make(QStringLiteral("O"), QStringLiteral("Beta"), 2);
    make(QStringLiteral("K"), QStringLiteral("Gamma"), 3);
    // Nothing is selected yet, and both buttons need a selection.
    QVERIFY(!m_page->removeButton()->isEnabled());
    QVERIFY(!m_page->exportButton()->isEnabled());

    // Rows 1 and 2 are Beta and Gamma. With several selected, the properties pane shows the first,
    // Beta.
    selectRows({1, 2});
    QVERIFY(m_page->removeButton()->isEnabled());
    QCOMPARE(m_page->properties()->representedObject()->name(), QStringLiteral("Beta"));
    QTest::mouseClick(m_page->removeButton(), Qt::LeftButton);

    QCOMPARE(destinations(), QList<ManagedObject *> {alpha});
    QCOMPARE(m_page->listModel()->rowCount(), 1);
    QCOMPARE(m_page->properties()->representedObject(), nullptr);
    QVERIFY(!m_page->removeButton()->isEnabled());

    // A single undo has to bring back both records, each in its old place: Gamma is at row 2
    // again.
    undo()->undo();
    QCOMPARE(destinations().size(), 3);
    QCOMPARE(m_page->listModel()->rowCount(), 3);
    QCOMPARE(m_page->listModel()->index(2, DestinationListModel::NameColumn).data().toString(), QStringLiteral("Gamma"));
}

void Test_destinationspage::exportSelectedWritesTheDestination()
{
    make(QStringLiteral("F"), QStringLiteral("Alpha"), 1);
    DestinationItem *beta = make(QStringLiteral("D"), QStringLiteral("Beta"), 2);
    const QString file = m_root.filePath(QStringLiteral("exports/beta.tolvaran-settings"));
    // The folder is made here because the path goes straight to the export, with no file dialog to
    // create it.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    m_messages->pathAnswers.enqueue(file);

    selectRows({1});
    QTest::mouseClick(m_page->exportButton(), Qt::LeftButton);

    // The port notes each panel as one line: its kind, the suggested name and the file ending. The
    // name is that of the selected destination.
    QCOMPARE(m_messages->panels, QStringList {QStringLiteral("save Beta tolvaran-settings")});
    // Opens the exported file as a context of its own, so the checks read what was written and not
    // the records in memory.
    const std::unique_ptr<ManagedObjectContext> exported = makeAuxManagedObjectContext(file);
    const QList<ManagedObject *> records = exported->fetch(DestinationItem::entityName(), nullptr).value_or(QList<ManagedObject *>());
    QCOMPARE(records.size(), 1);
    // The export keeps the record's identifier as well as its name. The count of one shows that
    // Alpha, which was not selected, stayed out.
    QCOMPARE(records.constFirst()->valueForKey(QStringLiteral("recid")).toString(), beta->recid());
    QCOMPARE(records.constFirst()->valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Beta"));
}

void Test_destinationspage::tabScreenshot()
{
    make(QStringLiteral("F"), QStringLiteral("Copy to Desktop"), 1,
         {{QStringLiteral("output_dir"), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/")).toString()}});
    make(QStringLiteral("O"), QStringLiteral("Open in Example Viewer"), 2,
         {{QStringLiteral("appid"), QStringLiteral("org.example.Viewer.desktop")}});
    DestinationItem *books = make(QStringLiteral("B"), QStringLiteral("Books"), 3,
                                  {{QStringLiteral("author_name"), QStringLiteral("Tolvaran")}});
    make(QStringLiteral("X"), QStringLiteral("Save as Text"), 4, {{QStringLiteral("plugin_name"), QStringLiteral("Save as Text")}});
    // make turns in_menu on, so it is turned off afterwards, for a row that looks different in the
    // picture. This change is made with undo registration on, which does no harm as the test
    // doesn't look at the stack.
    make(QStringLiteral("K"), QStringLiteral("Kindle"), 5)->setIn_menu(false);
    m_page->setFilterFiles({QStringLiteral("Monochrome")});
    m_page->setPluginFiles({QStringLiteral("Flatten"), QStringLiteral("---"), QStringLiteral("Save as Text")});
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->selectRecord(books);
    QCOMPARE(m_page->properties()->representedObject(), books);
    saveScreenshot(*m_page, QStringLiteral("destinations-tab"));

    // The add menu stays open while the other two are shown over it in turn, and is closed last.
    // Each is waited for before it is grabbed, so that it has been laid out.
    m_page->addMenu()->popup(m_page->addButton()->mapToGlobal(QPoint(0, m_page->addButton()->height())));
    QVERIFY(QTest::qWaitForWindowExposed(m_page->addMenu()));
    saveScreenshot(*m_page->addMenu(), QStringLiteral("destinations-add-menu"));
    m_page->applicationMenu()->popup(QPoint(200, 200));
    QVERIFY(QTest::qWaitForWindowExposed(m_page->applicationMenu()));
    saveScreenshot(*m_page->applicationMenu(), QStringLiteral("destinations-application-menu"));
    m_page->applicationMenu()->close();
    m_page->workflowMenu()->popup(QPoint(200, 200));
    QVERIFY(QTest::qWaitForWindowExposed(m_page->workflowMenu()));
    saveScreenshot(*m_page->workflowMenu(), QStringLiteral("destinations-workflow-menu"));
    m_page->workflowMenu()->close();
    m_page->addMenu()->close();
}

void Test_destinationspage::editsUndoThroughTheWindowsEditMenu()
{
    DestinationItem *scans = make(QStringLiteral("F"), QStringLiteral("Scans"), 1);
    make(QStringLiteral("I"), QStringLiteral("Music"), 2, {{QStringLiteral("author_name"), QStringLiteral("Tolvaran")}});
    // Numbered like the store, so the window starts without settings saved by another run of init.
    Settings settings(m_root.filePath(QStringLiteral("window%1.conf").arg(m_storeNumber)));
    MainWindow::Commands commands;
    commands.undoStack = [this] { return undo(); };
    commands.saveItem = [this](ManagedObject *record) { saveItem(*m_store, record); };
    MainWindow window(settings, std::move(commands));
    // A second page over the same context; the fixture's own page is not used here. It becomes a
    // tab of the window, whose widget tree then deletes it. Both are gone when the function
    // returns, before cleanup resets the store.
    auto *page = new DestinationsPage([this] { return m_context; });
    window.setDestinationsPage(page);
    window.setSelectedDestinationProvider([page] { return page->selectedDestination(); });
    // Comes after the page and the provider are set, as this shows the window with that page as
    // its current tab.
    window.showPreferences(MainWindow::DestinationsTab);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.tabs()->currentWidget(), page);

    page->selectRecord(scans);
    QLineEdit *pattern = page->properties()->patternField();
    pattern->setFocus();
    pattern->selectAll();
    QTest::keyClicks(pattern, QStringLiteral("%t-%h.pdf"));
    QTest::keyClick(pattern, Qt::Key_Return);
    QCOMPARE(scans->name_pattern(), QStringLiteral("%t-%h.pdf"));
    // Delivers the layout and update events still waiting, so the picture shows the edited state.
    QCoreApplication::sendPostedEvents();
    saveScreenshot(window, QStringLiteral("destinations-in-window"));

    // Undo from the window's menu, then redo.
    QVERIFY(window.undoItem()->isEnabled());
    window.undoItem()->trigger();
    // The attribute goes back to having no value, which is not the same as an empty string. It is
    // read by key because the typed getter could not show the difference.
    QCOMPARE(scans->valueForKey(QStringLiteral("name_pattern")), QVariant());
    QCOMPARE(pattern->text(), QString());
    window.redoItem()->trigger();
    QCOMPARE(pattern->text(), QStringLiteral("%t-%h.pdf"));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included at its end.
QTEST_MAIN(Test_destinationspage)
#include "tst_destinationspage.moc"
