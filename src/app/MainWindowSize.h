#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The main window's sizes: its first size on the primary display and its resize limits.
namespace lab
{
// Initial main-window size from the primary display's user area (none: 1200 x 880).
juce::Point<int> initialMainWindowSize (std::optional<juce::Rectangle<double>> userArea);

constexpr int mainWindowMinWidth = 360;
constexpr int mainWindowMinHeight = 480;
constexpr int mainWindowMaxSize = 4096;
} // namespace lab
