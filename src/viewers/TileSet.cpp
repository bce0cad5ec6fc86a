/*
 * Computes one graph's tile from a recording and hands it back in a set whose other slots stay
 * null. The graph id picks the branch; each branch turns the view's ranges into a time span, runs
 * its tile computation with the shared cancel token, and stores the result only if it is valid. A
 * caller can then ask has() whether there is something to draw.
 */
#include "viewers/TileSet.h"

#include "viewers/AnalysisTileRules.h"

#include <algorithm>

namespace lab::evidence
{
// An empty slot and an unknown graph id both answer false, so callers need not check the id first.
bool TileSet::has (int graph) const noexcept
{
    switch (graph)
    {
        case lab::plots::spectrogramGraph: return spectrogram != nullptr;
        case lab::plots::stereoFieldGraph: return stereo != nullptr;
        case lab::plots::midSideGraph: return midSide != nullptr;
        case lab::plots::frequencyGraph: return frequency != nullptr;
        default: return false;
    }
}

TileSet buildTileSet (juce::AudioFormatManager& formats, const juce::File& wavFile, const RecordingSummary& summary,
                      int graph, int rasterWidth, int rasterHeight, const AnalysisPlotRanges& ranges,
                      const CancelToken& cancelled, bool preview, lab::mobile_analysis::detail::FftBank* bank)
{
    namespace plots = lab::plots;
    TileSet set;
    // Only the stereo and frequency branches use this scale, when deriving their spans.
    const auto scale = plots::plotScaleOf (summary);
    switch (graph)
    {
        case lab::plots::spectrogramGraph:
        {
            const auto span = plots::spectrogramSpan (ranges);
            // This is the only branch that passes on the preview flag; the other graphs compute
            // the same tile whether or not a preview was asked for.
            auto tile = computeSpectrogramTile (formats, wavFile, summary, span.start, span.length, ranges.spectrogramLowHz,
                                                ranges.spectrogramHighHz, rasterWidth, rasterHeight,
                                                ranges.spectrogramLinearHz, cancelled, { preview, bank });
            // The tile is moved into shared, const storage, so its data must not be read from the
            // local afterwards. An invalid tile leaves the slot null.
            if (tile.valid)
                set.spectrogram = std::make_shared<const SpectrogramTile> (std::move (tile));
            break;
        }
        case lab::plots::stereoFieldGraph:
        {
            const auto span = plots::stereoSpan (ranges, scale);
            // The side and mid limits bound the plotted area, and a single raster side is derived
            // from both dimensions.
            auto tile = computeStereoTile (formats, wavFile, summary, ranges.stereoSideMin, ranges.stereoSideMax,
                                           ranges.stereoMidMin, ranges.stereoMidMax, span.start, span.length,
                                           plots::stereoRasterSide (rasterWidth, rasterHeight), cancelled);
            if (tile.valid)
                set.stereo = std::make_shared<const StereoTile> (std::move (tile));
            break;
        }
        case lab::plots::midSideGraph:
        {
            const auto span = plots::midSideSpan (ranges);
            // Only the width matters here, held within 256 to 1400: a width of 100 becomes 256,
            // 800 stays and 1920 becomes 1400.
            auto tile = computeMidSideTile (formats, wavFile, summary, span.start, span.length,
                                            std::clamp (rasterWidth, 256, 1400), cancelled);
            if (tile.valid)
                set.midSide = std::make_shared<const MidSideTile> (std::move (tile));
            break;
        }
        case lab::plots::frequencyGraph:
        {
            const auto span = plots::frequencySpan (ranges, scale);
            // The raster size is not used; resolution is governed by the FFT order in the ranges.
            // The bank is shared with the spectrogram branch.
            auto tile = computeFrequencyTile (formats, wavFile, summary, span.start, span.length, ranges.frequencyLowHz,
                                              ranges.frequencyHighHz, ranges.frequencyLinearHz, ranges.frequencyFftOrder,
                                              cancelled, bank);
            if (tile.valid)
                set.frequency = std::make_shared<const FrequencyTile> (std::move (tile));
            break;
        }
        // An unknown graph id yields a set with all slots null.
        default: break;
    }
    return set;
}
} // namespace lab::evidence
