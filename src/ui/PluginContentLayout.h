#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace lab
{
// Where the parts of a plug-in editor panel go inside an area: an 18-pixel side margin, a top row
// of up to 44 pixels holding the name, the "Fit editor" toggle, "All notes off" and Done (at the
// right end), the editor viewport below it and the keyboard (up to 86 pixels) at the bottom.
// Parts that are not shown get empty rectangles.
struct PluginContentLayout
{
    juce::Rectangle<int> name, fitToggle, allNotesOff, done, viewport, keyboard;
};

PluginContentLayout layOutPluginContent (juce::Rectangle<int> area, bool withKeyboard, bool withFitToggle);

// The panel's first size around an editor of this size (room for the rows and margins).
juce::Point<int> pluginContentSize (int editorWidth, int editorHeight, bool withKeyboard);

// The size of a desktop editor window for a panel of this size: clamped to 320 .. max(480, W - 60)
// by 260 .. max(400, H - 60) for a user area of W x H (1440 x 960 when no display is known).
juce::Point<int> pluginWindowSize (juce::Point<int> contentSize, std::optional<juce::Rectangle<int>> userArea);

// Where a desktop editor window goes when its editor asks for another size: the size pluginWindowSize
// gives the panel, centred where the window was, then moved inside the user area (to its top left
// where it is larger).
juce::Rectangle<int> followedPluginWindowBounds (juce::Rectangle<int> window, juce::Point<int> contentSize,
                                                 std::optional<juce::Rectangle<int>> userArea);
} // namespace lab
