/*
 * Tells a tap from a scroll drag for controls inside scrolling viewports.
 */
#include "widgets/TouchGesture.h"

namespace touchScroll
{
bool isInDragScrollViewport (const juce::Component& component, const juce::MouseEvent& event)
{
    return isInDragScrollViewport (component, event.source.canHover());
}

bool isInDragScrollViewport (const juce::Component& component, bool sourceCanHover)
{
    // The walk starts at the component itself and ends at the nearest viewport, so outer viewports
    // have no say. The ignore flag is tested first, so a flagged viewport counts as not scrolling.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (c->getViewportIgnoreDragFlag())
            return false;
        if (auto* viewport = dynamic_cast<const juce::Viewport*> (c))
        {
            switch (viewport->getScrollOnDragMode())
            {
                case juce::Viewport::ScrollOnDragMode::all: return true;
                case juce::Viewport::ScrollOnDragMode::nonHover: return ! sourceCanHover;
                case juce::Viewport::ScrollOnDragMode::never: return false;
            }
            return false;
        }
    }
    return false;
}

bool isBeyondTapSlop (const juce::MouseEvent& event)
{
    // An offset of (6, 5) is 7.8 pixels and still a tap; (6, 6) is 8.5 and is not.
    return event.getOffsetFromDragStart().toDouble().getDistanceFromOrigin() > 8.0;
}

void DeferredTap::drag (const juce::MouseEvent& event)
{
    // The flag stays set when the pointer returns, so dragging away and back is no tap.
    if (isBeyondTapSlop (event))
        dragged = true;
}

bool DeferredTap::release (const juce::Component& component, const juce::MouseEvent& event)
{
    // The position is relative to the event's component, so it is converted before the bounds
    // test.
    const bool tap = ! dragged && ! isBeyondTapSlop (event) && component.isEnabled()
                     && component.getLocalBounds().contains (component.getLocalPoint (event.eventComponent, event.getPosition()));
    clear();
    return tap;
}
} // namespace touchScroll
