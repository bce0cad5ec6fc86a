/*
 * Computes the main screen's rectangles with plain integer arithmetic and keeps no state between
 * calls. screenFrame works like a budget: the header is cut from the top of the height, the status
 * and Run / Stop block from the bottom, and the content area gets the rest. The other functions
 * subdivide areas the caller passes in, such as the tab bar or the content of a split page. Wanted
 * sizes are mostly capped by the space still left, so a tiny window shrinks parts towards zero
 * instead of giving them negative sizes.
 */
#include "ui/ScreenLayoutRules.h"

#include <algorithm>
#include <cmath>

namespace lab::ui
{
// For bounds of 1000 x 700 at the origin, the sides take 18 each (content width 964) and the
// budget is 684 from y 8. The wide header takes 52, so freeY is 60 and 632 remain. The bottom
// block of 94 starts at 598, and the content runs from 66 to 592.
ScreenFrame screenFrame (juce::Rectangle<int> bounds)
{
    ScreenFrame frame;
    const auto width = bounds.getWidth();
    const auto height = bounds.getHeight();
    const bool isShort = height < 500;
    frame.isShort = isShort;
    frame.compactLandscape = isShort && width >= 520;

    const auto side = width < 400 ? 10 : 18;
    const auto contentWidth = std::max (0, width - 2 * side);
    const auto left = bounds.getX() + side;
    const auto topMargin = isShort ? 6 : 8;
    auto budget = std::max (0, height - 2 * topMargin);
    const auto top = bounds.getY() + topMargin;
    // Tested on the whole budget, before the header and bottom block are subtracted. A height of
    // 492 is enough, because the short margin of 6 leaves exactly 480.
    frame.splitPossible = contentWidth >= 920 && budget >= 480;

    // Header, taken from the top of the budget.
    int freeY = top;
    if (frame.compactLandscape)
    {
        const auto h = std::min (44, budget);
        const auto bar = std::min (contentWidth, std::clamp (contentWidth * 55 / 100, 220, 380));
        const auto rest = contentWidth - bar;
        // The gap of 8 comes out of the title's share, so the tab bar stays flush with the right
        // edge.
        frame.title = { left, top, rest - std::min (8, rest), h };
        frame.subtitleShown = false;
        frame.subtitle = {};
        frame.tabBar = { left + rest, top, bar, h };
        freeY = top + h;
        budget -= h;
    }
    else if (contentWidth >= 680)
    {
        const auto h = std::min (52, budget);
        const auto bar = std::min (contentWidth, std::clamp (contentWidth / 2, 280, 430));
        const auto rest = contentWidth - bar;
        const auto textWidth = rest - std::min (10, rest);
        const auto titleHeight = std::min (28, h);
        frame.tabBar = { left + rest, top + 4, bar, std::max (h - 8, 0) };
        frame.title = { left, top, textWidth, titleHeight };
        frame.subtitle = { left, top + titleHeight, textWidth, h - titleHeight };
        freeY = top + h;
        budget -= h;
    }
    else
    {
        // Narrow windows stack the three parts. Each one takes its height from the budget before
        // the next is sized, so when height runs out the tab bar shrinks first and the title last.
        const auto titleHeight = std::min (30, budget);
        budget -= titleHeight;
        const auto subtitleHeight = std::min (20, budget);
        budget -= subtitleHeight;
        const auto gap = std::min (4, budget);
        budget -= gap;
        const auto barHeight = std::min (44, budget);
        budget -= barHeight;
        frame.title = { left, top, contentWidth, titleHeight };
        frame.subtitle = { left, top + titleHeight, contentWidth, subtitleHeight };
        frame.tabBar = { left, top + titleHeight + subtitleHeight + gap, contentWidth, barHeight };
        freeY = frame.tabBar.getBottom();
    }

    // Status line and the Run / Stop row at the bottom of what is left.
    const auto block = std::min (isShort ? 80 : 94, budget);
    // freeY + budget is the bottom edge of the usable height in all three header branches, which
    // pins this block to the bottom.
    const auto blockTop = freeY + budget - block;
    const auto statusHeight = std::min (isShort ? 32 : 40, block);
    const auto gap = std::min (isShort ? 2 : 4, block - statusHeight);
    const auto rowHeight = std::min (isShort ? 44 : 48, block - statusHeight - gap);
    const auto rowY = blockTop + statusHeight + gap;
    const auto stopWidth = std::min (88, contentWidth);
    frame.status = { left, blockTop, contentWidth, statusHeight };
    frame.stopButton = { left + contentWidth - stopWidth, rowY, stopWidth, rowHeight };
    const auto runSpace = contentWidth - stopWidth;
    frame.runButton = { left, rowY, runSpace - std::min (10, runSpace), rowHeight };

    // The height gives up twice the offset above it, leaving the same 6 (or 4 when short) between
    // the content and the status line.
    frame.content = { left, freeY + (isShort ? 4 : 6), contentWidth,
                      std::max (0, budget - block - (isShort ? 8 : 12)) };
    return frame;
}

std::array<juce::Rectangle<int>, 4> tabBarBounds (juce::Rectangle<int> area)
{
    // The 12 is three gaps of 4. The last tab takes whatever remains, so the division's remainder
    // is not lost: a width of 430 gives three tabs of 104 and a last one of 106.
    auto tabWidth = (area.getWidth() - 12) / 4;
    if (tabWidth < 2)
        tabWidth = 1;
    const auto height = std::max (area.getHeight(), 34);

    std::array<juce::Rectangle<int>, 4> tabs;
    auto remaining = area.getWidth();
    auto x = area.getX();
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        if (i > 0)
        {
            const auto gap = std::min (4, remaining);
            x += gap;
            remaining -= gap;
        }
        const auto width = i + 1 == tabs.size() ? remaining : std::min (remaining, tabWidth);
        tabs[i] = { x, area.getY(), width, height };
        x += width;
        remaining -= width;
    }
    return tabs;
}

SplitPanes splitPanes (juce::Rectangle<int> content)
{
    const auto width = content.getWidth();
    const auto share = static_cast<int> (std::lround (width * 0.43));
    // The outer min matters when the content is narrower than 380: the main pane then takes it
    // all, and the gap and evidence pane become 0 wide. A width of 964 gives 415, a gap of 14 and
    // 535.
    const auto left = std::min (width, std::clamp (share, 380, 560));
    const auto gap = std::min (14, width - left);
    return { content.withWidth (left),
             { content.getX() + left + gap, content.getY(), width - left - gap, content.getHeight() } };
}

int viewportSectionWidth (int viewportWidth, int scrollBarThickness)
{
    return std::max (1, viewportWidth - (scrollBarThickness + 6));
}

FooterBounds footerBounds (int width, int top)
{
    // A width of 300 gives a button of 100 and a version line of 188, with 12 between them.
    const auto about = std::clamp (width / 3, 88, 120);
    return { { 0, top, width, 62 },
             { 0, 12, std::max (1, width - about - 12), 44 },
             { width - about, 12, about, 44 },
             top + 70 };
}
} // namespace lab::ui
