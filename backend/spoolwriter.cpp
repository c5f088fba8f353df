/*
 * Copies a job into the spool under a hidden temporary name, writes its information file the same
 * way, and then renames both, so that no half-written job appears under a final name. A failure on
 * the way removes the temporary files and comes back as text in the outcome. The other half opens
 * and touches files in a folder that several users may write to, and accepts regular files alone.
 * The helpers report through errno, so it is saved wherever another call could overwrite it before
 * it is read.
 */
#include "spoolwriter.h"

#include "names.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvaran::backend {

namespace {

constexpr std::size_t chunkBytes = 256 * 1024;
// Bounds the search for a free name, so that a spool full of jobs with the same title ends in an
// error.
constexpr int maxAttempts = 1000;

std::string describe(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return "the disk is full (" + std::string(std::strerror(error)) + ")";
    return std::strerror(error);
}

// A hidden name nobody can guess, so that nothing waits there for us in a folder all may write to.
std::string temporaryName(std::string_view kind)
{
    // Eight bytes, the size of the seed copied over them when the kernel gives no random ones.
    // Either way O_EXCL in createTemporary notices a name that is taken.
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
        const auto seed = std::uint64_t(::getpid()) ^ (std::uint64_t(::time(nullptr)) << 20);
        std::memcpy(random, &seed, sizeof random);
    }
    // Two digits for each of 8 bytes plus the terminating zero: the last snprintf starts at 14 and
    // fills up to 16.
    char hex[17];
    for (std::size_t i = 0; i < sizeof random; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
    return std::string(".tolvaran-") + std::string(kind) + "-" + hex;
}

// O_EXCL makes the call fail rather than open something already there, and a taken name leads to a
// new one. name is set even when -1 is returned, so the caller has to clear it.
int createTemporary(int directory, std::string_view kind, std::string &name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = temporaryName(kind);
        const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// On false errno holds the reason. After a stop that is EINTR, which is why writeToSpool asks
// stopped() before describing the error.
bool writeAll(int fd, const char *data, std::size_t size, const std::function<bool()> &stopRequested)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            if (stopRequested && stopRequested())
                return false;
            continue;
        }
        if (written <= 0) {
            // A write of nothing sets no errno. Treating it as a full disk gives the message a
            // reason and keeps the loop from spinning.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool isPostScript(std::string_view head)
{
    // Some drivers put a PJL header or a ^D before the PostScript proper.
    if (!head.empty() && head.front() == '\x04')
        head.remove_prefix(1);
    return head.substr(0, 4) == "%!PS" || head.substr(0, 2) == "%!";
}

// Renames from to to unless to exists; errno EEXIST when it does.
bool renameNoReplace(int directory, const std::string &from, const std::string &to)
{
    // The kernel checks and renames in one step, so two jobs after the same name cannot overwrite
    // each other.
    if (::renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: look, then rename. A rival could only be another of
    // this account's own jobs, since others cannot replace its entries in the sticky spool.
    struct stat existing;
    // Not following links makes a dangling link count as a taken name too.
    if (::fstatat(directory, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(directory, from.c_str(), directory, to.c_str()) == 0;
}

// The data must reach the disk before the rename announces it. EINVAL means that this kind of file
// cannot be synced and is accepted. The descriptor is closed in either case, and the error of a
// failed sync survives the close.
bool finish(int fd)
{
    const bool synced = ::fdatasync(fd) == 0 || errno == EINVAL;
    const int savedError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced)
        errno = savedError;
    return synced && closed;
}

} // namespace

SpoolOutcome writeToSpool(int spoolDirectory, int input, std::uint64_t maxBytes, const SpoolNaming &naming,
                          const std::string &infoText, const std::function<bool()> &stopRequested)
{
    SpoolOutcome outcome;
    // A name that is not empty stands for a file cleanUp has to remove. Each must be cleared when
    // its file was not created or is gone, lest something else of that name be unlinked.
    std::string dataName;
    std::string infoName;
    const auto cleanUp = [&] {
        if (!dataName.empty())
            ::unlinkat(spoolDirectory, dataName.c_str(), 0);
        if (!infoName.empty())
            ::unlinkat(spoolDirectory, infoName.c_str(), 0);
    };
    // The argument is built before the call, so describe(errno) in it still sees the original
    // error and not one from unlinkat. Both directory and input stay open for the caller.
    const auto fail = [&](std::string why) {
        cleanUp();
        outcome.error = std::move(why);
        return outcome;
    };
    const auto stopped = [&] { return stopRequested && stopRequested(); };

    const int data = createTemporary(spoolDirectory, "job", dataName);
    if (data < 0) {
        dataName.clear();
        return fail("cannot create a file in the spool: " + describe(errno));
    }
    std::vector<char> buffer(chunkBytes);
    std::string head;
    std::uint64_t total = 0;
    for (;;) {
        // Asked once for each block; a read interrupted by a signal comes back here as well.
        if (stopped()) {
            ::close(data);
            return fail("the job was stopped");
        }
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(data);
            return fail("cannot read the job: " + describe(error));
        }
        if (got == 0)
            break;
        total += std::uint64_t(got);
        // Checked before the block is written, so the file does not grow past the limit. A job of
        // exactly maxBytes passes.
        if (total > maxBytes) {
            ::close(data);
            return fail("the job is larger than the limit of " + std::to_string(maxBytes) + " bytes");
        }
        // A pipe may deliver a few bytes at a time, so the 8 bytes isPostScript looks at are
        // gathered over several reads if need be.
        if (head.size() < 8)
            head.append(buffer.data(), std::min<std::size_t>(std::size_t(got), 8 - head.size()));
        if (!writeAll(data, buffer.data(), std::size_t(got), stopRequested)) {
            const int error = errno;
            ::close(data);
            return fail(stopped() ? "the job was stopped" : "cannot write the job: " + describe(error));
        }
    }
    if (!finish(data))
        return fail("cannot write the job: " + describe(errno));
    // runBackend compares the error with this very text to tell that the filters failed, so it
    // must be passed on unchanged.
    if (total == 0)
        return fail(emptyJobError);

    const int info = createTemporary(spoolDirectory, "info", infoName);
    if (info < 0) {
        infoName.clear();
        return fail("cannot create a file in the spool: " + describe(errno));
    }
    // With no stop function an interrupted write is simply repeated: from here on a job that has
    // been read in full is finished.
    if (!writeAll(info, infoText.data(), infoText.size(), {})) {
        const int error = errno;
        ::close(info);
        return fail("cannot write the information file: " + describe(error));
    }
    if (!finish(info))
        return fail("cannot write the information file: " + describe(errno));

    const std::string_view extension = isPostScript(head) ? ".ps" : ".pdf";
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const std::string name = naming.remote
            ? remoteJobFileName(naming.host, naming.jobId, naming.title, extension, attempt)
            : localJobFileName(naming.account, naming.title, extension, attempt);
        const std::string infoTarget = name + std::string(infoSuffix);
        // The information first: a job the application sees always has its information beside it.
        if (!renameNoReplace(spoolDirectory, infoName, infoTarget)) {
            // A refusal for lack of rights is treated like a taken name, and the next attempt
            // tries another one.
            if (errno == EEXIST || errno == EPERM || errno == EACCES)
                continue;
            return fail("cannot put the information file in place: " + describe(errno));
        }
        // This rename makes the job visible. Afterwards neither temporary name exists, so success
        // returns without cleanUp.
        if (renameNoReplace(spoolDirectory, dataName, name)) {
            outcome.written = true;
            outcome.fileName = name;
            outcome.bytes = total;
            return outcome;
        }
        // Saved because giving the information back may change errno. If that fails, the file is
        // removed under its target name and infoName cleared, and the job ends below, since it may
        // not appear without its information.
        const int error = errno;
        // A stale job of that name without information: give the information back and go on.
        if (::renameat(spoolDirectory, infoTarget.c_str(), spoolDirectory, infoName.c_str()) != 0) {
            ::unlinkat(spoolDirectory, infoTarget.c_str(), 0);
            infoName.clear();
        }
        if (error != EEXIST && error != EPERM && error != EACCES)
            return fail("cannot put the job in place: " + describe(error));
        if (infoName.empty())
            return fail("cannot put the job in place: the information file was lost");
    }
    return fail("no free name for the job in the spool");
}

int openSharedFile(int directory, const std::string &name, int access, mode_t createMode, std::string &error)
{
    // O_NOFOLLOW and O_NONBLOCK cover the moment between look and open: a link put there makes the
    // open fail, and a FIFO cannot block it.
    const int common = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Twice: a file made by someone else between our look and our create is then opened as theirs.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat seen;
        int fd = -1;
        if (::fstatat(directory, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(seen.st_mode)) {
                error = S_ISLNK(seen.st_mode) ? "a symbolic link, not followed" : "not a regular file";
                return -1;
            }
            // Without O_CREAT: where fs.protected_regular is on, creating over another user's file
            // in a sticky folder is refused even when the file itself is writable.
            fd = ::openat(directory, name.c_str(), access | common);
        } else if (errno == ENOENT) {
            fd = ::openat(directory, name.c_str(), access | O_CREAT | O_EXCL | common, createMode);
            if (fd < 0 && errno == EEXIST)
                continue;
        } else {
            error = std::strerror(errno);
            return -1;
        }
        if (fd < 0) {
            error = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
            return -1;
        }
        // The name may have come to mean something else since the look, so the file actually
        // opened is checked again. On success the descriptor belongs to the caller.
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            error = "not a regular file";
            return -1;
        }
        return fd;
    }
    error = "the file keeps changing";
    return -1;
}

// Setting both times to now needs no more than write access, so this also works on a trigger file
// that another account created.
bool touchFile(int directory, const std::string &name, std::string &error)
{
    const int fd = openSharedFile(directory, name, O_WRONLY, 0666, error);
    if (fd < 0)
        return false;
    struct stat status;
    bool touched = ::fstat(fd, &status) == 0;
    if (!touched)
        error = std::strerror(errno);
    else if (::futimens(fd, nullptr) != 0) {
        error = std::strerror(errno);
        touched = false;
    }
    // The umask cuts the mode given at creation: 0077 turns 0666 into 0600, and other accounts
    // could not touch the file any more. Changing it back is left to the owner, as others may not.
    if (touched && status.st_uid == ::geteuid() && (status.st_mode & 07777) != 0666)
        ::fchmod(fd, 0666);
    ::close(fd);
    return touched;
}

} // namespace tolvaran::backend
