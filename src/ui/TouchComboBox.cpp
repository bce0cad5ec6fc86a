#include "ui/TouchComboBox.h"

namespace touchScroll
{
ComboBox::ComboBox()
    : juce::ComboBox (juce::String())
{
}

void ComboBox::mouseDown (const juce::MouseEvent& event)
{
    if (isTextEditable() || ! isInDragScrollViewport (*this, event))
    {
        deferred = false;
        dragged = false;
        juce::ComboBox::mouseDown (event);
        return;
    }
    deferred = true;
    dragged = false;
}

void ComboBox::mouseDrag (const juce::MouseEvent& event)
{
    if (! deferred)
    {
        juce::ComboBox::mouseDrag (event);
        return;
    }
    if (isBeyondTapSlop (event))
        dragged = true;
}

void ComboBox::mouseUp (const juce::MouseEvent& event)
{
    if (! deferred)
    {
        juce::ComboBox::mouseUp (event);
        return;
    }

    // The box's own open popup is the modal component while it shows; it does not block the
    // tap that closes it.
    const bool blocked = isCurrentlyBlockedByAnotherModalComponent() && ! isPopupActive();
    const bool tap = ! dragged && ! isBeyondTapSlop (event) && isEnabled() && ! blocked
                     && getLocalBounds().contains (event.getEventRelativeTo (this).getPosition());
    deferred = false;
    dragged = false;
    if (! tap)
        return;

    // The framework's press opens the popup from a posted message; a tap shows it at once.
    if (isPopupActive())
        hidePopup();
    else
        showPopup();
}
} // namespace touchScroll
