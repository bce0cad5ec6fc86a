/*
 * Pure arithmetic on positions and rectangles that decides what the evidence pane keeps and where
 * it goes; the caller applies the returned values to the real components.
 */
#include "ui/EvidencePaneRules.h"

namespace lab
{
EvidenceSelection keptEvidenceSelection (const EvidenceSelection& before, int newLength)
{
    const auto length = juce::jmax (0, newLength);
    EvidenceSelection after;
    after.caret = juce::jlimit (0, length, before.caret);
    if (! before.highlight.isEmpty())
    {
        // For a highlight of 40..90, a new length of 60 keeps 40..60, while a length of 30 moves
        // both ends to 30 and leaves it empty.
        const auto start = juce::jlimit (0, length, before.highlight.getStart());
        after.highlight = { start, juce::jmax (start, juce::jlimit (0, length, before.highlight.getEnd())) };
    }
    return after;
}

EvidenceReveal evidenceReveal (int pageIndex, juce::Rectangle<int> lastLayoutBounds, juce::Rectangle<int> localBounds)
{
    constexpr int splitPage = 0, preparePage = 1, savedPage = 2, evidencePage = 3;
    if (pageIndex != preparePage && pageIndex != savedPage)
        return { pageIndex, false, {} };

    // Before the first layout the remembered rectangle is empty, so the component's own bounds
    // stand in.
    const auto bounds = lastLayoutBounds.getWidth() > 0 && lastLayoutBounds.getHeight() > 0 ? lastLayoutBounds : localBounds;
    const bool roomForSplit = bounds.getWidth() >= 920 && bounds.getHeight() >= 480;
    return { roomForSplit ? splitPage : evidencePage, true, bounds };
}

int evidenceRevealScrollY (int textTopInContent)
{
    return juce::jmax (0, textTopInContent - 28);
}
} // namespace lab
