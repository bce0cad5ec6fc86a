#pragma once

#include "analysis/FrequencyTile.h"
#include "analysis/SpectrogramTile.h"
#include "analysis/StereoTiles.h"
#include "viewers/AnalysisRangeRules.h"

#include <cstdint>

// Which evidence tile serves a view: the spans a view's ranges ask for, the raster size of a
// request, and whether an installed, default or cached tile still matches. Pure functions.
namespace lab::plots
{
// A time span in whole samples.
struct TimeSpan
{
    int64_t start = 0;
    int64_t length = 1;

    bool operator== (const TimeSpan& o) const noexcept { return start == o.start && length == o.length; }
    bool operator!= (const TimeSpan& o) const noexcept { return ! operator== (o); }
};

// The nearest whole samples of a range (length at least 1).
TimeSpan timeSpanOf (double start, double length) noexcept;

// The whole recording: start 0, length the frames.
TimeSpan wholeRecording (const PlotScale& s) noexcept;

TimeSpan spectrogramSpan (const AnalysisPlotRanges& r) noexcept;
TimeSpan stereoSpan (const AnalysisPlotRanges& r, const PlotScale& s) noexcept;
TimeSpan midSideSpan (const AnalysisPlotRanges& r) noexcept;
TimeSpan frequencySpan (const AnalysisPlotRanges& r, const PlotScale& s) noexcept;

// The frequency span a request uses: low in 0..C - 10, high in low + 10..C.
struct FrequencySpan
{
    double low = 0.0;
    double high = 30000.0;
};
FrequencySpan effectiveFrequencySpan (double lowHz, double highHz, const PlotScale& s) noexcept;

// The raster size of a request from the plot rectangle: a side of 40 px or less counts as 640
// (width) or 320 (height); the width is clamped to 240..1200, the height to 180..512.
struct RasterSize
{
    int width = 640;
    int height = 320;
};
RasterSize requestRasterSize (int plotWidth, int plotHeight) noexcept;

// The stereo density raster's side for a raster size.
int stereoRasterSide (int rasterWidth, int rasterHeight) noexcept;

// Raster sides that differ by less than 3 px serve each other.
bool withinTwoPixels (int a, int b) noexcept;

// Whether an installed tile serves the view (null or invalid tiles never do).
bool spectrogramTileMatches (const lab::evidence::SpectrogramTile* tile, const AnalysisPlotRanges& r,
                             const PlotScale& s, int rasterWidth, int rasterHeight);
bool stereoTileMatches (const lab::evidence::StereoTile* tile, const AnalysisPlotRanges& r, const PlotScale& s,
                        int rasterWidth, int rasterHeight);
bool midSideTileMatches (const lab::evidence::MidSideTile* tile, const AnalysisPlotRanges& r);
bool frequencyTileMatches (const lab::evidence::FrequencyTile* tile, const AnalysisPlotRanges& r, const PlotScale& s);

// Whether a graph shows its default (full) view, which the document's default tile serves.
bool isDefaultView (int graph, const AnalysisPlotRanges& r, const PlotScale& s);
} // namespace lab::plots
