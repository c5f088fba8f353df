#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QMap>

#include <memory>

// A throwaway world for the real program: a private session bus (whose service folder can start
// the program on demand), a shared folder with its spool, a home with its Desktop, and private XDG
// folders. Everything it starts is killed when it goes.
class E2EWorld
{
public:
    E2EWorld();
    ~E2EWorld();
    E2EWorld(const E2EWorld &) = delete;
    E2EWorld &operator=(const E2EWorld &) = delete;

    // Starts the bus; false (with the reason in error()) when it did not come up.
    bool startBus();
    QString error() const { return m_error; }

    QString busAddress() const;
    // A connection of the test's own to the private bus.
    QDBusConnection bus() const;
    // The environment every program of this world runs with: headless, on the private bus (as its
    // session bus and as the system bus, where there is then no logind), with the folders here.
    QProcessEnvironment environment() const;
    // Programs of this world run on that X display instead of headless.
    void setDisplay(const QString &display) { m_display = display; }
    // Programs of this world find the print driver installed under that folder (install.sh's DESTDIR).
    void setDriverRoot(const QString &root) { m_driverRoot = root; }

    QString sharedDir() const { return m_root.filePath(QStringLiteral("shared")); }
    QString spoolDir() const { return m_root.filePath(QStringLiteral("shared/tolvaran_spool")); }
    QString endTrigger() const { return m_root.filePath(QStringLiteral("shared/.tolvaran_trigger_file_end")); }
    QString desktopDir() const { return m_root.filePath(QStringLiteral("home/Desktop")); }
    QString failedJobsDir() const { return m_root.filePath(QStringLiteral("data/Tolvaran/Failed Jobs")); }
    // The settings store's file (whatever ending the store gives it); empty while there is none.
    QString settingsFile() const;
    QString serviceDir() const { return m_root.filePath(QStringLiteral("services")); }

    // Writes a job and, when info is not null, its information file into the spool.
    bool writeJob(const QString &name, const QByteArray &info = QByteArray()) const;
    // The spool's entries, sorted.
    QStringList spoolEntries() const;
    // The Desktop's files, sorted.
    QStringList delivered() const;

    // Starts the running instance (--agent unless other arguments are given) and waits until it
    // owns its bus name.
    bool startInstance(const QStringList &arguments = {QStringLiteral("--agent")});
    QProcess &instance() { return m_instance; }
    // Everything the instance wrote so far (standard output and error together).
    QByteArray instanceLog();

    // Runs the program once more to the end: its exit status, or -1 when it did not end in time.
    int runProgram(const QStringList &arguments, QByteArray *output = nullptr,
                   const QProcessEnvironment &environment = QProcessEnvironment());
    // Calls a method of the running program's application interface and waits for the answer.
    QDBusMessage callApplication(const QString &method, const QVariantList &arguments) const;

    // True when some process owns the program's bus name.
    bool instanceOwnsName() const;
    // The process id of the name's owner; 0 when nobody owns it.
    qint64 nameOwnerPid() const;
    // Installs the program's service file, so the bus can start the program on demand.
    bool installServiceFile() const;

    // Stops a process the bus started by the signal and waits until it is gone.
    static bool stopProcess(qint64 pid, int signo);
    // Ends the test's instance the normal way (SIGTERM), and one a command or the bus started:
    // what went wrong (no normal exit with 0, a sanitizer's report in the log), empty when nothing.
    QString finishInstances();

private:
    QTemporaryDir m_root;
    QProcess m_daemon;
    QProcess m_instance;
    QByteArray m_instanceLog;
    QString m_error;
    QString m_connectionName;
    QString m_display;
    QString m_driverRoot;
};

// The log lines of delivered files ("File Copied" banners), their paths in order, each once.
QStringList deliveredPaths(const QByteArray &log);

// A cupsd of its own, as root: its configuration, spool, logs and socket in a temporary folder, its
// programs those of the system's CUPS plus the backends given, run as CUPS runs an installed one.
// Clients reach it with CUPS_SERVER (environment()). Stopped when it goes.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Why the private cupsd cannot run here; empty when it can (root, cupsd and lpadmin installed).
    static QString cannotRun();

    // Adds a backend program under that name (copied root-owned, mode 0700) before start().
    bool addBackend(const QString &name, const QString &program);
    // Starts cupsd with the environment variables given to every backend and filter; false (with
    // the reason in error()) when it did not come up.
    bool start(const QMap<QString, QString> &backendEnvironment = {});
    QString error() const { return m_error; }

    QString folder() const { return m_root.path(); }
    QString socket() const { return m_root.filePath(QStringLiteral("cups.sock")); }
    QString errorLog() const { return m_root.filePath(QStringLiteral("log/error_log")); }
    // The system's environment with CUPS_SERVER naming this cupsd.
    QProcessEnvironment environment() const;

    // Runs a CUPS client program (lp, lpadmin, lpstat …) against this cupsd to the end: its exit
    // status, or -1 when it did not end in time.
    int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    // Adds an enabled queue that aborts the jobs its backend fails.
    bool addQueue(const QString &queue, const QString &deviceUri, const QString &ppd, const QString &info = {});
    // Prints the file to the queue with lp and the further lp arguments given: the job id, or 0
    // when lp refused it.
    int print(const QString &queue, const QString &file, const QStringList &arguments = {}) const;
    // True when the job has reached its end (completed, cancelled or aborted).
    bool jobEnded(const QString &queue, int jobId) const;

private:
    QTemporaryDir m_root;
    QProcess m_daemon;
    QString m_error;
};
