#pragma once

#include "analysis/FftBank.h"
#include "analysis/FrequencyTile.h"
#include "analysis/RecordingDecode.h"
#include "analysis/SpectrogramTile.h"
#include "analysis/StereoTiles.h"
#include "viewers/AnalysisPlotRanges.h"

#include <memory>

namespace lab::evidence
{
// One graph's evidence for a view: four shared slots (spectrogram, stereo, mid/side, frequency),
// at most one of them filled. Tiles are never changed once made, so they are shared read-only.
struct TileSet
{
    std::shared_ptr<const SpectrogramTile> spectrogram;
    std::shared_ptr<const StereoTile> stereo;
    std::shared_ptr<const MidSideTile> midSide;
    std::shared_ptr<const FrequencyTile> frequency;

    // Whether the slot of a graph (0..3) holds a tile.
    bool has (int graph) const noexcept;
};

// Computes the tile of one graph for a view's ranges and raster size; fills its slot only with a
// valid tile. Runs on any thread; the format manager is the caller's own.
TileSet buildTileSet (juce::AudioFormatManager& formats, const juce::File& wavFile, const RecordingSummary& summary,
                      int graph, int rasterWidth, int rasterHeight, const AnalysisPlotRanges& ranges,
                      const CancelToken& cancelled, bool preview, lab::mobile_analysis::detail::FftBank* bank);
} // namespace lab::evidence
