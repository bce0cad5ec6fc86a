// The analysis graph canvas: its plot rectangle and the painting of the active graph with its axes,
// markers, play cursor and pointer crosshair. Painting only draws what the view has installed.
#include "viewers/AnalysisPlotLayout.h"
#include "viewers/AnalysisPlotView.h"

#include "analysis/ColourScale.h"
#include "analysis/FrequencyAxis.h"
#include "model/NumberText.h"
#include "viewers/AxisLabelRules.h"
#include "viewers/AxisTicks.h"
#include "viewers/CursorMarker.h"
#include "widgets/LabColourScheme.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const juce::Colour titleColour (lab::colours::text);
const juce::Colour labelColour (lab::colours::secondaryText);
// White at alpha 0x28, 40 of 255, so about 16 percent: the grid stays visible over an image
// without hiding it.
const juce::Colour gridColour (0x28ffffff);
const juce::Colour midColour (lab::colours::midTrace);
const juce::Colour sideColour (lab::colours::sideTrace);
const juce::Colour nyquistBand (lab::colours::aboveNyquistBand);
const juce::Colour markerColour (lab::colours::plotMarker);

// The plain char constructor of juce::String expects ASCII, so the UTF-8 bytes have to go through
// fromUTF8.
const juce::String enDash = juce::String::fromUTF8 ("\xe2\x80\x93");

// Rounds just the corner; the size stays whole, so a box keeps its size wherever its tick falls.
juce::Rectangle<int> box (double x, double y, int w, int h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), w, h };
}

// The last argument lets JUCE shorten text that is too wide for the area with an ellipsis instead
// of cutting it off.
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    g.drawText (text, area, justification, true);
}

juce::String hzAxisText (bool linear)
{
    return linear ? "Linear Hz" : "Shifted-Log Hz";
}

// Maps a sample position to x in the plot. With the plot at x 60 and 400 wide, value 1500 in a
// view from 1000 of length 2000 gives 60 + 0.25 * 400 = 160. A length below 1 counts as 1, which
// avoids a division by zero. The result is not clamped, so callers test the range first or clip to
// the plot.
float horizontalPosition (juce::Rectangle<int> plot, double value, double start, double length)
{
    return (float) (plot.getX() + (value - start) / std::max (length, 1.0) * plot.getWidth());
}

// Labels of the spectrogram's frequency axis at least this far apart (px) do not overlap: one
// 11-px line and a pixel between.
constexpr double frequencyLabelRows = 12.0;

// Grid and marker lines keep this far clear of a band's caption.
constexpr int captionClearance = 2;

// The above-Nyquist caption in its box when it fits there whole; empty (left out) otherwise.
juce::Rectangle<int> bandCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box)
{
    // The text is measured in the font set on the context, so the caller must set the caption's
    // font before calling.
    const auto font = g.getCurrentFont();
    const auto area = lab::plots::wholeTextArea (box, font.getStringWidthFloat (text), font.getHeight());
    if (! area.isEmpty())
        g.drawText (text, area, juce::Justification::topLeft, false);
    // The caller passes this area on to CaptionClear, where an empty one excludes nothing.
    return area;
}

// Lines drawn while this lives leave the caption's area (and a small margin) clear.
struct CaptionClear
{
    // The state is saved in the initialiser, before the clip region is narrowed, so its
    // destruction brings the old clip back. It also restores the font and colour set meanwhile.
    CaptionClear (juce::Graphics& graphics, juce::Rectangle<int> caption) : state (graphics)
    {
        if (! caption.isEmpty())
            graphics.excludeClipRegion (caption.expanded (captionClearance));
    }

    juce::Graphics::ScopedSaveState state;
};

// Tells controller-like streams from single events: paintTimeAxis draws the former as short marks
// at the plot's top and the latter over its full height.
bool isContinuousMidi (const juce::String& type)
{
    return type == "pitch_bend" || type == "pressure" || type == "poly_pressure" || type == "slide";
}

// A type not listed here gets the colour for other events, so a new kind of event still shows up.
juce::Colour midiColour (const juce::String& type)
{
    if (type == "note_on")
        return juce::Colour (lab::colours::midiNoteOn);
    if (type == "note_off")
        return juce::Colour (lab::colours::midiNoteOff);
    if (type == "mpe_zone")
        return juce::Colour (lab::colours::midiMpeZone);
    if (type == "pitch_bend")
        return juce::Colour (lab::colours::midiPitchBend);
    if (type == "pressure" || type == "poly_pressure")
        return juce::Colour (lab::colours::midiPressure);
    if (type == "slide")
        return juce::Colour (lab::colours::midiSlide);
    return juce::Colour (lab::colours::midiOtherEvent);
}
} // namespace

