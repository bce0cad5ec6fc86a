/*
 * Sends a press either straight to the JUCE editor or into a pending tap. mouseDown picks the
 * route and leaves it in tap, which mouseDrag and mouseUp read, so on the waiting route the base
 * class sees no press until the release proves to be a tap.
 */
#include "widgets/TouchTextEditor.h"

namespace touchScroll
{
TextEditor::TextEditor (const juce::String& name)
    : juce::TextEditor (name, 0)
{
    setMouseClickGrabsKeyboardFocus (false);
}

void TextEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.source.canHover() && ! isInDragScrollViewport (*this, event))
    {
        tap.clear();
        if (! hasKeyboardFocus (true) && ! isCurrentlyBlockedByAnotherModalComponent())
            requestFocus();
        juce::TextEditor::mouseDown (event);
        return;
    }

    if (isReadOnly() || ! isEnabled() || hasKeyboardFocus (true))
    {
        tap.clear();
        juce::TextEditor::mouseDown (event);
        return;
    }
    tap.arm();
}

void TextEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (tap.isArmed())
        tap.drag (event);
    else
        juce::TextEditor::mouseDrag (event);
}

void TextEditor::mouseUp (const juce::MouseEvent& event)
{
    if (! tap.isArmed())
    {
        juce::TextEditor::mouseUp (event);
        return;
    }

    // Read here but applied only after release() has run, so a read-only or modally blocked editor
    // still ends the pending tap instead of staying armed.
    const bool blocked = isReadOnly() || isCurrentlyBlockedByAnotherModalComponent();
    if (! tap.release (*this, event) || blocked)
        return;

    // Replay the press at the tapped point, so the caret goes there.
    juce::TextEditor::mouseDown (event);
    juce::TextEditor::mouseUp (event);
    if (! hasKeyboardFocus (true))
        requestFocus();
}

void TextEditor::requestFocus()
{
    if (isShowing() || isOnDesktop())
        grabKeyboardFocus();
}
} // namespace touchScroll
