#pragma once

#include "foundation/error.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

// The engine that runs workflows: filter and plug-in workflows are opaque documents that it runs
// with a list of input paths, returning the output of their last step or an error.

// Error domains and codes of workflow runs. A workflow's own failure carries its exit status
// (1–255) in the "workflow" domain; the engine's failures use the negative codes below.
namespace workflow_errors {
inline constexpr QLatin1String domain("workflow");
constexpr qint64 noEngine = -1;      // nothing installed to run workflows
constexpr qint64 notFound = -2;      // no workflow, or a folder without its program
constexpr qint64 failedToStart = -3; // the program could not be started
constexpr qint64 crashed = -4;       // ended by a signal
constexpr qint64 timedOut = -5;      // ran longer than allowed and was stopped
constexpr qint64 internal = -6;      // the engine itself failed (no working folder …)

// The engine's refusal to load an action that does not come with the system.
inline constexpr QLatin1String refusalDomain("com.apple.Automator");
constexpr qint64 refusalCode = -222;
} // namespace workflow_errors

// What a run gives back: an error, or the output of the workflow's last step in one of the kinds
// the runner reads.
class WorkflowResult
{
public:
    enum class Kind {
        Nothing,    // the workflow returned no output
        List,       // QVariantList of QString paths and/or QUrl file URLs
        Url,        // QUrl
        Text,       // QString
        Descriptor, // an event descriptor, already converted to an ordinary value (see below)
        Failure,    // error() tells what failed
    };

    WorkflowResult() = default;
    static WorkflowResult nothing() { return {}; }
    static WorkflowResult list(const QVariantList &items) { return WorkflowResult(Kind::List, items); }
    static WorkflowResult url(const QUrl &url) { return WorkflowResult(Kind::Url, url); }
    static WorkflowResult text(const QString &text) { return WorkflowResult(Kind::Text, text); }
    // An output that came as an event descriptor. The descriptor type arrives with the script
    // bridge; until then an engine hands over the descriptor's converted value (what
    // AppleEvent2Object gives) and this kind marks where it came from, since the runner reads a
    // descriptor by other rules than a plain list.
    static WorkflowResult descriptor(const QVariant &convertedValue) { return WorkflowResult(Kind::Descriptor, convertedValue); }
    static WorkflowResult failure(const Error &error);

    Kind kind() const { return m_kind; }
    bool isError() const { return m_kind == Kind::Failure; }
    // The output: QVariantList, QUrl, QString or the descriptor's value; invalid for Nothing and Failure.
    const QVariant &value() const { return m_value; }
    // The error of a failed run; an empty error otherwise.
    const Error &error() const { return m_error; }

private:
    WorkflowResult(Kind kind, const QVariant &value) : m_kind(kind), m_value(value) { }

    Kind m_kind = Kind::Nothing;
    QVariant m_value;
    Error m_error;
};

class WorkflowEngine
{
public:
    virtual ~WorkflowEngine() = default;

    // Runs the workflow stored at the path with the input paths, as stored (no variables set), and
    // waits for it to end. Never throws for a failing workflow: that is a Failure result.
    virtual WorkflowResult run(const QString &workflowPath, const QStringList &inputPaths) = 0;
};

// The engine in use: the one the application installed, else one whose runs all fail with a
// "workflow" error saying that no engine is installed.
WorkflowEngine &workflowEngine();
// Installs the engine (not owned; it must outlive its use); null uninstalls it.
void setWorkflowEngine(WorkflowEngine *engine);
