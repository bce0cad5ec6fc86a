// JUCE's X11 declarations (Xlib's entry points, loaded with the library JUCE uses) come with this
// switch; it must be set before any JUCE GUI header is seen.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/XErrorHandlers.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace lab::xErrors
{
namespace
{
// A plug-in that keeps causing errors should not flood the log.
constexpr int loggedErrorLimit = 20;

std::atomic<int> errorCount { 0 };
std::atomic<int> replacements { 0 };
std::mutex handlerMutex;
bool installed = false;
XIOErrorHandler hostIOHandler = nullptr;

int logAndCarryOn (::Display* display, XErrorEvent* event)
{
    const auto count = ++errorCount;
    if (count > loggedErrorLimit)
        return 0;
    char text[128] = {};
    char request[128] = {};
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xGetErrorText (display, event->error_code, text, (int) sizeof (text));
    x11->xGetErrorDatabaseText (display, "XRequest", juce::String ((int) event->request_code).toRawUTF8(), "unknown request",
                                request, (int) sizeof (request));
    std::fprintf (stderr, "X error (ignored): %s, request %d (%s)%s\n", text, (int) event->request_code, request,
                  count == loggedErrorLimit ? "; further X errors are not logged" : "");
    return 0;
}

// Sets both handlers; returns true when either one in place was not the program's.
bool setHostHandlers()
{
    auto* x11 = juce::X11Symbols::getInstance();
    const auto previousError = x11->xSetErrorHandler (logAndCarryOn);
    const auto previousIO = x11->xSetIOErrorHandler (hostIOHandler);
    return previousError != logAndCarryOn || previousIO != hostIOHandler;
}
} // namespace

void installHostHandlers()
{
    const std::lock_guard<std::mutex> lock (handlerMutex);
    if (installed)
    {
        setHostHandlers();
        return;
    }
    auto* x11 = juce::X11Symbols::getInstance();
    // Xlib has no query: swapping in the default hands back the handler in place.
    hostIOHandler = x11->xSetIOErrorHandler (nullptr);
    x11->xSetIOErrorHandler (hostIOHandler);
    x11->xSetErrorHandler (logAndCarryOn);
    installed = true;
}

bool restoreHostHandlers()
{
    {
        const std::lock_guard<std::mutex> lock (handlerMutex);
        if (installed)
        {
            const bool replaced = setHostHandlers();
            if (replaced)
            {
                ++replacements;
                std::fprintf (stderr, "A plug-in replaced the program's X error handlers; they are put back\n");
            }
            return replaced;
        }
    }
    installHostHandlers();
    return true;
}

int loggedErrorCount()
{
    return errorCount.load();
}

int replacementCount()
{
    return replacements.load();
}
} // namespace lab::xErrors
