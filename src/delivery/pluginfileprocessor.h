#pragma once

#include "delivery/copyfileprocessor.h"

class WorkflowResult;

// Delivers into a plug-in workflow (config's "plugin_name"): the prepared file, or with
// "reuse_path" off a copy of it under the delivered name, is the workflow's input; its output is
// what the banner shows.
class PluginFileProcessor final : public CopyFileProcessor
{
    Q_OBJECT

public:
    explicit PluginFileProcessor(QObject *parent = nullptr);

    // Runs the workflow on the file; true, and the banner carrying the workflow's output, only when
    // the workflow ran to a good end. A missing plug-in is an alert, a failed run the workflow's
    // error; neither delivers.
    bool copyTempFile(const QString &preparedPath, const QString &targetPath) override;

    // The path a workflow's output names: a list's first element, a URL's path, a text; empty for
    // anything else.
    static QString resultPathOf(const WorkflowResult &result);
};
