/*
 * Drives the destination properties panel with key presses, mouse clicks and clipboard contents,
 * and checks what reaches the record, the undo stack and the list of alerts. A test lets make()
 * put a record into the context without an undo step, hands it to the panel with
 * setRepresentedObject(), acts on a control and reads the record back. init() builds a new store,
 * messages port and panel for each test row, and cleanup() takes them down with the panel first
 * and the store last. Before that, initTestCase() has to point folders, MIME database and print
 * server away from the machine's own. The folder and application choosers are replaced by
 * functions that return the answers a test has put into two fields.
 */
#include <QtTest>

#include "foundation/pathnames.h"
#include "foundation/settings.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "store/storedimage.h"
#include "support/imagepixels.h"
#include "support/scopedenvironment.h"
#include "support/systemmimedatabase.h"
#include "support/scriptedmessagesport.h"
#include "support/throwawayfolders.h"
#include "ui/destinationpropertiescontroller.h"
#include "ui/myopenwithmenuitem.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUndoStack>
#include <QUuid>
#include <QBuffer>

#include <functional>
#include <memory>

namespace {

// A control of the panel, found anew for every test.
using ControlOf = std::function<QWidget *(const DestinationPropertiesController &)>;
// What the user does to a control.
enum class Gesture { Type, Click, ChooseNext };

} // namespace

// QtTest carries column values as QVariant, so both types must be known to the meta-type system
// before addColumn() and QFETCH can use them. The macro has to stand at global scope, which is why
// the unnamed namespace is closed here and opened again below.
Q_DECLARE_METATYPE(ControlOf)
Q_DECLARE_METATYPE(Gesture)

namespace {

// Returns false when the file cannot be opened or fewer bytes than given were accepted. Callers
// wrap it in QVERIFY, so a test stops at the missing file and not at a puzzling result later.
bool writeFile(const QString &path, const QByteArray &content)
{
    // QFile::open() does not create missing folders, and neither data/applications nor browsed
    // need exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// RGB32 has no transparency, so a pixel read back can be compared directly with an opaque colour
// such as Qt::red. A new QImage has undefined pixels until fill() runs.
QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What a control shows, to compare with the record after an undo.
QVariant shownValue(QWidget *control)
{
    if (auto *field = qobject_cast<QLineEdit *>(control))
        return field->text();
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked();
    if (auto *popup = qobject_cast<QComboBox *>(control))
        return popup->currentData();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return spin->value();
    // A push button ends up here and yields an invalid value. For the folder button the callers
    // therefore pass the folder field, which is where the chosen path appears.
    return {};
}

// For people to look at: neither the folder nor the saved file is checked, so a failed write does
// not fail a test.
void saveScreenshot(QWidget &widget, const QString &name)
{
    QDir().mkpath(QStringLiteral("/work/screens"));
    widget.grab().save(QStringLiteral("/work/screens/%1.png").arg(name));
}

} // namespace

// QtTest runs the private slots in the order declared; a slot ending in _data supplies the rows
// for the slot of the same name. init() and cleanup() surround each row, not just each test
// function, so no row sees the record, undo steps or alerts of another. Helpers belong in the
// plain private section, as a slot would be run as a test.
class Test_destinationpropertiescontroller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlWritesItsAttributeAndFollowsUndo_data();
    void controlWritesItsAttributeAndFollowsUndo();
    void applicationChangeIsOneStep();
    void browsedEntryBecomesTheApplication_data();
    void browsedEntryBecomesTheApplication();
    void blankNameIsRefusedWithAReason_data();
    void blankNameIsRefusedWithAReason();
    void unusableRecipientIsRefused_data();
    void unusableRecipientIsRefused();
    void printerWithoutQueueSaysSo();
    void pendingEditIsCommittedBySaveAndBySelection();
    void patternFieldShowsAnExample_data();
    void patternFieldShowsAnExample();
    void kindShowsItsOwnSettings_data();
    void kindShowsItsOwnSettings();
    void pastedIconIsStoredSmallAndShown_data();
    void pastedIconIsStoredSmallAndShown();
    void hugeImageIsRefused();
    void pasteWithoutImageChangesNothing();
    void clearIconBringsTheKindsIconBack();
    void capturedIconGoesToTheDestinationItWasAskedFor();
    void eachKindsPropertiesScreenshot();

private:
    DestinationItem *make(const QString &kind, const QString &name, const QVariantMap &config = {});
    // The stack belongs to the context, which is null outside the span from init() to cleanup(),
    // so call this from within a test. A pointer kept from one row must not be used in the next.
    QUndoStack *undo() const { return m_context->undoManager(); }

    // Declared first and so destroyed last: the temporary folder is removed after the store whose
    // files lie in it has gone.
    QTemporaryDir m_root;
    ScopedEnvironment m_environment;
    QString m_viewerEntry;
    std::unique_ptr<DestinationStore> m_store;
    // Borrowed from m_store, set in init() and cleared in cleanup() before the store is destroyed.
    ManagedObjectContext *m_context = nullptr;
    std::unique_ptr<ScriptedMessagesPort> m_messages;
    std::unique_ptr<DestinationPropertiesController> m_panel;
    // What the replaced choosers answer. No value stands for a panel the user cancelled, which is
    // the state init() sets; a test assigns a path before it triggers the chooser.
    std::optional<QString> m_folderAnswer;
    std::optional<QString> m_entryAnswer;
    // Raised before each use, so the stores lie in store1, store2 and so on below m_root.
    int m_storeNumber = 0;
};

