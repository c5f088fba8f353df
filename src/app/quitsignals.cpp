/*
 * Turns SIGTERM and SIGINT into quitRequested emissions by way of a non-blocking pipe. The
 * constructor opens the pipe, watches its read end and then installs the handler; the destructor
 * undoes these steps in reverse. The pipe is global because a signal handler receives no object to
 * work on.
 */
#include "app/quitsignals.h"

#include "foundation/log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe the handler writes into. A signal handler can reach nothing else safely.
int signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int signo)
{
    // The signal may land between a failed call and the check of its errno, so write() must not
    // leave its own value there.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe already holds a pending quit: losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(int signo, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signo, &action, nullptr);
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        log_line(QStringLiteral("unable to watch for quit signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    setHandler(SIGTERM, onQuitSignal);
    setHandler(SIGINT, onQuitSignal);
}

QuitSignals::~QuitSignals()
{
    if (signalPipe[0] < 0)
        return;
    // The handlers go first: a signal arriving later must not write into a closed descriptor.
    setHandler(SIGTERM, SIG_DFL);
    setHandler(SIGINT, SIG_DFL);
    m_notifier.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitSignals::readSignals()
{
    unsigned char bytes[16];
    // Reads until the pipe is empty, when the non-blocking read returns -1 and ends the loop.
    for (;;) {
        const ssize_t count = ::read(signalPipe[0], bytes, sizeof bytes);
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            emit quitRequested(bytes[i]);
    }
}
