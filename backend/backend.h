#pragma once

// The backend program as a whole, as CUPS runs it (backend(7)).

namespace tolvaran::backend {

// The exit codes CUPS understands (cups/backend.h).
enum ExitCode : int {
    exitOk = 0,
    exitFailed = 1,
    exitAuthRequired = 2,
    exitHold = 3,
    exitStop = 4,
    exitCancel = 5,
    exitRetry = 6,
    exitRetryCurrent = 7,
};

// With no arguments, lists the device on standard output. With "job user title copies options
// [file]", writes the job (the file, else standard input) into the spool as the account it belongs
// to, touches the trigger file, logs one line and asks the user's application to open the trigger
// file. Messages go to standard error with the prefixes CUPS reads; the result is an ExitCode.
int runBackend(int argc, char **argv);

} // namespace tolvaran::backend