// Runs once, before the first store exists. The order matters: folders and MIME database are
// redirected before anything can look up applications or file types, so results do not depend on
// what this machine has installed.
void Test_destinationpropertiescontroller::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    QVERIFY(useOnlyTheSystemMimeDatabase(m_root, m_environment));
    // No print server: the printer kind lists no queues of this machine.
    m_environment.set("CUPS_SERVER", QFile::encodeName(m_root.filePath(QStringLiteral("no-cups.sock"))));
    m_viewerEntry = m_root.filePath(QStringLiteral("data/applications/org.example.Viewer.desktop"));
    // The MimeType line is what makes this an application for PDF files;
    // applicationChangeIsOneStep() looks for its Name, Example Viewer, in the menu. Exec is the
    // command true, so starting it would do nothing.
    QVERIFY(writeFile(m_viewerEntry, "[Desktop Entry]\nType=Application\nName=Example Viewer\nExec=true %U\n"
                                     "MimeType=application/pdf;\n"));
}

void Test_destinationpropertiescontroller::init()
{
    // A folder of its own per row keeps records saved by one test, as
    // pendingEditIsCommittedBySaveAndBySelection() does, out of the next one.
    m_store = std::make_unique<DestinationStore>(m_root.filePath(QStringLiteral("store%1").arg(++m_storeNumber)));
    m_context = m_store->managedObjectContext();
    QVERIFY(m_context);
    m_messages = std::make_unique<ScriptedMessagesPort>();
    m_panel = std::make_unique<DestinationPropertiesController>();
    m_panel->resize(520, 460);
    m_panel->setFilterFiles({QStringLiteral("Monochrome"), QStringLiteral("Grayscale color")});
    // The "---" entry is a separator. It stands between two real names so that a row of the
    // control test can check that stepping through the pop-up passes over it.
    m_panel->setPluginFiles({QStringLiteral("Flatten"), QStringLiteral("---"), QStringLiteral("Save as Text")});
    m_folderAnswer.reset();
    m_entryAnswer.reset();
    // Both functions read the field when they are called, not now, so a test can set or reset the
    // answer after init() and also between two calls.
    m_panel->setFolderChooser([this](const QString &) { return m_folderAnswer; });
    m_panel->setEntryChooser([this] { return m_entryAnswer; });
    // The clipboard belongs to the whole process; an image pasted in an earlier test would
    // otherwise still be there.
    QGuiApplication::clipboard()->clear();
}

// Takes things down in the reverse order of init(): the panel may still refer to a record, and the
// records live in the store's context, so the panel goes first.
void Test_destinationpropertiescontroller::cleanup()
{
    m_panel.reset();
    m_messages.reset();
    m_context = nullptr;
    m_store.reset();
}

// Inserts a record of the given kind into the current context. Undo registration is off meanwhile,
// so the creation adds no step and an undo in a test cannot take the record itself away. Setters
// called on the returned record afterwards run with registration on again, which is why tests read
// the step count, or clear the stack, after their own preparations.
DestinationItem *Test_destinationpropertiescontroller::make(const QString &kind, const QString &name,
                                                            const QVariantMap &config)
{
    m_context->disableUndoRegistration();
    auto *record = qobject_cast<DestinationItem *>(m_context->insertNewObject(DestinationItem::entityName()));
    record->setName(name);
    record->setType(kind);
    record->setRecid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    record->setIn_menu(true);
    record->setConfig(config);
    m_context->enableUndoRegistration();
    return record;
}

