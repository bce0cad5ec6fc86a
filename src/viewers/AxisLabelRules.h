#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where the analysis graphs put their axis labels and band captions so that none is cut or drawn
// over another. Pure functions over positions and sizes; no state, any thread.
namespace lab::plots
{
// Which of the labels at these positions (pixels along the axis, in drawing order) are drawn: the
// first, then each that lies at least `gap` pixels from the last one drawn, so that no label
// overlaps the one before it.
std::vector<bool> spacedLabels (const std::vector<double>& positions, double gap);

// The area a one-line text of the given size takes at the top left of `box` when it fits there
// whole; an empty rectangle when it does not (the text is left out rather than cut).
juce::Rectangle<int> wholeTextArea (juce::Rectangle<int> box, float textWidth, float textHeight);
} // namespace lab::plots
