#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

// Putting one job into the spool so that the application never sees half of it.

namespace tolvaran::backend {

// What names the job: for a local job the account, for a remote one the host and job id.
struct SpoolNaming {
    bool remote = false;
    std::string account; // local jobs
    std::string host;    // remote jobs
    std::string jobId;   // remote jobs
    std::string title;   // cleaned
};

// The error of a job without a byte of data.
inline constexpr const char *emptyJobError = "the job is empty";

struct SpoolOutcome {
    bool written = false;
    std::string fileName; // the job's name in the spool, once written
    std::uint64_t bytes = 0;
    std::string error; // why not, once not
};

// Copies everything from input into the spool folder (an open directory descriptor) as a job with
// its information file. Both are written under hidden temporary names, synced, then renamed into
// place, information file first, never over an existing entry (a taken name gets " (2)", " (3)"
// …). The extension is ".ps" for PostScript data, else ".pdf". Empty data, data over maxBytes, a
// write error (a full disk) or stopRequested() turning true fail the job and leave nothing behind.
SpoolOutcome writeToSpool(int spoolDirectory, int input, std::uint64_t maxBytes, const SpoolNaming &naming,
                          const std::string &infoText, const std::function<bool()> &stopRequested = {});

// Opens a file of the shared folder (an open directory descriptor): an existing one without
// O_CREAT, a missing one created new (O_EXCL, createMode); never through a link, never blocking,
// and only a regular file. The descriptor, or -1 with the reason in error.
int openSharedFile(int directory, const std::string &name, int access, mode_t createMode, std::string &error);

// Sets the access and modification times of the file in the folder to now, creating it (readable
// and writable by all, so that every user's job can touch it and every user's application can
// watch it) when it is missing; never follows a link and never opens anything but a regular file.
bool touchFile(int directory, const std::string &name, std::string &error);

} // namespace tolvaran::backend
