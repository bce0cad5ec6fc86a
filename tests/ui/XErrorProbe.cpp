/*
 * Provokes an X error on a private connection and swaps the process-wide Xlib handlers. Handlers
 * belong to the process and not to a connection, so an error caused here reaches whichever handler
 * is installed at that moment.
 */
#include "XErrorProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace lab::test
{
namespace
{
int probeErrorHandler (Display*, XErrorEvent*)
{
    // Xlib ignores the returned value; returning at all lets the process go on.
    return 0;
}

int probeIOErrorHandler (Display*)
{
    // Ends at once with status 4, skipping exit handlers and static destructors.
    std::_Exit (4);
}
} // namespace

bool causeHarmlessXError()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    constexpr Atom unknownAtom = 0x1fffffff;  // no server hands it out
    const unsigned char value[] = "x";
    XChangeProperty (display, DefaultRootWindow (display), unknownAtom, XA_STRING, 8, PropModeReplace, value, 1);
    // Requests are buffered and errors arrive later; this waits for the server's answer.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

void replaceXErrorHandlers (bool errorHandler, bool ioErrorHandler)
{
    if (errorHandler)
        XSetErrorHandler (probeErrorHandler);
    if (ioErrorHandler)
        XSetIOErrorHandler (probeIOErrorHandler);
}

bool probeErrorHandlerInPlace()
{
    // Xlib reveals the current handler only when it is replaced; null installs the default until
    // the next line.
    const auto inPlace = XSetErrorHandler (nullptr);
    XSetErrorHandler (inPlace);
    return inPlace == probeErrorHandler;
}

bool probeIOErrorHandlerInPlace()
{
    const auto inPlace = XSetIOErrorHandler (nullptr);
    XSetIOErrorHandler (inPlace);
    return inPlace == probeIOErrorHandler;
}
} // namespace lab::test
