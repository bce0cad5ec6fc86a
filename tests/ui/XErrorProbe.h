#pragma once

// Causes one harmless X error (BadAtom from ChangeProperty) on a connection of its own and waits
// until the process's X error handler has seen it, as a plug-in's toolkit would; and replaces the
// process's X error handlers with the probe's own, as a toolkit does when it starts.
namespace lab::test
{
// Returns false without a display.
bool causeHarmlessXError();

// Replaces the X error handler, the handler for a lost connection, or both, with the probe's: its
// error handler ignores the errors it is given, its handler for a lost connection ends the process.
void replaceXErrorHandlers (bool errorHandler, bool ioErrorHandler);

// Whether the probe's handler of each kind is the one in place (read by swapping it out and back).
bool probeErrorHandlerInPlace();
bool probeIOErrorHandlerInPlace();
} // namespace lab::test
