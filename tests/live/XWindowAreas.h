#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lab::test
{
// A mapped window below another: its rectangle and the part of it that can show on screen (cut by
// its ancestors', which X clips it to), both in the coordinates of the window asked about.
struct XWindowArea
{
    juce::Rectangle<int> bounds, visible;
};

// Every mapped window below the X window `top` that shows at least one pixel, asked on a connection
// of its own after the server has handled every earlier request.
std::vector<XWindowArea> visibleDescendantAreas (unsigned long top);
} // namespace lab::test
