#include "platform/sessionmonitor.h"

namespace {

// Without a way to tell, every session counts as active: jobs are better taken than left.
class AlwaysActiveSession : public SessionMonitor
{
public:
    bool isActiveSession() override { return true; }
};

SessionMonitor *installedMonitor = nullptr;

} // namespace

SessionMonitor &sessionMonitor()
{
    static AlwaysActiveSession always;
    return installedMonitor ? *installedMonitor : always;
}

void setSessionMonitor(SessionMonitor *monitor)
{
    installedMonitor = monitor;
}
