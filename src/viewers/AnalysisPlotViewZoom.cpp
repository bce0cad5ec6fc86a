// The analysis plot view's zoom, pan and mode-button actions: the range rules applied to the
// active graph, then the controls, the readout and a render request.
#include "viewers/AnalysisPlotView.h"

namespace plots = lab::plots;

bool AnalysisPlotView::isGraphZoomed (int graph) const
{
    return hasDecodableDocument() && plots::isGraphZoomed (graph, ranges, plotScale());
}

bool AnalysisPlotView::isZoomed() const
{
    if (hasDecodableDocument())
        return isGraphZoomed (activeGraph());
    // A scroll bar shows when the canvas is larger than the viewport's visible area
    // (isVerticalScrollBarShown only says whether a bar may show).
    return legacyCanvas.getWidth() > viewport.getMaximumVisibleWidth()
           || legacyCanvas.getHeight() > viewport.getMaximumVisibleHeight();
}

void AnalysisPlotView::applyZoomPreset()
{
    if (! hasDecodableDocument())
    {
        applyLegacyZoom();
        return;
    }
    // The ranges change first: the buttons, the readout and the tile comparison in requestRender
    // all read them.
    plots::applyZoomPreset (ranges, activeGraph(), zoomBox.getSelectedId(), plotScale());
    updateModeButtons();
    updateReadout();
    repaintCanvas();
    requestRender (true);
}

// A decodable graph zooms about its centre, 0.5 and 0.5. The stored report instead moves through
// zoom ids 1 to 3: a factor of 2 takes id 2 to 3 and then stays at 3, while a factor of 1 or less
// steps down and stops at 1.
void AnalysisPlotView::zoomStep (double factor)
{
    if (hasDecodableDocument())
    {
        zoomAt (factor, 0.5, 0.5, false, false);
        return;
    }
    const int id = zoomBox.getSelectedId();
    zoomBox.setSelectedId (factor > 1.0 ? std::min (id + 1, 3) : std::max (id - 1, 1), juce::dontSendNotification);
    applyZoomPreset();
}

void AnalysisPlotView::zoomAt (double factor, double x, double y, bool timeOnly, bool frequencyOnly)
{
    if (! hasDecodableDocument())
        return;
    plots::zoomAt (ranges, activeGraph(), factor, x, y, timeOnly, frequencyOnly, plotScale());
    // Clears the preset before the label is worked out, because updateZoomLabel leaves the id of
    // any preset other than fit graph selected.
    zoomBox.setSelectedId (0, juce::dontSendNotification);
    updateZoomLabel();
    updateModeButtons();
    updateReadout();
    repaintCanvas();
    // Debounced, since gestures call this many times in a row; until a new tile arrives the canvas
    // repaints from the installed one.
    requestRender (false);
}

// Leaves the zoom box alone, so a chosen preset stays selected while the graph is dragged.
void AnalysisPlotView::panBy (double dx, double dy)
{
    if (! hasDecodableDocument())
        return;
    plots::panBy (ranges, activeGraph(), dx, dy, plotScale());
    updateReadout();
    repaintCanvas();
    requestRender (false);
}

void AnalysisPlotView::updateZoomLabel()
{
    if (! hasDecodableDocument())
        return;
    const int graph = activeGraph();
    if (plots::showsFitGraph (graph, ranges, plotScale()))
    {
        zoomBox.setTextWhenNothingSelected ("Custom zoom");
        zoomBox.setSelectedId (plots::fitGraphZoom, juce::dontSendNotification);
        return;
    }
    zoomBox.setTextWhenNothingSelected (plots::zoomLabelText (plots::zoomMagnification (graph, ranges, plotScale())));
    // Reached when the ranges no longer count as the fitted graph, so a selected fit id is dropped
    // and the magnification text shows instead. Another preset keeps its own name.
    const int id = zoomBox.getSelectedId();
    if (id == plots::fitGraphZoom || id == 0)
        zoomBox.setSelectedId (0, juce::dontSendNotification);
}

void AnalysisPlotView::fitClicked()
{
    // Selected silently and then applied directly, so that pressing Fit again after a pan still
    // works although the id in the box does not change.
    zoomBox.setSelectedId (plots::fitGraphZoom, juce::dontSendNotification);
    applyZoomPreset();
}

void AnalysisPlotView::peakClicked()
{
    zoomBox.setSelectedId (plots::fitSignalZoom, juce::dontSendNotification);
    applyZoomPreset();
}

void AnalysisPlotView::axisModeClicked()
{
    switch (activeGraph())
    {
        case plots::spectrogramGraph:
            // The flag has to flip before the request, which compares the installed tile with the
            // ranges as they are now. Without a decodable document the flag still changes and the
            // request does nothing.
            ranges.spectrogramLinearHz = ! ranges.spectrogramLinearHz;
            requestRender (true);
            break;
        case plots::stereoFieldGraph:
            if (hasDecodableDocument())
            {
                plots::toggleStereoPeakBox (ranges, plotScale());
                updateZoomLabel();
                requestRender (true);
            }
            break;
        case plots::midSideGraph:
            ranges.midSideDb = ! ranges.midSideDb;
            requestRender (true);
            break;
        default:
            ranges.frequencyLinearHz = ! ranges.frequencyLinearHz;
            requestRender (true);
            break;
    }
    updateModeButtons();
    updateReadout();
    repaintCanvas();
}

void AnalysisPlotView::optionModeClicked()
{
    switch (activeGraph())
    {
        case plots::spectrogramGraph:
            // Cycles 0, 1, 2 and back to 0. No tile is requested.
            ranges.spectrogramZoomLock = (ranges.spectrogramZoomLock + 1) % 3;
            break;
        case plots::stereoFieldGraph:
            ranges.stereoTimeSlice = ! ranges.stereoTimeSlice;
            requestRender (true);
            break;
        case plots::midSideGraph:
            if (hasDecodableDocument())
            {
                // The level top comes from whichever mid/side tile is installed; 0 stands for no
                // valid tile.
                const double largest = midSideTile != nullptr && midSideTile->valid ? midSideTile->levelTop : 0.0;
                plots::syncMidSide (ranges, plotScale(), largest);
                updateZoomLabel();
                requestRender (true);
            }
            break;
        default:
            plots::nextFrequencyFftMode (ranges);
            requestRender (true);
            break;
    }
    updateModeButtons();
    updateReadout();
    repaintCanvas();
}

// Only a repaint is needed, as the canvas draws the MIDI markers over the graph and they are not
// part of a tile.
void AnalysisPlotView::midiClicked()
{
    ranges.showMidi = ! ranges.showMidi;
    updateModeButtons();
    repaintCanvas();
}
