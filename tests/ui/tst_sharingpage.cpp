/*
 * Drives a SharingPage with clicks and keystrokes over the settings of a PreferencesWorld. It
 * checks what ends up in the settings, what the page shows, and how often the page called its
 * commands. Those commands come from a FakeController that counts calls and reads the same
 * Settings object the page writes, so a port stored through the page is the port the fake then
 * reports. Each test builds its world first, then the fake, then the page. Settings and fake
 * answers have to be in place before the step that reads them, be it the page's constructor or a
 * click.
 */
#include "preferencesworld.h"
#include "ui/sharingpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The controller's side as the page sees it: a server that listens on the port it is given (or
// on one of its own), and an announcement that is published once the queue is known.
struct FakeController
{
    // Borrowed from the world, which has to outlive the fake. The tests fill it by aggregate
    // initialisation, as in FakeController controller {world.settings.get()}, so it has to stay
    // the first member.
    Settings *settings = nullptr;
    int applied = 0;
    int published = 0;
    // When false, pageFeedPort() answers 0 whatever port is stored.
    bool listening = true;
    bool airPrinterRunning = false;

    // The lambdas capture this, so the fake must stay at its address for as long as a page may
    // call them. The tests declare it before the page, and so it is destroyed after it.
    SharingPage::Commands commands()
    {
        SharingPage::Commands commands;
        commands.applyPageFeedSettings = [this] { ++applied; };
        commands.pageFeedPort = [this]() -> qint64 {
            if (!listening)
                return 0;
            const qint64 port = settings->integerForKey(u"HTTPServer_serverPort"_s);
            // A stored port is reported as it is, 8631 as 8631. With no port above 0 the fake
            // answers 41234, the number the "this computer" row expects.
            return port > 0 ? port : 41234;
        };
        commands.publishAirPrinter = [this] { ++published; };
        commands.airPrinterRunning = [this] { return airPrinterRunning; };
        return commands;
    }
};

} // namespace

class TestSharingPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void portField_data();
    void portField();
    void pageFeedAndAllAddresses_data();
    void pageFeedAndAllAddresses();
    void serverStatus_data();
    void serverStatus();
    void printerSharing_data();
    void printerSharing();
    void screenshot();

private:
    // A member and not a local of initTestCase(), because QTemporaryDir removes its folder when it
    // is destroyed and the later tests still need it.
    QTemporaryDir m_root;
};

void TestSharingPage::initTestCase()
{
    useThrowawayFolders(m_root);
}

void TestSharingPage::portField_data()
{
    // An invalid QVariant in "stored" or "kept" means that the key has no value. "restarts" is the
    // number of applyPageFeedSettings calls the edit may cause.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("kept");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("restarts");
    QTest::newRow("a port") << QVariant() << u"8080"_s << QVariant(8080) << u"8080"_s << false << 1;
    QTest::newRow("with blanks") << QVariant(8080) << u" 9090 "_s << QVariant(9090) << u"9090"_s << false << 1;
    QTest::newRow("the highest port") << QVariant() << u"65535"_s << QVariant(65535) << u"65535"_s << false << 1;
    // Confirming the stored port again must not restart the server, hence 0 restarts.
    QTest::newRow("the same port") << QVariant(8080) << u"8080"_s << QVariant(8080) << u"8080"_s << false << 0;
    // Clearing the field takes the key out of the settings and does not store 0 or an empty text.
    // That is a change of port, so it counts as one restart.
    QTest::newRow("empty: any free port") << QVariant(8080) << QString() << QVariant() << QString() << false << 1;
    // In the refused rows the stored value stays, the field goes back to it and nothing restarts.
    QTest::newRow("70000") << QVariant(8080) << u"70000"_s << QVariant(8080) << u"8080"_s << true << 0;
    QTest::newRow("abc") << QVariant(8080) << u"abc"_s << QVariant(8080) << u"8080"_s << true << 0;
    // With nothing stored the field goes back to being empty and does not keep the refused "0".
    QTest::newRow("0") << QVariant() << u"0"_s << QVariant() << QString() << true << 0;
    QTest::newRow("negative") << QVariant(8080) << u"-80"_s << QVariant(8080) << u"8080"_s << true << 0;
    // Blanks are dropped at the ends only: " 9090 " is taken as 9090, but "80 80" is refused as a
    // whole and not cut down to 80.
    QTest::newRow("a number and more") << QVariant(8080) << u"80 80"_s << QVariant(8080) << u"8080"_s << true << 0;
}

