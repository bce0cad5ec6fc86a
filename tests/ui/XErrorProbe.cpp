#include "XErrorProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lab::test
{
bool causeHarmlessXError()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    constexpr Atom unknownAtom = 0x1fffffff;  // no server hands it out
    const unsigned char value[] = "x";
    XChangeProperty (display, DefaultRootWindow (display), unknownAtom, XA_STRING, 8, PropModeReplace, value, 1);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace lab::test
