#pragma once

// What the intake tests share: a throwaway home with its XDG folders and shared folder, a real
// destination store with the system destinations, the intake objects wired as the application
// wires them, and helpers to put jobs into the spool and look at where they went.

#include "foundation/pathnames.h"
#include "foundation/settings.h"
#include "intake/failedjobs.h"
#include "intake/jobloop.h"
#include "intake/sharedpaths.h"
#include "intake/spoolscanner.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/destinationstore.h"
#include "store/managedobjectcontext.h"
#include "store/systemdestinations.h"
#include "support/scriptedmessagesport.h"
#include "support/testfiles.h"
#include "support/throwawayfolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace intake_test {

using test_support::readFile;
using test_support::writeFile;

// Anything at the path, a link included (whatever it points to).
inline bool present(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

inline QString pdf(const QString &tag)
{
    return QStringLiteral("%PDF-1.4\n% ") + tag + QLatin1Char('\n');
}

// A job name of the user running the tests.
inline QString mine(const QString &document)
{
    return user_name() + QStringLiteral("-D3F2UG-") + document;
}

// Another user's job name.
inline QString others(const QString &document)
{
    const QString other = user_name() == QLatin1String("bob") ? QStringLiteral("carol") : QStringLiteral("bob");
    return other + QStringLiteral("-D3F2UG-") + document;
}

inline QString inSpool(const QString &name)
{
    return spoolDirectory() + QLatin1Char('/') + name;
}

// Writes a job and, when info is not null, its information file; the job's path.
inline QString writeJob(const QString &name, const QByteArray &info = "NAME=copy_to_desktop\n")
{
    const QString path = inSpool(name);
    writeFile(path, pdf(name).toUtf8());
    if (!info.isNull())
        writeFile(path + QStringLiteral(".info"), info);
    return path;
}

inline QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// The names in a folder, sorted, hidden ones included.
inline QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// Records the log lines written while it lives (and keeps them out of the test's output).
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle))
    {
        current() = this;
        m_clock.start();
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;
    // When each line came, in milliseconds since the capture began.
    QList<qint64> times;

    int count(const QRegularExpression &pattern) const
    {
        int found = 0;
        for (const QString &line : lines)
            found += pattern.match(line).hasMatch() ? 1 : 0;
        return found;
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (current()) {
            current()->lines << message;
            current()->times << current()->m_clock.elapsed();
        }
    }

    QtMessageHandler m_previous;
    QElapsedTimer m_clock;
};

// The intake as the application wires it, over a fresh store with the system destinations.
class Intake
{
public:
    explicit Intake(const QString &workFolder)
        : store(workFolder + QStringLiteral("/store")),
          failedJobs(),
          settings(workFolder + QStringLiteral("/settings.conf")),
          jobLoop([this] { return store.managedObjectContext(); }, failedJobs),
          scanner(jobLoop, failedJobs, settings)
    {
        createSystemDestinations(context());
    }

    ManagedObjectContext *context() { return store.managedObjectContext(); }

    // A folder destination delivering into folder.
    DestinationItem *addFolderDestination(const QString &recid, const QString &name, const QString &folder)
    {
        auto *record = qobject_cast<DestinationItem *>(insertNewEntity(context(), DestinationItem::entityName()));
        record->setRecid(recid);
        record->setName(name);
        record->setType(QStringLiteral("F"));
        record->setName_pattern(QStringLiteral("%t.pdf"));
        record->setConfig({{QStringLiteral("output_dir"), QUrl::fromLocalFile(folder + QLatin1Char('/')).toString()}});
        return record;
    }

    ScriptedMessagesPort port;
    DestinationStore store;
    FailedJobs failedJobs;
    Settings settings;
    JobLoop jobLoop;
    SpoolScanner scanner;
};

// What every intake test case works in: one root folder for the whole case (the variable table is
// built once per process), and for each test a fresh work folder, an empty spool, desktop and
// Failed Jobs, and a new intake.
class IntakeWorld
{
public:
    bool startCase()
    {
        if (!m_root.isValid())
            return false;
        useThrowawayFolders(m_root);
        return true;
    }

    bool startTest()
    {
        m_work = std::make_unique<QTemporaryDir>(m_root.filePath(QStringLiteral("work-XXXXXX")));
        if (!m_work->isValid())
            return false;
        emptyFolder(spoolDirectory());
        emptyFolder(desktop());
        QDir(FailedJobs().folder()).removeRecursively();
        m_intake = std::make_unique<Intake>(work());
        return true;
    }

    void endTest()
    {
        m_intake.reset();
        m_work.reset();
    }

    QString work() const { return m_work->path(); }
    Intake &intake() const { return *m_intake; }

private:
    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<Intake> m_intake;
};

} // namespace intake_test
