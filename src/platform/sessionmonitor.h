#pragma once

// Whether the user session that runs the program is the one in front of the user. Jobs are only
// taken in that session, so that a user switched out of the console does not take them.
class SessionMonitor
{
public:
    virtual ~SessionMonitor() = default;

    // True when our session is the active one of its seat and its login has completed; true as
    // well when this cannot be told (no session service, no session for us).
    virtual bool isActiveSession() = 0;
};

// The monitor in use: the one the application installed, else one that answers true.
SessionMonitor &sessionMonitor();
// Installs the monitor (not owned; it must outlive its use); null uninstalls it.
void setSessionMonitor(SessionMonitor *monitor);
