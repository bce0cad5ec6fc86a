/*
 * Decides which axis labels are drawn and whether a caption fits its box, from positions and sizes
 * alone.
 */
#include "viewers/AxisLabelRules.h"

#include <cmath>

namespace lab::plots
{
std::vector<bool> spacedLabels (const std::vector<double>& positions, double gap)
{
    std::vector<bool> drawn (positions.size(), false);
    bool any = false;
    double last = 0.0;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        // The distance is taken from the last drawn label, not the last one examined: with a gap
        // of 20, positions 0, 10, 25, 30 draw 0 and 25.
        if (! std::isfinite (positions[i]) || (any && std::abs (positions[i] - last) < gap))
            continue;
        drawn[i] = true;
        any = true;
        last = positions[i];
    }
    return drawn;
}

juce::Rectangle<int> wholeTextArea (juce::Rectangle<int> box, float textWidth, float textHeight)
{
    // Rounded up so that a text 20.2 wide claims 21 pixels.
    const int width = (int) std::ceil (textWidth);
    const int height = (int) std::ceil (textHeight);
    if (! std::isfinite (textWidth) || ! std::isfinite (textHeight) || width < 1 || height < 1 || width > box.getWidth()
        || height > box.getHeight())
        return {};
    return box.withSize (width, height);
}
} // namespace lab::plots
