/*
 * Turns one run by CUPS into one document in the spool. The arguments become a Job, the account it
 * belongs to is chosen, and a forked child that has become that account does the writing. The
 * child reports through a pipe as six lines of text, from which the parent works out the exit
 * code, the messages and the log line. The parent keeps root throughout; a process started without
 * root does the same work without forking. A SIGTERM sets one flag that the copying loop polls and
 * the waiting parent passes on.
 */
#include "backend.h"

#include "account.h"
#include "infofile.h"
#include "names.h"
#include "options.h"
#include "sessionbus.h"
#include "spoolwriter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvaran::backend {

namespace {

constexpr const char *defaultSharedDir = "/var/spool/tolvaran";
constexpr const char *defaultConfigFile = "/etc/tolvaran/backend.conf";
constexpr const char *spoolFolder = "tolvaran_spool";
constexpr const char *endTriggerName = ".tolvaran_trigger_file_end";
constexpr const char *logName = "tolvaran.log";
constexpr const char *destinationOption = "tolvaran-destination";
constexpr const char *hostOption = "job-originating-host-name";
// Compared before a read, not after it: a text of 65535 bytes still gets one more block, so it may
// end up to 4095 bytes longer than this.
constexpr std::size_t maxConfigBytes = 64 * 1024;
constexpr std::size_t maxJobIdDigits = 10;
// Long enough for the bus to start the application, short enough not to hold the queue for long.
constexpr int openTimeoutMs = 15000;

// Zero until a SIGTERM comes, then its number. A signal handler may portably write this type.
// After the fork parent and child have separate copies, so a signal to the parent has to be sent
// on to the child.
volatile std::sig_atomic_t stopSignal = 0;

void noteStop(int signo)
{
    stopSignal = signo;
}

void message(const char *level, const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", level, text.c_str());
    std::fflush(stderr);
}

// A variable that is set but empty counts as unset. The fallback must not be null, since a string
// is built from it.
std::string environment(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string sharedDirectory()
{
    std::string dir = environment("TOLVARAN_SHARED_DIR", defaultSharedDir);
    // "/srv/spool//" becomes "/srv/spool", so that names can be appended with one slash; the size
    // check keeps a lone "/" whole.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

BackendConfig loadConfig()
{
    const std::string path = environment("TOLVARAN_BACKEND_CONF", defaultConfigFile);
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO. The regular
    // file check below then leaves the text empty, which parses to the defaults.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            message("INFO", "cannot read " + path + " (" + std::strerror(errno) + "), using the defaults");
        return {};
    }
    std::string text;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char buffer[4096];
        ssize_t got = 0;
        while (text.size() < maxConfigBytes && (got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    std::string warnings;
    BackendConfig config = parseConfig(text, &warnings);
    std::size_t start = 0;
    while (start < warnings.size()) {
        const std::size_t end = warnings.find('\n', start);
        message("INFO", path + " " + warnings.substr(start, end - start));
        start = end == std::string::npos ? warnings.size() : end + 1;
    }
    return config;
}

// A remote job's id becomes part of its file name, so nothing but 1 to 10 digits may pass: "1234"
// does, while "", "-1" and "12/3" do not.
bool isJobId(std::string_view text)
{
    if (text.empty() || text.size() > maxJobIdDigits)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string timestamp()
{
    const std::time_t now = std::time(nullptr);
    struct tm local;
    char text[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// What the account's side of the work tells the side that started it.
struct Delivery {
    bool written = false;
    std::string fileName;
    std::uint64_t bytes = 0;
    std::string error;
    bool notified = false;
    std::string notice; // why the application was not asked, when it was not
};

// The order of the fields is shared with decode(), and each ends in a newline, even an empty one.
// A job of 2048 bytes gives "1", "a.pdf", "2048", "", "1", "". No field may contain a newline
// itself, or those after it would shift.
std::string encode(const Delivery &delivery)
{
    return std::string(delivery.written ? "1" : "0") + "\n" + delivery.fileName + "\n" + std::to_string(delivery.bytes)
        + "\n" + delivery.error + "\n" + (delivery.notified ? "1" : "0") + "\n" + delivery.notice + "\n";
}

// Fewer than six newlines mean that the child ended before its report was complete; the whole
// report is then dropped and the job counts as not written.
Delivery decode(const std::string &text)
{
    Delivery delivery;
    std::string fields[6];
    std::size_t start = 0;
    for (std::string &field : fields) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return Delivery{false, {}, 0, "the writing process ended without a report", false, {}};
        field = text.substr(start, end - start);
        start = end + 1;
    }
    delivery.written = fields[0] == "1";
    delivery.fileName = fields[1];
    delivery.bytes = std::strtoull(fields[2].c_str(), nullptr, 10);
    delivery.error = fields[3];
    delivery.notified = fields[4] == "1";
    delivery.notice = fields[5];
    return delivery;
}

// Filled in by runBackend before the fork, so the child starts with its own copy. The claimed user
// picks the account for a local job; for a remote one it is merely recorded.
struct Job {
    std::string jobId;
    std::string claimedUser;
    std::string host;
    bool remote = false;
    std::string title;
    std::string destination;
    int input = -1;
    std::uint64_t maxBytes = 0;
    std::string sharedDir;
};

// Runs as the account: writes the job, touches the trigger, asks the application.
Delivery deliver(const Job &job, const Account &account)
{
    Delivery delivery;
    std::string error;
    // Comes before the spool is opened, so that the kernel checks every later access against the
    // account's rights instead of root's.
    if (!becomeAccount(account, error)) {
        delivery.error = "cannot become " + account.name + ": " + error;
        return delivery;
    }
    const int shared = ::open(job.sharedDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Opened relative to the shared folder and without following a link in the last component. If
    // the shared folder could not be opened, this call is skipped and errno still holds that first
    // failure.
    const int spool = shared < 0 ? -1 : ::openat(shared, spoolFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (spool < 0) {
        delivery.error = "cannot open the spool " + job.sharedDir + "/" + spoolFolder + ": " + std::strerror(errno);
        if (shared >= 0)
            ::close(shared);
        return delivery;
    }
    SpoolNaming naming;
    naming.remote = job.remote;
    naming.account = account.name;
    naming.host = job.host;
    naming.jobId = job.jobId;
    naming.title = job.title;
    // For a remote job the information file names the client's user, although the spool file
    // belongs to the account of the person logged in here.
    const JobDescription description{job.title, job.remote ? job.claimedUser : account.name, job.host, job.destination,
                                     job.jobId};
    const SpoolOutcome outcome = writeToSpool(spool, job.input, job.maxBytes, naming, infoFileText(description),
                                              [] { return stopSignal != 0; });
    ::close(spool);
    delivery.written = outcome.written;
    delivery.fileName = outcome.fileName;
    delivery.bytes = outcome.bytes;
    delivery.error = outcome.error;
    if (!outcome.written) {
        ::close(shared);
        return delivery;
    }
    // The job is in the spool by now, so a failure from here on becomes a notice and leaves
    // written true. The text ends in "; " because a second notice may follow.
    if (!touchFile(shared, endTriggerName, error))
        delivery.notice = std::string("cannot touch the trigger file: ") + error + "; ";
    ::close(shared);
    const std::string trigger = job.sharedDir + "/" + endTriggerName;
    if (openWithApplication(sessionBusAddress(account.uid), trigger, openTimeoutMs, error))
        delivery.notified = true;
    else
        delivery.notice += "the application was not asked (" + error + "), the trigger file remains";
    return delivery;
}

// Runs deliver() in a child that becomes the account, so that root is never given up by the
// process CUPS watches and nothing the account can touch ever runs as root.
Delivery deliverAsAccount(const Job &job, const Account &account)
{
    // Without root no other account can be taken on, so a child would gain nothing; deliver()
    // still works when the process already is the account.
    if (::geteuid() != 0)
        return deliver(job, account);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return Delivery{false, {}, 0, std::string("pipe: ") + std::strerror(errno), false, {}};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return Delivery{false, {}, 0, std::string("fork: ") + std::strerror(errno), false, {}};
    }
    // The child leaves through _exit: it must not return into runBackend, which would log the job
    // twice, nor flush stdio buffers copied from the parent.
    if (child == 0) {
        ::close(channel[0]);
        const std::string report = encode(deliver(job, account));
        std::size_t sent = 0;
        // A pipe may take a part of the report at a time. If the parent is gone, the write fails
        // instead of killing the child, as SIGPIPE is ignored, and the loop ends.
        while (sent < report.size()) {
            const ssize_t written = ::write(channel[1], report.data() + sent, report.size() - sent);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            sent += std::size_t(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The write end has just been closed in the parent. While a copy stayed open here, the loop
    // below would never see the end of the pipe.
    std::string report;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        // An interrupted read is where the parent notices a SIGTERM and passes it on. It then
        // reads on, because the child still cleans up and reports how the job ended.
        if (got < 0 && errno == EINTR) {
            if (stopSignal)
                ::kill(child, SIGTERM);
            continue;
        }
        if (got <= 0)
            break;
        report.append(buffer, std::size_t(got));
    }
    ::close(channel[0]);
    // The child is reaped but its exit status is not consulted; decode() tells from the report
    // whether it finished.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        if (stopSignal)
            ::kill(child, SIGTERM);
    }
    return decode(report);
}

// Logging is best effort: no failure in here changes the result of the job.
void appendToLog(const std::string &sharedDir, const std::string &line)
{
    const int shared = ::open(sharedDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (shared < 0)
        return;
    // The shared folder is writable by all: only a plain file of its own is ever appended to.
    std::string error;
    const int fd = openSharedFile(shared, logName, O_WRONLY | O_APPEND, 0644, error);
    ::close(shared);
    if (fd < 0) {
        message("DEBUG", "cannot open the log: " + error);
        return;
    }
    struct stat status;
    // More than one link would mean that the file also has a name elsewhere, and a line appended
    // as root would change it there too. The checks use the open descriptor, so the name cannot
    // change hands in between.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1
        && (status.st_uid == ::geteuid() || status.st_uid == 0)) {
        // cupsd's umask of 077 would keep a log made here from every user's log window.
        if (status.st_uid == ::geteuid() && (status.st_mode & 07777) != 0644)
            ::fchmod(fd, 0644);
        // Built whole and written in one call, so that with O_APPEND the lines of two backends
        // running at once do not mix.
        const std::string text = timestamp() + " " + line + "\n";
        if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
            message("DEBUG", "the log line was not written in full");
    } else {
        message("DEBUG", "the log is not a plain file of root's, not written");
    }
    ::close(fd);
}

void listDevice()
{
    std::printf("direct tolvaran:/ \"Tolvaran\" \"Print to Tolvaran\" "
                "\"MFG:Tolvaran;MDL:Print to Tolvaran;CMD:PDF;CLS:PRINTER;DES:Print to Tolvaran;\"\n");
    std::fflush(stdout);
}

} // namespace

int runBackend(int argc, char **argv)
{
    if (argc == 1) {
        listDevice();
        return exitOk;
    }
    // argc counts the program's name: 6 means that the document comes on standard input, 7 that
    // argv[6] names its file.
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argc > 0 ? argv[0] : "tolvaran");
        return exitFailed;
    }

    struct sigaction action = {};
    // The flags stay zero, so SA_RESTART is off: a blocked read, write or waitpid returns with
    // EINTR and its loop gets to look at stopSignal.
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Job job;
    job.jobId = argv[1];
    job.claimedUser = argv[2];
    job.title = documentTitle(argv[3]);
    const JobOptions options = parseOptions(argv[5]);
    job.host = optionValue(options, hostOption).value_or("localhost");
    job.remote = !isLocalHost(job.host);
    if (job.host.empty())
        job.host = "localhost";
    job.destination = optionValue(options, destinationOption).value_or("");
    job.sharedDir = sharedDirectory();
    job.maxBytes = loadConfig().maxJobBytes;
    // User, host and job id come from outside and go into a one-line log entry, so control
    // characters are removed and the length is bounded. The title was cleaned above.
    const std::string who = cleanInfoValue(job.claimedUser, 64) + "@" + cleanInfoValue(job.host, 64);
    const std::string subject = "job " + cleanInfoValue(job.jobId, 16) + " from " + who + " \"" + job.title + "\"";

    // Needs subject, which is why the checks come after it is built. It returns the exit code, so
    // that a caller can report, log and leave in one statement.
    const auto refuse = [&](const std::string &why) {
        message("ERROR", why);
        appendToLog(job.sharedDir, subject + " failed: " + why);
        return exitFailed;
    };

    if (!isJobId(job.jobId))
        return refuse("the job id \"" + cleanInfoValue(job.jobId, 16) + "\" is not a number");

    std::optional<Account> account;
    if (!job.remote) {
        // Checked before the lookup, since the account's name later begins the name of the spool
        // file.
        if (isUsableAccountName(job.claimedUser))
            account = accountNamed(job.claimedUser);
        if (!account)
            return refuse("\"" + cleanInfoValue(job.claimedUser, 64) + "\" is not a local account");
    } else {
        // The name a remote client gives is its own claim: the job belongs to whoever sits here.
        std::string error;
        const std::optional<uid_t> uid = activeSeatUser({}, error);
        if (uid)
            account = accountWithUid(*uid);
        // uid outlives the lookup so that the message can tell a seat without a user from a user
        // id without an account.
        if (!account)
            return refuse("job from " + cleanInfoValue(job.host, 64) + " refused: nobody is logged in (" +
                          (uid ? "no account for uid " + std::to_string(*uid) : error) + ")");
    }

    job.input = STDIN_FILENO;
    if (argc == 7) {
        // Opened before the fork, with the rights this process was started with, as the account
        // itself may not be allowed to read the file. The child inherits the descriptor; O_CLOEXEC
        // acts at exec, not at fork.
        job.input = ::open(argv[6], O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (job.input < 0)
            return refuse(std::string("cannot open the job's file: ") + std::strerror(errno));
    }

    const Delivery delivery = deliverAsAccount(job, *account);
    if (argc == 7)
        ::close(job.input);
    // Data comes on standard input from CUPS's filters; none at all means they failed before us.
    if (!delivery.written && argc == 6 && delivery.error == emptyJobError)
        return refuse(delivery.error + ": CUPS's filters could not convert the document (its error log tells why)");
    if (!delivery.written)
        return refuse(delivery.error);

    std::string line = subject + " -> " + delivery.fileName + " (" + std::to_string(delivery.bytes) + " bytes, " +
                       account->name + ")";
    // Said where the user reads, lest the log window show a 2-page request as a plain success.
    const std::string unapplied = unappliedLayout(options, argv[4], environment("CONTENT_TYPE", ""));
    if (!unapplied.empty())
        line += "; passed on as printed, without " + cleanInfoValue(unapplied, 256);
    // A notice does not change the exit code: the document is in the spool, and a failure reported
    // here would make CUPS treat it as undelivered.
    if (!delivery.notice.empty()) {
        message("INFO", delivery.notice);
        line += "; " + delivery.notice;
    }
    appendToLog(job.sharedDir, line);
    message("INFO", "Printed to Tolvaran as " + delivery.fileName);
    return exitOk;
}

} // namespace tolvaran::backend
