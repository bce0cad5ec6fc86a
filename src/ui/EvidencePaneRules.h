#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lab
{
// Rules of the screen's evidence pane that need no window: what survives a new evidence text,
// and where the pane is brought forward to.

// Caret and highlight of the evidence text editor.
struct EvidenceSelection
{
    int caret = 0;
    juce::Range<int> highlight;
};

// The selection carried over to a new text of newLength characters: the caret clamped to
// 0..newLength; a non-empty highlight from its clamped start to the larger of that and its
// clamped end; an empty highlight stays empty.
EvidenceSelection keptEvidenceSelection (const EvidenceSelection& before, int newLength);

// The page (0 Split, 1 Prepare, 2 Saved, 3 Evidence) that shows a revealed report. From Prepare
// or Saved the screen is laid out again on the last layout bounds when both sides are positive
// (else on its local bounds), showing Split when those are at least 920 x 480, else Evidence;
// any other page stays as it is, without a new layout.
struct EvidenceReveal
{
    int page = 0;
    bool relayout = false;
    juce::Rectangle<int> bounds;
};

EvidenceReveal evidenceReveal (int pageIndex, juce::Rectangle<int> lastLayoutBounds, juce::Rectangle<int> localBounds);

// The vertical view position that brings the evidence text into view: 28 pixels above the text's
// top in the viewed content, never above 0.
int evidenceRevealScrollY (int textTopInContent);
} // namespace lab