// An opaque component promises JUCE that it covers its whole area, which paint keeps by filling
// everything first. Clicks leave the keyboard focus where it is, and a drag on the canvas does not
// scroll a viewport around it.
AnalysisPlotView::DynamicCanvas::DynamicCanvas (AnalysisPlotView& owner) : view (owner)
{
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);
    setViewportIgnoreDragFlag (true);
}

// Worked out anew on each call from the current size and active graph, so there is no stored
// rectangle to refresh after a resize or a change of graph.
juce::Rectangle<int> AnalysisPlotView::DynamicCanvas::plotArea() const
{
    return lab::plots::plotAreaFor (getWidth(), getHeight(), view.activeGraph());
}

// Paints from back to front: background, the active graph, the frame, the play cursor and last the
// crosshair. A later step covers an earlier one, so the order decides what stays visible.
void AnalysisPlotView::DynamicCanvas::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (lab::colours::graphCanvasBackground));
    g.setColour (juce::Colour (lab::colours::outline).withAlpha (0.6f));
    g.drawRect (getLocalBounds(), 1);
    // This return also guards the graph painters below, which use view.document without a null
    // check of their own.
    if (! view.hasDecodableDocument())
    {
        g.setColour (labelColour);
        g.setFont (14.0f);
        g.drawText ("Run a test to view the spectrogram, stereo field and mid/side graphs.", getLocalBounds().reduced (16),
                    juce::Justification::centred, true);
        return;
    }

    const auto plot = plotArea();
    // Below 16 px in either direction there is no room for a graph, so the canvas keeps just its
    // background and outline.
    if (plot.getWidth() < 16 || plot.getHeight() < 16)
        return;

    g.setColour (juce::Colour (lab::colours::graphPlotBackground));
    g.fillRect (plot);
    const int graph = view.activeGraph();
    switch (graph)
    {
        case lab::plots::spectrogramGraph: paintSpectrogram (g, plot); break;
        case lab::plots::stereoFieldGraph: paintStereoField (g, plot); break;
        case lab::plots::midSideGraph: paintMidSide (g, plot); break;
        // The frequency graph takes any index that is not one of the three named above.
        default: paintFrequencies (g, plot); break;
    }
    // The frame comes after the graph, since images and fills run up to the plot's edge and would
    // cover it.
    g.setColour (juce::Colour (lab::colours::graphPlotFrame));
    g.drawRect (plot, 1);

    const auto& r = view.ranges;
    if (graph == lab::plots::spectrogramGraph)
    {
        const double p = view.playCursorSample;
        // A negative cursor position draws nothing, and both ends of the view count as inside. In
        // a view from 48000 of length 96000, position 96000 lands in the middle of the plot.
        if (p >= 0.0 && r.spectrogramLength > 0.0 && p >= r.spectrogramStart && p <= r.spectrogramStart + r.spectrogramLength)
            lab::drawCursorMarker (g, horizontalPosition (plot, p, r.spectrogramStart, r.spectrogramLength), (float) plot.getY(),
                                   (float) plot.getBottom());
    }
    else if (graph == lab::plots::midSideGraph)
    {
        paintMidSideCursor (g, plot, r.midSideStart, r.midSideLength);
    }

    // The position is in canvas coordinates. The rectangle test leaves out the right and bottom
    // edges, so the crosshair stays within the frame.
    if (view.pointerReadoutActive && plot.toFloat().contains (pointerPosition))
    {
        g.setColour (titleColour.withAlpha (0.55f));
        g.drawLine (pointerPosition.x, (float) plot.getY(), pointerPosition.x, (float) plot.getBottom(), 1.0f);
        g.drawLine ((float) plot.getX(), pointerPosition.y, (float) plot.getRight(), pointerPosition.y, 1.0f);
    }
}

