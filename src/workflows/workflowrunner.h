#pragma once

#include <QString>
#include <QUrl>

struct Error;

// Finding and running filter and plug-in workflows.

// The filter workflow of that name: the user's folder first, then the shipped filters; empty URL
// when neither exists.
QUrl filter_url(const QString &name);
// The plug-in workflow of that name: the user's plug-ins, then the shipped ones; a full path only
// when it is one of those workflows. Empty URL when none exists.
QUrl plugin_url(const QString &name);
// Runs the named filter on the file and returns the file it produced, or the given path itself
// when no filter applies or anything fails (the user is told why). Never empty for a given path.
QString execute_filter(const QString &path, const QString &filterName);
// Tells the user why a workflow run failed: the engine's refusal of an action from another maker
// is a question that can lead to the help page (the setting workflow_help_url); anything else is
// the error's alert.
void reportWorkflowError(const Error &error);
