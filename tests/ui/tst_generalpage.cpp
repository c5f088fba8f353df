/*
 * Drives a GeneralPage through its own controls and compares what the widgets show with what the
 * settings hold, in both directions. Each test builds a PreferencesWorld and a FakeTrayHost, hands
 * the page callbacks over that host, then clicks, or changes a setting behind the page's back and
 * calls refresh(). The page works on references to these objects, so they are declared before it
 * and outlive it. Table-driven tests take their starting values and expected results from the
 * function of the same name ending in _data.
 */
#include "platform/desktopnotifications.h"
#include "preferencesworld.h"
#include "support/scriptedmessagesport.h"
#include "ui/autostart.h"
#include "ui/generalpage.h"
#include "ui/watchedfolderbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The tray as a desktop with a tray host shows it: toggles flip the icon and remember it.
struct FakeTrayHost
{
    // The callbacks of trayOf() read these fields at the time of the call, so a test can change
    // them after the page is built.
    bool available = true;
    bool shown = true;
    // Counted apart from the flag, because three toggles would leave the icon in the same state as
    // one.
    int toggles = 0;
};

// The lambdas capture both arguments by reference, so host and settings must outlive the returned
// Tray and any page that keeps it.
GeneralPage::Tray trayOf(FakeTrayHost &host, Settings &settings)
{
    GeneralPage::Tray tray;
    tray.available = [&host] { return host.available; };
    tray.shown = [&host] { return host.shown; };
    tray.toggle = [&host, &settings] {
        ++host.toggles;
        host.shown = !host.shown;
        // Stored after the flip, so the setting holds the new state: a host that starts shown
        // writes false on the first toggle.
        settings.setValue(u"show_menubar_icon"_s, host.shown);
    };
    return tray;
}

} // namespace

class TestGeneralPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test, so the folders and the environment are in place
    // before any page is built.
    void initTestCase();

    void checkBoxesWriteAndFollowTheirSettings_data();
    void checkBoxesWriteAndFollowTheirSettings();
    void columnsAreKeptWithinTheChoosersRange_data();
    void columnsAreKeptWithinTheChoosersRange();
    void defaultDestination_data();
    void defaultDestination();
    void theDestinationListFollowsTheStore();
    void bannerSettingIsTheOneTheBannersRead();
    void trayIcon_data();
    void trayIcon();
    void startAtLoginWritesTheAutostartEntry();
    void updateChecks_data();
    void updateChecks();
    void theKeyboardGoesDownOneColumnThenTheOther();
    void screenshot();

private:
    QTemporaryDir m_root;
};

void TestGeneralPage::initTestCase()
{
    useThrowawayFolders(m_root);
    // No system-wide autostart entry of an installed Tolvaran takes part.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(u"xdg"_s)));
}

// Rows name a box by a word because no page exists yet when the table is built; the test looks the
// widget up later.
void TestGeneralPage::checkBoxesWriteAndFollowTheirSettings_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("inverted"); // the box is on when the setting is false
    QTest::newRow("follow the mouse") << u"follow"_s << u"follow_mouse"_s << false;
    QTest::newRow("banners") << u"banners"_s << u"disable_all_displaynotifications"_s << false;
    QTest::newRow("taskbar") << u"taskbar"_s << u"LSUIElement"_s << true;
}

void TestGeneralPage::checkBoxesWriteAndFollowTheirSettings()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(bool, inverted);
    PreferencesWorld world;
    FakeTrayHost host;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    // Turns the row's word into the widget of this page. An unknown word gives a null pointer,
    // which the check below stops before it is used.
    const QHash<QString, QCheckBox *> boxes {
        {u"follow"_s, page.followMouseBox()}, {u"banners"_s, page.bannersBox()}, {u"taskbar"_s, page.taskbarBox()}};
    QCheckBox *control = boxes.value(box);
    QVERIFY(control);
    const bool initially = control->isChecked();
    // With nothing set, the keys are expected to read false. A plain box is then off and an
    // inverted one on, which is exactly the value of inverted.
    QCOMPARE(initially, inverted);

    // The setting is what the box says (or its opposite), box and setting changing together.
    for (int click = 0; click < 2; ++click) {
        control->click();
        QCOMPARE(control->isChecked(), click == 0 ? !initially : initially);
        // Comparing with != flips the expectation for inverted rows. The taskbar box goes off on
        // the first click, and false != true expects a stored true; the second click turns it on,
        // and true != true expects false.
        QCOMPARE(world.settings->boolForKey(key), control->isChecked() != inverted);
    }

    // Set elsewhere (the bus, another window): the box shows it once the page looks again.
    world.settings->setValue(key, true);
    // The second click left the setting false, so true is a real change. The box must still show
    // its old state here, which proves that it is refresh() that brings the new value in.
    QCOMPARE(control->isChecked(), initially);
    page.refresh();
    QCOMPARE(control->isChecked(), !initially);
}

