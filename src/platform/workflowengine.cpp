/*
 * Supplies the engine in use through one unowned pointer, with a built-in engine standing in while
 * it is null. Callers can therefore run a workflow without a null check and see a missing engine
 * as an ordinary Failure result.
 */
#include "platform/workflowengine.h"

namespace {

class NoWorkflowEngine : public WorkflowEngine
{
public:
    WorkflowResult run(const QString &workflowPath, const QStringList &) override
    {
        Error error;
        error.domain = workflow_errors::domain;
        error.code = workflow_errors::noEngine;
        error.description = QStringLiteral("no workflow engine is installed to run %1").arg(workflowPath);
        return WorkflowResult::failure(error);
    }
};

WorkflowEngine *installedEngine = nullptr;

} // namespace

WorkflowResult WorkflowResult::failure(const Error &error)
{
    // The value stays an invalid QVariant, as value() promises for failures.
    WorkflowResult result(Kind::Failure, QVariant());
    result.m_error = error;
    return result;
}

WorkflowEngine &workflowEngine()
{
    static NoWorkflowEngine none;
    return installedEngine ? *installedEngine : none;
}

void setWorkflowEngine(WorkflowEngine *engine)
{
    installedEngine = engine;
}
