#include "UndoStep.h"

#include "core/StateManager.h"

namespace qv::gui
{

namespace
{
void flushWaitingValues (core::StateManager& stateManager)
{
    // Copying the state makes the parameter tree write every changed parameter value first.
    (void) stateManager.apvts.copyState();
}
} // namespace

void UndoStep::begin (core::StateManager& stateManager)
{
    flushWaitingValues (stateManager);
    stateManager.beginNewTransaction();
}

void UndoStep::end (core::StateManager& stateManager)
{
    flushWaitingValues (stateManager);
}

} // namespace qv::gui
