/*
 * Divides the view's width and height into rectangles by cutting strips off one remaining area, so
 * the order of the cuts decides which part gives way when space runs out. layoutPlotView takes the
 * control rows from the top and the readout from the bottom, and leaves the middle as content;
 * weightedRow shares a button row out by weight. plotAreaFor works separately on a canvas size and
 * finds where the graph itself lies within its margins. Nothing is stored between calls, so the
 * same arguments give the same rectangles.
 */
#include "viewers/AnalysisPlotLayout.h"

#include "viewers/AnalysisRangeRules.h"

#include <algorithm>

namespace lab::plots
{
std::vector<juce::Rectangle<int>> weightedRow (juce::Rectangle<int> row, const std::vector<int>& weights, int gap)
{
    std::vector<juce::Rectangle<int>> cells;
    if (weights.empty())
        return cells;
    const int count = (int) weights.size();
    // Gaps are taken off before the weights apply. A 366 px row with weights 10, 11, 15, 20, 14
    // and gap 4 has 350 px to share over a total of 70, which gives cells of 50, 55, 75, 100 and
    // 70 px.
    const int available = std::max (0, row.getWidth() - gap * (count - 1));
    int total = 0;
    for (int w : weights)
        total += std::max (w, 1);

    int left = available;
    for (int i = 0; i < count; ++i)
    {
        // Integer division rounds down, so the last cell takes all that is left and the row ends
        // flush with its right edge.
        const int width = i + 1 < count ? std::min (std::max (weights[(size_t) i], 1) * available / total, left) : left;
        cells.push_back (row.removeFromLeft (width));
        left -= width;
        row.removeFromLeft (gap);
    }
    return cells;
}

PlotViewLayout layoutPlotView (int width, int height, bool isInline, bool expandVisible)
{
    PlotViewLayout l;
    l.compact = width < 480;
    const int rowHeight = isInline ? (l.compact ? 32 : 34) : (l.compact ? 36 : 38);
    const int firstRowHeight = std::min (isInline ? (l.compact ? 34 : 38) : (l.compact ? 38 : 42), height);

    juce::Rectangle<int> area (0, 0, std::max (width, 0), std::max (height, 0));
    auto first = area.removeFromTop (firstRowHeight);

    if (l.compact)
    {
        if (expandVisible)
        {
            l.expandButton = first.removeFromRight (std::min (width < 310 ? 66 : 76, width));
            first.removeFromRight (6);
        }
        l.graphBox = first;

        area.removeFromTop (4);
        auto zoomRow = area.removeFromTop (rowHeight);
        // The subtracted width is room for two 4 px gaps and two buttons: at 360 px the box gets
        // 276 and both zoom buttons 38, at 300 px it gets 224 and they get 34.
        l.zoomBox = zoomRow.removeFromLeft (std::min (width < 310 ? std::max (80, width - 76) : std::max (80, width - 84), width));
        zoomRow.removeFromLeft (4);
        l.zoomOutButton = zoomRow.removeFromLeft (width < 310 ? 34 : 38);
        zoomRow.removeFromLeft (4);
        l.zoomInButton = zoomRow;

        area.removeFromTop (4);
        const auto cells = weightedRow (area.removeFromTop (rowHeight), { 10, 11, 15, 20, 14 }, 4);
        l.fitButton = cells[0];
        l.peakButton = cells[1];
        l.axisModeButton = cells[2];
        l.optionModeButton = cells[3];
        l.midiButton = cells[4];
    }
    else
    {
        if (expandVisible)
        {
            l.expandButton = first.removeFromRight (88);
            first.removeFromRight (6);
        }
        const int rest = first.getWidth();
        // Graph and zoom boxes share the row equally once the graph box has its 120 px: a 600 px
        // view with the expand button has 506 px left, so each box gets 250.
        l.graphBox = first.removeFromLeft (std::min (std::max (120, (rest - 6) / 2), rest));
        first.removeFromLeft (6);
        l.zoomBox = first;

        area.removeFromTop (6);
        const auto cells = weightedRow (area.removeFromTop (rowHeight), { 8, 8, 10, 11, 16, 20, 14 }, 4);
        l.zoomOutButton = cells[0];
        l.zoomInButton = cells[1];
        l.fitButton = cells[2];
        l.peakButton = cells[3];
        l.axisModeButton = cells[4];
        l.optionModeButton = cells[5];
        l.midiButton = cells[6];
    }

    area.removeFromTop (6);
    // The readout is cut before the content, so in a low view the content reaches zero height
    // first.
    l.readout = area.removeFromBottom (l.compact ? 26 : 22);
    area.removeFromBottom (4);
    l.content = area;
    return l;
}
} // namespace lab::plots

namespace lab::plots
{
juce::Rectangle<int> plotAreaFor (int canvasWidth, int canvasHeight, int graph)
{
    juce::Rectangle<int> plot (0, 0, std::max (canvasWidth, 0), std::max (canvasHeight, 0));
    plot.removeFromTop (std::min (plot.getHeight(), 42));
    plot.removeFromBottom (std::min (plot.getHeight(), 32));
    plot.removeFromLeft (std::min (plot.getWidth(), graph == stereoFieldGraph ? 70 : 54));
    plot.removeFromRight (std::min (plot.getWidth(), graph == spectrogramGraph ? 52 : 20));
    if (graph == stereoFieldGraph && plot.getWidth() > 40 && plot.getHeight() > 40)
    {
        // A 500 x 400 canvas leaves 410 x 326 inside the margins, so the square has side 326 and
        // starts at x 70 + 42 = 112, y 42.
        const int side = std::min (plot.getWidth(), plot.getHeight());
        plot = juce::Rectangle<int> (plot.getX() + (plot.getWidth() - side) / 2, plot.getY() + (plot.getHeight() - side) / 2,
                                     side, side);
    }
    return plot;
}
} // namespace lab::plots
