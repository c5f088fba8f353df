/*
 * Builds the information text by passing each job value through one lambda, which cleans it and
 * appends its line.
 */
#include "infofile.h"

#include "names.h"

#include <string_view>

namespace tolvaran::backend {

std::string infoFileText(const JobDescription &job)
{
    std::string text;
    const auto line = [&text](std::string_view key, std::string_view raw) {
        // Emptiness is tested after cleaning, so a destination of nothing but spaces leaves no
        // NAME line.
        const std::string value = cleanInfoValue(raw);
        if (!value.empty())
            text.append(key).append("=").append(value).append("\n");
    };
    line("TITLE", job.title);
    line("USER", job.user);
    line("HOST", job.host);
    line("NAME", job.destination);
    line("JOBID", job.jobId);
    return text;
}

} // namespace tolvaran::backend
