#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// The account a job is written as, and becoming it.

namespace tolvaran::backend {

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The local account of that name from the password database; nullopt when there is none.
std::optional<Account> accountNamed(std::string_view name);
// The local account with that user id; nullopt when there is none.
std::optional<Account> accountWithUid(uid_t uid);

// Makes this process the account for good: its supplementary groups, group and user ids (real,
// effective and saved), then umask 0077. Needs root unless the process already is the account.
// False, with the reason in error, when any step fails or root could be regained.
bool becomeAccount(const Account &account, std::string &error);

} // namespace tolvaran::backend
