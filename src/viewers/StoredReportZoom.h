#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// How the stored report (the SVG report of a recording that cannot be decoded) is scaled and
// placed so that the panel of the chosen graph fills or magnifies into the visible area. Pure
// arithmetic.
namespace lab::plots
{
// The report's size in its own units.
constexpr int storedReportWidth = 1280;
constexpr int storedReportHeight = 2200;

// The report panel of a graph box id (1 or nothing selected: spectrogram, 2 stereo field, 3 mid /
// side levels, 4 and above frequencies), in report units.
juce::Rectangle<float> storedReportPanelFor (int graphId);

struct StoredReportZoom
{
    float scale = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    juce::Point<int> canvasSize;
    juce::Point<int> viewPosition; // the panel's drawn top-left corner
};

// The zoom of a viewport of width x height on a graph's panel at a zoom box id: 1 fits the panel,
// 2 magnifies 1.35 times (never below 1.0), any other id 2.1 times (never below 2.0). Nothing
// (an empty optional) unless both sides are positive.
std::optional<StoredReportZoom> storedReportZoomFor (int viewportWidth, int viewportHeight, int graphId, int zoomId);
} // namespace lab::plots
