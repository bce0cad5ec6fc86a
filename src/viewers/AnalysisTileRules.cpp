/*
 * Turns the ranges of an analysis view into whole-sample time spans, a clamped frequency band and
 * raster sizes, and compares these with what a tile records about itself. Each matcher first
 * rejects a null or invalid tile, then derives the expected values through the span and band
 * functions here, so a change to their rounding or clamping also changes which tiles match. The
 * default-view test compares the ranges with the full extent of the recording and needs no tile.
 * Nothing is kept between calls.
 */
#include "viewers/AnalysisTileRules.h"

#include "analysis/FftBank.h"

#include <algorithm>
#include <cmath>

namespace lab::plots
{
namespace
{
// An absolute tolerance in the unit of the compared values, hertz for bands and axis units for the
// stereo field, so it absorbs rounding noise only.
constexpr double tolerance = 0.000001;

// A NaN on either side makes the comparison false, so it never counts as a match.
bool near (double a, double b) noexcept
{
    return std::abs (a - b) <= tolerance;
}

int frequencyFftOrderFor (const AnalysisPlotRanges& r, const PlotScale& s, const FrequencySpan& span)
{
    // An order from 10 to 17 (FFT sizes 1024 to 131072) is taken as chosen; every other value, 0
    // included, leaves the choice to the sample rate and the span.
    if (r.frequencyFftOrder >= 10 && r.frequencyFftOrder <= 17)
        return r.frequencyFftOrder;
    return lab::mobile_analysis::fftOrderForSpan (s.sampleRate, span.low, span.high);
}
} // namespace

TimeSpan timeSpanOf (double start, double length) noexcept
{
    TimeSpan span;
    // Non-finite values are replaced first because llround has no defined result for them. A start
    // of 10.4 with a length of 0.3 gives start 10, length 1.
    span.start = (int64_t) std::llround (std::isfinite (start) ? start : 0.0);
    span.length = std::max<int64_t> ((int64_t) std::llround (std::isfinite (length) ? length : 1.0), 1);
    return span;
}

TimeSpan wholeRecording (const PlotScale& s) noexcept
{
    // Unlike timeSpanOf this sets no minimum length: 0 frames give length 0, which no span from
    // timeSpanOf can equal.
    return { 0, (int64_t) std::llround (s.frames) };
}

TimeSpan spectrogramSpan (const AnalysisPlotRanges& r) noexcept
{
    return timeSpanOf (r.spectrogramStart, r.spectrogramLength);
}

TimeSpan stereoSpan (const AnalysisPlotRanges& r, const PlotScale& s) noexcept
{
    // The slice is the spectrogram's time range, so while it is on, panning or zooming the
    // spectrogram also changes which stereo tile matches.
    return r.stereoTimeSlice ? spectrogramSpan (r) : wholeRecording (s);
}

TimeSpan midSideSpan (const AnalysisPlotRanges& r) noexcept
{
    return timeSpanOf (r.midSideStart, r.midSideLength);
}

TimeSpan frequencySpan (const AnalysisPlotRanges& r, const PlotScale& s) noexcept
{
    return r.frequencySlice ? spectrogramSpan (r) : wholeRecording (s);
}

FrequencySpan effectiveFrequencySpan (double lowHz, double highHz, const PlotScale& s) noexcept
{
    FrequencySpan span;
    // The low edge is settled first because the high edge is limited against it, which keeps the
    // band at least 10 Hz wide. With a ceiling of 24000, a request for 23995 to 23996 becomes
    // 23990 to 24000.
    span.low = limit (lowHz, 0.0, s.ceiling - 10.0);
    span.high = limit (highHz, span.low + 10.0, s.ceiling);
    return span;
}

RasterSize requestRasterSize (int plotWidth, int plotHeight) noexcept
{
    RasterSize size;
    // The substitute for a tiny side is chosen before the clamp: a width of 30 gives 640, while
    // 100 gives 240.
    size.width = std::clamp (plotWidth <= 40 ? 640 : plotWidth, 240, 1200);
    size.height = std::clamp (plotHeight <= 40 ? 320 : plotHeight, 180, 512);
    return size;
}

int stereoRasterSide (int rasterWidth, int rasterHeight) noexcept
{
    // The raster is square, so the shorter side decides: 1200 by 512 gives 480, 300 by 180 gives
    // 192.
    return std::clamp (std::min (rasterWidth, rasterHeight), 192, 480);
}

bool withinTwoPixels (int a, int b) noexcept
{
    return std::abs (a - b) < 3;
}

bool spectrogramTileMatches (const lab::evidence::SpectrogramTile* tile, const AnalysisPlotRanges& r,
                             const PlotScale& s, int rasterWidth, int rasterHeight)
{
    // A preview tile is refused even when its spans agree, so it never counts as the final tile of
    // a view.
    if (tile == nullptr || ! tile->valid || tile->preview)
        return false;
    const auto span = spectrogramSpan (r);
    const auto band = effectiveFrequencySpan (r.spectrogramLowHz, r.spectrogramHighHz, s);
    // Sample positions are integers and must agree exactly; only the frequencies get the
    // tolerance.
    return tile->startFrame == span.start && tile->length == span.length && near (tile->lowFrequency, band.low)
           && near (tile->highFrequency, band.high) && tile->linearFrequency == r.spectrogramLinearHz
           && withinTwoPixels (tile->columns, std::clamp (rasterWidth, 64, 1280))
           && withinTwoPixels (tile->rows, std::clamp (rasterHeight, 64, 512));
}

bool stereoTileMatches (const lab::evidence::StereoTile* tile, const AnalysisPlotRanges& r, const PlotScale& s,
                        int rasterWidth, int rasterHeight)
{
    if (tile == nullptr || ! tile->valid)
        return false;
    const auto span = stereoSpan (r, s);
    // The axis limits are compared as the view holds them, without the clamping that frequency
    // bands get.
    return tile->startFrame == span.start && tile->length == span.length && near (tile->xLow, r.stereoSideMin)
           && near (tile->xHigh, r.stereoSideMax) && near (tile->yLow, r.stereoMidMin)
           && near (tile->yHigh, r.stereoMidMax)
           && withinTwoPixels (tile->side, stereoRasterSide (rasterWidth, rasterHeight));
}

bool midSideTileMatches (const lab::evidence::MidSideTile* tile, const AnalysisPlotRanges& r)
{
    if (tile == nullptr || ! tile->valid)
        return false;
    const auto span = midSideSpan (r);
    // Only the time span decides; neither raster size nor value range takes part.
    return tile->startFrame == span.start && tile->length == span.length;
}

bool frequencyTileMatches (const lab::evidence::FrequencyTile* tile, const AnalysisPlotRanges& r, const PlotScale& s)
{
    if (tile == nullptr || ! tile->valid)
        return false;
    const auto span = frequencySpan (r, s);
    const auto band = effectiveFrequencySpan (r.frequencyLowHz, r.frequencyHighHz, s);
    // The expected FFT size follows the clamped band, so with an automatic order a zoom can call
    // for a different size. Order 12 means 1 << 12 = 4096 points.
    return tile->startFrame == span.start && tile->length == span.length && near (tile->lowFrequency, band.low)
           && near (tile->highFrequency, band.high) && tile->linearFrequency == r.frequencyLinearHz
           && tile->fftSize == (1 << frequencyFftOrderFor (r, s, band));
}

bool isDefaultView (int graph, const AnalysisPlotRanges& r, const PlotScale& s)
{
    const auto whole = wholeRecording (s);
    switch (clampGraph (graph))
    {
        case spectrogramGraph:
            return spectrogramSpan (r) == whole && near (r.spectrogramLowHz, 0.0) && near (r.spectrogramHighHz, s.ceiling)
                   && ! r.spectrogramLinearHz;
        case stereoFieldGraph:
        {
            const double a = s.stereoAxis;
            return ! r.stereoTimeSlice && near (r.stereoSideMin, -a) && near (r.stereoSideMax, a)
                   && near (r.stereoMidMin, -a) && near (r.stereoMidMax, a);
        }
        case midSideGraph: return midSideSpan (r) == whole;
        default:
        {
            // An explicit order equal to the automatic one for the full band still counts as
            // default, since both lead to the same FFT size. The full band is used here because
            // the return below requires it anyway.
            const bool automaticOrder = r.frequencyFftOrder == 0
                                        || r.frequencyFftOrder
                                               == lab::mobile_analysis::fftOrderForSpan (s.sampleRate, 0.0, s.ceiling);
            return ! r.frequencySlice && ! r.frequencyLinearHz && automaticOrder && near (r.frequencyLowHz, 0.0)
                   && near (r.frequencyHighHz, s.ceiling);
        }
    }
}
} // namespace lab::plots