// Draws the two text lines above the plot and leaves the plain 11 px font set; paintMidSide relies
// on that for its legend. The title's width is separate so that a graph can keep room beside it.
void AnalysisPlotView::DynamicCanvas::paintTitles (juce::Graphics& g, juce::Rectangle<int> plot, const juce::String& title,
                                                   const juce::String& subtitle, int titleWidth, int subtitleWidth)
{
    // The text starts at the plot's left edge but at most 18 px in, so a wide margin for axis
    // labels does not push it to the right.
    const int t = std::min (plot.getX(), 18);
    g.setColour (titleColour);
    g.setFont (juce::Font (13.5f, juce::Font::bold));
    label (g, title, { t, 6, titleWidth, 18 }, juce::Justification::left);
    g.setColour (labelColour);
    g.setFont (juce::Font (11.0f)); // plain again: a height alone would keep the title's bold style
    label (g, subtitle, { t, 22, subtitleWidth, 16 }, juce::Justification::left);
}

// Draws the tile image first, then the band above Nyquist, and the grid and markers over both. The
// titles and the colour bar lie outside the plot and come last.
void AnalysisPlotView::DynamicCanvas::paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& r = view.ranges;
    const auto& summary = view.document->summary;
    const auto axis = [&r] (double f)
    { return lab::mobile_analysis::frequencyToAxis (f, r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz); };
    // The axis value grows upwards while y grows downwards, hence the 1 minus. With the plot at y
    // 40 and 200 high, an axis value of 0.75 gives 40 + 0.25 * 200 = 90.
    const auto rowOf = [&plot, &axis] (double f) { return plot.getY() + (1.0 - axis (f)) * plot.getHeight(); };

    // A tile that no longer matches the view is drawn where its data belongs until the next one.
    const auto* tile = view.spectrogramTile.get();
    if (view.spectrogramImage.isValid() && tile != nullptr && tile->valid)
    {
        const double viewLength = std::max (r.spectrogramLength, 1.0);
        // Width of the tile's whole span at the view's present scale. A tile of 96000 frames in a
        // view of 48000 on a 400 px plot is 800 px wide and gets clipped.
        const double u = (double) tile->length / viewLength * plot.getWidth();
        const double top = rowOf (tile->highFrequency), bottom = rowOf (tile->lowFrequency);
        const bool overlaps = r.spectrogramStart < (double) (tile->startFrame + tile->length)
                              && (double) tile->startFrame < r.spectrogramStart + r.spectrogramLength;
        // Skips a tile that has shrunk to a pixel or less, whose band has no height here, or that
        // lies wholly beside the view. Spans that merely touch do not overlap.
        if (u > 1.0 && bottom > top && overlaps)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (plot);
            // May lie left of the plot: for a tile starting 24000 frames before a view of 48000 on
            // a 400 px plot, the image begins 200 px before the plot's left edge.
            const double x = plot.getX() + ((double) tile->startFrame - r.spectrogramStart) / viewLength * plot.getWidth();
            g.drawImage (view.spectrogramImage,
                         juce::Rectangle<double> (x, top, u, std::max (bottom - top, 1.0)).toFloat(),
                         juce::RectanglePlacement::stretchToFit);
        }
    }

    const double nyquist = summary.sampleRate / 2.0;
    juce::Rectangle<int> caption;
    // The shading needs Nyquist strictly inside the shown band. At 44100 Hz Nyquist is 22050, so a
    // view up to 24000 Hz gets a shaded strip at the top and one up to 20000 Hz gets none.
    if (r.spectrogramHighHz > nyquist && nyquist > r.spectrogramLowHz)
    {
        const double y = rowOf (nyquist);
        if (y > plot.getY())
        {
            // Rounded once and used for both the fill and the line, so no gap or overlap can
            // appear between them.
            const int edge = juce::roundToInt (y);
            const int band = edge - plot.getY();
            g.setColour (nyquistBand.withAlpha (0.75f));
            g.fillRect (plot.getX(), plot.getY(), plot.getWidth(), band);
            g.setColour (markerColour.withAlpha (0.8f));
            g.drawHorizontalLine (edge, (float) plot.getX(), (float) plot.getRight());
            g.setColour (labelColour);
            g.setFont (11.0f);
            // The box keeps 2 px clear above and below the text: a band of 20 px leaves 16. Bands
            // of up to 4 px leave a height of 0, and the caption is left out.
            caption = bandCaption (g, "Above Nyquist (" + lab::formatFrequencyLabel (nyquist) + " Hz) unavailable",
                                   { plot.getX() + 6, plot.getY() + 2, std::max (0, plot.getWidth() - 12),
                                     band > 3 ? band - 4 : 0 });
        }
    }

    {
        // The caption stays clear until this block ends, so the grid, the frequency labels and the
        // time axis with its markers all belong inside it.
        const CaptionClear clear (g, caption);
        g.setFont (11.0f);
        const auto ticks = lab::frequencyTicks (r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz);
        std::vector<double> rows;
        // The rows are rounded before the spacing check, so it measures the distance between the
        // lines as they are drawn.
        for (const double tick : ticks)
            rows.push_back (juce::roundToInt (rowOf (tick)));
        const auto labelled = lab::plots::spacedLabels (rows, frequencyLabelRows);
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            const int y = (int) rows[i];
            g.setColour (gridColour);
            g.drawHorizontalLine (y, (float) plot.getX(), (float) plot.getRight());
            // Just the label is dropped when ticks crowd together; the grid line above is drawn
            // for every tick.
            if (! labelled[i])
                continue;
            g.setColour (labelColour);
            label (g, lab::formatFrequencyLabel (ticks[i]), { plot.getX() - 48, y - 8, 44, 16 },
                   juce::Justification::centredRight);
        }

        paintTimeAxis (g, plot, r.spectrogramStart, r.spectrogramLength, summary.sampleRate);
    }

    const int t = std::min (plot.getX(), 18);
    // Space from the text's left edge to 12 px before the canvas edge. The minimum of 120 keeps
    // the width positive on a very narrow canvas, and below 340 the subtitle takes its short form.
    const int width = std::max (getWidth() - t - 12, 120);
    const auto subtitle = juce::String (width < 340 ? "Blackman-Harris  |  " : "Adaptive Blackman-Harris  |  ")
                          + hzAxisText (r.spectrogramLinearHz) + "  |  Ceiling " + lab::generalNumberText (summary.topLevel) + " dBFS";
    paintTitles (g, plot, "Spectrogram", subtitle, width, width);

    // The colour bar of the intensity scale, top level at the top.
    const int barLeft = plot.getRight() + 10;
    // Dividing by the height minus one makes both ends exact: on a plot 200 px high, row 0 has
    // intensity 1 and row 199 has 1 - 199 / 199 = 0.
    for (int i = 0; i < plot.getHeight(); ++i)
    {
        const auto colour = lab::mobile_analysis::intensityColour (1.0 - (double) i / std::max (plot.getHeight() - 1, 1));
        g.setColour (juce::Colour (colour.red, colour.green, colour.blue));
        g.drawHorizontalLine (plot.getY() + i, (float) barLeft, (float) (barLeft + 12));
    }
    g.setColour (labelColour);
    label (g, juce::String ((juce::int64) std::round (summary.topLevel)), { plot.getRight() + 25, plot.getY() - 4, 26, 14 },
           juce::Justification::left);
    label (g, "-120", { plot.getRight() + 25, plot.getBottom() - 10, 26, 14 }, juce::Justification::left);
}

