#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lab::smoke
{
// A phone, tablet or desktop screen shape with its safe-area insets.
struct LayoutShape
{
    const char* name;
    int width, height;
    int top, left, bottom, right;
};

// The nine shapes the layout check lays the screen out for, in the order it checks them.
const std::vector<LayoutShape>& deviceShapes();

// The two shapes of the variable tempo controls.
const std::vector<LayoutShape>& variableTempoShapes();

// The shape less its insets, in screen coordinates starting at 0,0.
juce::Rectangle<int> safeRectangle (const LayoutShape& shape);

// The split evidence pane is expected from a safe rectangle of 920 x 480 on.
bool expectsSplitLayout (juce::Rectangle<int> safe) noexcept;
} // namespace lab::smoke
