#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where an analysis plot view puts its controls, readout line and graph. Pure arithmetic over the
// view's size; the view only applies the rectangles.
namespace lab::plots
{
struct PlotViewLayout
{
    bool compact = false; // narrower than 480 px
    juce::Rectangle<int> graphBox, zoomBox, expandButton;
    juce::Rectangle<int> zoomOutButton, zoomInButton, fitButton, peakButton, axisModeButton, optionModeButton,
        midiButton;
    juce::Rectangle<int> readout;
    juce::Rectangle<int> content; // the graph canvas and the report viewport
};

PlotViewLayout layoutPlotView (int width, int height, bool isInline, bool expandVisible);

// Splits a row among buttons by weight (each at least 1) with gaps between them: each but the
// last gets weight x available / total (at most what is left), the last gets the rest.
std::vector<juce::Rectangle<int>> weightedRow (juce::Rectangle<int> row, const std::vector<int>& weights, int gap);
} // namespace lab::plots

namespace lab::plots
{
// The plot rectangle of a graph inside a canvas of the given size (canvas-local): margins of 42 px
// on top and 32 px at the bottom, 70 px left for the stereo field and 54 px for the others, 52 px
// right for the spectrogram and 20 px for the others, each no more than what is left; the stereo
// field then takes the largest centred square when both sides exceed 40 px.
juce::Rectangle<int> plotAreaFor (int canvasWidth, int canvasHeight, int graph);
} // namespace lab::plots