void TestSharingPage::portField()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(QVariant, kept);
    QFETCH(QString, field);
    QFETCH(bool, refused);
    QFETCH(int, restarts);
    PreferencesWorld world;
    const QString key = u"HTTPServer_serverPort"_s;
    // Stored before the page is made, because the field's text is compared right after
    // construction, with no refresh() between.
    if (stored.isValid())
        world.settings->setValue(key, stored);
    FakeController controller {world.settings.get()};
    SharingPage page(*world.settings, controller.commands());
    // isVisible() is false for a child of a hidden window, so without show() the check of
    // portReason() would fail in every refused row.
    page.show();
    QCOMPARE(page.portField()->text(), stored.isValid() ? stored.toString() : QString());

    page.portField()->setFocus();
    // Typing replaces a selection. Without this line the new digits would be added to the old
    // ones, 8080 and 70000 giving 808070000.
    page.portField()->selectAll();
    // keyClicks() sends nothing for an empty text, so the selected port is deleted with Backspace
    // instead.
    if (typed.isEmpty())
        QTest::keyClick(page.portField(), Qt::Key_Backspace);
    else
        QTest::keyClicks(page.portField(), typed);
    // Return ends the edit. Typing 8080 takes four key clicks and still has to give one restart,
    // not four.
    QTest::keyClick(page.portField(), Qt::Key_Return);

    // A value that is there is read back as an integer, so the type it was stored with does not
    // matter. One that is missing stays an invalid QVariant, to match the rows that expect no
    // value.
    QCOMPARE(world.settings->value(key).isValid() ? QVariant(world.settings->integerForKey(key)) : QVariant(), kept);
    QCOMPARE(page.portField()->text(), field);
    QCOMPARE(page.portReason()->isVisible(), refused);
    if (refused) {
        // The reason quotes what was typed without its outer blanks. Only the start and the range
        // are compared, which leaves the rest of the wording free.
        QVERIFY2(page.portReason()->text().startsWith(u"“%1” is not a port"_s.arg(typed.trimmed())),
                 qPrintable(page.portReason()->text()));
        QVERIFY(page.portReason()->text().contains(u"1 to 65535"_s));
    }
    QCOMPARE(controller.applied, restarts);
}

void TestSharingPage::pageFeedAndAllAddresses_data()
{
    // "feed" picks pageFeedBox(); any other text picks bindAllBox().
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("onByDefault");
    QTest::newRow("the page feed") << u"feed"_s << u"HTTPServer_enabled"_s << true;
    QTest::newRow("all addresses") << u"all"_s << u"HTTPServer_bind_all"_s << false;
}

void TestSharingPage::pageFeedAndAllAddresses()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(bool, onByDefault);
    PreferencesWorld world;
    FakeController controller {world.settings.get()};
    SharingPage page(*world.settings, controller.commands());
    QCheckBox *control = box == u"feed"_s ? page.pageFeedBox() : page.bindAllBox();
    // Nothing is stored yet, so this is the default: the page feed is on, listening on all
    // addresses is off.
    QCOMPARE(control->isChecked(), onByDefault);
    control->click();
    // Each click stores its value and applies it once. For the page feed the first click stores
    // false, the second stores true, and the count goes from 1 to 2. The second value is written
    // out although it equals the default.
    QCOMPARE(world.settings->value(key), QVariant(!onByDefault));
    QCOMPARE(controller.applied, 1);
    control->click();
    QCOMPARE(world.settings->value(key), QVariant(onByDefault));
    QCOMPARE(controller.applied, 2);
    // Written past the page. The box is back at its default here, so the check below fails unless
    // refresh() reads the settings again.
    world.settings->setValue(key, !onByDefault);
    page.refresh();
    QCOMPARE(control->isChecked(), !onByDefault);
}

void TestSharingPage::serverStatus_data()
{
    // "settings" is stored before the page is made, "listening" goes to the fake, and "linked"
    // says whether the page offers its addresses as links.
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("linked");
    QTest::newRow("off") << QVariantMap {{u"HTTPServer_enabled"_s, false}} << false << u"The page feed is off."_s
                         << false;
    QTest::newRow("this computer") << QVariantMap {} << true << u"Listening on port 41234, for this computer only."_s
                                   << true;
    QTest::newRow("every address") << QVariantMap {{u"HTTPServer_bind_all"_s, true}, {u"HTTPServer_serverPort"_s, 8631}}
                                   << true << u"Listening on port 8631, on every network address."_s << true;
    // The fake answers 0 here, so the 631 in the message has to come from the stored setting and
    // not from the server.
    QTest::newRow("port taken") << QVariantMap {{u"HTTPServer_serverPort"_s, 631}} << false
                                << u"Not listening: port 631 could not be opened; another program may be using it."_s
                                << false;
}

