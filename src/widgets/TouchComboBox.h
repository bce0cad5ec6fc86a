#pragma once

#include "widgets/TouchGesture.h"

namespace touchScroll
{
// A combo box that, inside a viewport scrolling on drag, opens (or closes) its popup only on a
// tap released over it; an editable box and a box outside such viewports behave like the base.
class ComboBox : public juce::ComboBox
{
public:
    ComboBox();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    DeferredTap tap;
};
} // namespace touchScroll
