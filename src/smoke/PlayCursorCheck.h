#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AnalysisPlots;

namespace lab
{
class Oscillogram;
}

namespace lab::smoke
{
// Checks that a viewer draws its play cursor and removes it without a trace: a snapshot with the
// cursor at x must differ from the one without it in at least one pixel, and the snapshot after
// the cursor is hidden again (-1) must equal the first in every pixel. setCursor stores the
// position (anything not finite or negative hides the cursor) and repaints. Throws
// std::runtime_error with the message otherwise. Message thread.
void checkPlayCursorRendering (juce::Component& component, const std::function<void (double)>& setCursor, double x,
                               const juce::String& message);

// The oscillogram's form: its own play cursor.
void checkPlayCursorRendering (lab::Oscillogram& oscillogram, double x, const juce::String& message);

// The plots' form: the play cursor of their inline view, snapshots of the whole plots.
void checkPlayCursorRendering (AnalysisPlots& plots, double x, const juce::String& message);

// True when the two images have the same size and every pixel is equal.
bool sameImages (const juce::Image& a, const juce::Image& b);
} // namespace lab::smoke
