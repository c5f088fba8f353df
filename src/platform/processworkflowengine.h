#pragma once

#include "platform/workflowengine.h"

// Workflows as programs: a workflow is an executable file "Name.workflow", or a folder
// "Name.workflow/" holding an executable "run". It runs as a child process (no shell) with the
// input paths as its arguments, in a fresh folder of the private temporary folder where its
// outputs may land, with TOLVARAN_RESOURCES set to the program's resources folder. It prints its
// result paths on standard output, one a line ("file://…" lines are file URLs, relative paths are
// relative to that folder); the result is the list of them. A non-zero exit is an error of the
// "workflow" domain with the exit status as code and the last line of standard error as text; a
// workflow without execute permission is refused (domain "com.apple.Automator", code −222).
//
// A run longer than the setting workflow_timeout (seconds; 300 when unset or not positive) is
// stopped: its whole process group gets SIGTERM, then SIGKILL after a grace period. Children a
// workflow leaves behind after a normal exit are not touched (a plug-in may open an application).
class ProcessWorkflowEngine final : public WorkflowEngine
{
public:
    // How much of each output stream is kept: the first bytes of standard output, the last of
    // standard error.
    static constexpr qsizetype outputLimit = 1024 * 1024;
    static constexpr qint64 defaultTimeoutSeconds = 300;
    static constexpr int terminateGraceMs = 3000;

    WorkflowResult run(const QString &workflowPath, const QStringList &inputPaths) override;
};
