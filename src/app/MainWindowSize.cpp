#include "app/MainWindowSize.h"

#include <cmath>

namespace lab
{
juce::Point<int> initialMainWindowSize (std::optional<juce::Rectangle<double>> userArea)
{
    if (! userArea.has_value())
        return { 1200, 880 };
    // Round half to even, as the platform's rounding of a display area does.
    const auto width = static_cast<int> (std::nearbyint (userArea->getWidth()));
    const auto height = static_cast<int> (std::nearbyint (userArea->getHeight()));
    return { juce::jlimit (440, 1360, width - 80), juce::jlimit (560, 940, height - 80) };
}
} // namespace lab
