#pragma once

#include "analysis/FftBank.h"
#include "analysis/RecordingDecode.h"
#include "viewers/AnalysisTileRules.h"
#include "viewers/TileSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <vector>

// One recording as the analysis graphs show it: the decoded summary of a WAV file and the
// evidence tiles computed for it, or, when the recording cannot be decoded, its SVG report.
//
// Shared (std::shared_ptr) by the inline plots, every view showing it and the tile jobs running
// for it. The loader thread builds it alone before delivering it; afterwards its fields are read
// only, except the four default tiles and the spectrogram cache, which any thread reads and
// writes under tileMutex. Tiles are never changed once made.
class AnalysisPlotDocument
{
public:
    // A final spectrogram tile of an earlier view, keyed by its span, band, axis and raster.
    struct CachedTile
    {
        int64_t start = 0;
        int64_t length = 0;
        double lowHz = 0.0;
        double highHz = 0.0;
        bool linearHz = false;
        int width = 0;
        int height = 0;
        std::shared_ptr<const lab::evidence::SpectrogramTile> tile;
    };

    // Final spectrogram tiles kept per document.
    static constexpr size_t spectrogramCacheLimit = 6;

    AnalysisPlotDocument();

    // The recording can be drawn from tiles: its summary is valid and its WAV file still exists.
    bool isDecodable() const;

    // Keeps the valid, final spectrogram tile of a set: an entry with the same key gets the tile
    // in place, otherwise it is appended and the oldest entry goes beyond the limit. Locks.
    void cacheSpectrogramTile (const lab::evidence::TileSet& tiles);

    // The newest cached tile for the span, band and axis whose raster lies within 2 px of the
    // size; null when none serves. Locks.
    std::shared_ptr<const lab::evidence::SpectrogramTile> findCachedSpectrogramTile (
        const lab::plots::TimeSpan& span, const lab::plots::FrequencySpan& band, bool linearHz, int width,
        int height) const;

    juce::String displayName;
    juce::String legacyCaption; // the readout of a recording that cannot be decoded
    juce::File wavFile;
    juce::File midiTimelineFile;
    std::unique_ptr<juce::Drawable> legacyDrawable; // its stored report (analysis.svg), parsed; may be null
    lab::evidence::RecordingSummary summary;
    std::shared_ptr<lab::mobile_analysis::detail::FftBank> fftBank;

    std::shared_ptr<const lab::evidence::SpectrogramTile> defaultSpectrogramTile;
    std::shared_ptr<const lab::evidence::StereoTile> defaultStereoTile;
    std::shared_ptr<const lab::evidence::MidSideTile> defaultMidSideTile;
    std::shared_ptr<const lab::evidence::FrequencyTile> defaultFrequencyTile;
    mutable std::mutex tileMutex;
    std::vector<CachedTile> spectrogramCache; // oldest first

    JUCE_DECLARE_NON_COPYABLE (AnalysisPlotDocument)
};
