#include "widgets/TouchComboBox.h"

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
        tap.clear();
        juce::ComboBox::mouseDown (event);
        return;
    }
    tap.arm();
}

void ComboBox::mouseDrag (const juce::MouseEvent& event)
{
    if (tap.isArmed())
        tap.drag (event);
    else
        juce::ComboBox::mouseDrag (event);
}

void ComboBox::mouseUp (const juce::MouseEvent& event)
{
    if (! tap.isArmed())
    {
        juce::ComboBox::mouseUp (event);
        return;
    }

    // The box's own open popup is the modal component while it shows; it does not block the
    // tap that closes it.
    const bool blocked = isCurrentlyBlockedByAnotherModalComponent() && ! isPopupActive();
    if (! tap.release (*this, event) || blocked)
        return;

    // The framework's press opens the popup from a posted message; a tap shows it at once.
    if (isPopupActive())
        hidePopup();
    else
        showPopup();
}
} // namespace touchScroll
