/*
 * Works from the current focus at the moment of each press and remembers nothing between presses.
 */
#include "widgets/OutsideTextDismissListener.h"

namespace touchScroll
{
OutsideTextDismissListener::OutsideTextDismissListener (juce::Component& watchedComponent)
    : watched (watchedComponent)
{
}

void OutsideTextDismissListener::mouseDown (const juce::MouseEvent& event)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return;
    // Focus held outside the watched component is not this listener's to take.
    if (focused != &watched && ! watched.isParentOf (focused))
        return;

    // A press on a component nested in the field counts as inside it.
    auto* pressed = event.originalComponent;
    if (pressed == focused || focused->isParentOf (pressed))
        return;

    if (auto* target = dynamic_cast<juce::TextInputTarget*> (focused))
        if (target->isTextInputActive())
            focused->giveAwayKeyboardFocus();
}
} // namespace touchScroll
