// JUCE's X11 declarations (the display, its lock and Xlib's entry points) come with this switch;
// it must be set before any JUCE GUI header is seen.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "app/QueuedXEventDispatcher.h"

namespace
{
// Often enough that a waiting event is not noticed as a delay; the check itself reads no socket.
constexpr int checkIntervalMs = 20;
}

QueuedXEventDispatcher::QueuedXEventDispatcher()
{
    startTimer (checkIntervalMs);
}

QueuedXEventDispatcher::~QueuedXEventDispatcher()
{
    stopTimer();
}

int QueuedXEventDispatcher::dispatchQueuedEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return 0;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    int waiting = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11->xEventsQueued (display, QueuedAlready);
        connection = x11->xConnectionNumber (display);
    }
    // JUCE's handler for the connection reads every event Xlib holds, then returns.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return waiting;
}

void QueuedXEventDispatcher::timerCallback()
{
    dispatchQueuedEvents();
}
