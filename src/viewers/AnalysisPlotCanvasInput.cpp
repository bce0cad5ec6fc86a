// The analysis graph canvas's answers to the mouse, touch and trackpad: the hover readout, drag to
// pan, two-finger pinch, wheel zoom and pan, trackpad magnify and double-click zoom or fit.
#include "viewers/AnalysisPlotView.h"

#include "viewers/AnalysisPointerReadout.h"

#include <algorithm>
#include <cmath>

namespace
{
// A touch whose input source is gone or holds no button is stale.
bool sourceIsHeld (int sourceIndex)
{
    const auto* source = juce::Desktop::getInstance().getMouseSource (sourceIndex);
    return source != nullptr && source->isDragging();
}
} // namespace

bool AnalysisPlotView::DynamicCanvas::hasUsableDocument() const
{
    return view.hasDecodableDocument();
}

// Forgets all touches and any drag or pinch in progress; the hover readout is left as it is.
void AnalysisPlotView::DynamicCanvas::clearGestures()
{
    touches.clear();
    dragging = false;
    pinching = false;
    pinchDistance = 0.0f;
}

void AnalysisPlotView::DynamicCanvas::clearPointerReadout()
{
    // The flag is cleared before updateReadout so that the view already sees the pointer as gone.
    view.pointerReadoutActive = false;
    view.updateReadout();
    repaint();
}

// Converts a canvas position to fractions of the plot, with 0, 0 at its top left and y growing
// downwards. With a plot starting at x 50 and 400 wide, x 150 gives 0.25. Unless clamped,
// positions outside the plot fall below 0 or above 1. The max with 1 prevents division by zero in
// an empty plot.
juce::Point<double> AnalysisPlotView::DynamicCanvas::normalised (juce::Point<float> point, bool clamped) const
{
    const auto plot = plotArea();
    double nx = (point.x - plot.getX()) / (double) std::max (plot.getWidth(), 1);
    double ny = (point.y - plot.getY()) / (double) std::max (plot.getHeight(), 1);
    if (clamped)
    {
        nx = std::clamp (nx, 0.0, 1.0);
        ny = std::clamp (ny, 0.0, 1.0);
    }
    return { nx, ny };
}

void AnalysisPlotView::DynamicCanvas::updateTouch (int source, juce::Point<float> position)
{
    for (auto& touch : touches)
    {
        if (touch.source == source)
        {
            touch.position = position;
            return;
        }
    }
    // Further touches are ignored once four are tracked; the pinch uses only the first two
    // entries.
    if (touches.size() < 4)
        touches.push_back ({ source, position });
}

// Inside the plot the position is stored and the readout switched on. Leaving the plot clears it
// once, and further moves outside do nothing because the flag is already off.
void AnalysisPlotView::DynamicCanvas::updatePointerReadout (juce::Point<float> point)
{
    if (! hasUsableDocument())
        return;
    const auto plot = plotArea().toFloat();
    if (point.x >= plot.getX() && point.x < plot.getRight() && point.y >= plot.getY() && point.y < plot.getBottom())
    {
        pointerPosition = point;
        view.pointerReadoutActive = true;
        view.updateReadout();
        repaint();
    }
    else if (view.pointerReadoutActive)
    {
        clearPointerReadout();
    }
}

juce::String AnalysisPlotView::DynamicCanvas::readoutAtPointer() const
{
    if (! hasUsableDocument())
        return {};
    // Works from the stored pixel position and the view's present ranges, so after a pan or zoom
    // the text describes the data now under the same spot. Clamping keeps the position within the
    // plot if the plot has since become smaller.
    const auto n = normalised (pointerPosition, true);
    lab::plots::ReadoutSources sources;
    sources.sampleRate = view.document->summary.sampleRate;
    sources.spectrogram = view.spectrogramTile.get();
    sources.stereo = view.stereoTile.get();
    sources.midSide = view.midSideTile.get();
    sources.frequency = view.frequencyTile.get();
    return lab::plots::pointerReadoutText (view.activeGraph(), view.ranges, sources, n.x, n.y);
}

void AnalysisPlotView::DynamicCanvas::mouseMove (const juce::MouseEvent& e)
{
    updatePointerReadout (e.position);
}

void AnalysisPlotView::DynamicCanvas::mouseExit (const juce::MouseEvent&)
{
    clearPointerReadout();
}

// Starts either a one-pointer drag or a pinch, depending on how many touches are held once this
// one is added.
void AnalysisPlotView::DynamicCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    const int source = e.source.getIndex();
    // If a release never arrived, the leftover entry would make the next single press look like a
    // pinch. The pressing source itself is kept, since updateTouch overwrites its position.
    touches.erase (std::remove_if (touches.begin(), touches.end(),
                                   [source] (const Touch& t) { return t.source != source && ! sourceIsHeld (t.source); }),
                   touches.end());
    updateTouch (source, e.position);
    dragging = false;
    if (touches.size() < 2)
    {
        pinching = false;
        lastDragPosition = e.position;
        updatePointerReadout (e.position);
        return;
    }
    pinching = true;
    // The starting distance and centre that the first pinch movement is measured against.
    pinchDistance = touches[0].position.getDistanceFrom (touches[1].position);
    pinchCentre = (touches[0].position + touches[1].position) * 0.5f;
    clearPointerReadout();
}

