#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The arithmetic of the main screen's layout: every rectangle follows from the layout rectangle
// (the window's bounds, or a safe area inside them) alone, so these rules run without a window.
// The screen only applies their answers to its components.
namespace lab::ui
{
// The fixed parts of one layout: header, page tabs, status line with Run and Stop, and the
// content area between them that holds the one or two scrolling panes.
struct ScreenFrame
{
    bool isShort = false;          // height below 500
    bool compactLandscape = false; // short and at least 520 wide: one header row, no subtitle
    bool splitPossible = false;    // content at least 920 wide with a vertical budget of 480
    bool subtitleShown = true;
    juce::Rectangle<int> title, subtitle, tabBar, status, runButton, stopButton, content;
};

ScreenFrame screenFrame (juce::Rectangle<int> bounds);

// The four page tabs in a row inside the tab-bar area; never lower than 34.
std::array<juce::Rectangle<int>, 4> tabBarBounds (juce::Rectangle<int> area);

// The two panes of the split page: the main column on the left (43% of the width within
// 380-560), the evidence pane on the right after a gap of 14.
struct SplitPanes
{
    juce::Rectangle<int> main, evidence;
};

SplitPanes splitPanes (juce::Rectangle<int> content);

// The width left for a viewport's section panel beside its vertical scroll bar.
int viewportSectionWidth (int viewportWidth, int scrollBarThickness);

// The footer block at a top y of a content panel: the footer, its version line and About
// button (in the footer's coordinates) and the content height that ends 8 below it.
struct FooterBounds
{
    juce::Rectangle<int> panel, version, about;
    int contentBottom = 0;
};

FooterBounds footerBounds (int width, int top);
} // namespace lab::ui
