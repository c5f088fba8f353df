/*
 * Checks when a tray icon is made, shown and reused, and how toggling it changes the
 * show_menubar_icon setting. A test usually makes a template menu, hands it to a TrayIcon, and
 * then launches or toggles to see what status item results. Settings and their folder are renewed
 * around each test and data row, so a stored toggle does not reach the next one, while the content
 * menu is shared by the whole object.
 */
#include "foundation/settings.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void templateDecidesWhetherAnIconIsMade_data();
    void templateDecidesWhetherAnIconIsMade();
    void togglingNeverMakesASecondIcon();
    void iconTakesTheTemplatesImageTitleAndMenu();
    void nothingWithoutTemplate();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Settings> m_settings;
    QMenu m_content;
};

void TestTrayIcon::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_folder->filePath(QStringLiteral("settings.conf")));
    // This is a default and not a stored value: a key that was not set reads as true. The rows
    // with an invalid QVariant and the test without a template rely on that.
    m_settings->registerDefaults({{QStringLiteral("show_menubar_icon"), true}});
}

void TestTrayIcon::cleanup()
{
    // The settings go first, while the folder that holds their file still exists.
    m_settings.reset();
    m_folder.reset();
}

void TestTrayIcon::templateDecidesWhetherAnIconIsMade_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QVariant>("showSetting");
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("shown");
    QTest::newRow("visible template") << false << QVariant() << true << true;
    // Made and shown are separate results: turning the icon off still creates the status item but
    // leaves it invisible, whereas a hidden template yields no item even when the setting is on.
    QTest::newRow("visible template, icon turned off") << false << QVariant(false) << true << false;
    QTest::newRow("hidden template") << true << QVariant() << false << false;
    QTest::newRow("hidden template, icon turned on") << true << QVariant(true) << false << false;
}

void TestTrayIcon::templateDecidesWhetherAnIconIsMade()
{
    QFETCH(bool, hidden);
    QFETCH(QVariant, showSetting);
    QFETCH(bool, made);
    QFETCH(bool, shown);
    if (showSetting.isValid())
        m_settings->setValue(QStringLiteral("show_menubar_icon"), showSetting);
    // The test owns the template and passes a raw pointer to the icon. Declared before the icon,
    // it is destroyed after it.
    const auto templateMenu = TrayIcon::makeTemplate(QIcon(), QStringLiteral("Tolvaran"), &m_content, hidden);
    TrayIcon icon(*m_settings);
    icon.setStatusBarMenu(templateMenu.get());
    icon.applicationDidFinishLaunching();
    QCOMPARE(icon.statusBarItem() != nullptr, made);
    QCOMPARE(icon.isShown(), shown);
    // A hidden template stays without icon whatever the toggles.
    icon.toggleStatusMenu();
    icon.toggleStatusMenu();
    QCOMPARE(icon.statusBarItem() != nullptr, made);
}

void TestTrayIcon::togglingNeverMakesASecondIcon()
{
    const auto templateMenu = TrayIcon::makeTemplate(QIcon(), QStringLiteral("Tolvaran"), &m_content, false);
    TrayIcon icon(*m_settings);
    icon.setStatusBarMenu(templateMenu.get());
    // Toggled before the launch made it: the first toggle makes it.
    icon.toggleStatusMenu();
    // The pointer is kept to prove identity later. The setting was true by default, and this first
    // toggle makes and shows the icon instead of switching it off.
    QSystemTrayIcon *first = icon.statusBarItem();
    QVERIFY(first);
    QVERIFY(icon.isShown());
    // Launching after the toggle has to find the existing item and leave it in place.
    icon.applicationDidFinishLaunching();
    QCOMPARE(icon.statusBarItem(), first);
    icon.toggleStatusMenu();
    QCOMPARE(icon.statusBarItem(), first);
    QVERIFY(!icon.isShown());
    // From here a toggle flips both the visibility and the stored value: true becomes false and
    // the item hides, then false becomes true and the same item returns.
    QCOMPARE(m_settings->value(QStringLiteral("show_menubar_icon")), QVariant(false));
    icon.toggleStatusMenu();
    QCOMPARE(icon.statusBarItem(), first);
    QVERIFY(icon.isShown());
    QCOMPARE(m_settings->value(QStringLiteral("show_menubar_icon")), QVariant(true));
}

void TestTrayIcon::iconTakesTheTemplatesImageTitleAndMenu()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const auto templateMenu = TrayIcon::makeTemplate(QIcon(pixmap), QStringLiteral("Tolvaran"), &m_content, false);
    int clicks = 0;
    // The template's first action is what a click on the icon should trigger, so its signal is
    // counted.
    connect(templateMenu->actions().constFirst(), &QAction::triggered, this, [&clicks] { ++clicks; });
    TrayIcon icon(*m_settings);
    icon.setStatusBarMenu(templateMenu.get());
    icon.applicationDidFinishLaunching();
    QSystemTrayIcon *item = icon.statusBarItem();
    QVERIFY(item);
    // The pointer is compared, so the icon has to use the content menu itself and not a copy of
    // it.
    QCOMPARE(item->contextMenu(), &m_content);
    QCOMPARE(item->toolTip(), QStringLiteral("Tolvaran"));
    QVERIFY(!item->icon().isNull());
    icon.setToolTip(QStringLiteral("Delivering “Report”"));
    QCOMPARE(item->toolTip(), QStringLiteral("Delivering “Report”"));
    // The signals are emitted by hand, so no real click in a system tray is needed. Trigger must
    // run the template's action and Context must not, which leaves the count at 1.
    emit item->activated(QSystemTrayIcon::Trigger);
    emit item->activated(QSystemTrayIcon::Context);
    QCOMPARE(clicks, 1);
}

void TestTrayIcon::nothingWithoutTemplate()
{
    TrayIcon icon(*m_settings);
    icon.applicationDidFinishLaunching();
    icon.toggleStatusMenu();
    QVERIFY(!icon.statusBarItem());
    // With no template a toggle must leave the setting alone. Had it flipped the value, this would
    // read false.
    QCOMPARE(m_settings->value(QStringLiteral("show_menubar_icon")), QVariant(true));
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
