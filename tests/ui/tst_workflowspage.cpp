#include "foundation/globalenv.h"
#include "foundation/propertylist.h"
#include "preferencesworld.h"
#include "support/recordedopener.h"
#include "support/scriptedmessagesport.h"
#include "ui/workflowspage.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the rows, so a comparison with the result checks the sorting as well.
QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Returns null when no item has exactly this name, which the tests use to check that something is
// not listed.
QListWidgetItem *itemNamed(const QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.constFirst();
}

} // namespace

class TestWorkflowsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void listsShowTheUsersOwnWorkflows();
    void samples_data();
    void samples();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void activatingOpensTheEditor();
    void newWorkflowFromASample_data();
    void newWorkflowFromASample();
    void installPackageAsksForAPackage();
    void helpLinksOpenTheShippedPages_data();
    void helpLinksOpenTheShippedPages();
    void screenshot();

private:
    // The folder where the recording xdg-open leaves its calls. The program writes to it and
    // recordedCalls() reads from it, so both have to use this path.
    QString calls() const { return m_root.filePath(u"calls"_s); }
    QTemporaryDir m_root;
};

void TestWorkflowsPage::initTestCase()
{
    useThrowawayFolders(m_root);
    const QString bin = m_root.filePath(u"bin"_s);
    QVERIFY(test_support::writeRecordingProgram(bin + u"/xdg-open"_s, calls()));
    // The recording program's folder comes first, so it is found before an installed xdg-open. The
    // system folders stay in the path for the other programs that may be needed.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    // The shipped defaults, as the program registers them.
    const QVariant defaults = readPropertyListFile(f(u"${APP_RESOURCES}/Defaults.plist"_s));
    // Checked before use, because toMap() turns any other type into an empty map and the tests
    // would then run without the defaults.
    QCOMPARE(defaults.typeId(), QMetaType::QVariantMap);
    Settings::standard().registerDefaults(defaults.toMap());
}

void TestWorkflowsPage::init()
{
    // QtTest calls init() before each data row too. Calls left over from one row would otherwise
    // be counted in the next, and a removed or added workflow would still show its effect.
    QDir(calls()).removeRecursively();
    QVERIFY(QDir().mkpath(calls()));
    QDir(f(u"${APP_SUPPORT_PLUGINS}"_s)).removeRecursively();
}

void TestWorkflowsPage::listsShowTheUsersOwnWorkflows()
{
    PreferencesWorld world;
    // Installed before the page is made, as the lists are read without a refresh().
    world.catalogue->installWorkflows();
    WorkflowsPage page(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                       *world.installer);
    QCOMPARE(itemTexts(page.pluginList()), (QStringList {u"Save as Flat PDF"_s, u"Save as Image"_s, u"Save as Text"_s,
                                                         u"Save as WebPage"_s}));
    QStringList filters = itemTexts(page.filterList());
    // Sorted here, so the test makes no claim about the order of the filters. The plug-ins above
    // are compared in the order shown.
    filters.sort();
    QCOMPARE(filters, (QStringList {u"CMYK color"_s, u"Flatten PDF"_s, u"Grayscale color"_s, u"Monochrome"_s,
                                    u"PDF X-3"_s}));
    // The shipped filter that is not the user's own is not listed for removal.
    QVERIFY(!itemNamed(page.filterList(), u"PDF-A"_s));
    // Nothing is selected at first, so there is nothing to remove; the button comes on with a
    // current row.
    QVERIFY(!page.removePluginButton()->isEnabled());
    page.pluginList()->setCurrentRow(0);
    QVERIFY(page.removePluginButton()->isEnabled());

    // A workflow put into the folder by hand shows when the page looks again.
    QFile::copy(f(u"${APP_RESOURCES}/SamplePlugins/SaveAsText.workflow"_s), f(u"${APP_SUPPORT_PLUGINS}/Archive.workflow"_s));
    // "Archive" sorts before "Save as Flat PDF" and pushes it from row 0 to row 1. A selection
    // kept by row number would now be on the wrong workflow.
    page.refresh();
    QCOMPARE(page.pluginList()->item(0)->text(), u"Archive"_s);
    // The selection stays on the same workflow.
    QCOMPARE(page.pluginList()->currentItem()->text(), u"Save as Flat PDF"_s);
}