// An invalid QVariant means that nothing is stored and the registered default counts. The last two
// rows store values outside 1 to 12, which must be shown as the nearest end of the range.
void TestGeneralPage::columnsAreKeptWithinTheChoosersRange_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("the registered 5") << QVariant() << 5;
    QTest::newRow("12") << QVariant(12) << 12;
    QTest::newRow("0 from elsewhere") << QVariant(0) << 1;
    QTest::newRow("40 from elsewhere") << QVariant(40) << 12;
}

void TestGeneralPage::columnsAreKeptWithinTheChoosersRange()
{
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    PreferencesWorld world;
    // A default is what a key reads as while nothing is stored, so the first row gets its 5 from
    // here and the others cover it.
    world.settings->registerDefaults({{u"maxcount"_s, 5}});
    if (stored.isValid())
        world.settings->setValue(u"maxcount"_s, stored);
    FakeTrayHost host;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    QCOMPARE(page.columnsBox()->value(), shown);
    QCOMPARE(page.columnsBox()->minimum(), 1);
    QCOMPARE(page.columnsBox()->maximum(), 12);
    page.columnsBox()->setValue(7);
    QCOMPARE(world.settings->integerForKey(u"maxcount"_s), 7);
    // QSpinBox limits the value to its maximum before it reports a change, so 99 arrives in the
    // settings as 12. Coming from 7, that is still a change and is therefore reported.
    page.columnsBox()->setValue(99);
    QCOMPARE(world.settings->integerForKey(u"maxcount"_s), 12);
}

// Here chosen is an index into the list, where 0 is the entry for asking and destinations start at
// 1. An invalid QVariant in stored or written stands for a setting without a value.
void TestGeneralPage::defaultDestination_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("ask, then a destination") << QVariant() << u"Ask every time"_s << 2 << QVariant(u"Invoices & Receipts"_s);
    QTest::newRow("a destination, then ask") << QVariant(u"Letters"_s) << u"Letters"_s << 0 << QVariant();
    // The setting may hold a recid in place of a name. Choosing another entry then writes a name:
    // index 1 stores Letters.
    QTest::newRow("stored by recid") << QVariant(u"recid-2"_s) << u"Invoices & Receipts"_s << 1 << QVariant(u"Letters"_s);
    // A name that matches no destination is still shown, with a remark, so the user sees what is
    // stored. It must be gone from the list once something else is chosen.
    QTest::newRow("a destination that is gone")
        << QVariant(u"Old Printer"_s) << u"Old Printer (no such destination)"_s << 1 << QVariant(u"Letters"_s);
}

void TestGeneralPage::defaultDestination()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(int, chosen);
    QFETCH(QVariant, written);
    PreferencesWorld world;
    world.addDestination(u"Letters"_s);
    world.addDestination(u"Invoices & Receipts"_s);
    if (stored.isValid())
        world.settings->setValue(u"destination_name"_s, stored);
    FakeTrayHost host;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    QComboBox *box = page.destinationBox();
    QCOMPARE(box->itemText(0), u"Ask every time"_s);
    QCOMPARE(box->itemText(1), u"Letters"_s);
    QCOMPARE(box->itemText(2), u"Invoices & Receipts"_s);
    QCOMPARE(box->currentText(), shown);

    box->setCurrentIndex(chosen);
    // Qt emits activated() only when a user picks an entry, not for setCurrentIndex(), so the test
    // sends it by hand to stand for the user's choice.
    emit box->activated(chosen);
    QCOMPARE(world.settings->value(u"destination_name"_s), written);
    // Nothing stands for a destination that is not named any more.
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->currentIndex(), chosen);
}