// One row per control: the kind whose panel shows it, how to find it, what the user does, and the
// key path and value the record must then have. These rows are built outside init() and cleanup(),
// when no panel exists, so a row holds a function that finds the control later and not a pointer
// to it.
void Test_destinationpropertiescontroller::controlWritesItsAttributeAndFollowsUndo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ControlOf>("control");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QVariantMap>("config");

    // Turns a getter such as &P::nameField into a ControlOf. The three helpers differ in the
    // widget class the getter returns; the lambda converts that pointer to QWidget.
    const auto field = [](QLineEdit *(DestinationPropertiesController::*get)() const) {
        return ControlOf([get](const DestinationPropertiesController &panel) { return (panel.*get)(); });
    };
    const auto box = [](QCheckBox *(DestinationPropertiesController::*get)() const) {
        return ControlOf([get](const DestinationPropertiesController &panel) { return (panel.*get)(); });
    };
    const auto popup = [](QComboBox *(DestinationPropertiesController::*get)() const) {
        return ControlOf([get](const DestinationPropertiesController &panel) { return (panel.*get)(); });
    };
    using P = DestinationPropertiesController;

    // The blanks around the typed name are dropped: "  Invoices " is stored as "Invoices".
    QTest::newRow("name, trimmed") << "F" << field(&P::nameField) << Gesture::Type << "  Invoices " << "name"
                                   << QVariant(QStringLiteral("Invoices")) << QVariantMap();
    QTest::newRow("file-name pattern") << "F" << field(&P::patternField) << Gesture::Type << "Scan-%t-%u.pdf"
                                       << "name_pattern" << QVariant(QStringLiteral("Scan-%t-%u.pdf")) << QVariantMap();
    QTest::newRow("compress") << "F" << box(&P::compressBox) << Gesture::Click << "" << "do_compress" << QVariant(true) << QVariantMap();
    QTest::newRow("overwrite") << "D" << box(&P::overwriteBox) << Gesture::Click << "" << "do_overwrite"
                               << QVariant(true) << QVariantMap();
    QTest::newRow("ask where to save") << "K" << box(&P::askBox) << Gesture::Click << "" << "config.ask_to_confim"
                                       << QVariant(true) << QVariantMap();
    // With no filter in the record the pop-up stands on None, so one step down reaches Monochrome,
    // the first name init() supplied.
    QTest::newRow("filter after None") << "B" << popup(&P::filterPopup) << Gesture::ChooseNext << "" << "tranform"
                                       << QVariant(QStringLiteral("Monochrome")) << QVariantMap();
    QTest::newRow("sharing link") << "D" << box(&P::clipboardBox) << Gesture::Click << "" << "config.copy_to_clipboard"
                                  << QVariant(true) << QVariantMap();
    // The chooser answers with a plain path, but the record keeps a URL: the blank becomes %20 and
    // a slash is added at the end. The field goes on showing the path as it was chosen.
    QTest::newRow("folder as a file URL") << "F" << ControlOf([](const P &panel) { return panel.folderButton(); })
                                          << Gesture::Click << "/srv/scans/Tax 2026" << "config.output_dir"
                                          << QVariant(QStringLiteral("file:///srv/scans/Tax%202026/")) << QVariantMap();
    // Starts on Flatten, so that a single step down has to skip the "---" entry and land on Save
    // as Text.
    QTest::newRow("plug-in, past the separator") << "X" << popup(&P::pluginPopup) << Gesture::ChooseNext << ""
                                                 << "config.plugin_name" << QVariant(QStringLiteral("Save as Text"))
        << QVariantMap {{QStringLiteral("plugin_name"), QStringLiteral("Flatten")}};
    QTest::newRow("workflow gets the job file") << "X" << box(&P::reusePathBox) << Gesture::Click << ""
                                                << "config.reuse_path" << QVariant(true) << QVariantMap();
    QTest::newRow("author") << "I" << field(&P::authorField) << Gesture::Type << "Ann Smith" << "config.author_name"
                            << QVariant(QStringLiteral("Ann Smith")) << QVariantMap();
    // The transfer is stored as a number, unlike the filter and the plug-in, which are stored by
    // name.
    QTest::newRow("transfer") << "K" << popup(&P::transferPopup) << Gesture::ChooseNext << "" << "config.transfer_type"
                              << QVariant(1) << QVariantMap();
    QTest::newRow("collect, any kind") << "O" << box(&P::collectBox) << Gesture::Click << "" << "config.collect"
                                       << QVariant(true) << QVariantMap();
    QTest::newRow("eject") << "K" << box(&P::ejectBox) << Gesture::Click << "" << "config.eject_kindle" << QVariant(true) << QVariantMap();
    QTest::newRow("recipient") << "M" << field(&P::recipientField) << Gesture::Type << " ann.smith@example.org "
                               << "config.recipient" << QVariant(QStringLiteral("ann.smith@example.org")) << QVariantMap();
    // Starts from 2 and not from an empty config, so that the expected 3 shows the box counted up
    // from the record's value.
    QTest::newRow("copies") << "P" << ControlOf([](const P &panel) { return panel.copiesBox(); }) << Gesture::ChooseNext
                            << "" << "config.copies" << QVariant(3)
                            << QVariantMap {{QStringLiteral("copies"), 2}};
    // The record names no sides. One step down gives one-sided, so the pop-up begins on an entry
    // above it.
    QTest::newRow("sides") << "P" << popup(&P::sidesPopup) << Gesture::ChooseNext << "" << "config.sides"
                           << QVariant(QStringLiteral("one-sided")) << QVariantMap();
    QTest::newRow("paper") << "P" << field(&P::mediaField) << Gesture::Type << "A4" << "config.media"
                           << QVariant(QStringLiteral("A4")) << QVariantMap();
}

// Follows one value all the way round. In the copies row the record holds 2, Key_Up makes it 3
// with one undo step, undo brings 2 back in both record and spin box, and redo gives 3 again. The
// panel is really shown because visibility, focus and clicks depend on it.
void Test_destinationpropertiescontroller::controlWritesItsAttributeAndFollowsUndo()
{
    QFETCH(QString, kind);
    QFETCH(ControlOf, control);
    QFETCH(Gesture, gesture);
    QFETCH(QString, typed);
    QFETCH(QString, keyPath);
    QFETCH(QVariant, expected);
    QFETCH(QVariantMap, config);

    DestinationItem *record = make(kind, QStringLiteral("Scans"), config);
    m_panel->setRepresentedObject(record);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QWidget *widget = control(*m_panel);
    QVERIFY(m_panel->showsRowOf(widget));
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());
    const QVariant before = record->valueForKeyPath(keyPath);
    // The folder button shows no value of its own, so its row compares the text of the folder
    // field instead.
    const QVariant shownBefore = shownValue(widget == m_panel->folderButton() ? m_panel->folderField() : widget);
    const int steps = undo()->count();

    switch (gesture) {
    case Gesture::Type: {
        auto *field = qobject_cast<QLineEdit *>(widget);
        field->setFocus();
        // With everything selected, the typed text replaces the old value and is not added to it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        QCOMPARE(record->valueForKeyPath(keyPath), before); // not before the editing is finished
        QTest::keyClick(field, Qt::Key_Return);
        break;
    }
    case Gesture::Click:
        // Only the folder row reaches the chooser; for the check boxes the answer is an empty
        // string that nobody asks for.
        m_folderAnswer = typed;
        // Near the left edge: a check box takes clicks on its box and its text only.
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
        break;
    case Gesture::ChooseNext:
        widget->setFocus();
        // The next entry of a pop-up is below; a spin box counts up.
        QTest::keyClick(widget, qobject_cast<QSpinBox *>(widget) ? Qt::Key_Up : Qt::Key_Down);
        break;
    }

    QCOMPARE(record->valueForKeyPath(keyPath), expected);
    // Exactly one step: none would leave the change out of Undo, and two would make the user undo
    // twice for one action.
    QCOMPARE(undo()->count(), steps + 1);
    if (widget == m_panel->folderButton())
        QCOMPARE(m_panel->folderField()->text(), typed);

    undo()->undo();
    QCOMPARE(record->valueForKeyPath(keyPath), before);
    // The record going back is not enough; the control has to follow it without the record being
    // set on the panel again.
    QCOMPARE(shownValue(widget == m_panel->folderButton() ? m_panel->folderField() : widget), shownBefore);
    undo()->redo();
    QCOMPARE(record->valueForKeyPath(keyPath), expected);
}

