#pragma once

struct _XDisplay;

// What a plug-in whose toolkit is GDK does to the host's X error handling, for the test plug-ins:
// when GTK starts, GDK replaces the process's X error handler with one that ends the process on
// the first error it did not expect, on any connection, the host's included (the toolkit catches
// the errors it expects between gdk_error_trap_push and gdk_error_trap_pop, which put back the
// handler that was in place).
namespace zolv::testplugin
{
// Replaces the process's X error handler with one that ends the process on any error except those
// on the toolkit's own connection, when one is given.
// Each call counts: the library exports the count as `int zolv_test_exiting_handler_installs()`
// (C linkage), so a test can look it up in the loaded plug-in and know the handler was replaced.
void installExitingXErrorHandler (_XDisplay* toolkitConnection = nullptr);

// Causes one harmless X error (BadAtom from ChangeProperty) on a connection of its own and waits
// for the server's answer, so the process's handler has seen it on return.
void causeHarmlessXError();
} // namespace zolv::testplugin