void TestSharingPage::serverStatus()
{
    QFETCH(QVariantMap, settings);
    QFETCH(bool, listening);
    QFETCH(QString, status);
    QFETCH(bool, linked);
    PreferencesWorld world;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        world.settings->setValue(it.key(), it.value());
    FakeController controller {world.settings.get()};
    // Set before the page exists, as its status is read straight after construction.
    controller.listening = listening;
    SharingPage page(*world.settings, controller.commands());
    QCOMPARE(page.serverStatus()->text(), status);
    const QString addresses = page.addresses()->text();
    QCOMPARE(addresses.contains(u"<a href"_s), linked);
    if (linked) {
        // A fresh set of commands gives the same answer as the page's own, since the lambda looks
        // the port up at each call.
        const qint64 port = controller.commands().pageFeedPort();
        QVERIFY(addresses.contains(u"http://127.0.0.1:%1/pages.html"_s.arg(port)));
        QVERIFY(addresses.contains(u"http://127.0.0.1:%1/feed.rss"_s.arg(port)));
    }
    // A missing key counts as on, like the default. Only the "off" row disables the field; with
    // the port taken it stays enabled.
    QCOMPARE(page.portField()->isEnabled(), settings.value(u"HTTPServer_enabled"_s, true).toBool());
}

void TestSharingPage::printerSharing_data()
{
    // An empty "queueAddress" leaves air_printer unset, and "published" is what
    // airPrinterRunning() answers after the first click. "status" is only the start of the
    // expected text.
    QTest::addColumn<QString>("queueAddress");
    QTest::addColumn<bool>("published");
    QTest::addColumn<QString>("status");
    QTest::newRow("shared") << u"ipp://host.local:631/printers/Print_to_Tolvaran"_s << true
                            << u"Shared on the local network as “AirPrint Tolvaran”."_s;
    QTest::newRow("the print server does not share the queue")
        << QString() << false << u"Not shared yet: the print server has not announced the queue"_s;
}

void TestSharingPage::printerSharing()
{
    QFETCH(QString, queueAddress);
    QFETCH(bool, published);
    QFETCH(QString, status);
    PreferencesWorld world;
    if (!queueAddress.isEmpty())
        world.settings->setValue(u"air_printer"_s, queueAddress);
    FakeController controller {world.settings.get()};
    SharingPage page(*world.settings, controller.commands());
    QVERIFY(!page.printerSharingBox()->isChecked());
    QCOMPARE(page.printerSharingStatus()->text(), u"Not shared."_s);

    // Changed before the click, because the page works out its new status while handling it.
    controller.airPrinterRunning = published;
    page.printerSharingBox()->click();
    QCOMPARE(world.settings->value(u"enable_airprinter"_s), QVariant(true));
    // At once, not at the next start.
    QCOMPARE(controller.published, 1);
    QVERIFY2(page.printerSharingStatus()->text().startsWith(status), qPrintable(page.printerSharingStatus()->text()));

    controller.airPrinterRunning = false;
    page.printerSharingBox()->click();
    QCOMPARE(world.settings->value(u"enable_airprinter"_s), QVariant(false));
    // Switching off calls publishAirPrinter as well, so the count goes from 1 to 2. The command is
    // the same for both directions and the stored setting tells them apart.
    QCOMPARE(controller.published, 2);
    QCOMPARE(page.printerSharingStatus()->text(), u"Not shared."_s);
}

void TestSharingPage::screenshot()
{
    PreferencesWorld world;
    world.settings->setValue(u"HTTPServer_serverPort"_s, 8631);
    world.settings->setValue(u"enable_airprinter"_s, true);
    FakeController controller {world.settings.get()};
    SharingPage page(*world.settings, controller.commands());
    page.resize(760, 520);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.portField()->setFocus();
    page.portField()->selectAll();
    // 70000 is above the highest port, so the picture shows the page with its reason for refusing.
    QTest::keyClicks(page.portField(), u"70000"_s);
    QTest::keyClick(page.portField(), Qt::Key_Return);
    QVERIFY(saveScreenshot(&page, u"sharingpage-refused-port.png"_s));
}

QTEST_MAIN(TestSharingPage)
#include "tst_sharingpage.moc"
