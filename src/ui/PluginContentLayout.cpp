/*
 * Computes rectangles and sizes for the editor panel and its desktop window from plain numbers,
 * with no state. Layout works inwards from an area and shrinks parts when space runs out, while
 * pluginContentSize() works outwards from an editor using the same margins. The window functions
 * then limit that size to the screen and choose the position.
 */
#include "ui/PluginContentLayout.h"

#include <algorithm>

namespace lab
{
namespace
{
constexpr int sideMargin = 18;
constexpr int rowHeight = 44;
constexpr int doneWidth = 80;
constexpr int rowButtonWidth = 112;
constexpr int gap = 8;
constexpr int keyboardHeight = 86;
} // namespace

PluginContentLayout layOutPluginContent (juce::Rectangle<int> area, bool withKeyboard, bool withFitToggle)
{
    PluginContentLayout layout;
    const auto x = area.getX() + sideMargin;
    const auto width = std::max (0, area.getWidth() - 2 * sideMargin);
    const auto height = std::max (0, area.getHeight() - 2 * gap);
    const auto rowTop = area.getY() + gap;

    const auto row = std::min (height, rowHeight);
    auto remaining = width;
    const auto takeRight = [&] (int wanted)
    {
        // Buttons are cut from the right and the name gets what is left. In an area 300 wide the
        // row has 264: Done takes 80, \"All notes off\" 112, the fit toggle the remaining 72, and
        // the name is empty.
        const auto w = std::min (remaining, wanted);
        remaining -= w;
        return juce::Rectangle<int> (x + remaining, rowTop, w, row);
    };
    layout.done = takeRight (doneWidth);
    if (withKeyboard)
        layout.allNotesOff = takeRight (rowButtonWidth);
    if (withFitToggle)
        layout.fitToggle = takeRight (rowButtonWidth);
    layout.name = { x, rowTop, remaining, row };

    // The gap shrinks before anything turns negative: with 46 pixels of height the row takes 44,
    // the gap 2 and the rest is 0.
    const auto rowGap = std::min (height - row, gap);
    const auto rest = height - row - rowGap;
    const auto restTop = rowTop + row + rowGap;
    if (withKeyboard)
    {
        // The keyboard gets at most a third of the rest, so a low panel still leaves most of it to
        // the editor: a rest of 150 gives 50 for keys, 92 for the viewport and a gap of 8.
        const auto keys = std::min ({ rest / 3, keyboardHeight, rest });
        const auto above = rest - keys;
        layout.keyboard = { x, restTop + above, width, keys };
        layout.viewport = { x, restTop, width, above - std::min (above, gap) };
    }
    else
    {
        layout.viewport = { x, restTop, width, rest };
    }
    return layout;
}

juce::Point<int> pluginContentSize (int editorWidth, int editorHeight, bool withKeyboard)
{
    // The 68 is two outer gaps, the row and the gap below it (16 + 44 + 8); the keyboard and its
    // gap add 86 + 8 to make 162. Changing a constant above means changing these sums.
    return { editorWidth + 2 * sideMargin, editorHeight + (withKeyboard ? 162 : 68) };
}

juce::Point<int> pluginWindowSize (juce::Point<int> contentSize, std::optional<juce::Rectangle<int>> userArea)
{
    const auto area = userArea.value_or (juce::Rectangle<int> (0, 0, 1440, 960));
    return { juce::jlimit (320, std::max (480, area.getWidth() - 60), contentSize.x),
             juce::jlimit (260, std::max (400, area.getHeight() - 60), contentSize.y) };
}

juce::Rectangle<int> followedPluginWindowBounds (juce::Rectangle<int> window, juce::Point<int> contentSize,
                                                 std::optional<juce::Rectangle<int>> userArea)
{
    const auto size = pluginWindowSize (contentSize, userArea);
    auto bounds = juce::Rectangle<int> (size.x, size.y).withCentre (window.getCentre());
    if (! userArea.has_value())
        return bounds;
    const auto area = *userArea;
    // The lower limit is applied last, so it wins when the window is wider than the area and the
    // left edge stays reachable.
    bounds.setX (std::max (area.getX(), std::min (bounds.getX(), area.getRight() - bounds.getWidth())));
    bounds.setY (std::max (area.getY(), std::min (bounds.getY(), area.getBottom() - bounds.getHeight())));
    return bounds;
}
} // namespace lab
