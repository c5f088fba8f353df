/*
 * Builds a TrayMenu over a real job loop, a folder of failed jobs and a destination store, all in
 * a temporary folder, and checks its texts, its actions and how often it reports a new status.
 * Every test starts from makeWorld(), which puts the files and records in place before it makes
 * the objects that read them. The tests then act on the job loop or the settings and read the
 * result from the menu or from its statusChanged signal.
 */
#include "foundation/settings.h"
#include "intake/failedjobs.h"
#include "intake/jobloop.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "ui/docmenudestinationcontroller.h"
#include "ui/traymenu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void retryCountsTheFailedJobs_data();
    void retryCountsTheFailedJobs();
    void aBatchIsFollowedAFewTimesASecond();
    void screenshotOfTheMenu();

private:
    // Members are destroyed in reverse order, so the order here matters: the menu goes first, then
    // the job loop, the failed jobs and the store it was built on, and the folder with their files
    // last.
    struct World
    {
        QTemporaryDir folder;
        std::unique_ptr<Settings> settings;
        std::unique_ptr<DestinationStore> store;
        std::unique_ptr<FailedJobs> failed;
        std::unique_ptr<JobLoop> jobLoop;
        std::unique_ptr<TrayMenu> menu;
    };
    static std::unique_ptr<World> makeWorld(int failedJobs);
};

std::unique_ptr<TestTrayMenu::World> TestTrayMenu::makeWorld(int failedJobs)
{
    auto world = std::make_unique<World>();
    world->settings = std::make_unique<Settings>(world->folder.filePath(QStringLiteral("settings.conf")));
    world->store = std::make_unique<DestinationStore>(world->folder.filePath(QStringLiteral("store")));
    int order = 0;
    // The ampersand in the second name is deliberate material: Qt reads a single & in an action's
    // text as a shortcut mark, so the picture of the menu shows whether it is kept.
    for (const char *name : {"Copy to Desktop", "Documents & Letters", "Books"}) {
        auto *record = qobject_cast<DestinationItem *>(
            insertNewEntity(world->store->managedObjectContext(), DestinationItem::entityName()));
        record->setName(QString::fromUtf8(name));
        record->setRecid(QString::fromUtf8(name).toLower());
        record->setType(QStringLiteral("F"));
        record->setOrder(order++);
        record->setIn_menu(true);
    }
    const QString kept = world->folder.filePath(QStringLiteral("Failed Jobs"));
    QDir().mkpath(kept);
    // Writes Job 0.pdf, Job 1.pdf and so on, and none for 0. The files are there before FailedJobs
    // is made.
    for (int i = 0; i < failedJobs; ++i) {
        QFile job(QStringLiteral("%1/Job %2.pdf").arg(kept).arg(i));
        job.open(QIODevice::WriteOnly);
        job.write("%PDF-1.4\n%%EOF\n");
    }
    world->failed = std::make_unique<FailedJobs>(kept);
    // The lambdas capture this plain pointer and ask the store for its context at each call. It
    // stays valid because the world owns the store and outlives neither use of it.
    DestinationStore *store = world->store.get();
    world->jobLoop = std::make_unique<JobLoop>([store] { return store->managedObjectContext(); }, *world->failed);
    // The commands are left empty, so a test that triggers an action relying on one has to supply
    // it here.
    world->menu = std::make_unique<TrayMenu>(*world->jobLoop, *world->failed, *world->settings,
                                             [store] { return store->managedObjectContext(); }, TrayMenu::Commands {});
    return world;
}

void TestTrayMenu::retryCountsTheFailedJobs_data()
{
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("retry");
    QTest::addColumn<QString>("status");
    // The three counts cover three wordings: 0 gives the ready text, 1 the singular "job" and 2
    // the plural "jobs". The action names the number even when it is 0.
    QTest::newRow("none") << 0 << QStringLiteral("Retry Failed Jobs (0)") << QStringLiteral("Ready for print jobs");
    QTest::newRow("two") << 2 << QStringLiteral("Retry Failed Jobs (2)")
                         << QStringLiteral("2 failed jobs waiting for a retry");
    QTest::newRow("one") << 1 << QStringLiteral("Retry Failed Jobs (1)") << QStringLiteral("1 failed job waiting for a retry");
}

void TestTrayMenu::retryCountsTheFailedJobs()
{
    QFETCH(int, failed);
    QFETCH(QString, retry);
    QFETCH(QString, status);
    const auto world = makeWorld(failed);
    QCOMPARE(world->failed->jobs().size(), failed);
    QCOMPARE(world->menu->retryAction()->text(), retry);
    QCOMPARE(world->menu->statusText(), status);
    QVERIFY(!world->menu->stopAction()->isEnabled());
}

void TestTrayMenu::aBatchIsFollowedAFewTimesASecond()
{
    const auto world = makeWorld(0);
    // The spy has to be connected before setRunning(), or the signal for the start would be
    // missed.
    QSignalSpy status(world->menu.get(), &TrayMenu::statusChanged);
    world->jobLoop->setRunning(true);
    // The start shows at once; a thousand jobs in a moment are not a thousand refreshes, each of
    // which lists the failed jobs and updates the tray's tooltip.
    QCOMPARE(status.size(), 1);
    // The loop never returns to the event loop, so a refresh put off by a timer cannot arrive
    // inside it and the count is still 1 afterwards.
    for (int job = 1; job <= 1000; ++job)
        world->jobLoop->setCurrentFileInfo({{QStringLiteral("path"), QStringLiteral("/spool/Job %1.pdf").arg(job)},
                                            {QStringLiteral("title"), QStringLiteral("Job %1").arg(job)}});
    QCOMPARE(status.size(), 1);
    // QTRY_COMPARE runs the event loop until the delayed refresh comes. A thousand changes add one
    // signal, from 1 to 2.
    QTRY_COMPARE(status.size(), 2);
    // That signal has to carry the latest job. Text caught at the start of the burst would name
    // Job 1.
    QVERIFY2(status.constLast().constFirst().toString().contains(QStringLiteral("Job 1000")),
             qPrintable(status.constLast().constFirst().toString()));
    QVERIFY(world->menu->stopAction()->isEnabled());
    // The end shows at once.
    world->jobLoop->setCurrentFileInfo({});
    world->jobLoop->setRunning(false);
    QCOMPARE(status.constLast().constFirst().toString(), QStringLiteral("Ready for print jobs"));
    QVERIFY(!world->menu->stopAction()->isEnabled());
}

void TestTrayMenu::screenshotOfTheMenu()
{
    const auto world = makeWorld(2);
    // Names one of the three destinations that makeWorld() inserts.
    world->settings->setValue(QStringLiteral("destination_name"), QStringLiteral("Documents & Letters"));
    QMenu *menu = world->menu->menu();
    QMenu *destinations = world->menu->destinations().menu();
    // Raised by hand, since QMenu emits it only when it is about to open and this submenu is still
    // closed while its parent is grabbed.
    emit destinations->aboutToShow();
    menu->popup(QPoint(0, 0));
    QTRY_VERIFY(menu->isVisible());
    // A relative name, so the picture lands in the working directory of the test.
    QVERIFY(menu->grab().save(QStringLiteral("tray-menu.png")));
    destinations->popup(QPoint(0, 0));
    QTRY_VERIFY(destinations->isVisible());
    QVERIFY(destinations->grab().save(QStringLiteral("tray-menu-destinations.png")));
    destinations->hide();
    menu->hide();
}

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
