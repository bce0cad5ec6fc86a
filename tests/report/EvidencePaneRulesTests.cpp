/*
 * Checks rules that work on plain numbers and rectangles, without opening a window: how a caret
 * and highlight carry over to a text of another length, and which page, bounds and scroll offset
 * reveal the evidence. Results are compared as tuples, so one expectation covers all the values of
 * a case.
 */
#include "ui/EvidencePaneRules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
TEST (EvidencePane, keptSelection)
{
    using Selection = lab::EvidenceSelection;
    // Caret and highlight are both limited to 0..length: at length 100, caret 140 becomes 100 and
    // highlight 90..130 becomes 90..100.
    const auto kept = [] (Selection before, int length)
    {
        const auto after = lab::keptEvidenceSelection (before, length);
        return std::tuple { after.caret, after.highlight.getStart(), after.highlight.getEnd() };
    };
    EXPECT_EQ (kept ({ 40, { 10, 30 } }, 100), std::tuple (40, 10, 30));
    EXPECT_EQ (kept ({ 140, { 90, 130 } }, 100), std::tuple (100, 90, 100));   // longer than the new text
    EXPECT_EQ (kept ({ 140, { 120, 130 } }, 100), std::tuple (100, 100, 100));
    EXPECT_EQ (kept ({ 5, { 7, 7 } }, 100), std::tuple (5, 0, 0));             // no highlight stays none
    EXPECT_EQ (kept ({ -3, {} }, 0), std::tuple (0, 0, 0));
}

TEST (EvidencePane, revealFromEachPage)
{
    // Narrow and low each miss 920 x 480 by one pixel, the smallest size that still gives page 0
    // below.
    const juce::Rectangle<int> wide (0, 0, 1280, 800), narrow (0, 0, 919, 800), low (0, 0, 1280, 479), none;
    struct Case
    {
        int page;
        juce::Rectangle<int> last, local;
        int expectedPage;
        bool relayout;
        juce::Rectangle<int> expectedBounds;
    };
    const Case cases[] {
        { 1, wide, narrow, 0, true, wide },
        { 2, juce::Rectangle<int> (0, 0, 920, 480), narrow, 0, true, juce::Rectangle<int> (0, 0, 920, 480) },
        { 2, narrow, wide, 3, true, narrow },
        { 1, low, wide, 3, true, low },
        { 2, juce::Rectangle<int> (0, 0, 1280, 0), wide, 0, true, wide },   // no usable last bounds: the screen's
        { 1, none, narrow, 3, true, narrow },
        { 0, narrow, narrow, 0, false, none },                              // Split and Evidence stay
        { 3, wide, wide, 3, false, none },
    };
    for (const auto& c : cases)
    {
        const auto reveal = lab::evidenceReveal (c.page, c.last, c.local);
        EXPECT_EQ (std::tuple (reveal.page, reveal.relayout, reveal.bounds), std::tuple (c.expectedPage, c.relayout, c.expectedBounds))
            << c.page << " " << c.last.toString() << " " << c.local.toString();
    }

    // The target keeps 28 pixels above it, 300 - 28 = 272, and the offset stops at 0 where 10 - 28
    // would be negative.
    EXPECT_EQ (lab::evidenceRevealScrollY (300), 272);
    EXPECT_EQ (lab::evidenceRevealScrollY (10), 0);
}
} // namespace
