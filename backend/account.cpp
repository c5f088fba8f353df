/*
 * Turns password database entries into Account values and switches the process to one of them.
 * Both lookups share one template that owns the buffer and retries, each supplying just its own
 * query. becomeAccount takes an Account from either and reports failures through errno text.
 */
#include "account.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvaran::backend {

namespace {

template<typename Lookup>
std::optional<Account> lookUp(Lookup lookup)
{
    // sysconf gives -1 when the system names no size; 16384 bytes then serve as the start.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd *found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: the buffer doubles, 16384 to 32768 and so on, until
        // it reaches 1 MiB.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            return std::nullopt;
        // The strings of the entry lie in buffer, so the name must be copied into the Account
        // before it goes.
        return Account{found->pw_name, found->pw_uid, found->pw_gid};
    }
}

} // namespace

std::optional<Account> accountNamed(std::string_view name)
{
    const std::string key(name);
    if (key.empty() || key.find('\0') != std::string::npos)
        return std::nullopt;
    return lookUp([&key](struct passwd *entry, char *buffer, std::size_t size, struct passwd **found) {
        return ::getpwnam_r(key.c_str(), entry, buffer, size, found);
    });
}

std::optional<Account> accountWithUid(uid_t uid)
{
    return lookUp([uid](struct passwd *entry, char *buffer, std::size_t size, struct passwd **found) {
        return ::getpwuid_r(uid, entry, buffer, size, found);
    });
}

bool becomeAccount(const Account &account, std::string &error)
{
    const auto fail = [&error](const char *step) {
        error = std::string(step) + ": " + std::strerror(errno);
        return false;
    };
    if (::geteuid() == 0) {
        int count = 64;
        std::vector<gid_t> groups(64);
        // With more than 64 groups the call fails and leaves the needed number in count, which
        // sizes the second try.
        if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0) {
            groups.resize(std::size_t(count));
            if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0)
                return fail("getgrouplist");
        }
        groups.resize(std::size_t(count));
        if (::setgroups(groups.size(), groups.data()) != 0)
            return fail("setgroups");
        if (::setresgid(account.gid, account.gid, account.gid) != 0)
            return fail("setresgid");
        // The user id goes last: once root is gone, setgroups and setresgid would be refused.
        if (::setresuid(account.uid, account.uid, account.uid) != 0)
            return fail("setresuid");
    } else if (::geteuid() != account.uid || ::getuid() != account.uid) {
        errno = EPERM;
        return fail("not root and not the account");
    }
    if (account.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) {
        error = "root could be regained";
        return false;
    }
    ::umask(0077);
    return true;
}

} // namespace tolvaran::backend