// Choosing an application from the menu changes two attributes, the appid in the config and the
// name pattern, which goes from "Output-%t.pdf" to "%t.pdf". Both must sit in a single undo step,
// so that one undo restores the two together. The destination's own name stays.
void Test_destinationpropertiescontroller::applicationChangeIsOneStep()
{
    DestinationItem *record = make(QStringLiteral("O"), QStringLiteral("Viewer"),
                                   {{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}});
    record->setName_pattern(QStringLiteral("Output-%t.pdf"));
    // Removes what setting the pattern may have recorded, so the count of 1 below is the menu
    // choice alone.
    undo()->clear();
    m_panel->setRepresentedObject(record);
    QVERIFY(m_panel->showsRowOf(m_panel->applicationButton()->parentWidget()));

    QMenu *menu = m_panel->applicationMenu();
    // popup() emits aboutToShow() as a click on the button would, giving the menu the chance to
    // fill itself, and returns at once, where exec() would wait for a choice.
    menu->popup(QPoint(0, 0));
    QAction *viewer = nullptr;
    for (QAction *item : menu->actions()) {
        if (item->text() == QStringLiteral("Example Viewer"))
            viewer = item;
    }
    QVERIFY2(viewer, "the applications that open PDF files are listed");
    viewer->trigger();
    menu->close();

    QCOMPARE(record->config().value(QStringLiteral("appid")).toString(), QStringLiteral("org.example.Viewer.desktop"));
    QCOMPARE(record->name_pattern(), QStringLiteral("%t.pdf"));
    QCOMPARE(record->name(), QStringLiteral("Viewer"));
    QCOMPARE(m_panel->applicationLabel()->text(), QStringLiteral("Example Viewer"));
    QCOMPARE(undo()->count(), 1);
    undo()->undo();
    QCOMPARE(record->config().value(QStringLiteral("appid")).toString(), QStringLiteral("com.apple.Preview"));
    QCOMPARE(record->name_pattern(), QStringLiteral("Output-%t.pdf"));
}

// The third column has two uses: a value is the appid to be stored, and an empty one means that
// the file is refused with an alert and the old appid stays.
void Test_destinationpropertiescontroller::browsedEntryBecomesTheApplication_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("appid"); // empty: refused

    QTest::newRow("an application's entry") << QByteArray("[Desktop Entry]\nType=Application\nName=Reader\nExec=reader %f\n")
                                            << "org.example.Reader.desktop" << "org.example.Reader.desktop";
    QTest::newRow("a link is no application") << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n")
                                              << "site.desktop" << "";
    QTest::newRow("a document is no entry") << QByteArray("%PDF-1.4\n") << "report.pdf" << "";
}

void Test_destinationpropertiescontroller::browsedEntryBecomesTheApplication()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QString, appid);

    // The files go into a folder of their own, apart from data/applications, so the panel has to
    // accept an entry by its content and not because it is already listed.
    const QString path = m_root.filePath(QStringLiteral("browsed/") + fileName);
    QVERIFY(writeFile(path, content));
    DestinationItem *record = make(QStringLiteral("O"), QStringLiteral("Viewer"),
                                   {{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}});
    record->setName_pattern(QStringLiteral("Output-%t.pdf"));
    m_panel->setRepresentedObject(record);

    m_entryAnswer = path;
    QAction *browse = nullptr;
    for (QAction *item : m_panel->applicationMenu()->actions()) {
        if (item->text().contains(QStringLiteral("Browse")))
            browse = item;
    }
    QVERIFY(browse);
    browse->trigger();

    if (appid.isEmpty()) {
        QCOMPARE(m_messages->alerts.size(), 1);
        // The alert has to name the file, as the user may no longer see which one was picked.
        QVERIFY2(m_messages->alerts.constFirst().contains(fileName), qPrintable(m_messages->alerts.constFirst()));
        QCOMPARE(record->config().value(QStringLiteral("appid")).toString(), QStringLiteral("com.apple.Preview"));
    } else {
        QVERIFY(m_messages->alerts.isEmpty());
        QCOMPARE(record->config().value(QStringLiteral("appid")).toString(), appid);
    }
    // Browsing changes the application alone.
    QCOMPARE(record->name_pattern(), QStringLiteral("Output-%t.pdf"));

    // A cancelled panel changes nothing.
    m_entryAnswer.reset();
    // Read after the first browse, since an accepted entry may have added a step; only the
    // cancelled second call is measured.
    const int steps = undo()->count();
    browse->trigger();
    QCOMPARE(undo()->count(), steps);
}

