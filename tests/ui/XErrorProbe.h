#pragma once

// Causes one harmless X error (BadAtom from ChangeProperty) on a connection of its own and waits
// until the process's X error handler has seen it, as a plug-in's toolkit would.
namespace lab::test
{
// Returns false without a display.
bool causeHarmlessXError();
} // namespace lab::test
