#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lab
{
// The look of the setup's list boxes: row height, dark background with a one-pixel outline,
// ignored by the page's drag-to-scroll, and scrolled by dragging only with touch input.
void styleListBox (juce::ListBox& listBox, int rowHeight);

// Marks a list component so that clicks take no keyboard focus and the page does not scroll
// when it is dragged.
void styleListComponent (juce::Component& component);
} // namespace lab
