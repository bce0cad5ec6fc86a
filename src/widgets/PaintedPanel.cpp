/*
 * Paints a flat background that takes no keyboard focus.
 */
#include "widgets/PaintedPanel.h"

#include "widgets/LabColourScheme.h"

PaintedPanel::PaintedPanel (juce::Colour fillColour, bool drawTopLine)
    : fill (fillColour), topLine (drawTopLine)
{
    // Opaque lets JUCE skip painting what lies behind, so paint() must cover the whole area and
    // the fill needs full alpha.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void PaintedPanel::paint (juce::Graphics& g)
{
    g.fillAll (fill);
    if (topLine)
    {
        g.setColour (juce::Colour (lab::colours::outline).withAlpha (0.55f));
        g.fillRect (0, 0, getWidth(), 1);
    }
}

void PaintedPanel::setFill (juce::Colour colour)
{
    fill = colour;
    repaint();
}
