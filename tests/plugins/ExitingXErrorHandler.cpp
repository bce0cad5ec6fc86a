/*
 * Installs a process-wide X error handler that ends the process, and can provoke an X error that
 * reaches whichever handler is in place. The install stores the connection to ignore before it
 * sets the handler, which reads it at each error.
 */
#include "ExitingXErrorHandler.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zolv::testplugin
{
namespace
{
Display* ownConnection = nullptr;
std::atomic<int> installs { 0 };

int endTheProcess (Display* display, XErrorEvent* event)
{
    // Without a toolkit connection this pointer is null and matches no open display, so no
    // connection is exempt.
    if (display == ownConnection)
        return 0;
    std::fprintf (stderr, "ZOLV test plug-in: X error %d ended the process\n", (int) event->error_code);
    // _Exit does not promise to flush streams, so the message is pushed out first.
    std::fflush (stderr);
    std::_Exit (1);
}

// An atom no server hands out, so ChangeProperty answers BadAtom.
constexpr Atom unknownAtom = 0x1fffffff;
} // namespace

void installExitingXErrorHandler (Display* toolkitConnection)
{
    ownConnection = toolkitConnection;
    XSetErrorHandler (endTheProcess);
    ++installs;
}

void causeHarmlessXError()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const unsigned char value[] = "x";
    XChangeProperty (display, DefaultRootWindow (display), unknownAtom, XA_STRING, 8, PropModeReplace, value, 1);
    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace zolv::testplugin

extern "C" __attribute__ ((visibility ("default"))) int zolv_test_exiting_handler_installs()
{
    return zolv::testplugin::installs.load();
}
