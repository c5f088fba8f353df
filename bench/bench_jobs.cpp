// Throughput of the spool: N small jobs (1,000) in the spool of a real, headless tolvaran on a
// private session bus, one trigger (the backend's Open call), until every job is delivered to the
// Desktop folder. Measured in the same run: a single `cp` of the same job files into a folder,
// as the baseline. Reports jobs per second, the ratio to cp, and the time from the trigger to the
// first delivered file (which includes the trigger's 0.1-second scan delay), and whether the goal
// of at most 5 times cp's time is met. Times are the median of the runs; each run starts with a
// fresh world.
//
// The bus has a notification server, as a desktop session has (this program, started again in
// another mode), and the delivered files are seen by looking for them, as cp's copies are not
// watched either: an inotify watch on the Desktop costs the watched program an event for every
// file. --no-notification-server and --watch bring either condition back.
//
// Usage: cmake --build build --target bench_jobs && build/bench/bench_jobs [--jobs N] [--size BYTES] [--runs N]
//            [--no-notification-server] [--watch]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// The desktop's notification server, as much of it as a program that posts banners meets.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        return replacesId != 0 ? replacesId : ++m_last;
    }
    void CloseNotification(uint) { }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("bench");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("bench_jobs");
    }

private:
    uint m_last = 0;
};

namespace {

// Five minutes. Each wait has this limit for itself, so a whole run can take longer.
constexpr int kTimeoutMs = 300000;

struct Conditions
{
    bool notificationServer = true;
    bool watch = false;
};

int serveNotifications(const QString &address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("notifications"));
    NotificationServer server;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "the notification server could not take its name\n");
        return 1;
    }
    return QCoreApplication::exec();
}

