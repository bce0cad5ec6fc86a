#pragma once

#include "widgets/LabColourScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A component that fills itself with one colour and can draw a one-pixel line along its top edge.
class PaintedPanel : public juce::Component
{
public:
    explicit PaintedPanel (juce::Colour fillColour = juce::Colour (lab::colours::screenBackground), bool drawTopLine = false);

    void paint (juce::Graphics& g) override;

    void setFill (juce::Colour colour);
    juce::Colour getFill() const noexcept { return fill; }
    bool hasTopLine() const noexcept { return topLine; }

private:
    juce::Colour fill;
    bool topLine;
};
