/*
 * Draws the play-cursor marker and normalises the cursor positions that viewers store.
 */
#include "viewers/CursorMarker.h"

#include "widgets/LabColourScheme.h"

#include <cmath>

namespace lab
{
void drawCursorMarker (juce::Graphics& g, float x, float top, float bottom)
{
    if (! std::isfinite (x) || ! std::isfinite (top) || ! std::isfinite (bottom) || top >= bottom)
        return;

    const juce::Colour halo (colours::cursorHalo);
    const juce::Colour light (colours::text);

    // The wider halo goes first, leaving a dark edge of 1 pixel on each side of the 1.6 pixel
    // line.
    g.setColour (halo.withAlpha (0.7f));
    g.drawLine (x, top, x, bottom, 3.6f);
    g.setColour (light.withAlpha (0.95f));
    g.drawLine (x, top, x, bottom, 1.6f);

    juce::Path triangle;
    triangle.addTriangle (x - 5.0f, top, x + 5.0f, top, x, top + 7.0f);
    g.setColour (light);
    g.fillPath (triangle);
    g.setColour (halo.withAlpha (0.85f));
    g.strokePath (triangle, juce::PathStrokeType (1.6f));
}

double playCursorValue (double sample) noexcept
{
    // A single "no cursor" value keeps equality tests usable; a stored NaN would differ from
    // itself on each comparison.
    return std::isfinite (sample) && sample >= 0.0 ? sample : -1.0;
}
} // namespace lab
