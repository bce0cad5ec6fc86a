#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

// The wide, touch-friendly scroll bar of the main screen: a rounded track, a rounded accent thumb
// and two grip lines across the thumb's centre.
class MainScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Everything one scroll bar paints, in the bar's coordinates.
    struct Geometry
    {
        float cornerRadius = 0.0f;
        juce::Rectangle<float> track;
        std::optional<juce::Rectangle<float>> thumb;  // none when the thumb has no size
        std::array<juce::Line<float>, 2> grip;        // meaningful only with a thumb
    };

    static Geometry geometry (int x, int y, int width, int height, bool isVertical, int thumbStart, int thumbSize);

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
};