void TestGeneralPage::theDestinationListFollowsTheStore()
{
    PreferencesWorld world;
    DestinationItem *letters = world.addDestination(u"Letters"_s);
    world.settings->setValue(u"destination_name"_s, u"Letters"_s);
    FakeTrayHost host;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    QComboBox *box = page.destinationBox();
    world.addDestination(u"Books"_s);
    // QTRY_COMPARE runs the event loop while it waits, so the list may catch up some time after
    // the insertion. Three entries are the one for asking plus two destinations.
    QTRY_COMPARE(box->count(), 3);
    QCOMPARE(box->itemText(2), u"Books"_s);
    // Refilling the list must not lose the choice that was there before.
    QCOMPARE(box->currentText(), u"Letters"_s);
    // The tray's menu chooses another one while the window is open.
    world.settings->setValue(u"destination_name"_s, u"Books"_s);
    page.refresh();
    QCOMPARE(box->currentText(), u"Books"_s);
    // Removing Letters moves Books from index 2 to index 1, so the choice has to follow the
    // destination and not its position.
    world.context()->deleteObject(letters);
    QTRY_COMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), u"Books"_s);
}

void TestGeneralPage::bannerSettingIsTheOneTheBannersRead()
{
    PreferencesWorld world;
    FakeTrayHost host;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    // The banners ask only while a window of ours is active; the page's box decides then.
    page.show();
    QApplication::setActiveWindow(&page);
    // Activation comes from the window system and may take a moment; asking about the banners
    // before it arrives would test the wrong state.
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QVERIFY(!bannersSuppressed(*world.settings));
    page.bannersBox()->click();
    QVERIFY(bannersSuppressed(*world.settings));
}

void TestGeneralPage::trayIcon_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("noteShown");
    QTest::newRow("a tray host") << true << true << false;
    QTest::newRow("no tray host") << false << false << true;
}

void TestGeneralPage::trayIcon()
{
    QFETCH(bool, available);
    QFETCH(bool, enabled);
    QFETCH(bool, noteShown);
    PreferencesWorld world;
    // With the default on, the box is expected to be checked in both rows, even where it is
    // disabled.
    world.settings->registerDefaults({{u"show_menubar_icon"_s, true}});
    FakeTrayHost host;
    host.available = available;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    // A child of a hidden window reports isVisible() as false, so the page must be shown before
    // the note is looked for.
    page.show();
    QCOMPARE(page.trayIconBox()->isEnabled(), enabled);
    QCOMPARE(page.trayIconBox()->isChecked(), true);
    bool noteVisible = false;
    for (const QLabel *label : page.findChildren<QLabel *>())
        noteVisible = noteVisible || (label->text() == u"This desktop shows no tray icons."_s && label->isVisible());
    QCOMPARE(noteVisible, noteShown);
    // A disabled check box ignores click(), so the rest only makes sense with a tray host.
    if (!enabled)
        return;
    page.trayIconBox()->click();
    QCOMPARE(host.toggles, 1);
    QVERIFY(!page.trayIconBox()->isChecked());
    QCOMPARE(world.settings->boolForKey(u"show_menubar_icon"_s), false);
    // The icon's own menu brought it back.
    host.shown = true;
    page.refresh();
    QVERIFY(page.trayIconBox()->isChecked());
}

void TestGeneralPage::startAtLoginWritesTheAutostartEntry()
{
    PreferencesWorld world;
    FakeTrayHost host;
    ScriptedMessagesPort port;
    // Autostart takes nothing from the fresh PreferencesWorld, so its state is set explicitly; an
    // entry left behind would make the box start checked.
    Autostart::setEnabled(false, QCoreApplication::applicationFilePath());
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    QVERIFY(!page.loginBox()->isChecked());
    page.loginBox()->click();
    QVERIFY(Autostart::isEnabled());
    QVERIFY(page.loginBox()->isChecked());
    page.loginBox()->click();
    QVERIFY(!Autostart::isEnabled());
    QVERIFY(!page.loginBox()->isChecked());
    QVERIFY(port.alerts.isEmpty());
}