void TestWorkflowsPage::samples_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("proposed");
    // A name without blanks is split at its capitals, SaveAsWebPage becoming "My Save As Web
    // Page". One that has blanks already, like "CMYK color", only gets the "My" in front.
    QTest::newRow("a plug-in") << u"${APP_RESOURCES}/SamplePlugins"_s << u"SaveAsWebPage"_s << u"My Save As Web Page"_s;
    QTest::newRow("a filter with blanks") << u"${APP_RESOURCES}/SampleFilters"_s << u"CMYK color"_s
                                          << u"My CMYK color"_s;
}

void TestWorkflowsPage::samples()
{
    QFETCH(QString, folder);
    QFETCH(QString, identifier);
    QFETCH(QString, proposed);
    // The folder is passed with its variable unexpanded, so samplesIn() has to expand it. It is
    // static and needs no page.
    const QList<WorkflowsPage::Sample> samples = WorkflowsPage::samplesIn(folder);
    // Only asks that this sample is among those found, so more samples can be shipped without a
    // change here.
    QVERIFY(samples.contains(WorkflowsPage::Sample {identifier, proposed}));
    QVERIFY(WorkflowsPage::samplesIn(u"${APP_RESOURCES}/NoSuchFolder"_s).isEmpty());
}

void TestWorkflowsPage::removeAsksFirst_data()
{
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("a plug-in, Remove") << true << true;
    QTest::newRow("a plug-in, Cancel") << true << false;
    QTest::newRow("a filter, Remove") << false << true;
    QTest::newRow("a filter, Cancel") << false << false;
}

void TestWorkflowsPage::removeAsksFirst()
{
    QFETCH(bool, plugin);
    QFETCH(bool, confirmed);
    PreferencesWorld world;
    world.catalogue->installWorkflows();
    ScriptedMessagesPort port;
    // Queued before the click, because the question is asked and answered while click() is still
    // running.
    port.questionAnswers.enqueue(confirmed);
    WorkflowsPage page(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                       *world.installer);
    QListWidget *list = plugin ? page.pluginList() : page.filterList();
    const QString name = plugin ? u"Save as Text"_s : u"Monochrome"_s;
    const QString path = f(plugin ? u"${APP_SUPPORT_PLUGINS}/Save as Text.workflow"_s
                                  : u"${APP_SUPPORT_PLUGINS}/Filters/Monochrome.workflow"_s);
    // Without this check the confirmed rows would pass for a file that was never installed.
    QVERIFY(QFile::exists(path));
    // The removal works on the current item, and click() does nothing while the button is
    // disabled, as it is without a selection.
    list->setCurrentItem(itemNamed(list, name));
    (plugin ? page.removePluginButton() : page.removeFilterButton())->click();

    QCOMPARE(port.questions.size(), 1);
    QVERIFY2(port.questions.constFirst().startsWith(
                 (plugin ? u"Remove the plug-in “%1”?\n"_s : u"Remove the filter “%1”?\n"_s).arg(name)),
             qPrintable(port.questions.constFirst()));
    QVERIFY(port.questions.constFirst().contains(path));
    // The button that Return presses must be the one that deletes nothing.
    QCOMPARE(port.shown.constFirst().defaultButton, u"Cancel"_s);
    // File and list entry have to agree: both gone after Remove, both still there after Cancel.
    // The list is read without a refresh() by the test.
    QCOMPARE(QFile::exists(path), !confirmed);
    QCOMPARE(itemNamed(list, name) != nullptr, !confirmed);
}

void TestWorkflowsPage::activatingOpensTheEditor()
{
    PreferencesWorld world;
    world.catalogue->installWorkflows();
    WorkflowsPage page(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                       *world.installer);
    // Emitted by hand, because whether one click or two activate an item depends on the platform's
    // style.
    emit page.filterList()->itemActivated(itemNamed(page.filterList(), u"Grayscale color"_s));
    const QList<QStringList> opened = test_support::recordedCalls(calls(), 1);
    QCOMPARE(opened, (QList<QStringList> {{f(u"${APP_SUPPORT_PLUGINS}/Filters/Grayscale color.workflow"_s)}}));
}

