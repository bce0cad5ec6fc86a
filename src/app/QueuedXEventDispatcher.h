#pragma once

#include <juce_events/juce_events.h>

// Dispatches X events that already wait in Xlib's own queue, which JUCE's run loop overlooks.
// Lives on the message thread and only ever runs there (a juce::Timer).
//
// JUCE's Linux run loop hands X events to its windows only when the X connection's socket
// becomes readable. Any Xlib call on the message thread that reads from the socket (a repaint
// collecting its shared-memory completion, a property query) moves every event that has arrived
// meanwhile into Xlib's queue. When no X traffic follows, those events (a window close among
// them) wait there while the loop sleeps in poll: on an idle window, forever. This timer looks at
// Xlib's queue without touching the socket and lets JUCE's own handler dispatch what it holds.
class QueuedXEventDispatcher : private juce::Timer
{
public:
    QueuedXEventDispatcher();
    ~QueuedXEventDispatcher() override;

    // Dispatches the events waiting in Xlib's queue now; returns how many were waiting.
    int dispatchQueuedEvents();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (QueuedXEventDispatcher)
};