void TestGeneralPage::updateChecks_data()
{
    QTest::addColumn<QString>("deploymentFeed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::newRow("no feed in this installation") << QString() << false << false;
    QTest::newRow("the installation's feed") << u"https://updates.example/tolvaran.rss"_s << true << true;
}

void TestGeneralPage::updateChecks()
{
    QFETCH(QString, deploymentFeed);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    PreferencesWorld world;
    // The feed is registered as a default and not stored, so the test can tell the installation's
    // value from one the page writes.
    world.settings->registerDefaults({{u"update_feed_url"_s, deploymentFeed}});
    FakeTrayHost host;
    int changes = 0;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings),
                     [&changes] { ++changes; });
    QCOMPARE(page.updatesBox()->isEnabled(), enabled);
    QCOMPARE(page.updatesBox()->isChecked(), checked);
    if (!enabled)
        return;
    page.updatesBox()->click();
    QCOMPARE(changes, 1);
    // Switching off must leave a stored value that covers the default. If the key were merely
    // removed, the registered feed would show through and the checks would count as on.
    QVERIFY(world.settings->contains(u"update_feed_url"_s));
    QCOMPARE(world.settings->stringForKey(u"update_feed_url"_s), QString());
    page.updatesBox()->click();
    QCOMPARE(changes, 2);
    QCOMPARE(world.settings->stringForKey(u"update_feed_url"_s), deploymentFeed);

    page.showUpdateCheck(200, u"9.0"_s);
    QVERIFY(page.updateStatus()->text().contains(u"9.0"_s));
    page.showUpdateCheck(0, QString());
    QCOMPARE(page.updateStatus()->text(), u"The last check could not reach the update feed."_s);
}

void TestGeneralPage::theKeyboardGoesDownOneColumnThenTheOther()
{
    PreferencesWorld world;
    // A feed is needed to enable the updates box. Tab skips disabled widgets, so without it the
    // walk would miss the last control and the lists would differ.
    world.settings->registerDefaults({{u"update_feed_url"_s, u"https://updates.example/tolvaran.rss"_s}});
    FakeTrayHost host;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    page.resize(760, 500);
    page.show();
    QApplication::setActiveWindow(&page);
    // Focus and key presses are only meaningful in the active window, so the walk waits for it.
    QTRY_VERIFY(page.isActiveWindow());
    WatchedFolderBox *folder = page.watchedFolderBox();
    const QList<QWidget *> expected {page.destinationBox(), page.columnsBox(), page.followMouseBox(),
                                     folder->watchBox(), folder->folderField(), folder->chooseButton(),
                                     folder->destinationBox(), page.bannersBox(), page.trayIconBox(),
                                     page.taskbarBox(), page.loginBox(), page.updatesBox()};
    // The two columns as they read: where jobs go on the left, then how Tolvaran shows itself.
    page.destinationBox()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked {QApplication::focusWidget()};
    // The first control is already in the list, so the loop starts at 1: twelve controls take
    // eleven presses.
    for (int press = 1; press < expected.size(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget();
    }
    QCOMPARE(walked, expected);
    // Round from the last control to the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page.destinationBox());
}

void TestGeneralPage::screenshot()
{
    PreferencesWorld world;
    world.addDestination(u"Copy to Desktop"_s);
    world.addDestination(u"Invoices & Receipts"_s);
    world.settings->setValue(u"destination_name"_s, u"Invoices & Receipts"_s);
    FakeTrayHost host;
    // Without a tray host the note about missing tray icons is part of the picture.
    host.available = false;
    GeneralPage page(*world.settings, *world.shell, world.context(), trayOf(host, *world.settings), {});
    page.resize(760, 520);
    page.show();
    // Waits until the window is on screen, so the picture is not taken before there is something
    // to draw.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(saveScreenshot(&page, u"generalpage-no-tray.png"_s));
}

QTEST_MAIN(TestGeneralPage)
#include "tst_generalpage.moc"