// Draws the density tile with side running to the right and mid upwards, then the zero axes and
// the diagonals over it, and the tick labels outside the plot.
void AnalysisPlotView::DynamicCanvas::paintStereoField (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& r = view.ranges;
    const auto& summary = view.document->summary;
    const int t = std::min (plot.getX(), 18);
    const int width = std::max (getWidth() - t - 12, 120);
    const auto subtitle = "X = Side  Y = Mid  |  "
                          + (summary.correlationValid ? "r = " + juce::String (summary.correlation, 4) : juce::String ("r = n/a"))
                          + (r.stereoTimeSlice ? "  |  Time slice" : "  |  Full capture");
    paintTitles (g, plot, "Stereo M/S density", subtitle, width, width);

    // Without two channels there is no side signal to plot, so the titles stay and a message takes
    // the place of image and axes.
    if (! summary.stereo)
    {
        g.setColour (labelColour);
        g.setFont (13.0f);
        label (g, "Mono audio - stereo M/S density unavailable", plot, juce::Justification::centred);
        return;
    }

    // Both mappings keep their range above zero before dividing. With a side range of -0.5 to 0.5,
    // a side value of 0.25 lands at 75 percent of the width. The mid mapping counts from the
    // maximum, which puts the highest value at the top.
    const auto xOf = [&] (double s)
    { return plot.getX() + (s - r.stereoSideMin) / std::max (r.stereoSideMax - r.stereoSideMin, 1e-12) * plot.getWidth(); };
    const auto yOf = [&] (double m)
    { return plot.getY() + (r.stereoMidMax - m) / std::max (r.stereoMidMax - r.stereoMidMin, 1e-12) * plot.getHeight(); };

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot);
        const auto* tile = view.stereoTile.get();
        if (view.stereoImage.isValid() && tile != nullptr && tile->valid)
        {
            // The corners come from the tile's own bounds and not the view's, so after a zoom or
            // pan the old image still lies where its data belongs.
            const double left = xOf (tile->xLow), right = xOf (tile->xHigh);
            const double top = yOf (tile->yHigh), bottom = yOf (tile->yLow);
            if (right > left && bottom > top)
                g.drawImage (view.stereoImage, juce::Rectangle<double> (left, top, right - left, bottom - top).toFloat(),
                             juce::RectanglePlacement::stretchToFit);
        }

        g.setColour (juce::Colour (0x44ffffff));
        // When zero lies outside the shown range, these lines fall outside the plot and the clip
        // region removes them.
        g.drawLine ((float) xOf (0.0), (float) plot.getY(), (float) xOf (0.0), (float) plot.getBottom(), 1.0f);
        g.drawLine ((float) plot.getX(), (float) yOf (0.0), (float) plot.getRight(), (float) yOf (0.0), 1.0f);
        // Twice the largest bound puts the ends of the diagonals outside the view: for a range of
        // -0.5 to 0.5 they run from -1 to 1 and the clip cuts them at the plot. With M=(L+R)/2 and
        // S=(L-R)/2, the rising line M = S means a silent right channel, the falling one a silent
        // left channel.
        const double b = 2.0 * std::max ({ std::abs (r.stereoSideMin), std::abs (r.stereoSideMax), std::abs (r.stereoMidMin),
                                           std::abs (r.stereoMidMax) });
        g.setColour (gridColour);
        g.drawLine ((float) xOf (-b), (float) yOf (-b), (float) xOf (b), (float) yOf (b), 1.0f);
        g.drawLine ((float) xOf (-b), (float) yOf (b), (float) xOf (b), (float) yOf (-b), 1.0f);
    }

    const int wanted = plot.getWidth() < 160 ? 2 : 4;
    g.setColour (labelColour);
    g.setFont (10.5f);
    const auto sideTicks = lab::linearTicks (r.stereoSideMin, r.stereoSideMax, wanted);
    std::vector<double> columns;
    for (const double tick : sideTicks)
        columns.push_back (xOf (tick));
    // Side labels stand next to each other and could run together, so those with less than 46 px
    // between them are thinned out.
    const auto labelled = lab::plots::spacedLabels (columns, 46.0);
    for (size_t i = 0; i < sideTicks.size(); ++i)
        if (labelled[i])
            label (g, juce::String (sideTicks[i], 3), box (columns[i] - 26, plot.getBottom() + 4, 52, 14),
                   juce::Justification::centred);
    for (const double tick : lab::linearTicks (r.stereoMidMin, r.stereoMidMax, wanted))
        label (g, juce::String (tick, 3), box (plot.getX() - 62, yOf (tick) - 7, 56, 14), juce::Justification::centredRight);
}