void Test_destinationpropertiescontroller::blankNameIsRefusedWithAReason_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("spaces") << "    ";
    QTest::newRow("tabs, spaces and a line feed") << " \t \n ";
    QTest::newRow("nothing") << "";
}

// A name of nothing but white space is turned down: the record keeps its name, no undo step
// appears, the field goes back to the old text and a label gives the reason. The panel is shown
// first because isVisible() is false for a label in a window that is not shown.
void Test_destinationpropertiescontroller::blankNameIsRefusedWithAReason()
{
    QFETCH(QString, typed);
    DestinationItem *record = make(QStringLiteral("F"), QStringLiteral("Scans"));
    m_panel->setRepresentedObject(record);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    const int steps = undo()->count();

    QLineEdit *name = m_panel->nameField();
    name->setFocus();
    name->selectAll();
    // As pasted: a tab cannot be typed into the field.
    name->insert(typed);
    QTest::keyClick(name, Qt::Key_Return);

    QCOMPARE(record->name(), QStringLiteral("Scans"));
    QCOMPARE(undo()->count(), steps);
    QCOMPARE(name->text(), QStringLiteral("Scans"));
    QVERIFY(m_panel->problemLabel()->isVisible());
    QVERIFY(m_panel->problemLabel()->text().contains(QStringLiteral("name")));
    saveScreenshot(*m_panel, QStringLiteral("properties-blank-name"));

    // A good name afterwards takes the reason away.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Receipts"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(record->name(), QStringLiteral("Receipts"));
    QVERIFY(!m_panel->problemLabel()->isVisible());
}

// Three texts that are not one usable address: a blank inside, a leading dash, and a comma joining
// two addresses. Blanks around an address are a different case; the recipient row of the control
// test expects them to be trimmed and the address accepted.
void Test_destinationpropertiescontroller::unusableRecipientIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("two words") << "ann smith@example.org";
    QTest::newRow("reads like an option") << "-oProxyCommand@example.org";
    QTest::newRow("two addresses") << "ann@example.org,bob@example.org";
}

void Test_destinationpropertiescontroller::unusableRecipientIsRefused()
{
    QFETCH(QString, typed);
    DestinationItem *record = make(QStringLiteral("M"), QStringLiteral("Mail"),
                                   {{QStringLiteral("recipient"), QStringLiteral("office@example.org")}});
    m_panel->setRepresentedObject(record);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    // index() is the position in the stack, while count() also includes steps that have been
    // undone. An unchanged index means that no further change is in force.
    const int steps = undo()->index();

    QLineEdit *field = m_panel->recipientField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(record->config().value(QStringLiteral("recipient")).toString(), QStringLiteral("office@example.org"));
    QCOMPARE(undo()->index(), steps);
    QCOMPARE(field->text(), QStringLiteral("office@example.org"));
    QVERIFY(m_panel->recipientProblemLabel()->isVisible());
    // The field has gone back to the old address by now, so the label is where the user can still
    // read what was refused.
    QVERIFY(m_panel->recipientProblemLabel()->text().contains(typed));
}

void Test_destinationpropertiescontroller::printerWithoutQueueSaysSo()
{
    DestinationItem *record = make(QStringLiteral("P"), QStringLiteral("Office printer"), {{QStringLiteral("copies"), 1}});
    m_panel->setRepresentedObject(record);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QVERIFY(m_panel->printProblemLabel()->isVisible());
    QVERIFY(!m_panel->printProblemLabel()->text().isEmpty());

    // A queue the record names is shown even where the print server does not list it.
    record->setValueForKeyPath(QStringLiteral("Office_Laser"), QStringLiteral("config.queue"));
    QCOMPARE(m_panel->queuePopup()->currentText(), QStringLiteral("Office_Laser"));
    QVERIFY(!m_panel->printProblemLabel()->isVisible());
}

// An edit is pending while its text is in the field but neither Return nor a change of focus has
// finished it. Two things must still write it: commitEditing() on the context, and giving the
// panel another record. setText() leaves the fields in just that state, as it does not signal a
// finished editing.
void Test_destinationpropertiescontroller::pendingEditIsCommittedBySaveAndBySelection()
{
    DestinationItem *first = make(QStringLiteral("F"), QStringLiteral("First"));
    DestinationItem *second = make(QStringLiteral("F"), QStringLiteral("Second"));
    m_panel->setRepresentedObject(first);

    // Typed, not finished: a save writes it.
    m_panel->patternField()->setText(QStringLiteral("%t-draft.pdf"));
    QVERIFY(m_context->commitEditing());
    QCOMPARE(first->name_pattern(), QStringLiteral("%t-draft.pdf"));
    m_store->saveAction();
    QVERIFY(!m_context->hasChanges());

    // Typed, then another destination selected: the typing belongs to the first.
    m_panel->nameField()->setText(QStringLiteral("First renamed"));
    // The panel has to write the pending name before it lets go of the first record. In the
    // opposite order "First renamed" would land in the second one.
    m_panel->setRepresentedObject(second);
    QCOMPARE(first->name(), QStringLiteral("First renamed"));
    QCOMPARE(second->name(), QStringLiteral("Second"));
    QCOMPARE(m_panel->nameField()->text(), QStringLiteral("Second"));
}

