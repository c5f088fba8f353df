/*
 * Gives the end-to-end tests two throwaway environments built from temporary folders: one in which
 * the real program runs on a private D-Bus daemon, one in which a private cupsd prints. A world is
 * built folders first, then startBus(), then the programs, which get their folders, bus and
 * display solely through environment(). PrivateCups takes its backends before start(), then
 * queues, jobs and job queries, which go through run() and the CUPS client programs. Both watch
 * their daemons as QProcess children and poll against deadlines, so a failed start ends in false
 * and a reason in error(). The small /proc helpers on top serve processes that are not the test's
 * own children.
 */
#include "e2efixture.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limits each wait for a daemon, a bus name or the end of a process; finishInstances() allows
// twice this for a normal quit.
constexpr int kStartTimeoutMs = 30000;
// Limits a whole run of the program or of a CUPS client, and a blocking D-Bus call.
constexpr int kRunTimeoutMs = 60000;

const QString serviceName = QStringLiteral("com.mendrel.Tolvaran");

// Replaces the file's content; a short write counts as a failure, just like a file that cannot be
// opened.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Reads the state letter from /proc. A process that has ended but was not yet reaped by its parent
// still has its entry there, with state Z, and counts as gone; otherwise a wait for its end could
// run into the deadline.
bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold blanks and parentheses, so the
    // search is for the last one. In "42 (a) b) S 1" it finds the one after b, and two characters
    // further on stands the state, S.
    const qsizetype afterName = line.lastIndexOf(')');
    return afterName >= 0 && line.mid(afterName + 2, 1) != "Z";
}

// The processes whose parent is the given one.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    if (parent <= 0)
        return children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        // Folders such as "sys" are no processes. One that ended since the listing has no stat
        // file to open and is passed over as well.
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name the fields start with state and parent: "812 (x) S 640 ..." gives "S" and
        // "640", so field 1 is the parent's process id.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children << pid;
    }
    return children;
}

// Asks with SIGTERM first, so that the process can clean up, and kills it only after ten seconds.
// Without the second wait the QProcess could be destroyed while its process still runs.
void stopChild(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

} // namespace

E2EWorld::E2EWorld()
{
    // Qt keeps bus connections by name for the whole process, so the unique temporary path in the
    // name keeps two worlds in one test program apart.
    m_connectionName = QStringLiteral("e2e-world-") + m_root.path();
    const QDir root(m_root.path());
    for (const char *folder : {"shared/tolvaran_spool", "home/Desktop", "data", "config", "cache", "runtime", "services"})
        root.mkpath(QString::fromLatin1(folder));
    // The runtime folder holds the bus socket and must belong to its user alone, as
    // XDG_RUNTIME_DIR requires.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // startBus() waits for the address on standard output; a warning on standard error must not be
    // taken for that line, and is kept for the error message.
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_instance.setProcessChannelMode(QProcess::MergedChannels);
}

// The order matters: the test leaves the bus, the instance quits while its bus still runs, and the
// daemon goes last.
E2EWorld::~E2EWorld()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
    stopChild(m_instance);
    // What the bus started on demand is its child, and would outlive it.
    const QList<qint64> startedByBus = childrenOf(m_daemon.processId());
    // The list had to be taken while the daemon was running: once it is gone its children get
    // another parent and can no longer be found through it. Without a running daemon the parent id
    // is 0 and the list is empty.
    for (const qint64 pid : startedByBus)
        stopProcess(pid, SIGKILL);
    stopChild(m_daemon);
}

// Derived from the folder instead of read from the daemon, because environment() needs it before
// the daemon has started.
QString E2EWorld::busAddress() const
{
    return QStringLiteral("unix:path=") + m_root.filePath(QStringLiteral("runtime/bus"));
}