// Draws titles, legend, time axis and level grid even without a tile, and then the curves over
// them. The level scale is either dB or linear, and the grid and the curves share the same low and
// span so that they agree.
void AnalysisPlotView::DynamicCanvas::paintMidSide (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& r = view.ranges;
    const int t = std::min (plot.getX(), 18);
    const int width = std::max (getWidth() - t - 12, 120);
    // The title gets 96 px less than the subtitle, because the MID and SIDE legend stands on the
    // title's line at the right.
    paintTitles (g, plot, "Mid / side level history",
                 juce::String ("M=(L+R)/2  |  S=(L-R)/2  |  ") + (r.midSideDb ? "dBFS (RMS & peak)" : "Linear FS (RMS + peak)"),
                 std::max (getWidth() - t - 108, 120), width);
    g.setColour (midColour);
    label (g, "MID", { plot.getRight() - 88, 6, 36, 16 }, juce::Justification::right);
    g.setColour (sideColour);
    label (g, "SIDE", { plot.getRight() - 44, 6, 42, 16 }, juce::Justification::right);

    paintTimeAxis (g, plot, r.midSideStart, r.midSideLength, view.document->summary.sampleRate);

    const double low = r.midSideDb ? r.midSideDbFloor : 0.0;
    // The smallest linear top of 0.0001 keeps a usable scale for a silent recording, whose levels
    // are all zero.
    const double high = r.midSideDb ? r.midSideDbTop : std::max (r.midSideLinearTop, 1e-4);
    const double span = std::max (high - low, 1e-12);
    g.setFont (10.5f);
    for (const double tick : lab::linearTicks (low, high, 5))
    {
        // Counts up from the bottom edge: on a scale from -60 to 0 dB, the tick at -20 lies 40 /
        // 60, or two thirds, of the height above it.
        const int y = juce::roundToInt (plot.getBottom() - (tick - low) / span * plot.getHeight());
        g.setColour (gridColour);
        g.drawHorizontalLine (y, (float) plot.getX(), (float) plot.getRight());
        g.setColour (labelColour);
        label (g, r.midSideDb ? juce::String ((juce::int64) std::round (tick)) : juce::String (tick, 3),
               { plot.getX() - 50, y - 7, 46, 14 }, juce::Justification::centredRight);
    }

    const auto* tile = view.midSideTile.get();
    if (tile == nullptr || ! tile->valid || tile->positions.empty())
        return;
    // The shortest array sets the count, so the loop cannot read past the end of any of the five.
    const auto columns = std::min ({ tile->positions.size(), tile->midRms.size(), tile->sideRms.size(), tile->midPeak.size(),
                                     tile->sidePeak.size() });
    const auto yOf = [&] (float value)
    {
        // The floor of 0.000001, which is -120 dB, keeps a zero level away from the logarithm. A
        // level of 0.5 is about -6 dB and lands at some 90 percent of the height on a scale from
        // -60 to 0. Values beyond the scale are held at the plot's edge.
        const double v = r.midSideDb ? 20.0 * std::log10 (std::max ((double) value, 1e-6)) : (double) value;
        return (float) (plot.getBottom() - plot.getHeight() * std::clamp ((v - low) / span, 0.0, 1.0));
    };
    juce::Path midPeak, sidePeak, midRms, sideRms;
    // One flag serves the four paths, since they take their points from the same columns and so
    // start together.
    bool started = false;
    for (size_t i = 0; i < columns; ++i)
    {
        // A column flagged 0 adds no point, and the line runs straight from the last valid column
        // to the next. A column past the end of columnValid counts as valid.
        if (i < tile->columnValid.size() && tile->columnValid[i] == 0)
            continue;
        const float x = horizontalPosition (plot, tile->positions[i], r.midSideStart, r.midSideLength);
        const std::pair<juce::Path*, float> points[] = { { &midPeak, tile->midPeak[i] }, { &sidePeak, tile->sidePeak[i] },
                                                         { &midRms, tile->midRms[i] }, { &sideRms, tile->sideRms[i] } };
        for (const auto& [path, value] : points)
        {
            if (started)
                path->lineTo (x, yOf (value));
            else
                path->startNewSubPath (x, yOf (value));
        }
        started = true;
    }
    // A tile reaching beyond the view gives points left or right of the plot, which are cut here.
    // The faint peaks are stroked first so that the RMS lines stay on top.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plot);
    g.setColour (midColour.withAlpha (0.28f));
    g.strokePath (midPeak, juce::PathStrokeType (1.0f));
    g.setColour (sideColour.withAlpha (0.28f));
    g.strokePath (sidePeak, juce::PathStrokeType (1.0f));
    g.setColour (midColour);
    g.strokePath (midRms, juce::PathStrokeType (1.8f));
    g.setColour (sideColour);
    g.strokePath (sideRms, juce::PathStrokeType (1.6f));
}

