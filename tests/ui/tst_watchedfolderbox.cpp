/*
 * Clicks through the watched-folder controls of a GeneralPage and compares the settings they
 * write, and the number of updates they ask for, with a table. Each row is a list of small text
 * steps, which the test turns into mouse clicks, a cancelled dialog or a choice in the destination
 * box. The folder dialog is replaced by a lambda, so no window waits for an answer. At the end a
 * second page is built from the same settings, which shows that the state was stored and not just
 * held by the first page.
 */
#include "preferencesworld.h"
#include "ui/generalpage.h"
#include "ui/watchedfolderbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace k = setting_keys;

// The General tab's watched-folder controls over real settings and a real destination store: what
// they write, and that every change is applied.
class TestWatchedFolderBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useThrowawayFolders(m_root); }
    void controlsWriteTheirSettings_data();
    void controlsWriteTheirSettings();
    void screenshotOfTheGeneralTab();

private:
    QTemporaryDir m_root;
};

void TestWatchedFolderBox::controlsWriteTheirSettings_data()
{
    // The steps are "check" (click the box), "choose" (click the button), "cancel" (the next
    // dialog gives no folder) and "destination N" (pick entry N).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("folder");      // "" : none; "chosen": the folder the dialog gave
    QTest::addColumn<QString>("destination"); // "" : none (the chooser asks)
    QTest::addColumn<int>("updates");
    QTest::newRow("off by default") << QStringList {} << "" << "" << 0;
    QTest::newRow("checking asks for a folder") << QStringList {QStringLiteral("check")} << "chosen" << "" << 1;
    // "cancel" comes first because it only sets a flag for the dialog that "check" then opens.
    // Without a folder the box goes back to off and nothing is applied.
    QTest::newRow("checking, dialog cancelled") << QStringList {QStringLiteral("cancel"), QStringLiteral("check")} << "" << "" << 0;
    QTest::newRow("Choose… turns it on") << QStringList {QStringLiteral("choose")} << "chosen" << "" << 1;
    QTest::newRow("off again") << QStringList {QStringLiteral("choose"), QStringLiteral("check")} << "" << "" << 2;
    // The updates are on 1, off 2, on 3. The "cancel" before the last click is the proof: if the
    // page asked for a folder again it would get none, and the box would stay off.
    QTest::newRow("on again keeps the folder") << QStringList {QStringLiteral("choose"), QStringLiteral("check"), QStringLiteral("cancel"), QStringLiteral("check")} << "chosen" << "" << 3;
    // Entry 0 is the one that asks, so entry 2 is the second destination added, Books with the
    // recid r1.
    QTest::newRow("a destination") << QStringList {QStringLiteral("choose"), QStringLiteral("destination 2")} << "chosen" << "r1" << 2;
    // Both choices are applied, although the second leads back to where the row began: 2 updates.
    QTest::newRow("back to asking") << QStringList {QStringLiteral("destination 2"), QStringLiteral("destination 0")} << "" << "" << 2;
}

void TestWatchedFolderBox::controlsWriteTheirSettings()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, folder);
    QFETCH(QString, destination);
    QFETCH(int, updates);
    PreferencesWorld world;
    // The destinations and their recids are set before the page is made, so that its box can list
    // them.
    world.addDestination(QStringLiteral("Desktop"))->setRecid(QStringLiteral("r0"));
    world.addDestination(QStringLiteral("Books"))->setRecid(QStringLiteral("r1"));
    GeneralPage page(*world.settings, *world.shell, world.context(), {}, {});
    WatchedFolderBox *box = page.watchedFolderBox();
    const QString chosen = world.folder.filePath(QStringLiteral("Scans"));
    QVERIFY(QDir().mkpath(chosen));
    int updated = 0;
    bool cancel = false;
    // updated and cancel are captured by reference, so they have to live as long as the box may
    // call these; chosen is copied.
    box->setCommands([&updated] { ++updated; }, [&cancel, chosen](const QString &) -> std::optional<QString> {
        // Reads the flag and clears it in one go, so a "cancel" step counts for one dialog only
        // and the next one gives the folder.
        if (std::exchange(cancel, false))
            return std::nullopt;
        return chosen;
    });
    QVERIFY(!box->watchBox()->isChecked());
    for (const QString &step : steps) {
        if (step == QLatin1String("check"))
            QTest::mouseClick(box->watchBox(), Qt::LeftButton);
        else if (step == QLatin1String("cancel"))
            cancel = true;
        else if (step == QLatin1String("choose"))
            QTest::mouseClick(box->chooseButton(), Qt::LeftButton);
        else if (step.startsWith(QLatin1String("destination "))) {
            const int index = step.section(QLatin1Char(' '), 1).toInt();
            box->destinationBox()->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made
            // by the user, so the test emits it itself.
            emit box->destinationBox()->activated(index);
        }
    }
    // "chosen" in the table is only a marker, as the real path lies in this world's temporary
    // folder and is not known when the rows are built.
    QCOMPARE(world.settings->stringForKey(QString(k::watched_folder)), folder.isEmpty() ? QString() : chosen);
    QCOMPARE(box->watchBox()->isChecked(), !folder.isEmpty());
    QCOMPARE(world.settings->stringForKey(QString(k::watched_folder_destination)), destination);
    QCOMPARE(updated, updates);
    // A page made again shows what was written.
    GeneralPage again(*world.settings, *world.shell, world.context(), {}, {});
    QCOMPARE(again.watchedFolderBox()->watchBox()->isChecked(), !folder.isEmpty());
    QCOMPARE(again.watchedFolderBox()->destinationBox()->currentData().toString(), destination);
}

void TestWatchedFolderBox::screenshotOfTheGeneralTab()
{
    PreferencesWorld world;
    world.addDestination(QStringLiteral("Desktop"))->setRecid(QStringLiteral("r0"));
    world.settings->setValue(QString(k::watched_folder), world.folder.filePath(QStringLiteral("Scans")));
    world.settings->setValue(QString(k::watched_folder_destination), QStringLiteral("r0"));
    GeneralPage page(*world.settings, *world.shell, world.context(), {}, {});
    // The height follows the size hint, so the picture takes in the page's full height at this
    // width.
    page.resize(640, page.sizeHint().height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.grab().save(QStringLiteral("/work/screens/general-watched-folder.png")));
}

QTEST_MAIN(TestWatchedFolderBox)
#include "tst_watchedfolderbox.moc"