bool E2EWorld::startBus()
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The session bus of this world only: its own service folder, none of the machine's.
    const QString config = m_root.filePath(QStringLiteral("session.conf"));
    // Both values are filled in by one arg() call, so a percent sign in a path is not taken for a
    // placeholder. No standard configuration is included, so the policy has to allow sending and
    // owning names itself.
    const QByteArray text = QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                               .arg(busAddress(), serviceDir())
                               .toUtf8();
    if (!writeFile(config, text)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    // Programs the bus starts inherit its environment, so they live in this world too.
    m_daemon.setProcessEnvironment(environment());
    // With --nofork the daemon stays the process that QProcess started, so its state can be
    // watched and it can be stopped. The printed address is the sign that it is listening.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    QDeadlineTimer deadline(kStartTimeoutMs);
    // Waits for a complete line in short steps, and gives up early when the daemon exits instead
    // of using up the whole time.
    while (!m_daemon.canReadLine() && !deadline.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(100);
    if (!m_daemon.canReadLine()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }
    // The line is only a signal; its text is dropped, since busAddress() already names the same
    // socket.
    m_daemon.readLine();
    if (!bus().isConnected()) {
        m_error = QStringLiteral("cannot connect to the private bus: ") + bus().lastError().message();
        return false;
    }
    return true;
}

// The first call opens the connection, and later ones get the same one back by its name until the
// destructor disconnects it. The first use therefore belongs after the daemon is listening, as in
// startBus().
QDBusConnection E2EWorld::bus() const
{
    return QDBusConnection::connectToBus(busAddress(), m_connectionName);
}

QProcessEnvironment E2EWorld::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Takes out what the tester's own session would pass on. This has to come before the inserts
    // below, which put DISPLAY and the driver root back only when the test has set them.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID", "TOLVARAN_RESOURCES_DIR", "TOLVARAN_DRIVER_ROOT", "TMPDIR"})
        environment.remove(QString::fromLatin1(name));
    if (m_display.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
    environment.insert(QStringLiteral("TOLVARAN_SHARED_DIR"), sharedDir());
    if (!m_driverRoot.isEmpty())
        environment.insert(QStringLiteral("TOLVARAN_DRIVER_ROOT"), m_driverRoot);
    environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
    return environment;
}

QString E2EWorld::settingsFile() const
{
    const QString file = m_root.filePath(QStringLiteral("config/mendrel/Tolvaran.conf"));
    return QFile::exists(file) ? file : QString();
}

bool E2EWorld::writeJob(const QString &name, const QByteArray &info) const
{
    const QString job = spoolDir() + QLatin1Char('/') + name;
    // A tiny PDF with little more than a header and a catalog; a job's content is the same
    // whatever its name.
    if (!writeFile(job, "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"))
        return false;
    // Null and empty differ here: QByteArray() writes no information file, while QByteArray("")
    // writes an empty one.
    return info.isNull() || writeFile(job + QStringLiteral(".info"), info);
}

QStringList E2EWorld::spoolEntries() const
{
    // Hidden and System also bring up dot files and broken links, so that leftovers in the spool
    // do not go unnoticed.
    return QDir(spoolDir()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList E2EWorld::delivered() const
{
    // Unlike the spool's listing this one leaves out hidden files.
    return QDir(desktopDir()).entryList(QDir::Files, QDir::Name);
}

bool E2EWorld::startInstance(const QStringList &arguments)
{
    m_instance.setProcessEnvironment(environment());
    m_instance.start(QStringLiteral(TOLVARAN_EXECUTABLE), arguments);
    if (!m_instance.waitForStarted(kStartTimeoutMs))
        return false;
    QDeadlineTimer deadline(kStartTimeoutMs);
    // A started process is not yet ready for calls; owning the name is the sign. An instance that
    // exits early ends the wait, and qWait() keeps the test's own events running meanwhile.
    while (!instanceOwnsName() && !deadline.hasExpired() && m_instance.state() == QProcess::Running)
        QTest::qWait(20);
    return instanceOwnsName();
}

QByteArray E2EWorld::instanceLog()
{
    // Reading empties the process's buffer, so the text is collected in a member; otherwise a
    // second call would return only what is new.
    m_instanceLog += m_instance.readAll();
    return m_instanceLog;
}

// Uses a process of its own, so the running instance is left alone. An empty environment stands
// for this world's; a crash or a failed start gives -1 too, just like a timeout.
int E2EWorld::runProgram(const QStringList &arguments, QByteArray *output, const QProcessEnvironment &environment)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(environment.isEmpty() ? this->environment() : environment);
    program.start(QStringLiteral(TOLVARAN_EXECUTABLE), arguments);
    const bool ended = program.waitForFinished(kRunTimeoutMs);
    // Taken before the result is judged, so after a timeout the caller still gets what was printed
    // until then.
    if (output)
        *output = program.readAll();
    if (!ended) {
        stopChild(program);
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

QDBusMessage E2EWorld::callApplication(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/com/mendrel/Tolvaran"),
                                                       QStringLiteral("org.freedesktop.Application"), method);
    call.setArguments(arguments);
    // Blocks until the answer or the timeout; a failure comes back as a message of the error type,
    // which the caller has to check.
    return bus().call(call, QDBus::Block, kRunTimeoutMs);
}

bool E2EWorld::instanceOwnsName() const
{
    // A failed query counts as "not owned", so that waiting loops simply ask again.
    const QDBusReply<bool> owned = bus().interface()->isServiceRegistered(serviceName);
    return owned.isValid() && owned.value();
}

qint64 E2EWorld::nameOwnerPid() const
{
    const QDBusReply<uint> pid = bus().interface()->servicePid(serviceName);
    return pid.isValid() ? pid.value() : 0;
}

bool E2EWorld::installServiceFile() const
{
    // QFile::copy() does not overwrite, so a second call in the same world returns false.
    return QFile::copy(QStringLiteral(TOLVARAN_SERVICE_FILE), serviceDir() + QStringLiteral("/com.mendrel.Tolvaran.service"));
}

QString E2EWorld::finishInstances()
{
    QString problem;
    if (m_instance.state() == QProcess::Running) {
        m_instance.terminate();
        if (!m_instance.waitForFinished(kStartTimeoutMs * 2))
            problem = QStringLiteral("the instance did not quit");
        else if (m_instance.exitStatus() != QProcess::NormalExit || m_instance.exitCode() != 0)
            problem = QStringLiteral("the instance quit with status %1").arg(m_instance.exitCode());
    }
    // Asked only after the test's own instance was told to quit, since until then that one may be
    // the owner of the name.
    if (const qint64 pid = nameOwnerPid(); pid && !stopProcess(pid, SIGTERM))
        problem = QStringLiteral("the instance the bus started did not quit");
    // Read last, so that reports written while quitting are included. A sanitizer's report
    // replaces an earlier problem, and the whole log is returned with it.
    const QByteArray log = instanceLog();
    if (log.contains("Sanitizer") || log.contains("runtime error:"))
        problem = QString::fromUtf8(log);
    return problem;
}

bool E2EWorld::stopProcess(qint64 pid, int signo)
{
    // Also covers ids of 0 and below, which kill() would take for whole groups of processes.
    if (!processAlive(pid))
        return true;
    ::kill(pid_t(pid), signo);
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (processAlive(pid) && !deadline.hasExpired())
        QTest::qWait(20);
    return !processAlive(pid);
}

QStringList deliveredPaths(const QByteArray &log)
{
    // The multiline option lets ^ match at the start of each log line; the path is everything up
    // to the next quote.
    static const QRegularExpression banner(
        QStringLiteral(R"re(^notification: title="Tolvaran" text="File Copied" path="([^"]*)")re"),
        QRegularExpression::MultilineOption);
    QStringList paths;
    auto matches = banner.globalMatch(QString::fromUtf8(log));
    while (matches.hasNext()) {
        const QString path = matches.next().captured(1);
        // Banners for a.pdf, b.pdf and again a.pdf give a.pdf and b.pdf.
        if (!paths.contains(path))
            paths << path;
    }
    return paths;
}

PrivateCups::PrivateCups()
{
    const QDir root(m_root.path());
    // The backend folder has to exist before start(), because addBackend() copies into it earlier.
    for (const char *folder : {"etc", "bin/backend", "spool", "cache", "state", "tmp", "log"})
        root.mkpath(QString::fromLatin1(folder));
    // Filters run as lp and must reach the job's files inside.
    QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                             | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // Filters as lp write their temporary files there (gstopdf for every PostScript job), as into /tmp.
    ::chmod(QFile::encodeName(root.filePath(QStringLiteral("tmp"))).constData(), 01777);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
}

PrivateCups::~PrivateCups()
{
    stopChild(m_daemon);
}

QString PrivateCups::cannotRun()
{
    if (::geteuid() != 0)
        return QStringLiteral("a private cupsd with a root backend needs root");
    for (const char *program : {"cupsd", "lpadmin", "lp", "lpstat"}) {
        // The second search is needed because /usr/sbin is not in everybody's PATH, and a search
        // with given folders looks only in those.
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()
            && QStandardPaths::findExecutable(QString::fromLatin1(program), {QStringLiteral("/usr/sbin")}).isEmpty())
            return QStringLiteral("%1 is not installed (packages cups, cups-client)").arg(QString::fromLatin1(program));
    }
    if (!QFileInfo(QStringLiteral("/usr/lib/cups/filter")).isDir())
        return QStringLiteral("/usr/lib/cups/filter is missing (package cups-filters)");
    return {};
}

bool PrivateCups::addBackend(const QString &name, const QString &program)
{
    const QString target = m_root.filePath(QStringLiteral("bin/backend/") + name);
    // QFile::copy() refuses an existing target. It has to be a copy and not a link, as the change
    // of owner and mode below would otherwise hit the original program.
    QFile::remove(target);
    if (!QFile::copy(program, target))
        return false;
    // CUPS runs a backend as root only when root owns it and nobody else may execute it.
    return ::chown(QFile::encodeName(target).constData(), 0, 0) == 0
        && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool PrivateCups::start(const QMap<QString, QString> &backendEnvironment)
{
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir system(QStringLiteral("/usr/lib/cups"));
    const QDir bin(m_root.filePath(QStringLiteral("bin")));
    // ServerBin will point to the private bin folder, so the system's CUPS programs are linked
    // into it. The backend folder is left out because it must be a real folder that can hold added
    // backends beside the system's.
    for (const QFileInfo &entry : system.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != QLatin1String("backend"))
            QFile::link(entry.absoluteFilePath(), bin.filePath(entry.fileName()));
    }
    for (const QFileInfo &entry : QDir(system.filePath(QStringLiteral("backend"))).entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = bin.filePath(QStringLiteral("backend/") + entry.fileName());
        // A backend added by the test wins over a system one of the same name.
        if (!QFileInfo::exists(target))
            QFile::link(entry.absoluteFilePath(), target);
    }

    const QString root = m_root.path();
    // MaxLogSize 0 turns log rotation off, so errorLog() stays one complete file. The policy asks
    // for no login, which lets lpadmin add queues without a password.
    const QByteArray daemonConfig = QStringLiteral("Listen %1\nBrowsing Off\nWebInterface No\nLogLevel info\n"
                                                   "MaxLogSize 0\n"
                                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                        .arg(socket())
                                        .toUtf8();
    // CUPS 2.4 takes SetEnv from cups-files.conf only.
    QString files = QStringLiteral("ServerRoot %1/etc\nServerBin %1/bin\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                   "StateDir %1/state\nTempDir %1/tmp\nAccessLog %1/log/access_log\n"
                                   "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n")
                        .arg(root);
    // Each pair becomes one line: the key A with the value b gives "SetEnv A b".
    for (auto it = backendEnvironment.cbegin(); it != backendEnvironment.cend(); ++it)
        files += QStringLiteral("SetEnv %1 %2\n").arg(it.key(), it.value());
    if (!writeFile(m_root.filePath(QStringLiteral("etc/cupsd.conf")), daemonConfig)
        || !writeFile(m_root.filePath(QStringLiteral("etc/cups-files.conf")), files.toUtf8())) {
        m_error = QStringLiteral("cannot write the cupsd configuration");
        return false;
    }
    QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"));
    if (cupsd.isEmpty())
        cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
    // The option -f keeps cupsd in the foreground as the child that QProcess watches and the
    // destructor stops.
    m_daemon.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), m_root.filePath(QStringLiteral("etc/cupsd.conf")),
                           QStringLiteral("-s"), m_root.filePath(QStringLiteral("etc/cups-files.conf"))});
    if (!m_daemon.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_daemon.errorString();
        return false;
    }
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        // The socket file may exist before cupsd answers, so lpstat has to succeed too; checking
        // the file first saves running lpstat in vain.
        if (QFileInfo::exists(socket()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}) == 0)
            return true;
        QTest::qWait(50);
    }
    QFile log(errorLog());
    // Joins the daemon's own output with the last 2000 bytes of its error log, where the cause of
    // a failed start is most likely to be.
    m_error = QStringLiteral("cupsd did not come up: ") + QString::fromLocal8Bit(m_daemon.readAll())
        + (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString());
    return false;
}