// Draws the titles, the band above Nyquist and the grid from the view's ranges alone, so they
// appear before a tile arrives. The level curve with its fill follows when a valid tile has data.
void AnalysisPlotView::DynamicCanvas::paintFrequencies (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& r = view.ranges;
    const double low = r.frequencyLowHz, high = r.frequencyHighHz;
    const double nyquist = view.document->summary.sampleRate / 2.0;
    const auto axis = [&] (double f) { return lab::mobile_analysis::frequencyToAxis (f, low, high, r.frequencyLinearHz); };
    const auto columnOf = [&] (double f) { return plot.getX() + axis (f) * plot.getWidth(); };
    const auto* tile = view.frequencyTile.get();
    const bool validTile = tile != nullptr && tile->valid;

    const int t = std::min (plot.getX(), 18);
    const int width = std::max (getWidth() - t - 12, 120);
    juce::String subtitle;
    if (validTile)
        subtitle << tile->fftSize << (width < 340 ? "-pt BH  |  " : "-sample Blackman-Harris  |  ")
                 << juce::String (tile->binSpacing, 2) << " Hz bin" << (width < 340 ? "" : " spacing");
    else
        subtitle << "Blackman-Harris peak hold";
    subtitle << "  |  " << hzAxisText (r.frequencyLinearHz);
    paintTitles (g, plot,
                 "Frequencies / " + lab::formatFrequencyLabel (low) + enDash + lab::formatFrequencyLabel (high) + " Hz",
                 subtitle, width, width);

    juce::Rectangle<int> caption;
    if (low < nyquist && nyquist < high)
    {
        const int x = juce::roundToInt (columnOf (nyquist));
        // The band reaches from Nyquist to the right edge; the lower limit of 0 covers rounding at
        // that edge.
        const int band = std::max (0, plot.getRight() - x);
        g.setColour (nyquistBand.withAlpha (0.75f));
        g.fillRect (x, plot.getY(), band, plot.getHeight());
        g.setColour (labelColour);
        g.setFont (11.0f);
        caption = bandCaption (g, "Above Nyquist",
                               { x + 6, plot.getY() + 4, std::max (0, band - 12), std::max (0, plot.getHeight() - 8) });
    }

    const double floor = r.frequencyFloorDb, top = r.frequencyTopDb;
    // A range of at least 1 dB keeps the divisions below defined even when floor and top are
    // equal.
    const double span = std::max (top - floor, 1.0);
    {
        // The vertical and the horizontal grid lines both stay inside this block, as either could
        // cross the caption.
        const CaptionClear clear (g, caption);
        g.setFont (11.0f);
        const auto ticks = lab::frequencyTicks (low, high, r.frequencyLinearHz);
        std::vector<double> columns;
        for (const double tick : ticks)
            columns.push_back (juce::roundToInt (columnOf (tick)));
        const auto labelled = lab::plots::spacedLabels (columns, 52.0);
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            const int x = (int) columns[i];
            g.setColour (gridColour);
            g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom());
            if (! labelled[i])
                continue;
            g.setColour (labelColour);
            label (g, lab::formatFrequencyLabel (ticks[i]), { x - 28, plot.getBottom() + 4, 56, 16 },
                   juce::Justification::centred);
        }

        for (const double tick : lab::linearTicks (floor, top, 5))
        {
            const int y = juce::roundToInt (plot.getBottom() - (tick - floor) / span * plot.getHeight());
            g.setColour (gridColour);
            g.drawHorizontalLine (y, (float) plot.getX(), (float) plot.getRight());
            g.setColour (labelColour);
            label (g, juce::String ((juce::int64) std::round (tick)), { plot.getX() - 46, y - 7, 42, 14 },
                   juce::Justification::centredRight);
        }
    }

    // Takes the shorter of the two arrays, and 0 when there is no valid tile, so the loop needs no
    // null check.
    const auto bins = validTile ? std::min (tile->frequencies.size(), tile->levels.size()) : 0;
    if (bins == 0)
        return;
    juce::Path line, fill;
    float lastX = 0.0f;
    for (size_t i = 0; i < bins; ++i)
    {
        const double f = tile->frequencies[i];
        // A quarter of a bin is allowed for a last bin that rounding puts just above Nyquist: with
        // bins 12 Hz apart, up to 3 Hz over still counts. Stopping here rather than skipping
        // relies on the frequencies rising.
        if (f > nyquist + 0.25 * tile->binSpacing)
            break;
        // A bin let through just above Nyquist is drawn at Nyquist, so the curve does not enter
        // the shaded band.
        const auto x = (float) columnOf (std::min (f, nyquist));
        const auto y = (float) (plot.getBottom() - plot.getHeight() * std::clamp ((tile->levels[i] - floor) / span, 0.0, 1.0));
        if (i == 0)
        {
            line.startNewSubPath (x, y);
            // The fill starts on the bottom edge below the first point. The lineTo after this
            // branch then takes it up to the curve, which it follows from there.
            fill.startNewSubPath (x, (float) plot.getBottom());
        }
        else
        {
            line.lineTo (x, y);
        }
        fill.lineTo (x, y);
        lastX = x;
    }
    // The path counts as empty when it has no line segment, as when the first bin is already above
    // the limit or there is a single point.
    if (line.isEmpty())
        return;
    // Drops straight down from the last point drawn, so that the closing edge runs along the
    // bottom of the plot.
    fill.lineTo (lastX, (float) plot.getBottom());
    fill.closeSubPath();
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plot);
    g.setColour (midColour.withAlpha (0.18f));
    g.fillPath (fill);
    g.setColour (midColour);
    g.strokePath (line, juce::PathStrokeType (1.6f));
}

