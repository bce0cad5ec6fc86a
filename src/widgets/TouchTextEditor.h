#pragma once

#include "widgets/TouchGesture.h"

namespace touchScroll
{
// A text editor that never takes keyboard focus by itself on a click. A mouse or pen press
// outside a viewport scrolling on drag asks for focus at once; a touch press anywhere, or any
// press inside such a viewport, waits for a tap and then replays it (caret at the tapped point)
// and asks for focus. Every focus request goes through requestFocus.
class TextEditor : public juce::TextEditor
{
public:
    explicit TextEditor (const juce::String& name = {});

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // Grabs keyboard focus when the editor is showing or is itself on the desktop.
    virtual void requestFocus();

private:
    DeferredTap tap;
};
} // namespace touchScroll
