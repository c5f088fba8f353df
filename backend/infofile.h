#pragma once

#include <string>

// The information file the application reads beside every job.

namespace tolvaran::backend {

struct JobDescription {
    std::string title;       // cleaned (cleanTitle)
    std::string user;        // the account, or for a remote job the name its client gave
    std::string host;        // where the job came from; "localhost" for this machine
    std::string destination; // the destination asked for; empty when none was
    std::string jobId;
};

// The file's text: TITLE, USER, HOST, NAME (only when a destination was asked for) and JOBID, one
// "KEY=value" line each, every value passed through cleanInfoValue. A value that is empty after
// cleaning is left out, since the reader skips such lines anyway.
std::string infoFileText(const JobDescription &job);

} // namespace tolvaran::backend