// Shared by the spectrogram and mid/side graphs. Start and length are in samples; the ticks are
// chosen in seconds so that they fall on round times, while the MIDI events and findings are
// placed by sample. Each caller decides what lies beneath these lines by when it calls.
void AnalysisPlotView::DynamicCanvas::paintTimeAxis (juce::Graphics& g, juce::Rectangle<int> plot, double start,
                                                     double length, double sampleRate)
{
    // At 48000 Hz, a start of 48000 and a length of 96000 give an axis from 1 to 3 seconds.
    const double t0 = start / sampleRate, t1 = (start + length) / sampleRate;
    g.setFont (11.0f);
    const auto ticks = lab::linearTicks (t0, t1, 5);
    std::vector<double> columns;
    for (const double tick : ticks)
        columns.push_back (juce::roundToInt (plot.getX() + (tick - t0) / std::max (t1 - t0, 1e-12) * plot.getWidth()));
    // Time labels need more room than frequency labels, so they must be at least 58 px apart to be
    // drawn.
    const auto labelled = lab::plots::spacedLabels (columns, 58.0);
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        const int x = (int) columns[i];
        g.setColour (juce::Colour (lab::colours::graphTimeGridLine));
        g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom());
        if (! labelled[i])
            continue;
        g.setColour (labelColour);
        label (g, lab::formatTimeLabel (ticks[i]), { x - 36, plot.getBottom() + 4, 72, 16 }, juce::Justification::centred);
    }

    // Both ends count as inside, so a marker on the very last position of the view is still drawn.
    const auto inView = [start, length] (double sample) { return sample >= start && sample <= start + length; };
    const auto& summary = view.document->summary;
    if (view.ranges.showMidi)
    {
        for (const auto& event : summary.midiEvents)
        {
            if (! inView ((double) event.sample))
                continue;
            const bool continuous = isContinuousMidi (event.type);
            const int x = juce::roundToInt (horizontalPosition (plot, (double) event.sample, start, length));
            // Continuous controllers can send many events close together; marks of 8 px at the top
            // keep them from covering the graph. On a plot lower than 8 px the full height is used
            // instead.
            const int height = continuous && plot.getHeight() >= 8 ? 8 : plot.getHeight();
            g.setColour (midiColour (event.type).withAlpha (continuous ? 0.72f : 0.45f));
            g.drawVerticalLine (x, (float) plot.getY(), (float) (plot.getY() + height));
        }
    }
    // Findings do not depend on the MIDI switch, and being drawn after the events they stay
    // visible where both share a column.
    g.setColour (markerColour.withAlpha (0.75f));
    for (const auto& finding : summary.findings)
    {
        if (! inView ((double) finding.sample))
            continue;
        const int x = juce::roundToInt (horizontalPosition (plot, (double) finding.sample, start, length));
        g.drawVerticalLine (x, (float) plot.getY(), (float) plot.getBottom());
    }
}

// Called from paint once the graph is finished, so the cursor lies over the curves. It is left out
// for a negative position, an empty view or a position outside the span.
void AnalysisPlotView::DynamicCanvas::paintMidSideCursor (juce::Graphics& g, juce::Rectangle<int> plot, double start,
                                                          double length)
{
    const double p = view.playCursorSample;
    if (p >= 0.0 && length > 0.0 && p >= start && p <= start + length)
        lab::drawCursorMarker (g, horizontalPosition (plot, p, start, length), (float) plot.getY(), (float) plot.getBottom());
}
