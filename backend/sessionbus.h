#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// What the backend asks of D-Bus: who sits at the machine, and to have the application open a file.

namespace tolvaran::backend {

// The user of the active session of seat0 as logind tells it on the system bus at that address
// (the default system bus when empty). Nullopt, with the reason in error, when logind cannot be
// asked, the seat has no active session, or that session is not a user's (a greeter, say).
std::optional<uid_t> activeSeatUser(const std::string &systemBusAddress, std::string &error);

// The session bus of the user: $TOLVARAN_SESSION_BUS_ADDRESS when set, else
// "unix:path=/run/user/<uid>/bus".
std::string sessionBusAddress(uid_t uid);

// Asks the application (org.freedesktop.Application.Open on com.mendrel.Tolvaran) over the bus at
// that address to open the path, letting the bus start it; waits at most timeoutMs for the answer.
// False, with the reason in error, when the bus cannot be reached or the call fails.
bool openWithApplication(const std::string &busAddress, const std::string &path, int timeoutMs, std::string &error);

} // namespace tolvaran::backend