// The examples stand for a made-up job with the title Report, 3 pages and the host localhost. A
// name that does not end in .pdf gets that extension.
void Test_destinationpropertiescontroller::patternFieldShowsAnExample_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("example");

    QTest::newRow("the folder default") << "Output-%t.pdf" << "Output-Report.pdf";
    QTest::newRow("no pattern keeps the document's name") << "" << "Report.pdf";
    QTest::newRow("extension added") << "%t" << "Report.pdf";
    // The user's name differs from machine to machine, so the expected text is put together at run
    // time.
    QTest::newRow("user and host of a job without them")
        << "%t by %u at %h" << QStringLiteral("Report by %1 at localhost.pdf").arg(user_name());
    // Slash and colon become semicolons and the question mark a full stop: "a/b:%t?" turns into
    // "a;b;Report." and, with the extension added, "a;b;Report..pdf".
    QTest::newRow("unsafe characters replaced") << "a/b:%t?" << "a;b;Report..pdf";
    QTest::newRow("other percent codes stay") << "%d %t.pdf" << "%d Report.pdf";
    QTest::newRow("braces: title and pages") << "%{title} (%{pages} pages)" << "Report (3 pages).pdf";
    // The 3 is the width, so the running number 1 is shown as 001.
    QTest::newRow("braces: the running number, not used up") << "%{counter:3} %t" << "001 Report.pdf";
}

void Test_destinationpropertiescontroller::patternFieldShowsAnExample()
{
    QFETCH(QString, pattern);
    QFETCH(QString, example);
    DestinationItem *record = make(QStringLiteral("F"), QStringLiteral("Scans"));
    m_panel->setRepresentedObject(record);

    QLineEdit *field = m_panel->patternField();
    field->selectAll();
    // Empties the field before typing. For the row with the empty pattern keyClicks() sends no
    // keys, and the text already there would otherwise stay.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, pattern);
    // The example follows the typing, before anything is written.
    QVERIFY2(m_panel->patternExampleLabel()->text().endsWith(example), qPrintable(m_panel->patternExampleLabel()->text()));
    // The same text has to come from the static function, which needs neither a panel nor a
    // record.
    QCOMPARE(DestinationPropertiesController::patternExample(pattern), example);
}

void Test_destinationpropertiescontroller::kindShowsItsOwnSettings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("shown");

    // Every kind-dependent row: filter, compress, overwrite, ask, folder, link, application, plug-in,
    // reuse, author, transfer, eject.
    QTest::newRow("folder") << "F" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("overwrite"), QStringLiteral("ask"), QStringLiteral("folder")};
    QTest::newRow("synchronised folder") << "D" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("overwrite"), QStringLiteral("ask"), QStringLiteral("folder"), QStringLiteral("link")};
    QTest::newRow("music library") << "I" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("overwrite"), QStringLiteral("ask"), QStringLiteral("author")};
    QTest::newRow("book library") << "B" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("overwrite"), QStringLiteral("ask"), QStringLiteral("author")};
    QTest::newRow("reading device") << "K" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("overwrite"), QStringLiteral("ask"), QStringLiteral("transfer"), QStringLiteral("eject")};
    QTest::newRow("application: opened as it is") << "O" << QStringList {QStringLiteral("application")};
    QTest::newRow("workflow") << "X" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("plug-in"), QStringLiteral("reuse")};
    QTest::newRow("e-mail") << "M" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("recipient")};
    QTest::newRow("printer") << "P" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("printer"), QStringLiteral("copies"), QStringLiteral("sides"), QStringLiteral("paper")};
    QTest::newRow("unknown kind is a folder copy") << "Q" << QStringList {QStringLiteral("filter"), QStringLiteral("compress"), QStringLiteral("overwrite"), QStringLiteral("ask"), QStringLiteral("folder")};
}

// Puts three records on the panel in turn, a folder, an application and the kind under test, and
// then compares every row in the table with the list for that kind. An application shows a single
// one of these rows, so the last change usually has to bring rows back.
void Test_destinationpropertiescontroller::kindShowsItsOwnSettings()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, shown);
    // Back from a kind that shows few rows: rows shown again must get their room back.
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    for (const QString &shownKind : {QStringLiteral("F"), QStringLiteral("O"), kind}) {
        m_panel->setRepresentedObject(make(shownKind, QStringLiteral("Somewhere")));
        // Hiding and showing rows posts layout requests. Handling them after each record makes the
        // panel go through the small layout as well, and not just the final one.
        QCoreApplication::sendPostedEvents();
    }

    // Ties the names used in the data rows to widgets. Folder and application are looked up by the
    // parent of their field or button, since that parent is the widget the row holds. A new
    // kind-dependent row needs an entry here, or a name listed for it in the data is not checked
    // at all.
    const QList<std::pair<QString, QWidget *>> rows = {
        {QStringLiteral("filter"), m_panel->filterPopup()},
        {QStringLiteral("compress"), m_panel->compressBox()},
        {QStringLiteral("overwrite"), m_panel->overwriteBox()},
        {QStringLiteral("ask"), m_panel->askBox()},
        {QStringLiteral("folder"), m_panel->folderField()->parentWidget()},
        {QStringLiteral("link"), m_panel->clipboardBox()},
        {QStringLiteral("application"), m_panel->applicationButton()->parentWidget()},
        {QStringLiteral("plug-in"), m_panel->pluginPopup()},
        {QStringLiteral("reuse"), m_panel->reusePathBox()},
        {QStringLiteral("author"), m_panel->authorField()},
        {QStringLiteral("transfer"), m_panel->transferPopup()},
        {QStringLiteral("eject"), m_panel->ejectBox()},
        {QStringLiteral("recipient"), m_panel->recipientField()},
        {QStringLiteral("printer"), m_panel->queuePopup()},
        {QStringLiteral("copies"), m_panel->copiesBox()},
        {QStringLiteral("sides"), m_panel->sidesPopup()},
        {QStringLiteral("paper"), m_panel->mediaField()},
    };
    for (const auto &[row, control] : rows) {
        // Compares both ways: a listed row that is missing fails, and so does a shown row that is
        // not listed.
        QVERIFY2(m_panel->showsRowOf(control) == shown.contains(row), qPrintable(row));
        if (shown.contains(row))
            QVERIFY2(control->isVisible() && control->height() >= control->sizeHint().height(), qPrintable(row));
    }
    // Name, pattern and collect do not depend on the kind, so they are missing from the lists and
    // checked for each of them.
    QVERIFY(m_panel->showsRowOf(m_panel->nameField()));
    QVERIFY(m_panel->showsRowOf(m_panel->patternField()));
    QVERIFY(m_panel->showsRowOf(m_panel->collectBox()));
}

