#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace touchScroll
{
// Registered on a screen for all nested children: a press anywhere outside the focused editable
// text field inside that screen takes the field's keyboard focus away (closing an on-screen
// keyboard). Read-only text keeps its focus.
class OutsideTextDismissListener : public juce::MouseListener
{
public:
    explicit OutsideTextDismissListener (juce::Component& watchedComponent);

    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::Component& watched;
};
} // namespace touchScroll
