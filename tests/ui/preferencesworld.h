#pragma once

#include "foundation/settings.h"
#include "intake/failedjobs.h"
#include "intake/logreader.h"
#include "intake/settingsregistry.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "support/throwawayfolders.h"
#include "ui/myapplicationdelegate.h"
#include "workflows/plugincatalogue.h"
#include "workflows/plugininstaller.h"
#include "workflows/workfloweditors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// What the main window's pages show, made of the real parts over folders of the test's own: a
// settings file, a destination store, Failed Jobs, the backend log, the workflow folders with the
// samples installed, and the shell. Call useThrowawayFolders() once before the first world.
struct PreferencesWorld
{
    QTemporaryDir folder;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<DestinationStore> store;
    std::unique_ptr<FailedJobs> failedJobs;
    std::unique_ptr<LogReader> log;
    std::unique_ptr<PluginCatalogue> catalogue;
    std::unique_ptr<PluginEditor> pluginEditor;
    std::unique_ptr<FilterEditor> filterEditor;
    std::unique_ptr<PluginInstaller> installer;
    std::unique_ptr<MYApplicationDelegate> shell;
    int added = 0;

    PreferencesWorld()
    {
        settings = std::make_unique<Settings>(folder.filePath(QStringLiteral("settings.conf")));
        settings->registerDefaults(startupDefaults());
        store = std::make_unique<DestinationStore>(folder.filePath(QStringLiteral("store")));
        failedJobs = std::make_unique<FailedJobs>(folder.filePath(QStringLiteral("Failed Jobs")));
        log = std::make_unique<LogReader>(folder.filePath(QStringLiteral("tolvaran.log")));
        catalogue = std::make_unique<PluginCatalogue>();
        pluginEditor = std::make_unique<PluginEditor>();
        filterEditor = std::make_unique<FilterEditor>();
        catalogue->setPluginEditor(pluginEditor.get());
        catalogue->setFilterEditor(filterEditor.get());
        PluginCatalogue *lists = catalogue.get();
        installer = std::make_unique<PluginInstaller>([lists] { lists->refreshPluginList(); });
        shell = MYApplicationDelegate::create<MYApplicationDelegate>(*settings);
    }

    ManagedObjectContext *context() const { return store->managedObjectContext(); }

    DestinationItem *addDestination(const QString &name, const QString &kind = QStringLiteral("F"))
    {
        auto *record = qobject_cast<DestinationItem *>(insertNewEntity(context(), DestinationItem::entityName()));
        record->setName(name);
        record->setRecid(QStringLiteral("recid-%1").arg(++added));
        record->setType(kind);
        record->setOrder(added);
        record->setIn_menu(true);
        return record;
    }

    // A job kept in Failed Jobs, with its information file, kept secondsAgo before now.
    QString addFailedJob(const QString &fileName, const QString &title, int secondsAgo = 0)
    {
        const QString kept = failedJobs->folder();
        QDir().mkpath(kept);
        const QString path = kept + QLatin1Char('/') + fileName;
        QFile info(path + QStringLiteral(".info"));
        info.open(QIODevice::WriteOnly);
        info.write("TITLE=" + title.toUtf8() + "\nNAME=somewhere\n");
        info.close();
        QFile job(path);
        job.open(QIODevice::WriteOnly);
        job.write("%PDF-1.4\n%%EOF\n");
        job.flush();
        job.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
        job.close();
        return path;
    }

    void writeLog(const QByteArray &text) const
    {
        QFile file(log->logPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }
};

// Where the pictures of the windows go: $TOLVARAN_SCREENSHOT_DIR, else the build's "screenshots".
inline QString screenshotPath(const QString &name)
{
    QString folder = qEnvironmentVariable("TOLVARAN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(TOLVARAN_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// The widget drawn as it is on screen, into the screenshot folder; true when the file was written.
inline bool saveScreenshot(QWidget *widget, const QString &name)
{
    return widget->grab().save(screenshotPath(name));
}