// The longer side is brought down to 256 and the shape is kept. For 1600 x 900 the height is 900 *
// 256 / 1600 = 144; for 300 x 3000 the width is 300 * 256 / 3000 = 25.6, stored as 25 because the
// fraction is dropped. Smaller pictures keep their size.
void Test_destinationpropertiescontroller::pastedIconIsStoredSmallAndShown_data()
{
    QTest::addColumn<QSize>("pasted");
    QTest::addColumn<QSize>("stored");

    QTest::newRow("wide photo") << QSize(1600, 900) << QSize(256, 144);
    QTest::newRow("tall strip") << QSize(300, 3000) << QSize(25, 256);
    QTest::newRow("just at the limit") << QSize(256, 256) << QSize(256, 256);
    QTest::newRow("small icon is not enlarged") << QSize(48, 32) << QSize(48, 32);
}

void Test_destinationpropertiescontroller::pastedIconIsStoredSmallAndShown()
{
    QFETCH(QSize, pasted);
    QFETCH(QSize, stored);
    DestinationItem *record = make(QStringLiteral("F"), QStringLiteral("Scans"));
    m_panel->setRepresentedObject(record);
    const int steps = undo()->count();

    QGuiApplication::clipboard()->setImage(filled(pasted.width(), pasted.height(), Qt::red));
    QTest::mouseClick(m_panel->pasteIconButton(), Qt::LeftButton);

    // Decodes the bytes in the record, so the size compared is that of the stored picture and not
    // of what the panel draws.
    const QImage image = decodeStoredImage(record->image());
    QCOMPARE(image.size(), stored);
    QCOMPARE(undo()->count(), steps + 1);
    // The panel shows it.
    const QPixmap shown = m_panel->iconView()->pixmap();
    QVERIFY(!shown.isNull());
    const QImage shownImage = shown.toImage();
    // The middle is compared because it belongs to the picture whatever margin the view leaves
    // around it.
    QCOMPARE(shownImage.pixelColor(shownImage.width() / 2, shownImage.height() / 2), QColor(Qt::red));
    QVERIFY(m_panel->clearIconButton()->isEnabled());

    undo()->undo();
    QVERIFY(record->image().isEmpty());
}

// A refused picture must leave the icon the record already has, byte for byte. The record starts
// with a blue icon so that a paste which clears the old one first would be noticed.
void Test_destinationpropertiescontroller::hugeImageIsRefused()
{
    DestinationItem *record = make(QStringLiteral("F"), QStringLiteral("Scans"));
    record->setImage(storedImageBytes(filled(40, 40, Qt::blue)));
    const QByteArray before = record->image();
    m_panel->setRepresentedObject(record);
    const int steps = undo()->count();

    // A picture another program offers as PNG, too large to take into memory whole.
    QImage huge(20000, 20000, QImage::Format_Mono);
    huge.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(huge.save(&buffer, "PNG"));
    // Frees the bitmap before the paste; the compressed bytes are all that is needed from here on.
    huge = QImage();
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    // The clipboard takes ownership of data, so it must not be deleted here. Offering raw PNG
    // bytes, where setImage() would offer a decoded picture, leaves the decoding to the receiving
    // side.
    QGuiApplication::clipboard()->setMimeData(data);

    QTest::mouseClick(m_panel->pasteIconButton(), Qt::LeftButton);

    QCOMPARE(m_messages->alerts.size(), 1);
    QVERIFY2(m_messages->alerts.constFirst().contains(QStringLiteral("too large")), qPrintable(m_messages->alerts.constFirst()));
    QCOMPARE(record->image(), before);
    QCOMPARE(undo()->count(), steps);
}

// Text on the clipboard is no error: unlike the picture that is too large, it brings up no alert.
void Test_destinationpropertiescontroller::pasteWithoutImageChangesNothing()
{
    DestinationItem *record = make(QStringLiteral("F"), QStringLiteral("Scans"));
    m_panel->setRepresentedObject(record);
    const int steps = undo()->count();
    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));

    QTest::mouseClick(m_panel->pasteIconButton(), Qt::LeftButton);

    QVERIFY(record->image().isEmpty());
    QCOMPARE(undo()->count(), steps);
    QVERIFY(m_messages->alerts.isEmpty());
}