QProcessEnvironment PrivateCups::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), socket());
    return environment;
}

// A program that is not found leaves the path empty; the start then fails and the result is -1, as
// after a crash.
int PrivateCups::run(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setProcessEnvironment(environment());
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin")});
    client.start(path, arguments);
    const bool ended = client.waitForFinished(kRunTimeoutMs);
    if (output)
        *output = client.readAll();
    if (!ended) {
        stopChild(client);
        return -1;
    }
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

bool PrivateCups::addQueue(const QString &queue, const QString &deviceUri, const QString &ppd, const QString &info)
{
    // The place of -E matters: after -p it enables the queue and lets it accept jobs, while before
    // it lpadmin would take it as a request for encryption. With abort-job a failing backend ends
    // its job and does not stop the queue for the next ones.
    QStringList arguments = {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri,
                             QStringLiteral("-P"), ppd, QStringLiteral("-o"), QStringLiteral("printer-is-shared=false"),
                             QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job")};
    if (!info.isEmpty())
        arguments << QStringLiteral("-D") << info;
    QByteArray output;
    if (run(QStringLiteral("lpadmin"), arguments, &output) != 0) {
        m_error = QStringLiteral("lpadmin failed: ") + QString::fromLocal8Bit(output);
        return false;
    }
    return true;
}

int PrivateCups::print(const QString &queue, const QString &file, const QStringList &arguments) const
{
    QByteArray output;
    if (run(QStringLiteral("lp"), QStringList{QStringLiteral("-d"), queue} + arguments + QStringList{file}, &output) != 0)
        return 0;
    // "request id is <queue>-<id> (1 file(s))"
    static const QRegularExpression requestId(QStringLiteral(R"(request id is \S+-(\d+) )"));
    // The queue's name may hold hyphens itself: for "request id is a-b-17 (1 file(s))" the greedy
    // part takes "a-b" and the captured number is 17.
    const QRegularExpressionMatch match = requestId.match(QString::fromLocal8Bit(output));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool PrivateCups::jobEnded(const QString &queue, int jobId) const
{
    QByteArray output;
    // A failed query reads as "not ended", so a caller that polls goes on waiting.
    if (run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue}, &output) != 0)
        return false;
    // The blank at the end keeps job 1 apart from job 12: "office-1 " is no beginning of
    // "office-12 ".
    const QByteArray job = (queue + QLatin1Char('-') + QString::number(jobId) + QLatin1Char(' ')).toUtf8();
    const QList<QByteArray> lines = output.split('\n');
    return std::any_of(lines.cbegin(), lines.cend(), [&job](const QByteArray &line) { return line.startsWith(job); });
}
