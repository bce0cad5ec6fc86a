#pragma once

// The program's own X error handlers, and putting them back after a plug-in's toolkit replaced
// them (GDK installs handlers that end the process on the first X error).
namespace lab::xErrors
{
// Installs the program's handlers: an X error is logged on stderr and the program carries on, as
// JUCE's own handler does; the handler for a lost connection stays the one in place (JUCE's).
// Call once the windowing system is up.
void installHostHandlers();

// Puts the program's handlers back where anything replaced them, installing them first when
// installHostHandlers was never called. Returns true when a handler had been replaced. Called
// after a plug-in is loaded and after its editor opens; any thread.
bool restoreHostHandlers();

// X errors the program's handler has seen since the start.
int loggedErrorCount();

// Times restoreHostHandlers found the handlers replaced since the start.
int replacementCount();
} // namespace lab::xErrors
