#pragma once

// Modal dialogs run nested event loops. While one is open, timers that start work of their own
// (the spool re-scans) hold back until it closes, as the desktop's modal run loops would make them.
class ModalSession
{
public:
    ModalSession() { ++depth(); }
    ~ModalSession() { --depth(); }
    ModalSession(const ModalSession &) = delete;
    ModalSession &operator=(const ModalSession &) = delete;

    // True while any modal dialog, question, prompt, panel or the chooser is open.
    static bool active() { return depth() > 0; }

private:
    static int &depth()
    {
        static int open = 0;
        return open;
    }
};
