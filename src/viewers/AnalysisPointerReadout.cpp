/*
 * Turns a pointer position on one of the graphs into a line of text. pointerReadoutText cleans the
 * fractions and picks a function for the graph, which converts them to axis values through the
 * visible ranges and then, when a usable tile is there, appends what the tile holds at that point.
 * Grid and column tiles are indexed by the pointer fractions themselves, so their values fit the
 * axis text only while the tile covers the visible ranges; the frequency tile is searched by
 * frequency instead.
 */
#include "viewers/AnalysisPointerReadout.h"

#include "analysis/FrequencyAxis.h"
#include "model/NumberText.h"
#include "viewers/AnalysisRangeRules.h"
#include "viewers/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace lab::plots
{
namespace
{
// The cell of a fraction among count cells: floor (count x fraction) kept inside the cells.
int cellAt (double fraction, int count)
{
    // The negated test also catches NaN, which must not reach the conversion to int.
    if (! (fraction > 0.0))
        return 0;
    // A fraction of 1.0 would land one past the end: 240 cells give 240, clamped to 239. The count
    // must be at least 1, which the callers check.
    return std::clamp ((int) std::floor (count * fraction), 0, count - 1);
}

juce::String timeText (double sample, double rate)
{
    return lab::formatTimeLabel (sample / rate) + " (smp " + juce::String ((juce::int64) std::round (sample)) + ")";
}

juce::String spectrogramText (const AnalysisPlotRanges& r, const ReadoutSources& s, double nx, double ny)
{
    const double t = r.spectrogramStart + r.spectrogramLength * nx;
    // axisToFrequency counts its fraction from the high end, so ny, measured from the top, goes in
    // unchanged.
    const double f = lab::mobile_analysis::axisToFrequency (ny, r.spectrogramLowHz, r.spectrogramHighHz, r.spectrogramLinearHz);
    auto text = timeText (t, s.sampleRate) + "  |  " + lab::formatFrequencyLabel (f) + " Hz";
    const auto* tile = s.spectrogram;
    if (tile != nullptr && tile->valid && tile->columns > 0 && tile->rows > 0
        && tile->levels.size() >= (size_t) tile->columns * (size_t) tile->rows)
    {
        // The axis may reach past half the sample rate, where the recording holds no content to
        // report.
        if (f > s.sampleRate / 2.0)
            return text + "  |  > Nyquist";
        // Levels are stored row by row from the top. With 240 columns and 180 rows, nx 0.5 and ny
        // 0.25 give row 45, column 120, cell 10920.
        const auto cell = (size_t) cellAt (ny, tile->rows) * (size_t) tile->columns + (size_t) cellAt (nx, tile->columns);
        text << "  |  " << juce::String (tile->levels[cell], 1) << " dBFS";
    }
    return text;
}

juce::String stereoText (const AnalysisPlotRanges& r, const ReadoutSources& s, double nx, double ny)
{
    const double side = r.stereoSideMin + (r.stereoSideMax - r.stereoSideMin) * nx;
    // Mid grows upward while ny grows downward, hence the subtraction from the maximum.
    const double mid = r.stereoMidMax - (r.stereoMidMax - r.stereoMidMin) * ny;
    // Left is mid plus side and right is mid minus side: mid 0.5 and side 0.1 read as L 0.6, R
    // 0.4.
    auto text = "Side " + lab::fixedNumberText (side, 4) + "  Mid " + lab::fixedNumberText (mid, 4) + "  (L "
                + lab::fixedNumberText (mid + side, 4) + ", R " + lab::fixedNumberText (mid - side, 4) + ")";
    const auto* tile = s.stereo;
    if (tile != nullptr && tile->valid && tile->stereo && tile->side > 0
        && tile->counts.size() >= (size_t) tile->side * (size_t) tile->side)
    {
        const auto k = tile->side;
        text << "  |  hits: " << tile->counts[(size_t) cellAt (ny, k) * (size_t) k + (size_t) cellAt (nx, k)];
    }
    return text;
}

juce::String midSideText (const AnalysisPlotRanges& r, const ReadoutSources& s, double nx)
{
    auto text = timeText (r.midSideStart + r.midSideLength * nx, s.sampleRate);
    const auto* tile = s.midSide;
    // The shorter array sets the column count, so one index is valid in both.
    const auto columns = tile != nullptr ? (int) std::min (tile->midRms.size(), tile->sideRms.size()) : 0;
    if (tile != nullptr && tile->valid && columns > 0)
    {
        const auto i = (size_t) cellAt (nx, columns);
        // Single sample values are shown only if both sample arrays reach this column; otherwise
        // the RMS pair is.
        if (tile->exact && i < tile->midSamples.size() && i < tile->sideSamples.size())
            text << "  |  M=" << lab::fixedNumberText (tile->midSamples[i], 5) << "  S="
                 << lab::fixedNumberText (tile->sideSamples[i], 5);
        else
            text << "  |  M rms " << juce::String (tile->midRms[i], 4) << "  S rms " << juce::String (tile->sideRms[i], 4);
    }
    return text;
}

juce::String frequencyText (const AnalysisPlotRanges& r, const ReadoutSources& s, double nx)
{
    const double low = r.frequencyLowHz, high = r.frequencyHighHz;
    // The fraction is flipped because this axis runs from low at the left to high at the right.
    const double f = r.frequencyLinearHz ? low + (high - low) * nx
                                         : lab::mobile_analysis::axisToFrequency (1.0 - nx, low, high, false);
    auto text = lab::formatFrequencyLabel (f) + " Hz";
    const auto* tile = s.frequency;
    const auto bins = tile != nullptr ? std::min (tile->frequencies.size(), tile->levels.size()) : 0;
    if (tile == nullptr || ! tile->valid || bins == 0)
        return text;
    if (f > s.sampleRate / 2.0)
        return text + "  |  > Nyquist";

    // The first bin at or above f, or the one below it when that is strictly nearer (or none is
    // above).
    const auto& frequencies = tile->frequencies;
    // The search needs ascending frequencies. With bins at 100 and 110 Hz, 104 finds 110 and steps
    // back to 100, while 105 is a tie and stays at 110.
    auto index = (size_t) (std::lower_bound (frequencies.begin(), frequencies.begin() + (std::ptrdiff_t) bins, f)
                           - frequencies.begin());
    if (index >= bins)
        index = bins - 1;
    else if (index > 0 && f - frequencies[index - 1] < frequencies[index] - f)
        --index;
    text << "  |  nearest " << lab::formatFrequencyLabel (frequencies[index]) << " Hz = "
         << juce::String (tile->levels[index], 1) << " dBFS";
    return text;
}
} // namespace

juce::String pointerReadoutText (int graph, const AnalysisPlotRanges& ranges, const ReadoutSources& sources, double nx,
                                 double ny)
{
    // Non-finite input becomes 0 first, since clamp would let NaN through.
    nx = std::isfinite (nx) ? std::clamp (nx, 0.0, 1.0) : 0.0;
    ny = std::isfinite (ny) ? std::clamp (ny, 0.0, 1.0) : 0.0;
    switch (clampGraph (graph))
    {
        case spectrogramGraph: return spectrogramText (ranges, sources, nx, ny);
        case stereoFieldGraph: return stereoText (ranges, sources, nx, ny);
        case midSideGraph: return midSideText (ranges, sources, nx);
        default: return frequencyText (ranges, sources, nx);
    }
}
} // namespace lab::plots