// Clearing removes the record's own picture, after which icon() falls back to the one for its kind
// and config. Green is the mark of the own picture: it must vanish from the view on clearing and
// return on undo.
void Test_destinationpropertiescontroller::clearIconBringsTheKindsIconBack()
{
    const QVariantMap config {{QStringLiteral("output_dir"), QUrl::fromLocalFile(m_root.path() + QLatin1Char('/')).toString()}};
    DestinationItem *record = make(QStringLiteral("F"), QStringLiteral("Scans"), config);
    // Worked out from the same config as the record's, because the kind's icon may depend on the
    // folder it names.
    const QImage kindIcon = DestinationItem::kindIcon(QStringLiteral("F"), config);
    QVERIFY(!kindIcon.isNull());
    record->setImage(storedImageBytes(filled(64, 64, Qt::green)));
    m_panel->setRepresentedObject(record);
    QCOMPARE(m_panel->iconView()->pixmap().toImage().pixelColor(32, 32), QColor(Qt::green));

    QTest::mouseClick(m_panel->clearIconButton(), Qt::LeftButton);

    QVERIFY(record->image().isEmpty());
    QCOMPARE(record->icon(), kindIcon);
    QVERIFY(m_panel->iconView()->pixmap().toImage().pixelColor(32, 32) != QColor(Qt::green));
    // With no picture of its own left, the record has nothing more to clear.
    QVERIFY(!m_panel->clearIconButton()->isEnabled());
    undo()->undo();
    QCOMPARE(decodeStoredImage(record->image()).pixelColor(1, 1), QColor(Qt::green));
    QCOMPARE(m_panel->iconView()->pixmap().toImage().pixelColor(32, 32), QColor(Qt::green));
}

// The capture runs as a separate command and ends after the click has returned. Its result belongs
// to the record that was on the panel at the click, even though another one is shown by the time
// it arrives.
void Test_destinationpropertiescontroller::capturedIconGoesToTheDestinationItWasAskedFor()
{
    // The capture "tool" writes a large picture where the capture is to go.
    const QString picture = m_root.filePath(QStringLiteral("capture.png"));
    QVERIFY(filled(900, 600, Qt::magenta).save(picture));
    // arg() fills in %1 alone and leaves %f, which stands for the file the capture is to be
    // written to. The quotes keep a path with blanks in one piece.
    Settings::standard().setValue(QStringLiteral("screencapture_command"), QStringLiteral("cp '%1' %f").arg(picture));

    DestinationItem *asked = make(QStringLiteral("F"), QStringLiteral("Asked"));
    DestinationItem *other = make(QStringLiteral("F"), QStringLiteral("Other"));
    m_panel->setRepresentedObject(asked);
    m_panel->show();
    QTest::mouseClick(m_panel->captureIconButton(), Qt::LeftButton);
    // The user moves on while the capture runs.
    m_panel->setRepresentedObject(other);

    // Runs the event loop until the picture has arrived or the time limit is reached; a plain
    // QVERIFY here would look before the command had finished.
    QTRY_VERIFY(!asked->image().isEmpty());
    const QImage stored = decodeStoredImage(asked->image());
    // Captures are made smaller by the same rule as pasted pictures: 600 * 256 / 900 = 170.67,
    // stored as 170.
    QCOMPARE(stored.size(), QSize(256, 170));
    QCOMPARE(stored.pixelColor(128, 85), QColor(Qt::magenta));
    QVERIFY(other->image().isEmpty());
    Settings::standard().setValue(QStringLiteral("screencapture_command"), QVariant());
}

// Saves one picture per kind, named after its letter, such as properties-F.png, and one of the
// panel without a record. The configs fill in the settings particular to a kind where there are
// any, so the rows do not appear empty.
void Test_destinationpropertiescontroller::eachKindsPropertiesScreenshot()
{
    const QList<std::pair<QString, QVariantMap>> kinds = {
        {QStringLiteral("F"), {{QStringLiteral("output_dir"), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Desktop/")).toString()}}},
        {QStringLiteral("D"), {{QStringLiteral("output_dir"), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Dropbox/Public/")).toString()}}},
        {QStringLiteral("I"), {{QStringLiteral("author_name"), QStringLiteral("Tolvaran")}}},
        {QStringLiteral("B"), {}},
        {QStringLiteral("K"), {}},
        {QStringLiteral("O"), {{QStringLiteral("appid"), QStringLiteral("org.example.Viewer.desktop")}}},
        {QStringLiteral("X"), {{QStringLiteral("plugin_name"), QStringLiteral("Save as Text")}}},
        {QStringLiteral("M"), {{QStringLiteral("recipient"), QStringLiteral("office@example.org")}}},
        {QStringLiteral("P"), {{QStringLiteral("queue"), QStringLiteral("Office_Laser")}, {QStringLiteral("copies"), 2}}},
    };
    m_panel->show();
    for (const auto &[kind, config] : kinds) {
        DestinationItem *record = make(kind, QStringLiteral("My %1 destination").arg(kind), config);
        record->setName_pattern(QStringLiteral("Output-%t.pdf"));
        m_panel->setRepresentedObject(record);
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        // The rows the kind shows are laid out by posted layout requests.
        QCoreApplication::sendPostedEvents();
        saveScreenshot(*m_panel, QStringLiteral("properties-%1").arg(kind));
    }
    // Without a record the panel stays open but hides its fields, so nothing can be typed that has
    // no record to go to.
    m_panel->setRepresentedObject(nullptr);
    QVERIFY(!m_panel->nameField()->isVisible());
    QCoreApplication::sendPostedEvents();
    saveScreenshot(*m_panel, QStringLiteral("properties-none"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(Test_destinationpropertiescontroller)
#include "tst_destinationpropertiescontroller.moc"