void TestWorkflowsPage::newWorkflowFromASample_data()
{
    QTest::addColumn<bool>("plugin");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("made");
    // Both rows type the same name; a filter differs in going to the Filters subfolder.
    QTest::newRow("a plug-in") << true << u"SaveAsText"_s << u"${APP_SUPPORT_PLUGINS}/Mail the text.workflow"_s;
    QTest::newRow("a filter") << false << u"Monochrome"_s << u"${APP_SUPPORT_PLUGINS}/Filters/Mail the text.workflow"_s;
}

void TestWorkflowsPage::newWorkflowFromASample()
{
    QFETCH(bool, plugin);
    QFETCH(QString, sample);
    QFETCH(QString, made);
    PreferencesWorld world;
    ScriptedMessagesPort port;
    // Stands for typing "Mail the text" into the prompt and pressing the default button.
    port.presses.enqueue({MessageButton::Default, u"Mail the text"_s});
    WorkflowsPage page(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                       *world.installer);
    QMenu *menu = plugin ? page.addPluginMenu() : page.addFilterMenu();
    // The menu is never opened here, so the signal that QMenu would send on opening is sent by
    // hand before its actions are searched.
    emit menu->aboutToShow();
    QAction *item = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == u"From the Sample “%1”…"_s.arg(sample))
            item = action;
    }
    QVERIFY(item);
    item->trigger();
    QCOMPARE(port.prompts.size(), 1);
    // The field starts with the proposed name, such as "My Save As Text", and the scripted text
    // then takes its place.
    QVERIFY(port.shown.constFirst().fieldText.startsWith(u"My "_s));
    const QString path = f(made);
    // isExecutable() is false for a missing file too, so this covers both that the workflow was
    // made and that it can run.
    QVERIFY(QFileInfo(path).isExecutable());
    // The new workflow goes straight to the editor: one call, with the new path as its only
    // argument.
    QCOMPARE(test_support::recordedCalls(calls(), 1), (QList<QStringList> {{path}}));
    QVERIFY(itemNamed(plugin ? page.pluginList() : page.filterList(), u"Mail the text"_s));
}

void TestWorkflowsPage::installPackageAsksForAPackage()
{
    PreferencesWorld world;
    ScriptedMessagesPort port;
    WorkflowsPage page(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                       *world.installer);
    page.installButton()->click();
    // One panel offers plug-in and filter packages together. No answer is scripted, as the test is
    // about the question only.
    QCOMPARE(port.panels, QStringList {u"open tolplugin,tolfilter"_s});
}

void TestWorkflowsPage::helpLinksOpenTheShippedPages_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("page");
    // The links are short anchors and not file names, and the page has to map them: "#actions"
    // leads to pdf-actions.html.
    QTest::newRow("making a workflow") << u"#workflows"_s << u"workflows.html"_s;
    QTest::newRow("workflows as PDF actions") << u"#actions"_s << u"pdf-actions.html"_s;
}

void TestWorkflowsPage::helpLinksOpenTheShippedPages()
{
    QFETCH(QString, link);
    QFETCH(QString, page);
    PreferencesWorld world;
    // Not called page as in the other tests, because QFETCH has already declared a variable of
    // that name.
    WorkflowsPage workflows(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                            *world.installer);
    QVERIFY(workflows.helpLinks()->text().contains(u"href=\"%1\""_s.arg(link)));
    emit workflows.helpLinks()->linkActivated(link);
    const QString shipped = f(u"${APP_RESOURCES}/help/"_s + page);
    // The recording program notes any path it is given, so a help page that was not shipped would
    // go unnoticed without this check.
    QVERIFY2(QFile::exists(shipped), qPrintable(shipped));
    QCOMPARE(test_support::recordedCalls(calls(), 1), (QList<QStringList> {{shipped}}));
}

void TestWorkflowsPage::screenshot()
{
    PreferencesWorld world;
    world.catalogue->installWorkflows();
    WorkflowsPage page(Settings::standard(), *world.catalogue, *world.pluginEditor, *world.filterEditor,
                       *world.installer);
    page.resize(760, 480);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Selects a plug-in so that the picture shows its Remove button enabled.
    page.pluginList()->setCurrentRow(1);
    QVERIFY(saveScreenshot(&page, u"workflowspage.png"_s));
}

QTEST_MAIN(TestWorkflowsPage)
#include "tst_workflowspage.moc"
