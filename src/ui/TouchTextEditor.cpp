/*
 * Lets a text field sit inside a viewport that scrolls by dragging. A press that may turn into a
 * scroll is held back as deferred, and mouseDrag and mouseUp consult that flag to choose between
 * the normal editor behaviour and waiting. Only a release that still counts as a tap gives the
 * editor its press and the keyboard focus.
 */
#include "ui/TouchTextEditor.h"

namespace touchScroll
{
TextEditor::TextEditor (const juce::String& name)
    : juce::TextEditor (name, 0)
{
    // Focus on a press is switched off so that a scroll starting on the field does not take it;
    // requestFocus asks for it explicitly.
    setMouseClickGrabsKeyboardFocus (false);
}

void TextEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.source.canHover() && ! isInDragScrollViewport (*this, event))
    {
        deferred = false;
        dragged = false;
        if (! hasKeyboardFocus (true) && ! isCurrentlyBlockedByAnotherModalComponent())
            requestFocus();
        juce::TextEditor::mouseDown (event);
        return;
    }

    // An editor that already has focus gets the press at once, so placing the caret and selecting
    // by dragging keep working.
    if (isReadOnly() || ! isEnabled() || hasKeyboardFocus (true))
    {
        deferred = false;
        dragged = false;
        juce::TextEditor::mouseDown (event);
        return;
    }
    deferred = true;
    dragged = false;
}

void TextEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (! deferred)
    {
        juce::TextEditor::mouseDrag (event);
        return;
    }
    if (isBeyondTapSlop (event))
        dragged = true;
}

void TextEditor::mouseUp (const juce::MouseEvent& event)
{
    if (! deferred)
    {
        juce::TextEditor::mouseUp (event);
        return;
    }

    const bool tap = ! dragged && ! isBeyondTapSlop (event) && isEnabled() && ! isReadOnly()
                     && ! isCurrentlyBlockedByAnotherModalComponent()
                     && getLocalBounds().contains (event.getEventRelativeTo (this).getPosition());
    deferred = false;
    dragged = false;
    if (! tap)
        return;

    // The editor has not seen this press yet, so the release event is replayed as both press and
    // release, which puts the caret where the tap ended.
    juce::TextEditor::mouseDown (event);
    juce::TextEditor::mouseUp (event);
    if (! hasKeyboardFocus (true))
        requestFocus();
}

void TextEditor::requestFocus()
{
    // JUCE asserts when focus is requested for a component that is neither showing nor on the
    // desktop.
    if (isShowing() || isOnDesktop())
        grabKeyboardFocus();
}
} // namespace touchScroll
