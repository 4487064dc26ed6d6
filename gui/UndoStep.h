#pragma once

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{

/** Marks where one user gesture starts and ends in the undo history.

    The parameter tree takes parameter values into the undo history only when it flushes them, which
    it does on a timer. A gesture's last values could therefore still be waiting when the next gesture
    begins, and would then land in the next gesture's undo step. Both calls write every waiting value
    into the tree first, so each gesture's changes stay in its own step. */
struct UndoStep
{
    /** Writes waiting values into the current step, then starts a new one. */
    static void begin (core::StateManager& stateManager);

    /** Writes the values of the gesture that just ended into its step. */
    static void end (core::StateManager& stateManager);
};

} // namespace qv::gui