void AnalysisPlotView::DynamicCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasUsableDocument() || e.mods.isRightButtonDown())
        return;
    const auto plot = plotArea();
    // Movements are divided by the plot's size below, so a very small plot would turn a tiny
    // movement into a huge pan.
    if (plot.getWidth() < 10 || plot.getHeight() < 10)
        return;
    updateTouch (e.source.getIndex(), e.position);

    if (touches.size() < 2)
    {
        if (pinching)
            return;
        // Up to 4 pixels count as a still press. lastDragPosition does not move until then, so no
        // travel is lost: a press at x 100 dragged to 103 and then 106 pans by the full 6, which
        // is 0.02 of a plot 300 wide.
        if (e.getDistanceFromDragStart() > 4)
            dragging = true;
        updatePointerReadout (e.position);
        if (dragging)
        {
            const auto step = e.position - lastDragPosition;
            view.panBy ((double) step.x / plot.getWidth(), (double) step.y / plot.getHeight());
            lastDragPosition = e.position;
        }
        return;
    }

    pinching = true;
    dragging = false;
    const auto a = touches[0].position, b = touches[1].position;
    const float distance = a.getDistanceFrom (b);
    const auto centre = (a + b) * 0.5f;
    // The movement of the midpoint becomes a pan and the change in distance a zoom, so two fingers
    // moving side by side pan without zooming.
    const double tx = (centre.x - pinchCentre.x) / (double) plot.getWidth();
    const double ty = (centre.y - pinchCentre.y) / (double) plot.getHeight();
    if (std::abs (tx) > 1e-4 || std::abs (ty) > 1e-4)
        view.panBy (tx, ty);
    // With the fingers closer than 10 pixels, a small movement would change the ratio wildly, so
    // the zoom is skipped.
    if (pinchDistance >= 10.0f && distance >= 10.0f)
    {
        // The factor covers one step only: going from 100 to 120 apart gives 1.2. Bounding it to
        // 0.5 to 2 limits the jump a single event can cause.
        const double factor = std::clamp ((double) distance / pinchDistance, 0.5, 2.0);
        if (std::abs (factor - 1.0) > 0.001)
            view.zoomAt (factor, std::clamp ((centre.x - plot.getX()) / (double) plot.getWidth(), 0.0, 1.0),
                         std::clamp ((centre.y - plot.getY()) / (double) plot.getHeight(), 0.0, 1.0), false, false);
    }
    // Each event is measured from the one before, so the steps multiply up to the whole gesture.
    pinchDistance = distance;
    pinchCentre = centre;
}

void AnalysisPlotView::DynamicCanvas::mouseUp (const juce::MouseEvent& e)
{
    const int source = e.source.getIndex();
    touches.erase (std::remove_if (touches.begin(), touches.end(), [source] (const Touch& t) { return t.source == source; }),
                   touches.end());
    if (touches.size() == 1)
    {
        // When a pinch drops to one finger, panning restarts from where that finger is now. With
        // the old position, the graph would jump on the next drag.
        lastDragPosition = touches[0].position;
        dragging = false;
        pinching = false;
        return;
    }
    if (! touches.empty())
        return;

    // Saved before the flags are reset. A plain press without a drag or pinch ends just below and
    // keeps its readout on screen.
    const bool gesture = dragging || pinching;
    dragging = false;
    pinching = false;
    pinchDistance = 0.0f;
    if (! gesture)
        return;
    if (view.pointerReadoutActive)
        clearPointerReadout();

    // The full-quality tile follows shortly after the finger lifts.
    if (hasUsableDocument()
        && (view.renderPending != 0
            || (view.activeGraph() == lab::plots::spectrogramGraph && view.spectrogramTile != nullptr
                && view.spectrogramTile->preview)))
    {
        // Calling startTimer on a running timer restarts it with the new interval, so a render
        // already waiting is rescheduled to 16 ms from now.
        view.renderPending = 2;
        view.startTimer (16);
    }
}

void AnalysisPlotView::DynamicCanvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double click inside the plot zooms in 2.5 times around the clicked point; one on the
    // margins around it fits the graph instead.
    if (! hasUsableDocument() || touches.size() >= 2)
        return;
    if (plotArea().toFloat().contains (e.position))
    {
        const auto n = normalised (e.position, false);
        view.zoomAt (2.5, n.x, n.y, false, false);
        return;
    }
    view.fitClicked();
}

void AnalysisPlotView::DynamicCanvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Asked before the document check, so the page can still scroll when no graph is loaded. The
    // base class hands the event on to the parent component.
    if (pageWheel.passToPage (e))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    if (! hasUsableDocument())
        return;
    const auto n = normalised (e.position, true);
    const double dx = wheel.deltaX, dy = wheel.deltaY;
    // Zooms when the movement is mainly vertical, otherwise pans sideways. With dy 0.1, a dx of
    // 0.1 is within 0.14 and zooms, while a dx of 0.2 pans. Shift forces the pan.
    if (! e.mods.isShiftDown() && std::abs (dx) <= 1.4 * std::abs (dy))
    {
        if (std::abs (dy) < 1e-5)
            return;
        // The exponential makes opposite steps cancel out: dy 0.2 zooms by about 1.28 and dy -0.2
        // by about 0.78, whose product is 1.
        view.zoomAt (std::exp (1.25 * dy), n.x, n.y, e.mods.isAltDown(), e.mods.isCtrlDown());
        return;
    }
    // A plain wheel held with Shift may report no horizontal movement, so dy stands in for it; 0.4
    // pans by a tenth of the plot's width.
    view.panBy (0.25 * (std::abs (dx) > 1e-4 ? dx : dy), 0.0);
}

void AnalysisPlotView::DynamicCanvas::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // factors.
    if (! hasUsableDocument() || ! (scaleFactor > 0.0f))
        return;
    const auto n = normalised (e.position, true);
    view.zoomAt (scaleFactor, n.x, n.y, false, false);
}
