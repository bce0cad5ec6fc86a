#pragma once

#include "widgets/TouchGesture.h"

namespace touchScroll
{
// A framework button that, inside a viewport scrolling on drag, only clicks on a tap: a press
// shows the pressed state, a movement beyond the tap slop turns the gesture into a scroll and
// the button back to normal for good. Elsewhere it behaves exactly like its base.
template <class ButtonBase>
class Button : public ButtonBase
{
public:
    using ButtonBase::ButtonBase;

    void mouseDown (const juce::MouseEvent& event) override
    {
        deferred = isInDragScrollViewport (*this, event);
        cancelled = false;
        ButtonBase::mouseDown (event);
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (! deferred || (! cancelled && ! isBeyondTapSlop (event)))
        {
            ButtonBase::mouseDrag (event);
            return;
        }
        cancelled = true;
        this->setState (juce::Button::buttonNormal);
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        const bool scrolled = deferred && (cancelled || isBeyondTapSlop (event));
        deferred = false;
        cancelled = false;
        if (scrolled)
        {
            this->setState (juce::Button::buttonNormal);
            return;
        }
        ButtonBase::mouseUp (event);
    }

private:
    bool deferred = false;
    bool cancelled = false;
};
} // namespace touchScroll