bool present(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

// runOnce fills these step by step, cp first, so they count only when it has returned true.
struct Figures
{
    double toolSeconds = 0;   // trigger to the last delivered file
    double firstSeconds = 0;  // trigger to the first delivered file
    double cpSeconds = 0;     // one cp of the same files
};

// The job files carry this name in front. The account entry comes first because USER can be unset
// or differ; it serves only when the account has no entry.
QString userName()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Returns exactly the size asked for, given at least 6 bytes: for 4096 the text grows to 4090 or
// more, is cut to 4090 and gets the 6 bytes of the end marker. The padding lines are PDF comments,
// so they add length and no content.
QByteArray jobBytes(int size)
{
    QByteArray bytes = "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n";
    while (bytes.size() < size - 6)
        bytes += "% padding padding padding padding padding padding padding padding\n";
    bytes.truncate(std::max<qsizetype>(size - 6, 0));
    return bytes + "%%EOF\n";
}

// Takes a copy, so the caller's order stays. Three values give the second smallest; with an even
// count it is the upper of the middle two, so 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Asks the process to end and gives it 10 seconds to do so before killing it. A process that never
// started or has already ended is left alone.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// One run in a fresh world; false (and a message) when something did not come up.
bool runOnce(int jobs, int size, const Conditions &conditions, Figures &figures)
{
    QTemporaryDir root;
    const QDir dir(root.path());
    for (const char *folder : {"shared/tolvaran_spool", "home/Desktop", "data", "config", "cache", "runtime", "cp"})
        dir.mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("runtime/bus"));
    const QString config = dir.filePath(QStringLiteral("session.conf"));
    writeFile(config, QStringLiteral("<busconfig><type>session</type><listen>%1</listen><auth>EXTERNAL</auth>"
                                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                          .arg(address)
                          .toUtf8());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID", "TOLVARAN_RESOURCES_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("TOLVARAN_SHARED_DIR"), dir.filePath(QStringLiteral("shared")));
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));

    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QDeadlineTimer up(kTimeoutMs);
    while (!daemon.canReadLine() && !up.hasExpired() && daemon.state() != QProcess::NotRunning)
        daemon.waitForReadyRead(100);
    if (!daemon.canReadLine()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return false;
    }
    const QString connectionName = QStringLiteral("bench-") + root.path();
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
    QProcess notifications;
    if (conditions.notificationServer) {
        notifications.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        notifications.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve-notifications"), address});
        QDeadlineTimer serving(kTimeoutMs);
        while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value()
               && !serving.hasExpired() && notifications.state() != QProcess::NotRunning)
            QThread::msleep(10);
    }

    const QByteArray bytes = jobBytes(size);
    const QString spool = dir.filePath(QStringLiteral("shared/tolvaran_spool"));
    QStringList jobFiles;
    for (int i = 0; i < jobs; ++i) {
        const QString title = QStringLiteral("Job%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString job = spool + QLatin1Char('/') + userName() + QStringLiteral("-D3F2UG-") + title + QStringLiteral(".pdf");
        writeFile(job, bytes);
        writeFile(job + QStringLiteral(".info"), QStringLiteral("TITLE=%1\nNAME=copy_to_desktop\n").arg(title).toUtf8());
        jobFiles << job;
    }

    // The baseline: the same files copied by one cp, into a folder of the same file system.
    QProcess cp;
    QElapsedTimer cpTimer;
    cpTimer.start();
    cp.start(QStringLiteral("cp"), jobFiles + QStringList {dir.filePath(QStringLiteral("cp"))});
    cp.waitForFinished(kTimeoutMs);
    figures.cpSeconds = double(cpTimer.nsecsElapsed()) / 1e9;

    QProcess tolvaran;
    tolvaran.setProcessEnvironment(environment);
    tolvaran.setStandardOutputFile(dir.filePath(QStringLiteral("tolvaran.log")));
    tolvaran.setStandardErrorFile(dir.filePath(QStringLiteral("tolvaran.log")));
    tolvaran.start(QStringLiteral(TOLVARAN_EXECUTABLE), {QStringLiteral("--agent")});
    const QString service = QStringLiteral("com.mendrel.Tolvaran");
    QDeadlineTimer named(kTimeoutMs);
    while (!bus.interface()->isServiceRegistered(service).value() && !named.hasExpired())
        QThread::msleep(10);
    if (named.hasExpired()) {
        std::fprintf(stderr, "tolvaran did not come up\n");
        stop(tolvaran);
        stop(notifications);
        stop(daemon);
        return false;
    }

    const QString desktop = dir.filePath(QStringLiteral("home/Desktop"));
    const int watch = conditions.watch ? ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK) : -1;
    if (conditions.watch)
        ::inotify_add_watch(watch, QFile::encodeName(desktop).constData(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);

    QDBusMessage open = QDBusMessage::createMethodCall(service, QStringLiteral("/com/mendrel/Tolvaran"),
                                                       QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    open.setArguments({QStringList {QUrl::fromLocalFile(dir.filePath(QStringLiteral("shared/.tolvaran_trigger_file_end"))).toString()},
                       QVariantMap()});
    QElapsedTimer timer;
    timer.start();
    bus.call(open, QDBus::Block, kTimeoutMs);

    qint64 firstNs = -1;
    if (!conditions.watch) {
        // Jobs go out in the order of their names: the first and the last file tell the times,
        // and a count of the folder then that nothing came out of order.
        const QString first = desktop + QStringLiteral("/Job00000.pdf");
        const QString last = desktop + QStringLiteral("/Job%1.pdf").arg(jobs - 1, 5, 10, QLatin1Char('0'));
        while (timer.elapsed() < kTimeoutMs) {
            if (firstNs < 0 && present(first))
                firstNs = timer.nsecsElapsed();
            if (present(last)
                && (firstNs >= 0 || present(first))
                && QDir(desktop).entryList({QStringLiteral("*.pdf")}, QDir::Files).size() == jobs)
                break;
            ::usleep(100);
        }
    }
    // With the watch: names that arrive complete (written and closed, renamed into place, or
    // linked into place whole).
    QSet<QByteArray> delivered;
    alignas(inotify_event) char buffer[64 * 1024];
    while (conditions.watch && delivered.size() < jobs && timer.elapsed() < kTimeoutMs) {
        pollfd ready {watch, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0)
            continue;
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            if (name.isEmpty() || name.startsWith('.') || !name.endsWith(".pdf"))
                continue;
            if ((event->mask & IN_CREATE) && QFileInfo(desktop + QLatin1Char('/') + QFile::decodeName(name)).size() != bytes.size())
                continue;
            delivered.insert(name);
            if (firstNs < 0)
                firstNs = timer.nsecsElapsed();
        }
    }
    figures.toolSeconds = double(timer.nsecsElapsed()) / 1e9;
    figures.firstSeconds = double(firstNs) / 1e9;
    if (watch >= 0)
        ::close(watch);

    const qsizetype onDisk = QDir(desktop).entryList({QStringLiteral("*.pdf")}, QDir::Files).size();
    stop(tolvaran);
    stop(notifications);
    QDBusConnection::disconnectFromBus(connectionName);
    stop(daemon);
    if (onDisk != jobs) {
        std::fprintf(stderr, "only %lld of %d jobs delivered\n", static_cast<long long>(onDisk), jobs);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() == 3 && app.arguments().at(1) == QLatin1String("--serve-notifications"))
        return serveNotifications(app.arguments().at(2));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Spool throughput of tolvaran against cp."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("jobs"), QStringLiteral("Jobs in the spool (1000)."), QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Bytes per job (4096)."), QStringLiteral("BYTES"), QStringLiteral("4096")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs, each in a fresh world (3)."), QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("no-notification-server"), QStringLiteral("No notification server on the bus.")});
    parser.addOption({QStringLiteral("watch"), QStringLiteral("See the delivered files through an inotify watch.")});
    parser.process(app);
    Conditions conditions;
    conditions.notificationServer = !parser.isSet(QStringLiteral("no-notification-server"));
    conditions.watch = parser.isSet(QStringLiteral("watch"));
    const int jobs = std::max(1, parser.value(QStringLiteral("jobs")).toInt());
    const int size = std::max(64, parser.value(QStringLiteral("size")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    std::vector<double> tool;
    std::vector<double> first;
    std::vector<double> cp;
    for (int run = 0; run < runs; ++run) {
        Figures figures;
        if (!runOnce(jobs, size, conditions, figures))
            return 1;
        std::printf("run %d: tolvaran %.3f s (first file after %.1f ms), cp %.3f s\n", run + 1, figures.toolSeconds,
                    figures.firstSeconds * 1000, figures.cpSeconds);
        tool.push_back(figures.toolSeconds);
        first.push_back(figures.firstSeconds);
        cp.push_back(figures.cpSeconds);
    }
    const double toolSeconds = median(tool);
    const double cpSeconds = median(cp);
    std::printf("\n%d jobs of %d bytes, median of %d runs, %s notification server, files seen %s\n", jobs, size, runs,
                conditions.notificationServer ? "with a" : "without a",
                conditions.watch ? "through an inotify watch" : "by looking for them");
    std::printf("tolvaran: %.0f jobs/s (%.3f s from trigger to last file)\n", jobs / toolSeconds, toolSeconds);
    std::printf("cp:       %.0f files/s (%.3f s)\n", jobs / cpSeconds, cpSeconds);
    constexpr double goal = 5.0;
    const double ratio = toolSeconds / cpSeconds;
    std::printf("ratio:    tolvaran takes %.1f times as long as cp (goal: at most %.0f times): %s\n", ratio, goal,
                ratio <= goal ? "met" : "NOT MET");
    // The scan waits 0.1 s after the trigger by design; on a machine where cp is fast that wait
    // alone is several times cp's time, so the work after it is reported on its own as well.
    constexpr double scanDelaySeconds = 0.1;
    std::printf("          the scan delay alone is %.1f times cp; the work after it takes %.1f times as long as cp\n",
                scanDelaySeconds / cpSeconds, std::max(0.0, toolSeconds - scanDelaySeconds) / cpSeconds);
    std::printf("first delivered file: %.1f ms after the trigger (0.1 s of it the scan delay)\n", median(first) * 1000);
    return 0;
}

#include "bench_jobs.moc"
