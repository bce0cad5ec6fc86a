#pragma once

struct _XDisplay;

// What a plug-in whose toolkit is GDK does to the host's X error handling, for the test plug-ins:
// GDK replaces the process's X error handler with one that ends the process on the first error it
// did not expect (the toolkit catches the errors of its own requests where it expects them).
namespace zolv::testplugin
{
// Replaces the process's X error handler with one that ends the process on any error except those
// on the toolkit's own connection, when one is given.
void installExitingXErrorHandler (_XDisplay* toolkitConnection = nullptr);

// Causes one harmless X error (BadAtom from ChangeProperty) on a connection of its own and waits
// for the server's answer, so the process's handler has seen it on return.
void causeHarmlessXError();
} // namespace zolv::testplugin
