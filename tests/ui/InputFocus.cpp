/*
 * Connects to the X server just long enough to ask it to focus one window, and waits for that
 * request to be processed.
 */
#include "InputFocus.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace lab::test
{
bool giveInputFocus (void* nativeWindow)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XSetInputFocus (display, static_cast<Window> (reinterpret_cast<std::uintptr_t> (nativeWindow)), RevertToParent,
                    CurrentTime);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace lab::test
