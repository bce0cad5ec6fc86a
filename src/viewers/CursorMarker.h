#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lab
{
// The audition play-cursor marker shared by the oscillogram and the analysis graphs: a light
// vertical line with a dark halo from top to bottom and a downward triangle at the top. Draws
// nothing when a coordinate is not finite or top is not above bottom.
void drawCursorMarker (juce::Graphics& g, float x, float top, float bottom);

// A play-cursor position as every viewer keeps it: the sample position when it is finite and not
// negative, else -1 (no cursor).
double playCursorValue (double sample) noexcept;
} // namespace lab
