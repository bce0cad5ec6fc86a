#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace lab::smoke
{
// What the layout safety rules read of a laid-out main screen: control bounds inside their
// parents and the few facts about the scrolled panes. Filled from a real screen by
// lab::smoke::checkLayoutSafety; tests fill it by hand.
struct LayoutFacts
{
    juce::Rectangle<int> title, status, run, stop;
    std::array<juce::Rectangle<int>, 4> tabs;

    struct Pane
    {
        bool visible = false;
        juce::Rectangle<int> bounds;
        int maximumVisibleWidth = 0;
        int contentWidth = 0;
    };
    Pane main, evidence;

    // The evidence section panel and the controls of its last blocks.
    bool evidenceSectionsVisible = false;
    bool plotsProtected = false;
    bool plotButtonsUsable = false;
    juce::Rectangle<int> auditionSignalBox, oscillogram, playButton, revealButton, exportButton, plots;

    // The About footer and the scrolled content that holds it.
    bool footerVisible = false, aboutVisible = false;
    juce::Rectangle<int> footer, about;
    bool footerInHolderContent = false;
    int holderContentHeight = 0;
    int holderMaximumVisibleWidth = 0;
};

// Edges on the safe rectangle's edges are inside.
bool liesInside (juce::Rectangle<int> bounds, juce::Rectangle<int> safe) noexcept;

// Rectangles that only touch, or have no area, do not overlap.
bool overlaps (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept;

// The text of the first safety rule the layout breaks (": header/footer/tab outside safe area",
// ...), or an empty text when every rule holds.
juce::String layoutSafetyFailure (const LayoutFacts& facts, juce::Rectangle<int> safe);

// One control of the analysis graphs' control row, in the view's coordinates.
struct RowControl
{
    bool visible = false;
    juce::Rectangle<int> bounds;
};

// Whether the analysis graphs' control row is usable: every visible row control at least 26 x 24,
// inside the view and clear of the controls before it; on the inline view a visible Expand button
// at least 48 x 24, inside and clear of them all.
bool analysisButtonsUsable (juce::Rectangle<int> viewBounds, const std::vector<RowControl>& row, bool isInline,
                            RowControl expand);
} // namespace lab::smoke
