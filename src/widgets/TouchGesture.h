#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace touchScroll
{
// True when a press on the component should wait for a tap: the first viewport above it scrolls
// on drag for this event's input source. A component that ignores viewport drags ends the walk
// (itself included) with false.
bool isInDragScrollViewport (const juce::Component& component, const juce::MouseEvent& event);

// The same walk for a source that can or cannot hover (mouse and pen hover, touch does not).
bool isInDragScrollViewport (const juce::Component& component, bool sourceCanHover);

// True once the gesture has moved more than 8 whole pixels from where it started; exactly 8
// pixels is still a tap.
bool isBeyondTapSlop (const juce::MouseEvent& event);

// A press that waits for a tap: armed by the press, spoilt for good by a movement beyond the tap
// slop, and ended by the release.
class DeferredTap
{
public:
    void arm() noexcept { deferred = true; dragged = false; }
    void clear() noexcept { deferred = false; dragged = false; }
    bool isArmed() const noexcept { return deferred; }

    void drag (const juce::MouseEvent& event);

    // Ends the gesture: true for a tap, that is no movement beyond the slop, on an enabled
    // component and released inside it.
    bool release (const juce::Component& component, const juce::MouseEvent& event);

private:
    bool deferred = false;
    bool dragged = false;
};
} // namespace touchScroll
